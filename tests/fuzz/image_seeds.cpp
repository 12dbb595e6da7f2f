// Writes the seed corpus of the image and block fuzz targets.
#include <cstdio>
#include <string>
#include <vector>

#include "tests/fuzz/image_members.h"

// Writes three packed images to one directory and three text blocks to another, both of which must
// already exist. The ok chain stops at the first failed write and turns it into exit status 1. A
// write counts only if fclose succeeds too, since buffered bytes may fail as late as that.
static bool write_file(const std::string &path, const std::vector<unsigned char> &bytes) {
    FILE *out = std::fopen(path.c_str(), "wb");
    if (!out) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    return std::fclose(out) == 0 && ok;
}

// The terminating null is left out, so a seed ends at its last character.
static std::vector<unsigned char> text(const char *t) {
    return std::vector<unsigned char>(t, t + std::string(t).size());
}

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: image_seeds IMAGE_DIR BLOCK_DIR\n");
        return 2;
    }
    const std::string images = argv[1], blocks = argv[2];
    bool ok = write_file(images + "/solid", fuzz_solid_member(7, 5)) &&
              write_file(images + "/grid", fuzz_grid_member(24, 9));
    // The codes must fill 11 x 6 = 66 pixels: one with a 16-bit index, one with a 24-bit index and
    // alpha 0x40, then a run stored as 63, meaning 64.
    fuzz_bits wide; // 16-bit and 24-bit indices, a long transparent run
    wide.put(2, 32);
    wide.put(0x010203, 24);
    wide.put(0x040506, 24);
    wide.put(0x6, 3);
    wide.put(1, 16);
    wide.put(0, 1);
    wide.put(0x7, 3);
    wide.put(0, 24);
    wide.put(1, 1);
    wide.put(0x40, 8);
    wide.put(0, 1);
    wide.put(63, 6);
    ok = ok && write_file(images + "/wide", fuzz_member(11, 6, wide));
    // a.img and f.img are the member names that the block target puts in its pack.
    ok = ok && write_file(blocks + "/sprite", text("start_sprite\nname s\nsize 2\nstart_phases\nphase "
                                                   "a.img\nphase f.img\nend_phases\nend_sprite\n"));
    ok = ok && write_file(blocks + "/animation",
                          text("start_animation sprite a length 4 seq 0 2 3 seq 0 0 0 end_animation"));
    ok = ok &&
         write_file(blocks + "/charset",
                    text("start_charset\nrun 65 90\nrun 48 57\nrun 250 300\nbitmap f.img\nend_charset\n"));
    return ok ? 0 : 1;
}
