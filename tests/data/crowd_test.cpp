// The worst crowd of blasts the demo's levels can set off on one tick, worked out from the loaded
// game's own records and held against full scale with the level's music at its peak.
//
// Each level is played through the engine with the ship out of the fight (it fires nothing, it
// stands off the screen where nothing touches it and it touches nothing, and the codes keep it in
// play), so that every enemy its waves put into the world lives its whole life: after each tick
// the enemies alive then are every crowd that can be alive at that moment, whatever the ship did
// before (a kill only takes a member out of a crowd). Two things kill on one tick:
//   - a bonus that destroys every enemy in play (the smart bomb): while one is on the screen the
//     ship can take it, and every enemy alive then goes up at once, with the bonus's own sound;
//   - the ship's shots: a projectile hits one thing at most, so a tick kills at most as many as
//     one shot of every weapon that can be active together fires (a volley of the spread gun and
//     the beam), and those can be any of the enemies alive then.
// Each killed enemy plays its death sound panned by its place, each sound on a voice of its own up
// to the mixer's effect voices; the sounds started on one tick play from the same frame, so their
// samples add frame by frame. The bound of a crowd is, for each channel and each window of two
// milliseconds from the sounds' start, the sum of every member's volume on that channel times its
// sample's largest size in that window (of the loudest members when there are more than voices),
// with the level's music at the largest size it reaches at the volume the game plays it.
#include "core/ptrlist.h"
#include "game/bonus.h"
#include "game/enemy.h"
#include "game/game.h"
#include "game/game_sound.h"
#include "game/level.h"
#include "game/weapon.h"
#include "sound/sound_engine.h"
#include "tests/support/memory_sound_device.h"
#include "tests/support/scripted_play.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

const std::string demo_pack = std::string(QUVANE_DIST_DIR) + "/demo.pak";

constexpr int full_scale = 32767;
constexpr int mix_rate = 44100;
constexpr int ticks_per_second = 40;
constexpr int window_ms = 2; // the sounds' sizes are taken per window of this many milliseconds
// A level with a boss does not end while the boss lives: the crowds are followed until its escort
// has gone, this long after the boss came.
constexpr int boss_ticks = 60 * ticks_per_second;
constexpr int level_tick_limit = 20000;

// A sound's largest sample size in each window of window_ms from its start, as the mixer reads it
// (the voice steps through the sample at its rate: a window is the same span of time for every
// sound, whatever its rate).
std::vector<int> windows_of(const game_sound &s) {
    std::vector<int> w;
    if (!s.data || s.length < 1 || s.frequency < 1) return w;
    const bool eight = (s.format & sample_8bit) != 0, mono = (s.format & sample_mono) != 0;
    const int channels = mono ? 1 : 2;
    auto size_at = [&](int64_t frame) {
        int m = 0;
        for (int c = 0; c < channels; ++c) {
            const int64_t i = frame * channels + c;
            const int v = eight ? int(reinterpret_cast<const int8_t *>(s.data)[i]) * 256
                                : int(reinterpret_cast<const int16_t *>(s.data)[i]);
            m = std::max(m, std::abs(v));
        }
        return m;
    };
    for (int64_t k = 0;; ++k) {
        const int64_t from = k * window_ms * s.frequency / 1000,
                      to = (k + 1) * window_ms * s.frequency / 1000;
        if (from >= s.length) break;
        int m = 0;
        for (int64_t f = from; f < std::min<int64_t>(to, s.length); ++f) m = std::max(m, size_at(f));
        w.push_back(m);
    }
    return w;
}

// The largest output sample the level's music gives at the volume the game plays it (voice 0 at
// 32), over more than its whole loop, played through an engine of its own as the game plays it.
int music_peak(game &g, int music_index) {
    if (!g.music || music_index < 0 || music_index >= ptrlist_length(g.music)) return 0;
    memory_sound_device device;
    device.frames_per_update = mix_rate / ticks_per_second;
    sound_engine engine;
    engine.set_device(&device);
    if (!engine.init(2, mix_rate, sample_stereo | sample_16bit, mix_rate)) return full_scale;
    engine.play_music(&g.music[music_index]->module);
    int peak = 0;
    for (int t = 0; t < 100 * ticks_per_second; ++t) {
        engine.set_music_volume(32);
        engine.update();
        const std::vector<uint8_t> &b = device.taken;
        for (size_t at = 0; at + 1 < b.size(); at += 2)
            peak = std::max(peak, std::abs(int(int16_t(uint16_t(b[at] | b[at + 1] << 8)))));
        device.taken.clear();
    }
    return peak;
}

// A sound's windows (windows_of) and the largest of them, worked out once.
struct sound_windows {
    std::vector<int> sizes;
    int peak = 0;
};

// One sound a crowd starts: which, its volume on each side, and what started it.
struct voice_start {
    const game_sound *sound;
    int left, right;
    std::string what;
    const sound_windows *windows = nullptr;
};

struct crowd_bound {
    int64_t size = -1; // the largest sum in any window of either channel
    int at_ms = 0;
    std::string members;
};

