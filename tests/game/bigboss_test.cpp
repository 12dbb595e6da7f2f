// Bosses: a body with three turrets read from their blocks; parts hit last first and then the
// body, dying parts holding the boss still, the body dying into its second animation and leaving
// the table; entering from above, roaming inside the screen at an even speed, firing whatever
// the cheat flags, flashing on hits, shadows, smoke, and every pool full again afterwards.
#include "game/bigboss.h"

#include "game/options.h"
#include "tests/game/combat_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// A hull of 120 x 60 (phase 0 alive, 1 dying) with turrets of 20 x 20 (phase 0 alive, 1
// destroyed) at 40 px left, 40 px right and 40 px below its centre; a cannon on the body and on
// every turret.
struct boss_fixture : combat_fixture {
    int hull, turret, cannon, boom, boss_type;

    explicit boss_fixture(double scale = 1.0, const std::string &turret_extra = "",
                          const std::string &boss_extra = "")
        : combat_fixture(scale) {
        hull = add_sprite("hull", 120, 60, 2);
        turret = add_sprite("turret", 20, 20, 2);
        add_sound("arrive");
        add_sound("falls");
        add_sound("part_falls");
        particle_type_of("spark");
        boom = particle_type_of("boom", 2);
        debris_type_of("chunk", "spark", 2);
        cannon =
            weapon_type_of("start_weapon_type name cannon recharge_period 10 hit_points 25\n"
                           "start_projectiles projectile 0 0 0 -1024 shot end_projectiles end_weapon_type");
        std::string error;
        EXPECT_TRUE(read(g.bigboss_part_types,
                         "start_bigboss_part_type name turret strength 50 points 200 dying_length 10\n"
                         "weapon_type cannon hit_particle spark sound 0 part_falls\n"
                         "explosion boom 2 4 chunk 1 spark 4\n"
                         "start_animation 0 sprite turret length 1 seq 0 0 2 end_animation\n"
                         "start_animation 1 sprite turret length 1 seq 1 1 3 end_animation\n" +
                             turret_extra + " end_bigboss_part_type",
                         &error))
            << error;
        boss_type = ptrlist_length(g.bigboss_types);
        EXPECT_TRUE(read(g.bigboss_types,
                         "start_bigboss_type name warden strength 100 points 1000\n"
                         "part_type turret -40 0 part_type turret 40 0 part_type turret 0 -40\n"
                         "weapon_type cannon hit_particle spark sound 0 arrive sound 1 falls\n"
                         "explosion boom 4 16 chunk 2 spark 8\n"
                         "start_animation 0 sprite hull length 1 seq 0 0 5 end_animation\n"
                         "start_animation 1 sprite hull length 1 seq 1 1 6 end_animation\n" +
                             boss_extra + " end_bigboss_type",
                         &error))
            << error;
        g.scroll_position = 1000 << 8;
    }

