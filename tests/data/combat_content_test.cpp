// The demo's combat content through the engine: the fortress boss is fought down headless with
// the ship's own weapon (its parts in the order the level designer meant, every destroyed part
// showing its wreck, the hull last), every bonus kind is there and named by the levels, and the
// pools are full again once the world is cleared. The levels are played headless as the program
// plays them: a ship weaving with fire held fights level 1 through, one that does not fight back
// is shot down, and the last level's fortress stops the scroll until it falls.
#include "core/error_text.h"
#include "core/object_pool.h"
#include "core/ptrlist.h"
#include "game/attack_wave.h"
#include "game/bigboss.h"
#include "game/bonus.h"
#include "game/enemy.h"
#include "game/game.h"
#include "game/high_scores.h"
#include "game/level.h"
#include "game/weapon.h"
#include "tests/support/platform_stub.h"
#include "tests/support/recording_screen.h"
#include "tests/support/pool_accounting.h"
#include "tests/support/scripted_play.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

const std::string dist_dir = QUVANE_DIST_DIR;

struct demo_game {
    game g;
    std::string error;
    int loaded = 0;
    demo_game() {
        reset_platform_record();
        setup_pools();
        g.delete_screen();
        g.current_screen = new recording_screen(800, 600);
        char *text = nullptr;
        loaded = g.load_game_file((dist_dir + "/demo.pak").c_str(), &text);
        error = text ? text : "";
        free_error(&text);
    }
    template <class T> int find(T *const *list, const char *name) const {
        for (int i = 0; list && list[i]; ++i)
            if (std::strcmp(list[i]->name, name) == 0) return i;
        return -1;
    }
};

// What a stretch of play did: kills by enemy type, lives lost, the score, the boss.
struct fight_record {
    std::map<std::string, int> kills;
    int lives_lost = 0;
    int ticks = 0;
    int peak_enemies = 0;
    int boss_ticks = 0;           // ticks with a boss in the world
    int longest_still_scroll = 0; // the longest run of ticks the scroll stood still with a boss in
    bool boss_fell = false;       // a boss was in the world and is gone
};

// Plays until the level the game is in ends (another level, or no longer in play) or `limit`
// ticks, each tick given by `tick` (the script's own, or none at all), and records the fight.
template <class Tick> fight_record fight(scripted_play &d, int limit, Tick tick) {
    game &g = *d.g;
    fight_record r;
    const int level = g.current_level;
    std::set<const enemy *> dying;
    int lives = g.player.lives, still = 0, last_scroll = g.scroll_position;
    for (int t = 0; t < limit && d.playing() && g.current_level == level; ++t, ++r.ticks) {
        tick(t);
        std::set<const enemy *> now;
        for (const enemy *e : g.enemies.slots) {
            if (!e || e->player.slot != enemy_state_dying) continue;
            now.insert(e);
            if (!dying.count(e)) ++r.kills[g.enemy_types[e->type]->name];
        }
        dying.swap(now);
        r.peak_enemies = std::max(r.peak_enemies, g.enemies.used());
        if (g.player.lives < lives) r.lives_lost += lives - g.player.lives;
        lives = g.player.lives;
        if (g.bosses.used()) {
            ++r.boss_ticks;
            still = g.scroll_position == last_scroll ? still + 1 : 0;
            r.longest_still_scroll = std::max(r.longest_still_scroll, still);
        } else if (r.boss_ticks) {
            r.boss_fell = true;
        }
        last_scroll = g.scroll_position;
    }
    return r;
}

std::string describe(const fight_record &r) {
    std::string text = std::to_string(r.ticks) + " ticks (" + std::to_string(r.boss_ticks) +
                       " with a boss), " + std::to_string(r.lives_lost) + " lives lost, kills:";
    for (const auto &k : r.kills) text += " " + k.first + " " + std::to_string(k.second);
    return text;
}

const std::string demo_pack = dist_dir + "/demo.pak";

