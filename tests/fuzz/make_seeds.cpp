// Writes the seed corpus of the fuzz targets: small XM modules that reach the player's
// effects, envelopes and loops, and raw sound members of each format.
#include <cstdio>
#include <string>
#include <vector>

#include "tests/sound/xm_fixture.h"

// Builds two XM modules with the test fixture and four raw sounds with a small header writer, and
// saves them in two directories that must already exist. The larger module combines many effects
// with looped samples and envelopes; the other keeps the fixture's defaults. The first failed
// write skips the rest and gives exit status 1.
static bool write_file(const std::string &path, const std::vector<uint8_t> &bytes) {
    FILE *out = std::fopen(path.c_str(), "wb");
    if (!out) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    return std::fclose(out) == 0 && ok;
}

// The header is three 32-bit words, low byte first, followed by bytes that step by 13 and wrap at
// 256. data_bytes is not checked against frames, so the caller has to make them agree.
static std::vector<uint8_t> raw(uint32_t format, uint32_t rate, uint32_t frames, size_t data_bytes) {
    std::vector<uint8_t> b;
    for (uint32_t v : {format, rate, frames})
        for (int k = 0; k < 4; ++k) b.push_back(uint8_t(v >> (8 * k)));
    for (size_t k = 0; k < data_bytes; ++k) b.push_back(uint8_t(k * 13));
    return b;
}

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_seeds XM_DIR RAW_DIR\n");
        return 2;
    }
    const std::string xm_dir = argv[1], raw_dir = argv[2];
    xm_fixture f;
    f.channels = 4;
    f.song_length = 3;
    f.orders = {0, 1, 0};
    for (int p = 0; p < 2; ++p) {
        xm_fixture_pattern pattern;
        pattern.rows = 8;
        // Pairs of effect number and parameter. A pattern has 8 x 4 = 32 cells, so each of the 16
        // pairs occurs twice in it, and adding p moves them to another channel in the second
        // pattern.
        const int effects[][2] = {{1, 4},     {2, 3},     {3, 8},   {4, 0x44},  {5, 1},     {6, 0x21},
                                  {9, 2},     {10, 0x10}, {12, 40}, {14, 0x60}, {14, 0x62}, {14, 0x93},
                                  {14, 0xD2}, {15, 3},    {16, 32}, {27, 0x53}};
        for (int r = 0; r < 8; ++r)
            for (int c = 0; c < 4; ++c) {
                const int *e = effects[(r * 4 + c + p) % 16];
                // Note 97 is XM's key-off, which releases the envelopes; other cells play notes 41
                // to 50. Instruments 1 and 2 alternate by channel and are the two appended below.
                add_cell(pattern.packed, (r + c) % 3 == 0 ? 97 : 40 + r + c, 1 + (c & 1), 0x10 + r * 6, e[0],
                         e[1]);
            }
        f.patterns.push_back(pattern);
    }
    for (int i = 0; i < 2; ++i) {
        xm_fixture_instrument in;
        xm_fixture_sample s;
        s.deltas.assign(i ? 400 : 200, 7);
        // In XM terms, the first sample is 8-bit with a forward loop and the second 16-bit with a
        // ping-pong loop. The loop ends at 20 + 100 = 120, inside even the shorter data.
        s.type = i ? (16 | 2) : 1;
        s.loop_start = 20;
        s.loop_length = 100;
        in.samples.push_back(s);
        in.volume_points = {{0, 64}, {5, 20}, {9, 50}};
        // The three bits switch on the envelope, its sustain and its loop. Sustain and loop
        // positions are point indices from 0, so the loop runs between ticks 5 and 9.
        in.volume_type = 1 | 2 | 4;
        in.volume_sustain = 1;
        in.volume_loop_start = 1;
        in.volume_loop_end = 2;
        in.panning_points = {{0, 10}, {8, 60}};
        in.panning_type = 1;
        in.fadeout = 500;
        f.instruments.push_back(in);
    }
    bool ok = write_file(xm_dir + "/effects.xm", f.bytes());
    xm_fixture tiny;
    tiny.patterns.push_back(xm_fixture_pattern());
    ok = ok && write_file(xm_dir + "/tiny.xm", tiny.bytes());
    ok = ok && write_file(raw_dir + "/mono8.raw", raw(5, 22050, 100, 100));
    // The size is frames x channels x bytes per sample: 50 x 2 x 2 = 200 here.
    ok = ok && write_file(raw_dir + "/stereo16.raw", raw(10, 44100, 50, 200));
    ok = ok && write_file(raw_dir + "/mono16.raw", raw(9, 11025, 30, 60));
    ok = ok && write_file(raw_dir + "/stereo8.raw", raw(6, 8000, 20, 40));
    return ok ? 0 : 1;
}
