// Enemies: the enemy type block; health and points by difficulty and cheats; the states from
// entering to leaving or dying, with ground enemies kept until they scroll out below the screen
// and formations kept while they show; shots tested against the collision mask, on screen only,
// turned towards the ship for targeting types; npc enemies; held fire; smoke by damage; the
// explosion, sound and score of a kill; the draw and shadow calls; and every pool full again.
#include "game/enemy.h"

#include "game/attack_wave.h"
#include "game/options.h"
#include "game/path.h"
#include "tests/game/combat_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Builds a small game with known sprites, sounds, particles and a weapon, then drives enemies by
// hand, without the game's own frame loop for most steps. A test reads an enemy type from text,
// makes a wave, spawns an enemy from the two, and calls update, kill, hit_by_shot or the draws,
// checking state, score, recorded draw calls or live objects. Positions are 24.8 fixed point with
// y up, so a screen row is the scroll position less y. The pools are counted once the content is
// loaded; content that takes pool elements later needs a new count before pools_full means
// anything.
constexpr uint32_t clear = 0xFF000000u; // inverted alpha: fully transparent

// Four animations over the 16 x 16 "body": entering phase 0 for 2 frames, flying phase 1 for 3,
// leaving phase 2 for 2, dying phase 3 for 3.
std::string animations(const std::string &sprite = "body") {
    // Animation number and sprite phase are the same, so the phase being shown tells a test which
    // state is playing. The last number of each sequence is the frames it lasts, and the update
    // counts expected by the state tests depend on these lengths.
    return " start_animation 0 sprite " + sprite + " length 1 seq 0 0 2 end_animation" +
           " start_animation 1 sprite " + sprite + " length 1 seq 1 1 3 end_animation" +
           " start_animation 2 sprite " + sprite + " length 1 seq 2 2 2 end_animation" +
           " start_animation 3 sprite " + sprite + " length 1 seq 3 3 3 end_animation ";
}

struct enemy_fixture : combat_fixture {
    // Each is an index into one of the game's tables, not a pointer, valid for this fixture's game
    // alone.
    int body, base, hollow, bar, pin, dies, spark, boom, gun;
    int full_pools[6];

    explicit enemy_fixture(double scale = 1.0) : combat_fixture(scale) {
        body = add_sprite("body", 16, 16, 4);
        base = add_sprite("base", 32, 32, 2);
        // 16 x 16 with only the middle 4 x 4 pixels in its mask.
        hollow = ptrlist_length(g.sprites);
        // The table length read just before is this sprite's index, so nothing may be appended
        // between the two.
        sprite *h = append_to(g.sprites);
        std::snprintf(h->name, sizeof h->name, "hollow");
        h->allocate_phases(4);
        std::vector<uint32_t> px(256, clear);
        // Alpha is inverted, so 0 is opaque. Rows and columns 6 to 9 of 16 lie from -2 to 1 about
        // the centre at 8; the 2 x 2 pin centred 5 pixels off covers 4 to 5 and misses them while
        // still inside the frame.
        for (int r = 6; r < 10; ++r)
            for (int c = 6; c < 10; ++c) px[size_t(r) * 16 + c] = 0;
        // The four animations use phases 0 to 3, so each phase needs the picture and its mask.
        for (int k = 0; k < 4; ++k) make_phase(h->phases[k], 16, 16, px);
        bar = add_sprite("bar", 40, 8, 4);
        pin = add_sprite("pin", 2, 2);
        dies = add_sound("dies");
        spark = particle_type_of("spark");
        boom = particle_type_of("boom", 2);
        debris_type_of("chunk", "spark", 2);
        // A recharge period of 0 keeps the countdown at 0, so an enemy with this gun is ready at
        // any update that lets it fire. The 25 hit points are the damage the hit tests count on.
        gun = weapon_type_of("start_weapon_type name gun recharge_period 0 hit_points 25\n"
                             "start_projectiles projectile 0 0 0 -1024 shot end_projectiles end_weapon_type");
        // With the view 1000 pixels up, screen row 300 is world y 700. Tests that place the player
        // use such world values, so changing this moves the player relative to the enemies.
        g.scroll_position = 1000 << 8;
        // Has to come after every registration above. Enemy types read later are not counted
        // again, which works because they hold no pool elements themselves; a weapon type added
        // later does need a new count.
        count_full_pools();
    }

    // What the pools hold free with the content loaded (templates and trails use some).
    void count_full_pools() {
        // The order must match the list in pools_full, which compares the counts index by index.
        object_pool *pools[6] = {&particle_pool,   &debris_pool, &explosion_pool,
                                 &projectile_pool, &enemy_pool,  &bonus_pool};
        for (int k = 0; k < 6; ++k) full_pools[k] = free_elements(*pools[k]);
    }

    bool pools_full() {
        object_pool *pools[6] = {&particle_pool,   &debris_pool, &explosion_pool,
                                 &projectile_pool, &enemy_pool,  &bonus_pool};
        // Tests for equality, so an element given back twice would fail as well as one not given
        // back. Live enemies, shots or particles also count as missing, so the world has to be
        // empty first.
        for (int k = 0; k < 6; ++k)
            if (free_elements(*pools[k]) != full_pools[k]) return false;
        return true;
    }

