// Process-wide state of the Linux program, shared by the start-up and loop (main.cpp) and the
// frame tick with its input (frame_tick.cpp): the X connection, the game window, the frame clock
// flags and the three global objects.
#pragma once

#include "game/game.h"
#include "platform/linux/display_manager_linux.h"

#include <csignal>

extern game the_game;
extern display_manager_linux the_display_manager;

extern Display *x_display;
extern Window x_window;
extern int x_screen_number;
extern GC x_gc;
extern int return_keycode, escape_keycode, c_keycode; // 0..255, read by frame_tick
// 1 once the server has said that the window is gone (destroyed by another client); the tick
// then does nothing more and the loop ends.
extern int window_destroyed;

extern volatile sig_atomic_t frame_due;   // set by the alarm handler, cleared before each tick
extern volatile sig_atomic_t quit_signal; // SIGTERM, SIGINT or SIGHUP once one came, else 0
extern int running;                       // the frame loop runs while it is 1
extern int exit_status;                   // 1 once the game data failed to load, else 0

// The interval timer of the frame clock (40 ticks a second); request_quit stops it.
void start_frame_timer();
void stop_frame_timer();

// SIGTERM, SIGINT and SIGHUP (a kill, Ctrl-C, a closed terminal or logout) only set quit_signal;
// the loop then ends through the normal shutdown. A signal ignored when the program started (nohup,
// a background job) stays ignored.
void catch_quit_signals();
void add_quit_signals(sigset_t *set);
void remove_quit_signals(sigset_t *set);

// One tick: input by the mode, then draw, present and update.
void frame_tick();
// Pointer in window coordinates and whether the first button is down (1) or not (0).
void query_pointer(int *x, int *y, int *button);
void grab_pointer();
void release_pointer();
void hide_cursor();
void show_cursor();
// 1 when key code's bit is set in the server's 32-byte key map.
int key_down_in_map(int keycode, const char *key_map);
