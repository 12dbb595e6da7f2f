// Where the keys typed now go, as the X server decides it: to the focus window, or while the
// focus is PointerRoot (or a window that holds the pointer's window) to the window the pointer is
// in. Asked of the server once a tick; with the focus on the game's window that is one request.
#include "platform/linux/keyboard_focus.h"

// How deep the pointer's path and the focus's parents are followed. The tree is other clients'
// and may be rebuilt between two looks; the bound keeps a walk through it finite all the same.
constexpr int max_window_depth = 64;

// The looks below name windows of other clients, which may be destroyed between the focus
// query and the look: their errors (requests from first_look_serial on) are noted here, and any
// error of an earlier request goes on to the handler that was set before.
static unsigned long first_look_serial = 0;
static bool look_failed = false;
static XErrorHandler handler_before = nullptr;

static int note_look_error(Display *display, XErrorEvent *event) {
    if (event->serial >= first_look_serial) {
        look_failed = true;
        return 0;
    }
    return handler_before(display, event);
}

// True when the pointer's path down from top (its child holding the pointer, that one's, and so
// on) passes through window.
static bool pointer_path_reaches(Display *display, Window top, Window window) {
    Window at = top;
    for (int depth = 0; depth < max_window_depth && !look_failed; ++depth) {
        Window root = None, child = None;
        int root_x = 0, root_y = 0, x = 0, y = 0;
        unsigned int buttons = 0;
        // False: the pointer is on another screen.
        if (!XQueryPointer(display, at, &root, &child, &root_x, &root_y, &x, &y, &buttons)) return false;
        if (child == window) return true;
        if (child == None) return false;
        at = child;
    }
    return false;
}

// True when window is a parent, or a parent's parent and so on, of below.
static bool lies_inside(Display *display, Window below, Window window) {
    Window at = below;
    for (int depth = 0; depth < max_window_depth && !look_failed; ++depth) {
        Window root = None, parent = None, *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display, at, &root, &parent, &children, &count)) return false;
        if (children) XFree(children);
        if (parent == window) return true;
        if (parent == None || parent == root) return false;
        at = parent;
    }
    return false;
}

bool window_has_keyboard(Display *display, Window window, Window root) {
    Window focus = None;
    int revert_to = 0;
    XGetInputFocus(display, &focus, &revert_to);
    if (focus == window) return true;
    if (focus == None) return false; // the keys go nowhere
    first_look_serial = NextRequest(display);
    look_failed = false;
    handler_before = XSetErrorHandler(note_look_error);
    bool reaches = false;
    if (focus == PointerRoot)
        reaches = pointer_path_reaches(display, root, window);
    else
        // A focus on a window inside the game's counts as the game's; a focus around it hands the
        // keys to the window the pointer is in when that one lies inside the focus.
        reaches = lies_inside(display, focus, window) || pointer_path_reaches(display, focus, window);
    // Every look was a round trip: its error, if any, has come by now.
    XSetErrorHandler(handler_before);
    return reaches && !look_failed;
}
