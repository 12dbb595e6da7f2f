// The player's ship: its block, placing and clamping, coming back and dying, firing, the
// shield, weapon and body hits, and drawing with its shadow.
#include "game/player.h"

#include "core/error_text.h"
#include "core/numeric.h"
#include "core/pack_istream.h"
#include "core/ptrlist.h"
#include "game/attack_wave.h"
#include "game/bigboss.h"
#include "game/collision.h"
#include "game/enemy.h"
#include "game/game.h"
#include "game/platform.h"
#include "game/sprite.h"
#include "game/path.h"
#include "game/weapon.h"
#include "render/screen.h"

#include <cstring>

namespace {

// Gives null when there is no sprite table or the index lies outside it, -1 included. top_left
// passes that null on, which is how draw and draw_shadow know to skip the ship.
const sprite *sprite_at(const game &g, int index) {
    if (!g.sprites || index < 0 || index >= ptrlist_length(g.sprites)) return nullptr;
    return g.sprites[index];
}

// collide and draw pass over a weapon whose type comes back null, and fire never picks such a
// weapon as a spare.
const weapon_type *type_of(const game &g, const weapon *w) {
    return w ? weapon_type_at(g, w->type) : nullptr;
}

// An empty or unterminated block reads "" for ever; every loop here stops at the member's end.
bool at_end(const char *word, const pack_istream &in) {
    // Both halves count: a last word that runs right up to the end is still a word to act on, so
    // eof alone does not stop a loop.
    return word[0] == 0 && in.eof();
}

// A 24.8 position moved by an offset in whole pixels from a block; saturated, so a damaged
// offset cannot overflow.
int offset(int position, int pixels) {
    // The factor 256.0 moves the sum into double, which holds a 32-bit position plus 256 times a
    // 32-bit offset exactly. A position of 1000 moved by 3 pixels gives 1000 + 768 = 1768.
    return saturate_int32(position + pixels * 256.0);
}

// The screen row of a 24.8 height with the view at row 0; in 64 bits, as a ship placed by a
// phase of any size may stand anywhere in the 32-bit range.
int row_on_screen(int view, int y) {
    // With the view at 25600, y 0 gives row 100 and y 2560 gives row 90. The shift rounds down, so
    // half a pixel above the top edge is row -1, not 0.
    return int((int64_t(view) - y) >> 8);
}

// Data whose second number is -1 counts as no sequence, just like missing data. load asks this for
// the two slots it insists on, flying and dying.
bool has_sequence(const animation &a) {
    return a.data && a.data[1] != -1;
}

// The heading of an enemy's path at its age: 1 and (dx, -dy) for the collision test, or 0 when
// it has none (an enemy of a formation wave flies straight and is tested upright).
int path_direction(const game &g, const enemy &e, int &dx, int &dy) {
    if (!g.wave_types || e.wave_type < 0 || e.wave_type >= ptrlist_length(g.wave_types)) return 0;
    const path *p = g.wave_types[e.wave_type]->route;
    if (!p || !p->headings || p->sample_count < 1) return 0;
    // Negative ages use the first heading and ages past the end keep the last: with 50 samples an
    // age of 70 reads index 49, the pair at 98 and 99.
    const int i = e.age < 0 ? 0 : e.age >= p->sample_count ? p->sample_count - 1 : e.age;
    dx = p->headings[2 * i];
    dy = -p->headings[2 * i + 1];
    return dx != 0 || dy != 0;
}

} // namespace

// The () fills the one-element array with null, so the list starts as just its terminator and
// weapon_count gives 0 before a block is loaded.
player::player() : weapons(new weapon *[1]()) {}

player::~player() {
    // Frees the weapons and the flags but keeps the array for reuse, so the array is released
    // separately.
    clear_weapons();
    delete[] weapons;
}

int player::weapon_count() const {
    return weapons ? ptrlist_length(weapons) : 0;
}

void player::clear_weapons() {
    if (weapons) {
        for (int i = 0; weapons[i]; i++) delete weapons[i];
        // Empties the list without giving up its array. The flags go too, because their length is
        // that of the list; while they are null, fire, collide and draw treat no weapon as armed.
        weapons[0] = nullptr;
    } else {
        weapons = new weapon *[1]();
    }
    delete[] slot_flags;
    slot_flags = nullptr;
}

