// The modrender tool as a user runs it: its WAV output from a real module, the trace, and
// clear errors for bad arguments and files that are not XM modules.
#include <gtest/gtest.h>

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

TEST(Modrender, WritesA16BitStereoWavAndTracesRows) {
    const std::string wav =
        std::string(::testing::TempDir()) + "modrender_test_" + std::to_string(getpid()) + ".wav";
    std::string out;
    ASSERT_EQ(exit_code(tool + " " + module + " " + wav + " --rate 22050 --seconds 2 --trace", &out), 0)
        << out;
    const std::vector<uint8_t> file = read_file_bytes(wav);
    ASSERT_EQ(file.size(), size_t(44 + 22050 * 2 * 4));
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "RIFF");
    EXPECT_EQ(std::string(file.begin() + 8, file.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(file[22], 2) << "stereo";
    EXPECT_EQ(file[24] | file[25] << 8, 22050);
    EXPECT_EQ(file[34], 16) << "16-bit";
    long loud = 0;
    for (size_t k = 44; k + 1 < file.size(); k += 2) {
        const int v = int16_t(uint16_t(file[k] | file[k + 1] << 8));
        loud += v > 1000 || v < -1000;
    }
    EXPECT_GT(loud, 1000) << "the module is heard";
    // zb-tnt starts at speed 8 and 125 BPM: a row every 8 ticks of 441 frames at 22050 Hz.
    const std::string first_rows = "order 0 pattern 0 row 0 frame 0\norder 0 pattern 0 row 1 frame 3528\n";
    EXPECT_EQ(out.substr(0, first_rows.size()), first_rows);
    std::remove(wav.c_str());
}

TEST(Modrender, RefusesBadArgumentsAndFiles) {
    const std::string wav =
        std::string(::testing::TempDir()) + "modrender_refused_" + std::to_string(getpid()) + ".wav";
    const std::string not_xm = std::string(real_module_folder) + "/cinderella_clown.mod";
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
        {"not an XM module", not_xm + " " + wav, 1, "not an XM module"},
    };
    for (const auto &r : rows) {
        std::string out;
        EXPECT_EQ(exit_code(tool + " " + r.args, &out), r.code) << r.what;
        EXPECT_NE(out.find(r.message), std::string::npos) << r.what << ": " << out;
        EXPECT_TRUE(read_file_bytes(wav).empty()) << r.what << ": no output file is left";
    }
}

} // namespace
