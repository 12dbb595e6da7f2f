// A text stream over one pack member: words, numbers and lines, one descrambled byte at a
// time. read_token applies the content texts' comment rule on top of the word read.
#pragma once

#include <cstdint>

class packfile;

constexpr int token_buffer_size = 1024;  // keyword buffers: words of at most 1023 characters
constexpr int long_word_start_size = 41; // the first 40 characters of a word over that bound

class pack_istream {
  public:
    explicit pack_istream(packfile *pack = nullptr);
    virtual ~pack_istream();
    pack_istream(const pack_istream &) = delete;
    pack_istream &operator=(const pack_istream &) = delete;

    bool open(const char *member_name);
    void close();

    // The next word into buffer (at most size - 1 characters; a longer word is cut and the
    // rest of it is consumed). "" at the member's end or with no member. A word of more than
    // token_buffer_size - 1 characters, the bound of every reader's buffers, is noted (see
    // long_word), whatever the size of the buffer it was read into.
    pack_istream &read_word(char *buffer, int size);
    template <int N> pack_istream &operator>>(char (&buffer)[N]) { return read_word(buffer, N); }
    pack_istream &operator>>(int &value);  // decimal, saturated to 32 bits; 0 for no number
    pack_istream &operator>>(long &value); // same range as int on every build
    pack_istream &operator>>(double &value);

    int getline(char *buffer, int max); // buffer holds max + 1 bytes
    int read(void *buffer, int count);  // raw descrambled bytes
    bool eof() const;

    packfile *pack_file() const { return pack; }
    int member_slot() const { return slot; }

    // The start of the first word over the bound read since the member was opened (or since
    // clear_long_word), or null when there was none: the reader reports it as an error of the
    // member.
    const char *long_word() const { return long_word_seen ? long_word_text : nullptr; }
    void clear_long_word() { long_word_seen = false; }

  private:
    packfile *pack;
    int slot;
    bool long_word_seen = false;
    char long_word_text[long_word_start_size] = {};
};

// Replaces word by the next word that does not begin with "#"; each comment word is followed
// by a discarded line read (see pack_istream.cpp for the line-feed quirk stored packs rely on).
void read_token(char *word, int size, pack_istream &in);
template <int N> void read_token(char (&word)[N], pack_istream &in) {
    read_token(word, N, in);
}
