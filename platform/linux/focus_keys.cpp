// The keys that are the game's: the server's focus events and key maps keep the set of keys that
// were down when the keyboard came to the window, and the ticks let each go once it is seen up.
#include "platform/linux/focus_keys.h"

#include <X11/X.h>

#include <cstring>

constexpr int key_map_bytes = 32;

void focus_keys::focus_in(int mode) {
    // A FocusIn while another client holds the keyboard says so in its mode; any other mode says
    // that no grab is active now.
    grabbed_elsewhere = mode == NotifyWhileGrabbed;
    key_map_due = true;
    came_back = true;
}

bool focus_keys::focus_out(int mode, int detail) {
    if (mode == NotifyGrab || mode == NotifyWhileGrabbed)
        grabbed_elsewhere = true;
    else if (mode == NotifyUngrab)
        grabbed_elsewhere = false;
    key_map_due = false;
    return detail != NotifyInferior || grabbed_elsewhere;
}

void focus_keys::key_map_shown(const char *keys) {
    // The server also sends a key map each time the pointer comes into the window. While the
    // window had the keys all along that says nothing; after a tick without them it is the
    // moment the keys came with the pointer (the focus following the pointer).
    if (!key_map_due && had_keyboard) return;
    key_map_due = false;
    memcpy(stale, keys, key_map_bytes);
    stale[0] = 0; // key codes 0 to 7 name no key; Xlib leaves that byte of the event as it was
    key_map_taken = true;
}

bool focus_keys::takes_press(int keycode) const {
    if (keycode < 0 || keycode >= key_map_bytes * 8) return false;
    return !((stale[keycode >> 3] >> (keycode & 7)) & 1);
}

bool focus_keys::tick(bool keyboard, char *key_map, int &button) {
    if (!keyboard || grabbed_elsewhere) {
        memset(key_map, 0, key_map_bytes);
        button = 0;
        had_keyboard = false;
        key_map_taken = false;
        came_back = false;
        return false;
    }
    // The keys came back with no key map of that moment (the focus found by this tick alone):
    // whatever is down now was pressed before.
    if (!had_keyboard && !key_map_taken) memcpy(stale, key_map, key_map_bytes);
    if (!had_keyboard || came_back) button_stale = button != 0;
    had_keyboard = true;
    key_map_taken = false;
    came_back = false;
    for (int i = 0; i < key_map_bytes; ++i) {
        stale[i] &= static_cast<unsigned char>(key_map[i]);
        key_map[i] = static_cast<char>(static_cast<unsigned char>(key_map[i]) & ~stale[i]);
    }
    if (!button) button_stale = false;
    if (button_stale) button = 0;
    return true;
}
