// Weapon types own their projectile templates, and projectiles the trail particle they carry;
// both go back to their pools here. The weapon type block and its projectile list are read here.
#include "game/weapon.h"

#include "core/error_text.h"
#include "core/numeric.h"
#include "core/pack_istream.h"
#include "core/ptrlist.h"
#include "game/game.h"
#include "game/particle.h"

#include <cstring>

void release_projectile(projectile *p) {
    // After the pool is gone (its static destructor can run before the game object's at exit)
    // its elements went with it: there is nothing left to read or to give back.
    if (!p || !projectile_pool.block) return;
    delete p->trail;
    p->trail = nullptr;
    delete p;
}

weapon_type::weapon_type() : templates(new projectile *[1]()) {}

weapon_type::~weapon_type() {
    for (int i = 0; templates[i]; ++i) release_projectile(templates[i]);
    delete[] templates;
}

namespace {

// The latest template of the list, or null when there is none.
projectile *latest_template(projectile **templates) {
    const int n = ptrlist_length(templates);
    return n > 0 ? templates[n - 1] : nullptr;
}

// 24.8 from pixels, scaled; saturated so that a damaged number cannot overflow.
int32_t scaled_fixed(int pixels, double scale) {
    return saturate_int32(pixels * 256.0 * scale);
}

int32_t scaled(int value, double scale) {
    return saturate_int32(value * scale);
}

// The `start_projectiles` list: its words are read plainly (no comment rule).
int load_projectiles(weapon_type &t, game &g, pack_istream &in, char **error) {
    char word[token_buffer_size];
    for (;;) {
        in >> word;
        if (word[0] == 0 && in.eof())
            return append_error(error, "gamefile.txt ends inside start_projectiles.\n");
        if (std::strcmp(word, "end_projectiles") == 0) return 1;
        if (std::strcmp(word, "projectile") == 0) {
            int x = 0, y = 0, dx = 0, dy = 0;
            in >> x >> y >> dx >> dy >> word;
            projectile *p = new projectile;
            if (!p)
                return append_error(error, "Out of projectile slots during loading weapon type: %s\n",
                                    t.name);
            const int slot = ptrlist_append_index(t.templates);
            t.templates[slot] = p;
            p->x = scaled_fixed(x, g.scale);
            p->y = scaled_fixed(y, g.scale);
            p->dx = scaled(dx, g.scale);
            p->dy = scaled(dy, g.scale);
            p->sprite = g.find_sprite(word, error);
            if (p->sprite < 0) return 0;
        } else if (std::strcmp(word, "particle") == 0) {
            int x = 0, y = 0, dx = 0, dy = 0, period = 0;
            in >> x >> y >> dx >> dy >> word >> period;
            projectile *p = latest_template(t.templates);
            if (!p)
                return append_error(error, "Particle definition without projectile in weapon: %s.\n", t.name);
            // A second trail line replaces the first; the first goes back to its pool.
            delete p->trail;
            p->trail = new particle;
            if (!p->trail)
                return append_error(error, "Out of particle slots during loading weapon type: %s\n", t.name);
            p->trail->x = scaled_fixed(x, g.scale);
            p->trail->y = scaled_fixed(y, g.scale);
            p->trail->dx = scaled(dx, g.scale);
            p->trail->dy = scaled(dy, g.scale);
            p->trail->type = g.find_particle_type(word, error);
            if (p->trail->type < 0) return append_error(error, "Invalid particle type: %s.\n", word);
            p->trail_period = period;
        } else if (std::strcmp(word, "blur") == 0) {
            int count = 0, spacing = 0, fade = 0;
            in >> count >> spacing >> fade;
            projectile *p = latest_template(t.templates);
            if (!p)
                return append_error(
                    error, "Projectile motion blur definition without projectile in weapon: %s.\n", t.name);
            p->blur_count = count;
            p->blur_spacing = spacing;
            p->blur_fade = fade;
        }
    }
}

} // namespace

int weapon_type::load(game &g, pack_istream &in, char **error) {
    char word[token_buffer_size];
    for (;;) {
        read_token(word, in);
        if (word[0] == 0 && in.eof())
            return append_error(error, "gamefile.txt ends inside start_weapon_type.\n");
        if (std::strcmp(word, "end_weapon_type") == 0) return 1;
        if (std::strcmp(word, "name") == 0) {
            in >> name; // a longer name is cut to 63 characters
        } else if (std::strcmp(word, "sprite") == 0) {
            int x = 0, y = 0;
            in >> x >> y >> word >> sprite_phase;
            offset_x = scaled(x, g.scale);
            offset_y = scaled(y, g.scale);
            sprite = g.find_sprite(word, error);
            if (sprite < 0) return 0;
        } else if (std::strcmp(word, "hud_sprite") == 0) {
            in >> word >> hud_sprite_phase;
            hud_sprite = g.find_sprite(word, error);
            if (hud_sprite < 0) return 0;
        } else if (std::strcmp(word, "sound") == 0) {
            int index = -1;
            in >> index >> word;
            if (index < 0 || index > 1)
                return append_error(error, "Wrong sound index in weapon type %s.\n", name);
            sounds[index] = g.find_sound(word, error);
            if (sounds[index] < 0) return 0;
        } else if (std::strcmp(word, "replacement") == 0) {
            in >> replacement; // a longer group name is cut to 15 characters
        } else if (std::strcmp(word, "recharge_period") == 0) {
            in >> recharge_period;
        } else if (std::strcmp(word, "max_charge") == 0) {
            in >> max_charge;
        } else if (std::strcmp(word, "hit_points") == 0) {
            in >> hit_points;
        } else if (std::strcmp(word, "flags") == 0) {
            // One word may name several flags.
            in >> word;
            if (std::strstr(word, "homing")) flags |= weapon_flag_homing;
            if (std::strstr(word, "directional")) flags |= weapon_flag_directional;
            if (std::strstr(word, "aiming")) flags |= weapon_flag_aiming;
        } else if (std::strcmp(word, "speed") == 0) {
            double value = 0;
            in >> value;
            speed = value * g.scale;
        } else if (std::strcmp(word, "max_age") == 0) {
            in >> max_age;
        } else if (std::strcmp(word, "start_projectiles") == 0) {
            if (!load_projectiles(*this, g, in, error)) return 0;
        }
    }
}