    // A boss of the fixture's type whose centre is at screen (column, row), in the table.
    bigboss *boss_at(int column, int row) {
        bigboss *b = bigboss::create(g, boss_type, column * 256, g.scroll_position - row * 256);
        g.add_bigboss(b);
        return b;
    }
    // A boss type read from its block, and a boss of it centred at screen (400, row) in the table;
    // null (after a failed expectation) when either could not be made.
    bigboss *boss_of(const std::string &block, int row) {
        std::string error;
        const int type = ptrlist_length(g.bigboss_types);
        EXPECT_NE(read(g.bigboss_types, block, &error), nullptr) << error;
        bigboss *b = bigboss::create(g, type, 400 << 8, g.scroll_position - row * 256);
        EXPECT_NE(b, nullptr) << block;
        g.add_bigboss(b);
        return b;
    }
    // A shot of the player's cannon at the 24.8 position (x, y).
    projectile shot_at(int x, int y) const {
        projectile p;
        p.type = cannon;
        p.sprite = shot_sprite;
        p.owner = projectile_owner_player;
        p.x = x;
        p.y = y;
        return p;
    }
    int shoot(bigboss &b, int x, int y) {
        projectile p = shot_at(x, y);
        return b.hit_by_shot(g, p);
    }
    static int32_t part_x(const bigboss &b, int i) {
        int x = 0, y = 0;
        b.parts[i].position(b, x, y);
        return x;
    }
    static int32_t part_y(const bigboss &b, int i) {
        int x = 0, y = 0;
        b.parts[i].position(b, x, y);
        return y;
    }
    int live_explosions() const { return g.explosions.used(); }
    // Screen rectangle of a current frame centred at the 24.8 position (x, y).
    bool inside_screen(const animation_player &p, int x, int y) const {
        const bitmap *frame = sprite_list_phase(g.sprites, p.sprite, p.phase);
        if (!frame) return false;
        const int64_t column = (int64_t(x) >> 8) - (frame->width >> 1);
        const int64_t row = ((int64_t(g.scroll_position) - y) >> 8) - (frame->height >> 1);
        return column >= 0 && column + frame->width <= g.screen_width() && row >= 0 &&
               row + frame->height <= g.screen_height();
    }
};

} // namespace

TEST(BossBlocks, ReadEveryKeywordWithPartOffsetsScaled) {
    boss_fixture f(0.5);
    const bigboss_part_type &p = *f.g.bigboss_part_types[0];
    EXPECT_STREQ(p.name, "turret");
    EXPECT_EQ(p.strength, 50);
    EXPECT_EQ(p.points, 200);
    EXPECT_EQ(p.dying_length, 10);
    ASSERT_EQ(p.weapon_type_count, 1);
    EXPECT_EQ(p.weapon_types[0], f.cannon);
    EXPECT_EQ(p.sound, 4); // pew, click, arrive, falls, part_falls
    EXPECT_EQ(p.explosion.duration, 4);
    EXPECT_EQ(p.explosion.shockwave_count, 4);
    EXPECT_EQ(p.hit_particle.type, 0);
    const bigboss_type &t = *f.g.bigboss_types[0];
    EXPECT_STREQ(t.name, "warden");
    EXPECT_EQ(t.strength, 100);
    EXPECT_EQ(t.points, 1000);
    ASSERT_EQ(t.part_count, 3);
    const int expected[3][2] = {{-20, 0}, {20, 0}, {0, -20}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(t.parts[i].part_type, 0);
        EXPECT_EQ(t.parts[i].x, expected[i][0]) << i;
        EXPECT_EQ(t.parts[i].y, expected[i][1]) << i;
    }
    EXPECT_EQ(t.sounds[0], 2);
    EXPECT_EQ(t.sounds[1], 3);
    EXPECT_EQ(t.explosion.duration, 16);
    EXPECT_EQ(t.animations[1]->total_length(), 6);
}

TEST(BossCreate, FullStrengthAtEveryDifficultyWithItsPartsAndWeaponsReady) {
    for (int difficulty = 0; difficulty < difficulty_count; ++difficulty) {
        boss_fixture f;
        f.g.options.difficulty = difficulty;
        bigboss *b = bigboss::create(f.g, f.boss_type, 400 << 8, f.g.scroll_position + (200 << 8));
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->type, f.boss_type);
        EXPECT_EQ(b->health, 100) << difficulty;
        EXPECT_EQ(b->roam_step, -1);
        EXPECT_EQ(b->player.slot, 0);
        EXPECT_EQ(f.playing(2), 1) << "its arrival sound";
        ASSERT_EQ(b->part_count, 3);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(b->parts[i].health, 50);
            EXPECT_EQ(b->parts[i].state, 0);
            ASSERT_NE(b->parts[i].weapons, nullptr);
            EXPECT_EQ(b->parts[i].weapons[0].countdown, 0);
            EXPECT_EQ(b->parts[i].weapons[0].charge, weapon_charge_unlimited);
        }
        ASSERT_EQ(b->weapon_count, 1);
        EXPECT_GE(b->weapons[0].countdown, 0);
        EXPECT_LE(b->weapons[0].countdown, weapon::recharge_period(f.g, f.cannon));
        delete b;
    }
    boss_fixture f;
    EXPECT_EQ(bigboss::create(f.g, 1, 0, 0), nullptr);
    EXPECT_EQ(bigboss::create(f.g, -1, 0, 0), nullptr);
}

