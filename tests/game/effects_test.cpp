// Particles, debris, smoke and explosions: particle and debris type blocks, a particle living one
// play of its animation, debris trails behind the flames detail, smoke that thickens with damage,
// explosion bursts, shockwave rings and flung debris, and the pools full again afterwards.
#include "game/explosion.h"
#include "game/particle.h"

#include "tests/game/combat_fixture.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(ParticleTypeBlocks, ReadTheirAnimationAndTrail) {
    combat_fixture f;
    std::string error;
    const particle_type *p = f.read(f.g.particle_types,
                                    "start_particle_type name puff # a comment\n"
                                    "start_animation sprite spark length 2 seq 2 1 4 end_animation\n"
                                    "end_particle_type",
                                    &error);
    ASSERT_NE(p, nullptr) << error;
    EXPECT_STREQ(p->name, "puff");
    EXPECT_EQ(p->anim->total_length(), 8);
    const debris_type *d = f.read(f.g.debris_types,
                                  "start_debris_type name bolt particle puff 3\n"
                                  "start_animation sprite chunk length 1 seq 1 1 9 end_animation\n"
                                  "end_debris_type",
                                  &error);
    ASSERT_NE(d, nullptr) << error;
    EXPECT_EQ(d->trail.type, 0);
    EXPECT_EQ(d->trail.x, 0);
    EXPECT_EQ(d->trail_period, 3);
    EXPECT_EQ(d->anim->total_length(), 9);
}

TEST(ParticleTypeBlocks, DamagedBlocksFailWithTheirMessages) {
    const struct {
        bool debris;
        const char *block;
        const char *message;
    } cases[] = {
        {false, "start_particle_type name puff start_animation sprite smoke length 1 seq 0 0 1 end_animation",
         "Unknown sprite name: smoke\nInvalid animation for particle type puff.\n"},
        {false, "start_particle_type name puff start_animation sprite spark length 1 seq 0 1 1 end_animation",
         "Too many animation phases.\nInvalid animation for particle type puff.\n"},
        {false, "start_particle_type name puff", "gamefile.txt ends inside start_particle_type.\n"},
        {true, "start_debris_type name bolt particle fire 2 end_debris_type",
         "Unknown particle name: fire\nInvalid particle type: fire.\n"},
        {true, "start_debris_type name bolt", "gamefile.txt ends inside start_debris_type.\n"},
    };
    for (const auto &c : cases) {
        combat_fixture f;
        std::string error;
        const bool loaded = c.debris ? f.read(f.g.debris_types, c.block, &error) != nullptr
                                     : f.read(f.g.particle_types, c.block, &error) != nullptr;
        EXPECT_FALSE(loaded) << c.block;
        EXPECT_EQ(error, c.message) << c.block;
    }
}

// An animation may name phases its sprite does not have: the type loads, and every use of the
// phase goes through the checked accessors.
TEST(ParticleTypeBlocks, PhasesOutsideTheSpriteLoad) {
    combat_fixture f;
    std::string error;
    EXPECT_NE(
        f.read(f.g.debris_types,
               "start_debris_type name bolt start_animation sprite chunk length 1 seq 5 5 1 end_animation "
               "end_debris_type",
               &error),
        nullptr);
    EXPECT_EQ(error, "");
}