// Where and when each enemy of a level shows: the level's waves released by the engine as the
// scroll passes them, each enemy flown along its path or in its formation, tick by tick from the
// level's start (one tick is 1/40 s; nothing fires, nothing is shot).
struct sighting {
    int wave = -1;           // index in the level's attack wave list
    int tick = -1;           // ticks since the level began when its centre first showed; -1 never
    int column = 0, row = 0; // its centre on the screen then
    int deepest = -1;        // the lowest row its centre reached on the screen
    int strength = 0; // its type's strength; 0 for a non-player character, which takes no part in the fight
};

std::vector<sighting> sightings(game &g, int n) {
    level &lv = *g.levels[n];
    g.options.cheat_flags = cheat_enemies_hold_fire;
    g.begin_level(n);
    const int W = g.screen_width(), H = g.screen_height();
    std::map<const enemy *, size_t> live; // enemies in the world, by their record
    std::vector<sighting> all;
    const int waves = ptrlist_length(lv.attack_waves);
    for (int tick = 1; (g.scroll_position >> 8) < lv.length; ++tick) {
        g.scroll_position += g.scroll_speed;
        std::vector<std::pair<int, int>> before;
        for (int w = 0; w < waves; ++w)
            before.push_back({lv.attack_waves[w]->state, lv.attack_waves[w]->released});
        lv.update_waves(g);
        for (const enemy *e : g.enemies.slots) {
            if (!e || live.count(e)) continue;
            sighting f;
            const enemy_type &t = *g.enemy_types[e->type];
            f.strength = t.flags & enemy_flag_npc ? 0 : t.strength;
            for (int w = 0; w < waves && f.wave < 0; ++w) {
                const attack_wave &a = *lv.attack_waves[w];
                if (a.type == e->wave_type && std::make_pair(a.state, a.released) != before[w]) f.wave = w;
            }
            live[e] = all.size();
            all.push_back(f);
        }
        for (enemy *e : g.enemies.slots)
            if (e) e->update(g);
        // The pool hands a removed enemy's element out again: what has gone is forgotten.
        for (auto it = live.begin(); it != live.end();) {
            const enemy *e = it->first;
            if (g.enemies.find(const_cast<enemy *>(e)) < 0) {
                it = live.erase(it);
                continue;
            }
            sighting &f = all[it->second];
            const int column = e->x >> 8, row = (g.scroll_position - e->y) >> 8;
            if (column >= 0 && column < W && row >= 0 && row < H) {
                if (f.tick < 0) {
                    f.tick = tick;
                    f.column = column;
                    f.row = row;
                }
                f.deepest = std::max(f.deepest, row);
            }
            ++it;
        }
        for (projectile *p : g.projectiles.slots)
            if (p) g.remove_projectile(p);
    }
    g.clear_world();
    return all;
}

} // namespace

TEST(DemoCombat, LevelOneFoughtWithFireHeldKillsEveryKindAndTheScoreRises) {
    scripted_play d(demo_pack);
    ASSERT_TRUE(d.failure.empty()) << d.failure;
    game &g = *d.g;
    ASSERT_EQ(g.current_level, 0);
    // What the pools hold with an empty world (the content keeps its projectile templates).
    g.clear_world();
    object_pool *const pools[] = {&particle_pool,   &debris_pool, &explosion_pool,
                                  &projectile_pool, &enemy_pool,  &bonus_pool};
    std::vector<int> empty_world;
    for (object_pool *p : pools) empty_world.push_back(free_elements(*p));
    int tick = 0;
    const fight_record r = fight(d, 20000, [&](int) { d.tick(tick++); });
    SCOPED_TRACE(describe(r));
    RecordProperty("fight", describe(r) + ", score " + std::to_string(g.player.score));
    EXPECT_TRUE(d.failure.empty()) << d.failure;
    // Level 1 is played to its end, by a ship that still has a life.
    EXPECT_EQ(g.current_level, 1) << "level 1 did not end";
    EXPECT_GE(g.player.lives, 1);
    for (const char *kind : {"dart", "wing", "gunship", "turret"}) EXPECT_GE(r.kills.count(kind), 1u) << kind;
    EXPECT_EQ(r.kills.count("shuttle"), 0u) << "an npc is never shot down";
    int killed = 0, points = 0;
    for (int i = 0; g.enemy_types[i]; ++i) {
        const auto found = r.kills.find(g.enemy_types[i]->name);
        if (found == r.kills.end()) continue;
        killed += found->second;
        points += found->second * g.options.kill_points(g.enemy_types[i]->points);
    }
    EXPECT_GE(killed, 40) << "most of the level's enemies fall to a ship that fights";
    // Every kill scored; bonuses add more (points, shot bonuses).
    EXPECT_GE(g.player.score, points);
    EXPECT_GE(r.peak_enemies, 6);
    // Every element the fight took goes back once the world is cleared.
    g.clear_world();
    for (size_t k = 0; k < empty_world.size(); ++k)
        EXPECT_EQ(free_elements(*pools[k]), empty_world[k]) << "pool " << k;
}

