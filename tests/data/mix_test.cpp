// The demo's sound mix under a fight, mixed into a memory device as the program mixes it each
// tick, the ship flown three ways by the scripted driver: weaving with fire held, 1.5 s each way;
// the same but going for each bonus but the mines as a player does (the smart bomb of level 2 goes
// off over whatever is in play then); and low in the middle of the screen with fire held. Which
// enemies are still in play when a crowd goes up, and so which blasts start together, depends on
// how the ship is flown, so no one way stands for the others. Through a minute of level 1 and
// through each level of the game to its end, the last level's fortress fight judged on its own as
// well, at every difficulty and each way of flying. A difficulty changes the fight itself: its
// multiplier scales the enemies' health (more hits to a kill, so more hit sounds, and more of them
// still in play when the smart bomb goes off) and their weapons' recharge (more shots), so no one
// difficulty's mix stands for another's either; each level at each difficulty and way of flying
// is a case of its own, which CTest runs beside the others. Each level is fought by a ship that
// loses neither a life nor its hull (the no-life-lost and no-body-damage codes), so the whole of
// it is heard, hits and all. Stacked shots, hits and explosions must seldom reach full scale, over
// the fight and in its worst ten seconds, and the music must still be heard under them: the same
// fight played again with every effect silenced (the same random draws, so the same fight) gives
// the music alone, whose power is compared with the whole mix's.
#include "core/ptrlist.h"
#include "game/bonus.h"
#include "game/game.h"
#include "game/game_sound.h"
#include "tests/support/scripted_play.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <tuple>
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
    int smart_bombs = 0;              // bonuses taken that destroyed every enemy in play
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

// The sound a bonus plays when the ship takes it and every enemy in play is destroyed; null when
// the game has no such bonus.
const sound_sample *smart_bomb_sound(const game &g) {
    for (int k = 0; k < ptrlist_length(g.bonus_types); ++k) {
        const bonus_type *t = g.bonus_types[k];
        const int sound = t && t->kind == bonus_all_enemy_kill ? t->sounds[1] : -1;
        if (sound >= 0 && sound < ptrlist_length(g.sounds)) return g.sounds[sound];
    }
    return nullptr;
}

// How a fight is played: the difficulty (0 beginner .. 4 hard), how the ship is flown, the cheat
// flags in force, and whether its frames are drawn. Nothing the game does depends on its drawing,
// so a fight that is only listened to is played undrawn from the menu's fade into the game on, at
// a fraction of the cost (a third in the sanitizer build); the minute of level 1 of the weaving
// ship at each difficulty is drawn, as the program draws it, and stands tick by tick as its
// undrawn music alone does.
struct fight_setup {
    int difficulty = 1;
    ::flight flight = ::flight::weave;
    int cheats = 0;
    bool drawn = false;
};

// Each way the ship weaves turns every 1.5 s, as the real program's measurement flies it.
constexpr int weave_ticks = 60;

