// Bosses: the boss part type and boss type blocks; the live boss, which comes down until it is in
// view and then roams the upper screen on random cubic curves while the body and its parts fire;
// the parts, which fall one by one in the reverse order of the type's list before the body can be
// hit; flashing on hits, smoke, explosions and shadows. Types own their animations and arrays; a
// live boss owns its parts, their weapon arrays, its own weapon array and its roaming path.
#include "game/bigboss.h"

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

bigboss_part_type::~bigboss_part_type() {
    for (animation *a : animations) delete a;
    delete[] weapon_types;
}

bigboss_type::~bigboss_type() {
    for (animation *a : animations) delete a;
    delete[] parts;
    delete[] weapon_types;
}

bigboss::~bigboss() {
    for (int i = 0; parts && i < part_count; ++i) delete[] parts[i].weapons;
    delete[] parts;
    delete[] weapons;
}

namespace {

bigboss_type *boss_type_at(const game &g, int index) {
    return ptrlist_at(g.bigboss_types, index);
}

bigboss_part_type *part_type_at(const game &g, int index) {
    return ptrlist_at(g.bigboss_part_types, index);
}

const sprite *sprite_of(const game &g, const animation_player &p) {
    return ptrlist_at(g.sprites, p.sprite);
}

// The current frame of an animation player, or null when its sprite lacks the phase.
const bitmap *frame_of(const game &g, const animation_player &p) {
    return sprite_list_phase(g.sprites, p.sprite, p.phase);
}

// Screen column and row of the top-left corner of a frame centred at the 24.8 position (x, y).
void corner(const bitmap &frame, int x, int y, int view, int &column, int &row) {
    column = int((int64_t(x) - (int64_t(frame.width >> 1) << 8)) >> 8);
    row = int((int64_t(view) - (int64_t(y) + (int64_t(frame.height >> 1) << 8))) >> 8);
}

// The hit flash tint: c = (flash x 16) & 255 spread into the low bytes and the top bytes, so that
// flash 4 gives 0x80804040.
uint32_t flash_colour(int flash) {
    uint32_t c = uint32_t(flash * 16) & 255u;
    c |= c << 8;
    c |= c << 17;
    return c;
}

// A frame drawn at its top-left corner: tinted while flash counts down, else plainly.
void draw_flashing(game &g, const animation_player &p, int x, int y, int view, int32_t &flash) {
    const bitmap *frame = frame_of(g, p);
    if (!frame || !g.current_screen) return;
    int column = 0, row = 0;
    corner(*frame, x, y, view, column, row);
    if (flash != 0) {
        g.current_screen->draw_sprite_tinted(column, row, sprite_of(g, p), p.phase, flash_colour(flash));
        flash -= 1;
    } else {
        g.current_screen->draw_sprite(column, row, sprite_of(g, p), p.phase, 0);
    }
}

void draw_shadow_of(game &g, const animation_player &p, int x, int y, int view) {
    const bitmap *frame = frame_of(g, p);
    if (!frame || !g.current_screen) return;
    int column = 0, row = 0;
    corner(*frame, x, y, view, column, row);
    const int d = int(24 * g.scale);
    g.current_screen->draw_sprite_shadow(column + d, row + d, sprite_of(g, p), p.phase, 128);
}

// The pixel test of a frame centred at (x, y) against phase 0 of the shot's sprite, both upright.
bool shot_touches(const game &g, const bitmap *frame, int x, int y, const projectile &shot) {
    return bitmap_collide(frame, x, y, 0, 0, 0, sprite_list_phase(g.sprites, shot.sprite, 0), shot.x, shot.y,
                          0, 0, 0);
}

int32_t lose_health(int32_t health, int damage) {
    return saturate_int32(double(health) - damage);
}

// Widens a box (screen pixels around the body's centre) by a frame centred at (cx, cy) pixels,
// cy counted upward. In 64 bits: a part's offset is any number its block holds.
void widen(int64_t &left, int64_t &right, int64_t &top, int64_t &bottom, const bitmap &frame, int64_t cx,
           int64_t cy) {
    const int64_t half_w = frame.width >> 1, half_h = frame.height >> 1;
    if (cx - half_w < left) left = cx - half_w;
    if (cx + half_w > right) right = cx + half_w;
    if (-cy - half_h < top) top = -cy - half_h;
    if (-cy + half_h > bottom) bottom = -cy + half_h;
}

} // namespace

