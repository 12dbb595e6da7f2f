// Enemies: the enemy type block, and the live enemy that an attack wave puts into the enemy
// table. An enemy enters, flies (looping its flying animation) and leaves at its wave's shutdown
// age, or dies when shot; it moves along its wave's path or straight on in a formation, smokes
// by its damage, fires its weapons, and is drawn upright, rotated along its path or turned
// towards the ship. Ground enemies stand on the background, keep their base picture after death
// and leave once they have scrolled out below the screen. Types own their animations and weapon
// type array; a live enemy owns its weapon array.
#include "game/enemy.h"

#include "core/error_text.h"
#include "core/numeric.h"
#include "core/pack_istream.h"
#include "core/ptrlist.h"
#include "game/attack_wave.h"
#include "game/collision.h"
#include "game/game.h"
#include "game/path.h"
#include "game/sprite.h"
#include "game/weapon.h"
#include "render/screen.h"

#include <cstring>

enemy_type::~enemy_type() {
    for (animation *a : animations) delete a;
    delete[] weapon_types;
}

namespace {

struct flag_word {
    const char *word;
    int flag;
};
constexpr flag_word flag_words[] = {
    {"air", enemy_flag_air},
    {"ground", enemy_flag_ground},
    {"targeting", enemy_flag_targeting},
    {"directional", enemy_flag_directional},
    {"npc", enemy_flag_npc},
};

// The key search of game::add_enemy counts up to 256 past the layer's first key; the layer is
// kept low enough for that to stay in range.
constexpr int32_t max_layer = INT32_MAX - layer_key_step;

int32_t layer_key(int value) {
    const double key = double(value) * layer_key_step;
    return key > max_layer ? max_layer : saturate_int32(key);
}

const enemy_type *type_of(const game &g, const enemy &e) {
    return ptrlist_at(g.enemy_types, e.type);
}

const attack_wave_type *wave_of(const game &g, const enemy &e) {
    return ptrlist_at(g.wave_types, e.wave_type);
}

// The wave's path when it has samples to follow; null for a formation.
const path *route_of(const attack_wave_type *w) {
    const path *p = w ? w->route : nullptr;
    return p && p->sample_count > 0 ? p : nullptr;
}

const bitmap *frame_of(const game &g, const enemy &e) {
    return sprite_list_phase(g.sprites, e.player.sprite, e.player.phase);
}

// Screen column and row of a 24.8 world point, with the view (the scroll position) at row 0.
int64_t column_of(int x) {
    return int64_t(x) >> 8;
}
int64_t row_of(int view, int y) {
    return (int64_t(view) - y) >> 8;
}

// The direction from the enemy to the ship, in screen orientation (y down).
void towards_ship(const game &g, const enemy &e, int &dx, int &dy) {
    dx = saturate_int32(double(g.player.x) - e.x);
    dy = saturate_int32(double(e.y) - g.player.y);
}

// The heading of the enemy's path at its age in screen orientation (dx, -dy); 0 for a formation.
int path_heading(const game &g, const enemy &e, int &dx, int &dy) {
    const path *p = route_of(wave_of(g, e));
    if (!p) return 0;
    int hx = 0, hy = 0;
    p->direction_at(e.age, hx, hy);
    dx = hx;
    dy = saturate_int32(-double(hy));
    return 1;
}

} // namespace