// Fields are set as their words come and are not reset first: a value the block leaves out keeps
// what it had, and an unknown word is skipped. A failed load leaves what was read so far, but
// slot_flags stays null until the end, so weapons already listed remain unarmed.
int player::load(game &g, pack_istream &in, char **error) {
    clear_weapons();
    char word[token_buffer_size];
    for (;;) {
        read_token(word, in);
        if (at_end(word, in)) return append_error(error, "gamefile.txt ends inside start_player.\n");
        if (std::strcmp(word, "end_player") == 0) break;
        if (std::strcmp(word, "lives") == 0) {
            in >> start_lives;
        } else if (std::strcmp(word, "body") == 0) {
            in >> max_body;
        } else if (std::strcmp(word, "shield") == 0) {
            in >> max_shield;
        } else if (std::strcmp(word, "invulnerable") == 0) {
            in >> invulnerable_period;
        } else if (std::strcmp(word, "start_animation") == 0) {
            int slot = -1;
            in >> slot;
            // The table has four slots; any other number would write past it.
            if (slot < 0 || slot >= player_animation_count)
                return append_error(error, "Animation slot %d is outside 0..%d for player.\n", slot,
                                    player_animation_count - 1);
            if (!animations[slot].load(g.sprites, in, error))
                return append_error(error, "Invalid animation for player.\n");
        } else if (std::strcmp(word, "hit_particle") == 0) {
            in >> word;
            hit_particle.type = g.find_particle_type(word, error);
            if (hit_particle.type < 0) return append_error(error, "Invalid hit particle type for player.\n");
        } else if (std::strcmp(word, "shield_hit_particle") == 0) {
            in >> word;
            shield_hit_particle.type = g.find_particle_type(word, error);
            if (shield_hit_particle.type < 0)
                return append_error(error, "Invalid shield hit particle type for player.\n");
        } else if (std::strcmp(word, "smoking") == 0) {
            if (!smoke.load(g, in, error))
                return append_error(error, "Smoke emitter load failed for player.\n");
        } else if (std::strcmp(word, "explosion") == 0) {
            if (!explosion.load(g, in, error)) return append_error(error, "Invalid explosion for player.\n");
        } else if (std::strcmp(word, "shield_sprite") == 0) {
            in >> word;
            const int index = g.find_sprite(word, error);
            if (index < 0) return 0;
            shield_sprite = index;
            in >> shield_phase; // a phase past the sprite draws and hits nothing
        } else if (std::strcmp(word, "sound") == 0) {
            int slot = -1;
            in >> slot >> word;
            if (slot < 0 || slot >= player_sound_count)
                return append_error(error, "Wrong sound index in player's definition.\n");
            const int index = g.find_sound(word, error);
            if (index < 0) return 0;
            sounds[slot] = index;
        } else if (std::strcmp(word, "start_weapons") == 0) {
            // The weapon list reads its words plainly: no comment rule.
            for (;;) {
                in >> word;
                if (at_end(word, in)) return append_error(error, "gamefile.txt ends inside start_weapons.\n");
                if (std::strcmp(word, "end_weapons") == 0) break;
                if (std::strcmp(word, "type") != 0) continue;
                in >> word;
                const int type = find_weapon_type(g, word);
                if (type < 0) return append_error(error, "Invalid weapon type name: %s\n", word);
                // Owned by the list and deleted by clear_weapons. Its place in the list is also
                // its index into slot_flags, so block order decides which weapon the ship keeps
                // when it comes back. A second start_weapons list adds to the first.
                weapon *w = new weapon;
                w->type = type;
                w->countdown = 0;
                w->charge = g.weapon_types[type]->max_charge;
                const int slot = ptrlist_append_index(weapons);
                weapons[slot] = w;
            }
        }
    }
    const int n = weapon_count();
    if (n == 0) return append_error(error, "No weapon defined for player\n");
    // Without a flying or a dying sequence the ship could not be drawn, or could never die.
    if (!has_sequence(animations[player_slot_flying]))
        return append_error(error, "Animation %d is missing from player.\n", player_slot_flying);
    if (!has_sequence(animations[player_slot_dying]))
        return append_error(error, "Animation %d is missing from player.\n", player_slot_dying);
    // Cleared, so that firing before the first respawn (during the intro) finds no weapon armed.
    slot_flags = new int32_t[n]();
    return 1;
}

void player::reset(game &g) {
    score = 0;
    lives = start_lives;
    respawn(g);
}

