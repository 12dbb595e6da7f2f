// Bonuses: the bonus type read from a start_bonus_type block, the bonus generator of a level that
// releases one, and the live pick-up in the bonus table.
#pragma once

#include "game/animation.h"
#include "game/content_name.h"
#include "game/pool_record.h"

#include <cstdint>

struct game;
struct projectile;
struct bitmap;
class pack_istream;

enum bonus_kind {
    bonus_additional_weapon = 1,
    bonus_body_charger = 2,
    bonus_shield_charger = 4,
    bonus_weapon_charger = 8,
    bonus_additional_points = 16,
    bonus_extra_life = 32,
    bonus_all_enemy_kill = 64,
    bonus_death = 128,
};
constexpr int bonus_generator_armed = 1;
constexpr int bonus_sound_count = 3;       // comes into play, picked up, turned by a shot
constexpr int bonus_conversion_ticks = 20; // frames a shot bonus counts as points
constexpr int bonus_generator_fired = 2;

struct bonus_type {
    int32_t kind = 0;
    int32_t sounds[bonus_sound_count] = {-1, -1, -1};
    int32_t weapon_type = -1;  // additional weapon and weapon charger kinds: the weapon it hands out
    int32_t points = 0;        // the amount of the effect
    int32_t extra_modulo = 0;  // score step of an extra-life generator
    animation *anim = nullptr; // owned, one slot
    char name[content_name_size] = {};

    bonus_type() = default;
    ~bonus_type() { delete anim; }
    bonus_type(const bonus_type &) = delete;
    bonus_type &operator=(const bonus_type &) = delete;

    // The block after `start_bonus_type` up to `end_bonus_type`; 1, or 0 after a message.
    int load(game &g, pack_istream &in, char **error);
    // The kind's effect on the player, then sound 1 at the ship.
    void apply(game &g);
};

struct bonus_generator {
    int32_t type = 0;      // bonus type index
    int32_t trigger = 0;   // pixels, scaled
    int32_t threshold = 0; // last score step seen (extra-life generators)
    int32_t state = bonus_generator_armed;

    // The block after `start_bonus_generator` up to `end_bonus_generator`; 1, or 0 after a message.
    int load(game &g, pack_istream &in, char **error);
    // Each frame in play: a position generator fires once the scroll passes its trigger, an
    // extra-life generator each time the score passes another step while a life has been lost.
    void update(game &g);
    // One bonus of the generator's type, centred on the top edge of the screen, moving right;
    // none for a type whose animation holds no sequence.
    void spawn(game &g);
    // The level begins: armed again; an extra-life generator starts counting from the score.
    void reset(game &g);
};

struct bonus : pool_record<bonus_pool> {
    int32_t type = 0;                           // bonus type index
    int32_t x = 0, y = 0;                       // 24.8 centre, y upward
    int32_t dx = 0, sideways_speed = 0, dy = 0; // 24.8 per frame
    animation_player player;
    int32_t converted = 0;          // 1 while a shot has turned it into a points bonus
    int32_t conversion_counter = 0; // frames since the shot

    // The conversion back to its own type, the looping animation, the fall and the bounce
    // between the side edges; removed once below the screen.
    void update(game &g);
    void draw(game &g, int view);
    // 1 when the ship touched it: the effective type's effect is applied (the caller removes it).
    int pickup(game &g);
    // A player's shot: 1 when it hit, and the bonus counts as the first points type for 20 frames.
    int hit_by_shot(game &g, projectile &shot);
    int effective_type(const game &g) const;
    // The top-left corner of the current phase from the 24.8 centre; the phase image or null.
    const bitmap *top_left(const game &g, int &left, int &top) const;
};
