// modrender --trace against libopenmpt, a trusted third-party player, on the real XM modules
// of bomberclone-data: the same sequence of (order, row), each row starting within one tick,
// for every row before the first command our player does not carry out. The number of rows
// that agree is printed for each module.
#include <gtest/gtest.h>

#include <unistd.h>

#include <libopenmpt/libopenmpt.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/test_files.h"

namespace {

struct row_start {
    int order, row;
    long long frame;
    int bpm; // libopenmpt's tempo at that row, for the one-tick tolerance
};

constexpr int rate = 44100;
constexpr int seconds = 120;

// Rows as libopenmpt plays them, found by rendering in small blocks.
std::vector<row_start> reference_rows(const std::vector<uint8_t> &bytes) {
    std::vector<row_start> rows;
    openmpt_module *m = openmpt_module_create_from_memory2(bytes.data(), bytes.size(), nullptr, nullptr,
                                                           nullptr, nullptr, nullptr, nullptr, nullptr);
    if (!m) return rows;
    openmpt_module_set_repeat_count(m, 0);
    const int block = 16;
    int16_t pcm[2 * block];
    long long frame = 0;
    int last_order = -1, last_row = -1;
    while (frame < (long long)rate * seconds) {
        const int order = openmpt_module_get_current_order(m), row = openmpt_module_get_current_row(m);
        if (order != last_order || row != last_row) {
            rows.push_back({order, row, frame, int(openmpt_module_get_current_tempo(m))});
            last_order = order;
            last_row = row;
        }
        const size_t got = openmpt_module_read_interleaved_stereo(m, rate, block, pcm);
        if (got == 0) break;
        frame += (long long)got;
    }
    openmpt_module_destroy(m);
    return rows;
}

// Rows as modrender traces them, up to the first line about a command it does not carry out
// (the row in which that happens is left out).
std::vector<row_start> our_rows(const std::string &path, bool &stopped_early, std::vector<row_start> &all) {
    std::vector<row_start> rows;
    stopped_early = false;
    all.clear();
    const std::string wav =
        std::string(::testing::TempDir()) + "modrender_compare_" + std::to_string(getpid()) + ".wav";
    const std::string command = std::string(QUVANE_BIN_DIR) + "/modrender '" + path + "' " + wav +
                                " --seconds " + std::to_string(seconds) + " --trace";
    FILE *p = popen(command.c_str(), "r");
    if (!p) return rows;
    char line[512];
    while (std::fgets(line, sizeof line, p)) {
        int order, pattern, row;
        long long frame;
        if (std::sscanf(line, "order %d pattern %d row %d frame %lld", &order, &pattern, &row, &frame) == 4) {
            if (!stopped_early) rows.push_back({order, row, frame, 0});
            all.push_back({order, row, frame, 0});
        } else if (!stopped_early) {
            stopped_early = true;
            if (!rows.empty()) rows.pop_back();
        }
    }
    EXPECT_EQ(pclose(p), 0) << command;
    std::remove(wav.c_str());
    return rows;
}

TEST(ModrenderCompare, RowSequenceMatchesLibopenmptOnRealModules) {
    const std::vector<std::string> files = real_tracker_modules();
    ASSERT_FALSE(files.empty()) << "bomberclone-data is installed by scripts/setup-debian.sh";
    for (const std::string &file : files) {
        const std::vector<row_start> theirs = reference_rows(read_file_bytes(file));
        bool stopped_early = false;
        std::vector<row_start> all;
        const std::vector<row_start> ours = our_rows(file, stopped_early, all);
        ASSERT_FALSE(theirs.empty()) << file;
        // libopenmpt stops at the song's end; our player repeats from order 0.
        size_t compared = ours.size() < theirs.size() ? ours.size() : theirs.size();
        size_t agreed = 0;
        for (size_t i = 0; i < compared; ++i) {
            const row_start &a = ours[i], &b = theirs[i];
            const long long tick = rate * 5 / (2 * (b.bpm > 0 ? b.bpm : 125));
            const long long diff = a.frame > b.frame ? a.frame - b.frame : b.frame - a.frame;
            if (a.order != b.order || a.row != b.row || diff > tick) {
                ADD_FAILURE() << file << ": row " << i << " is order " << a.order << " row " << a.row
                              << " at frame " << a.frame << ", libopenmpt order " << b.order << " row "
                              << b.row << " at frame " << b.frame;
                break;
            }
            ++agreed;
        }
        // For the record: how far the two agree when the commands we do not carry out are let be.
        size_t beyond = 0;
        for (size_t i = 0; i < all.size() && i < theirs.size(); ++i) {
            const long long tick = rate * 5 / (2 * (theirs[i].bpm > 0 ? theirs[i].bpm : 125));
            const long long diff = all[i].frame - theirs[i].frame;
            if (all[i].order != theirs[i].order || all[i].row != theirs[i].row || diff > tick || -diff > tick)
                break;
            ++beyond;
        }
        std::printf("%s: %zu rows agree with libopenmpt (%s; libopenmpt plays %zu rows; "
                    "%zu agree in all before the first difference)\n",
                    file.c_str(), agreed,
                    stopped_early ? "up to the first command not carried out" : "no unplayed command",
                    theirs.size(), beyond);
    }
}

} // namespace
