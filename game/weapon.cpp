// Weapon types own their projectile templates, and projectiles the trail particle they carry;
// both go back to their pools here. The weapon type block and its projectile list are read here,
// weapons fire their templates into the projectile table, and live projectiles fly straight, aim
// once or home in, leave trail particles and draw motion-blur ghosts.
#include "game/weapon.h"

#include "core/error_text.h"
#include "core/numeric.h"
#include "core/pack_istream.h"
#include "core/ptrlist.h"
#include "game/game.h"
#include "game/particle.h"
#include "game/sprite.h"
#include "render/screen.h"

#include <cmath>
#include <cstring>

void release_projectile(projectile *p) {
    // A released pool's elements went with it: there is nothing left to read or to give back.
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
            // A phase the sprite does not have loads: the ship draws and hit-tests its weapon,
            // and the display its icon, through the checked phase accessor, so it is not there.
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

const weapon_type *weapon_type_at(const game &g, int index) {
    return ptrlist_at(g.weapon_types, index);
}

int find_weapon_type(const game &g, const char *name) {
    for (int i = 0; g.weapon_types && g.weapon_types[i]; i++)
        if (names_record(g.weapon_types[i]->name, name)) return i;
    return -1;
}

int read_weapon_type_line(int32_t *&types, int32_t &count, const game &g, pack_istream &in, char **error) {
    char word[token_buffer_size];
    in >> word;
    const int index = find_weapon_type(g, word);
    if (index < 0) return append_error(error, "Weapon type not found: %s\n", word);
    array_append(types, count, int32_t(index));
    return 1;
}

weapon *make_weapons(const game &g, const int32_t *types, int count, bool staggered) {
    if (count < 1 || !types) return nullptr;
    weapon *w = new weapon[size_t(count)];
    for (int i = 0; i < count; ++i) {
        w[i].type = types[i];
        w[i].charge = weapon_charge_unlimited;
        w[i].countdown = staggered ? random_below(weapon::recharge_period(g, types[i])) : 0;
    }
    return w;
}

int projectile::damage(const game &g) const {
    const weapon_type *t = weapon_type_at(g, type);
    return t ? t->hit_points : 0;
}

int weapon::recharge_period(const game &g, int type) {
    const weapon_type *t = weapon_type_at(g, type);
    if (!t) return 0;
    const int64_t m = g.options.multiplier();
    if (m < 1) return t->recharge_period;
    return saturate_int32(double((int64_t(t->recharge_period) * 256) / m * 2));
}

int weapon::fire(game &g, int x, int y, int owner) {
    if (countdown > INT32_MIN) countdown -= 1;
    const bool loaded = charge == weapon_charge_unlimited || charge >= 0;
    if (countdown >= 1 || !loaded) return 0;
    const weapon_type *t = weapon_type_at(g, type);
    if (!t) return 0;
    const ::player &target = g.player;
    for (int i = 0; t->templates[i]; ++i) {
        const projectile &model = *t->templates[i];
        projectile *p = new projectile;
        if (!p) continue;
        *p = model;
        // The copy never owns the template's trail: it gets a trail of its own below, or none.
        p->trail = nullptr;
        p->x = add_wrapping(x, model.x);
        p->y = add_wrapping(y, model.y);
        if (t->flags & weapon_flag_aiming) {
            // Turned so that the template's y axis points at the player; from exactly the
            // player's position there is no direction, and the template stays as it is.
            const double vx = double(target.x) - x, vy = double(target.y) - y;
            const double length = std::sqrt(vx * vx + vy * vy);
            if (length > 0) {
                const double ux = vx / length, uy = vy / length, v = 256 * t->speed;
                const double ox = model.x, oy = model.y;
                p->x = add_wrapping(x, saturate_int32(-ox * uy + oy * ux));
                p->y = add_wrapping(y, saturate_int32(ox * ux + oy * uy));
                p->dx = saturate_int32(ux * v);
                p->dy = saturate_int32(v * uy);
            }
        }
        p->owner = owner;
        p->type = type;
        if (model.trail) {
            p->trail = new particle;
            if (p->trail) *p->trail = *model.trail;
        }
        g.add_projectile(p);
    }
    g.play_sound_at(t->sounds[0], x);
    countdown = owner != projectile_owner_enemy ? t->recharge_period : recharge_period(g, type);
    if (charge >= 0) {
        charge -= 1;
        if (charge == weapon_charge_empty) g.play_sound_at(t->sounds[1], x);
    }
    return 1;
}

const bitmap *projectile::top_left(const game &g, int &left, int &top) const {
    left = x;
    top = y;
    const bitmap *frame = sprite_list_phase(g.sprites, sprite, 0);
    if (!frame) return nullptr;
    left = add_wrapping(x, -((frame->width >> 1) << 8));
    top = add_wrapping(y, (frame->height >> 1) << 8);
    return frame;
}

void projectile::update(game &g) {
    const weapon_type *t = weapon_type_at(g, type);
    if (!t) {
        g.remove_projectile(this);
        return;
    }
    if (age < INT32_MAX) age += 1;
    if (t->flags & weapon_flag_homing) {
        if (age >= t->max_age) {
            g.remove_projectile(this);
            return;
        }
        // It turns fully towards the ship every frame; while the ship dies, or when it sits
        // exactly on the ship, it keeps its last velocity.
        if (!g.player.dying()) {
            const double vx = double(g.player.x) - x, vy = double(g.player.y) - y;
            const double length = std::sqrt(vx * vx + vy * vy);
            if (length > 0) {
                const double k = 256 * t->speed / length;
                dx = saturate_int32(vx * k);
                dy = saturate_int32(vy * k);
            }
        }
        x = add_wrapping(x, dx);
        y = add_wrapping(y, dy);
    } else {
        x = add_wrapping(x, dx);
        y = add_wrapping(y, dy);
        int left = 0, top = 0;
        const bitmap *frame = top_left(g, left, top);
        const int w = frame ? frame->width : 0, h = frame ? frame->height : 0;
        const int64_t column = left >> 8, row = (int64_t(g.scroll_position) - top) >> 8;
        // Gone once its frame has wholly left the screen.
        if (column < -w || row < -h || column >= g.screen_width() || row >= g.screen_height()) {
            g.remove_projectile(this);
            return;
        }
    }
    if (!trail) return;
    if (trail_countdown > INT32_MIN) trail_countdown -= 1;
    if (trail_countdown > 0) return;
    trail_countdown = trail_period;
    int64_t ox = trail->x, oy = trail->y;
    // Homing and directional trails turn with the flight; the speed (pixels per frame) divides
    // the velocity back to a unit vector. A speed below 1 gives no divisor: the offset stays.
    // The speed is a real from the block (1e300 or nan as well): it is taken saturated.
    const int64_t s = saturate_int32(t->speed);
    if ((t->flags & (weapon_flag_homing | weapon_flag_directional)) && s != 0) {
        const int64_t turned_x = ((oy * dx) / s - (int64_t(dy) * ox) / s) >> 8;
        const int64_t turned_y = ((ox * dx) / s + (oy * dy) / s) >> 8;
        ox = turned_x;
        oy = turned_y;
    }
    if (particle *p = particle::make(g, trail->type, add_wrapping(x, int32_t(ox)),
                                     add_wrapping(y, int32_t(oy)), trail->dx, trail->dy))
        g.add_particle(p);
}

void projectile::draw_blur(game &g, int x0, int y0, int view) {
    if (!(g.options.detail_flags & detail_projectiles) || !g.current_screen) return;
    const int n = blur_count < age ? blur_count : age;
    if (n < 1) return;
    const weapon_type *t = weapon_type_at(g, type);
    const ::sprite *s = ptrlist_at(g.sprites, sprite);
    if (!t || !s) return;
    const int directional = t->flags & weapon_flag_directional;
    const int64_t step_x = (int64_t(dx) * blur_spacing) >> 8, step_y = (int64_t(dy) * blur_spacing) >> 8;
    // The fade is an opacity 0..255; each ghost multiplies it again.
    const int64_t fade = blur_fade < 0 ? 0 : blur_fade > 255 ? 255 : blur_fade;
    int64_t a = fade;
    for (int k = 1; k <= n; ++k) {
        const int64_t gx = x0 - k * step_x, gy = y0 - k * step_y;
        const int column = int(gx >> 8), row = int((view - gy) >> 8), extra = int(255 - a);
        if (directional)
            g.current_screen->draw_sprite_rotated_translucent(column, row, 0, 0, dx,
                                                              saturate_int32(-double(dy)), s, 0, extra, 0);
        else
            g.current_screen->draw_sprite_translucent(column, row, s, 0, extra);
        a = (a * fade) >> 8;
    }
}

void projectile::draw(game &g, int view) {
    const weapon_type *t = weapon_type_at(g, type);
    const ::sprite *s = ptrlist_at(g.sprites, sprite);
    if (!t || !s || !g.current_screen) return;
    screen &target = *g.current_screen;
    const int row = int((int64_t(view) - y) >> 8);
    if (t->flags & weapon_flag_homing) {
        const ::player &ship = g.player;
        // Towards the ship, or along its flight while the ship dies.
        const int ddx = ship.dying() ? dx : saturate_int32(double(ship.x) - x);
        const int ddy = ship.dying() ? saturate_int32(-double(dy)) : saturate_int32(double(y) - ship.y);
        target.draw_sprite_rotated(x >> 8, row, 0, 0, ddx, ddy, s, 0, 0);
    } else if (t->flags & weapon_flag_directional) {
        if (blur_count != 0) draw_blur(g, x, y, view);
        target.draw_sprite_rotated(x >> 8, row, 0, 0, dx, saturate_int32(-double(dy)), s, 0, 0);
    } else {
        int left = 0, top = 0;
        if (!top_left(g, left, top)) return;
        if (blur_count != 0) draw_blur(g, left, top, view);
        target.draw_sprite(left >> 8, int((int64_t(view) - top) >> 8), s, 0, 0);
    }
}