TEST(DemoCombat, AShipThatDoesNotFightBackIsShotDownInLevelOne) {
    scripted_play d(demo_pack);
    ASSERT_TRUE(d.failure.empty()) << d.failure;
    game &g = *d.g;
    g.options.difficulty = 2;
    g.player.reset(g);
    g.begin_level(0);
    ASSERT_GE(g.player.lives, 1);
    const int lives = g.player.lives;
    // No key, no pointer: the ship stays where it came in and never fires.
    const fight_record r = fight(d, 20000, [&](int) {
        g.render_frame();
        g.update_frame();
    });
    SCOPED_TRACE(describe(r));
    EXPECT_EQ(r.lives_lost, lives);
    EXPECT_FALSE(d.playing()) << "the game is over";
    EXPECT_EQ(g.current_level, 0) << "within level 1";
}

TEST(DemoCombat, TheLastLevelsFortressStopsTheScrollUntilTheShipBringsItDown) {
    scripted_play d(demo_pack);
    ASSERT_TRUE(d.failure.empty()) << d.failure;
    game &g = *d.g;
    const int last = g.level_count() - 1;
    g.player.reset(g);
    g.begin_level(last);
    g.options.cheat_flags = cheat_no_life_lost;
    int tick = 0;
    const fight_record r = fight(d, 40000, [&](int) { d.tick(tick++); });
    SCOPED_TRACE(describe(r));
    RecordProperty("fight", describe(r));
    EXPECT_GT(r.boss_ticks, 0) << "no boss came";
    EXPECT_GE(r.longest_still_scroll, 200) << "the scroll did not stand while the boss was in";
    EXPECT_TRUE(r.boss_fell) << "the boss was not destroyed within " << r.ticks << " ticks";
    EXPECT_FALSE(d.playing() && g.current_level == last) << "the last level did not end";
    // Kills score nothing under a cheat: what the score holds came from points bonuses, far
    // less than the kills would have been worth.
    int64_t worth = 0;
    for (int i = 0; g.enemy_types[i]; ++i) {
        const auto found = r.kills.find(g.enemy_types[i]->name);
        if (found != r.kills.end())
            worth += int64_t(found->second) * g.enemy_types[i]->points * g.options.multiplier() >> 8;
    }
    EXPECT_GE(worth, 10000);
    EXPECT_LT(g.player.score, worth / 4);
}

