// Writes the seed corpus of the MOD fuzz target: small modules of each form and channel
// count whose rows reach every effect of the player.
#include <cstdio>
#include <string>
#include <vector>

#include "tests/sound/mod_fixture.h"

static bool write_file(const std::string &path, const std::vector<uint8_t> &bytes) {
    FILE *out = std::fopen(path.c_str(), "wb");
    if (!out) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    return std::fclose(out) == 0 && ok;
}

// Every effect with a parameter that makes it act, spread over the rows and channels of two
// patterns played as orders 0, 1, 0.
static mod_fixture effects_module(const char *tag, int channels, bool fifteen) {
    mod_fixture f;
    f.tag = tag;
    f.channels = channels;
    f.fifteen = fifteen;
    f.orders = {0, 1, 0};
    const int effects[][2] = {{0, 0x37},  {1, 4},     {2, 3},     {3, 8},     {4, 0x44}, {5, 0x12},
                              {6, 0x21},  {7, 0x34},  {9, 2},     {10, 0x10}, {11, 1},   {12, 40},
                              {13, 0x12}, {14, 0x93}, {14, 0xC3}, {14, 0x13}, {15, 3},   {15, 125}};
    const int count = int(sizeof effects / sizeof effects[0]);
    const int periods[] = {856, 428, 214, 113, 0};
    for (int p = 0; p < 2; ++p)
        for (int r = 0; r < 16; ++r)
            for (int c = 0; c < channels; ++c) {
                const int *e = effects[(r * channels + c + p) % count];
                f.cells.push_back({r, c, (r + c) % 3 ? 1 + (c & 1) : 0, periods[(r + c) % 5], e[0], e[1], p});
            }
    f.samples = {mod_tone(300, 64, 3), mod_tone(120, 40, 12)};
    f.samples[0].repeat_offset = 10;
    f.samples[0].repeat_words = 40;
    return f;
}

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: mod_seeds MOD_DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    bool ok = write_file(dir + "/effects4.mod", effects_module("M.K.", 4, false).bytes());
    ok = ok && write_file(dir + "/effects15.mod", effects_module("    ", 4, true).bytes());
    ok = ok && write_file(dir + "/effects6.mod", effects_module("6CHN", 6, false).bytes());
    ok = ok && write_file(dir + "/effects8.mod", effects_module("8CHN", 8, false).bytes());
    return ok ? 0 : 1;
}