int bigboss_part_type::load(game &g, pack_istream &in, char **error) {
    char word[token_buffer_size];
    for (;;) {
        read_token(word, in);
        if (word[0] == 0 && in.eof())
            return append_error(error, "Unexpected end of file processing bigboss part type %s\n", name);
        if (std::strcmp(word, "end_bigboss_part_type") == 0) break;
        if (std::strcmp(word, "name") == 0) {
            in >> name;
        } else if (std::strcmp(word, "strength") == 0) {
            in >> strength;
        } else if (std::strcmp(word, "points") == 0) {
            in >> points;
        } else if (std::strcmp(word, "dying_length") == 0) {
            in >> dying_length;
        } else if (std::strcmp(word, "start_animation") == 0) {
            if (!load_animation_slot(animations, bigboss_animation_count, g.sprites, in, error,
                                     "bigboss part type", name))
                return append_error(error, "Invalid animation for bigboss part %s.\n", name);
        } else if (std::strcmp(word, "hit_particle") == 0) {
            in >> word;
            hit_particle.type = g.find_particle_type(word, error);
            if (hit_particle.type < 0)
                return append_error(error, "Invalid hit particle type for bigboss part type %s.\n", name);
        } else if (std::strcmp(word, "smoking") == 0) {
            if (!smoke.load(g, in, error))
                return append_error(error, "Smoke emitter load failed for bigboss part type %s.\n", name);
        } else if (std::strcmp(word, "explosion") == 0) {
            if (!explosion.load(g, in, error))
                return append_error(error, "Can not load explosion for bigboss part %s.\n", name);
        } else if (std::strcmp(word, "sound") == 0) {
            int slot = -1;
            in >> slot >> word;
            if (slot != 0) return append_error(error, "Wrong sound index in bigboss part type: %s.\n", name);
            sound = g.find_sound(word, error);
            if (sound < 0) return 0;
        } else if (std::strcmp(word, "weapon_type") == 0) {
            if (!read_weapon_type_line(weapon_types, weapon_type_count, g, in, error)) return 0;
        }
    }
    // Both slots must hold an animation block. One without a pair is valid: a part that shows no
    // alive frame keeps its boss from being made, and an empty destroyed animation ends at once,
    // leaving the part destroyed with nothing drawn.
    if (!animations[0] || !animations[1])
        return append_error(error, "Animation is missing from bigboss part %s.\n", name);
    return 1;
}

int bigboss_type::load(game &g, pack_istream &in, char **error) {
    char word[token_buffer_size];
    for (;;) {
        read_token(word, in);
        if (word[0] == 0 && in.eof())
            return append_error(error, "Unexpected end of file processing bigboss type %s\n", name);
        if (std::strcmp(word, "end_bigboss_type") == 0) break;
        if (std::strcmp(word, "name") == 0) {
            in >> name;
        } else if (std::strcmp(word, "strength") == 0) {
            in >> strength;
        } else if (std::strcmp(word, "points") == 0) {
            in >> points;
        } else if (std::strcmp(word, "start_animation") == 0) {
            if (!load_animation_slot(animations, bigboss_animation_count, g.sprites, in, error,
                                     "bigboss type", name))
                return append_error(error, "Invalid animation for bigboss type %s.\n", name);
        } else if (std::strcmp(word, "smoking") == 0) {
            if (!smoke.load(g, in, error))
                return append_error(error, "Smoke emitter load failed for bigboss type %s.\n", name);
        } else if (std::strcmp(word, "explosion") == 0) {
            if (!explosion.load(g, in, error)) return 0; // the explosion's own lines say why
        } else if (std::strcmp(word, "hit_particle") == 0) {
            in >> word;
            hit_particle.type = g.find_particle_type(word, error);
            if (hit_particle.type < 0)
                return append_error(error, "Invalid hit particle type for bigboss type %s.\n", name);
        } else if (std::strcmp(word, "sound") == 0) {
            int slot = -1;
            in >> slot >> word;
            if (uint32_t(slot) > 1u)
                return append_error(error, "Wrong sound index in bigboss type: %s.\n", name);
            sounds[slot] = g.find_sound(word, error);
            if (sounds[slot] < 0) return 0;
        } else if (std::strcmp(word, "part_type") == 0) {
            int x = 0, y = 0;
            in >> word >> x >> y;
            int found = -1;
            for (int i = 0; found < 0 && g.bigboss_part_types && g.bigboss_part_types[i]; ++i)
                if (names_record(g.bigboss_part_types[i]->name, word)) found = i;
            if (found < 0) return append_error(error, "Invalid bigboss part type for bigboss %s.\n", name);
            array_append(parts, part_count,
                         bigboss_part_slot{found, saturate_int32(x * g.scale), saturate_int32(y * g.scale)});
        } else if (std::strcmp(word, "weapon_type") == 0) {
            if (!read_weapon_type_line(weapon_types, weapon_type_count, g, in, error)) return 0;
        }
    }
    // The animations are not required here: bigboss::create brings no boss of a type without an
    // alive sequence, and one without a dying sequence leaves as soon as it dies.
    return 1;
}