// Called by reset for a new game and by update_animation after a death. The flying animation must
// start before start_position, which reads the height of the current phase, and the sound comes
// after it because it is played at the new x.
void player::respawn(game &g) {
    shield = 0;
    body = max_body;
    anim.start(animations, player_slot_flying);
    // The ship keeps only its first weapon, with the charge it had.
    const int n = weapon_count();
    if (slot_flags) {
        // Zeroing every word also takes weapon_owned from the spares, so fire cannot hand over to
        // them until they are owned again.
        for (int i = 0; i < n; i++) slot_flags[i] = 0;
        if (n > 0) slot_flags[0] = weapon_owned | weapon_active;
    }
    start_position(g);
    g.remove_homing_projectiles();
    invulnerable = invulnerable_period;
    g.play_sound_at(sounds[player_sound_comes_back], x);
}

// The centre is copied into tx and ty, and the sprite's top_left then moves that pair in place to
// the corner. Callers use the pair only when the result is not null.
const bitmap *player::top_left(const game &g, int &tx, int &ty) const {
    const sprite *s = sprite_at(g, anim.sprite);
    if (!s) return nullptr;
    tx = x;
    ty = y;
    return s->top_left(tx, ty, anim.phase);
}

void player::start_position(game &g) {
    const bitmap *phase = sprite_list_phase(g.sprites, anim.sprite, anim.phase);
    const int h = phase ? phase->height : 0;
    const int view = g.scroll_position;
    x = (g.screen_width() >> 1) * 256;
    // This puts the ship's centre on row H - h: a 48-pixel phase on a 480-pixel screen gives y =
    // view - 432 * 256, which is row 432. A missing phase counts as height 0.
    y = clamp_int32((int64_t(h) - g.screen_height()) * 256 + view);
    warp_pointer(x >> 8, row_on_screen(view, y));
}

void player::clamp_to_screen(game &g) {
    const bitmap *phase = sprite_list_phase(g.sprites, anim.sprite, anim.phase);
    const int hw = phase ? phase->width >> 1 : 0, hh = phase ? phase->height >> 1 : 0;
    const int W = g.screen_width(), H = g.screen_height(), view = g.scroll_position;
    // Both are read before anything changes, and the tests below use these old values. For a phase
    // wider than the screen both column tests can hold, and the later one, for the right edge,
    // decides.
    const int c = x >> 8, r = row_on_screen(view, y);
    if (c < hw) x = hw * 256;
    // With W 640 and hw 16, column 624 gives 640 >= 640 and is pulled back to 623. A clamped ship
    // lands on a whole pixel, while one inside the limits keeps its fraction.
    if (hw + c >= W) x = clamp_int32((int64_t(W) - hw - 1) * 256);
    if (r < hh) y = clamp_int32(view - int64_t(hh) * 256);
    // As y grows upward, the height is the view minus the wanted row. With H 480 and hh 24, a ship
    // on row 470 goes to view - 456 * 256, which is row 456.
    if (r >= H - hh) y = clamp_int32(view - (int64_t(H) - hh) * 256);
    warp_pointer(x >> 8, row_on_screen(view, y));
}

void player::update_animation(game &g) {
    // A true result is taken as the end of the sequence: the flying one starts over, the dying one
    // settles the life.
    if (anim.tick(animations)) {
        if (anim.slot == player_slot_flying) {
            anim.start(animations, player_slot_flying);
        } else if (anim.slot == player_slot_dying) {
            // The end of the dying sequence is acted on once: after the last life the sequence
            // stays ended through the fade-out, and must neither cost a second life nor bring
            // the ship back (nor restart the fade-out with a new request).
            if (lives <= 0) return;
            // With the cheat the count stays and the ship simply comes back. Otherwise going from
            // 1 to 0 asks for the change of screen and leaves the ship in its dying slot, where it
            // neither fires nor is hit.
            if (!(g.options.cheat_flags & cheat_no_life_lost)) lives -= 1;
            if (lives <= 0) {
                g.transition.switch_to(request_continue); // leave play: next level or the end screen
                return;
            }
            respawn(g);
        }
    }
    if (!dying()) {
        const bitmap *phase = sprite_list_phase(g.sprites, anim.sprite, anim.phase);
        smoke.emit(g, phase, x, y, body_percent());
    }
    // Runs in the same call as a respawn too, so a period of 100 already stands at 99 after the
    // frame in which the ship comes back.
    if (invulnerable > 0) invulnerable -= 1;
}

int player::body_percent() const {
    // Widened before the multiplication, as body * 100 leaves the 32-bit range once body passes
    // about 21 million. The division drops the fraction: 999 of 2000 gives 49.
    return max_body > 0 ? int(int64_t(body) * 100 / max_body) : 100;
}

