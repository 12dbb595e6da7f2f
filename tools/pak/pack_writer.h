// Builds .pak archives from (name, bytes) pairs: the writing side of the pak tool, and a
// library (quvane_pack_writer) that tests link to make their pack fixtures without a shell.
//
//   #include "tools/pak/pack_writer.h"
//   std::string error;
//   if (!write_pack("/tmp/x.pak", {{"gamefile.txt", pack_bytes("sprite ...")}, {"a.bin", bytes}},
//                   1, error))
//       FAIL() << error;
//
// build_pack() gives the same archive as bytes; pack_file_writer writes one member by member,
// in pieces, holding none of it in memory. Every member gets five seed words derived from the
// seed and its index (same seed, same archive), unless it sets its own. The archive holds the
// entry count, the directory in member order, then the members back to back, each as its seed
// header followed by its scrambled data.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

struct random_bank;

struct pack_member {
    std::string name;                // exact bytes, at least one, no NUL
    std::vector<unsigned char> data; // the member's data, without the seed header
    bool own_seeds = false;          // true: use seeds below instead of derived ones
    uint32_t seeds[5] = {0, 0, 0, 0, 0};
};

// Archive size limits: member sizes are signed 32-bit in the reader, offsets unsigned 32-bit.
constexpr uint64_t pack_max_member_data = 0x7FFFFFFFull - 20;
constexpr uint64_t pack_max_archive_size = 0xFFFFFFFFull;

std::vector<unsigned char> pack_bytes(const std::string &text);

// The five seed words of member number index for a build seeded with seed.
void derive_pack_seeds(uint64_t seed, uint64_t index, uint32_t out[5]);

// The bytes of the entry count and the directory of an archive of members of those names.
uint64_t pack_directory_bytes(const std::vector<std::string> &names);

// Checks names (non-empty, no NUL, no duplicates) and sizes; false with a message in error.
bool build_pack(const std::vector<pack_member> &members, uint64_t seed, std::vector<unsigned char> &out,
                std::string &error);

// An archive written into a new file of its own beside path (a file or a link already there
// under some fixed name is never written through), with the mode of the archive it replaces or
// a new file's mode, and renamed over path by finish(): a failure, or a writer destroyed before
// finish, leaves no partial archive behind and the old one as it was. The members are given in
// the order of the names, each its seed words and then its data in as many pieces as wanted;
// the directory is written last, when every size is known.
class pack_file_writer {
  public:
    pack_file_writer();
    ~pack_file_writer();
    pack_file_writer(const pack_file_writer &) = delete;
    pack_file_writer &operator=(const pack_file_writer &) = delete;

    // The names checked as build_pack checks them, then the new file made.
    bool begin(const std::string &path, const std::vector<std::string> &names, uint64_t seed,
               std::string &error);
    // The next member's seed header: its own five seed words, or those derived when null.
    bool begin_member(const uint32_t *own_seeds, std::string &error);
    // More of the member's data, scrambled; false when it passes a size limit or a write fails.
    bool write(const unsigned char *data, size_t size, std::string &error);
    // After the last member: the directory, then the file renamed into place.
    bool finish(std::string &error);

  private:
    void abandon();
    bool fail_write(std::string &error);

    std::string path_, temporary_;
    FILE *file_ = nullptr;
    std::vector<std::string> names_;
    std::vector<uint64_t> sizes_; // each member's data so far, seed header included
    uint64_t seed_ = 0;
    uint64_t end_ = 0; // bytes of the archive so far, the directory's included
    std::unique_ptr<random_bank> bank_;
};

// Writes the archive build_pack would give to path, through a pack_file_writer.
bool write_pack(const std::string &path, const std::vector<pack_member> &members, uint64_t seed,
                std::string &error);
