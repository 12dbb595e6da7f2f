// Bonuses: the bonus type block and what each kind does to the ship; the bonus generators of a
// level, which release one bonus at a scroll position or an extra life at each score step; and the
// live bonus, which falls, bounces between the side edges, is picked up by the ship, and for a
// short while turns into the first points bonus when a player's shot hits it.
#include "game/bonus.h"

#include "core/error_text.h"
#include "core/numeric.h"
#include "core/pack_istream.h"
#include "core/ptrlist.h"
#include "game/collision.h"
#include "game/game.h"
#include "game/sprite.h"
#include "game/weapon.h"
#include "render/screen.h"

#include <cstring>

namespace {

struct kind_word {
    const char *word;
    int kind;
};
constexpr kind_word kind_words[] = {
    {"additional_weapon", bonus_additional_weapon}, {"body_charger", bonus_body_charger},
    {"shield_charger", bonus_shield_charger},       {"weapon_charger", bonus_weapon_charger},
    {"additional_points", bonus_additional_points}, {"extra_life", bonus_extra_life},
    {"all_enemy_kill", bonus_all_enemy_kill},       {"death", bonus_death},
};

int32_t at_most(int64_t value, int32_t limit) {
    return int32_t(value < limit ? value : limit);
}

// The score step of an extra-life generator at the current difficulty; 0 when it has none.
int64_t score_step(const game &g, const bonus_type &t) {
    return int64_t(g.options.difficulty + 1) * t.extra_modulo;
}

const animation *animation_of(const game &g, int type) {
    const bonus_type *t = ptrlist_at(g.bonus_types, type);
    return t ? t->anim : nullptr;
}

} // namespace

int bonus_type::load(game &g, pack_istream &in, char **error) {
    char word[token_buffer_size];
    for (;;) {
        read_token(word, in);
        if (word[0] == 0 && in.eof())
            return append_error(error, "gamefile.txt ends inside start_bonus_type.\n");
        if (std::strcmp(word, "end_bonus_type") == 0) break;
        if (std::strcmp(word, "type") == 0) {
            in >> word;
            for (const kind_word &k : kind_words)
                if (std::strcmp(word, k.word) == 0) kind = k.kind;
        } else if (std::strcmp(word, "weapon_type") == 0) {
            in >> word;
            weapon_type = find_weapon_type(g, word);
            if (weapon_type < 0) return append_error(error, "Invalid weapon type: %s\n", word);
        } else if (std::strcmp(word, "start_animation") == 0) {
            if (!anim) anim = new animation;
            if (!anim->load(g.sprites, in, error))
                return append_error(error, "Invalid animation for bonus type %s.\n", name);
        } else if (std::strcmp(word, "sound") == 0) {
            int slot = -1;
            in >> slot >> word;
            if (slot < 0 || slot >= bonus_sound_count)
                return append_error(error, "Wrong sound index in bonus type: %s.\n", name);
            sounds[slot] = g.find_sound(word, error);
            if (sounds[slot] < 0) return 0;
        } else if (std::strcmp(word, "points") == 0) {
            in >> points;
        } else if (std::strcmp(word, "name") == 0) {
            in >> name;
        } else if (std::strcmp(word, "extra_modulo") == 0) {
            in >> extra_modulo;
        }
    }
    // A type without a sequence loads, and its generators release nothing. One that hands out or
    // charges a weapon needs the weapon; an extra-life generator divides the score by its step.
    if ((kind == bonus_additional_weapon || kind == bonus_weapon_charger) && weapon_type < 0)
        return append_error(error, "Weapon type is missing from bonus type %s.\n", name);
    if (kind == bonus_extra_life && extra_modulo < 1)
        return append_error(error, "Extra modulo must be above 0 for bonus type %s.\n", name);
    return 1;
}

