// The platform-neutral key numbers 0..59 that bindings and config.txt store, and their X keysyms.
// Keysyms are plain numbers here so that callers need no X header.
#pragma once

constexpr int key_index_count = 60;

// The keysym of a key index, or 0 (no symbol) outside 0..59.
unsigned long keysym_from_key_index(int key_index);

// The key index of a keysym, or -1: only the keysyms of the table map (upper-case letters do not).
int key_index_from_keysym(unsigned long keysym);