    // An enemy type of strength 50 and 100 points with its death sound and the four animations,
    // plus extra keywords; its index, or -1 with the message in error.
    int enemy_type_of(const std::string &extra, std::string *error = nullptr,
                      const std::string &sprite = "body") {
        // Taken before the read, since the new type goes at the end of the table.
        const int n = ptrlist_length(g.enemy_types);
        // The extra keywords come last, so one that repeats a default replaces it: "strength 1" in
        // extra wins over the 50 written here. A block that fails to read gives null, turned into
        // -1 for the caller to check.
        return read(g.enemy_types,
                    "start_enemy_type name e strength 50 points 100 sound 1 dies" + animations(sprite) +
                        extra + " end_enemy_type",
                    error)
                   ? n
                   : -1;
    }

    // A path wave of `samples` samples: sample i lies i pixels right and 2 i pixels down from the
    // start, heading (256, -512) (down-right); enemies leave at age `samples`.
    int path_wave(int samples) {
        const int n = ptrlist_length(g.wave_types);
        attack_wave_type *w = append_to(g.wave_types);
        w->route = new path;
        w->route->sample_count = samples;
        // Each sample takes two numbers, x then y, so the arrays hold twice the sample count.
        w->route->positions = new int32_t[size_t(samples) * 2];
        w->route->headings = new int32_t[size_t(samples) * 2];
        for (int i = 0; i < samples; ++i) {
            // Sample 3 becomes (768, -1536): 3 pixels right and, as y points up, 6 pixels down.
            w->route->positions[2 * i] = i << 8;
            w->route->positions[2 * i + 1] = -(i << 9);
            w->route->headings[2 * i] = 256;
            w->route->headings[2 * i + 1] = -512;
        }
        // The last sample has index samples - 1, so the enemy reaches its leaving age one update
        // after the path has run out.
        w->shutdown_age = samples;
        return n;
    }
    // A formation wave moving `speed` (24.8, y up) per frame; enemies leave at `shutdown`.
    int formation_wave(int speed, int shutdown) {
        const int n = ptrlist_length(g.wave_types);
        attack_wave_type *w = append_to(g.wave_types);
        // This size is what makes the wave a formation. It has no route: its enemies move by the
        // speed below, and a negative speed moves them down the screen.
        w->enemy_size = wave_formation_size;
        w->speed = speed;
        w->shutdown_age = shutdown;
        return n;
    }

    // What an attack wave does: an enemy of the type made by the wave type (its entering
    // animation, weapons and scaled health), centred at screen (column, row) as the wave's start,
    // in the table.
    enemy *spawn(int type, int wave, int column, int row) {
        attack_wave_type &w = *g.wave_types[wave];
        // Overwritten on each call and read by create_enemy, so it must be set first. It also lets
        // one wave serve several enemy types in the same test.
        w.enemy_type = type;
        enemy *e = w.create_enemy(g);
        // Callers that may run out of enemies get null, and nothing is added to the table.
        if (!e) return nullptr;
        e->wave_type = wave;
        // The offset keeps the start point while x and y move on, so both begin equal. Column 300,
        // row 100 with the view at 1000 gives x 300 and y 900 pixels, each times 256.
        e->x = e->offset_x = column * 256;
        e->y = e->offset_y = g.scroll_position - row * 256;
        g.add_enemy(e);
        return e;
    }
    // An enemy can be removed inside its own update, so the tests ask this before reading through
    // the pointer again.
    bool alive(const enemy *e) const { return g.enemies.find(e) >= 0; }
    // Undoes the row calculation of spawn; the shift drops the fraction of a pixel.
    int row_of(const enemy &e) const { return (g.scroll_position - e.y) >> 8; }

    // A shot of the player's gun with the pin's picture at the 24.8 position (x, y).
    projectile shot_at(int x, int y) const {
        // A local that is never put in the game's table, so a hit does not remove it; hit_by_shot
        // only needs its owner, type, picture and place.
        projectile p;
        p.type = gun;
        p.sprite = pin;
        p.owner = projectile_owner_player;
        p.x = x;
        p.y = y;
        return p;
    }
    int shoot(enemy &e, int x, int y) {
        projectile p = shot_at(x, y);
        // Gives 1 for a hit and 0 for a miss or an enemy that cannot be hit.
        return e.hit_by_shot(g, p);
    }
    std::vector<recorded_call> drawn(enemy &e, bool shadow = false) {
        // Without this the result would also hold the calls of earlier draws.
        screen->calls.clear();
        if (shadow)
            e.draw_shadow(g, g.scroll_position);
        else
            e.draw(g, g.scroll_position);
        return screen->calls;
    }
};

} // namespace

