// The modrender tool as a user runs it: its WAV output from real XM and MOD modules, the
// trace, the module's kind taken from its content before its name, and clear errors for bad
// arguments and files that are neither.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/test_files.h"

namespace {

const std::string tool = std::string(QUVANE_BIN_DIR) + "/modrender";
const std::string module = std::string(real_module_folder) + "/zb-tnt.xm";

int exit_code(const std::string &command, std::string *output = nullptr) {
    FILE *p = popen((command + " 2>&1").c_str(), "r");
    if (!p) return -1;
    std::string text;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, p)) text += buffer;
    const int status = pclose(p);
    if (output) *output = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The WAV's size and format, and whether the music in it is heard.
void expect_heard_wav(const std::string &wav, int rate, int seconds) {
    const std::vector<uint8_t> file = read_file_bytes(wav);
    ASSERT_EQ(file.size(), size_t(44 + rate * seconds * 4));
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "RIFF");
    EXPECT_EQ(file[22], 2) << "stereo";
    EXPECT_EQ(file[24] | file[25] << 8 | file[26] << 16 | file[27] << 24, rate);
    EXPECT_EQ(file[34], 16) << "16-bit";
    long loud = 0;
    for (size_t k = 44; k + 1 < file.size(); k += 2) {
        const int v = int16_t(uint16_t(file[k] | file[k + 1] << 8));
        loud += v > 1000 || v < -1000;
    }
    EXPECT_GT(loud, 1000) << "the module is heard";
}

TEST(Modrender, WritesA16BitStereoWavAndTracesRows) {
    const std::string wav =
        std::string(::testing::TempDir()) + "modrender_test_" + std::to_string(getpid()) + ".wav";
    std::string out;
    ASSERT_EQ(exit_code(tool + " " + module + " " + wav + " --rate 22050 --seconds 2 --trace", &out), 0)
        << out;
    expect_heard_wav(wav, 22050, 2);
    // zb-tnt starts at speed 8 and 125 BPM: a row every 8 ticks of 441 frames at 22050 Hz.
    const std::string first_rows = "order 0 pattern 0 row 0 frame 0\norder 0 pattern 0 row 1 frame 3528\n";
    EXPECT_EQ(out.substr(0, first_rows.size()), first_rows);
    std::remove(wav.c_str());
}

TEST(Modrender, PlaysAModByItsContent) {
    scratch_folder folder("modrender-mod");
    ASSERT_FALSE(folder.path.empty());
    const std::string mod = std::string(real_mod_folder) + "/AnarchyMenu1.mod";
    // The same module under a name that says XM is still played as a MOD.
    const std::string renamed = folder.path + "/renamed.xm";
    write_file(renamed, read_file(mod));
    for (const std::string &path : {mod, renamed}) {
        const std::string wav = folder.path + "/out.wav";
        std::string out;
        ASSERT_EQ(exit_code(tool + " " + path + " " + wav + " --rate 22050 --seconds 2 --trace", &out), 0)
            << out;
        expect_heard_wav(wav, 22050, 2);
        // The loader's progress first, then the rows: this module sets speed 7 on its first
        // row, a row every 7 ticks of 441 frames at 22050 Hz.
        EXPECT_EQ(out.compare(0, 28, "module name ( an1 ) read...\n"), 0) << path;
        const std::string first_rows = "samples loaded\norder 0 pattern 0 row 0 frame 0\n"
                                       "order 0 pattern 0 row 1 frame 3087\n";
        EXPECT_NE(out.find(first_rows), std::string::npos) << path << ": " << out.substr(0, 2000);
    }
}

// The samples go to the file as they are mixed: half a minute at 192000 Hz (23 MB of samples)
// plays within 16 MB of address space (the sanitizer build: no allocation over 8 MB), where the
// whole WAV was once held in memory first (an hour at 192000 Hz needed 2.7 GB). They go to a new
// file beside OUT, renamed over it when whole: a write that fails (past a file size limit here)
// leaves OUT as it was and nothing beside it, where OUT was once removed. A module that is no
// regular file is refused.
TEST(Modrender, StreamsItsSamplesAndReplacesOutOnlyWithAWholeWav) {
    scratch_folder folder("modrender-streamed");
    ASSERT_FALSE(folder.path.empty());
    const std::string wav = folder.path + "/out.wav";
    const shell_result played =
        run_bounded(tool + " " + module + " " + wav + " --rate 192000 --seconds 30", folder.path, 16, 60);
    ASSERT_EQ(played.status, 0) << played.err;
    expect_heard_wav(wav, 192000, 30);

    write_file(wav, "the WAV before");
    const shell_result cut = run_shell("trap '' XFSZ; ulimit -f 64; " + tool + " " + module + " " + wav +
                                           " --rate 22050 --seconds 2",
                                       folder.path);
    EXPECT_EQ(cut.status, 1);
    EXPECT_EQ(cut.err, "modrender: can not write " + wav + ": File too large\n");
    EXPECT_EQ(read_file(wav), "the WAV before");
    EXPECT_EQ(folder_listing(folder.path), "out.wav\nstderr\nstdout\n");

    // A module that is no regular file, which once hung the read (a FIFO) or fed it without end.
    ASSERT_EQ(mkfifo((folder.path + "/fifo.xm").c_str(), 0644), 0);
    for (const std::string &source : {folder.path + "/fifo.xm", std::string("/dev/zero")}) {
        const shell_result refused = run_bounded(tool + " " + source + " " + wav, folder.path, 256, 20);
        EXPECT_EQ(refused.status, 1) << source;
        EXPECT_EQ(refused.err, "modrender: " + source + ": is not a regular file\n");
        EXPECT_EQ(read_file(wav), "the WAV before");
    }
}

TEST(Modrender, RefusesBadArgumentsAndFiles) {
    scratch_folder folder("modrender-refused");
    ASSERT_FALSE(folder.path.empty());
    const std::string wav = folder.path + "/out.wav";
    const std::string text_xm = folder.path + "/text.xm", text_mod = folder.path + "/text.MOD";
    write_file(text_xm, "no module here");
    write_file(text_mod, "no module here");
    const struct {
        const char *what;
        std::string args;
        int code;
        const char *message;
    } rows[] = {
        {"no arguments", "", 2, "usage: modrender"},
        {"rate too low", module + " " + wav + " --rate 100", 2, "--rate takes"},
        {"seconds not a number", module + " " + wav + " --seconds ten", 2, "--seconds takes"},
        {"unknown switch", module + " " + wav + " --loud", 2, "usage: modrender"},
        {"missing module", "/nonexistent.xm " + wav, 1, "can not open /nonexistent.xm"},
        {"neither, named .xm", text_xm + " " + wav, 1, "not an XM module"},
        {"neither, named .MOD", text_mod + " " + wav, 1, "not a MOD module this player reads"},
    };
    for (const auto &r : rows) {
        std::string out;
        EXPECT_EQ(exit_code(tool + " " + r.args, &out), r.code) << r.what;
        EXPECT_NE(out.find(r.message), std::string::npos) << r.what << ": " << out;
        EXPECT_FALSE(file_exists(wav)) << r.what << ": no output file is left";
    }
}

} // namespace
