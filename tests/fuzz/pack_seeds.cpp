// Writes the seed corpus of the pack fuzz target: small archives of text and binary members.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/pak/pack_writer.h"

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: pack_seeds DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    std::vector<unsigned char> binary(600);
    // 37 is odd, so the low byte of k * 37 takes all 256 values before it repeats; 600 bytes hold
    // that cycle twice and 88 bytes more.
    for (size_t k = 0; k < binary.size(); k++) binary[k] = static_cast<unsigned char>(k * 37);
    const std::vector<std::vector<pack_member>> seeds = {
        {{"gamefile.txt",
          pack_bytes("#note\nsprite ship\n  file ship.png # comment\r\nend_sprite 12 -7 2.5\n")}},
        {{"a", pack_bytes("hi")}, {"B.bin", binary}, {"empty", {}}},
        {{"description.txt", pack_bytes("name QUVANE\r\ntitle Demo\r\n")},
         {"x", pack_bytes(std::string(300, '#'))}},
        {},
    };
    for (size_t k = 0; k < seeds.size(); k++) {
        std::string error;
        // The last seed has no members at all, so seed3.pak is an archive with an empty member
        // list. A failed write ends the run with 1 and leaves the seeds written before it in
        // place.
        if (!write_pack(dir + "/seed" + std::to_string(k) + ".pak", seeds[k], k + 1, error)) {
            std::fprintf(stderr, "pack_seeds: %s\n", error.c_str());
            return 1;
        }
    }
    return 0;
}