void bigboss_part::start(game &g) {
    const bigboss_part_type *t = part_type_at(g, part_type);
    state = 0;
    dying_counter = 0;
    hit_flash = 0;
    if (!t) return;
    health = t->strength;
    player.start(t->animations, bigboss_animation_count, 0);
    delete[] weapons;
    weapons = make_weapons(g, t->weapon_types, t->weapon_type_count, false);
}

void bigboss_part::position(const bigboss &boss, int &wx, int &wy) const {
    wx = saturate_int32(boss.x + x * 256.0);
    wy = saturate_int32(boss.y + y * 256.0);
}

void bigboss_part::update(game &g, const bigboss &boss) {
    bigboss_part_type *t = part_type_at(g, part_type);
    if (!t) return;
    if (state == 0 || state == 1) {
        if (player.tick(t->animations, bigboss_animation_count)) {
            if (player.slot == 0)
                player.start(t->animations, bigboss_animation_count, 0);
            else
                state = 2; // the last frame of the destroyed animation stays
        }
    }
    if (state == 1) {
        if (dying_counter < INT32_MAX) dying_counter += 1;
        // The destroyed animation starts so that it ends as the explosion does; when the
        // explosion outlasts the whole dying length it starts at once.
        if (player.slot == 0 && int64_t(dying_counter) >= int64_t(t->dying_length) - t->explosion.duration)
            player.start(t->animations, bigboss_animation_count, 1);
    }
    if (state == 0) {
        int wx = 0, wy = 0;
        position(boss, wx, wy);
        for (int i = 0; weapons && i < t->weapon_type_count; ++i)
            weapons[i].fire(g, wx, wy, projectile_owner_enemy);
        t->smoke.emit(g, frame_of(g, player), wx, wy, health_percent(health, t->strength));
    }
}

void bigboss_part::draw(game &g, int view, const bigboss &boss) {
    int wx = 0, wy = 0;
    position(boss, wx, wy);
    draw_flashing(g, player, wx, wy, view, hit_flash);
}

void bigboss_part::draw_shadow(game &g, int view, const bigboss &boss) const {
    int wx = 0, wy = 0;
    position(boss, wx, wy);
    draw_shadow_of(g, player, wx, wy, view);
}

int bigboss_part::hit_by_shot(game &g, projectile &shot, const bigboss &boss) {
    const bigboss_part_type *t = part_type_at(g, part_type);
    if (state != 0 || !t) return 0;
    int wx = 0, wy = 0;
    position(boss, wx, wy);
    const bitmap *frame = frame_of(g, player);
    if (!shot_touches(g, frame, wx, wy, shot)) return 0;
    t->hit_particle.spawn(g, shot.x, shot.y);
    health = lose_health(health, shot.damage(g));
    if (health < 1) {
        state = 1;
        dying_counter = 0;
        t->explosion.set_off(g, wx, wy, frame->width, frame->height);
        g.play_sound_at(t->sound, wx);
        g.score_kill(t->points);
    } else {
        hit_flash = 4;
    }
    return 1;
}

