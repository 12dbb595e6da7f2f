// The wave-out device through Wine's real WinMM: the harness gives this program an ALSA device
// that writes what it plays to a file (QUVANE_WINE_SOUND_FILE), and the bytes found there are the
// three buffers the device queued, in order, as the mixer made them (with the system's own silence
// before or between them).
#include "platform/windows/windows_sound_device.h"

#include "sound/sound_engine.h"
#include "sound/sound_sample.h"
#include "tests/windows/wave_out_fake.h"
#include "tests/windows/wine_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string played_file() {
    const char *unix_path = std::getenv("QUVANE_WINE_SOUND_FILE");
    if (!unix_path) return std::string();
    std::string path = std::string("Z:") + unix_path;
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

constexpr size_t frame_bytes = 4; // 16-bit stereo

// How many of the wanted frames the played bytes hold in order, from the first. Wine's audio
// thread writes silence of its own whenever its queue runs dry, before the first buffer and
// between two buffers that reach it late (a loaded machine), so a silent frame that is not the
// one wanted next is passed over. Any other frame ends the match; what follows the wanted frames
// (the start of a buffer queued again) is not looked at.
size_t frames_played_in_order(const std::string &played, const std::vector<uint8_t> &wanted) {
    static const char silence[frame_bytes] = {};
    size_t at = 0, matched = 0;
    const size_t frames = wanted.size() / frame_bytes;
    while (matched < frames && at + frame_bytes <= played.size()) {
        const char *frame = played.data() + at;
        if (std::memcmp(frame, wanted.data() + matched * frame_bytes, frame_bytes) == 0)
            ++matched;
        else if (std::memcmp(frame, silence, frame_bytes) != 0)
            break;
        at += frame_bytes;
    }
    return matched;
}

void make_tone(sound_sample &tone, int32_t rate) {
    ASSERT_TRUE(tone.allocate(4096, sample_mono | sample_8bit));
    for (int k = 0; k < 4096; ++k) tone.data[k] = uint8_t(k * 7);
    tone.frequency = rate;
    tone.format |= sample_loop;
    tone.loop_start = 0;
    tone.loop_length = 4096;
}

TEST(WaveOutThroughWinmm, TheQueuedBuffersAreWhatIsPlayed) {
    const std::string file = played_file();
    ASSERT_FALSE(file.empty()) << "run through the harness with QUVANE_WINE_SOUND";
    ASSERT_GT(waveOutGetNumDevs(), 0u);

    constexpr int32_t rate = 22050;
    constexpr uint32_t format = sample_stereo | sample_16bit;
    sound_sample tone;
    make_tone(tone, rate);
    constexpr int32_t frames_per_buffer = 2756; // 88200 / 8 = 11025 bytes, low bits cleared: 11024
    std::vector<uint8_t> expected;
    {
        sound_engine twin;
        fake_wave_out::recording_device keep;
        twin.set_device(&keep);
        ASSERT_TRUE(twin.init(16, rate, format, rate));
        twin.play_sample(&tone, 64, 40);
        keep.frames = frames_per_buffer;
        for (int i = 0; i < 3; ++i) twin.update();
        expected = keep.taken;
    }
    ASSERT_EQ(expected.size(), size_t(3 * 11024));

    windows_sound_device device;
    sound_engine engine;
    engine.set_device(&device);
    ASSERT_TRUE(engine.init(16, rate, format, rate));
    ASSERT_TRUE(device.is_open());
    engine.play_sample(&tone, 64, 40);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(device.update(&engine), 1) << i;
    auto any_done = [&] {
        for (int i = 0; i < wave_buffer_count; ++i)
            if (device.header(i).dwFlags & WHDR_DONE) return true;
        return false;
    };
    // All three are in flight: a tick queues nothing. (The system may have played the first one
    // already on a loaded machine; the rule itself is the fake device's test.)
    if (!any_done()) {
        EXPECT_EQ(device.update(&engine), 0);
    }

    // The system marks each buffer done once it has played it (three eighths of a second).
    const DWORD start = GetTickCount();
    auto all_done = [&] {
        for (int i = 0; i < wave_buffer_count; ++i)
            if (!(device.header(i).dwFlags & WHDR_DONE)) return false;
        return true;
    };
    while (!all_done() && GetTickCount() - start < 10000) Sleep(10);
    ASSERT_TRUE(all_done());
    ASSERT_EQ(device.update(&engine), 1); // a done buffer is taken again
    device.close();

    const std::string played = read_whole_file(file);
    ASSERT_GE(played.size(), expected.size());
    const size_t matched = frames_played_in_order(played, expected);
    EXPECT_EQ(matched, expected.size() / frame_bytes)
        << "played " << played.size() << " bytes; the three buffers' frames stop matching after " << matched
        << " of " << expected.size() / frame_bytes;
}

} // namespace
