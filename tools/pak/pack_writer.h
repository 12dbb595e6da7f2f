// Builds .pak archives from (name, bytes) pairs: the writing side of the pak tool, and a
// library (quvane_pack_writer) that tests link to make their pack fixtures without a shell.
//
//   #include "tools/pak/pack_writer.h"
//   std::string error;
//   if (!write_pack("/tmp/x.pak", {{"gamefile.txt", pack_bytes("sprite ...")}, {"a.bin", bytes}},
//                   1, error))
//       FAIL() << error;
//
// build_pack() gives the same archive as bytes. Every member gets five seed words derived from
// the seed and its index (same seed, same archive), unless it sets its own. The archive holds
// the entry count, the directory in member order, then the members back to back, each as its
// seed header followed by its scrambled data.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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

// Checks names (non-empty, no NUL, no duplicates) and sizes; false with a message in error.
bool build_pack(const std::vector<pack_member> &members, uint64_t seed, std::vector<unsigned char> &out,
                std::string &error);
// As build_pack, then writes the archive to path (through a temporary file of a new name beside
// it, renamed into place with the mode of the archive it replaces, so a failure leaves no partial
// archive behind and the old one as it was).
bool write_pack(const std::string &path, const std::vector<pack_member> &members, uint64_t seed,
                std::string &error);
