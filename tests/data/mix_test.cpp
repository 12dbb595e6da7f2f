// The demo's sound mix under a fight, mixed into a memory device as the program mixes it each
// tick: the ship weaving with fire held (the scripted driver) at easy, through a minute of level 1
// and through each level of the game to its end, the last level's fortress fight judged on its
// own as well. Each level is fought by a ship that loses neither a life nor its hull (the
// no-life-lost and no-body-damage codes), so the whole of it is heard, hits and all. Stacked
// shots, hits and explosions must seldom reach full scale, over the fight and in its worst ten
// seconds, and the music must still be heard under them: the same fight played again with every
// effect silenced (the same random draws, so the same fight) gives the music alone, whose power
// is compared with the whole mix's.
#include "game/game.h"
#include "game/game_sound.h"
#include "tests/support/scripted_play.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

const std::string demo_pack = std::string(QUVANE_DIST_DIR) + "/demo.pak";

constexpr int ticks_per_second = 40;
constexpr int minute_ticks = 60 * ticks_per_second;
constexpr int window_ticks = 10 * ticks_per_second; // the worst ten seconds
// A level's fight ends with the level; one that goes on past this has stuck (the longest level
// with its fortress takes about 7000 ticks).
constexpr int level_tick_limit = 20000;
// The fortress fight: from the tick the boss comes into the world to the end of its last
// explosion's sound (2.2 s) after it is gone.
constexpr int boss_tail_ticks = 3 * ticks_per_second;

// Each tick's output: samples taken, those at full scale (+32767 or -32767 / -32768: the mixer
// clamped there) and their sum of squares.
struct tick_mix {
    uint32_t samples = 0;
    uint32_t full_scale = 0;
    double sum_squares = 0;
    std::string started; // the effects that began on the tick, by name (heard: volume not 0)
    std::string world;   // where the fight stood after the tick
};

struct fight_mix {
    std::string failure;
    std::vector<tick_mix> ticks;
    int boss_from = -1, boss_to = -1; // ticks with the boss in the world, and its tail; -1 none
};

// What a stretch of ticks [from, to) of a fight sounded like.
struct span_figures {
    size_t samples = 0, full_scale = 0;
    double sum_squares = 0;
    double worst_window_per_100k = 0; // clipped per 100000 in the worst window_ticks of the span
    int worst_window_at = 0;          // the tick the worst window begins on
    double per_100k() const { return samples ? double(full_scale) * 1e5 / double(samples) : 0; }
    double rms_db() const {
        return samples ? 10 * std::log10(sum_squares / double(samples) / (32768.0 * 32768.0) + 1e-12) : -120;
    }
};

span_figures measure(const fight_mix &f, int from, int to) {
    span_figures s;
    from = std::max(from, 0);
    to = std::min(to, int(f.ticks.size()));
    for (int t = from; t < to; ++t) {
        s.samples += f.ticks[size_t(t)].samples;
        s.full_scale += f.ticks[size_t(t)].full_scale;
        s.sum_squares += f.ticks[size_t(t)].sum_squares;
    }
    // Every window of ten seconds in the span, tick by tick (the whole span when it is shorter).
    const int width = std::min(window_ticks, to - from);
    size_t in = 0, clipped = 0;
    for (int t = from; t < to; ++t) {
        in += f.ticks[size_t(t)].samples;
        clipped += f.ticks[size_t(t)].full_scale;
        if (t - from >= width) {
            in -= f.ticks[size_t(t - width)].samples;
            clipped -= f.ticks[size_t(t - width)].full_scale;
        }
        if (t - from + 1 >= width && in) {
            const double rate = double(clipped) * 1e5 / double(in);
            if (rate > s.worst_window_per_100k) {
                s.worst_window_per_100k = rate;
                s.worst_window_at = t + 1 - width;
            }
        }
    }
    return s;
}