TEST(EnemyBlocks, ReadEveryKeyword) {
    enemy_fixture f(0.5);
    std::string error;
    // Repeated keywords show that the last one wins, as with strength 70 over the default 50,
    // while each weapon_type adds another weapon. The # drops the rest of its line, so "nothing"
    // is not looked up and the weapon count stays at 2.
    const int t = f.enemy_type_of("layer 3 strength 70 points 250 smoking spark 1 2 3 4\n"
                                  "explosion boom 2 8 chunk 3 spark 6 hit_particle spark base_sprite base 1\n"
                                  "delta_x 10 delta_y -6 flags ground+targeting,npc sound 0 dies\n"
                                  "weapon_type gun weapon_type gun # weapon_type nothing\n"
                                  "name tank",
                                  &error);
    // A failed read gives -1, which must not reach the table lookup below.
    ASSERT_GE(t, 0) << error;
    const enemy_type &e = *f.g.enemy_types[t];
    EXPECT_STREQ(e.name, "tank");
    EXPECT_EQ(e.layer, 3 * 256);
    EXPECT_EQ(e.strength, 70);
    EXPECT_EQ(e.points, 250);
    EXPECT_EQ(e.smoke.particle_type, f.spark);
    EXPECT_EQ(e.smoke.dx, 128); // one pixel per frame at scale 0.5
    EXPECT_EQ(e.smoke.period, 4);
    EXPECT_EQ(e.explosion.particle_type, f.boom);
    EXPECT_EQ(e.explosion.duration, 8);
    EXPECT_EQ(e.explosion.shockwave_count, 6);
    EXPECT_EQ(e.hit_particle.type, f.spark);
    EXPECT_EQ(e.base_sprite, f.base);
    EXPECT_EQ(e.base_sprite_phase, 1);
    // Offsets are scaled when the type is read: 10 x 0.5 is 5, and -6 x 0.5 is -3.
    EXPECT_EQ(e.delta_x, 5);
    EXPECT_EQ(e.delta_y, -3);
    EXPECT_EQ(e.flags, enemy_flag_ground | enemy_flag_targeting | enemy_flag_npc);
    EXPECT_EQ(e.sounds[0], f.dies);
    EXPECT_EQ(e.sounds[1], f.dies);
    ASSERT_EQ(e.weapon_type_count, 2);
    EXPECT_EQ(e.weapon_types[0], f.gun);
    EXPECT_EQ(e.weapon_types[1], f.gun);
    for (int slot = 0; slot < enemy_animation_count; ++slot)
        EXPECT_EQ(e.animations[slot]->data[1], slot) << "slot " << slot << " plays its own phase";
}

TEST(EnemyBlocks, DefaultsAndFlagWords) {
    enemy_fixture f;
    const struct {
        const char *word;
        int flags;
    } rows[] = {
        {"air", enemy_flag_air},
        {"air_directional", enemy_flag_air | enemy_flag_directional},
        {"groundtargeting", enemy_flag_ground | enemy_flag_targeting},
        {"npc", enemy_flag_npc},
        {"none", 0},
    };
    // Flag words are found wherever they stand in the text: "groundtargeting" sets both flags with
    // no separator, and a word containing no flag name gives 0.
    for (const auto &r : rows) {
        const int t = f.enemy_type_of(std::string("flags ") + r.word);
        ASSERT_GE(t, 0);
        EXPECT_EQ(f.g.enemy_types[t]->flags, r.flags) << r.word;
    }
    // Made without reading a block, so these are the type's own defaults. Indexes start at -1
    // because 0 is a valid table entry.
    const enemy_type plain;
    EXPECT_EQ(plain.strength, 50);
    EXPECT_EQ(plain.points, 100);
    EXPECT_EQ(plain.base_sprite, -1);
    EXPECT_EQ(plain.sounds[0], -1);
    EXPECT_EQ(plain.smoke.particle_type, -1);
    EXPECT_EQ(plain.explosion.particle_type, -1);
    EXPECT_EQ(plain.hit_particle.type, -1);
}

TEST(EnemyDifficulty, HealthAndKillPointsScaleWithTheMultiplierAndCheatsScoreNothing) {
    // The multiplier grows by 40 per difficulty level from 56, and results are cut to whole
    // numbers. At level 2, 50 x 136 is 6800, and 6800 >> 8 is 26; at level 4, 100 x 216 >> 8 is 84
    // points. The cheat rows keep the scaled health and lose only the points.
    const struct {
        int difficulty, cheats, health, points;
    } rows[] = {
        {0, 0, 50 * 56 >> 8, 100 * 56 >> 8}, {1, 0, 50 * 96 >> 8, 100 * 96 >> 8},
        {2, 0, 26, 100 * 136 >> 8},          {3, 0, 50 * 176 >> 8, 100 * 176 >> 8},
        {4, 0, 50 * 216 >> 8, 84},           {4, cheat_no_life_lost, 42, 0},
        {2, cheat_no_body_damage, 26, 0},    {2, cheat_enemies_hold_fire, 26, 0},
        {2, cheat_one_hit_kills, 26, 0},
    };
    for (const auto &r : rows) {
        enemy_fixture f;
        f.g.options.difficulty = r.difficulty;
        f.g.options.cheat_flags = r.cheats;
        const int t = f.enemy_type_of("flags air");
        enemy *e = f.spawn(t, f.formation_wave(0, 100), 400, 300);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->health, r.health) << r.difficulty << " " << r.cheats;
        // A score that is not zero shows that a kill adds its points rather than setting the
        // score.
        f.g.player.score = 1000;
        e->kill(f.g);
        EXPECT_EQ(f.g.player.score, 1000 + r.points) << r.difficulty << " " << r.cheats;
        EXPECT_EQ(e->health, 0);
        f.g.clear_world();
    }
}

