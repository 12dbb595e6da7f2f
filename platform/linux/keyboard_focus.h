// Whether the keys typed now reach the game's window. The frame tick reads the whole keyboard from
// the server's key map, which shows every key down whatever window has the focus; while another
// window has it, the tick must see every key as up.
#pragma once

#include <X11/Xlib.h>

// True when a key press made now would be reported to window (or a window inside it): the
// keyboard focus is window or inside it, or the focus is PointerRoot (focus follows the pointer)
// or a window around window (the root, a window manager's frame) and the pointer is in window.
// root is the root window of window's screen. The windows looked at may belong to other clients
// and go at any moment: an error on them counts as "no"; other errors go on to the handler that
// was set.
bool window_has_keyboard(Display *display, Window window, Window root);