// The bound of a crowd started on one tick, on at most `voices` voices: in each window the
// loudest `voices` members of each channel. Only a bound above `above` is worked out to the
// window; a crowd whose loudest members' peaks add to no more gives size -1.
crowd_bound bound_of(std::vector<voice_start> &crowd, int voices, int64_t above,
                     std::map<const game_sound *, sound_windows> &cache) {
    crowd_bound b;
    size_t longest = 0;
    for (voice_start &v : crowd) {
        auto it = cache.find(v.sound);
        if (it == cache.end()) {
            sound_windows w;
            w.sizes = windows_of(*v.sound);
            for (int size : w.sizes) w.peak = std::max(w.peak, size);
            it = cache.emplace(v.sound, w).first;
        }
        v.windows = &it->second;
        longest = std::max(longest, it->second.sizes.size());
    }
    // (sample x volume) >> 6 in the mixer: at most one more than this apart from rounding.
    auto share = [](int size, int volume) { return (int64_t(size) * volume >> 6) + 1; };
    std::vector<int64_t> sizes;
    auto loudest = [&]() {
        if (int(sizes.size()) > voices) {
            std::nth_element(sizes.begin(), sizes.begin() + voices, sizes.end(), std::greater<int64_t>());
            sizes.resize(size_t(voices));
        }
        int64_t sum = 0;
        for (int64_t size : sizes) sum += size;
        return sum;
    };
    // The peaks added as if they came together: no window's sum is larger.
    int64_t most = 0;
    for (int side = 0; side < 2; ++side) {
        sizes.clear();
        for (const voice_start &v : crowd) sizes.push_back(share(v.windows->peak, side ? v.right : v.left));
        most = std::max(most, loudest());
    }
    if (most <= above) return b;
    for (size_t k = 0; k < longest; ++k)
        for (int side = 0; side < 2; ++side) {
            sizes.clear();
            for (const voice_start &v : crowd)
                if (k < v.windows->sizes.size())
                    sizes.push_back(share(v.windows->sizes[k], side ? v.right : v.left));
            const int64_t sum = loudest();
            if (sum > b.size) {
                b.size = sum;
                b.at_ms = int(k) * window_ms;
            }
        }
    return b;
}

// The crowd's members by what started them, counted ("6 dart (explosion_small), 4 wing ...").
std::string members_of(const std::vector<voice_start> &crowd) {
    std::map<std::string, int> count;
    for (const voice_start &v : crowd) ++count[v.what];
    std::string out;
    for (const auto &c : count) out += (out.empty() ? "" : ", ") + std::to_string(c.second) + " " + c.first;
    return out;
}

const enemy_type *type_of(const game &g, const enemy &e) {
    return g.enemy_types && e.type >= 0 && e.type < ptrlist_length(g.enemy_types) ? g.enemy_types[e.type]
                                                                                  : nullptr;
}

const game_sound *sound_at(const game &g, int index) {
    return g.sounds && index >= 0 && index < ptrlist_length(g.sounds) ? g.sounds[index] : nullptr;
}

// The most projectiles the ship's weapons put out on one tick: one shot of the weapon with the
// most projectiles in each group of weapons that replace one another (only one of a group is
// active at a time).
int volley_size(const game &g) {
    std::map<std::string, int> groups;
    for (int i = 0; g.player.weapons && g.player.weapons[i]; ++i) {
        const int t = g.player.weapons[i]->type;
        if (!g.weapon_types || t < 0 || t >= ptrlist_length(g.weapon_types)) continue;
        const weapon_type &w = *g.weapon_types[t];
        const int n = ptrlist_length(w.templates);
        // A weapon without a group of its name is a group of its own.
        const std::string group = w.replacement[0] ? w.replacement : std::string("#") + w.name;
        groups[group] = std::max(groups[group], n);
    }
    int total = 0;
    for (const auto &grp : groups) total += grp.second;
    return total;
}

struct level_crowds {
    std::string failure;
    int music_peak = 0;
    int volley = 0;
    int ticks = 0, bomb_ticks = 0;
    crowd_bound bomb, shots; // the worst of each kind, and where
    int bomb_tick = -1, shots_tick = -1;
};