// A boss type loads without its animations. Without an alive sequence no boss of it is made (it
// could be neither seen nor beaten and would hold the scroll for ever); without a dying one it
// leaves the table at the update after its death.
TEST(BossCreate, TypesWithoutAnAliveSequenceMakeNoBossAndOneWithoutADyingOneLeavesAtOnce) {
    boss_fixture f;
    std::string error;
    const char *const unseen[] = {
        "start_bigboss_type name phantom part_type turret 0 0 weapon_type cannon end_bigboss_type",
        "start_bigboss_type name phantom start_animation 0 sprite hull length 0 end_animation"
        " start_animation 1 sprite hull length 1 seq 1 1 6 end_animation end_bigboss_type",
        // every phase beyond the hull's two: nothing of it could be drawn or hit
        "start_bigboss_type name phantom start_animation 0 sprite hull length 2 seq 2 3 5 end_animation"
        " end_bigboss_type",
        // a sound body with a part that shows nothing: the part could never fall, nor the body
        "start_bigboss_type name phantom part_type ghost 0 0"
        " start_animation 0 sprite hull length 1 seq 0 0 5 end_animation end_bigboss_type",
    };
    ASSERT_NE(
        f.read(f.g.bigboss_part_types,
               "start_bigboss_part_type name ghost"
               " start_animation 0 sprite turret length 1 seq 9 9 2 end_animation"
               " start_animation 1 sprite turret length 1 seq 1 1 3 end_animation end_bigboss_part_type",
               &error),
        nullptr)
        << error;
    for (const char *block : unseen) {
        const int type = ptrlist_length(f.g.bigboss_types);
        ASSERT_NE(f.read(f.g.bigboss_types, block, &error), nullptr) << error;
        EXPECT_EQ(bigboss::create(f.g, type, 400 << 8, f.g.scroll_position), nullptr) << block;
        EXPECT_EQ(f.playing(2), 0) << "no arrival sound";
    }
    bigboss *b = f.boss_of("start_bigboss_type name mortal strength 20 points 300 sound 1 falls\n"
                           "start_animation 0 sprite hull length 1 seq 0 0 5 end_animation end_bigboss_type",
                           200);
    ASSERT_NE(b, nullptr);
    b->update(f.g);
    const int score = f.g.player.score;
    ASSERT_EQ(f.shoot(*b, b->x, b->y), 1);
    EXPECT_EQ(b->player.slot, 1);
    EXPECT_EQ(f.playing(3), 1) << "its death sound";
    EXPECT_GT(f.g.player.score, score);
    EXPECT_EQ(f.shoot(*b, b->x, b->y), 0) << "dying";
    b->update(f.g);
    EXPECT_EQ(f.g.bosses.used(), 0) << "gone at the next update";
    f.g.clear_world();
}

