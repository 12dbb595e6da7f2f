// The OSS sound device: its format choice, its write plan, a missing device, and the
// end-to-end path through ALSA's OSS emulation (libaoss) into a file plugin, where every
// byte written to "/dev/dsp" is captured and checked against the known sample played.
#include <gtest/gtest.h>

#include <sys/soundcard.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/linux/linux_sound_device.h"
#include "sound/sound_engine.h"
#include "sound/sound_sample.h"
#include "tests/support/test_files.h"

namespace {

TEST(LinuxSoundDevice, FormatChoice) {
    const struct {
        const char *what;
        int offered;
        uint32_t format;
        bool ok;
        int afmt;
        uint32_t xor_mask;
        int swapped;
    } rows[] = {
        {"S16_LE and U16_BE: U16_BE", AFMT_S16_LE | AFMT_U16_BE, sample_stereo | sample_16bit, true,
         AFMT_U16_BE, 0x8000, 1},
        {"S16_LE alone", AFMT_S16_LE, sample_stereo | sample_16bit, true, AFMT_S16_LE, 0, 0},
        {"S16_BE over S16_LE", AFMT_S16_LE | AFMT_S16_BE, sample_mono | sample_16bit, true, AFMT_S16_BE, 0,
         1},
        {"U16_LE over both signed", AFMT_S16_LE | AFMT_S16_BE | AFMT_U16_LE, sample_stereo | sample_16bit,
         true, AFMT_U16_LE, 0x8000, 0},
        {"everything (GETFMTS 0x1ff)", 0x1ff, sample_stereo | sample_16bit, true, AFMT_U16_BE, 0x8000, 1},
        {"only U8 for 8-bit", AFMT_U8, sample_stereo | sample_8bit, true, AFMT_U8, 0x8000, 0},
        {"S8 over U8", AFMT_U8 | AFMT_S8, sample_mono | sample_8bit, true, AFMT_S8, 0, 0},
        {"no 8-bit format", AFMT_S16_LE, sample_stereo | sample_8bit, false, 0, 0, 0},
        {"no 16-bit format", AFMT_U8 | AFMT_S8, sample_stereo | sample_16bit, false, 0, 0, 0},
        {"neither depth asked", 0x1ff, sample_stereo, false, 0, 0, 0},
    };
    for (const auto &r : rows) {
        oss_format_choice c;
        EXPECT_EQ(choose_oss_format(r.offered, r.format, c), r.ok) << r.what;
        if (!r.ok) continue;
        EXPECT_EQ(c.afmt, r.afmt) << r.what;
        EXPECT_EQ(c.xor_mask, r.xor_mask) << r.what;
        EXPECT_EQ(c.byte_map[0], r.swapped ? 1 : 0) << r.what;
        EXPECT_EQ(c.byte_map[3], r.swapped ? 2 : 3) << r.what;
    }
}

TEST(LinuxSoundDevice, WritePlan) {
    const struct {
        const char *what;
        int32_t w, r, size, room;
        int32_t offset, first, second, read;
    } rows[] = {
        {"nothing new", 40, 40, 100, 64, 40, 0, 0, 40},
        {"straight span", 60, 20, 100, 64, 20, 40, 0, 60},
        {"straight span cut to the room", 90, 10, 100, 64, 10, 64, 0, 74},
        {"wrapped: tail first, then the start", 30, 80, 100, 64, 80, 20, 30, 30},
        {"wrapped, room ends inside the tail", 10, 20, 100, 50, 20, 50, 0, 70},
        {"wrapped, second piece cut to the room", 60, 80, 100, 64, 80, 20, 44, 44},
        {"tail exactly the room: read position wraps to 0", 10, 60, 100, 40, 60, 40, 0, 0},
        {"read position left at the ring's end", 30, 100, 100, 64, 0, 30, 0, 30},
    };
    for (const auto &r : rows) {
        const oss_write_plan p = plan_oss_write(r.w, r.r, r.size, r.room);
        EXPECT_EQ(p.first_offset, r.offset) << r.what;
        EXPECT_EQ(p.first, r.first) << r.what;
        EXPECT_EQ(p.second, r.second) << r.what;
        EXPECT_EQ(p.new_read_pos, r.read) << r.what;
    }
}

TEST(LinuxSoundDevice, MissingDeviceLeavesItClosedAndSilent) {
    if (file_exists("/dev/dsp")) GTEST_SKIP() << "this machine has a /dev/dsp";
    linux_sound_device device;
    sound_engine engine;
    engine.set_device(&device);
    EXPECT_FALSE(engine.init(16, 44100, sample_stereo | sample_16bit, 44100));
    EXPECT_EQ(device.descriptor, -1);
    EXPECT_EQ(device.update(&engine), 0);
    EXPECT_EQ(engine.mixer.write_pos, 0) << "a closed device mixes nothing";
}

std::string run(const std::string &command) {
    std::string out;
    FILE *p = popen(command.c_str(), "r");
    if (!p) return out;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, p)) out += buffer;
    pclose(p);
    return out;
}

