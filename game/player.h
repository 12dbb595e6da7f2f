// The player's ship: one record in the game object, read from the `start_player` block of
// gamefile.txt and reused from game to game. It is placed at the bottom of the screen when a
// level or a life begins, kept inside the screen after every move, fires its weapons (an empty
// one hands over to an owned spare of the same replacement group), takes shots and contacts on
// its shield, weapons and body, dies, loses a life and comes back.
//
// Positions are 24.8 fixed point with y growing upward; the screen row of a world y is
// (view - y) >> 8, the view being the game's scroll position.
#pragma once

#include "game/animation.h"
#include "game/explosion.h"
#include "game/particle.h"

#include <cstdint>

struct game;
struct bitmap;
struct weapon;
struct projectile;
struct enemy;
struct bigboss;
class pack_istream;

constexpr int player_animation_count = 4; // the table of animation slots
constexpr int player_slot_flying = 0;
constexpr int player_slot_dying = 3;
constexpr int player_sound_count = 3;
enum player_sound { player_sound_comes_back = 0, player_sound_dies = 1, player_sound_hit = 2 };
// Slot flags, one word per weapon of the list.
constexpr int weapon_owned = 1;
constexpr int weapon_active = 4;
// What player::collide reports.
enum player_part {
    player_hit_shield = 0,
    player_hit_weapon = 1,
    player_hit_body = 2,
    player_hit_nothing = 3
};

struct player {
    animation animations[player_animation_count]; // slot 0 flying, slot 3 dying
    particle hit_particle;        // template spawned where a shot or contact hits the body or a weapon
    particle shield_hit_particle; // template spawned where the shield is hit
    smoke_emitter smoke;          // smokes more as the body is damaged
    particle_explosion explosion; // template set off when the ship dies
    int32_t sounds[player_sound_count] = {-1, -1, -1};
    int32_t lives = -1; // 0 or less: no ship in play (-1 outside a game)
    int32_t x = 0;      // 24.8, centre of the ship
    int32_t y = 0;      // 24.8, y grows upward
    int32_t score = 0;
    int32_t start_lives = 3;
    int32_t max_body = 2000;
    int32_t max_shield = 500;
    int32_t body = 0;
    int32_t shield = 0;
    int32_t invulnerable_period = 100; // frames after coming back
    int32_t invulnerable = 0;          // frames of invulnerability left
    weapon **weapons = nullptr;        // owned null-terminated list, in block order
    int32_t *slot_flags = nullptr;     // one flag word per weapon: weapon_owned | weapon_active
    animation_player anim;
    int32_t shield_sprite = 0; // sprite index and phase drawn over the ship while the shield holds
    int32_t shield_phase = 0;

    player();
    ~player();
    player(const player &) = delete;
    player &operator=(const player &) = delete;

    // The block after `start_player` up to `end_player`; 1, or 0 after appending a message.
    int load(game &g, pack_istream &in, char **error);
    // A new game: score 0, lives = start lives, then respawn.
    void reset(game &g);
    // The ship comes (back) into play: shield 0, full body, flying animation, only the first
    // weapon armed, placed at the start, homing shots removed, invulnerable, sound 0.
    void respawn(game &g);
    // Horizontally centred, its current phase's height above the bottom edge; the pointer follows.
    void start_position(game &g);
    // Once per frame in play: the animation, the end of the dying sequence, smoke, invulnerability.
    void update_animation(game &g);
    // Every active weapon fires (not while dying); an empty one hands over to an owned spare.
    void fire(game &g);
    // Keeps the ship's current phase inside the screen, then moves the pointer to it.
    void clamp_to_screen(game &g);
    // An enemy projectile: 1 when it hit the ship (the caller removes it), else 0.
    int hit_by_shot(game &g, const projectile &shot);
    // 1 when the enemy or the boss touched the ship.
    int touch_enemy(game &g, enemy &e);
    int touch_bigboss(game &g, bigboss &b);
    // The ship against another image at (ix, iy), turned to face (dx, dy) when rotated.
    player_part collide(const game &g, const bitmap *image, int ix, int iy, int dx, int dy,
                        int rotated) const;
    // One key step away from what was touched at (ox, oy), clamped to the screen.
    void push_back(game &g, int ox, int oy);
    void die(game &g);
    // The top-left corner (24.8) of the current phase into x, y; the phase, or null when the
    // ship has no drawable phase (x, y are then left as they were).
    const bitmap *top_left(const game &g, int &x, int &y) const;
    // The ship (translucent while invulnerable), its weapons' pictures and the shield.
    void draw(game &g, int view);
    // The shadow of the current phase, trunc(24 x scale) pixels right of and below the ship.
    void draw_shadow(game &g, int view);
    // Deletes every weapon and the slot flags; an empty weapon list remains.
    void clear_weapons();

    int dying() const { return anim.slot == player_slot_dying; }
    int weapon_count() const;
    // Body and shield in percent of their maximum, for the smoke and the display's bars; a
    // maximum of 0 or less reads as a full body and an empty shield (nothing divides by it).
    int body_percent() const;
    int shield_percent() const;
};