int player::shield_percent() const {
    return max_shield > 0 ? int(int64_t(shield) * 100 / max_shield) : 0;
}

// Starting the dying slot makes dying() true, so later shots and contacts in the same frame return
// early and cannot kill the ship twice. No life is taken here; update_animation does that when the
// sequence ends.
void player::die(game &g) {
    anim.start(animations, player_slot_dying);
    if (explosion.particle_type != -1) {
        particle_explosion *e = new particle_explosion;
        // Without a record the ship still dies, only with no explosion. Position and size go into
        // the copy, so the template stays as loaded; a scale of 1.5 gives a width and height of
        // 150.
        if (e) {
            *e = explosion;
            e->x = x;
            e->y = y;
            e->width = e->height = int(100 * g.scale);
            g.add_explosion(e);
        }
    }
    // Unarmed while it dies.
    const int n = weapon_count();
    if (slot_flags)
        for (int i = 0; i < n; i++) slot_flags[i] = 0;
    g.play_sound_at(sounds[player_sound_dies], x);
}

void player::fire(game &g) {
    if (dying() || !slot_flags) return;
    const int n = weapon_count();
    for (int i = 0; i < n; i++) {
        if (!(slot_flags[i] & weapon_active)) continue;
        weapons[i]->fire(g, x, y, 1);
        // A charge of -1 means empty. The test follows the shot, so the call that empties a weapon
        // also starts the handover.
        if (weapons[i]->charge != -1) continue;
        // Empty: an owned, charged weapon of the same group takes over; one further down the
        // list fires in this same call.
        slot_flags[i] &= ~weapon_active;
        const weapon_type *empty = type_of(g, weapons[i]);
        if (!empty) continue;
        // The search starts at the top of the list, so the first fitting spare wins. If weapon 0
        // runs empty and hands over to weapon 2, that one fires when i reaches 2; if 2 hands over
        // to 0, weapon 0 waits for the next call. With no spare the slot just stays off.
        for (int j = 0; j < n; j++) {
            const weapon_type *t = type_of(g, weapons[j]);
            if (j == i || !(slot_flags[j] & weapon_owned) || !t || weapons[j]->charge == -1) continue;
            if (std::strcmp(t->replacement, empty->replacement) != 0) continue;
            slot_flags[j] |= weapon_active;
            break;
        }
    }
}

player_part player::collide(const game &g, const bitmap *image, int ix, int iy, int dx, int dy,
                            int rotated) const {
    // While the shield holds, its picture alone is tested: an image that misses it is a miss, even
    // where it overlaps a weapon or the body.
    if (shield > 0) {
        const bitmap *s = sprite_list_phase(g.sprites, shield_sprite, shield_phase);
        return bitmap_collide(s, x, y, 0, 0, 0, image, ix, iy, dx, dy, rotated) ? player_hit_shield
                                                                                : player_hit_nothing;
    }
    const int n = weapon_count();
    // Weapons are tested before the body, so an image over both reports player_hit_weapon. Each
    // weapon stands at its own pixel offset from the ship's centre.
    for (int i = 0; i < n && slot_flags; i++) {
        const weapon_type *t = type_of(g, weapons[i]);
        if (!(slot_flags[i] & weapon_active) || !t || t->sprite == -1) continue;
        const bitmap *w = sprite_list_phase(g.sprites, t->sprite, t->sprite_phase);
        if (bitmap_collide(w, offset(x, t->offset_x), offset(y, t->offset_y), 0, 0, 0, image, ix, iy, dx, dy,
                           rotated))
            return player_hit_weapon;
    }
    const bitmap *body_image = sprite_list_phase(g.sprites, anim.sprite, anim.phase);
    return bitmap_collide(body_image, x, y, 0, 0, 0, image, ix, iy, dx, dy, rotated) ? player_hit_body
                                                                                     : player_hit_nothing;
}

