// The game mode machine: the current mode, the requested one and the fade between them. A
// request fades the screen and the music out over 32 ticks; then the game enters the new mode,
// which fades in over 32 ticks.
#pragma once

struct game;

enum game_mode {
    mode_pack_choice = 0,
    mode_loading = 1,
    mode_intro = 2,
    mode_menu = 3, // with the code entry box and the key bindings screen
    mode_playing = 4,
    mode_end_screen = 5,
    mode_quit = 6, // only ever requested, never entered
    mode_top_scores = 7,
};

// What mode_transition::switch_to asks for. Most requests name the mode they lead to; 0 means
// "go on" and leads where the current mode goes next: the pack choice to the loading screen,
// the loading screen to the intro or the menu, play to the next level or the end screen, the
// end screen to the top scores or the menu.
enum mode_request {
    request_continue = 0,
    request_reload = 1,     // menu: a new resolution, back through the loading screen
    request_next_logo = 2,  // intro: the second logo
    request_menu = 3,       // intro over, a game abandoned, the top scores left
    request_new_game = 4,   // menu
    request_quit_game = 6,  // menu: the program ends
    request_top_scores = 7, // menu
};

enum fade_phase { fading_in = 0, fading_out = 1, fade_steady = 2 };

constexpr int fade_duration = 32; // ticks
constexpr int full_music_volume = 32;

struct mode_transition {
    int fade_state = fading_in;
    int current = mode_menu;
    int requested = 0; // meaningful only while fading out and in game::enter_mode
    int counter = 0;   // ticks of the current fade so far
    int duration = fade_duration;

    void start(int mode);        // enter mode, fading in
    void switch_to(int request); // a mode_request: fade out (restarts a running fade-out)
    void step(game &g);          // one tick; may call game::enter_mode or game::on_fade_in_done
    int is_fading() const { return fade_state != fade_steady; }
    int fade_level() const;   // 0..255 for the screen's fade; 255 leaves the frame unchanged
    int music_volume() const; // 0..32
    int mode() const { return current; }
    int next_mode() const { return requested; }
};
static_assert(sizeof(mode_transition) == 5 * sizeof(int), "five 32-bit fields");