TEST(DemoCombat, TheFortressFallsPartByPartToTheShipsGun) {
    demo_game d;
    ASSERT_EQ(d.loaded, 1) << d.error;
    game &g = d.g;
    const int pools[] = {free_elements(projectile_pool), free_elements(particle_pool),
                         free_elements(explosion_pool), free_elements(debris_pool)};
    const int fortress = d.find(g.bigboss_types, "fortress");
    ASSERT_GE(fortress, 0);
    const bigboss_type &t = *g.bigboss_types[fortress];
    ASSERT_GE(t.part_count, 3);
    const int gun = find_weapon_type(g, "pulse_laser");
    ASSERT_GE(gun, 0);
    g.options.detail_flags = 31;
    g.scroll_position = 5000 << 8;
    g.player.lives = 3;
    bigboss *b = bigboss::create(g, fortress, 400 << 8, g.scroll_position + (150 << 8));
    ASSERT_NE(b, nullptr);
    g.add_bigboss(b);
    std::vector<int> fallen;
    int frame = 0;
    bool entered = false;
    for (; frame < 20000 && g.bosses.used(); ++frame) {
        entered = entered || b->roam_step >= 0;
        // Once it is in view the ship's shot strikes what can be hit: the last living part, or
        // the hull once none is left.
        if (entered && frame % 6 == 0 && b->player.slot == 0) {
            int target = -1;
            for (int i = b->part_count - 1; i >= 0 && target < 0; --i)
                if (b->parts[i].state == 0) target = i;
            projectile shot;
            shot.type = gun;
            shot.sprite = g.weapon_types[gun]->templates[0]->sprite;
            shot.owner = projectile_owner_player;
            shot.x = b->x;
            shot.y = b->y;
            if (target >= 0) b->parts[target].position(*b, shot.x, shot.y);
            EXPECT_EQ(b->hit_by_shot(g, shot), 1) << "frame " << frame << " part " << target;
            if (target >= 0 && b->parts[target].state == 1) fallen.push_back(target);
        }
        b->update(g);
        for (projectile *p : g.projectiles.slots)
            if (p) p->update(g);
        for (particle_explosion *e : g.explosions.slots)
            if (e) e->update(g);
        for (debris *piece : g.debris_pieces.slots)
            if (piece) piece->update(g);
        for (particle *p : g.particles.slots)
            if (p) p->update(g);
        if (g.bosses.used() && b->player.slot == 1) {
            // Every part reached its wreck before the hull died.
            for (int i = 0; i < b->part_count; ++i) EXPECT_EQ(b->parts[i].state, 2) << i;
        }
    }
    EXPECT_EQ(g.bosses.used(), 0) << "the fortress was destroyed within " << frame << " frames";
    std::vector<int> order;
    for (int i = t.part_count - 1; i >= 0; --i) order.push_back(i);
    EXPECT_EQ(fallen, order) << "the last listed part falls first";
    int points = g.options.kill_points(t.points);
    for (int i = 0; i < t.part_count; ++i)
        points += g.options.kill_points(g.bigboss_part_types[t.parts[i].part_type]->points);
    EXPECT_EQ(g.player.score, points) << "every kill scored";
    g.clear_world();
    const int after[] = {free_elements(projectile_pool), free_elements(particle_pool),
                         free_elements(explosion_pool), free_elements(debris_pool)};
    for (int k = 0; k < 4; ++k) EXPECT_EQ(after[k], pools[k]) << k;
}

TEST(DemoCombat, EveryBonusKindIsThereAndTheLevelsReleaseThem) {
    demo_game d;
    ASSERT_EQ(d.loaded, 1) << d.error;
    const game &g = d.g;
    for (int kind : {bonus_additional_weapon, bonus_body_charger, bonus_shield_charger, bonus_weapon_charger,
                     bonus_additional_points, bonus_extra_life, bonus_all_enemy_kill, bonus_death}) {
        bool found = false;
        for (int i = 0; g.bonus_types[i]; ++i) found = found || g.bonus_types[i]->kind == kind;
        EXPECT_TRUE(found) << "kind " << kind;
    }
    // A weapon bonus can only hand out a weapon the ship carries.
    for (int i = 0; g.bonus_types[i]; ++i) {
        const bonus_type &b = *g.bonus_types[i];
        if (b.kind != bonus_additional_weapon && b.kind != bonus_weapon_charger) continue;
        bool carried = false;
        for (int w = 0; w < g.player.weapon_count(); ++w)
            carried = carried || g.player.weapons[w]->type == b.weapon_type;
        EXPECT_TRUE(carried) << b.name;
    }
    ASSERT_GE(ptrlist_length(g.levels), 3);
    for (int n = 0; g.levels[n]; ++n) {
        const level &lv = *g.levels[n];
        int positioned = 0;
        for (int i = 0; lv.bonus_generators[i]; ++i) {
            const bonus_generator &gen = *lv.bonus_generators[i];
            ASSERT_NE(ptrlist_at(g.bonus_types, gen.type), nullptr);
            if (g.bonus_types[gen.type]->kind == bonus_extra_life) continue;
            ++positioned;
            EXPECT_LT(gen.trigger, lv.length) << "level " << n << " generator " << i;
        }
        EXPECT_GE(positioned, 3) << "level " << n;
    }
}