TEST(BossHits, PartsFallLastFirstThenTheBody) {
    boss_fixture f;
    bigboss *b = f.boss_at(400, 200);
    // Shots in order at a target (-1 the body): whether each hits, and the target's health after.
    const struct {
        int target, hit, health;
    } shots[] = {
        {-1, 0, 100}, {0, 0, 50},   {1, 0, 50},  {2, 1, 25}, {2, 1, 0}, // the third part dies
        {2, 0, 0},    {-1, 0, 100}, {0, 0, 50},  {1, 1, 25}, {1, 1, 0}, // then the second
        {-1, 0, 100}, {0, 1, 25},   {0, 1, 0},                          // then the first
        {-1, 1, 75},  {-1, 1, 50},  {-1, 1, 25}, {-1, 1, 0},            // and the body
    };
    int k = 0;
    for (const auto &s : shots) {
        const int x = s.target < 0 ? b->x : f.part_x(*b, s.target);
        const int y = s.target < 0 ? b->y : f.part_y(*b, s.target);
        EXPECT_EQ(f.shoot(*b, x, y), s.hit) << "shot " << k;
        EXPECT_EQ(s.target < 0 ? b->health : b->parts[s.target].health, s.health) << "shot " << k;
        ++k;
    }
    EXPECT_EQ(b->player.slot, 1) << "the body died";
    for (int i = 0; i < 3; ++i) EXPECT_EQ(b->parts[i].state, 1);
    f.g.clear_world();
}

TEST(BossHits, KillsScoreByDifficultyExceptWithCheatsAndOnlyTheLastLivingPartIsTested) {
    const struct {
        int difficulty, cheats, part_points, boss_points;
    } rows[] = {
        {2, 0, 200 * 136 >> 8, 1000 * 136 >> 8},
        {4, 0, 200 * 216 >> 8, 1000 * 216 >> 8},
        {2, cheat_enemies_hold_fire, 0, 0},
        {2, cheat_one_hit_kills, 0, 0},
    };
    for (const auto &r : rows) {
        boss_fixture f;
        f.g.options.difficulty = r.difficulty;
        f.g.options.cheat_flags = r.cheats;
        bigboss *b = f.boss_at(400, 200);
        // Shots at the first part miss while the third lives; one hit kills nothing (no one-hit
        // kills for bosses).
        EXPECT_EQ(f.shoot(*b, f.part_x(*b, 0), f.part_y(*b, 0)), 0);
        EXPECT_EQ(f.shoot(*b, f.part_x(*b, 2), f.part_y(*b, 2)), 1);
        EXPECT_EQ(b->parts[2].health, 25);
        EXPECT_EQ(b->parts[2].hit_flash, 4);
        EXPECT_EQ(f.live_particles().size(), 1u) << "the hit particle";
        EXPECT_EQ(f.shoot(*b, f.part_x(*b, 2), f.part_y(*b, 2)), 1);
        EXPECT_EQ(b->parts[2].state, 1);
        EXPECT_EQ(f.g.player.score, r.part_points);
        EXPECT_EQ(f.live_explosions(), 1);
        EXPECT_EQ(f.playing(4), 1) << "the part's sound";
        EXPECT_EQ(f.shoot(*b, f.part_x(*b, 2), f.part_y(*b, 2)), 0) << "a dying part is not hit again";
        b->parts[0].state = b->parts[1].state = 2;
        for (int k = 0; k < 4; ++k) EXPECT_EQ(f.shoot(*b, b->x, b->y), 1);
        EXPECT_EQ(b->player.slot, 1);
        EXPECT_EQ(f.g.player.score, r.part_points + r.boss_points);
        EXPECT_EQ(f.playing(3), 1) << "the boss's dying sound";
        ASSERT_EQ(f.live_explosions(), 2);
        const particle_explosion *e = f.g.explosions.slots[1];
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->width, 120) << "the alive frame's size";
        EXPECT_EQ(e->height, 60);
        EXPECT_EQ(e->x, b->x);
        EXPECT_EQ(f.shoot(*b, b->x, b->y), 0) << "a dying boss is not hit";
        f.g.clear_world();
    }
}

