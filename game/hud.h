// The heads-up display and menu record, as far as the modes built so far use it: the intro
// logos and their phase, the code entry box and key bindings screen flags that the platform
// reads, the shared key repeat counter and the top-scores name cursor. The menu tree, the
// in-play display and their loader extend this record.
#pragma once

struct player;

constexpr int code_text_size = 16; // at most 14 typed characters, a blank cursor and the zero
constexpr int hud_level_count = 5;

struct hud {
    player *owner = nullptr;             // the game's player (set by game::init_game_data)
    int publisher_logo = -1;             // sprite index, -1 when the hud block names none
    int developer_logo = -1;             // sprite index, -1 when the hud block names none
    int intro_phase = 0;                 // 0 not shown yet, 1 publisher logo, 2 developer logo, 3 over
    int intro_counter = 0;               // ticks the current logo has been shown
    char code_text[code_text_size] = {}; // the code entry box's text
    int code_length = -1;                // typed characters; -1 while the box is closed
    int bindings_shown = 0;              // the key bindings screen is shown
    int capturing = 0;                   // the key bindings screen waits for a key
    int key_delay = 0;                   // repeat counter of menu keys, ticks
    int name_cursor = 0;                 // letter being typed on the top-scores screen
    int hud_level = 0;                   // how much of the in-play display is drawn, 0..4
};
