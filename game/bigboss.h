// Bosses: a body with destructible parts. Boss part types and boss types are content records;
// a live boss is allocated singly (not pooled) by its attack wave and owns its parts, their
// weapons, its own weapons and its roaming path.
#pragma once

#include "game/animation.h"
#include "game/content_name.h"
#include "game/explosion.h"
#include "game/particle.h"
#include "game/path.h"

#include <cstdint>

struct game;
struct weapon;
struct projectile;
class pack_istream;

constexpr int bigboss_animation_count = 2; // alive, dying (parts: alive, destroyed)

struct bigboss_part_type {
    animation *animations[bigboss_animation_count] = {}; // owned
    particle hit_particle;
    smoke_emitter smoke;
    int32_t sound = -1; // played when the part dies
    particle_explosion explosion;
    int32_t dying_length = 64;
    int32_t *weapon_types = nullptr; // owned
    int32_t weapon_type_count = 0;
    int32_t strength = 100; // health, not scaled by difficulty
    int32_t points = 100;
    char name[content_name_size] = {};

    bigboss_part_type() = default;
    ~bigboss_part_type();
    bigboss_part_type(const bigboss_part_type &) = delete;
    bigboss_part_type &operator=(const bigboss_part_type &) = delete;
};

struct bigboss_part_slot {
    int32_t part_type = 0;
    int32_t x = 0, y = 0; // pixels, scaled, from the body's centre, y up
};

struct bigboss_type {
    animation *animations[bigboss_animation_count] = {}; // owned
    smoke_emitter smoke;
    particle_explosion explosion;
    particle hit_particle;
    int32_t sounds[2] = {-1, -1};       // 0 when created, 1 when it dies
    bigboss_part_slot *parts = nullptr; // owned
    int32_t part_count = 0;
    int32_t *weapon_types = nullptr; // owned
    int32_t weapon_type_count = 0;
    int32_t points = 0;
    int32_t strength = 1000;
    char name[content_name_size] = {};

    bigboss_type() = default;
    ~bigboss_type();
    bigboss_type(const bigboss_type &) = delete;
    bigboss_type &operator=(const bigboss_type &) = delete;
};

struct bigboss_part {
    int32_t part_type = 0;
    int32_t x = 0, y = 0; // pixels, copied from the boss type's part list
    int32_t state = 0;    // 0 alive, 1 dying, 2 destroyed
    animation_player player;
    weapon *weapons = nullptr; // owned new[] array
    int32_t health = 0;
    int32_t hit_flash = 0; // frames
    int32_t dying_counter = 0;
};

struct bigboss {
    int32_t type = 0;     // boss type index
    int32_t x = 0, y = 0; // 24.8, the body's centre
    int32_t health = 0;
    int32_t hit_flash = 0;
    bigboss_part *parts = nullptr; // owned new[] array
    int32_t part_count = 0;
    weapon *weapons = nullptr; // owned new[] array, or none
    int32_t weapon_count = 0;
    animation_player player;        // slot 0 alive, 1 dying
    int32_t roam_x = 0, roam_y = 0; // 24.8 origin of the current roaming segment
    path roam;
    int32_t roam_step = -1; // -1 while entering, else the sample index 1 .. 100

    bigboss() = default;
    ~bigboss(); // the parts' weapon arrays, the part array, the weapon array; the path itself
    bigboss(const bigboss &) = delete;
    bigboss &operator=(const bigboss &) = delete;

    void update(game &g);
    void draw(game &g, int view);
    void draw_shadow(game &g, int view);
    int hit_by_shot(game &g, projectile &shot); // 1 when the shot hit
};