// A type without a sequence (no animation, or one of length 0) loads, and nothing is ever made
// of it: no particle from a template, a smoke emitter, a debris trail or an explosion's bursts and
// rings, and no debris piece. An explosion over such types runs its time out with nothing to show.
TEST(ParticleTypeBlocks, TypesWithoutASequenceLoadAndMakeNothing) {
    combat_fixture f;
    std::string error;
    const int spark = f.particle_type_of("spark");
    const char *const particle_blocks[] = {
        "start_particle_type name ghost end_particle_type",
        "start_particle_type name ghost start_animation sprite spark length 0 end_animation "
        "end_particle_type",
    };
    for (const char *block : particle_blocks) {
        SCOPED_TRACE(block);
        const int ghost = ptrlist_length(f.g.particle_types);
        ASSERT_NE(f.read(f.g.particle_types, block, &error), nullptr) << error;
        const int ash = ptrlist_length(f.g.debris_types);
        ASSERT_NE(f.read(f.g.debris_types, "start_debris_type name ash end_debris_type", &error), nullptr)
            << error;
        const int trailing = f.debris_type_of("trailing", "ghost", 1);
        const int particles = free_elements(particle_pool), pieces = free_elements(debris_pool);

        EXPECT_EQ(particle::make(f.g, ghost, 0, 0, 0, 0), nullptr);
        EXPECT_EQ(debris::make(f.g, ash, 0, 0), nullptr);
        particle model;
        model.type = ghost;
        model.spawn(f.g, 10 << 8, 20 << 8);
        smoke_emitter smoke;
        smoke.particle_type = ghost;
        smoke.count = 4;
        smoke.period = 1;
        for (int k = 0; k < 5; ++k) smoke.emit(f.g, nullptr, 0, 0, 0);
        // A piece whose trail is of such a type flies without one.
        debris *d = debris::make(f.g, trailing, 0, 0);
        ASSERT_NE(d, nullptr);
        f.g.add_debris(d);
        for (int k = 0; k < 3; ++k) d->update(f.g);
        EXPECT_TRUE(f.live_particles().empty());
        f.g.clear_world();
        // Bursts and rings of the ghost, pieces of the ash: the explosion runs its 6 frames.
        particle_explosion boom;
        boom.particle_type = ghost;
        boom.interval = 1;
        boom.duration = 6;
        boom.debris_type = ash;
        boom.debris_count = 3;
        boom.shockwave_type = ghost;
        boom.shockwave_count = 8;
        boom.set_off(f.g, 400 << 8, 300 << 8, 40, 20);
        int frames = 0;
        while (f.g.explosions.used() > 0 && frames < 20) {
            f.update_world();
            ++frames;
        }
        EXPECT_EQ(frames, 6);
        EXPECT_TRUE(f.live_particles().empty());
        EXPECT_TRUE(f.live_debris().empty());
        EXPECT_EQ(free_elements(particle_pool), particles);
        EXPECT_EQ(free_elements(debris_pool), pieces);
        // The same explosion with usable types shows its bursts.
        boom.particle_type = spark;
        boom.set_off(f.g, 400 << 8, 300 << 8, 40, 20);
        f.update_world();
        EXPECT_FALSE(f.live_particles().empty());
        f.g.clear_world();
    }
}

TEST(Particles, LiveForOnePlayOfTheirAnimation) {
    combat_fixture f;
    f.read(f.g.particle_types, "start_particle_type name p start_animation sprite spark length 1 seq 1 1 3 "
                               "end_animation end_particle_type");
    particle model;
    model.type = 0;
    model.dx = 256;
    model.dy = -512;
    model.x = 99 << 8; // the template's position is replaced by the spawn's
    const int free_before = free_elements(particle_pool);
    model.spawn(f.g, 10 << 8, 20 << 8);
    auto live = f.live_particles();
    ASSERT_EQ(live.size(), 1u);
    particle *p = live[0];
    EXPECT_EQ(p->x, 10 << 8);
    EXPECT_EQ(p->player.sprite, f.spark_sprite);
    EXPECT_EQ(p->player.phase, 1);
    for (int k = 1; k <= 3; ++k) {
        ASSERT_EQ(f.live_particles().size(), 1u) << "alive before update " << k;
        p->update(f.g);
    }
    EXPECT_TRUE(f.live_particles().empty()) << "removed in its third update";
    EXPECT_EQ(free_elements(particle_pool), free_before);
    // A template of type -1 takes nothing from the pool.
    particle none;
    none.spawn(f.g, 0, 0);
    EXPECT_EQ(free_elements(particle_pool), free_before);
    EXPECT_TRUE(f.live_particles().empty());
}

