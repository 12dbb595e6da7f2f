// Weapons firing and projectiles flying: cadence and charge, the difficulty-scaled recharge of
// enemy weapons, template copies with trails of their own, aiming and homing, removal off screen
// or by age, trail particles and motion-blur ghosts.
#include "game/weapon.h"

#include "tests/game/combat_fixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A plain weapon of one template moving up 4 pixels a frame.
std::string gun_block(const std::string &extra = "",
                      const std::string &projectiles = "projectile 0 16 0 1024 shot") {
    return "start_weapon_type name gun sound 0 pew sound 1 click " + extra + " start_projectiles " +
           projectiles + " end_projectiles end_weapon_type";
}

} // namespace

TEST(WeaponFire, CadenceAndChargeByRechargePeriod) {
    const struct {
        int recharge, charge, frames;
        const char *fired; // one letter per frame: x fired, . held
        int empty_sounds;
    } cases[] = {
        {0, weapon_charge_unlimited, 4, "xxxx", 0}, // every frame
        {3, weapon_charge_unlimited, 8, "x..x..x.", 0},
        {0, 0, 4, "x...", 1},  // charge 0 still fires once, then it is empty
        {0, 2, 5, "xxx..", 1}, // n fires n + 1 more times
        {2, weapon_charge_empty, 4, "....", 0},
        {0, -7, 3, "...", 0}, // no charge below the unlimited mark fires
    };
    for (const auto &c : cases) {
        combat_fixture f;
        const int type = f.weapon_type_of(gun_block("recharge_period " + std::to_string(c.recharge)));
        ASSERT_GE(type, 0);
        weapon w;
        w.type = type;
        w.charge = c.charge;
        std::string fired;
        for (int k = 0; k < c.frames; ++k)
            fired += w.fire(f.g, 100 << 8, 100 << 8, projectile_owner_player) ? 'x' : '.';
        EXPECT_EQ(fired, c.fired) << c.recharge << " " << c.charge;
        EXPECT_EQ(f.playing(1), c.empty_sounds) << c.recharge << " " << c.charge;
        if (c.charge == 0) {
            EXPECT_EQ(w.charge, weapon_charge_empty);
        }
        f.g.clear_world();
    }
}

TEST(WeaponFire, EnemyRechargeScalesWithDifficulty) {
    const struct {
        int recharge, difficulty, expected;
    } cases[] = {
        {10, 2, 36}, // (2560 / 136) x 2
        {10, 0, 90}, // (2560 / 56) x 2
        {10, 4, 22}, // (2560 / 216) x 2
        {0, 3, 0},   // an enemy weapon of period 0 fires every frame too
        {1, 4, 2},
    };
    for (const auto &c : cases) {
        combat_fixture f;
        f.g.options.difficulty = c.difficulty;
        const int type = f.weapon_type_of(gun_block("recharge_period " + std::to_string(c.recharge)));
        EXPECT_EQ(weapon::recharge_period(f.g, type), c.expected) << c.recharge << " " << c.difficulty;
        weapon w;
        w.type = type;
        ASSERT_EQ(w.fire(f.g, 0, 0, projectile_owner_enemy), 1);
        EXPECT_EQ(w.countdown, c.expected) << "an enemy's weapon recharges by the scaled period";
        w.countdown = 0;
        ASSERT_EQ(w.fire(f.g, 0, 0, projectile_owner_player), 1);
        EXPECT_EQ(w.countdown, c.recharge) << "the player's weapon recharges by the period itself";
        f.g.clear_world();
    }
    combat_fixture f;
    EXPECT_EQ(weapon::recharge_period(f.g, 5), 0) << "a type outside the list";
}