int enemy_type::load(game &g, pack_istream &in, char **error) {
    char word[token_buffer_size];
    for (;;) {
        read_token(word, in);
        if (word[0] == 0 && in.eof())
            return append_error(error, "gamefile.txt ends inside start_enemy_type.\n");
        if (std::strcmp(word, "end_enemy_type") == 0) break;
        if (std::strcmp(word, "name") == 0) {
            in >> name; // a longer name is cut to 63 characters
        } else if (std::strcmp(word, "layer") == 0) {
            int value = 0;
            in >> value;
            layer = layer_key(value);
        } else if (std::strcmp(word, "strength") == 0) {
            in >> strength;
        } else if (std::strcmp(word, "points") == 0) {
            in >> points;
        } else if (std::strcmp(word, "start_animation") == 0) {
            if (!load_animation_slot(animations, enemy_animation_count, g.sprites, in, error, "enemy type",
                                     name))
                return append_error(error, "Invalid animation for enemy type %s.\n", name);
        } else if (std::strcmp(word, "smoking") == 0) {
            if (!smoke.load(g, in, error))
                return append_error(error, "Smoke emitter load failed for enemy type %s.\n", name);
        } else if (std::strcmp(word, "explosion") == 0) {
            if (!explosion.load(g, in, error))
                return append_error(error, "Invalid explosion for enemy type %s.\n", name);
        } else if (std::strcmp(word, "hit_particle") == 0) {
            in >> word;
            hit_particle.type = g.find_particle_type(word, error);
            if (hit_particle.type < 0)
                return append_error(error, "Invalid hit particle type for enemy type %s.\n", name);
        } else if (std::strcmp(word, "base_sprite") == 0) {
            in >> word >> base_sprite_phase;
            base_sprite = g.find_sprite(word, error);
            if (base_sprite < 0) return 0;
            if (!sprite_list_has_phase(g.sprites, base_sprite, base_sprite_phase))
                return append_error(error, "Base sprite's phase is too large for enemy type %s.\n", name);
        } else if (std::strcmp(word, "delta_x") == 0) {
            int value = 0;
            in >> value;
            delta_x = saturate_int32(value * g.scale);
        } else if (std::strcmp(word, "delta_y") == 0) {
            int value = 0;
            in >> value;
            delta_y = saturate_int32(value * g.scale);
        } else if (std::strcmp(word, "flags") == 0) {
            // One word may name several flags.
            in >> word;
            for (const flag_word &f : flag_words)
                if (std::strstr(word, f.word)) flags |= f.flag;
        } else if (std::strcmp(word, "sound") == 0) {
            int index = -1;
            in >> index >> word;
            if (uint32_t(index) > 1u)
                return append_error(error, "Wrong sound index in enemy type: %s.\n", name);
            sounds[index] = g.find_sound(word, error);
            if (sounds[index] < 0) return 0;
        } else if (std::strcmp(word, "weapon_type") == 0) {
            if (!read_weapon_type_line(weapon_types, weapon_type_count, g, in, error)) return 0;
        }
    }
    // Every state of an enemy plays its own animation, so all four must be given. One without a
    // pair is valid: it shows nothing and ends at once, moving the enemy on to its next state.
    for (const animation *a : animations)
        if (!a) return append_error(error, "Animation is missing from enemy type %s.\n", name);
    return 1;
}

void enemy::init_weapons(game &g) {
    const enemy_type *t = type_of(g, *this);
    delete[] weapons;
    weapons = t ? make_weapons(g, t->weapon_types, t->weapon_type_count, true) : nullptr;
    weapon_count = weapons ? t->weapon_type_count : 0;
}

const bitmap *enemy::top_left(const game &g, int &left, int &top) const {
    left = x;
    top = y;
    const bitmap *frame = frame_of(g, *this);
    if (!frame) return nullptr;
    left = add_wrapping(x, -((frame->width >> 1) << 8));
    top = add_wrapping(y, (frame->height >> 1) << 8);
    return frame;
}

void enemy::update(game &g) {
    enemy_type *t = ptrlist_at(g.enemy_types, type);
    if (!t) return;
    const int air = t->flags & enemy_flag_air, ground = t->flags & enemy_flag_ground;
    if (player.tick(t->animations, enemy_animation_count)) {
        switch (player.slot) {
        case enemy_state_leaving:
            g.remove_enemy(this);
            return;
        case enemy_state_dying:
            // A ground enemy stays, drawn as its base, until it has scrolled off.
            if (air) {
                g.remove_enemy(this);
                return;
            }
            break;
        default:
            player.start(t->animations, enemy_animation_count, enemy_state_flying);
            break;
        }
    }
    if (ground && row_of(g.scroll_position, y) > int64_t(g.screen_height()) + enemy_ground_margin) {
        g.remove_enemy(this);
        return;
    }
    const int64_t full = (int64_t(t->strength) * g.options.multiplier()) >> 8;
    t->smoke.emit(g, frame_of(g, *this), x, y, health_percent(health, full));

    const attack_wave_type *wave = wave_of(g, *this);
    const path *route = route_of(wave);
    if (air) {
        if (age < INT32_MAX) age += 1;
        if (wave && age == wave->shutdown_age) {
            const bitmap *frame = frame_of(g, *this);
            const int half = frame ? frame->height >> 1 : 0;
            // A formation leaves only once its top edge has passed the bottom of the screen.
            if (!route && row_of(g.scroll_position, y) - half <= g.screen_height())
                age -= 1;
            else
                player.start(t->animations, enemy_animation_count, enemy_state_leaving);
        }
    }
    if (player.slot == enemy_state_dying) return; // it stands still and holds fire
    if (route) {
        int px = 0, py = 0;
        route->position_at(age, px, py);
        x = add_wrapping(px, offset_x);
        y = add_wrapping(py, offset_y);
    } else if (wave) {
        y = add_wrapping(y, wave->speed);
    }
    if (g.options.cheat_flags & cheat_enemies_hold_fire) return;
    for (int i = 0; weapons && i < weapon_count; ++i) weapons[i].fire(g, x, y, projectile_owner_enemy);
}