TEST(Particles, DrawnCentredOnWholeRowsWithoutSmoothScrolling) {
    combat_fixture f;
    f.particle_type_of("p");
    for (int smooth : {1, 0}) {
        f.g.options.smooth_scroll = smooth;
        particle *p = particle::make(f.g, 0, 100 << 8, (200 << 8) + 77, 0, 0);
        ASSERT_NE(p, nullptr);
        f.screen->calls.clear();
        p->draw(f.g, 600 << 8);
        const auto drawn = f.screen->of("draw_sprite");
        ASSERT_EQ(drawn.size(), 1u);
        // 4 x 4: the corner 2 left of and 2 above the centre; 600 - 202.3 = 397.7 rows.
        EXPECT_EQ(drawn[0].args, (std::vector<int64_t>{98, 397, smooth ? 256 - 77 : 0}));
        delete p;
    }
}

TEST(Debris, DropsTrailParticlesOnlyWithTheFlamesDetail) {
    combat_fixture f;
    f.particle_type_of("flame", 50);
    f.debris_type_of("bolt", "flame", 2, 100);
    debris *d = new debris;
    d->start(f.g, 0, 0, 0);
    d->dx = 512;
    f.g.add_debris(d);
    EXPECT_EQ(d->player.sprite, f.chunk_sprite);
    for (int k = 0; k < 6; ++k) d->update(f.g);
    auto trail = f.live_particles();
    ASSERT_EQ(trail.size(), 3u) << "every second update";
    EXPECT_EQ(trail[0]->x, 1024) << "at the piece's new position";
    EXPECT_EQ(trail[0]->dx, 0) << "the trail's velocity stays 0";
    f.g.options.detail_flags &= ~detail_flames;
    for (int k = 0; k < 5; ++k) d->update(f.g);
    EXPECT_EQ(f.live_particles().size(), 3u);
    // The counter went on: the first update with the flag set again drops one at once.
    f.g.options.detail_flags |= detail_flames;
    d->update(f.g);
    EXPECT_EQ(f.live_particles().size(), 4u);
    f.g.clear_world();
}

TEST(Debris, RemovedAtTheEndOfItsAnimation) {
    combat_fixture f;
    f.particle_type_of("flame");
    f.debris_type_of("bolt", "flame", 2, 2); // two phases of two frames
    debris *d = new debris;
    d->start(f.g, 0, 0, 0);
    f.g.add_debris(d);
    for (int k = 0; k < 3; ++k) d->update(f.g);
    EXPECT_EQ(f.live_debris().size(), 1u);
    d->update(f.g);
    EXPECT_TRUE(f.live_debris().empty());
    f.g.clear_world();
}

TEST(Smoke, ThickensAsTheOwnerIsDamaged) {
    // Count 5, period 10, one owner: which frames release, and how many.
    const struct {
        int percent;
        int frames_between, particles;
    } cases[] = {
        {0, 1, 5}, {-20, 1, 5}, {50, 6, 3}, {99, 10, 1}, {100, 0, 0},
    };
    for (const auto &c : cases) {
        combat_fixture f;
        f.particle_type_of("puff", 100);
        smoke_emitter smoke;
        smoke.particle_type = 0;
        smoke.count = 5;
        smoke.period = 10;
        smoke.dy = 128;
        const bitmap *frame = &f.g.sprites[f.shot_sprite]->phases[0]; // 8 x 16
        std::vector<int> released;
        for (int frame_no = 1; frame_no <= 30; ++frame_no) {
            const size_t before = f.live_particles().size();
            smoke.emit(f.g, frame, 400 << 8, 300 << 8, c.percent);
            if (f.live_particles().size() > before)
                released.push_back(int(f.live_particles().size() - before));
        }
        const int expected_releases = c.frames_between ? 30 / c.frames_between : 0;
        ASSERT_EQ(int(released.size()), expected_releases) << c.percent;
        for (int n : released) EXPECT_EQ(n, c.particles) << c.percent;
        // Within the middle two thirds of the frame (5 x 10 pixels), moving with the emitter.
        for (particle *p : f.live_particles()) {
            EXPECT_LE(std::abs(p->x - (400 << 8)), 3 << 8);
            EXPECT_LE(std::abs(p->y - (300 << 8)), 5 << 8);
            EXPECT_EQ(p->dy, 128);
        }
        f.g.clear_world();
    }
}