// Plays level `n` (0 the first) at easy under the script for at most `limit` ticks or to its end,
// and measures the 16-bit output the device took tick by tick. cheats: the cheat flags in force.
// effects: false silences every sound effect (volume 0: a voice is still taken, nothing is mixed
// from it), which leaves the music alone over the same fight.
fight_mix play_level(int n, int limit, int cheats, bool effects) {
    fight_mix f;
    // The same draws for the mix and for the music alone: the same waves, shots and kills.
    std::srand(1);
    scripted_play d(demo_pack);
    if (!d.failure.empty()) return f.failure = d.failure, f;
    d.draw = effects; // the music alone is only listened to
    game &g = *d.g;
    if (g.options.mix_quality != 1 || !g.options.stereo) return f.failure = "the mix is not 16-bit stereo", f;
    if (g.current_level != 0) return f.failure = "the new game did not begin at level 1", f;
    if (g.options.difficulty != 1) return f.failure = "the game is not at easy", f;
    if (n >= g.level_count()) return f.failure = "the demo has no level " + std::to_string(n + 1), f;
    // The level begun anew on a quiet mixer, as after a fade, with the effects already silenced
    // for the music alone (the level's opening sound among them).
    if (!effects)
        for (int k = 0; g.sounds && g.sounds[k]; ++k) g.sounds[k]->volume = 0;
    g.clear_world();
    g.sound->mixer.stop_all();
    g.player.reset(g);
    g.begin_level(n);
    g.options.cheat_flags = cheats;
    d.device.taken.clear(); // the menu's fade into the game is not the fight
    const sound_mixer &mixer = g.sound->mixer;
    std::vector<const sound_sample *> was(size_t(mixer.voice_count), nullptr);
    std::vector<int32_t> was_at(size_t(mixer.voice_count), 0);
    for (int t = 0; t < limit && d.playing() && g.current_level == n; ++t) {
        d.tick(t);
        tick_mix m;
        // An effect voice with another sample, or the same one further back: a sound began.
        for (int v = 1; v < mixer.voice_count; ++v) {
            const sound_channel &voice = mixer.voices[v];
            const auto *s = dynamic_cast<const game_sound *>(voice.sample);
            if (s && (voice.sample != was[size_t(v)] || voice.position < was_at[size_t(v)]))
                m.started += std::string(m.started.empty() ? "" : " ") + s->name;
            was[size_t(v)] = voice.sample;
            was_at[size_t(v)] = voice.position;
        }
        const std::vector<uint8_t> &bytes = d.device.taken;
        for (size_t at = 0; at + 1 < bytes.size(); at += 2) {
            const int s = int16_t(uint16_t(bytes[at] | bytes[at + 1] << 8));
            m.sum_squares += double(s) * s;
            if (s >= 32767 || s <= -32767) ++m.full_scale;
            ++m.samples;
        }
        d.device.taken.clear();
        m.world = "scroll " + std::to_string(g.scroll_position >> 8) + ", ship at " +
                  std::to_string(g.player.x >> 8) + " " + std::to_string(g.player.y >> 8) + ", " +
                  std::to_string(g.enemies.used()) + " enemies, " + std::to_string(g.projectiles.used()) +
                  " projectiles, hull " + std::to_string(g.player.body);
        f.ticks.push_back(m);
        if (g.bosses.used()) {
            if (f.boss_from < 0) f.boss_from = t;
            f.boss_to = t + 1 + boss_tail_ticks;
        }
    }
    if (!d.failure.empty()) return f.failure = d.failure, f;
    if (f.boss_to > int(f.ticks.size())) f.boss_to = int(f.ticks.size());
    return f;
}

// The seconds of [from, to) that reached full scale, each with its count: where to listen.
void print_clipped_seconds(const char *what, const fight_mix &f, int from, int to) {
    std::string line;
    to = std::min(to, int(f.ticks.size()));
    for (int s = std::max(from, 0); s < to; s += ticks_per_second) {
        size_t clipped = 0;
        for (int t = s; t < std::min(s + ticks_per_second, to); ++t) clipped += f.ticks[size_t(t)].full_scale;
        if (!clipped) continue;
        std::string started;
        for (int t = s; t < std::min(s + ticks_per_second, to); ++t)
            if (!f.ticks[size_t(t)].started.empty())
                started += "\n    " + std::to_string(t) + ": " + f.ticks[size_t(t)].started;
        line += "\n  " + std::to_string(s / ticks_per_second) + " s: " + std::to_string(clipped) +
                " at full scale; effects begun:" + started;
    }
    if (!line.empty()) std::printf("%s, the seconds at full scale:%s\n", what, line.c_str());
}

// The mix of a stretch of fighting against the same stretch of music alone.
void judge(const char *what, const span_figures &mix, const span_figures &music) {
    const double music_share = mix.sum_squares > 0 ? music.sum_squares / mix.sum_squares : 0;
    std::printf("%s: %.1f s, %zu of %zu samples at full scale (%.2f per 100000), worst 10 s %.2f per 100000 "
                "(from %.1f s), RMS %.1f dBFS\n",
                what, double(mix.samples) / (2 * 44100.0), mix.full_scale, mix.samples, mix.per_100k(),
                mix.worst_window_per_100k, double(mix.worst_window_at) / ticks_per_second, mix.rms_db());
    std::printf("%s, music alone: RMS %.1f dBFS, %.1f dB under the mix (%.0f%% of its power)\n", what,
                music.rms_db(), mix.rms_db() - music.rms_db(), 100 * music_share);
    ::testing::Test::RecordProperty(std::string(what) + " clipped per 100000",
                                    std::to_string(mix.per_100k()));
    ::testing::Test::RecordProperty(std::string(what) + " worst 10 s per 100000",
                                    std::to_string(mix.worst_window_per_100k));

    EXPECT_LT(mix.per_100k(), 5.0) << what << ": stacked effects drive the mix to full scale";
    EXPECT_LT(mix.worst_window_per_100k, 20.0)
        << what << ": ten seconds from " << double(mix.worst_window_at) / ticks_per_second
        << " s crackle at full scale";
    // The music carries a fair share of the fight's sound, not a murmur under the explosions...
    EXPECT_GT(music_share, 0.25) << what << ": the effects bury the music";
    // ... and the fight is not simply turned down until nothing clips.
    EXPECT_GT(mix.rms_db(), -22.0) << what << ": the mix is too quiet";
    EXPECT_EQ(music.full_scale, 0u) << what << ": the music alone reaches full scale";
}