TEST(WeaponFire, EveryTemplateInOrderEachWithATrailOfItsOwn) {
    combat_fixture f(0.5);
    f.particle_type_of("spark");
    const int type = f.weapon_type_of(gun_block("", "projectile 0 16 0 2048 shot particle 0 -8 0 0 spark 3 "
                                                    "projectile -20 0 -100 1000 shot"));
    ASSERT_GE(type, 0);
    const projectile *model = f.g.weapon_types[type]->templates[0];
    weapon w;
    w.type = type;
    const int particles = free_elements(particle_pool);
    ASSERT_EQ(w.fire(f.g, 300 << 8, 200 << 8, projectile_owner_player), 1);
    const auto shots = f.live_projectiles();
    ASSERT_EQ(shots.size(), 2u);
    // 16 pixels up at scale 0.5: 8 pixels above the shooter, 4 pixels up each frame.
    EXPECT_EQ(shots[0]->x, 300 << 8);
    EXPECT_EQ(shots[0]->y, 208 << 8);
    EXPECT_EQ(shots[0]->dy, 1024);
    EXPECT_EQ(shots[0]->owner, projectile_owner_player);
    EXPECT_EQ(shots[0]->type, type);
    EXPECT_EQ(shots[1]->x, 290 << 8);
    EXPECT_EQ(shots[1]->dx, -50);
    ASSERT_NE(shots[0]->trail, nullptr);
    EXPECT_NE(shots[0]->trail, model->trail) << "the copy never shares the template's trail";
    EXPECT_EQ(shots[0]->trail->y, model->trail->y);
    EXPECT_EQ(shots[0]->trail_period, 3);
    EXPECT_EQ(shots[1]->trail, nullptr);
    EXPECT_EQ(free_elements(particle_pool), particles - 1);
    // Removing the shot returns its trail; the template keeps its own.
    f.g.clear_world();
    EXPECT_EQ(free_elements(particle_pool), particles);
    EXPECT_NE(model->trail, nullptr);
    EXPECT_EQ(model->trail->type, 0);
}

TEST(WeaponFire, ATemplateThatFindsNoPoolElementIsSkippedAndTheSoundStillPlays) {
    combat_fixture f;
    const int type = f.weapon_type_of(gun_block("", "projectile 0 0 0 100 shot projectile 0 0 0 200 shot"));
    weapon w;
    w.type = type;
    {
        pool_drain drain(projectile_pool, 1);
        ASSERT_EQ(w.fire(f.g, 0, 0, projectile_owner_player), 1);
        const auto shots = f.live_projectiles();
        ASSERT_EQ(shots.size(), 1u);
        EXPECT_EQ(shots[0]->dy, 100) << "the first line is fired first";
        EXPECT_EQ(f.playing(0), 1);
        f.g.clear_world();
    }
    // With no particle free the shot flies without a trail.
    f.particle_type_of("spark");
    const int trailed = f.weapon_type_of(gun_block("", "projectile 0 0 0 100 shot particle 0 0 0 0 spark 1"));
    w.type = trailed;
    w.countdown = 0;
    {
        pool_drain drain(particle_pool, 0);
        ASSERT_EQ(w.fire(f.g, 0, 0, projectile_owner_player), 1);
        ASSERT_EQ(f.live_projectiles().size(), 1u);
        EXPECT_EQ(f.live_projectiles()[0]->trail, nullptr);
        f.g.clear_world();
    }
}

TEST(WeaponFire, AimingTurnsTheTemplateTowardsThePlayer) {
    combat_fixture f;
    const int type = f.weapon_type_of(gun_block("flags aiming speed 5", "projectile 10 20 0 300 shot"));
    weapon w;
    w.type = type;
    // The ship lies 300 right of and 400 above the shooter: u = (0.6, 0.8).
    f.place_player(400, 500);
    ASSERT_EQ(w.fire(f.g, 100 << 8, 100 << 8, projectile_owner_enemy), 1);
    auto shots = f.live_projectiles();
    ASSERT_EQ(shots.size(), 1u);
    const double ox = 10 << 8, oy = 20 << 8;
    EXPECT_EQ(shots[0]->x, (100 << 8) + int(-ox * 0.8 + oy * 0.6));
    EXPECT_EQ(shots[0]->y, (100 << 8) + int(ox * 0.6 + oy * 0.8));
    EXPECT_EQ(shots[0]->dx, int(0.6 * 1280));
    EXPECT_EQ(shots[0]->dy, int(1280 * 0.8));
    EXPECT_EQ(shots[0]->owner, projectile_owner_enemy);
    f.g.clear_world();
    // From exactly the player's position there is no direction: the template as it stands.
    w.countdown = 0;
    ASSERT_EQ(w.fire(f.g, 400 << 8, 500 << 8, projectile_owner_enemy), 1);
    shots = f.live_projectiles();
    ASSERT_EQ(shots.size(), 1u);
    EXPECT_EQ(shots[0]->x, (410 << 8));
    EXPECT_EQ(shots[0]->y, (520 << 8));
    EXPECT_EQ(shots[0]->dx, 0);
    EXPECT_EQ(shots[0]->dy, 300);
    f.g.clear_world();
}