TEST(Smoke, NothingWithoutTheDetailAndPeriodZeroReleasesEveryFrame) {
    combat_fixture f;
    f.particle_type_of("puff", 100);
    smoke_emitter smoke;
    smoke.particle_type = 0;
    smoke.count = 3;
    smoke.period = 0; // no spacing: every frame, as a period of 1
    f.g.options.detail_flags = detail_flames | detail_debris;
    for (int k = 0; k < 4; ++k) smoke.emit(f.g, nullptr, 0, 0, 50);
    EXPECT_TRUE(f.live_particles().empty());
    f.g.options.detail_flags = detail_smoke;
    for (int k = 0; k < 4; ++k) smoke.emit(f.g, nullptr, 0, 0, 50);
    EXPECT_EQ(f.live_particles().size(), 8u) << "min(50 x 3 / 100 + 1, 3) = 2 a frame";
    f.g.clear_world();
}

namespace {

// An explosion of burst particles "burst", debris "bolt" and the ring "ring", made live at the
// centre (400, 300) over a 40 x 20 area.
struct explosion_fixture : combat_fixture {
    explicit explosion_fixture(double scale = 1.0) : combat_fixture(scale) {
        particle_type_of("burst", 100);
        particle_type_of("ring", 100);
        particle_type_of("flame", 100);
        debris_type_of("bolt", "flame", 2, 100);
    }
    particle_explosion make(int interval, int duration, int debris_count, int ring_count) {
        particle_explosion e;
        e.particle_type = 0;
        e.interval = interval;
        e.duration = duration;
        e.debris_type = 0;
        e.debris_count = debris_count;
        e.shockwave_type = 1;
        e.shockwave_count = ring_count;
        return e;
    }
    // The live explosion after set_off; runs it until it leaves its table. The particles of
    // each update, by type, are counted.
    std::vector<int> run(const particle_explosion &model, std::vector<int> *ring = nullptr) {
        model.set_off(g, 400 << 8, 300 << 8, 40, 20);
        std::vector<int> bursts;
        for (int age = 0; age < 100 && g.explosions.used() > 0; ++age) {
            const size_t before = live_particles().size();
            g.explosions.slots[0]->update(g);
            int burst_count = 0, ring_count = 0;
            const auto all = live_particles();
            for (size_t k = before; k < all.size(); ++k) (all[k]->type == 0 ? burst_count : ring_count)++;
            for (int k = 0; k < burst_count; ++k) bursts.push_back(age);
            if (ring) ring->push_back(ring_count);
        }
        return bursts;
    }
};

} // namespace

TEST(Explosions, BurstsOnEveryIntervalOverTheDeadObjectsArea) {
    explosion_fixture f;
    const auto bursts = f.run(f.make(4, 20, 0, 0));
    EXPECT_EQ(bursts, (std::vector<int>{0, 4, 8, 12, 16}));
    EXPECT_EQ(f.g.explosions.used(), 0) << "gone in the update its age reached 20";
    for (particle *p : f.live_particles()) {
        EXPECT_LE(std::abs(p->x - (400 << 8)), 20 << 8);
        EXPECT_LE(std::abs(p->y - (300 << 8)), 10 << 8);
        EXPECT_EQ(p->dx, 0);
    }
    f.g.clear_world();
    // Interval 1, duration 1: one burst at the very centre in its only update.
    EXPECT_EQ(f.run(f.make(1, 1, 0, 0)), (std::vector<int>{0}));
    ASSERT_EQ(f.live_particles().size(), 1u);
    EXPECT_EQ(f.live_particles()[0]->x, 400 << 8);
    EXPECT_EQ(f.live_particles()[0]->y, 300 << 8);
    f.g.clear_world();
    // An interval of 0 bursts every frame, as 1 does.
    EXPECT_EQ(f.run(f.make(0, 3, 0, 0)), (std::vector<int>{0, 1, 2}));
    f.g.clear_world();
}