TEST(BossUpdate, EntersFromAboveThenChoosesItsFirstSegmentWithoutMoving) {
    boss_fixture f;
    // Its lowest frame (the third turret) reaches 50 px below the centre, the hull 30 above.
    bigboss *b = f.boss_at(400, -60);
    int frames = 0;
    while (b->roam_step < 0 && frames < 1000) {
        const int y = b->y;
        b->update(f.g);
        EXPECT_EQ(b->y, y - 512);
        ++frames;
    }
    ASSERT_EQ(b->roam_step, bigboss_roam_samples);
    EXPECT_TRUE(b->fully_on_screen(f.g));
    EXPECT_EQ((f.g.scroll_position - b->y) >> 8, 30) << "the hull's top row is 0";
    const int x = b->x, y = b->y;
    b->update(f.g);
    EXPECT_EQ(b->roam_step, 1);
    EXPECT_EQ(b->x, x);
    EXPECT_EQ(b->y, y);
    EXPECT_EQ(b->roam.segments[2], 0) << "P1 after entering";
    EXPECT_EQ(b->roam.segments[3], 0);
    f.g.clear_world();
}

TEST(BossUpdate, RoamsTowardsPlacesThatKeepItsBoxInTheUpperScreenAtAnEvenSpeed) {
    // Box around the hull's centre: the hull 120 x 60, the third turret's bottom (50 px below
    // at scale 1, 30 at scale 0.5) moved out by half the box's height.
    const struct {
        double scale;
        int bottom;
    } rows[] = {{1.0, 50 + (50 + 30) / 2}, {0.5, 30 + (30 + 30) / 2}};
    for (const auto &r : rows) {
        boss_fixture f(r.scale);
        bigboss *b = f.boss_at(f.g.screen_width() / 2, 100);
        int64_t left = 0, right = 0, top = 0, bottom = 0;
        b->parts_bounds(f.g, left, right, top, bottom);
        EXPECT_EQ(left, -60);
        EXPECT_EQ(right, 60);
        EXPECT_EQ(top, -30);
        EXPECT_EQ(bottom, r.bottom);
        const int w = f.g.screen_width(), h = f.g.screen_height();
        double previous_x = b->x, previous_y = b->y;
        std::vector<double> moves;
        int segments = 0, even_segments = 0;
        for (int frame = 0; frame < 2000; ++frame) {
            const int step = b->roam_step;
            b->update(f.g);
            ASSERT_EQ(b->player.slot, 0);
            if (b->roam_step == 1) {
                // A new segment: P2 and P3, relative to where the boss is, put its centre where
                // the box lies inside the screen.
                const int64_t column = b->x >> 8, row = (int64_t(f.g.scroll_position) - b->y) >> 8;
                for (int k : {4, 6}) {
                    const int64_t c = column + int64_t(b->roam.segments[k]);
                    const int64_t rr = row - int64_t(b->roam.segments[k + 1]);
                    EXPECT_GE(c + left, 0) << frame;
                    EXPECT_LE(c + right, w) << frame;
                    EXPECT_GE(rr + top, 0) << frame;
                    EXPECT_LE(rr + bottom, h) << frame;
                }
                EXPECT_EQ(b->x, int(previous_x)) << "no move in the frame that chooses";
                ++segments;
            }
            if (step >= 2 && step < bigboss_roam_samples)
                moves.push_back(std::hypot(b->x - previous_x, b->y - previous_y));
            if (step == bigboss_roam_samples - 1) {
                // Samples equally spaced along the curve: all but a few moves (where the curve
                // turns sharply) as long as the typical one.
                std::vector<double> sorted = moves;
                std::sort(sorted.begin(), sorted.end());
                const double typical = sorted[sorted.size() / 2];
                int even = 0;
                for (double d : moves) even += std::fabs(d - typical) <= 0.1 * typical + 2;
                even_segments += even >= int(moves.size()) * 85 / 100;
                moves.clear();
            }
            previous_x = b->x;
            previous_y = b->y;
            // The shots it fires leave with the frame.
            for (projectile *p : f.live_projectiles()) f.g.remove_projectile(p);
        }
        EXPECT_GE(segments, 19) << "100 frames a segment";
        EXPECT_GE(even_segments, segments - 2);
        f.g.clear_world();
    }
}