TEST(ProjectileUpdate, RemovedOnceItsFrameHasLeftTheScreen) {
    // The shot's frame is 8 x 16; the screen 800 x 600; the view at world row 600.
    const struct {
        const char *what;
        int x, y, dx, dy; // pixels, and 24.8 per frame
        int updates_kept; // updates after which it is still in the table
    } cases[] = {
        // Its top edge starts at row 8 and moves up 4 rows a frame: row -16 after 6 updates, row -20
        // (wholly past the top and below -h) after the 7th.
        {"up", 400, 584, 0, 1024, 6},
        // Its top edge starts at row 580: it reaches 600 (the screen height) in the 5th update.
        {"down", 400, 12, 0, -1024, 4},
        // Its left column starts at 4 and moves 8 left a frame: -4, -12 (below -8) in the 2nd.
        {"left", 8, 300, -2048, 0, 1},
        {"right", 780, 300, 2048, 0, 2}, // left column 776, 784, 792, 800 in the 3rd
    };
    for (const auto &c : cases) {
        combat_fixture f;
        f.g.scroll_position = 600 << 8;
        const int type = f.weapon_type_of(gun_block("", "projectile 0 0 0 0 shot"));
        weapon w;
        w.type = type;
        w.fire(f.g, c.x << 8, c.y << 8, projectile_owner_player);
        projectile *p = f.live_projectiles().at(0);
        p->dx = c.dx;
        p->dy = c.dy;
        int kept = 0;
        while (f.g.projectiles.find(p) >= 0 && kept < 100) {
            p->update(f.g);
            if (f.g.projectiles.find(p) >= 0) ++kept;
        }
        EXPECT_EQ(kept, c.updates_kept) << c.what;
    }
}

TEST(ProjectileUpdate, HomingTurnsToThePlayerAndDiesOfAge) {
    combat_fixture f;
    const int type = f.weapon_type_of(gun_block("flags homing speed 4 max_age 5", "projectile 0 0 0 0 shot"));
    f.place_player(400, 100);
    weapon w;
    w.type = type;
    w.fire(f.g, 100 << 8, 500 << 8, projectile_owner_enemy);
    projectile *p = f.live_projectiles().at(0);
    p->update(f.g);
    // Towards (300, -400) at 4 pixels a frame: velocity (0.6, -0.8) x 1024.
    EXPECT_EQ(p->dx, int(0.6 * 1024));
    EXPECT_EQ(p->dy, int(-0.8 * 1024));
    EXPECT_EQ(p->x, (100 << 8) + p->dx);
    // While the ship dies the shot keeps its last velocity.
    const int dx = p->dx, dy = p->dy;
    f.g.player.anim.slot = player_slot_dying;
    f.g.player.x = 0;
    p->update(f.g);
    EXPECT_EQ(p->dx, dx);
    EXPECT_EQ(p->dy, dy);
    // Sitting exactly on the ship it has no direction either, and keeps its velocity.
    f.g.player.anim.slot = player_slot_flying;
    f.g.player.x = p->x;
    f.g.player.y = p->y;
    p->update(f.g);
    EXPECT_EQ(p->dx, dx);
    // Homing shots never leave off screen; the 5th update (max_age) removes it, after 4 moves.
    p->x = -(5000 << 8);
    p->update(f.g);
    ASSERT_GE(f.g.projectiles.find(p), 0);
    EXPECT_EQ(p->age, 4);
    p->update(f.g);
    EXPECT_LT(f.g.projectiles.find(p), 0);
}

TEST(ProjectileUpdate, TrailParticlesFromTheFirstUpdateTurnedWithDirectionalFlight) {
    const struct {
        const char *flags;
        const char *speed;
        int dx, dy;       // the shot's velocity, 24.8
        int off_x, off_y; // expected offset of the trail particle, 24.8
    } cases[] = {
        // Plain: the offset as written, (0, -8) pixels behind.
        {"none", "2", 0, 512, 0, -(8 << 8)},
        // Directional, flying right at 2 pixels a frame: the offset's y axis turns along +x, so
        // "8 behind" ends 8 pixels to the left: ((oy dx) / s - (dy ox) / s) >> 8.
        {"directional", "2", 512, 0, -(8 << 8), 0},
        // A speed below 1 gives no integer divisor: the offset stays unturned.
        {"directional", "0.5", 512, 0, 0, -(8 << 8)},
    };
    for (const auto &c : cases) {
        combat_fixture f;
        f.particle_type_of("spark", 20);
        const int type = f.weapon_type_of(gun_block(std::string("flags ") + c.flags + " speed " + c.speed,
                                                    "projectile 0 0 0 0 shot particle 0 -8 64 0 spark 3"));
        weapon w;
        w.type = type;
        w.fire(f.g, 400 << 8, 300 << 8, projectile_owner_player);
        f.g.scroll_position = 600 << 8;
        projectile *p = f.live_projectiles().at(0);
        p->dx = c.dx;
        p->dy = c.dy;
        p->update(f.g);
        auto trail = f.live_particles();
        ASSERT_EQ(trail.size(), 1u) << c.flags << " the first update drops one";
        EXPECT_EQ(trail[0]->x, p->x + c.off_x) << c.flags << " " << c.speed;
        EXPECT_EQ(trail[0]->y, p->y + c.off_y) << c.flags << " " << c.speed;
        EXPECT_EQ(trail[0]->dx, 64) << "the trail's velocity is never turned";
        EXPECT_EQ(trail[0]->player.frames_left, 20) << "its animation started";
        // Then one every third update.
        for (int k = 0; k < 6; ++k) p->update(f.g);
        EXPECT_EQ(f.live_particles().size(), 3u) << c.flags;
        f.g.clear_world();
    }
}

