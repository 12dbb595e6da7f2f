// A game object for the combat tests: the ship fixture's screen, sound and sprites, the pools
// sized, and particle, debris and weapon types read from their blocks as the master loader hands
// them over. Every test starts from full pools and can check that it ends with them full again.
#pragma once

#include "core/object_pool.h"
#include "game/explosion.h"
#include "game/particle.h"
#include "game/weapon.h"
#include "tests/game/ship_fixture.h"
#include "tests/support/pool_accounting.h"

#include <string>
#include <vector>

// Takes elements of a pool until only `left` are free; gives them back when it goes.
struct pool_drain {
    object_pool &pool;
    std::vector<void *> taken;
    pool_drain(object_pool &p, int left) : pool(p) {
        while (free_elements(pool) > left) taken.push_back(pool.alloc());
    }
    ~pool_drain() {
        for (void *p : taken) pool.free(p);
    }
};

struct combat_fixture : ship_fixture {
    int spark_sprite, shot_sprite, chunk_sprite;

    explicit combat_fixture(double scale = 1.0) : ship_fixture(scale) {
        setup_pools();
        spark_sprite = add_sprite("spark", 4, 4, 3);
        shot_sprite = add_sprite("shot", 8, 16);
        chunk_sprite = add_sprite("chunk", 6, 6, 2);
        add_sound("pew");
        add_sound("click");
    }

    template <class T> T *read(T **&list, const std::string &block, std::string *error = nullptr) {
        T *t = append_to(list);
        return load(*t, block, error) == 1 ? t : nullptr;
    }
    // A particle type named name playing phases 0..2 of "spark", `frames` frames each.
    int particle_type_of(const char *name, int frames = 1) {
        const int n = ptrlist_length(g.particle_types);
        read(g.particle_types, std::string("start_particle_type name ") + name +
                                   " start_animation sprite spark length 3 seq 0 2 " +
                                   std::to_string(frames) + " end_animation end_particle_type");
        return n;
    }
    // A debris type of two "chunk" phases, `frames` frames each, with a trail.
    int debris_type_of(const char *name, const char *trail, int period, int frames = 5) {
        const int n = ptrlist_length(g.debris_types);
        read(g.debris_types, std::string("start_debris_type name ") + name +
                                 " start_animation sprite chunk length 2 seq 0 1 " + std::to_string(frames) +
                                 " end_animation particle " + trail + " " + std::to_string(period) +
                                 " end_debris_type");
        return n;
    }
    // A weapon type from its block (the start word first); its index, or -1.
    int weapon_type_of(const std::string &block, std::string *error = nullptr) {
        const int n = ptrlist_length(g.weapon_types);
        return read(g.weapon_types, block, error) ? n : -1;
    }
    // The player as a target: in play, flying, at (x, y) in pixels.
    void place_player(int x, int y) {
        g.player.lives = 3;
        g.player.anim.slot = player_slot_flying;
        g.player.x = x << 8;
        g.player.y = y << 8;
    }
    std::vector<projectile *> live_projectiles() const {
        std::vector<projectile *> out;
        for (projectile *p : g.projectiles.slots)
            if (p) out.push_back(p);
        return out;
    }
    std::vector<particle *> live_particles() const {
        std::vector<particle *> out;
        for (particle *p : g.particles.slots)
            if (p) out.push_back(p);
        return out;
    }
    std::vector<debris *> live_debris() const {
        std::vector<debris *> out;
        for (debris *d : g.debris_pieces.slots)
            if (d) out.push_back(d);
        return out;
    }
    // Runs one update of every projectile, explosion, debris piece and particle, in the order
    // of the frame pass.
    void update_world() { update_effects(g); }
};