int player::hit_by_shot(game &g, const projectile &shot) {
    // 0 tells the caller to keep the shot, so it flies on through a dying ship.
    if (lives < 1 || dying()) return 0;
    // A shot of an unknown type can still hit and be used up, but with 0 hit points it takes
    // nothing.
    const weapon_type *t = g.weapon_types && shot.type >= 0 && shot.type < ptrlist_length(g.weapon_types)
                               ? g.weapon_types[shot.type]
                               : nullptr;
    const int turned = t && (t->flags & (weapon_flag_homing | weapon_flag_directional)) ? 1 : 0;
    const int hit_points = t ? t->hit_points : 0;
    const bitmap *image = sprite_list_phase(g.sprites, shot.sprite, 0);
    // dy is negated in double because the smallest 32-bit number has no positive counterpart in
    // int; saturating brings it back into range.
    switch (collide(g, image, shot.x, shot.y, shot.dx, saturate_int32(-double(shot.dy)), turned)) {
    case player_hit_weapon:
    case player_hit_body:
        // An invulnerable ship still stops the shot and returns 1; only the particle and the
        // damage are left out.
        if (invulnerable == 0) {
            hit_particle.spawn(g, shot.x, shot.y);
            if (!(g.options.cheat_flags & cheat_no_body_damage)) {
                // Hit points, strengths and the body are any numbers the blocks hold: the
                // damage is taken in 64 bits and saturated.
                body = clamp_int32(int64_t(body) - hit_points);
                if (body <= 0) die(g);
            }
        }
        g.play_sound_at(sounds[player_sound_hit], x);
        return 1;
    case player_hit_shield:
        if (invulnerable == 0) {
            shield_hit_particle.spawn(g, shot.x, shot.y);
            // The hit that breaks the shield is absorbed whole: 30 left against 50 hit points
            // gives 0, and the other 20 are not taken from the body. After that, collide tests the
            // weapons and the body.
            shield = clamp_int32(int64_t(shield) - hit_points);
            if (shield < 0) shield = 0;
        }
        return 1;
    default:
        return 0;
    }
}

int player::touch_enemy(game &g, enemy &e) {
    if (lives < 1 || dying()) return 0;
    const enemy_type *t = g.enemy_types && e.type >= 0 && e.type < ptrlist_length(g.enemy_types)
                              ? g.enemy_types[e.type]
                              : nullptr;
    // Enemies with the ground or npc flag never count as touching, nor do those of an unknown
    // type.
    if (!t || (t->flags & (enemy_flag_ground | enemy_flag_npc))) return 0;
    int dx = 0, dy = 0;
    const int turned = (t->flags & enemy_flag_directional) && path_direction(g, e, dx, dy) ? 1 : 0;
    const bitmap *image = sprite_list_phase(g.sprites, e.player.sprite, e.player.phase);
    const player_part part = collide(g, image, e.x, e.y, dx, dy, turned);
    if (part == player_hit_nothing) return 0;
    // The contact is reported, but neither side is hurt or pushed.
    if (invulnerable > 0) return 1;
    // Ship and enemy lose the same amount, half the strength rounded down: 75 gives 37.
    const int damage = t->strength >> 1;
    // A quarter of the way from the enemy to the ship.
    const int px = int((3 * int64_t(e.x) + x) >> 2), py = int((3 * int64_t(e.y) + y) >> 2);
    if (part == player_hit_shield) {
        shield_hit_particle.spawn(g, px, py);
    } else {
        hit_particle.spawn(g, px, py);
        g.play_sound_at(sounds[player_sound_hit], px);
    }
    e.health = clamp_int32(int64_t(e.health) - damage);
    // An enemy left with exactly 0 health is not killed here, while the ship dies when its body
    // reaches 0.
    if (e.health < 0) e.kill(g);
    if (part == player_hit_shield) {
        // As with a shot, damage beyond what the shield had left is dropped, and the return below
        // keeps it from the body.
        shield = clamp_int32(int64_t(shield) - damage);
        if (shield < 0) shield = 0;
        push_back(g, e.x, e.y);
        return 1;
    }
    if (!(g.options.cheat_flags & cheat_no_body_damage)) body = clamp_int32(int64_t(body) - damage);
    // Pushed before die, so the explosion is set at the position after the push and the flying
    // phase is still current during the move. The same order holds for a boss.
    push_back(g, e.x, e.y);
    if (body <= 0) die(g);
    return 1;
}