TEST(EnemyHits, DamageOfTheShotsWeaponAndOneHitKillsWithTheCheat) {
    // At multiplier 136 strength 50 gives 26 health: two shots of 25, or one with cheat flag 8.
    const struct { int cheats, shots_to_kill; } rows[] = {{0, 2}, {cheat_one_hit_kills, 1}};
    for (const auto &r : rows) {
        enemy_fixture f;
        f.g.options.difficulty = 2;
        f.g.options.cheat_flags = r.cheats;
        const int t = f.enemy_type_of("flags air hit_particle spark");
        enemy *e = f.spawn(t, f.formation_wave(0, 100), 400, 300);
        for (int k = 1; k <= r.shots_to_kill; ++k) {
            // One pixel right of the centre, so the spark check below can tell the shot's position
            // from the enemy's.
            EXPECT_EQ(f.shoot(*e, e->x + 256, e->y), 1) << k;
            EXPECT_EQ(e->player.slot, k < r.shots_to_kill ? 0 : enemy_state_dying) << k;
        }
        // Two shots take 50 from 26 health; the result stops at 0 instead of going to -24.
        EXPECT_EQ(e->health, 0);
        EXPECT_EQ(f.shoot(*e, e->x, e->y), 0) << "a dying enemy is not hit";
        // Each hit left a spark standing where the shot was.
        const std::vector<particle *> sparks = f.live_particles();
        ASSERT_EQ(int(sparks.size()), r.shots_to_kill);
        for (const particle *p : sparks) {
            EXPECT_EQ(p->type, f.spark);
            EXPECT_EQ(p->x, e->x + 256);
            EXPECT_EQ(p->y, e->y);
            EXPECT_EQ(p->dx, 0);
            EXPECT_EQ(p->dy, 0);
        }
        f.g.clear_world();
        EXPECT_TRUE(f.pools_full());
    }
}

TEST(EnemyHits, OnlySetMaskPixelsOnTheScreenCountAndTargetingTypesAreTurnedToTheShip) {
    enemy_fixture f;
    const int hollow = f.enemy_type_of("flags air", nullptr, "hollow");
    const int upright_bar = f.enemy_type_of("flags air", nullptr, "bar");
    const int turning_bar = f.enemy_type_of("flags air+targeting", nullptr, "bar");
    const int wave = f.formation_wave(0, 100);
    f.g.options.difficulty = 4; // health 42: one shot does not kill
    // These are world pixels: y 700 with the view at 1000 is row 300, level with the enemies. The
    // direction to the ship is then purely horizontal, which the turned bar rows need.
    f.place_player(600, 700);   // straight to the right of the enemies at screen (400, 300)
    // The frame decides whether an enemy is on the screen, not the point hit. At row -6 the 16
    // high frame covers rows -14 to 1 and counts, though the pin lies above the screen; at row -20
    // it ends at -13 and does not. The 40 x 8 bar reaches 20 pixels sideways and 4 up, so the same
    // two offsets swap results once it is turned.
    const struct {
        int type, column, row, shot_dx, shot_dy, hit; // shot offset from the centre in pixels, y up
        const char *why;
    } rows[] = {
        {hollow, 400, 300, 0, 0, 1, "the middle of the mask"},
        {hollow, 400, 300, 5, 5, 0, "inside the frame's box, outside the mask"},
        {hollow, 400, 300, -6, 0, 0, "box overlap only"},
        {hollow, 400, -20, 0, 0, 0, "the frame is wholly above the screen"},
        {hollow, 400, 620, 0, 0, 0, "the frame is wholly below the screen"},
        {hollow, -20, 300, 0, 0, 0, "the frame is wholly left of the screen"},
        {hollow, 400, -6, 0, 0, 1, "partly on the screen"},
        {upright_bar, 400, 300, 15, 0, 1, "along the upright bar"},
        {upright_bar, 400, 300, 0, 15, 0, "above the upright bar"},
        {turning_bar, 400, 300, 0, 15, 1, "the bar turned towards the ship stands upright"},
        {turning_bar, 400, 300, 15, 0, 0, "beside the turned bar"},
    };
    for (const auto &r : rows) {
        enemy *e = f.spawn(r.type, wave, r.column, r.row);
        ASSERT_NE(e, nullptr);
        // Read before the shot: 50 x 216 >> 8 gives 42, and one hit leaves 17.
        const int health = e->health;
        EXPECT_EQ(f.shoot(*e, e->x + r.shot_dx * 256, e->y + r.shot_dy * 256), r.hit) << r.why;
        EXPECT_EQ(e->health, r.hit ? health - 25 : health) << r.why;
        // The next row may use the same place, so each row starts with an empty table.
        f.g.remove_enemy(e);
    }
}

TEST(EnemyHits, NpcEnemiesIgnoreShotsAndOutliveKillAll) {
    enemy_fixture f;
    const int npc = f.enemy_type_of("flags air,npc");
    const int foe = f.enemy_type_of("flags ground");
    const int wave = f.formation_wave(0, 100);
    enemy *friendly = f.spawn(npc, wave, 400, 300);
    enemy *other = f.spawn(foe, wave, 200, 300);
    const int health = friendly->health;
    EXPECT_EQ(f.shoot(*friendly, friendly->x, friendly->y), 0);
    EXPECT_EQ(friendly->health, health);
    // Both enemies are in the table, so this shows the npc one being passed over rather than
    // simply absent.
    f.g.kill_all_enemies();
    EXPECT_EQ(friendly->player.slot, enemy_state_entering);
    EXPECT_EQ(friendly->health, health);
    EXPECT_EQ(other->player.slot, enemy_state_dying);
    EXPECT_EQ(other->health, 0);
    f.g.clear_world();
    EXPECT_TRUE(f.pools_full());
}