// A box wider than the screen leaves a negative room: the places drawn for it spread over the
// whole overhang, the box's left edge anywhere from the room's width left of the screen to the
// screen's left edge, so such a boss sweeps across instead of being pinned to one side.
TEST(BossUpdate, ABoxWiderThanTheScreenRoamsOverItsWholeOverhang) {
    boss_fixture f;
    f.add_sprite("wall", 1000, 40, 1);
    bigboss *b = f.boss_of("start_bigboss_type name wall start_animation 0 sprite wall length 1 seq 0 0 5 "
                           "end_animation end_bigboss_type",
                           100);
    ASSERT_NE(b, nullptr);
    int64_t left = 0, right = 0, top = 0, bottom = 0;
    b->parts_bounds(f.g, left, right, top, bottom);
    const int room = int(f.g.screen_width() - (right - left));
    ASSERT_EQ(room, -200);
    int lowest = 0, highest = room, segments = 0;
    for (int frame = 0; frame < 3000; ++frame) {
        b->update(f.g);
        if (b->roam_step != 1) continue;
        const int64_t column = b->x >> 8;
        for (int k : {4, 6}) {
            const int64_t edge = column + int64_t(b->roam.segments[k]) + left;
            EXPECT_GE(edge, room) << frame;
            EXPECT_LE(edge, 0) << frame;
            lowest = std::min<int>(lowest, int(edge));
            highest = std::max<int>(highest, int(edge));
        }
        ++segments;
    }
    EXPECT_GE(segments, 25);
    EXPECT_LE(lowest, room + 40) << "reaches far left";
    EXPECT_GE(highest, -40) << "and back to the screen's edge";
    f.g.clear_world();
}

TEST(BossUpdate, ADyingPartHoldsTheBossStillUntilItIsDestroyed) {
    // The turret's explosion lasts 4 frames of its dying length of 10: the destroyed animation
    // (3 frames) starts 6 frames after its death. A dying length not above the explosion's
    // duration starts it at once, and the part is still destroyed.
    for (const char *dying : {"dying_length 10", "dying_length 3"}) {
        boss_fixture f(1.0, dying);
        const int start = std::string(dying) == "dying_length 10" ? 6 : 1;
        bigboss *b = f.boss_at(400, 200);
        for (int k = 0; k < 30; ++k) b->update(f.g); // roaming now
        ASSERT_GT(b->roam_step, 0);
        f.shoot(*b, f.part_x(*b, 2), f.part_y(*b, 2));
        f.shoot(*b, f.part_x(*b, 2), f.part_y(*b, 2));
        ASSERT_EQ(b->parts[2].state, 1);
        const int x = b->x, y = b->y, step = b->roam_step;
        int frames = 0;
        while (b->parts[2].state == 1 && frames < 100) {
            b->update(f.g);
            ++frames;
            EXPECT_EQ(b->x, x);
            EXPECT_EQ(b->y, y);
            EXPECT_EQ(b->roam_step, step);
            if (frames == start) {
                EXPECT_EQ(b->parts[2].player.slot, 1) << dying;
            } else if (frames == start - 1) {
                EXPECT_EQ(b->parts[2].player.slot, 0) << dying;
            }
        }
        EXPECT_EQ(b->parts[2].state, 2) << dying;
        EXPECT_EQ(frames, start + 3) << dying;
        EXPECT_EQ(b->parts[2].player.phase, 1) << "shows the destroyed frame";
        b->update(f.g);
        EXPECT_EQ(b->roam_step, step + 1) << "roams again";
        f.g.clear_world();
    }
}

