// The key index table: a..z, 0..9, the punctuation row, arrows and the few special keys,
// in the order config.txt files store them (the Windows build maps the same numbers).
#include "platform/linux/key_index.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

// clang-format off
static constexpr unsigned long key_table[key_index_count] = {
    XK_a, XK_b, XK_c, XK_d, XK_e, XK_f, XK_g, XK_h, XK_i, XK_j, XK_k, XK_l, XK_m, XK_n, XK_o,
    XK_p, XK_q, XK_r, XK_s, XK_t, XK_u, XK_v, XK_w, XK_x, XK_y, XK_z,
    XK_0, XK_1, XK_2, XK_3, XK_4, XK_5, XK_6, XK_7, XK_8, XK_9,
    XK_comma, XK_period, XK_slash, XK_semicolon, XK_apostrophe, XK_bracketleft, XK_bracketright,
    XK_minus, XK_equal, XK_backslash,
    XK_Left, XK_Right, XK_Up, XK_Down, XK_Return, XK_space, XK_Tab, XK_BackSpace,
    XK_Shift_L, XK_Shift_R, XK_Alt_L, XK_Alt_R, XK_Control_L, XK_Control_R,
};
// clang-format on
static_assert(sizeof(key_table) / sizeof(key_table[0]) == key_index_count, "one keysym per key index");

unsigned long keysym_from_key_index(int key_index) {
    // Both ends are tested before the table is read, so the -1 that key_index_from_keysym gives
    // for an unknown key turns into 0 here.
    if (key_index < 0 || key_index >= key_index_count) return 0;
    return key_table[key_index];
}

int key_index_from_keysym(unsigned long keysym) {
    if (keysym == 0) return -1;
    // The position found is the number config.txt stores, so reordering the table would change the
    // meaning of saved bindings: XK_a gives 0, XK_0 gives 26.
    for (int i = 0; i < key_index_count; ++i)
        if (key_table[i] == keysym) return i;
    return -1;
}

int keycode_from_key_index(Display *display, int key_index) {
    const unsigned long keysym = keysym_from_key_index(key_index);
    // Xlib reads through the display pointer, so a null one must be stopped before the call below.
    if (!display || keysym == 0) return 0;
    return XKeysymToKeycode(display, keysym) % 256;
}

int code_entry_character(unsigned long keysym) {
    // These keysyms are consecutive: XK_c is 2 past XK_a and gives 'A' + 2, 'C'. XK_C, the keysym
    // with Shift held, lies outside the range and ends at -1.
    if (keysym >= XK_a && keysym <= XK_z) return int(keysym - XK_a) + 'A';
    if (keysym == XK_space) return ' ';
    if (keysym == XK_Return) return 10;
    if (keysym == XK_BackSpace) return 8;
    return -1;
}
