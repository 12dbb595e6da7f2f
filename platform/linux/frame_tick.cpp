// The 25 ms tick of the Linux program: polls the pointer and the whole keyboard (every key up while
// another window has the keyboard focus), turns them into the game's actions by mode, then draws,
// presents and updates. Also the pointer services, the redraw used while loading, and the
// bindings' X key codes.
#include "platform/linux/linux_program.h"

#include "game/platform.h"
#include "platform/linux/key_index.h"
#include "platform/linux/keyboard_focus.h"

#include <X11/Xlib.h>

static Cursor invisible_cursor = 0;

int key_down_in_map(int keycode, const char *key_map) {
    if (keycode < 0 || keycode > 255) return 0;
    return (key_map[keycode >> 3] >> (keycode & 7)) & 1;
}

static int any_key_down(const char *key_map) {
    for (int i = 0; i < 32; ++i)
        if (key_map[i]) return 1;
    return 0;
}

void query_pointer(int *x, int *y, int *button) {
    Window root = 0, child = 0;
    int root_x = 0, root_y = 0, window_x = 0, window_y = 0;
    unsigned int mask = 0;
    if (!XQueryPointer(x_display, x_window, &root, &child, &root_x, &root_y, &window_x, &window_y, &mask)) {
        // The pointer is on another screen: keep the last position the game saw, no button.
        mask = 0;
    }
    *x = window_x;
    *y = window_y;
    *button = (mask & Button1Mask) ? 1 : 0;
}

static void make_invisible_cursor() {
    if (invisible_cursor) return;
    static const char no_bits[8] = {0};
    const Pixmap blank = XCreateBitmapFromData(x_display, x_window, no_bits, 8, 8);
    XColor black = {};
    invisible_cursor = XCreatePixmapCursor(x_display, blank, blank, &black, &black, 0, 0);
    XFreePixmap(x_display, blank);
}

void hide_cursor() {
    make_invisible_cursor();
    XDefineCursor(x_display, x_window, invisible_cursor);
}

void show_cursor() {
    if (invisible_cursor) XFreeCursor(x_display, invisible_cursor);
    invisible_cursor = 0;
    XUndefineCursor(x_display, x_window);
}

void grab_pointer() {
    XGrabPointer(x_display, x_window, False, 0, GrabModeAsync, GrabModeAsync, x_window, None, CurrentTime);
    hide_cursor();
}

void release_pointer() {
    XUngrabPointer(x_display, CurrentTime);
    show_cursor();
}

void warp_pointer(int x, int y) {
    if (!invisible_cursor) return;
    XWarpPointer(x_display, None, x_window, 0, 0, 0, 0, x, y);
}

void present_now() {
    the_game.render_frame();
    the_display_manager.present(x_gc);
    XFlush(x_display); // no loop pass runs while loading, so send the frame now
}

void refresh_binding_keys() {
    for (key_binding &binding : the_game.options.bindings)
        binding.platform_key = keycode_from_key_index(x_display, binding.key);
}

static void draw_present_update() {
    the_game.render_frame();
    the_display_manager.present(x_gc);
    the_game.update_frame();
}

void frame_tick() {
    const int mode = the_game.transition.mode();
    int x = 0, y = 0, button = 0;
    query_pointer(&x, &y, &button);
    if (window_destroyed) return; // the pointer query named a window the server no longer has
    // The key map shows the keys down whatever window they are typed into: those typed into
    // another window are none of the game's, so while the game's window does not have the
    // keyboard every key is up, and a key held as the focus goes is seen let go.
    char key_map[32] = {};
    if (window_has_keyboard(x_display, x_window, RootWindow(x_display, x_screen_number)))
        XQueryKeymap(x_display, key_map);
    const key_binding *bindings = the_game.options.bindings;
    auto down = [&](int binding) { return key_down_in_map(bindings[binding].platform_key, key_map); };
    const int fire = down(binding_fire), enter = key_down_in_map(return_keycode, key_map);
    // Also in the fades that take no input: a key held when the mode changes must be seen let go.
    the_game.read_held_inputs(fire, enter, button);
    if (the_game.transition.is_fading() && mode != mode_playing) {
        draw_present_update();
        return;
    }

    the_game.on_pointer(x, y, button);
    if (!the_game.is_paused()) {
        if (down(binding_left)) the_game.on_left();
        if (down(binding_right)) the_game.on_right();
        if (down(binding_up)) the_game.on_up();
        if (down(binding_down)) the_game.on_down();
    }
    the_game.on_fire_keys(fire, enter, button);
    the_game.hud.code_key(the_game, key_down_in_map(c_keycode, key_map));
    if (mode == mode_playing) {
        if (down(binding_pause)) the_game.set_paused(1);
        if (down(binding_hud)) the_game.cycle_hud_mode();
    }
    if (!the_game.transition.is_fading() && key_down_in_map(escape_keycode, key_map)) the_game.on_back_key();
    if (the_game.hud.code_length == -1 && !the_game.hud.bindings_shown && down(binding_boss)) request_quit();
    if (!any_key_down(key_map) && !button) the_game.clear_key_delay();

    draw_present_update();
}