// Every level comes to the fight at once and builds up: its first enemies are on the screen
// within 3 s of its start, the first wave to come in from a side does so in the upper half of the
// screen and crosses it there (not at the ship's height, where it can only be rammed), and the
// enemies' strength per second of scroll rises from each third of the level to the next.
TEST(DemoWaves, EveryLevelOpensAtOnceEntersHighFromTheSidesAndGrowsDenser) {
    demo_game d;
    ASSERT_EQ(d.loaded, 1) << d.error;
    game &g = d.g;
    const int ticks_per_second = 40;
    const int W = g.screen_width(), H = g.screen_height();
    for (int n = 0; g.levels[n]; ++n) {
        const level &lv = *g.levels[n];
        const std::vector<sighting> all = sightings(g, n);
        SCOPED_TRACE("level " + std::to_string(n + 1));
        int first = INT32_MAX;
        for (const sighting &f : all)
            if (f.tick >= 0) first = std::min(first, f.tick);
        EXPECT_LE(first, 3 * ticks_per_second)
            << "the first enemy shows " << first << " ticks into the level";

        // The first wave that starts beside the screen: each of its enemies first shows in the
        // upper half, and stays there while it is on the screen.
        int side = -1;
        for (int w = 0; lv.attack_waves[w]; ++w) {
            const attack_wave &a = *lv.attack_waves[w];
            const int x = a.start_x >> 8;
            if ((x < 0 || x >= W) &&
                (side < 0 || a.trigger_position < lv.attack_waves[side]->trigger_position))
                side = w;
        }
        ASSERT_GE(side, 0) << "no wave comes in from a side";
        int shown = 0, entry = 0, deepest = 0;
        for (const sighting &f : all)
            if (f.wave == side && f.tick >= 0) {
                ++shown;
                entry = std::max(entry, f.row);
                deepest = std::max(deepest, f.deepest);
            }
        EXPECT_GT(shown, 0) << "the first wave from a side never shows";
        EXPECT_LT(entry, H / 2) << "the first wave from a side (wave " << side << ") comes in at row "
                                << entry;
        EXPECT_LT(deepest, H / 2) << "the first wave from a side (wave " << side << ") sinks to row "
                                  << deepest;

        // Strength per second of scroll in each third of the level, by where the enemies first show.
        const double third = lv.length / 3.0;
        double density[3] = {};
        for (const sighting &f : all)
            if (f.tick >= 0)
                density[std::min(2, int((int64_t(f.tick) * g.scroll_speed >> 8) / third))] += f.strength;
        std::string figures;
        for (double &v : density) {
            v /= third / (g.scroll_speed / 256.0) / ticks_per_second;
            figures += " " + std::to_string(int(v));
        }
        std::printf(
            "level %d: the first enemy shows at tick %d; the first wave from a side comes in by row %d and "
            "sinks to row %d; strength a second by thirds%s\n",
            n + 1, first, entry, deepest, figures.c_str());
        EXPECT_LT(density[0], density[1]) << figures;
        EXPECT_LT(density[1], density[2]) << figures;
    }
}