// Plays the known sample through the real device path at a rate and format and returns
// the captured bytes; the mixer's chosen set-up comes back in rate, xor_mask and map.
std::vector<unsigned char> capture(int rate_in, uint32_t format, int &rate, unsigned &xor_mask, int (&map)[4],
                                   std::string &out) {
    // A folder per test and process: ctest runs the cases of this program side by side.
    const std::string home = std::string(::testing::TempDir()) + "oss_e2e_" +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
                             std::to_string(getpid());
    mkdir(home.c_str(), 0700);
    const std::string raw = home + "/OUT.raw";
    std::remove(raw.c_str());
    {
        std::ofstream rc(home + "/.asoundrc");
        rc << "pcm.!default { type file; slave.pcm \"null\"; file \"" << raw << "\"; format \"raw\" }\n";
    }
    const std::string command = "HOME=" + home + " LD_PRELOAD=" + QUVANE_AOSS_LIBRARY +
                                " ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0 " + QUVANE_OSS_PLAY +
                                " " + std::to_string(rate_in) + " " + std::to_string(format) + " 2>&1";
    out = run(command);
    rate = 0;
    xor_mask = 0;
    const size_t at = out.find("rate ");
    const bool reported =
        at != std::string::npos && std::sscanf(out.c_str() + at, "rate %d xor %u map %d %d %d %d", &rate,
                                               &xor_mask, &map[0], &map[1], &map[2], &map[3]) == 6;
    const std::vector<uint8_t> bytes = reported ? read_file_bytes(raw) : std::vector<uint8_t>();
    // The folder goes whatever happened, so a failed run leaves nothing for a later one.
    std::remove(raw.c_str());
    std::remove((home + "/.asoundrc").c_str());
    rmdir(home.c_str());
    return bytes;
}

TEST(LinuxSoundDevice, EndToEndThroughTheOssEmulation) {
    int rate = 0, map[4] = {};
    unsigned xor_mask = 0;
    std::string out;
    const std::vector<unsigned char> got =
        capture(44100, sample_stereo | sample_16bit, rate, xor_mask, map, out);
    // The emulation offers every format (GETFMTS 0x1ff): unsigned big-endian 16-bit is taken.
    ASSERT_EQ(rate, 44100) << out;
    EXPECT_EQ(xor_mask, 0x8000u);
    EXPECT_EQ(map[0], 1);
    EXPECT_EQ(map[1], 0);
    const int frames = 3000;
    ASSERT_GE(got.size(), size_t(4 * (frames + 100))) << out;
    for (int k = 0; k < frames + 100; ++k) {
        const int v = k < frames ? (k * 37) % 20000 - 10000 : 0;
        const unsigned u = (unsigned(v) ^ 0x8000u) & 0xffffu;
        const unsigned char hi = static_cast<unsigned char>(u >> 8), lo = static_cast<unsigned char>(u & 255);
        const unsigned char *f = got.data() + 4 * k;
        ASSERT_TRUE(f[0] == hi && f[1] == lo && f[2] == hi && f[3] == lo)
            << "frame " << k << " holds " << int(f[0]) << " " << int(f[1]) << " " << int(f[2]) << " "
            << int(f[3]);
    }
}

TEST(LinuxSoundDevice, EndToEndEightBitMonoAtLowRate) {
    // At 11025 Hz 8-bit mono an empty device has room for more than the mixer's one second;
    // the request is cut to the buffer less one frame, so nothing is lost to a ring that
    // filled exactly and read as empty.
    int rate = 0, map[4] = {};
    unsigned xor_mask = 0;
    std::string out;
    const std::vector<unsigned char> got =
        capture(11025, sample_mono | sample_8bit, rate, xor_mask, map, out);
    ASSERT_EQ(rate, 11025) << out;
    EXPECT_EQ(xor_mask, 0u) << "signed 8-bit is offered";
    const int frames = 3000;
    ASSERT_GE(got.size(), size_t(frames + 100)) << out;
    for (int k = 0; k < frames + 100; ++k) {
        const int v = k < frames ? (k * 37) % 20000 - 10000 : 0;
        ASSERT_EQ(got[size_t(k)], static_cast<unsigned char>((v >> 8) & 255)) << "frame " << k;
    }
}

} // namespace
