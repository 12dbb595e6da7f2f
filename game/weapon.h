// Weapons and projectiles: the weapon type read from a start_weapon_type block with its list of
// projectile templates, the small weapon record every shooter holds, and the live projectile.
// Templates and live projectiles share one layout and both are projectile_pool elements; each
// may carry a trail particle (a particle_pool element) that it owns.
#pragma once

#include "game/content_name.h"
#include "game/pool_record.h"

#include <cstdint>

struct game;
struct particle;
struct bitmap;
class pack_istream;

constexpr int weapon_flag_homing = 1;
constexpr int weapon_flag_directional = 2;
constexpr int weapon_flag_aiming = 4;
constexpr int weapon_charge_unlimited = -2;
constexpr int weapon_charge_empty = -1;
constexpr int replacement_name_size = 16;
constexpr int projectile_owner_enemy = 0; // fired by an enemy, a boss or a boss part
constexpr int projectile_owner_player = 1;

struct projectile : pool_record<projectile_pool> {
    int32_t type = 0;       // weapon type index (set when fired)
    int32_t x = 0, y = 0;   // 24.8; in a template the offset from the shooter
    int32_t dx = 0, dy = 0; // 24.8 per frame
    int32_t sprite = 0;     // sprite index; phase 0 is drawn and tested
    int32_t owner = projectile_owner_enemy;
    particle *trail = nullptr; // owned particle_pool element (template or live copy), or none
    int32_t trail_period = 4;
    int32_t trail_countdown = 0;
    int32_t blur_count = 0;     // motion-blur ghosts, 0 = none
    int32_t blur_fade = 192;    // opacity factor of the first ghost, 0..255
    int32_t blur_spacing = 256; // 1/256 of one frame's travel
    int32_t age = 0;            // frames since firing

    // One frame: age, homing turn, move, removal off screen or when too old, trail particles.
    void update(game &g);
    void draw(game &g, int view);
    // The motion-blur ghosts behind the projectile, starting one step back from (x0, y0) (the
    // top-left corner of a plain shot, the centre of a directional one); detail flag 16 only.
    void draw_blur(game &g, int x0, int y0, int view);
    // The top-left corner (24.8) of phase 0 of its sprite into left, top; the phase, or null
    // when the sprite has none (left, top are then the position itself).
    const bitmap *top_left(const game &g, int &left, int &top) const;
    // The damage it does: hit_points of its weapon type, 0 for a type outside the list.
    int damage(const game &g) const;
};

struct weapon_type {
    int32_t sprite = -1; // picture on the player's ship
    int32_t sprite_phase = 0;
    int32_t offset_x = 0, offset_y = 0; // pixels, scaled, y up
    int32_t hud_sprite = -1;
    int32_t hud_sprite_phase = 0;
    char replacement[replacement_name_size] = {};
    projectile **templates; // owned null-terminated list of projectile_pool elements
    int32_t recharge_period = 0;
    int32_t max_charge = weapon_charge_unlimited;
    int32_t hit_points = 25;
    int32_t flags = 0;
    int32_t sounds[2] = {-1, -1}; // 0 at every shot, 1 when the charge runs out
    double speed = 2.0;           // pixels per frame of aimed and homing projectiles
    int32_t max_age = 50;         // frames a homing projectile lives
    char name[content_name_size] = {};

    weapon_type();
    // Returns every template's trail to particle_pool and the template to projectile_pool.
    ~weapon_type();
    weapon_type(const weapon_type &) = delete;
    weapon_type &operator=(const weapon_type &) = delete;

    // The block after `start_weapon_type` up to `end_weapon_type`; 1, or 0 after a message.
    int load(game &g, pack_istream &in, char **error);
};

struct weapon {
    int32_t type = 0;      // weapon type index
    int32_t countdown = 0; // recharge, frames
    int32_t charge = weapon_charge_unlimited;

    // Called by its holder once per frame while firing, with the shooter's 24.8 position and
    // owner projectile_owner_player or projectile_owner_enemy; 1 when it fired. Every template
    // of the type becomes a live projectile, then the type's sound plays and the recharge and
    // charge are counted; an empty weapon (charge -1) never fires.
    int fire(game &g, int x, int y, int owner);
    // The recharge of a weapon of that type index fired with owner 0 (enemies, bosses, boss
    // parts): ((recharge_period << 8) / multiplier) x 2 at the current difficulty; 0 for a type
    // outside the list.
    static int recharge_period(const game &g, int type);
};

// The weapon type of that index, or null outside the list.
const weapon_type *weapon_type_at(const game &g, int index);
// The index of the first weapon type named name (whole, case-sensitive), or -1; no message, as
// each block that names weapon types words its own.
int find_weapon_type(const game &g, const char *name);

// `weapon_type` name in an enemy or boss block: the index of the first weapon type of that name
// appended to an owned array of count indices; 0 after "Weapon type not found: %s\n".
int read_weapon_type_line(int32_t *&types, int32_t &count, const game &g, pack_istream &in, char **error);
// The weapons of an enemy, boss or boss part: one per weapon type index, unlimited charge. Staggered
// weapons start at a random point of their recharge (0 .. weapon::recharge_period), so that a
// crowd of shooters does not open fire in one frame; others are ready at once. Null for count < 1.
weapon *make_weapons(const game &g, const int32_t *types, int count, bool staggered);

// Gives a projectile (live or template) and the trail particle it owns back to their pools.
void release_projectile(projectile *p);
