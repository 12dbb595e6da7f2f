// Words, numbers and lines over one pack member, read one descrambled byte at a time.
#include "core/pack_istream.h"

#include <cstdlib>
#include <cstring>

#include "core/numeric.h"
#include "core/packfile.h"

namespace {

// The C locale's white space; bytes 0x80 and above never are.
bool is_space(unsigned char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

} // namespace

pack_istream::pack_istream(packfile *pack_) : pack(pack_), slot(-1) {}

pack_istream::~pack_istream() {
    close();
}

bool pack_istream::open(const char *member_name) {
    if (!pack || slot >= 0) return false;
    long_word_seen = false;
    slot = pack->open_member(member_name);
    return slot >= 0;
}

void pack_istream::close() {
    if (pack && slot >= 0) pack->close_member(slot);
    slot = -1;
}

bool pack_istream::eof() const {
    return !pack || slot < 0 || pack->eof(slot);
}

pack_istream &pack_istream::read_word(char *buffer, int size) {
    if (size <= 0) return *this;
    buffer[0] = 0;
    if (!pack || slot < 0) return *this;

    unsigned char c = ' ';
    while (is_space(c) && !eof()) pack->read(&c, 1, slot);
    if (is_space(c)) return *this; // only white space up to the member's end

    // The delimiter after the word is consumed and not kept; a word longer than the buffer is
    // cut, and the rest of it is read and dropped so the next read starts after it. The first
    // characters are kept aside as well, in case the word runs over the readers' bound.
    char start[long_word_start_size];
    int stored = 0, length = 0;
    auto take = [&](unsigned char byte) {
        if (stored < size - 1) buffer[stored++] = static_cast<char>(byte);
        if (length < long_word_start_size - 1) start[length] = static_cast<char>(byte);
        if (length < token_buffer_size) length++;
    };
    take(c);
    while (!eof()) {
        pack->read(&c, 1, slot);
        if (is_space(c)) break;
        take(c);
    }
    buffer[stored] = 0;
    if (length > token_buffer_size - 1 && !long_word_seen) {
        long_word_seen = true;
        std::memcpy(long_word_text, start, long_word_start_size - 1);
        long_word_text[long_word_start_size - 1] = 0;
    }
    return *this;
}

pack_istream &pack_istream::operator>>(int &value) {
    char word[token_buffer_size];
    value = 0;
    read_word(word, sizeof word);
    value = parse_int32(word);
    return *this;
}

pack_istream &pack_istream::operator>>(long &value) {
    int narrow;
    *this >> narrow;
    value = narrow;
    return *this;
}

pack_istream &pack_istream::operator>>(double &value) {
    char word[token_buffer_size];
    value = 0.0;
    read_word(word, sizeof word);
    value = word[0] ? strtod(word, nullptr) : 0.0;
    return *this;
}

int pack_istream::getline(char *buffer, int max) {
    buffer[0] = 0;
    if (!pack || slot < 0) return 0;
    int length = 0;
    for (;;) {
        if (length >= max || eof()) break;
        unsigned char c = 0;
        pack->read(&c, 1, slot);
        if (c == '\r' || c == '\n') {
            // A second line-end byte (CR LF, LF CR, or an empty line) is swallowed with the first;
            // any other byte is put back, which replays the descrambling to that position.
            if (!eof()) {
                unsigned char next = 0;
                pack->read(&next, 1, slot);
                if (next != '\r' && next != '\n') pack->seek(2, -1, slot);
            }
            break;
        }
        buffer[length++] = static_cast<char>(c);
    }
    buffer[length] = 0;
    return 1;
}

int pack_istream::read(void *buffer, int count) {
    if (!pack || slot < 0) return 0;
    return pack->read(buffer, count, slot);
}

// The comment rule of the content texts: a word that begins with "#" is followed by one
// discarded line read that starts right after the word's delimiter. So "#note" alone on a line
// ended by a lone LF swallows the whole following line, while with CR LF only the LF is left to
// the skip; stored packs are written against exactly this.
void read_token(char *word, int size, pack_istream &in) {
    char line[token_buffer_size];
    const bool noted = in.long_word() != nullptr;
    in.read_word(word, size);
    while (word[0] == '#') {
        // A comment word is dropped whatever its length: only a long word that is read counts.
        if (!noted) in.clear_long_word();
        in.getline(line, token_buffer_size - 1);
        in.read_word(word, size);
    }
}