TEST(EnemyStates, AnAirEnemyEntersFliesAlongItsPathAndLeavesAtTheShutdownAge) {
    enemy_fixture f;
    const int t = f.enemy_type_of("flags air");
    enemy *e = f.spawn(t, f.path_wave(10), 300, 100);
    const int x0 = e->x, y0 = e->y;
    // The state after each update: entering for 2 frames, flying (restarting every 3 frames)
    // until the age reaches 10, then leaving for 2 frames and gone.
    const int states[] = {0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2};
    // The change of state falls on the update that uses up the last frame: entering lasts 2
    // frames, so update 2 already shows flying. Age 10 starts leaving at update 10, update 11 is
    // its second frame, and update 12 removes the enemy.
    for (int k = 1; k <= 11; ++k) {
        e->update(f.g);
        ASSERT_TRUE(f.alive(e)) << "update " << k;
        EXPECT_EQ(e->player.slot, states[k - 1]) << "update " << k;
        EXPECT_EQ(e->age, k);
        // Ten samples have indexes 0 to 9, so the age runs past them at update 10 and the enemy
        // stands still while leaving.
        const int sample = k < 10 ? k : 9; // the path's last sample holds
        EXPECT_EQ(e->x, x0 + (sample << 8)) << "update " << k;
        EXPECT_EQ(e->y, y0 - (sample << 9)) << "update " << k;
    }
    EXPECT_EQ(e->player.phase, 2);
    e->update(f.g);
    EXPECT_FALSE(f.alive(e));
    EXPECT_TRUE(f.pools_full());
}

// An animation without a pair (length 0, or no length at all) is an animation: the type loads,
// and an enemy in that state shows nothing, cannot be hit or touched, and moves on at its next
// update as at the end of any animation (entering to flying, leaving or dying to gone).
TEST(EnemyStates, EmptyAnimationsShowNothingAndEndAtOnce) {
    enemy_fixture f;
    std::string error;
    const int t = ptrlist_length(f.g.enemy_types);
    // Written out in full because enemy_type_of puts the four normal animations into every block
    // it makes. Number 1 keeps a real picture, so the test can tell an empty state from an enemy
    // that is never drawn.
    ASSERT_NE(f.read(f.g.enemy_types,
                     "start_enemy_type name hollow flags air"
                     " start_animation 0 sprite body length 0 end_animation"
                     " start_animation 1 sprite body length 1 seq 1 1 3 end_animation"
                     " start_animation 2 sprite body end_animation"
                     " start_animation 3 length 0 end_animation end_enemy_type",
                     &error),
              nullptr)
        << error;
    const int wave = f.path_wave(6);
    enemy *e = f.spawn(t, wave, 300, 100);
    ASSERT_NE(e, nullptr);
    f.place_player(300, 100);
    auto unseen = [&](enemy &x) {
        EXPECT_TRUE(f.drawn(x).empty());
        EXPECT_TRUE(f.drawn(x, true).empty());
        EXPECT_EQ(f.shoot(x, x.x, x.y), 0);
        // The ship is put right on the enemy, so a contact would be found if the empty state still
        // had a picture.
        f.g.player.x = x.x;
        f.g.player.y = x.y;
        EXPECT_EQ(f.g.player.touch_enemy(f.g, x), 0);
    };
    unseen(*e);
    e->update(f.g);
    EXPECT_EQ(e->player.slot, enemy_state_flying) << "the entering animation ended at once";
    EXPECT_EQ(f.drawn(*e).size(), 1u);
    // The first update made the age 1; five more bring it to 6, the shutdown age of this wave.
    for (int k = 0; k < 5; ++k) e->update(f.g);
    ASSERT_EQ(e->player.slot, enemy_state_leaving) << "the shutdown age";
    unseen(*e);
    e->update(f.g);
    EXPECT_FALSE(f.alive(e)) << "the leaving animation ended at once";

    enemy *d = f.spawn(t, wave, 300, 100);
    // Moves on to the visible flying state, so the kill itself is what makes the enemy disappear.
    d->update(f.g);
    d->kill(f.g);
    EXPECT_EQ(d->player.slot, enemy_state_dying);
    unseen(*d);
    d->update(f.g);
    EXPECT_FALSE(f.alive(d)) << "the dying animation ended at once";
    f.g.clear_world();
    EXPECT_TRUE(f.pools_full());
}

TEST(EnemyStates, AKilledAirEnemyDiesWhereItIsAndIsRemovedWhenItsDyingAnimationEnds) {
    enemy_fixture f;
    const int t = f.enemy_type_of("flags air weapon_type gun");
    enemy *e = f.spawn(t, f.path_wave(50), 300, 100);
    for (int k = 0; k < 4; ++k) e->update(f.g);
    EXPECT_FALSE(f.live_projectiles().empty());
    // Clears the shots fired while alive; the later check for no projectiles then speaks for the
    // dying enemy alone.
    for (projectile *p : f.g.projectiles.slots)
        if (p) f.g.remove_projectile(p);
    e->kill(f.g);
    const int x = e->x, y = e->y;
    // The path would carry a living enemy on by a pixel a frame, so an unchanged position shows
    // that dying stops it. Two of the three dying frames pass here.
    for (int k = 1; k <= 2; ++k) {
        e->update(f.g);
        ASSERT_TRUE(f.alive(e));
        EXPECT_EQ(e->player.slot, enemy_state_dying);
        EXPECT_EQ(e->x, x);
        EXPECT_EQ(e->y, y);
    }
    EXPECT_TRUE(f.live_projectiles().empty()) << "a dying enemy holds fire";
    e->kill(f.g); // already dying: nothing
    // A second kill that restarted the animation would put this back to 3.
    EXPECT_EQ(e->player.frames_left, 1);
    e->update(f.g);
    EXPECT_FALSE(f.alive(e));
    f.g.clear_world();
    EXPECT_TRUE(f.pools_full());
}

