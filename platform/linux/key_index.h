// The platform-neutral key numbers 0..59 that bindings and config.txt store, and their X keysyms.
// Keysyms are plain numbers here so that callers need no X header.
#pragma once

#include "game/options.h" // key_index_count

typedef struct _XDisplay Display;

// The keysym of a key index, or 0 (no symbol) outside 0..59.
unsigned long keysym_from_key_index(int key_index);

// The key index of a keysym, or -1: only the keysyms of the table map (upper-case letters do not).
int key_index_from_keysym(unsigned long keysym);

// The X key code (0..255) of a key index on this display; 0 when the index has no keysym or the
// display has no key for it (bit 0 of the key map is never set, so such a binding never fires).
int keycode_from_key_index(Display *display, int key_index);

// The character a key press gives the code entry box: a..z as upper-case letters, space 32,
// Return 10, BackSpace 8; -1 for every other keysym.
int code_entry_character(unsigned long keysym);