TEST(ProjectileDraw, MotionBlurGhostsBehindTheShot) {
    const struct {
        int count, age, detail;
        int ghosts;
    } cases[] = {
        {3, 0, detail_projectiles, 0},               // just fired: no ghost yet
        {3, 2, detail_projectiles, 2},               // at most its age
        {3, 9, detail_projectiles, 3}, {3, 9, 0, 0}, // detail flag 16 clear
        {0, 9, detail_projectiles, 0},
    };
    for (const auto &c : cases) {
        combat_fixture f;
        f.g.options.detail_flags = c.detail;
        const int type = f.weapon_type_of(
            gun_block("", "projectile 0 0 0 1024 shot blur " + std::to_string(c.count) + " 128 192"));
        weapon w;
        w.type = type;
        w.fire(f.g, 400 << 8, 100 << 8, projectile_owner_player);
        projectile *p = f.live_projectiles().at(0);
        p->age = c.age;
        f.screen->calls.clear();
        p->draw(f.g, 600 << 8);
        const auto ghosts = f.screen->of("draw_sprite_translucent");
        ASSERT_EQ(int(ghosts.size()), c.ghosts) << c.count << " " << c.age << " " << c.detail;
        const auto body = f.screen->of("draw_sprite");
        ASSERT_EQ(body.size(), 1u);
        // The shot's top-left corner: column 396, row 600 - 108 = 492.
        EXPECT_EQ(body[0].args[0], 396);
        EXPECT_EQ(body[0].args[1], 492);
        // Ghost k sits k half-frames (spacing 128: 2 pixels) behind, below the shot, each fainter:
        // opacity 192, then 192 x 192 / 256 = 144, then 108.
        const int alphas[] = {255 - 192, 255 - 144, 255 - 108};
        for (int k = 0; k < c.ghosts; ++k) {
            EXPECT_EQ(ghosts[k].args[0], 396);
            EXPECT_EQ(ghosts[k].args[1], 492 + 2 * (k + 1));
            EXPECT_EQ(ghosts[k].args[2], alphas[k]);
        }
        f.g.clear_world();
    }
}

TEST(ProjectileDraw, HomingAndDirectionalShotsAreDrawnTurned) {
    combat_fixture f;
    const int directional =
        f.weapon_type_of(gun_block("flags directional", "projectile 0 0 300 400 shot blur 2 256 128"));
    const int homing = f.weapon_type_of(gun_block("flags homing", "projectile 0 0 0 0 shot blur 2 256 128"));
    f.place_player(100, 100);
    weapon a, b;
    a.type = directional;
    b.type = homing;
    a.fire(f.g, 400 << 8, 300 << 8, projectile_owner_player);
    b.fire(f.g, 200 << 8, 300 << 8, projectile_owner_enemy);
    for (projectile *p : f.live_projectiles()) p->age = 5;
    f.screen->calls.clear();
    for (projectile *p : f.live_projectiles()) p->draw(f.g, 600 << 8);
    const auto turned = f.screen->of("draw_sprite_rotated");
    ASSERT_EQ(turned.size(), 2u);
    // Directional: at its centre, facing (dx, -dy).
    EXPECT_EQ(turned[0].args, (std::vector<int64_t>{400, 300, 0, 0, 300, -400, 0}));
    // Homing: facing the ship (player x - x, y - player y).
    EXPECT_EQ(turned[1].args, (std::vector<int64_t>{200, 300, 0, 0, -(100 << 8), 200 << 8, 0}));
    // Only the directional shot has ghosts, turned translucent, from its centre one frame back.
    const auto ghosts = f.screen->of("draw_sprite_rotated_translucent");
    ASSERT_EQ(ghosts.size(), 2u);
    EXPECT_EQ(ghosts[0].args, (std::vector<int64_t>{398, 301, 0, 0, 300, -400, 255 - 128, 0}));
    EXPECT_EQ(ghosts[1].args[6], 255 - 64);
    f.g.clear_world();
}