// Plays level `n` (0 the first) under the script for at most `limit` ticks or to its end, and
// measures the 16-bit output the device took tick by tick. effects: false silences every sound
// effect (volume 0: a voice is still taken, nothing is mixed from it), which leaves the music
// alone over the same fight; it is never drawn.
fight_mix play_level(int n, int limit, const fight_setup &setup, bool effects) {
    fight_mix f;
    // The same draws for the mix and for the music alone: the same waves, shots and kills.
    std::srand(1);
    scripted_play d(demo_pack, false, true, nullptr, effects && setup.drawn);
    if (!d.failure.empty()) return f.failure = d.failure, f;
    d.flight = setup.flight;
    d.weave_ticks = weave_ticks;
    game &g = *d.g;
    if (g.options.mix_quality != 1 || !g.options.stereo) return f.failure = "the mix is not 16-bit stereo", f;
    if (g.current_level != 0) return f.failure = "the new game did not begin at level 1", f;
    if (n >= g.level_count()) return f.failure = "the demo has no level " + std::to_string(n + 1), f;
    if (setup.difficulty < 0 || setup.difficulty >= difficulty_count)
        return f.failure = "no difficulty " + std::to_string(setup.difficulty), f;
    // The level begun anew at the difficulty on a quiet mixer, as after a fade, with the effects
    // already silenced for the music alone (the level's opening sound among them). Every enemy
    // comes into the world from here on, its health and weapons at the difficulty's multiplier.
    g.options.difficulty = setup.difficulty;
    if (!effects)
        for (int k = 0; g.sounds && g.sounds[k]; ++k) g.sounds[k]->volume = 0;
    g.clear_world();
    g.sound->mixer.stop_all();
    g.player.reset(g);
    g.begin_level(n);
    g.options.cheat_flags = setup.cheats;
    d.device.taken.clear(); // the menu's fade into the game is not the fight
    const sound_mixer &mixer = g.sound->mixer;
    const sound_sample *smart_bomb = smart_bomb_sound(g);
    std::vector<const sound_sample *> was(size_t(mixer.voice_count), nullptr);
    std::vector<int32_t> was_at(size_t(mixer.voice_count), 0);
    for (int t = 0; t < limit && d.playing() && g.current_level == n; ++t) {
        d.tick(t);
        tick_mix m;
        // An effect voice with another sample, or the same one further back: a sound began.
        for (int v = 1; v < mixer.voice_count; ++v) {
            const sound_channel &voice = mixer.voices[v];
            const auto *s = dynamic_cast<const game_sound *>(voice.sample);
            if (s && (voice.sample != was[size_t(v)] || voice.position < was_at[size_t(v)])) {
                m.started += std::string(m.started.empty() ? "" : " ") + s->name;
                if (s == smart_bomb) ++f.smart_bombs;
            }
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
void judge(const std::string &name, const span_figures &mix, const span_figures &music) {
    const char *what = name.c_str();
    const double music_share = mix.sum_squares > 0 ? music.sum_squares / mix.sum_squares : 0;
    std::printf("%s: %.1f s, %zu of %zu samples at full scale (%.2f per 100000), worst 10 s %.2f per 100000 "
                "(from %.1f s), RMS %.1f dBFS\n",
                what, double(mix.samples) / (2 * 44100.0), mix.full_scale, mix.samples, mix.per_100k(),
                mix.worst_window_per_100k, double(mix.worst_window_at) / ticks_per_second, mix.rms_db());
    std::printf("%s, music alone: RMS %.1f dBFS, %.1f dB under the mix (%.0f%% of its power)\n", what,
                music.rms_db(), mix.rms_db() - music.rms_db(), 100 * music_share);
    ::testing::Test::RecordProperty(name + " clipped per 100000", std::to_string(mix.per_100k()));
    ::testing::Test::RecordProperty(name + " worst 10 s per 100000",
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

fight_pair play_twice(int n, int limit, const fight_setup &setup) {
    fight_pair p{play_level(n, limit, setup, true), play_level(n, limit, setup, false)};
    EXPECT_TRUE(p.mix.failure.empty()) << p.mix.failure;
    EXPECT_TRUE(p.music.failure.empty()) << p.music.failure;
    // Silenced effects (and frames not drawn) change nothing in the game: the fight lasts as long,
    // the boss comes and goes on the same ticks and the world stands the same after every tick.
    EXPECT_EQ(p.mix.ticks.size(), p.music.ticks.size())
        << "the fight with its effects silenced went otherwise";
    EXPECT_EQ(p.mix.boss_from, p.music.boss_from);
    EXPECT_EQ(p.mix.boss_to, p.music.boss_to);
    EXPECT_EQ(p.mix.smart_bombs, p.music.smart_bombs);
    for (size_t t = 0; t < std::min(p.mix.ticks.size(), p.music.ticks.size()); ++t)
        if (p.mix.ticks[t].world != p.music.ticks[t].world) {
            ADD_FAILURE() << "tick " << t << ": the fight stood at " << p.mix.ticks[t].world
                          << ", the music alone's at " << p.music.ticks[t].world;
            break;
        }
    return p;
}

constexpr int alive_cheats = cheat_no_life_lost | cheat_no_body_damage;

// The settings file's words for the difficulties, by number, and the ways of flying by name (the
// words of mix-measure.sh's FLIGHT).
const char *const difficulty_names[difficulty_count] = {"beginner", "easy", "normal", "medium", "hard"};
const char *flight_name(::flight f) {
    return f == ::flight::bonuses ? "bonuses" : f == ::flight::low ? "low" : "weave";
}

} // namespace

// The way of flying by its name in a case's parameters.
void PrintTo(::flight f, std::ostream *out) {
    *out << flight_name(f);
}

namespace {

// A case at one difficulty and one way of flying, its figures labelled with them ("normal, weave,
// level 2").
class DemoMix : public ::testing::TestWithParam<std::tuple<int, ::flight>> {
  protected:
    int difficulty() const { return std::get<0>(GetParam()); }
    ::flight way() const { return std::get<1>(GetParam()); }
    std::string label(const std::string &what) const {
        return difficulty_names[difficulty()] + (", " + std::string(flight_name(way())) + ", " + what);
    }

    // A whole level fought to its end, undrawn, by a ship that stays in play; the level ends
    // within the limit. A ship that goes for the bonuses sets off every smart bomb the level
    // holds (smart_bombs); the others set one off only when they fly into it, which is counted.
    void judge_level(int n, int smart_bombs) {
        const fight_pair p = play_twice(n, level_tick_limit, {difficulty(), way(), alive_cheats, false});
        if (HasFailure()) return;
        ASSERT_LT(int(p.mix.ticks.size()), level_tick_limit) << "level " << n + 1 << " did not end";
        if (way() == ::flight::bonuses) {
            EXPECT_EQ(p.mix.smart_bombs, smart_bombs) << "the smart bombs that went off in level " << n + 1;
        }
        std::printf("%s: %d smart bombs went off\n", label("level " + std::to_string(n + 1)).c_str(),
                    p.mix.smart_bombs);
        const int all = int(p.mix.ticks.size());
        const std::string name = label("level " + std::to_string(n + 1));
        print_clipped_seconds(name.c_str(), p.mix, 0, all);
        print_clipped_seconds((name + ", music alone").c_str(), p.music, 0, all);
        judge(name, measure(p.mix, 0, all), measure(p.music, 0, all));
    }
};

// With the no-life-lost code alone: the ship may be hit and lost, and its death and return are
// heard too, but the game goes on for the whole minute (a ship going for the bonuses at medium
// had lost its last life within it). The weaving ship's mix is drawn, as the program draws it
// (the other ways' only listened to, as the whole levels are).
TEST_P(DemoMix, AMinuteOfFightingInLevelOneSeldomClipsAndTheMusicIsHeardUnderIt) {
    const fight_pair p =
        play_twice(0, minute_ticks, {difficulty(), way(), cheat_no_life_lost, way() == ::flight::weave});
    ASSERT_FALSE(HasFailure());
    ASSERT_EQ(int(p.mix.ticks.size()), minute_ticks) << "level 1 ended before a minute was played";
    span_figures mix = measure(p.mix, 0, minute_ticks);
    // One tick's worth of frames each tick, two samples a frame: a minute of output was taken.
    ASSERT_GE(mix.samples, size_t(minute_ticks) * 1102 * 2);
    print_clipped_seconds(label("a minute of level 1").c_str(), p.mix, 0, minute_ticks);
    judge(label("a minute of level 1"), mix, measure(p.music, 0, minute_ticks));
}

TEST_P(DemoMix, LevelOneFoughtToItsEndSeldomClipsAndTheMusicIsHeardUnderIt) {
    judge_level(0, 0);
}

// Level 2 holds the smart bomb: the ship takes it, and every enemy then in play goes up at once.
TEST_P(DemoMix, LevelTwoAndItsSmartBombSeldomClipAndTheMusicIsHeardUnderThem) {
    judge_level(1, 1);
}

// The last level, and within it the fortress fight from the boss's coming to its last explosion.
TEST_P(DemoMix, LevelThreeAndItsFortressFightSeldomClipAndTheMusicIsHeardUnderThem) {
    const fight_pair p = play_twice(2, level_tick_limit, {difficulty(), way(), alive_cheats, false});
    ASSERT_FALSE(HasFailure());
    const int all = int(p.mix.ticks.size());
    ASSERT_LT(all, level_tick_limit) << "level 3 did not end";
    const std::string level = label("level 3"), fortress = label("the fortress fight");
    print_clipped_seconds(level.c_str(), p.mix, 0, all);
    print_clipped_seconds((level + ", music alone").c_str(), p.music, 0, all);
    judge(level, measure(p.mix, 0, all), measure(p.music, 0, all));
    ASSERT_GE(p.mix.boss_from, 0) << "no boss came in level 3";
    ASSERT_GT(p.mix.boss_to - p.mix.boss_from, window_ticks) << "the fortress fight is over in under 10 s";
    judge(fortress, measure(p.mix, p.mix.boss_from, p.mix.boss_to),
          measure(p.music, p.mix.boss_from, p.mix.boss_to));
}

// One case a level, difficulty and way of flying:
// "EveryDifficultyAndFlight/DemoMix.LevelTwo...SeldomClip.../normal_weave".
#ifdef QUVANE_MIX_WEAVE_ONLY
#define QUVANE_MIX_FLIGHTS ::testing::Values(::flight::weave)
#else
#define QUVANE_MIX_FLIGHTS ::testing::Values(::flight::weave, ::flight::bonuses, ::flight::low)
#endif
INSTANTIATE_TEST_SUITE_P(EveryDifficultyAndFlight, DemoMix,
                         ::testing::Combine(::testing::Range(0, difficulty_count), QUVANE_MIX_FLIGHTS),
                         [](const ::testing::TestParamInfo<std::tuple<int, ::flight>> &info) {
                             return std::string(difficulty_names[std::get<0>(info.param)]) + "_" +
                                    flight_name(std::get<1>(info.param));
                         });

} // namespace