// A player who cannot dodge (the script: fire held, the ship weaving) from a new game, with the
// game's table of top scores at its defaults. At easy the ship comes through levels 1 and 2 with
// lives left and a score past the table's lowest entry; then the controls are let go, the enemies
// shoot it down (or, should it live, the last level ends), and the end screen leads to the top
// scores with the name entry open on the place the score earns. At hard the same player has lost
// every life before level 2 is through: the game is over, on its end screen, within the ticks
// allowed.
TEST(DemoCombat, FireHeldThroughLevelsOneAndTwoReachesTheTopScoresAtEasyButNotThroughAtHard) {
    const high_score_table defaults;
    const int lowest = defaults.scores[high_score_count - 1];
    // Far more ticks than a level lasts (about 4500).
    constexpr int level_ticks = 20000;
    // A new game from the menu, again at this difficulty (enemy strength is set as the waves make
    // them, so nothing of the old one is left over).
    auto new_game = [](scripted_play &d, int difficulty) {
        game &g = *d.g;
        g.options.difficulty = difficulty;
        g.player.reset(g);
        g.begin_level(0);
    };
    auto figures_of = [](int level, const fight_record &r, int score) {
        return "level " + std::to_string(level + 1) + ": " + describe(r) + ", score " +
               std::to_string(score) + "; ";
    };
    // Each case in a function of its own, so that one whose fight fails still lets the other run.
    const auto easy = [&] {
        SCOPED_TRACE("easy");
        scripted_play d(demo_pack);
        ASSERT_TRUE(d.failure.empty()) << d.failure;
        game &g = *d.g;
        for (int i = 0; i < high_score_count; ++i) {
            ASSERT_EQ(g.high_scores.scores[i], defaults.scores[i]) << "entry " << i;
            ASSERT_STREQ(g.high_scores.names[i], defaults.names[i]) << "entry " << i;
        }
        new_game(d, 1);
        int tick = 0;
        std::string figures;
        for (int level = 0; level < 2; ++level) {
            const fight_record r = fight(d, level_ticks, [&](int) { d.tick(tick++); });
            figures += figures_of(level, r, g.player.score);
            ASSERT_TRUE(d.playing() && g.current_level == level + 1)
                << "level " << level + 1 << " was not fought through with lives left: " << figures;
        }
        const int32_t score = g.player.score;
        EXPECT_GT(score, lowest) << "the default table takes no " << score << ": " << figures;
        // No key, no pointer from here to the game's end; then the end screen, taken by the
        // script's fire, leads to the top scores.
        for (int level = 2; d.playing() && level < g.level_count(); ++level) {
            const fight_record r = fight(d, level_ticks, [&](int) {
                g.render_frame();
                g.update_frame();
                ++tick;
            });
            figures += figures_of(level, r, g.player.score);
        }
        figures += g.player.lives > 0 ? "won" : "lost";
        std::printf("easy: %s\n", figures.c_str());
        RecordProperty("easy", figures);
        ASSERT_FALSE(d.playing()) << "the game did not end: " << figures;
        for (int t = 0; t < 2000 && g.transition.mode() != mode_top_scores; ++t) d.tick(tick++);
        ASSERT_EQ(g.transition.mode(), mode_top_scores) << "the end screen did not lead to the top scores";
        high_score_table placed = defaults;
        const int place = placed.insert(g.player.score);
        EXPECT_GE(place, 0);
        EXPECT_EQ(g.high_scores.last_inserted, place)
            << "no name entry where " << g.player.score << " belongs";
        if (place >= 0) {
            EXPECT_EQ(g.high_scores.scores[place], g.player.score);
            EXPECT_STREQ(g.high_scores.names[place], "    ");
        }
    };
    const auto hard = [&] {
        SCOPED_TRACE("hard");
        scripted_play d(demo_pack);
        ASSERT_TRUE(d.failure.empty()) << d.failure;
        game &g = *d.g;
        new_game(d, 4);
        int tick = 0;
        std::string figures;
        // Level by level while play goes on from the last one's end (a fight that ran out of ticks
        // leaves the game in the same level).
        for (int level = 0; level < 2 && d.playing() && g.current_level == level; ++level) {
            const fight_record r = fight(d, level_ticks, [&](int) { d.tick(tick++); });
            figures += figures_of(level, r, g.player.score);
        }
        std::printf("hard: %s\n", figures.c_str());
        RecordProperty("hard", figures);
        EXPECT_EQ(g.transition.mode(), mode_end_screen) << "the game is not over: " << figures;
        EXPECT_LT(g.player.lives, 1) << figures;
        EXPECT_LE(g.current_level, 1) << "lost after level 2: " << figures;
    };
    easy();
    hard();
}