int player::touch_bigboss(game &g, bigboss &b) {
    if (lives < 1 || dying()) return 0;
    const bigboss_type *bt = g.bigboss_types && b.type >= 0 && b.type < ptrlist_length(g.bigboss_types)
                                 ? g.bigboss_types[b.type]
                                 : nullptr;
    if (!bt) return 0;
    // The shield does not protect against a boss, nor does the no-body-damage cheat.
    auto touched = [&](int ix, int iy, int damage) {
        if (invulnerable > 0) return 1;
        const int px = int((int64_t(ix) + x) >> 1), py = int((int64_t(iy) + y) >> 1);
        hit_particle.spawn(g, px, py);
        g.play_sound_at(sounds[player_sound_hit], px);
        body = clamp_int32(int64_t(body) - damage);
        push_back(g, ix, iy);
        if (body <= 0) die(g);
        return 1;
    };
    // The parts come before the boss's own picture, and the first one touched ends the call, so
    // one call costs at most one hit.
    for (int i = 0; b.parts && i < b.part_count; i++) {
        const bigboss_part &part = b.parts[i];
        const int px = offset(b.x, part.x), py = offset(b.y, part.y);
        const bitmap *image = sprite_list_phase(g.sprites, part.player.sprite, part.player.phase);
        // With the shield up, contact begins at the shield's edge. Which part was hit makes no
        // difference: the loss is taken from the body and the shield keeps its value.
        if (collide(g, image, px, py, 0, 0, 0) == player_hit_nothing) continue;
        const bigboss_part_type *pt = g.bigboss_part_types && part.part_type >= 0 &&
                                              part.part_type < ptrlist_length(g.bigboss_part_types)
                                          ? g.bigboss_part_types[part.part_type]
                                          : nullptr;
        // The part's own strength counts, not the boss's: 6400 >> 6 takes 100. A part of unknown
        // type still touches and pushes but takes 0.
        return touched(px, py, pt ? pt->strength >> 6 : 0);
    }
    const bitmap *image = sprite_list_phase(g.sprites, b.player.sprite, b.player.phase);
    if (collide(g, image, b.x, b.y, 0, 0, 0) == player_hit_nothing) return 0;
    return touched(b.x, b.y, bt->strength >> 6);
}

void player::push_back(game &g, int ox, int oy) {
    // Each axis is handled on its own: something touched at the upper right gives on_left and
    // on_down. Equal coordinates give no step on that axis.
    if (ox > x) g.on_left();
    if (ox < x) g.on_right();
    if (oy > y) g.on_down();
    if (oy < y) g.on_up();
}

void player::draw(game &g, int view) {
    if (lives <= 0 || !g.current_screen) return;
    screen &scr = *g.current_screen;
    int tx = 0, ty = 0;
    const sprite *ship = sprite_at(g, anim.sprite);
    if (top_left(g, tx, ty)) {
        const int c = tx >> 8, r = row_on_screen(view, ty);
        // The value falls with the countdown: 50 frames left of 100 give 64. Testing the period as
        // well keeps a zero out of the division.
        if (invulnerable > 0 && invulnerable_period > 0)
            scr.draw_sprite_translucent(c, r, ship, anim.phase,
                                        int(int64_t(invulnerable) * 128 / invulnerable_period));
        else
            scr.draw_sprite(c, r, ship, anim.phase, 0);
    }
    const int n = weapon_count();
    for (int i = 0; i < n && slot_flags; i++) {
        const weapon_type *t = type_of(g, weapons[i]);
        // The same test as in collide, so the weapons drawn are those that can be hit.
        if (!(slot_flags[i] & weapon_active) || !t || t->sprite == -1) continue;
        const sprite *s = sprite_at(g, t->sprite);
        int wx = offset(x, t->offset_x), wy = offset(y, t->offset_y);
        if (s && s->top_left(wx, wy, t->sprite_phase))
            scr.draw_sprite(wx >> 8, row_on_screen(view, wy), s, t->sprite_phase, 0);
    }
    if (shield > 0) {
        const sprite *s = sprite_at(g, shield_sprite);
        int sx = x, sy = y;
        // A full shield gives 160, 250 of 500 gives 192, and an almost empty one 224. A maximum of
        // 0 or less is treated as full, which avoids the division.
        const int alpha = 224 - (max_shield > 0 ? int(int64_t(shield) * 64 / max_shield) : 64);
        if (s && s->top_left(sx, sy, shield_phase))
            scr.draw_sprite_translucent(sx >> 8, row_on_screen(view, sy), s, shield_phase, alpha);
    }
}

void player::draw_shadow(game &g, int view) {
    if (lives <= 0 || !g.current_screen) return;
    int tx = 0, ty = 0;
    if (!top_left(g, tx, ty)) return;
    // Added after the conversion to screen pixels, where rows grow downward, so a positive step
    // moves the shadow down. A scale of 1.5 gives 36 pixels each way.
    const int d = int(24 * g.scale);
    g.current_screen->draw_sprite_shadow((tx >> 8) + d, row_on_screen(view, ty) + d,
                                         sprite_at(g, anim.sprite), anim.phase, 128);
}
