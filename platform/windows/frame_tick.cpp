// The tick of the Windows program, run by the message loop while the window is active and 25 ms
// have passed: reads the cursor and the asynchronous key state, turns them into the game's
// actions by mode, then updates, draws and presents. Also the cursor services, the redraw used
// while loading, and the bindings' virtual keys.
#include "platform/windows/windows_program.h"

#include "game/platform.h"
#include "platform/windows/key_index.h"

// Held at the time of the call. Virtual keys outside 1..254 (0 and 0xFF are what the key table
// gives for no key) are never down.
static int key_down(int vkey) {
    if (vkey <= 0 || vkey >= 0xFF) return 0;
    return (GetAsyncKeyState(vkey) & 0x8000) ? 1 : 0;
}

int sided_virtual_key(int vkey) {
    switch (vkey) {
    case VK_SHIFT:
        return key_down(VK_LSHIFT) ? VK_LSHIFT : VK_RSHIFT;
    case VK_CONTROL:
        return key_down(VK_LCONTROL) ? VK_LCONTROL : VK_RCONTROL;
    case VK_MENU:
        return key_down(VK_LMENU) ? VK_LMENU : VK_RMENU;
    default:
        return vkey;
    }
}

void query_pointer(int *x, int *y, int *button) {
    POINT at = {0, 0};
    GetCursorPos(&at);
    if (!the_display_manager.is_full_screen()) ScreenToClient(game_window, &at);
    *x = int(at.x);
    *y = int(at.y);
    *button = key_down(VK_LBUTTON);
}

void confine_cursor(int on) {
    if (!on) {
        RECT desktop;
        if (GetWindowRect(GetDesktopWindow(), &desktop)) ClipCursor(&desktop);
        return;
    }
    RECT target = {0, 0, the_display_manager.width(), the_display_manager.height()};
    if (!the_display_manager.is_full_screen()) {
        RECT client;
        if (!GetClientRect(game_window, &client)) return;
        POINT top_left = {client.left, client.top}, bottom_right = {client.right, client.bottom};
        ClientToScreen(game_window, &top_left);
        ClientToScreen(game_window, &bottom_right);
        target = {top_left.x, top_left.y, bottom_right.x, bottom_right.y};
    }
    RECT current;
    if (GetClipCursor(&current) && current.left == target.left && current.top == target.top &&
        current.right == target.right && current.bottom == target.bottom)
        return;
    ClipCursor(&target);
}

void warp_pointer(int x, int y) {
    POINT at = {x, y};
    if (!the_display_manager.is_full_screen()) ClientToScreen(game_window, &at);
    SetCursorPos(int(at.x), int(at.y));
}

void present_now() {
    the_game.render_frame();
    present_current_screen();
}

void refresh_binding_keys() {
    for (key_binding &binding : the_game.options.bindings)
        binding.platform_key = vkey_from_key_index(binding.key);
}

static void update_draw_present() {
    the_game.update_frame();
    the_game.render_frame();
    present_current_screen();
}

void frame_tick() {
    const int mode = the_game.transition.mode();
    int x = 0, y = 0, button = 0;
    query_pointer(&x, &y, &button);
    // A dragged window is confined again once it has been dropped at its new place.
    if (window_moved && !button) {
        confine_cursor(1);
        window_moved = 0;
    }
    const key_binding *bindings = the_game.options.bindings;
    auto down = [&](int binding) { return key_down(bindings[binding].platform_key); };
    const int fire = down(binding_fire), enter = key_down(VK_RETURN);
    // Also in the fades that take no input: a key held when the mode changes must be seen let go.
    the_game.read_held_inputs(fire, enter, button);
    if (the_game.transition.is_fading() && mode != mode_playing) {
        update_draw_present();
        return;
    }

    the_game.on_pointer(x, y, button);
    int acted = 0;
    auto act = [&](void (game::*action)()) {
        (the_game.*action)();
        acted = 1;
    };

    if (!the_game.is_paused()) {
        if (down(binding_left)) act(&game::on_left);
        if (down(binding_right)) act(&game::on_right);
        if (down(binding_up)) act(&game::on_up);
        if (down(binding_down)) act(&game::on_down);
    }
    hud &h = the_game.hud;
    if (the_game.on_fire_keys(fire, enter, button)) acted = 1;
    // C opens the code entry box. The character message of that same press may come after the
    // tick that opened it; the box drops a C while the key that opened it is still held.
    h.code_key(the_game, mode == mode_menu && !h.bindings_shown && key_down('C'));
    if (mode == mode_playing) {
        if (down(binding_hud)) act(&game::cycle_hud_mode);
        if (down(binding_pause)) {
            the_game.set_paused(1);
            acted = 1;
        }
    }
    if (!the_game.transition.is_fading() && key_down(VK_ESCAPE)) act(&game::on_back_key);
    if (h.code_length == -1 && !h.bindings_shown && down(binding_boss)) {
        request_quit(); // the loop ends after this pass; the tick still finishes
        acted = 1;
    }
    if (!acted && !button) the_game.clear_key_delay();

    update_draw_present();
}