// The mix and the music alone of the same fight; failure says why there is none.
struct fight_pair {
    fight_mix mix, music;
};

fight_pair play_twice(int n, int limit, int cheats) {
    fight_pair p{play_level(n, limit, cheats, true), play_level(n, limit, cheats, false)};
    EXPECT_TRUE(p.mix.failure.empty()) << p.mix.failure;
    EXPECT_TRUE(p.music.failure.empty()) << p.music.failure;
    // Silenced effects and frames not drawn change nothing in the game: the fight lasts as long,
    // the boss comes and goes on the same ticks and the world stands the same after every tick.
    EXPECT_EQ(p.mix.ticks.size(), p.music.ticks.size())
        << "the fight with its effects silenced went otherwise";
    EXPECT_EQ(p.mix.boss_from, p.music.boss_from);
    EXPECT_EQ(p.mix.boss_to, p.music.boss_to);
    for (size_t t = 0; t < std::min(p.mix.ticks.size(), p.music.ticks.size()); ++t)
        if (p.mix.ticks[t].world != p.music.ticks[t].world) {
            ADD_FAILURE() << "tick " << t << ": the fight stood at " << p.mix.ticks[t].world
                          << ", the music alone's at " << p.music.ticks[t].world;
            break;
        }
    return p;
}

constexpr int alive_cheats = cheat_no_life_lost | cheat_no_body_damage;

// A whole level fought to its end, by a ship that stays in play; the level ends within the limit.
void judge_level(int n) {
    const fight_pair p = play_twice(n, level_tick_limit, alive_cheats);
    if (::testing::Test::HasFailure()) return;
    ASSERT_LT(int(p.mix.ticks.size()), level_tick_limit) << "level " << n + 1 << " did not end";
    const int all = int(p.mix.ticks.size());
    const std::string name = "level " + std::to_string(n + 1);
    print_clipped_seconds(name.c_str(), p.mix, 0, all);
    print_clipped_seconds((name + ", music alone").c_str(), p.music, 0, all);
    judge(name.c_str(), measure(p.mix, 0, all), measure(p.music, 0, all));
}

TEST(DemoMix, AMinuteOfFightingInLevelOneSeldomClipsAndTheMusicIsHeardUnderIt) {
    const fight_pair p = play_twice(0, minute_ticks, 0);
    ASSERT_FALSE(HasFailure());
    ASSERT_EQ(int(p.mix.ticks.size()), minute_ticks) << "level 1 ended before a minute was played";
    span_figures mix = measure(p.mix, 0, minute_ticks);
    // One tick's worth of frames each tick, two samples a frame: a minute of output was taken.
    ASSERT_GE(mix.samples, size_t(minute_ticks) * 1102 * 2);
    judge("a minute of level 1", mix, measure(p.music, 0, minute_ticks));
}

TEST(DemoMix, LevelOneFoughtToItsEndSeldomClipsAndTheMusicIsHeardUnderIt) {
    judge_level(0);
}

TEST(DemoMix, LevelTwoFoughtToItsEndSeldomClipsAndTheMusicIsHeardUnderIt) {
    judge_level(1);
}

// The last level, and within it the fortress fight from the boss's coming to its last explosion.
TEST(DemoMix, LevelThreeAndItsFortressFightSeldomClipAndTheMusicIsHeardUnderThem) {
    fight_pair p = play_twice(2, level_tick_limit, alive_cheats);
    ASSERT_FALSE(HasFailure());
    const int all = int(p.mix.ticks.size());
    ASSERT_LT(all, level_tick_limit) << "level 3 did not end";
    print_clipped_seconds("level 3", p.mix, 0, all);
    print_clipped_seconds("level 3, music alone", p.music, 0, all);
    judge("level 3", measure(p.mix, 0, all), measure(p.music, 0, all));
    ASSERT_GE(p.mix.boss_from, 0) << "no boss came in level 3";
    ASSERT_GT(p.mix.boss_to - p.mix.boss_from, window_ticks) << "the fortress fight is over in under 10 s";
    judge("the fortress fight", measure(p.mix, p.mix.boss_from, p.mix.boss_to),
          measure(p.music, p.mix.boss_from, p.mix.boss_to));
}

} // namespace
