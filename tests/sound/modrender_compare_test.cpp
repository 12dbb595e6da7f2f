// modrender --trace against libopenmpt, a trusted third-party player, on real modules that
// no one here wrote: the XM modules of bomberclone-data and the MOD modules of freedroid-data
// (and bomberclone-data's one). The rows must come in the same sequence of (order, row), each
// starting within one tick; the XM modules are followed past the commands that change the rows
// and that our player does not carry out, the MOD modules up to the first. The number of rows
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

// Rows as libopenmpt plays them, found by rendering in small blocks; seconds 0 plays the
// whole song.
std::vector<row_start> reference_rows(const std::vector<uint8_t> &bytes, int rate, int seconds) {
    std::vector<row_start> rows;
    openmpt_module *m = openmpt_module_create_from_memory2(bytes.data(), bytes.size(), nullptr, nullptr,
                                                           nullptr, nullptr, nullptr, nullptr, nullptr);
    if (!m) return rows;
    openmpt_module_set_repeat_count(m, 0);
    if (seconds == 0) seconds = int(openmpt_module_get_duration_seconds(m)) + 1;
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

// The rows modrender traces, and for each row the other lines it printed while the row
// played (the lines before the first row, the loader's, are left out).
struct traced_song {
    std::vector<row_start> rows;
    std::vector<std::vector<std::string>> lines;
};

traced_song modrender_rows(const std::string &path, int rate, int seconds) {
    traced_song song;
    const std::string wav =
        std::string(::testing::TempDir()) + "modrender_compare_" + std::to_string(getpid()) + ".wav";
    const std::string command = std::string(QUVANE_BIN_DIR) + "/modrender '" + path + "' " + wav +
                                " --rate " + std::to_string(rate) + " --seconds " + std::to_string(seconds) +
                                " --trace";
    FILE *p = popen(command.c_str(), "r");
    if (!p) return song;
    char line[512];
    while (std::fgets(line, sizeof line, p)) {
        int order, pattern, row;
        long long frame;
        if (std::sscanf(line, "order %d pattern %d row %d frame %lld", &order, &pattern, &row, &frame) == 4) {
            song.rows.push_back({order, row, frame, 0});
            song.lines.emplace_back();
        } else if (!song.lines.empty()) {
            std::string text = line;
            if (!text.empty() && text.back() == '\n') text.pop_back();
            song.lines.back().push_back(text);
        }
    }
    EXPECT_EQ(pclose(p), 0) << command;
    std::remove(wav.c_str());
    return song;
}

long long tick_frames_at(int rate, int bpm) {
    return (long long)rate * 5 / (2 * (bpm > 0 ? bpm : 125));
}

// Our row i against theirs: the same order and row, starting within one of their ticks.
bool same_row(const row_start &a, const row_start &b, int rate, bool timed) {
    const long long diff = a.frame > b.frame ? a.frame - b.frame : b.frame - a.frame;
    return a.order == b.order && a.row == b.row && (!timed || diff <= tick_frames_at(rate, b.bpm));
}

// Whether a row's lines name a command of the XM player's that it does not carry out and that
// changes which row comes next or when: a position jump or a pattern break (libopenmpt goes on
// elsewhere, our player with the next row) or a pattern delay (libopenmpt plays the row longer).
// The other commands it leaves out (volume column slides, note cuts, tremolo...) change the sound
// but not the rows.
bool xm_row_changes_rows(const std::vector<std::string> &lines) {
    for (const std::string &line : lines)
        if (line == "position jump" || line == "pattern break" ||
            line == "extended effect: eff_ext_pattern_delay")
            return true;
    return false;
}

TEST(ModrenderCompare, RowSequenceMatchesLibopenmptOnRealModules) {
    const int rate = 44100, seconds = 120;
    const std::vector<std::string> files = real_tracker_modules();
    ASSERT_FALSE(files.empty()) << "bomberclone-data is installed by scripts/setup-debian.sh";
    for (const std::string &file : files) {
        const std::vector<row_start> theirs = reference_rows(read_file_bytes(file), rate, seconds);
        const traced_song ours = modrender_rows(file, rate, seconds);
        ASSERT_FALSE(theirs.empty()) << file;
        // Each of libopenmpt's rows in turn against ours, each starting within one tick of where
        // it should, counted from the start of the stretch. A stretch ends at a row that plays a
        // command that changes the rows and that our player does not carry out; the next one
        // starts where our player comes to the row that libopenmpt plays next (after a pattern
        // break it plays the rest of the pattern first), both timed from there. libopenmpt stops
        // at the song's end; our player repeats from order 0.
        size_t i = 0, j = 0, compared = 0, stretches = 1;
        long long ours_from = 0, theirs_from = 0;
        std::string stop = "the end of the song";
        while (j < theirs.size()) {
            if (i >= ours.rows.size()) {
                stop = "the end of our trace";
                break;
            }
            row_start a = ours.rows[i], b = theirs[j];
            a.frame -= ours_from;
            b.frame -= theirs_from;
            if (!same_row(a, b, rate, true)) {
                ADD_FAILURE() << file << ": libopenmpt's row " << j << " (stretch " << stretches
                              << ") is order " << b.order << " row " << b.row << " at frame " << b.frame
                              << ", ours order " << a.order << " row " << a.row << " at frame " << a.frame;
                stop = "a difference";
                break;
            }
            ++compared;
            ++j;
            if (!xm_row_changes_rows(ours.lines[i])) {
                ++i;
                continue;
            }
            if (j >= theirs.size()) break;
            size_t k = i + 1;
            while (k < ours.rows.size() &&
                   (ours.rows[k].order != theirs[j].order || ours.rows[k].row != theirs[j].row))
                ++k;
            if (k >= ours.rows.size()) {
                stop = "a row libopenmpt goes to that our player does not reach";
                break;
            }
            i = k;
            ours_from = ours.rows[i].frame;
            theirs_from = theirs[j].frame;
            ++stretches;
        }
        std::printf("%s: %zu of libopenmpt's %zu rows agree, in %zu stretches, up to %s\n", file.c_str(),
                    compared, theirs.size(), stretches, stop.c_str());
        // Each real module is compared nearly whole: the ones here play 513 to 1140 rows.
        EXPECT_GE(compared * 10, theirs.size() * 9) << file << ": " << compared << " of " << theirs.size();
        EXPECT_GE(compared, 256u) << file;
    }
}

// What a MOD module holds at one row that the comparison must know: a tempo command (effect
// 15 with a parameter of 32 or more), which our player takes as a speed, so that rows keep
// their order from there on but not their timing. Read from the published layout of the
// 31-sample form (patterns from byte 1084).
bool mod_row_sets_tempo(const std::vector<uint8_t> &bytes, int channels, int pattern, int row) {
    for (int c = 0; c < channels; ++c) {
        const size_t at = 1084 + (size_t(pattern) * 64 * channels + size_t(row) * channels + c) * 4;
        if (at + 4 > bytes.size()) return false;
        if ((bytes[at + 2] & 15) == 15 && bytes[at + 3] >= 32) return true;
    }
    return false;
}

TEST(ModrenderCompare, MatchesLibopenmptOnRealMods) {
    // 8000 Hz keeps the WAV of a whole song small; a tick is 160 frames for both players.
    const int rate = 8000;
    const std::vector<std::string> files = real_mod_modules();
    ASSERT_GE(files.size(), 9u)
        << "freedroid-data and bomberclone-data are installed by scripts/setup-debian.sh";
    for (const std::string &file : files) {
        const std::vector<uint8_t> bytes = read_file_bytes(file);
        ASSERT_GE(bytes.size(), 1084u) << file;
        const std::vector<row_start> theirs = reference_rows(bytes, rate, 0);
        ASSERT_FALSE(theirs.empty()) << file;
        const int seconds = int(theirs.back().frame / rate) + 2;
        const traced_song ours = modrender_rows(file, rate, seconds);
        const int channels = bytes[1080] == '6' ? 6 : (bytes[1080] == '8' ? 8 : 4);
        // Our song ends after the last order entry that is not 0 (the song length is not used).
        int last_order = 0;
        for (int i = 0; i < 128; ++i)
            if (bytes[952 + i]) last_order = i;

        // Rows are compared up to the first that plays a command our player does not carry out
        // and that changes the row order (position jump, pattern loop, pattern delay); the
        // other unplayed commands (fine slides and the like) leave the order alone. Timing is
        // compared up to the first tempo command.
        size_t agreed = 0, timed = 0;
        bool timing = true;
        std::string stop = "the end of the song";
        for (size_t i = 0; i < ours.rows.size() && i < theirs.size(); ++i) {
            const row_start &a = ours.rows[i], &b = theirs[i];
            if (b.order > last_order) {
                stop = "an order past the last one not 0 (song length not used)";
                break;
            }
            if (timing && mod_row_sets_tempo(bytes, channels, bytes[952 + b.order], b.row)) timing = false;
            if (!same_row(a, b, rate, timing)) {
                ADD_FAILURE() << file << ": row " << i << " is order " << a.order << " row " << a.row
                              << " at frame " << a.frame << ", libopenmpt order " << b.order << " row "
                              << b.row << " at frame " << b.frame;
                stop = "a difference";
                break;
            }
            ++agreed;
            if (timing) ++timed;
            bool unplayed = false;
            for (const std::string &line : ours.lines[i])
                unplayed = unplayed || line == "position jump" || line == "special effect (06)" ||
                           line == "special effect (0e)";
            if (unplayed) {
                stop = "a command not carried out";
                break;
            }
        }
        std::printf("%s: %zu rows agree with libopenmpt in order, %zu of them in timing too, up to %s "
                    "(libopenmpt plays %zu rows)\n",
                    file.c_str(), agreed, timed, stop.c_str(), theirs.size());
        EXPECT_GT(agreed, 0u) << file;
    }
}

} // namespace