void bonus_type::apply(game &g) {
    ::player &ship = g.player;
    const int n = ship.weapon_count();
    switch (kind) {
    case bonus_additional_weapon: {
        // Only a weapon the player block lists can be handed out.
        int found = -1;
        for (int i = 0; i < n && found < 0; ++i)
            if (ship.weapons[i]->type == weapon_type) found = i;
        const ::weapon_type *t = weapon_type_at(g, weapon_type);
        if (found < 0 || !t || !ship.slot_flags) break;
        ship.weapons[found]->charge = t->max_charge;
        // It takes the place of the active weapon of its group.
        for (int i = 0; i < n; ++i) {
            const ::weapon_type *other = weapon_type_at(g, ship.weapons[i]->type);
            const int flags = ship.slot_flags[i];
            if (other && (flags & weapon_owned) && (flags & weapon_active) &&
                std::strcmp(other->replacement, t->replacement) == 0)
                ship.slot_flags[i] &= ~weapon_active;
        }
        ship.slot_flags[found] |= weapon_owned | weapon_active;
        break;
    }
    case bonus_body_charger:
        ship.body = at_most(int64_t(ship.body) + points, ship.max_body);
        break;
    case bonus_shield_charger:
        ship.shield = at_most(int64_t(ship.shield) + points, ship.max_shield);
        break;
    case bonus_weapon_charger: {
        const ::weapon_type *t = weapon_type_at(g, weapon_type);
        if (!t || !ship.slot_flags) break;
        // An empty weapon gets its charge back but stays inactive; an unlimited one stays so.
        for (int i = 0; i < n; ++i) {
            weapon &w = *ship.weapons[i];
            if (w.type != weapon_type || !(ship.slot_flags[i] & weapon_owned)) continue;
            if (w.charge == weapon_charge_unlimited) continue;
            w.charge = at_most(int64_t(w.charge) + points, t->max_charge);
        }
        break;
    }
    case bonus_additional_points:
        // Bonus points count whatever the cheat flags are.
        ship.score = saturate_int32(double(ship.score) + points);
        break;
    case bonus_extra_life:
        if (ship.lives < INT32_MAX) ship.lives += 1;
        break;
    case bonus_all_enemy_kill:
        g.kill_all_enemies();
        break;
    case bonus_death:
        ship.die(g);
        break;
    default:
        break;
    }
    g.play_sound_at(sounds[1], ship.x);
}

int bonus_generator::load(game &g, pack_istream &in, char **error) {
    char word[token_buffer_size];
    for (;;) {
        read_token(word, in);
        if (word[0] == 0 && in.eof())
            return append_error(error, "gamefile.txt ends inside start_bonus_generator.\n");
        if (std::strcmp(word, "end_bonus_generator") == 0) {
            // Without a `type` line the generator would name bonus type 0, which may not exist.
            if (type < 0 || type >= ptrlist_length(g.bonus_types))
                return append_error(error, "Bonus generator without a bonus type.\n");
            return 1;
        }
        if (std::strcmp(word, "type") == 0) {
            in >> word;
            int found = -1;
            for (int i = 0; g.bonus_types && g.bonus_types[i]; ++i)
                if (names_record(g.bonus_types[i]->name, word)) {
                    found = i;
                    break;
                }
            if (found < 0) return append_error(error, "Invalid bonus type name: %s\n", word);
            type = found;
        } else if (std::strcmp(word, "trigger_pos") == 0) {
            int value = 0;
            in >> value;
            trigger = saturate_int32(value * g.scale);
        }
    }
}

void bonus_generator::reset(game &g) {
    state = bonus_generator_armed;
    if (!g.bonus_types || type < 0 || type >= ptrlist_length(g.bonus_types)) return;
    const bonus_type &t = *g.bonus_types[type];
    // The score reached so far releases no extra life; a step of 0 or less counts no steps.
    const int64_t step = int64_t(g.options.difficulty + 1) * t.extra_modulo;
    if (t.kind == bonus_extra_life && step > 0) threshold = int32_t(g.player.score / step);
}

const bitmap *bonus::top_left(const game &g, int &left, int &top) const {
    const bitmap *frame = sprite_list_phase(g.sprites, player.sprite, player.phase);
    if (!frame) return nullptr;
    left = add_wrapping(x, -((frame->width >> 1) << 8));
    top = add_wrapping(y, (frame->height >> 1) << 8);
    return frame;
}

int bonus::effective_type(const game &g) const {
    if (!converted) return type;
    for (int i = 0; g.bonus_types && g.bonus_types[i]; ++i)
        if (g.bonus_types[i]->kind == bonus_additional_points) return i;
    return type;
}