TEST(Explosions, ShockwaveRingLeavesTheCentreAtAboutEightPixelsAFrame) {
    // f = 2040 x scale, steps of 6.28 / count (a little short of a full turn), truncated.
    const struct {
        double scale;
        std::vector<std::pair<int, int>> velocities;
    } cases[] = {
        {1.0, {{2040, 0}, {1, 2039}, {-2039, 3}, {-4, -2039}}},
        {0.5, {{1020, 0}, {0, 1019}, {-1019, 1}, {-2, -1019}}},
    };
    for (const auto &c : cases) {
        explosion_fixture f(c.scale);
        std::vector<int> ring;
        f.run(f.make(10, 10, 0, 4), &ring);
        EXPECT_EQ(ring, (std::vector<int>{4, 0, 0, 0, 0, 0, 0, 0, 0, 0})) << "only in its first update";
        std::vector<std::pair<int, int>> velocities;
        for (particle *p : f.live_particles())
            if (p->type == 1) velocities.push_back({p->dx, p->dy});
        EXPECT_EQ(velocities, c.velocities) << c.scale;
        f.g.clear_world();
    }
}

TEST(Explosions, DebrisFlungAtBetweenOneAndTwiceTheBaseSpeed) {
    explosion_fixture f;
    f.run(f.make(1, 1, 6, 0));
    const auto pieces = f.live_debris();
    ASSERT_EQ(pieces.size(), 6u);
    for (debris *d : pieces) {
        const double speed = std::sqrt(double(d->dx) * d->dx + double(d->dy) * d->dy);
        if (speed == 0) continue; // both picks 0: no direction
        EXPECT_GE(speed, 768 - 2);
        EXPECT_LE(speed, 2 * 768 + 2);
        EXPECT_EQ(d->x, 400 << 8) << "from the burst particle, at the centre for a single burst";
        EXPECT_EQ(d->player.sprite, f.chunk_sprite);
    }
    f.g.clear_world();
    // A zero-width area gives every piece velocity 0.
    particle_explosion model = f.make(1, 1, 3, 0);
    model.set_off(f.g, 0, 0, 0, 0);
    f.g.explosions.slots[0]->update(f.g);
    for (debris *d : f.live_debris()) {
        EXPECT_EQ(d->dx, 0);
        EXPECT_EQ(d->dy, 0);
    }
    f.g.clear_world();
}

TEST(Explosions, DetailFlagsLeaveOnlyTheBursts) {
    explosion_fixture f;
    f.g.options.detail_flags = detail_smoke | detail_flames | detail_projectiles;
    f.run(f.make(2, 4, 5, 8));
    EXPECT_TRUE(f.live_debris().empty());
    EXPECT_EQ(f.live_particles().size(), 2u);
    for (particle *p : f.live_particles()) EXPECT_EQ(p->type, 0);
    f.g.clear_world();
}

TEST(Explosions, ATemplateWithoutParticleTypeOrPoolRoomMakesNothing) {
    explosion_fixture f;
    particle_explosion none = f.make(1, 1, 0, 0);
    none.particle_type = -1;
    none.set_off(f.g, 0, 0, 10, 10);
    EXPECT_EQ(f.g.explosions.used(), 0);
    pool_drain drain(explosion_pool, 0);
    f.make(1, 1, 0, 0).set_off(f.g, 0, 0, 10, 10);
    EXPECT_EQ(f.g.explosions.used(), 0);
}

TEST(Explosions, PoolsAreFullAgainAfterTheWorldIsCleared) {
    explosion_fixture f;
    const int particles = free_elements(particle_pool), pieces = free_elements(debris_pool),
              explosions = free_elements(explosion_pool);
    // More than the pools hold: the extra particles, pieces and explosions are dropped.
    for (int k = 0; k < 200; ++k) f.make(2, 30, 4, 16).set_off(f.g, (k % 800) << 8, 300 << 8, 50, 50);
    EXPECT_EQ(f.g.explosions.used(), explosion_slots);
    for (int frame = 0; frame < 10; ++frame) f.update_world();
    EXPECT_EQ(free_elements(particle_pool), 0);
    EXPECT_EQ(free_elements(debris_pool), 0);
    f.g.clear_world();
    EXPECT_EQ(free_elements(particle_pool), particles);
    EXPECT_EQ(free_elements(debris_pool), pieces);
    EXPECT_EQ(free_elements(explosion_pool), explosions);
}
