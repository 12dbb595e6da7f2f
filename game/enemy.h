// Enemies: the enemy type read from a start_enemy_type block, and the live enemy that an attack
// wave puts into the enemy table.
#pragma once

#include "game/animation.h"
#include "game/content_name.h"
#include "game/explosion.h"
#include "game/particle.h"
#include "game/pool_record.h"

#include <cstdint>

struct game;
struct bitmap;
struct weapon;
struct projectile;
class pack_istream;

constexpr int enemy_flag_air = 1;
constexpr int enemy_flag_ground = 2;
constexpr int enemy_flag_targeting = 4;
constexpr int enemy_flag_directional = 8;
constexpr int enemy_flag_npc = 16;
constexpr int enemy_animation_count = 4; // entering, flying, leaving, dying
constexpr int enemy_state_entering = 0, enemy_state_flying = 1, enemy_state_leaving = 2,
              enemy_state_dying = 3;     // the slot of the enemy's animation player
constexpr int enemy_ground_margin = 200; // pixels below the screen at which a ground enemy leaves
constexpr int layer_key_step = 256;      // draw keys of one layer lie in layer * 256 .. + 255

struct enemy_type {
    animation *animations[enemy_animation_count] = {}; // owned
    smoke_emitter smoke;
    particle_explosion explosion;    // template
    particle hit_particle;           // template
    int32_t sounds[2] = {-1, -1};    // 1 is played when the enemy is killed
    int32_t *weapon_types = nullptr; // owned, weapon_type_count entries
    int32_t weapon_type_count = 0;
    int32_t strength = 50; // health at difficulty multiplier 256
    int32_t points = 100;  // score at difficulty multiplier 256
    int32_t flags = 0;
    int32_t base_sprite = -1; // picture under a ground enemy
    int32_t base_sprite_phase = 0;
    int32_t delta_x = 0, delta_y = 0; // pixels, scaled
    int32_t layer = 0;                // first draw key: the `layer` value times 256
    char name[content_name_size] = {};

    enemy_type() = default;
    ~enemy_type();
    enemy_type(const enemy_type &) = delete;
    enemy_type &operator=(const enemy_type &) = delete;

    // The block after `start_enemy_type` up to `end_enemy_type`; 1, or 0 after a message. All
    // four animations must be given (an empty one is an animation that shows nothing).
    int load(game &g, pack_istream &in, char **error);
};

struct enemy : pool_record<enemy_pool> {
    int32_t type = 0;                   // enemy type index
    int32_t wave_type = 0;              // attack wave type index: path or formation speed, shutdown age
    int32_t x = 0, y = 0;               // 24.8
    int32_t offset_x = 0, offset_y = 0; // added to every path sample
    int32_t age = 0;                    // frames flown; also the path sample index
    animation_player player;            // its slot is the enemy's state
    weapon *weapons = nullptr;          // owned new[] array
    int32_t weapon_count = 0;
    int32_t health = 0;
    int32_t draw_key = 0; // unique among the live enemies, set by game::add_enemy

    // Weapons from the type's weapon type list: unlimited charge, a random first countdown.
    void init_weapons(game &g);
    // One frame: animation and the state it gives, leaving (ground: below the screen; air: at
    // the wave's shutdown age), smoke by damage, the move along the path or the formation, fire.
    void update(game &g);
    void draw(game &g, int view);
    void draw_shadow(game &g, int view);
    // A shot of the player: 1 when it hit (pixel-exact, on screen only); it costs health and kills
    // at 0. An npc, a leaving and a dying enemy are never hit.
    int hit_by_shot(game &g, projectile &shot);
    // Dying from now on: its explosion, its death sound and the points of the kill. Nothing for an
    // enemy already leaving or dying.
    void kill(game &g);
    // The top-left corner (24.8) of its current frame into left, top; the frame, or null when it
    // has none (left, top are then its position).
    const bitmap *top_left(const game &g, int &left, int &top) const;
};
