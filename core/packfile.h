// The pack archive: a directory of named members, each led by five seed words that
// descramble the rest. Up to eight members may be open at once over one stdio stream;
// bytes are descrambled as they are read, and seeks keep each member's bank in step.
#pragma once

#include <cstdint>
#include <cstdio>

struct random_bank;

struct pack_entry {
    char *name = nullptr; // owned, terminated
    uint32_t offset = 0;  // absolute file position of the member's first byte
    uint32_t size = 0;    // member length in bytes, seed header included

    // Writing side: name length, name bytes, offset, size. 1 on success, 0 at the first failed write.
    int write(FILE *file) const;
    int stored_size() const; // L + 12
    void set_name(const char *text);
};

constexpr int pack_seed_header_size = 20;
constexpr int pack_slot_count = 8;

struct pack_slot {
    int id = -1;                 // 0..7 while a member is open, -1 while free
    pack_entry *entry = nullptr; // the open member's directory entry
    int position = 0;            // member position of the next byte (20 right after opening)
    int current = 0;             // 1 when the file position was last set by a read through this slot
    random_bank *bank = nullptr; // owned; absent while free and while the seed header is read

    void reposition(int new_position);
};

class packfile {
  public:
    packfile();
    virtual ~packfile();
    packfile(const packfile &) = delete;
    packfile &operator=(const packfile &) = delete;

    int open(const char *path);        // 1 opened, 0 failed (the archive is then closed)
    int close();                       // 1
    int open_member(const char *name); // slot 0..7, or -1
    int close_member(int slot);
    int read(void *buffer, int count, int slot);
    int seek(int origin, int offset, int slot); // 0 from data start, 1 back from end, 2 relative
    int tell(int slot) const;
    int eof(int slot) const;
    // Stored size (seed header included), or -1 for a member that is not there or cannot open
    // (shorter than its seed header, or running past the end of the file).
    int member_size(const char *name) const;
    int64_t total_size() const; // sum of the stored sizes of the members that can open

    // Directory access for tools and loaders that enumerate members.
    int entry_count() const { return count; }
    const pack_entry *entry(int index) const;
    const char *path_name() const { return path; }
    bool is_open() const { return file != nullptr; }

  private:
    void set_current_slot(int slot);
    pack_slot *busy_slot(int slot);
    const pack_slot *busy_slot(int slot) const;
    const pack_entry *find(const char *name) const;
    int readable(const pack_entry &entry) const; // the member lies whole inside the file

    char *path = nullptr;
    FILE *file = nullptr;
    pack_entry *directory = nullptr;
    int count = 0;
    int64_t file_size = 0;
    pack_slot slots[pack_slot_count];
};
