// The pack archive reader. The directory is read whole at open and checked against the file's
// size before anything is allocated from it; member bytes are descrambled as they are read.
#include "core/packfile.h"

#include <climits>
#include <cstring>
#include <new>

#include "core/scramble.h"

namespace {

// A directory entry takes at least its name length, one name byte, the offset and the size.
constexpr int64_t min_entry_bytes = 13;
// Members are addressed by signed 32-bit positions.
constexpr int64_t max_member_size = INT32_MAX;

bool read_u32(FILE *file, uint32_t &value) {
    unsigned char b[4];
    if (fread(b, 1, 4, file) != 4) return false;
    value = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    return true;
}

bool write_u32(FILE *file, uint32_t value) {
    const unsigned char b[4] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
                                static_cast<unsigned char>(value >> 16),
                                static_cast<unsigned char>(value >> 24)};
    return fwrite(b, 1, 4, file) == 4;
}

char *copy_text(const char *text) {
    const size_t length = strlen(text);
    char *copy = new (std::nothrow) char[length + 1];
    if (copy) memcpy(copy, text, length + 1);
    return copy;
}

} // namespace

int pack_entry::write(FILE *out) const {
    const uint32_t length = name ? static_cast<uint32_t>(strlen(name)) : 0;
    if (!write_u32(out, length)) return 0;
    if (length && fwrite(name, 1, length, out) != length) return 0;
    if (!write_u32(out, offset)) return 0;
    if (!write_u32(out, size)) return 0;
    return 1;
}

int pack_entry::stored_size() const {
    return static_cast<int>((name ? strlen(name) : 0) + 12);
}

void pack_entry::set_name(const char *text) {
    delete[] name;
    name = text ? copy_text(text) : nullptr;
}

void pack_slot::reposition(int new_position) {
    if (id < 0) return;
    if (bank) {
        if (new_position < position) {
            // Back: undo the draws when that is shorter than replaying them from the data start
            // (the text stream puts one byte back after most comment lines).
            const int64_t back = int64_t(position) - new_position;
            const int64_t replay = int64_t(new_position) - pack_seed_header_size;
            if (back <= replay) {
                bank->rewind(back);
            } else {
                bank->reseed();
                if (replay > 0) bank->skip(replay);
            }
        } else {
            bank->skip(int64_t(new_position) - position);
        }
    }
    position = new_position;
}

packfile::packfile() {
    for (int k = 0; k < pack_slot_count; k++) slots[k] = pack_slot();
}

packfile::~packfile() {
    close();
}

pack_slot *packfile::busy_slot(int slot) {
    if (!file || slot < 0 || slot >= pack_slot_count || slots[slot].id < 0) return nullptr;
    return &slots[slot];
}

const pack_slot *packfile::busy_slot(int slot) const {
    if (!file || slot < 0 || slot >= pack_slot_count || slots[slot].id < 0) return nullptr;
    return &slots[slot];
}

const pack_entry *packfile::entry(int index) const {
    if (index < 0 || index >= count) return nullptr;
    return &directory[index];
}

const pack_entry *packfile::find(const char *name) const {
    for (int k = 0; k < count; k++)
        if (strcmp(directory[k].name, name) == 0) return &directory[k];
    return nullptr;
}

void packfile::set_current_slot(int slot) {
    for (int k = 0; k < pack_slot_count; k++) slots[k].current = (k == slot);
}

int packfile::open(const char *new_path) {
    if (!new_path) return close(), 0;
    // Copied before closing: the caller may pass our own path_name().
    char *copy = copy_text(new_path);
    close();
    path = copy;
    if (!path) return 0;
    file = fopen(path, "rb");
    if (!file) return 0;

    // The directory's sizes are only trusted once the file can hold them.
    if (fseek(file, 0, SEEK_END) != 0) return close(), 0;
    const long end = ftell(file);
    if (end < 0 || fseek(file, 0, SEEK_SET) != 0) return close(), 0;
    file_size = end;

    uint32_t raw_count;
    if (!read_u32(file, raw_count)) return close(), 0;
    const int32_t entries = static_cast<int32_t>(raw_count);
    if (entries < 0 || entries > (file_size - 4) / min_entry_bytes) return close(), 0;

    // Sizes from the file are bounded by the file's size, which can still be more than memory.
    directory = new (std::nothrow) pack_entry[entries > 0 ? entries : 1];
    if (!directory) return close(), 0;
    count = entries;
    int64_t directory_position = 4;
    for (int k = 0; k < entries; k++) {
        uint32_t length;
        if (!read_u32(file, length)) return close(), 0;
        if (length == 0 || directory_position + 4 + int64_t(length) + 8 > file_size) return close(), 0;
        directory[k].name = new (std::nothrow) char[size_t(length) + 1];
        if (!directory[k].name) return close(), 0;
        if (fread(directory[k].name, 1, length, file) != length) return close(), 0;
        directory[k].name[length] = 0;
        if (!read_u32(file, directory[k].offset) || !read_u32(file, directory[k].size)) return close(), 0;
        directory_position += 12 + int64_t(length);
        // A member shorter than its seed header or running past the end of the file stays in
        // the directory but never opens; the archive's other members are not affected.
    }
    return 1;
}

