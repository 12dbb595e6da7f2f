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

    // The block after `start_bigboss_part_type` up to `end_bigboss_part_type`; 1, or 0 after a
    // message. Both animations must be given.
    int load(game &g, pack_istream &in, char **error);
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

    // The block after `start_bigboss_type` up to `end_bigboss_type`; 1, or 0 after a message.
    // Part types are named from the boss part types loaded above.
    int load(game &g, pack_istream &in, char **error);
};

struct bigboss;

struct bigboss_part {
    int32_t part_type = 0;
    int32_t x = 0, y = 0; // pixels, copied from the boss type's part list
    int32_t state = 0;    // 0 alive, 1 dying, 2 destroyed
    animation_player player;
    weapon *weapons = nullptr; // owned new[] array
    int32_t health = 0;
    int32_t hit_flash = 0; // frames
    int32_t dying_counter = 0;

    // Alive at full strength, its alive animation started, its weapons ready to fire at once.
    void start(game &g);
    // Animation, the dying count, and while alive its weapons and smoke.
    void update(game &g, const bigboss &boss);
    void draw(game &g, int view, const bigboss &boss);
    void draw_shadow(game &g, int view, const bigboss &boss) const;
    int hit_by_shot(game &g, projectile &shot, const bigboss &boss); // 1 when the shot hit
    // Its centre in the world (24.8): the boss's centre moved by the part's offset.
    void position(const bigboss &boss, int &wx, int &wy) const;
};

constexpr int bigboss_roam_samples = 100; // frames of one roaming segment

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

    // A boss of that type index with its parts and weapons, at the 24.8 centre (x, y), entering;
    // its arrival sound played. Null for an index outside the boss type list or a type whose
    // alive animation holds no sequence. The caller adds it to the world with game::add_bigboss.
    static bigboss *create(game &g, int type_index, int x, int y);

    // One frame: animation (removed once the dying one ends), entering or roaming unless dying
    // or holding still for a dying part, smoke, the parts, the body's weapons.
    void update(game &g);
    void draw(game &g, int view);
    void draw_shadow(game &g, int view);
    // A shot of the player: only the last living part can be hit, the body once none is left.
    int hit_by_shot(game &g, projectile &shot); // 1 when the shot hit
    // The box, in screen pixels around the body's centre (left and top negative), that holds the
    // body's and every part's current frame, its bottom moved out by half its height so that
    // roaming keeps the boss in the upper part of the screen.
    void parts_bounds(const game &g, int64_t &left, int64_t &right, int64_t &top, int64_t &bottom) const;
    // True when the body's and every part's current frame lie inside the screen.
    bool fully_on_screen(const game &g) const;
    // True when no current frame reaches above the top edge: coming further down brings no more
    // of the boss into view.
    bool below_top_edge(const game &g) const;

  private:
    void move(game &g);
    void next_segment(game &g);
    void die(game &g);
};