TEST(EnemyStates, AKilledGroundEnemyStaysUntil200PixelsBelowTheScreen) {
    enemy_fixture f;
    const int t = f.enemy_type_of("flags ground base_sprite base 0");
    enemy *e = f.spawn(t, f.path_wave(50), 300, 100);
    e->update(f.g);
    EXPECT_EQ(e->age, 0) << "ground enemies never age";
    e->kill(f.g);
    for (int k = 0; k < 10; ++k) e->update(f.g);
    ASSERT_TRUE(f.alive(e));
    EXPECT_EQ(e->player.slot, enemy_state_dying);
    EXPECT_LT(e->player.frames_left, 0) << "its dying animation is over";
    // Scrolling on: still there with its row at 800 (600 + 200), gone at 801.
    f.g.scroll_position += (800 - f.row_of(*e)) << 8;
    e->update(f.g);
    ASSERT_TRUE(f.alive(e));
    // One pixel past the limit: row 800 is kept and row 801 is not.
    f.g.scroll_position += 1 << 8;
    e->update(f.g);
    EXPECT_FALSE(f.alive(e));
    EXPECT_TRUE(f.pools_full());
}

TEST(EnemyStates, ALivingGroundEnemyScrollsOutTooAndATypeWithNeitherFlagStays) {
    enemy_fixture f;
    const int ground = f.enemy_type_of("flags ground");
    const int neither = f.enemy_type_of("");
    const int wave = f.path_wave(20);
    enemy *g1 = f.spawn(ground, wave, 300, 100);
    enemy *n1 = f.spawn(neither, wave, 500, 100);
    // Even killed it stays, since removal by scrolling applies to ground enemies and removal after
    // dying to air ones.
    n1->kill(f.g);
    // Puts both enemies at row 2100, far past the limit of 800.
    f.g.scroll_position += 2000 << 8;
    for (int k = 0; k < 30; ++k) {
        // The ground enemy goes during this loop and must not be updated after that.
        if (f.alive(g1)) g1->update(f.g);
        n1->update(f.g);
    }
    EXPECT_FALSE(f.alive(g1));
    ASSERT_TRUE(f.alive(n1));
    EXPECT_EQ(n1->age, 0);
    f.g.clear_world();
    EXPECT_TRUE(f.pools_full());
}

TEST(EnemyStates, AFormationLeavesOnlyOnceItsTopEdgeIsBelowTheScreen) {
    enemy_fixture f;
    const int t = f.enemy_type_of("flags air");
    // Down 8 pixels per frame from row 500; the shutdown age of 5 comes while it still shows.
    enemy *e = f.spawn(t, f.formation_wave(-(8 << 8), 5), 400, 500);
    int updates = 0;
    // The limit of 100 updates keeps a formation that never leaves from hanging the test.
    while (f.alive(e) && e->player.slot != enemy_state_leaving && updates < 100) {
        // Taken before the update, because the decision to leave is made on the position before
        // that update's move. At update 14 the row is 604 and the edge 596, still showing; at
        // update 15 they are 612 and 604.
        const int top_edge = f.row_of(*e) - 8;
        e->update(f.g);
        ++updates;
        if (e->player.slot != enemy_state_leaving && updates >= 5) {
            EXPECT_LE(top_edge, 600) << "held back while its top edge shows";
            // The age is held one short of the shutdown age of 5, so each update tries again until
            // the edge is out of sight.
            EXPECT_EQ(e->age, 4);
        }
    }
    // Before the 15th update the enemy was at row 612: its top edge at 604, below the screen.
    EXPECT_EQ(updates, 15);
    EXPECT_EQ(e->age, 5);
    EXPECT_EQ(f.row_of(*e), 620) << "leaving enemies still move";
    f.g.clear_world();
}