// A part type whose destroyed slot holds an animation with no sequence loads, as an enemy type's
// empty slot does: the part, once dead, is destroyed at once with nothing drawn, and the body can
// then be hit as after any other part's fall.
TEST(BossUpdate, APartWithAnEmptyDestroyedAnimationIsDestroyedAtOnceAndDrawsNothing) {
    boss_fixture f(1.0, "start_animation 1 sprite turret length 0 end_animation");
    ASSERT_EQ(ptrlist_length(f.g.bigboss_part_types), 1) << "the part type loaded";
    bigboss *b = f.boss_at(400, 200);
    ASSERT_NE(b, nullptr);
    for (int k = 0; k < 30; ++k) b->update(f.g);
    for (int i = 2; i >= 0; --i) {
        f.shoot(*b, f.part_x(*b, i), f.part_y(*b, i));
        f.shoot(*b, f.part_x(*b, i), f.part_y(*b, i));
        ASSERT_EQ(b->parts[i].state, 1) << "part " << i;
    }
    int frames = 0;
    while (b->parts[0].state != 2 && frames < 100) {
        b->update(f.g);
        ++frames;
    }
    for (int i = 0; i < 3; ++i) EXPECT_EQ(b->parts[i].state, 2) << "part " << i;
    f.screen->calls.clear();
    b->draw(f.g, f.g.scroll_position);
    const sprite *turret = f.g.sprites[f.turret];
    int body = 0;
    for (const auto &c : f.screen->calls) {
        EXPECT_NE(c.s, turret) << "a destroyed part with no frame shows nothing (" << c.op << ")";
        body += c.s == f.g.sprites[f.hull];
    }
    EXPECT_EQ(body, 1) << "the body is drawn";
    EXPECT_EQ(f.shoot(*b, b->x, b->y), 1) << "the body is open to shots";
    f.g.clear_world();
}

TEST(BossUpdate, DiesIntoItsSecondAnimationStillFiringAndThenLeavesTheTable) {
    boss_fixture f;
    bigboss *b = f.boss_at(400, 200);
    for (int i = 0; i < 3; ++i) b->parts[i].state = 2;
    for (int k = 0; k < 4; ++k) f.shoot(*b, b->x, b->y);
    ASSERT_EQ(b->player.slot, 1);
    const int x = b->x, y = b->y;
    for (int frame = 1; frame < 6; ++frame) {
        b->update(f.g);
        ASSERT_EQ(f.g.bosses.used(), 1) << frame;
        EXPECT_EQ(b->x, x);
        EXPECT_EQ(b->y, y) << "a dying boss does not move";
    }
    b->update(f.g);
    EXPECT_EQ(f.g.bosses.used(), 0) << "gone at the end of its dying animation";
    EXPECT_EQ(f.g.boss_present, 1) << "the flag waits for the frame pass";
    f.g.clear_world();
}

TEST(BossUpdate, BodyAndLivingPartsFireWhateverTheCheatFlags) {
    boss_fixture f;
    f.g.options.cheat_flags = cheat_enemies_hold_fire;
    bigboss *b = f.boss_at(400, 200);
    b->weapons[0].countdown = 1;
    b->parts[0].state = 2;
    b->update(f.g);
    const std::vector<projectile *> shots = f.live_projectiles();
    ASSERT_EQ(shots.size(), 3u) << "the body and the two living turrets";
    for (projectile *p : shots) EXPECT_EQ(p->owner, projectile_owner_enemy);
    EXPECT_EQ(shots[0]->x, f.part_x(*b, 1)) << "a part fires at its own position";
    EXPECT_EQ(shots[2]->x, b->x);
    f.g.clear_world();
}

