// The demo's sound mix under a fight: a minute of level 1 at easy, fire held and the ship weaving
// (the play benchmark's script), mixed into a memory device as the program mixes it each tick.
// Stacked shots, hits and explosions must seldom reach full scale, and the music must still be heard
// under them: the same minute played again with every effect silenced gives the music alone, whose
// power is compared with the whole mix's.
#include "game/game.h"
#include "game/game_sound.h"
#include "tests/support/scripted_play.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

const std::string demo_pack = std::string(QUVANE_DIST_DIR) + "/demo.pak";

constexpr int minute_ticks = 60 * 40; // the game runs 40 ticks a second

struct mix_figures {
    std::string failure;
    int ticks = 0;
    size_t samples = 0;
    size_t full_scale = 0; // output samples at +32767 or at -32767 / -32768: the mixer clamped there
    double sum_squares = 0;
    double rms_db() const {
        return samples ? 10 * std::log10(sum_squares / double(samples) / (32768.0 * 32768.0) + 1e-12) : -120;
    }
    double clipped_per_100k() const { return samples ? double(full_scale) * 1e5 / double(samples) : 0; }
};

// Plays a minute of level 1 at easy under the script and measures the 16-bit output the device
// took. effects: false silences every sound effect (volume 0: a voice is still taken, nothing is
// mixed from it), which leaves the music alone over the same minute.
mix_figures play_minute(bool effects) {
    mix_figures f;
    scripted_play d(demo_pack);
    if (!d.failure.empty()) return f.failure = d.failure, f;
    game &g = *d.g;
    if (g.options.mix_quality != 1 || !g.options.stereo) return f.failure = "the mix is not 16-bit stereo", f;
    if (g.current_level != 0) return f.failure = "the new game did not begin at level 1", f;
    if (g.options.difficulty != 1) return f.failure = "the game is not at easy", f;
    if (!effects)
        for (int k = 0; g.sounds && g.sounds[k]; ++k) g.sounds[k]->volume = 0;
    d.device.taken.clear(); // the menu's fade into the level is not the fight
    for (int t = 0; t < minute_ticks && d.playing() && g.current_level == 0; ++t, ++f.ticks) d.tick(t);
    if (!d.failure.empty()) return f.failure = d.failure, f;
    const std::vector<uint8_t> &bytes = d.device.taken;
    for (size_t at = 0; at + 1 < bytes.size(); at += 2) {
        const int s = int16_t(uint16_t(bytes[at] | bytes[at + 1] << 8));
        f.sum_squares += double(s) * s;
        if (s >= 32767 || s <= -32767) ++f.full_scale;
        ++f.samples;
    }
    return f;
}

TEST(DemoMix, AMinuteOfFightingInLevelOneSeldomClipsAndTheMusicIsHeardUnderIt) {
    const mix_figures mix = play_minute(true);
    ASSERT_TRUE(mix.failure.empty()) << mix.failure;
    const mix_figures music = play_minute(false);
    ASSERT_TRUE(music.failure.empty()) << music.failure;
    ASSERT_EQ(mix.ticks, minute_ticks) << "level 1 ended before a minute was played";
    ASSERT_EQ(music.ticks, minute_ticks);
    // One tick's worth of frames each tick, two samples a frame: a minute of output was taken.
    ASSERT_GE(mix.samples, size_t(minute_ticks) * 1102 * 2);

    const double music_share = music.sum_squares / mix.sum_squares;
    std::printf("mix: %zu of %zu samples at full scale (%.2f per 100000), RMS %.1f dBFS\n", mix.full_scale,
                mix.samples, mix.clipped_per_100k(), mix.rms_db());
    std::printf("music alone: RMS %.1f dBFS, %.1f dB under the mix (%.0f%% of its power)\n", music.rms_db(),
                mix.rms_db() - music.rms_db(), 100 * music_share);

    EXPECT_LT(mix.clipped_per_100k(), 5.0) << "stacked effects drive the mix to full scale";
    // The music carries a fair share of the fight's sound, not a murmur under the explosions...
    EXPECT_GT(music_share, 0.25) << "the effects bury the music";
    // ... and the fight is not simply turned down until nothing clips.
    EXPECT_GT(mix.rms_db(), -22.0) << "the mix is too quiet";
    EXPECT_EQ(music.full_scale, 0u) << "the music alone reaches full scale";
}

} // namespace