TEST(EnemyWeapons, ArmedFromTheTypeAndHoldingFireWithCheatFour) {
    enemy_fixture f;
    f.g.options.difficulty = 2;
    const int slow =
        f.weapon_type_of("start_weapon_type name slow recharge_period 10\n"
                         "start_projectiles projectile 0 0 0 -1024 shot end_projectiles end_weapon_type");
    // The new weapon type takes pool elements of its own, which the count from the constructor
    // does not include.
    f.count_full_pools();
    const int t = f.enemy_type_of("flags air weapon_type gun weapon_type slow");
    const int wave = f.formation_wave(0, 100);
    // The slow weapon's starting countdown can differ between enemies, so the range is checked
    // over twenty of them. Its upper end is 2560 / 136, cut to 18, times 2.
    for (int k = 0; k < 20; ++k) {
        enemy *e = f.spawn(t, wave, 400, 300);
        ASSERT_EQ(e->weapon_count, 2);
        EXPECT_EQ(e->weapons[0].type, f.gun);
        EXPECT_EQ(e->weapons[1].type, slow);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(e->weapons[i].charge, weapon_charge_unlimited);
            EXPECT_GE(e->weapons[i].countdown, 0);
        }
        EXPECT_EQ(e->weapons[0].countdown, 0);
        EXPECT_LE(e->weapons[1].countdown, 36) << "((10 << 8) / 136) x 2";
        f.g.remove_enemy(e);
    }
    enemy *e = f.spawn(t, wave, 400, 300);
    const int countdown = e->weapons[1].countdown;
    f.g.options.cheat_flags = cheat_enemies_hold_fire;
    // The gun is ready throughout, so the lack of shots comes from the cheat and not from
    // recharging.
    for (int k = 0; k < 3; ++k) e->update(f.g);
    EXPECT_TRUE(f.live_projectiles().empty());
    EXPECT_EQ(e->weapons[1].countdown, countdown) << "countdowns run only inside weapon::fire";
    f.g.options.cheat_flags = 0;
    e->update(f.g);
    ASSERT_FALSE(f.live_projectiles().empty());
    EXPECT_EQ(f.live_projectiles()[0]->owner, projectile_owner_enemy);
    // The formation stands still and the shot starts with no sideways offset, so the two columns
    // are equal.
    EXPECT_EQ(f.live_projectiles()[0]->x, e->x);
    f.g.clear_world();
    EXPECT_TRUE(f.pools_full());
}

TEST(EnemySmoke, DamageSmokesAndAStrengthScaledToNothingCountsAsUndamaged) {
    // A health of -1 keeps what the spawn gave; other values are set directly. Full health is 26
    // for strength 50, so 10 is damaged. Strength 1 gives a full health of 0, which must not be
    // taken for a killed enemy.
    const struct {
        const char *strength;
        int health, smokes;
    } rows[] = {
        {"50", -1, 0}, // undamaged: full health
        {"50", 10, 1},
        {"50", 0, 1}, // killed: smokes at full rate
        {"1", -1, 0}, // 1 x 136 >> 8 is 0: no division by zero, no smoke
    };
    for (const auto &r : rows) {
        enemy_fixture f;
        f.g.options.difficulty = 2;
        f.g.options.detail_flags = detail_smoke;
        const int t = f.enemy_type_of(std::string("flags air smoking spark 0 1 2 1 strength ") + r.strength);
        enemy *e = f.spawn(t, f.formation_wave(0, 100), 400, 300);
        // Setting the field leaves the state alone, unlike kill, so the row with health 0 tests
        // smoke on an enemy that is not dying.
        if (r.health >= 0) e->health = r.health;
        e->update(f.g);
        EXPECT_EQ(!f.live_particles().empty(), bool(r.smokes)) << r.strength << " " << r.health;
        f.g.clear_world();
        EXPECT_TRUE(f.pools_full());
    }
}

TEST(EnemyKill, ExplosionOverTheDyingFrameSoundAndScoreEvenWithoutAFreeExplosion) {
    for (int drained = 0; drained < 2; ++drained) {
        enemy_fixture f;
        f.g.options.difficulty = 4;
        const int t = f.enemy_type_of("flags air explosion boom 2 4 chunk 1 spark 4");
        enemy *e = f.spawn(t, f.formation_wave(0, 100), 400, 300);
        {
            // The number is how many explosions to leave free: none in the drained round, all of
            // them in the other. The braces end the drain before the pools are compared, as the
            // elements it holds would count as missing.
            pool_drain empty(explosion_pool, drained ? 0 : free_elements(explosion_pool));
            e->kill(f.g);
        }
        // Sound and score are the same in both rounds: a kill that finds no free explosion loses
        // only the explosion.
        EXPECT_EQ(f.playing(f.dies), 1);
        EXPECT_EQ(f.g.player.score, 84);
        ASSERT_EQ(f.g.explosions.used(), drained ? 0 : 1);
        if (!drained) {
            const particle_explosion &x = *f.g.explosions.slots[0];
            EXPECT_EQ(x.x, e->x);
            EXPECT_EQ(x.y, e->y);
            EXPECT_EQ(x.width, 16);
            EXPECT_EQ(x.height, 16);
            EXPECT_EQ(x.duration, 4);
        }
        // Long enough for the explosion, which lasts 4 frames, to send out its pieces and end
        // before the world is cleared.
        for (int k = 0; k < 40; ++k) f.update_world();
        f.g.clear_world();
        EXPECT_TRUE(f.pools_full());
    }
}