int enemy::hit_by_shot(game &g, projectile &shot) {
    const enemy_type *t = type_of(g, *this);
    if (!t || (t->flags & enemy_flag_npc)) return 0;
    if (player.slot == enemy_state_leaving || player.slot == enemy_state_dying) return 0;
    int left = 0, top = 0;
    const bitmap *frame = top_left(g, left, top);
    if (!frame) return 0;
    // Only an enemy that shows on the screen can be shot.
    const int64_t column = column_of(left), row = row_of(g.scroll_position, top);
    if (column + frame->width < 0 || column >= g.screen_width() || row + frame->height < 0 ||
        row >= g.screen_height())
        return 0;
    int dx = 0, dy = 0;
    const int turned = t->flags & enemy_flag_targeting ? 1 : 0;
    if (turned) towards_ship(g, *this, dx, dy);
    if (!bitmap_collide(frame, x, y, dx, dy, turned, sprite_list_phase(g.sprites, shot.sprite, 0), shot.x,
                        shot.y, 0, 0, 0))
        return 0;
    health = saturate_int32(double(health) - shot.damage(g));
    if (g.options.cheat_flags & cheat_one_hit_kills) health = 0;
    if (health < 1) kill(g);
    t->hit_particle.spawn(g, shot.x, shot.y);
    return 1;
}

void enemy::kill(game &g) {
    if (player.slot == enemy_state_leaving || player.slot == enemy_state_dying) return;
    health = 0;
    const enemy_type *t = type_of(g, *this);
    // Without its dying animation it is dying all the same.
    if (!t || !player.start(t->animations, enemy_animation_count, enemy_state_dying))
        player.slot = enemy_state_dying;
    if (!t) return;
    const bitmap *frame = frame_of(g, *this);
    t->explosion.set_off(g, x, y, frame ? frame->width : 0, frame ? frame->height : 0);
    g.play_sound_at(t->sounds[1], x);
    g.score_kill(t->points);
}

void enemy::draw(game &g, int view) {
    const enemy_type *t = type_of(g, *this);
    if (!t || !g.current_screen) return;
    screen &target = *g.current_screen;
    const sprite *s = ptrlist_at(g.sprites, player.sprite);
    const int subpixel = g.options.smooth_scroll ? int((int64_t(view) - y) & 255) : 0;
    int left = 0, top = 0;
    const bitmap *frame = top_left(g, left, top);
    const int column = int(column_of(left)), row = int(row_of(view, top));
    if (t->flags & enemy_flag_ground) {
        if (t->base_sprite >= 0) draw_centred_frame(g, t->base_sprite, t->base_sprite_phase, x, y, view);
        if (player.slot == enemy_state_dying) {
            if (player.frames_left >= 0 && frame) target.draw_sprite(column, row, s, player.phase, 0);
            return;
        }
        if (!frame) {
            // Nothing of the body to draw.
        } else if (t->flags & enemy_flag_targeting) {
            int dx = 0, dy = 0;
            towards_ship(g, *this, dx, dy);
            target.draw_sprite_rotated(int(column_of(x)), int(row_of(view, y)), t->delta_x, t->delta_y, dx,
                                       dy, s, player.phase, subpixel);
        } else {
            target.draw_sprite(clamp_int32(int64_t(column) + t->delta_x),
                               clamp_int32(int64_t(row) + t->delta_y), s, player.phase, subpixel);
        }
    }
    if (!(t->flags & enemy_flag_air) || !frame) return;
    int dx = 0, dy = 0;
    // An enemy of a formation has no path to take its heading from: it is drawn upright.
    if ((t->flags & enemy_flag_directional) && path_heading(g, *this, dx, dy))
        target.draw_sprite_rotated(int(column_of(x)), int(row_of(view, y)), t->delta_x, t->delta_y, dx, dy, s,
                                   player.phase, 0);
    else
        target.draw_sprite(column, row, s, player.phase, 0);
}

void enemy::draw_shadow(game &g, int view) {
    const enemy_type *t = type_of(g, *this);
    if (!t || !(t->flags & enemy_flag_air) || !g.current_screen) return;
    int left = 0, top = 0;
    if (!top_left(g, left, top)) return;
    const sprite *s = ptrlist_at(g.sprites, player.sprite);
    const int d = int(24 * g.scale);
    constexpr int shadow_level = 128;
    int dx = 0, dy = 0;
    if ((t->flags & enemy_flag_directional) && path_heading(g, *this, dx, dy))
        g.current_screen->draw_sprite_rotated_shadow(int(column_of(x)) + d, int(row_of(view, y)) + d,
                                                     t->delta_x, t->delta_y, dx, dy, s, player.phase,
                                                     shadow_level);
    else
        g.current_screen->draw_sprite_shadow(int(column_of(left)) + d, int(row_of(view, top)) + d, s,
                                             player.phase, shadow_level);
}
