// Process-wide state of the Linux program, shared by the start-up and loop (main.cpp) and the
// frame tick with its input (frame_tick.cpp): the X connection, the game window, the frame clock
// flags and the three global objects.
#pragma once

#include "game/game.h"
#include "platform/linux/display_manager_linux.h"
#include "platform/linux/focus_keys.h"

#include <csignal>

extern game the_game;
extern display_manager_linux the_display_manager;
extern focus_keys the_focus_keys; // which keys down are the game's (frame_tick.cpp)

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
// Pointer in window coordinates (-1, -1 on another screen) and whether the first button is down
// (1) or not (0).
void query_pointer(int *x, int *y, int *button);
// The pointer held for the window (confined to it, the invisible cursor, warp_pointer acting): 1
// when the server granted the grab. The tick takes it while the window has the keyboard and lets
// it go when the keys go elsewhere.
int grab_pointer();
void release_pointer();
// The window was unmapped (minimised): the server has ended the grab.
void window_unmapped();
// The next of the window's keyboard events, in the order the server sent them: 1 for a key press,
// left in event for the caller; 2 for a focus event or the key map that follows one, taken here
// (the_focus_keys; the pointer let go at once when the keys go elsewhere); 0 when none is queued.
int take_keyboard_event(XEvent *event);
void hide_cursor();
void show_cursor();
// 1 when key code's bit is set in the server's 32-byte key map.
int key_down_in_map(int keycode, const char *key_map);