TEST(BossDraw, AHitPartFlashesForFourFramesWhileTheBodyStaysPlain) {
    boss_fixture f;
    bigboss *b = f.boss_at(400, 200);
    f.shoot(*b, f.part_x(*b, 2), f.part_y(*b, 2));
    const uint32_t colours[] = {0x80804040u, 0x60603030u, 0x40402020u, 0x20201010u};
    const sprite *turret = f.g.sprites[f.turret], *hull = f.g.sprites[f.hull];
    for (int frame = 0; frame < 5; ++frame) {
        f.screen->calls.clear();
        b->draw(f.g, f.g.scroll_position);
        const auto tinted = f.screen->of("draw_sprite_tinted");
        const auto plain = f.screen->of("draw_sprite");
        ASSERT_EQ(plain.size() + tinted.size(), 4u);
        EXPECT_EQ(plain[0].s, hull);
        // The hull's top-left corner: 60 px left of and 30 px above its centre.
        EXPECT_EQ(plain[0].args[0], 400 - 60);
        EXPECT_EQ(plain[0].args[1], 200 - 30);
        if (frame < 4) {
            ASSERT_EQ(tinted.size(), 1u) << frame;
            EXPECT_EQ(tinted[0].s, turret);
            EXPECT_EQ(tinted[0].args[0], 400 - 10);
            EXPECT_EQ(tinted[0].args[1], 200 + 40 - 10);
            EXPECT_EQ(uint32_t(tinted[0].args[2]), colours[frame]);
        } else {
            EXPECT_TRUE(tinted.empty());
        }
    }
    f.g.clear_world();
}

TEST(BossDraw, ShadowsOfTheBodyAndPartsMovedByTheScaledOffset) {
    for (double scale : {1.0, 0.5}) {
        boss_fixture f(scale);
        bigboss *b = f.boss_at(300, 200);
        b->draw_shadow(f.g, f.g.scroll_position);
        const auto shadows = f.screen->of("draw_sprite_shadow");
        ASSERT_EQ(shadows.size(), 4u);
        const int d = int(24 * scale);
        EXPECT_EQ(shadows[0].args[0], 300 - 60 + d);
        EXPECT_EQ(shadows[0].args[1], 200 - 30 + d);
        EXPECT_EQ(shadows[0].args[2], 128);
        EXPECT_EQ(shadows[1].args[0], 300 + int(-40 * scale) - 10 + d);
        f.g.clear_world();
    }
}

TEST(BossUpdate, SmokesWhenDamagedAndAStrengthOfZeroReadsAsUndamaged) {
    for (const char *strength : {"strength 100", "strength 0"}) {
        boss_fixture f(1.0, "", std::string(strength) + " smoking spark 0 1 2 1");
        f.g.options.detail_flags = detail_smoke;
        bigboss *b = f.boss_at(400, 200);
        b->health = 10;
        for (int k = 0; k < 4; ++k) b->update(f.g);
        const bool smokes = !f.live_particles().empty();
        EXPECT_EQ(smokes, std::string(strength) == "strength 100") << strength;
        f.g.clear_world();
    }
}

TEST(BossPools, EveryPoolIsFullAgainAfterAFightAndTheWorldCleared) {
    boss_fixture f;
    const int projectiles = free_elements(projectile_pool), particles = free_elements(particle_pool),
              explosions = free_elements(explosion_pool), pieces = free_elements(debris_pool);
    f.g.options.detail_flags = 31;
    bigboss *b = f.boss_at(400, 200);
    for (int frame = 0; frame < 300 && f.g.bosses.used(); ++frame) {
        if (frame % 3 == 0) {
            projectile *p = new projectile;
            *p = f.shot_at(b->x, b->y);
            if (!b->hit_by_shot(f.g, *p)) {
                for (int i = 2; i >= 0; --i)
                    if (b->parts[i].state == 0) {
                        p->x = f.part_x(*b, i);
                        p->y = f.part_y(*b, i);
                        b->hit_by_shot(f.g, *p);
                        break;
                    }
            }
            delete p;
        }
        if (f.g.bosses.used()) b->update(f.g);
        f.update_world();
    }
    EXPECT_EQ(f.g.bosses.used(), 0) << "the fight ended";
    f.g.clear_world();
    EXPECT_EQ(free_elements(projectile_pool), projectiles);
    EXPECT_EQ(free_elements(particle_pool), particles);
    EXPECT_EQ(free_elements(explosion_pool), explosions);
    EXPECT_EQ(free_elements(debris_pool), pieces);
}
