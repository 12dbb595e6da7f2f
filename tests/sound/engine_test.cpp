// The sound engine: voice choice, swapped stereo, the music hand-over on voice 0 and the
// ring sizes, with a real XM module and an in-memory device.
#include <gtest/gtest.h>

#include <vector>

#include "sound/sound_engine.h"
#include "sound/sound_sample.h"
#include "sound/xm_module.h"
#include "sound/xm_player.h"
#include "tests/sound/xm_fixture.h"
#include "tests/support/memory_sound_device.h"

namespace {

// Fills an 8-bit mono sample, where one frame is one byte, with its own frame numbers, wrapping at
// 256. The rate is set by hand because allocate leaves it at 0, and a sound with rate 0 is not
// kept on a voice. A failed ASSERT_TRUE only leaves this helper, not the calling test.
void make_sample(sound_sample &s, int frames) {
    ASSERT_TRUE(s.allocate(frames, sample_mono | sample_8bit));
    for (int k = 0; k < frames; ++k) s.data[k] = uint8_t(k);
    s.frequency = 22050;
}

// A module with one pattern of one row and one looping sample, so that it sounds.
std::vector<uint8_t> tone_module() {
    xm_fixture f;
    f.channels = 1;
    xm_fixture_pattern p;
    p.rows = 1;
    add_cell(p.packed, 49, 1, 0, 0, 0);
    f.patterns.push_back(p);
    xm_fixture_instrument in;
    xm_fixture_sample s;
    // XM stores 8-bit sample data as differences from the previous value. The running sum is 100
    // for frames 0 to 31; at frame 32 the byte 56 (-200 modulo 256) takes it to 156, which is -100
    // as a signed byte. The result is a square wave, and the loop over all 64 frames keeps it
    // sounding.
    for (int k = 0; k < 64; ++k) s.deltas.push_back(k == 0 ? 100 : (k == 32 ? uint8_t(-200 & 255) : 0));
    s.type = 1;
    s.loop_start = 0;
    s.loop_length = 64;
    in.samples.push_back(s);
    f.instruments.push_back(in);
    return f.bytes();
}

TEST(SoundEngine, VoiceChoice) {
    struct row {
        const char *what;
        std::vector<int> percent; // voices 1..15; -1 = free
        int expected;
    };
    // Ties go to the lower voice: 2 and 3 both stand at 80 percent and 2 is taken. A lead of 1
    // percent over 0 is not enough to move the choice off voice 1. A free voice beats even one at
    // 99 percent, and the first free one, 7 rather than 15, is used.
    const std::vector<row> rows = {
        {"first voice at 80 percent", {30, 80, 80, 20, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10}, 2},
        {"all at 0 or 1 percent: voice 1", {0, 1, 1, 0, 1, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0}, 1},
        {"a free voice wins", {10, 10, 99, 10, 10, 10, -1, 10, 10, 10, 10, 10, 10, 10, -1}, 7},
        {"the most nearly finished", {10, 20, 30, 40, 50, 60, 70, 99, 90, 80, 70, 60, 50, 40, 30}, 8},
    };
    for (const row &r : rows) {
        sound_engine e;
        ASSERT_TRUE(e.mixer.init(16, 44100, 100, sample_stereo | sample_16bit));
        // Sized once and never grown, because the voices keep pointers to these elements.
        std::vector<sound_sample> busy(16);
        for (int i = 1; i < 16; ++i) {
            if (r.percent[i - 1] < 0) continue;
            // Positions count 1/1024 frames, so 30 percent is frame 30, stored as 30720.
            make_sample(busy[i], 100);
            e.mixer.voices[i].attach(&busy[i]);
            e.mixer.voices[i].position = r.percent[i - 1] << 10; // frame k of 100 is k percent
        }
        sound_sample fresh;
        make_sample(fresh, 10);
        e.play_sample(&fresh, 64, 10);
        EXPECT_EQ(e.mixer.voices[r.expected].sample, &fresh) << r.what;
        EXPECT_EQ(e.mixer.voices[r.expected].left_volume, 64) << r.what;
        EXPECT_EQ(e.mixer.voices[r.expected].position, 0) << r.what;
        EXPECT_EQ(e.mixer.voices[0].sample, nullptr) << "voice 0 is never chosen";
    }
}

TEST(SoundEngine, EmptySamplesAndFewVoicesAreSafe) {
    sound_engine e;
    ASSERT_TRUE(e.mixer.init(16, 44100, 100, sample_stereo | sample_16bit));
    sound_sample empty; // a sound block without a file: no data, length 0
    // One call for each effect voice, so a sound without data that held on to its voice would
    // leave none for the real sample below.
    for (int i = 1; i < 16; ++i) e.play_sample(&empty, 64, 64);
    e.play_sample(nullptr, 64, 64);
    sound_sample s;
    make_sample(s, 10);
    e.play_sample(&s, 64, 64); // the empty ones rank as finished and give way
    EXPECT_EQ(e.mixer.voices[1].sample, &s);
    // At 22050 Hz into 44100 Hz the 10 frames last 20 output frames, so this mix also runs the
    // voice past its end.
    e.mixer.mix(50);

    sound_engine lone;
    ASSERT_TRUE(lone.mixer.init(1, 44100, 100, sample_stereo | sample_16bit));
    // The only voice is 0, which belongs to the music, so the effect is dropped instead of taking
    // it.
    lone.play_sample(&s, 64, 64);
    EXPECT_EQ(lone.mixer.voices[0].sample, nullptr);
}

TEST(SoundEngine, SwapStereoExchangesEffectVolumes) {
    sound_engine e;
    ASSERT_TRUE(e.mixer.init(16, 44100, 100, sample_stereo | sample_16bit));
    e.swap_stereo = 1;
    sound_sample s;
    make_sample(s, 10);
    e.play_sample(&s, 64, 0);
    EXPECT_EQ(e.mixer.voices[1].left_volume, 0);
    EXPECT_EQ(e.mixer.voices[1].right_volume, 64);
}

TEST(SoundEngine, InitNeedsADeviceThatOpens) {
    sound_engine e;
    // Without a device init fails, yet the mixer has already been set up with its 16 voices. The
    // same engine can still be initialised later, even after a device has refused to open.
    EXPECT_FALSE(e.init(16, 44100, sample_stereo | sample_16bit, 44100));
    EXPECT_EQ(e.mixer.voice_count, 16);
    memory_sound_device refusing;
    refusing.open_result = 0;
    e.set_device(&refusing);
    EXPECT_FALSE(e.init(16, 44100, sample_stereo | sample_16bit, 44100));
    memory_sound_device device;
    e.set_device(&device);
    EXPECT_TRUE(e.init(16, 44100, sample_stereo | sample_16bit, 44100));
    EXPECT_EQ(device.mixer, &e.mixer);
    // Counted in bytes: 44100 frames of 4 bytes make 176400.
    EXPECT_EQ(e.mixer.ring_size, 4 * 44100);
}

TEST(SoundEngine, MusicHandOverOnVoiceZero) {
    const std::vector<uint8_t> bytes = tone_module();
    xm_module module;
    ASSERT_TRUE(module.load_memory(bytes.data(), int64_t(bytes.size()))) << module.failure;
    memory_sound_device device;
    sound_engine e;
    e.set_device(&device);
    ASSERT_TRUE(e.init(16, 44100, sample_stereo | sample_16bit, 44100));

    e.stop_music(); // without music: nothing changes
    EXPECT_EQ(e.current_player, nullptr);

    e.play_music(&module);
    ASSERT_NE(e.current_player, nullptr);
    EXPECT_EQ(e.current_player->length, 4 * 44100) << "the music ring counts ring bytes as frames";
    EXPECT_EQ(e.mixer.voices[0].sample, e.current_player);
    EXPECT_EQ(e.mixer.voices[0].left_volume, 32);

    for (int i = 0; i < 5; ++i) e.update();
    // Each update moves voice 0 by 1102 ring frames, one per output frame, so the position ends at
    // frame 5510 with nothing skipped between updates.
    EXPECT_EQ(e.mixer.voices[0].position >> 10, 5 * 1102);
    bool sounds = false;
    for (uint8_t b : device.taken) sounds |= b != 0;
    EXPECT_TRUE(sounds);

    music_player *first = e.current_player;
    e.set_music_volume(10);
    // Starting music while some is playing replaces the player: reading begins again at frame 0,
    // and the volume of 10 set just before is not carried over.
    e.play_music(&module);
    EXPECT_NE(e.current_player, nullptr);
    EXPECT_EQ(e.mixer.voices[0].position, 0);
    EXPECT_EQ(e.mixer.voices[0].left_volume, 32);
    EXPECT_EQ(e.mixer.voices[0].right_volume, 32);
    (void)first;

    e.stop_music();
    EXPECT_EQ(e.current_player, nullptr);
    EXPECT_EQ(e.mixer.voices[0].sample, nullptr);
    e.update(); // no player: effects only, nothing read through the deleted ring
}

TEST(SoundEngine, MusicRingFollowsTheOutputFormat) {
    const std::vector<uint8_t> bytes = tone_module();
    xm_module module;
    ASSERT_TRUE(module.load_memory(bytes.data(), int64_t(bytes.size())));
    // Only 16-bit stereo gets a music ring four times as long as the main buffer, 88200 frames;
    // the other formats get 22050.
    const struct {
        uint32_t format;
        int32_t frames;
    } rows[] = {{sample_stereo | sample_16bit, 4 * 22050},
                {sample_stereo | sample_8bit, 22050},
                {sample_mono | sample_16bit, 22050},
                {sample_mono | sample_8bit, 22050}}; // never shorter than the main buffer
    for (const auto &r : rows) {
        memory_sound_device device;
        // One frame less than the 22050-frame buffer, so each update almost fills the ring. Three
        // updates take 66147 frames, which sends a music ring of 22050 frames round more than
        // twice.
        device.frames_per_update = 22049;
        sound_engine e;
        e.set_device(&device);
        ASSERT_TRUE(e.init(16, 22050, r.format, 22050));
        e.play_music(&module);
        ASSERT_NE(e.current_player, nullptr);
        EXPECT_EQ(e.current_player->length, r.frames) << r.format;
        for (int i = 0; i < 3; ++i) e.update();
        EXPECT_EQ(device.taken.size(), size_t(3 * 22049 * format_bytes_per_frame(r.format)));
    }
}

TEST(SoundEngine, MusicWhosePlayerCannotPrepareStaysOffVoiceZero) {
    const std::vector<uint8_t> bytes = tone_module();
    xm_module module;
    ASSERT_TRUE(module.load_memory(bytes.data(), int64_t(bytes.size())));
    sound_engine e;
    // A mixer without a rate: the player cannot size its ring, so voice 0 gets nothing to read.
    ASSERT_TRUE(e.mixer.init(16, 0, 1000, sample_stereo | sample_16bit));
    e.play_music(&module);
    EXPECT_EQ(e.mixer.voices[0].sample, nullptr);
    // With nothing on voice 0, volume changes, mixing and stopping must all still work.
    e.set_music_volume(64);
    e.mix(500);
    e.stop_music();
    EXPECT_EQ(e.current_player, nullptr);
}

TEST(SoundEngine, MusicAndEffectsRenderTheSameInAnyChunking) {
    // The whole path (player ticks, its ring, voice 0 and an effect voice): calls of 1, 7,
    // 1102 and 4410 frames give the same bytes as one call of their sum.
    const std::vector<uint8_t> bytes = tone_module();
    xm_module module;
    ASSERT_TRUE(module.load_memory(bytes.data(), int64_t(bytes.size())));
    sound_sample effect;
    make_sample(effect, 3000);
    const int total = 1 + 7 + 1102 + 4410;
    std::vector<uint8_t> out[2];
    for (int form = 0; form < 2; ++form) {
        sound_engine e;
        // The buffer is longer than the 5520 frames mixed, so the ring neither wraps nor fills and
        // its start holds the whole output.
        ASSERT_TRUE(e.mixer.init(16, 44100, 44100, sample_stereo | sample_16bit));
        e.play_music(&module);
        // 3000 frames at half the output rate last 6000 output frames, so the effect is still
        // sounding when the mix ends.
        e.play_sample(&effect, 40, 20);
        if (form == 0) {
            e.mix(total);
        } else {
            for (int call : {1, 7, 1102, 4410}) e.mix(call);
        }
        out[form].assign(e.mixer.ring, e.mixer.ring + e.mixer.write_pos);
    }
    // 22080 bytes, checked first so that two outputs cut short alike cannot pass as equal.
    ASSERT_EQ(out[0].size(), size_t(4 * total));
    EXPECT_EQ(out[0], out[1]);
}

} // namespace
