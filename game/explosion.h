// The two effect generators embedded in enemy, boss part, boss and player records: the smoke
// emitter, which smokes more the more damaged its owner is, and the particle explosion, whose
// template is copied into an explosion_pool element when its owner dies and then runs in the
// explosion table until its duration has passed.
#pragma once

#include "game/pool_record.h"

#include <cstdint>

struct game;
struct bitmap;
class pack_istream;

struct smoke_emitter {
    int32_t particle_type = -1; // -1: no smoke
    int32_t dx = 0, dy = 0;     // 24.8 per frame, velocity of every smoke particle
    int32_t count = 0;          // particles per release at full damage
    int32_t period = 0;         // frames between releases when barely damaged
    int32_t counter = 0;        // frames counted; shared by every live owner of one type

    // The five values after `smoking`: particle type name, dx, dy (pixels per frame), count,
    // period. 1, or 0 after appending a message.
    int load(game &g, pack_istream &in, char **error);
    // Once per frame from the owner: smoke for its current frame (may be null) at (x, y), percent
    // its health in percent of its full health (100: undamaged, no smoke). Detail flag 1 only.
    void emit(game &g, const bitmap *frame, int x, int y, int percent);
};

// An owner's health in percent of its full health, for smoke_emitter::emit; a full health of 0
// or less (a strength scaled down to nothing) reads as undamaged.
int health_percent(int64_t health, int64_t full);

struct particle_explosion : pool_record<explosion_pool> {
    int32_t particle_type = -1;    // burst particles
    int32_t x = 0, y = 0;          // centre, 24.8 (set when made live)
    int32_t width = 0, height = 0; // pixels: the area bursts and debris spread over
    int32_t interval = 1;          // frames between bursts
    int32_t duration = 1;          // frames the explosion lives
    int32_t age = 0;               // frames run
    int32_t debris_type = -1;
    int32_t debris_count = 0; // pieces per burst
    int32_t shockwave_type = -1;
    int32_t shockwave_count = 0; // particles in the ring

    // The seven values after `explosion`: particle type, interval, duration, debris type, debris
    // count, shockwave particle type, shockwave count. 1, or 0 after appending a message.
    int load(game &g, pack_istream &in, char **error);
    // Used as a template: a live copy at the 24.8 centre (x, y), spread over width x height
    // pixels, in the explosion table. Nothing when the template's particle type is -1 or the
    // explosion pool is empty.
    void set_off(game &g, int x, int y, int width, int height) const;
    // One frame of a live explosion: the shockwave ring at age 0 (detail flag 8), a burst
    // particle with its debris (detail flag 4) every interval, removed once its duration has run.
    void update(game &g);
};
