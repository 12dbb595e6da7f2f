// Particles and debris: particle types (a named animation), the live particle that drifts while
// its animation plays once, debris types with their trail, and the live debris piece. A particle
// record also serves as a template: the spawners copy its type, offset and velocity.
#pragma once

#include "game/animation.h"
#include "game/content_name.h"
#include "game/pool_record.h"

#include <cstdint>

struct game;
class pack_istream;

struct particle_type {
    animation *anim = nullptr; // owned; null until loaded
    char name[content_name_size] = {};

    particle_type() = default;
    ~particle_type() { delete anim; }
    particle_type(const particle_type &) = delete;
    particle_type &operator=(const particle_type &) = delete;

    // The block after `start_particle_type` up to `end_particle_type`; 1, or 0 after a message.
    int load(game &g, pack_istream &in, char **error);
};

struct particle : pool_record<particle_pool> {
    int32_t type = -1;      // particle type index; -1 spawns nothing
    int32_t x = 0, y = 0;   // 24.8, y upward
    int32_t dx = 0, dy = 0; // 24.8 per frame
    animation_player player;

    // Moves, steps the animation; removed from the table when the animation has played once.
    void update(game &g);
    void draw(game &g, int view);
    // Used as a template: a new particle of this type at (x, y) with this velocity, its
    // animation started, in the particle table. A template of type -1 spawns nothing.
    void spawn(game &g, int x, int y) const;
    // A new particle of particle type `type` at (x, y) moving (dx, dy), its animation started,
    // not yet in the table (the caller adds it with game::add_particle). Null for type -1, a
    // type outside the list, a type whose animation holds no sequence, or an empty pool.
    static particle *make(const game &g, int type, int x, int y, int dx, int dy);
};

struct debris_type {
    particle trail;            // only its type is read; offset and velocity stay 0
    int32_t trail_period = 2;  // frames between two trail particles
    animation *anim = nullptr; // owned
    char name[content_name_size] = {};

    debris_type() = default;
    ~debris_type() { delete anim; }
    debris_type(const debris_type &) = delete;
    debris_type &operator=(const debris_type &) = delete;

    // The block after `start_debris_type` up to `end_debris_type`; 1, or 0 after a message.
    int load(game &g, pack_istream &in, char **error);
};

struct debris : pool_record<debris_pool> {
    int32_t type = -1;
    int32_t x = 0, y = 0;
    int32_t dx = 0, dy = 0;
    int32_t trail_counter = 0; // frames since the last trail particle
    animation_player player;

    // Type and position, the debris type's animation started; the caller sets the velocity.
    void start(const game &g, int type, int x, int y);
    // A new piece of debris type `type` at (x, y), started, not yet in the table. Null for a type
    // outside the list, a type whose animation holds no sequence, or an empty pool.
    static debris *make(const game &g, int type, int x, int y);
    // Moves, drops a trail particle every trail period (detail flag 2), steps the animation;
    // removed from the table when the animation has played once.
    void update(game &g);
    void draw(game &g, int view);
};

// Draws a sprite's phase centred on the 24.8 position (x, y) with the view (the scroll position)
// at the top screen row; a phase that is not loaded draws nothing.
void draw_centred_frame(game &g, int sprite_index, int phase, int x, int y, int view);
