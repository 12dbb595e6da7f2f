// The platform-neutral key numbers 0..59 that bindings and config.txt store, and the Windows
// virtual keys they stand for. The ten punctuation keys (36..45) are found on the keyboard
// layout in use each time they are asked for.
#pragma once

// The key index of a virtual key, or -1. The generic VK_SHIFT, VK_CONTROL and VK_MENU give -1:
// the window procedure turns them into their left or right variant first.
int key_index_from_vkey(int vkey);

// The virtual key of a key index; 0 (which no key produces) outside 0..59, and 0xFF for a
// punctuation character that no key of the current layout types.
int vkey_from_key_index(int key_index);

// The character a WM_CHAR gives the code entry box: a..z as upper-case letters, a blank and a
// backspace (8) as they are, a carriage return as 10; -1 for every other character.
int code_entry_character_from_char(int character);
