// The input actions the platform calls at most once each per tick, routed by mode: the hud's
// menus and screens, the pack list, or the ship in play. Both platforms report keys and the
// pointer here and nothing else, so the routing lives once.
#include "game/game.h"

#include "game/game_sound.h"
#include "game/platform.h"
#include "core/numeric.h"
#include "core/ptrlist.h"
#include "sound/sound_engine.h"

namespace {

// Ship movement per tick in 24.8 units: trunc(5120 x scale), 20 pixels at scale 1.0.
int movement_step(double scale) {
    return int(5120 * scale);
}

int limit(int64_t value, int bound) {
    return value < -bound ? -bound : value > bound ? bound : int(value);
}

// The ship is in play only while playing; outside play it neither moves nor fires, so nothing
// it would shoot waits in the tables for the first level.
int ship_steerable(const game &g) {
    return g.transition.mode() == mode_playing && !g.player_dying();
}

// A selecting input that is down acts unless, on a screen outside play, it has been held since
// before the mode changed (play takes fire held into it at once).
int acts(const game &g, int input, int down) {
    return down && (g.transition.mode() == mode_playing || !g.held.held_over[input]);
}

void warp_to_ship(const game &g) {
    warp_pointer(g.player.x >> 8, int((int64_t(g.scroll_position) - g.player.y) >> 8));
}

// A direction: to the menus in the menu and on the top-scores screen, else the ship's step.
void direction(game &g, int menu_direction, int dx, int dy) {
    const int mode = g.transition.mode();
    if (mode == mode_menu || mode == mode_top_scores) {
        // The menu, the key bindings screen or the name entry, as hud::menu_key routes them.
        g.hud.menu_key(g, menu_direction);
        return;
    }
    if (!ship_steerable(g)) return;
    // In 64 bits, saturated: a ship kept on the screen by a phase of any size may stand near
    // either end of the 32-bit range.
    const int step = movement_step(g.scale);
    g.player.x = clamp_int32(int64_t(g.player.x) + dx * step);
    g.player.y = clamp_int32(int64_t(g.player.y) + dy * step);
    g.player.clamp_to_screen(g);
    // The pointer follows the ship, so that the pointer steering does not pull it back.
    warp_to_ship(g);
}

} // namespace

void game::on_left() {
    if (transition.mode() == mode_pack_choice) return;
    direction(*this, menu_left, -1, 0);
}

void game::on_right() {
    if (transition.mode() == mode_pack_choice) return;
    direction(*this, menu_right, 1, 0);
}

void game::on_up() {
    if (transition.mode() == mode_pack_choice) {
        pack_set.previous(*this);
        return;
    }
    direction(*this, menu_up, 0, 1);
}

void game::on_down() {
    if (transition.mode() == mode_pack_choice) {
        pack_set.next(*this);
        return;
    }
    direction(*this, menu_down, 0, -1);
}

void game::on_fire() {
    switch (transition.mode()) {
    case mode_menu:
    case mode_top_scores:
        hud.menu_key(*this, menu_select);
        break;
    case mode_pack_choice:
        pack_set.choose(*this);
        break;
    case mode_end_screen:
        transition.switch_to(request_continue);
        break;
    default:
        // In play the fire key both ends a pause and fires in the same tick.
        if (transition.mode() == mode_playing) paused = 0;
        if (ship_steerable(*this)) player.fire(*this);
        break;
    }
}

void game::on_pointer(int x, int y, int button) {
    const int click = acts(*this, held_button, button);
    if (transition.mode() == mode_menu) {
        hud.menu_mouse(*this, x, y, click);
        return;
    }
    if (click) on_fire();
    if (!ship_steerable(*this)) return;
    if (paused) {
        warp_to_ship(*this); // the pointer is held on the ship
        return;
    }
    const int step = movement_step(scale);
    player.x = clamp_int32(int64_t(player.x) + limit(int64_t(x) * 256 - player.x, step));
    player.y =
        clamp_int32(int64_t(player.y) + limit(int64_t(scroll_position) - int64_t(y) * 256 - player.y, step));
    player.clamp_to_screen(*this);
}

int game::on_fire_keys(int fire_key, int return_key, int button) {
    const int mode = transition.mode();
    if (mode == mode_menu && hud.code_length != -1) return 0;
    if (acts(*this, held_button, button)) return 0;
    // In play only the fire binding fires; on the other screens Return works as fire too.
    if (acts(*this, held_fire, fire_key) || (mode != mode_playing && acts(*this, held_return, return_key))) {
        on_fire();
        return 1;
    }
    return 0;
}

// The pan rule lives with the sound entry: the position in percent of the screen width is kept
// to 0..100, so a source beyond either edge is heard fully on its side and silent on the other,
// never phase-inverted or louder than full.
void game::play_sound_at(int sound_index, int x) {
    if (sound_index < 0 || !sounds || sound_index >= ptrlist_length(sounds)) return;
    game_sound *s = sounds[sound_index];
    int left, right;
    s->pan(x, screen_width(), left, right);
    sound->play_sample(s, left, right);
}