level_crowds worst_crowds(int n) {
    level_crowds r;
    std::srand(1);
    scripted_play d(demo_pack, false, true, nullptr, false);
    if (!d.failure.empty()) return r.failure = d.failure, r;
    game &g = *d.g;
    if (n >= g.level_count()) return r.failure = "the demo has no level " + std::to_string(n + 1), r;
    const level *lv = g.level_at(n);
    r.music_peak = music_peak(g, lv->music);
    r.volley = volley_size(g);
    const int voices = g.sound->mixer.voice_count - 1; // voice 0 carries the music
    g.clear_world();
    g.sound->mixer.stop_all();
    g.player.reset(g);
    g.begin_level(n);
    g.options.cheat_flags = cheat_no_life_lost | cheat_no_body_damage;
    std::map<const game_sound *, sound_windows> windows;
    int boss_since = -1;
    for (int t = 0; t < level_tick_limit && d.playing() && g.current_level == n; ++t) {
        // Far off the screen: no enemy touches the ship and it touches no bonus.
        g.player.x = -100 * g.screen_width() * 256;
        g.player.invulnerable = 2;
        g.update_frame();
        ++r.ticks;
        if (g.bosses.used() && boss_since < 0) boss_since = t;
        if (boss_since >= 0 && t - boss_since > boss_ticks) break;

        std::vector<voice_start> alive;
        for (const enemy *e : g.enemies.slots) {
            const enemy_type *et = e ? type_of(g, *e) : nullptr;
            if (!et || (et->flags & enemy_flag_npc)) continue;
            const int state = e->player.slot;
            if (state == enemy_state_leaving || state == enemy_state_dying) continue; // kill does nothing
            const game_sound *s = sound_at(g, et->sounds[1]);
            if (!s) continue;
            voice_start v{s, 0, 0, std::string(et->name) + " (" + s->name + ")", nullptr};
            s->pan(e->x, g.screen_width(), v.left, v.right);
            alive.push_back(v);
        }
        // The ship's volley: any `volley` of them; the loudest in each window are what bound_of
        // keeps when it is given that many voices.
        const crowd_bound shots = bound_of(alive, std::min(voices, r.volley), r.shots.size, windows);
        if (shots.size > r.shots.size) {
            r.shots = shots;
            r.shots.members = members_of(alive);
            r.shots_tick = t;
        }

        for (const bonus *b : g.bonuses.slots) {
            if (!b) continue;
            const bonus_type *bt = ptrlist_at(g.bonus_types, b->effective_type(g));
            if (!bt || bt->kind != bonus_all_enemy_kill) continue;
            int left = 0, top = 0;
            const bitmap *phase = b->top_left(g, left, top);
            const int column = left >> 8, row = int((int64_t(g.scroll_position) - top) >> 8);
            const int w = phase ? phase->width : 0, h = phase ? phase->height : 0;
            if (column + w < 0 || column >= g.screen_width() || row + h < 0 || row >= g.screen_height())
                continue; // the ship can not reach it
            ++r.bomb_ticks;
            std::vector<voice_start> crowd = alive;
            // Its own sound is played at the ship, which may stand anywhere over the bonus: taken
            // at the middle of the screen, where it is as loud as it is on both sides.
            if (const game_sound *s = sound_at(g, bt->sounds[1])) {
                voice_start v{s, 0, 0, std::string("bonus ") + bt->name + " (" + s->name + ")", nullptr};
                s->pan(g.screen_width() * 128, g.screen_width(), v.left, v.right);
                crowd.push_back(v);
            }
            const crowd_bound bomb = bound_of(crowd, voices, r.bomb.size, windows);
            if (bomb.size > r.bomb.size) {
                r.bomb = bomb;
                r.bomb.members = members_of(crowd);
                r.bomb_tick = t;
            }
        }
    }
    if (!d.failure.empty()) r.failure = d.failure;
    return r;
}

class DemoCrowd : public ::testing::TestWithParam<int> {};

TEST_P(DemoCrowd, NoCrowdOneTickCanSetOffAddsPastFullScaleOverTheMusicsPeak) {
    const int n = GetParam();
    const level_crowds r = worst_crowds(n);
    ASSERT_TRUE(r.failure.empty()) << r.failure;
    ASSERT_GT(r.ticks, 60 * ticks_per_second) << "level " << n + 1 << " was over at once";
    ASSERT_GT(r.music_peak, 0) << "level " << n + 1 << " plays no music";
    ASSERT_GT(r.volley, 0) << "the ship has no weapon";
    const std::string level = "level " + std::to_string(n + 1);
    std::printf("%s: music peak %d, volley %d, %d ticks (%d with a bonus that destroys every enemy on the "
                "screen)\n",
                level.c_str(), r.music_peak, r.volley, r.ticks, r.bomb_ticks);
    ASSERT_GE(r.shots_tick, 0) << "no enemy came in " << level;
    // which: whose sounds the bound counts among the members listed.
    auto report = [&](const char *what, const std::string &which, const crowd_bound &b, int tick) {
        std::printf("%s, %s: the worst at %.1f s (tick %d), %d ms into the sounds: %lld + music %d = %lld of "
                    "%d; %s of: %s\n",
                    level.c_str(), what, double(tick) / ticks_per_second, tick, b.at_ms, (long long)b.size,
                    r.music_peak, (long long)(b.size + r.music_peak), full_scale, which.c_str(),
                    b.members.c_str());
        EXPECT_LE(b.size + r.music_peak, full_scale)
            << level << ", " << what << ": the crowd at " << double(tick) / ticks_per_second << " s ("
            << which << " of " << b.members << ") adds to " << b.size << " over the music's peak of "
            << r.music_peak;
    };
    report("a volley's kills", "the loudest " + std::to_string(r.volley), r.shots, r.shots_tick);
    if (r.bomb_ticks) report("the smart bomb", "all, on at most the effect voices", r.bomb, r.bomb_tick);
}

INSTANTIATE_TEST_SUITE_P(EveryLevel, DemoCrowd, ::testing::Range(0, 3),
                         [](const ::testing::TestParamInfo<int> &info) {
                             return "level" + std::to_string(info.param + 1);
                         });

} // namespace