void bonus_generator::update(game &g) {
    if (state == bonus_generator_fired) return;
    const bonus_type *t = ptrlist_at(g.bonus_types, type);
    if (!t) return;
    switch (t->kind) {
    case bonus_additional_weapon:
    case bonus_body_charger:
    case bonus_shield_charger:
    case bonus_weapon_charger:
    case bonus_additional_points:
    case bonus_all_enemy_kill:
    case bonus_death:
        if ((g.scroll_position >> 8) >= trigger) {
            state = bonus_generator_fired;
            spawn(g);
        }
        break;
    case bonus_extra_life: {
        const int64_t step = score_step(g, *t);
        if (step < 1) break;
        const int64_t q = g.player.score / step;
        // Each new step can release another life, but only while one has been lost.
        if (q > threshold) {
            if (g.player.lives < g.player.start_lives) spawn(g);
            threshold = int32_t(q);
        }
        break;
    }
    default:
        break;
    }
}

void bonus_generator::spawn(game &g) {
    // A bonus without a picture could never be seen, picked up or shot: none is released.
    const bonus_type *t = ptrlist_at(g.bonus_types, type);
    if (!t || !has_sequence(t->anim)) return;
    bonus *b = new bonus;
    if (!b) return;
    b->type = type;
    b->x = (g.screen_width() >> 1) << 8;
    b->y = g.scroll_position; // centred on the top edge of the screen
    b->dy = int32_t(-256 * g.scale);
    b->dx = b->sideways_speed = int32_t(1024 * g.scale);
    b->player.start(t->anim, 1, 0);
    const int x = b->x;
    g.add_bonus(b);
    g.play_sound_at(t->sounds[0], x);
}

void bonus::update(game &g) {
    if (converted) {
        conversion_counter += 1;
        if (conversion_counter >= bonus_conversion_ticks) {
            converted = 0;
            player.start(animation_of(g, type), 1, 0);
        }
    }
    // The animation loops.
    const animation *anim = animation_of(g, effective_type(g));
    if (player.tick(anim, 1)) player.start(anim, 1, 0);
    x = add_wrapping(x, dx);
    y = add_wrapping(y, dy);
    // It bounces between the side edges.
    const int right = g.screen_width() << 8;
    if (x <= 0) {
        x = 0;
        dx = sideways_speed;
    } else if (x > right) {
        x = right;
        dx = -sideways_speed;
    }
    int left = x, top = y;
    top_left(g, left, top);
    if (int64_t(g.scroll_position) - (int64_t(g.screen_height()) << 8) > top) g.remove_bonus(this);
}

void bonus::draw(game &g, int view) {
    int left = x, top = y;
    if (!g.current_screen || !top_left(g, left, top)) return;
    g.current_screen->draw_sprite(left >> 8, int((int64_t(view) - top) >> 8), g.sprites[player.sprite],
                                  player.phase, 0);
}

int bonus::pickup(game &g) {
    const ::player &ship = g.player;
    const bitmap *frame = sprite_list_phase(g.sprites, player.sprite, player.phase);
    const bitmap *body = sprite_list_phase(g.sprites, ship.anim.sprite, ship.anim.phase);
    if (!bitmap_collide(frame, x, y, 0, 0, 0, body, ship.x, ship.y, 0, 0, 0)) return 0;
    if (bonus_type *t = ptrlist_at(g.bonus_types, effective_type(g))) t->apply(g);
    return 1;
}

int bonus::hit_by_shot(game &g, projectile &shot) {
    const bonus_type *own = ptrlist_at(g.bonus_types, effective_type(g));
    if (!own || own->kind == bonus_death || converted) return 0;
    int left = x, top = y;
    const bitmap *frame = top_left(g, left, top);
    if (!frame) return 0;
    // Only a bonus that shows on the screen can be shot.
    const int64_t column = left >> 8, row = (int64_t(g.scroll_position) - top) >> 8;
    if (column + frame->width < 0 || column >= g.screen_width() || row + frame->height < 0 ||
        row >= g.screen_height())
        return 0;
    const bitmap *shot_frame = sprite_list_phase(g.sprites, shot.sprite, 0);
    if (!bitmap_collide(frame, x, y, 0, 0, 0, shot_frame, shot.x, shot.y, 0, 0, 0)) return 0;
    conversion_counter = 0;
    converted = 1;
    const int now = effective_type(g);
    const bonus_type *points = ptrlist_at(g.bonus_types, now);
    g.play_sound_at(points ? points->sounds[2] : -1, x);
    player.start(animation_of(g, now), 1, 0);
    return 1;
}