int packfile::readable(const pack_entry &entry) const {
    const int64_t member_end = int64_t(entry.offset) + entry.size;
    return entry.size >= uint32_t(pack_seed_header_size) && entry.size <= max_member_size &&
           member_end <= file_size;
}

int packfile::close() {
    if (file) fclose(file);
    file = nullptr;
    delete[] path;
    path = nullptr;
    if (directory) {
        for (int k = 0; k < count; k++) delete[] directory[k].name;
        delete[] directory;
    }
    directory = nullptr;
    count = 0;
    file_size = 0;
    for (int k = 0; k < pack_slot_count; k++) {
        delete slots[k].bank;
        slots[k] = pack_slot();
    }
    return 1;
}

int packfile::open_member(const char *name) {
    if (!file || !name) return -1;
    int free_slot = -1;
    for (int k = 0; k < pack_slot_count && free_slot < 0; k++)
        if (slots[k].id < 0) free_slot = k;
    if (free_slot < 0) return -1;
    const pack_entry *found = find(name);
    if (!found || !readable(*found)) return -1;

    pack_slot &s = slots[free_slot];
    s.id = free_slot;
    s.entry = const_cast<pack_entry *>(found);
    s.position = 0;
    s.current = 0;
    s.bank = nullptr;

    unsigned char header[pack_seed_header_size];
    read(header, pack_seed_header_size, free_slot);
    uint32_t seeds[5];
    for (int k = 0; k < 5; k++)
        seeds[k] = uint32_t(header[4 * k]) | uint32_t(header[4 * k + 1]) << 8 |
                   uint32_t(header[4 * k + 2]) << 16 | uint32_t(header[4 * k + 3]) << 24;
    s.bank = new random_bank(seeds);
    return free_slot;
}

int packfile::close_member(int slot) {
    pack_slot *s = busy_slot(slot);
    if (!s) return 0;
    s->id = -1;
    delete s->bank;
    s->bank = nullptr;
    return 1;
}

int packfile::read(void *buffer, int n, int slot) {
    pack_slot *s = busy_slot(slot);
    if (!s) return 0;
    if (n <= 0) return 1;
    const int remaining = int(s->entry->size) - s->position;
    if (n > remaining) n = remaining > 0 ? remaining : 0;
    if (n == 0) return 1; // at the member's end: nothing to read, the file is not touched

    unsigned char *bytes = static_cast<unsigned char *>(buffer);
    size_t got = 0;
    if ((s->current || fseek(file, long(s->entry->offset) + s->position, SEEK_SET) == 0))
        got = fread(bytes, 1, size_t(n), file);
    set_current_slot(slot);
    if (got < size_t(n)) {
        // A truncated or failing file: what it did not deliver reads as zeros, never as stale
        // bytes, the bank still moves by n so the member stays in step, and the next read
        // repositions the file.
        memset(bytes + got, 0, size_t(n) - got);
        clearerr(file);
        s->current = 0;
    }
    if (s->bank) {
        s->bank->xor_bytes(bytes, got);
        s->bank->skip(int64_t(n) - int64_t(got));
    }
    s->position += n;
    return 1;
}

int packfile::seek(int origin, int offset, int slot) {
    pack_slot *s = busy_slot(slot);
    if (!s) return 0;
    int64_t target;
    bool moves = true;
    switch (origin) {
    case 0:
        target = int64_t(offset) + pack_seed_header_size;
        break;
    case 1:
        target = int64_t(s->entry->size) - offset;
        break;
    case 2:
        target = int64_t(s->position) + offset;
        break;
    default:
        target = s->position;
        moves = false;
        break;
    }
    if (moves) {
        // Data can drive a seek anywhere; the member's bounds keep its cost to the member's size.
        const int64_t low = s->bank ? pack_seed_header_size : 0;
        if (target < low) target = low;
        if (target > int64_t(s->entry->size)) target = s->entry->size;
        s->reposition(int(target));
    }
    set_current_slot(-1);
    return 1;
}

int packfile::tell(int slot) const {
    const pack_slot *s = busy_slot(slot);
    return s ? s->position : -1;
}

int packfile::eof(int slot) const {
    const pack_slot *s = busy_slot(slot);
    if (!s) return 1;
    return s->position >= int(s->entry->size) ? 1 : 0;
}

int packfile::member_size(const char *name) const {
    const pack_entry *found = name ? find(name) : nullptr;
    return found && readable(*found) ? int(found->size) : -1;
}

int64_t packfile::total_size() const {
    int64_t total = 0;
    for (int k = 0; k < count; k++)
        if (readable(directory[k])) total += directory[k].size;
    return total;
}