TEST(EnemyDraw, GroundBaseBodyTurnedOrMovedAndDyingFrames) {
    enemy_fixture f;
    f.g.options.smooth_scroll = 1;
    f.place_player(500, 500);
    const int plain = f.enemy_type_of("flags ground base_sprite base 1 delta_x 3 delta_y 4");
    const int turret = f.enemy_type_of("flags ground,targeting delta_x 3 delta_y 4");
    const int wave = f.formation_wave(0, 100);
    enemy *a = f.spawn(plain, wave, 300, 200);
    // Lowering y moves the enemy down by 77/256 of a pixel, so the row stays 200 and the fraction
    // goes to the draw call.
    a->y -= 77; // a fraction of a pixel: subpixel 77
    const sprite *body = f.g.sprites[f.body], *base = f.g.sprites[f.base];
    std::vector<recorded_call> c = f.drawn(*a);
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c[0].op, "draw_sprite");
    EXPECT_EQ(c[0].s, base);
    EXPECT_EQ(c[0].phase, 1);
    // Sprites are drawn from their top left corner: the 32 wide base starts at 300 - 16 and 200 -
    // 16, and the 16 wide body below at 292 and 192.
    EXPECT_EQ(c[0].args, (std::vector<int64_t>{284, 184, 77}));
    EXPECT_EQ(c[1].s, body);
    EXPECT_EQ(c[1].args, (std::vector<int64_t>{292 + 3, 192 + 4, 77}));
    a->kill(f.g);
    c = f.drawn(*a);
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c[1].phase, 3);
    EXPECT_EQ(c[1].args, (std::vector<int64_t>{292, 192, 0})) << "dying: no offset, subpixel 0";
    // Uses up the three dying frames; the enemy is a ground one, so it stays in the table and its
    // base can still be drawn.
    for (int k = 0; k < 3; ++k) a->update(f.g);
    c = f.drawn(*a);
    ASSERT_EQ(c.size(), 1u) << "only the base once the dying animation is over";
    EXPECT_EQ(c[0].s, base);

    enemy *b = f.spawn(turret, wave, 300, 200);
    c = f.drawn(*b);
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].op, "draw_sprite_rotated");
    // Centre, offset, direction to the ship (200 px right, 300 px down), subpixel.
    EXPECT_EQ(c[0].args, (std::vector<int64_t>{300, 200, 3, 4, 200 << 8, 300 << 8, 0}));
    EXPECT_TRUE(f.drawn(*b, true).empty()) << "ground enemies cast no shadow";
    f.g.clear_world();
}

TEST(EnemyDraw, AirBodyAlongItsPathUprightInAFormationAndShadowsMovedByTheScale) {
    enemy_fixture f(0.5);
    const int directional = f.enemy_type_of("flags air+directional delta_x 4 delta_y 2");
    const int upright = f.enemy_type_of("flags air");
    const sprite *body = f.g.sprites[f.body];
    enemy *a = f.spawn(directional, f.path_wave(10), 100, 100);
    std::vector<recorded_call> c = f.drawn(*a);
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].op, "draw_sprite_rotated");
    EXPECT_EQ(c[0].s, body);
    // Offsets scaled at load time; the heading (256, -512) turned to screen orientation.
    EXPECT_EQ(c[0].args, (std::vector<int64_t>{100, 100, 2, 1, 256, 512, 0}));
    c = f.drawn(*a, true);
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].op, "draw_sprite_rotated_shadow");
    // The shadow is 12 columns to the right and 12 and a half rows down, the half being subpixel
    // 128 of 256. Offset and heading are the same as the body's, so the shadow turns with it.
    EXPECT_EQ(c[0].args, (std::vector<int64_t>{112, 112, 2, 1, 256, 512, 128}));

    const int formation = f.formation_wave(0, 100);
    // A formation has no path heading to turn to. Both types are drawn at 100 - 8 = 92, so the
    // directional one is neither turned nor moved by its own offsets.
    for (int type : {directional, upright}) {
        enemy *e = f.spawn(type, formation, 100, 100);
        c = f.drawn(*e);
        ASSERT_EQ(c.size(), 1u);
        EXPECT_EQ(c[0].op, "draw_sprite");
        EXPECT_EQ(c[0].args, (std::vector<int64_t>{92, 92, 0}));
        c = f.drawn(*e, true);
        ASSERT_EQ(c.size(), 1u);
        EXPECT_EQ(c[0].op, "draw_sprite_shadow");
        EXPECT_EQ(c[0].args, (std::vector<int64_t>{104, 104, 128}));
    }
    f.g.clear_world();
}

TEST(EnemyPools, MadeKilledAndClearedEnemiesLeaveEveryPoolFull) {
    enemy_fixture f;
    f.g.options.detail_flags = 31;
    f.place_player(400, 550);
    const int t = f.enemy_type_of("flags air+directional weapon_type gun smoking spark 0 1 3 1\n"
                                  "explosion boom 1 6 chunk 2 spark 6 hit_particle spark");
    const int ground = f.enemy_type_of("flags ground base_sprite base 0 weapon_type gun");
    const int wave = f.path_wave(30);
    // More enemies are asked for than the table holds, so the failing spawns are tested too. Every
    // third one is a ground enemy; columns run from 40 to 735 and rows from 50 to 189.
    for (int k = 0; k < 140; ++k) f.spawn(k % 3 ? t : ground, wave, 40 + 5 * k % 700, 50 + k % 200);
    EXPECT_EQ(f.g.enemies.used(), enemy_slots);
    for (int frame = 0; frame < 40; ++frame) {
        // An update can remove its enemy and leave an empty slot, so each slot is tested before
        // use.
        for (enemy *e : f.g.enemies.slots)
            if (e) e->update(f.g);
        f.g.collision_step();
        f.update_world();
        if (frame == 5) f.g.kill_all_enemies();
        // Frame 3 comes before the kill at frame 5, so the shots still meet living enemies. The
        // frames after 5 let dying animations, explosions and smoke run out, and clear_world takes
        // what is left.
        if (frame == 3)
            for (enemy *e : f.g.enemies.slots)
                if (e) f.shoot(*e, e->x, e->y);
    }
    f.g.clear_world();
    // The last check covers all six pools at once, after entering, firing, smoking, hits, kills
    // and clearing have used them together.
    EXPECT_TRUE(f.pools_full());
}