bigboss *bigboss::create(game &g, int type_index, int at_x, int at_y) {
    // A boss is drawn, hit and touched through the frames of its alive animation, and its parts
    // through theirs: a body or a part whose alive animation shows no frame could never be beaten
    // (the body is untouchable while a part lives), and the boss would hold the scroll for ever.
    const bigboss_type *t = boss_type_at(g, type_index);
    if (!t || !shows_a_frame(t->animations[0], g.sprites)) return nullptr;
    for (int i = 0; t->parts && i < t->part_count; ++i) {
        const bigboss_part_type *pt = part_type_at(g, t->parts[i].part_type);
        if (pt && !shows_a_frame(pt->animations[0], g.sprites)) return nullptr;
    }
    bigboss *b = new bigboss;
    b->type = type_index;
    b->x = at_x;
    b->y = at_y;
    b->health = t->strength;
    if (t->part_count > 0 && t->parts) {
        b->parts = new bigboss_part[size_t(t->part_count)];
        b->part_count = t->part_count;
        for (int i = 0; i < t->part_count; ++i) {
            bigboss_part &part = b->parts[i];
            part.part_type = t->parts[i].part_type;
            part.x = t->parts[i].x;
            part.y = t->parts[i].y;
            part.start(g);
        }
    }
    b->weapons = make_weapons(g, t->weapon_types, t->weapon_type_count, false);
    b->weapon_count = b->weapons ? t->weapon_type_count : 0;
    // The body's weapons start at random points of their recharge, so that they do not all open
    // fire in one frame.
    for (int i = 0; i < b->weapon_count; ++i)
        b->weapons[i].countdown = random_below(weapon::recharge_period(g, b->weapons[i].type));
    b->player.start(t->animations, bigboss_animation_count, 0);
    g.play_sound_at(t->sounds[0], at_x);
    return b;
}

void bigboss::parts_bounds(const game &g, int64_t &left, int64_t &right, int64_t &top,
                           int64_t &bottom) const {
    left = right = top = bottom = 0;
    for (int i = 0; parts && i < part_count; ++i)
        if (const bitmap *frame = frame_of(g, parts[i].player))
            widen(left, right, top, bottom, *frame, parts[i].x, parts[i].y);
    int64_t lowest = bottom;
    if (const bitmap *body = frame_of(g, player)) {
        widen(left, right, top, bottom, *body, 0, 0);
        if ((body->height >> 1) > lowest) lowest = body->height >> 1;
    }
    bottom = lowest + ((lowest - top) >> 1);
}

bool bigboss::fully_on_screen(const game &g) const {
    const int w = g.screen_width(), h = g.screen_height();
    auto inside = [&](const animation_player &p, int cx, int cy) {
        const bitmap *frame = frame_of(g, p);
        if (!frame) return true;
        int column = 0, row = 0;
        corner(*frame, cx, cy, g.scroll_position, column, row);
        return column >= 0 && column + frame->width < w && row >= 0 && row + frame->height < h;
    };
    if (!inside(player, x, y)) return false;
    for (int i = 0; parts && i < part_count; ++i) {
        int wx = 0, wy = 0;
        parts[i].position(*this, wx, wy);
        if (!inside(parts[i].player, wx, wy)) return false;
    }
    return true;
}

bool bigboss::below_top_edge(const game &g) const {
    auto below = [&](const animation_player &p, int cx, int cy) {
        const bitmap *frame = frame_of(g, p);
        if (!frame) return true;
        int column = 0, row = 0;
        corner(*frame, cx, cy, g.scroll_position, column, row);
        return row >= 0;
    };
    if (!below(player, x, y)) return false;
    for (int i = 0; parts && i < part_count; ++i) {
        int wx = 0, wy = 0;
        parts[i].position(*this, wx, wy);
        if (!below(parts[i].player, wx, wy)) return false;
    }
    return true;
}

