// The 25 ms tick of the Linux program: polls the pointer and the whole keyboard (only the keys
// that are the game's: every key up while another window has the keyboard focus or another client
// holds the keyboard, and one held when the keyboard came back up until it is let go), turns them
// into the game's actions by mode, then draws, presents and updates. Also the pointer services
// (the pointer held only while the window has the keyboard), the window's focus events, the
// redraw used while loading, and the bindings' X key codes.
#include "platform/linux/linux_program.h"

#include "game/platform.h"
#include "platform/linux/key_index.h"
#include "platform/linux/keyboard_focus.h"

#include <X11/Xlib.h>

focus_keys the_focus_keys;

static Cursor invisible_cursor = 0;
static bool pointer_held = false; // the grab is ours: confined, invisible, warped to the ship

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
        // The pointer is on another screen: outside the window, no button; the tick then leaves
        // the game the last position it saw.
        window_x = window_y = -1;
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

int grab_pointer() {
    const int result = XGrabPointer(x_display, x_window, False, 0, GrabModeAsync, GrabModeAsync, x_window,
                                    None, CurrentTime);
    if (result != GrabSuccess) return 0;
    pointer_held = true;
    hide_cursor();
    return 1;
}

void release_pointer() {
    XUngrabPointer(x_display, CurrentTime);
    show_cursor();
    pointer_held = false;
}

void window_unmapped() {
    // The server ends a grab whose window is no longer viewable; the cursor goes with it.
    pointer_held = false;
    show_cursor();
}

void warp_pointer(int x, int y) {
    if (!pointer_held) return;
    XWarpPointer(x_display, None, x_window, 0, 0, 0, 0, x, y);
}

// Held while the keys reach the window, let go when they go elsewhere. A refused grab (the window
// not viewable yet or any more, another client holding the pointer for a moment: a window
// manager's click to focus, a move of the window) is asked for again by the next tick.
static void hold_pointer(bool keyboard) {
    if (keyboard && !pointer_held)
        grab_pointer();
    else if (!keyboard && pointer_held)
        release_pointer();
}

// A KeymapNotify names no window (the server sends it to the window of the FocusIn or the
// pointer's entry just before it); the program has no other window that selects it.
static Bool is_keyboard_event(Display *, XEvent *event, XPointer) {
    if (event->type == KeyPress || event->type == KeymapNotify) return True;
    return (event->type == FocusIn || event->type == FocusOut) && event->xany.window == x_window;
}

int take_keyboard_event(XEvent *event) {
    if (!XCheckIfEvent(x_display, event, is_keyboard_event, nullptr)) return 0;
    switch (event->type) {
    case KeyPress:
        return 1;
    case FocusIn:
        the_focus_keys.focus_in(event->xfocus.mode);
        break;
    case FocusOut:
        // At once, not at the next tick: a window manager's shortcut that opens a menu grabs the
        // pointer straight after the keyboard, and its menu does not open while the game holds it.
        if (the_focus_keys.focus_out(event->xfocus.mode, event->xfocus.detail) && pointer_held) {
            release_pointer();
            XFlush(x_display);
        }
        break;
    case KeymapNotify:
        the_focus_keys.key_map_shown(event->xkeymap.key_vector);
        break;
    default:
        break;
    }
    return 2;
}

// Looks through the queue, taking nothing, for a focus event of the window not yet taken.
static Bool note_focus_event(Display *, XEvent *event, XPointer found) {
    if ((event->type == FocusIn || event->type == FocusOut) && event->xany.window == x_window)
        *reinterpret_cast<bool *>(found) = true;
    return False;
}

static bool focus_event_queued() {
    bool found = false;
    XEvent event;
    XCheckIfEvent(x_display, &event, note_focus_event, reinterpret_cast<XPointer>(&found));
    return found;
}

// The pointer is in the window as the window stands now, which a window manager may have made
// smaller than the frame: the part of the frame shown is its top-left.
static bool pointer_in_window(int x, int y) {
    return x >= 0 && y >= 0 && x < the_display_manager.window_width() &&
           y < the_display_manager.window_height();
}

void present_now() {
    the_display_manager.place_frame();
    the_game.render_frame();
    the_display_manager.present(x_gc);
    XFlush(x_display); // no loop pass runs while loading, so send the frame now
}

void refresh_binding_keys() {
    for (key_binding &binding : the_game.options.bindings)
        binding.platform_key = keycode_from_key_index(x_display, binding.key);
}

static void draw_present_update() {
    the_display_manager.place_frame();
    the_game.render_frame();
    the_display_manager.present(x_gc);
    the_game.update_frame();
}

void frame_tick() {
    const int mode = the_game.transition.mode();
    // The key map shows the keys down whatever window they are typed into: those typed into
    // another window are none of the game's, so while the game's window does not have the
    // keyboard every key is up, and a key held as the focus goes is seen let go. The pointer is
    // the game's only as long as the keys are.
    const bool focused = window_has_keyboard(x_display, x_window, RootWindow(x_display, x_screen_number)) &&
                         !the_focus_keys.keyboard_grabbed_elsewhere();
    hold_pointer(focused);
    int x = 0, y = 0, button = 0;
    query_pointer(&x, &y, &button);
    if (window_destroyed) return; // the pointer query named a window the server no longer has
    char key_map[32] = {};
    if (focused) XQueryKeymap(x_display, key_map);
    // A focus event that came before the key map's answer and is not taken yet (another client's
    // grab of the keyboard that began with the key now down) is taken by the loop's next pass;
    // until then no key is the game's.
    const bool keyboard = the_focus_keys.tick(focused && !focus_event_queued(), key_map, button);
    // The pointer acts where the player points at the game: the keys here, the pointer in the
    // window. Elsewhere it is another window's, and the game keeps what it last saw.
    const bool pointing = keyboard && pointer_in_window(x, y);
    if (!pointing) button = 0;
    const key_binding *bindings = the_game.options.bindings;
    auto down = [&](int binding) { return key_down_in_map(bindings[binding].platform_key, key_map); };
    const int fire = down(binding_fire), enter = key_down_in_map(return_keycode, key_map);
    // Also in the fades that take no input: a key held when the mode changes must be seen let go.
    the_game.read_held_inputs(fire, enter, button);
    if (the_game.transition.is_fading() && mode != mode_playing) {
        draw_present_update();
        return;
    }

    if (pointing) the_game.on_pointer(x, y, button);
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
