// The input actions the platform calls at most once each per tick, by mode: the pack list, the
// hud's menus and screens, or the ship in play.
#include "game/game.h"

#include "game/platform.h"

namespace {

// Ship movement per tick in 24.8 units: trunc(5120 x scale), 20 pixels at scale 1.0.
int movement_step(double scale) {
    return int(5120 * scale);
}

int limit(int value, int bound) {
    return value < -bound ? -bound : value > bound ? bound : value;
}

} // namespace

// The ship moves by (dx, dy), stays inside the screen, and the pointer follows it, so pointer
// steering does not pull it back.
static void move_ship(game &g, int dx, int dy) {
    if (g.player_dying()) return;
    g.player.x += dx;
    g.player.y += dy;
    g.player.clamp_to_screen(g);
    warp_pointer(g.player.x >> 8, (g.scroll_position - g.player.y) >> 8);
}

// In the menu, the key bindings screen and the name entry the directions go to the hud.
static bool hud_takes_keys(const game &g) {
    return g.transition.mode() == mode_menu || g.transition.mode() == mode_top_scores;
}

void game::on_left() {
    if (hud_takes_keys(*this)) return hud.menu_key(*this, menu_left);
    if (transition.mode() == mode_pack_choice) return;
    move_ship(*this, -movement_step(scale), 0);
}

void game::on_right() {
    if (hud_takes_keys(*this)) return hud.menu_key(*this, menu_right);
    if (transition.mode() == mode_pack_choice) return;
    move_ship(*this, movement_step(scale), 0);
}

void game::on_up() {
    if (hud_takes_keys(*this)) return hud.menu_key(*this, menu_up);
    if (transition.mode() == mode_pack_choice) {
        pack_set.previous(*this);
        return;
    }
    move_ship(*this, 0, movement_step(scale));
}

void game::on_down() {
    if (hud_takes_keys(*this)) return hud.menu_key(*this, menu_down);
    if (transition.mode() == mode_pack_choice) {
        pack_set.next(*this);
        return;
    }
    move_ship(*this, 0, -movement_step(scale));
}

void game::on_fire() {
    switch (transition.mode()) {
    case mode_pack_choice:
        pack_set.choose(*this);
        break;
    case mode_end_screen:
        transition.switch_to(mode_pack_choice);
        break;
    case mode_menu:
    case mode_top_scores:
        hud.menu_key(*this, menu_select);
        break;
    default:
        if (transition.mode() == mode_playing && paused) paused = 0;
        if (!player_dying()) player.fire(*this);
        break;
    }
}

void game::on_pointer(int x, int y, int button) {
    if (transition.mode() == mode_menu) return hud.menu_mouse(*this, x, y, button);
    if (button) on_fire();
    if (transition.mode() != mode_playing || player_dying()) return;
    if (paused) {
        warp_pointer(player.x >> 8, (scroll_position - player.y) >> 8);
        return;
    }
    const int step = movement_step(scale);
    const int dx = limit(x * 256 - player.x, step);
    const int dy = limit(scroll_position - y * 256 - player.y, step);
    player.x += dx;
    player.y += dy;
    player.clamp_to_screen(*this);
}