void bigboss::next_segment(game &g) {
    int64_t left = 0, right = 0, top = 0, bottom = 0;
    parts_bounds(g, left, right, top, bottom);
    if (!roam.segments) {
        roam.segments = new double[8]();
        roam.segment_count = 1;
    }
    double *p = roam.segments;
    // The new curve leaves in the direction the old one arrived.
    const double p1x = p[6] - p[4], p1y = p[7] - p[5];
    // Random places for the body's centre with the box inside the screen, from where it is now.
    // A box larger than the screen leaves a negative room, from which random_below picks a place
    // in room..0: such a boss roams across the screen as far as it overhangs it.
    const int64_t column = x >> 8, row = (int64_t(g.scroll_position) - y) >> 8;
    const int room_x = saturate_int32(g.screen_width() - (double(right) - left));
    const int room_y = saturate_int32(g.screen_height() - (double(bottom) - top));
    double target[4];
    for (int k = 0; k < 2; ++k) {
        target[2 * k] = double(random_below(room_x)) - left - column;
        target[2 * k + 1] = double(row) - (double(random_below(room_y)) - top);
    }
    const double next[8] = {0, 0, p1x, p1y, target[0], target[1], target[2], target[3]};
    for (int k = 0; k < 8; ++k) p[k] = next[k];
    roam.resample(bigboss_roam_samples, 1.0);
    roam_step = 1;
    roam_x = x;
    roam_y = y;
}

void bigboss::move(game &g) {
    if (roam_step < 0) {
        y = add_wrapping(y, int32_t(-512 * g.scale));
        // In view (or as far in as coming down can bring it): roaming starts with a still segment.
        if (fully_on_screen(g) || below_top_edge(g)) {
            delete[] roam.segments;
            roam.segments = new double[8]();
            roam.segment_count = 1;
            roam_step = bigboss_roam_samples;
            roam_x = x;
            roam_y = y;
        }
    } else if (roam_step < bigboss_roam_samples) {
        if (roam.sample_count > 0) {
            int dx = 0, dy = 0;
            roam.position_at(roam_step, dx, dy);
            x = add_wrapping(roam_x, dx);
            y = add_wrapping(roam_y, dy);
        }
        roam_step += 1;
    } else {
        next_segment(g);
    }
}

void bigboss::update(game &g) {
    bigboss_type *t = boss_type_at(g, type);
    animation *const *table = t ? t->animations : nullptr;
    if (player.tick(table, bigboss_animation_count)) {
        if (player.slot != 0) {
            g.remove_bigboss(this);
            return;
        }
        player.start(table, bigboss_animation_count, 0);
    }
    bool holding = false;
    for (int i = 0; parts && i < part_count; ++i)
        if (parts[i].state == 1) holding = true;
    if (player.slot == 0 && !holding) move(g);
    if (t) t->smoke.emit(g, frame_of(g, player), x, y, health_percent(health, t->strength));
    for (int i = 0; parts && i < part_count; ++i) parts[i].update(g, *this);
    // Bosses fire in every state and whatever the cheat flags.
    for (int i = 0; weapons && i < weapon_count; ++i) weapons[i].fire(g, x, y, projectile_owner_enemy);
}

void bigboss::draw(game &g, int view) {
    draw_flashing(g, player, x, y, view, hit_flash);
    for (int i = 0; parts && i < part_count; ++i) parts[i].draw(g, view, *this);
}

void bigboss::draw_shadow(game &g, int view) {
    draw_shadow_of(g, player, x, y, view);
    for (int i = 0; parts && i < part_count; ++i) parts[i].draw_shadow(g, view, *this);
}

void bigboss::die(game &g) {
    const bigboss_type *t = boss_type_at(g, type);
    const bitmap *frame = frame_of(g, player);
    const int w = frame ? frame->width : 0, h = frame ? frame->height : 0;
    // Without a dying animation it is dying all the same, and leaves at its next update.
    if (!t || !player.start(t->animations, bigboss_animation_count, 1)) player.slot = 1;
    if (!t) return;
    t->explosion.set_off(g, x, y, w, h);
    g.play_sound_at(t->sounds[1], x);
    g.score_kill(t->points);
}

int bigboss::hit_by_shot(game &g, projectile &shot) {
    if (player.slot == 1) return 0;
    // Parts fall last first; the body cannot be touched while one still lives.
    for (int i = part_count - 1; parts && i >= 0; --i)
        if (parts[i].state == 0) return parts[i].hit_by_shot(g, shot, *this);
    if (!shot_touches(g, frame_of(g, player), x, y, shot)) return 0;
    health = lose_health(health, shot.damage(g));
    if (const bigboss_type *t = boss_type_at(g, type)) t->hit_particle.spawn(g, shot.x, shot.y);
    if (health < 1)
        die(g);
    else
        hit_flash = 4;
    return 1;
}
