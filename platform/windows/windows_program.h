// Process-wide state of the Windows program, shared by the start-up and message loop
// (program.cpp), the window procedure, the frame tick with its input (frame_tick.cpp) and the
// call-backs the game makes (platform_services.cpp): the game window, the activation and move
// flags, and the three global objects (defined once, by the program or by a test).
#pragma once

#include "game/game.h"
#include "platform/windows/display_manager_windows.h"

#include <windows.h>

class windows_sound_device;

extern game the_game;
extern display_manager_windows the_display_manager;
extern windows_sound_device the_sound_device;

extern HWND game_window;
extern HINSTANCE program_instance;
extern int running;      // ticks run while 1: set and cleared by the window's activation
extern int window_moved; // the window moved; the frame tick confines the cursor again

extern const char *const window_class_name; // "QuvaneClass"
extern const char *const window_title;      // "QUVANE: Project Brennic"
constexpr int program_icon = 128;           // the icon group of the resource script

// Start-up, message loop and shutdown: WinMain's whole work. The exit status.
int run_windows_program(HINSTANCE instance, HINSTANCE previous, const char *command_line, int show);

// The window class of the game window (registered once) and the window itself, not shown yet.
ATOM register_window_class(HINSTANCE instance);
HWND create_game_window(HINSTANCE instance);
LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM first, LPARAM second);

// The switches, found anywhere in the command line, also inside longer words: "-fps" sets
// fps_statistics, "-benchmark" sets both fps_statistics and benchmark_mode.
void read_switches(const char *command_line);
// The folder of a module file name: the text before its last backslash, "." when it has none.
// A new[] string.
char *folder_of_module_name(const char *module_name);
// How long the message loop may sleep when it found no message: 0 when a tick is due (more than
// 24 ms since the last one, or at once with "-benchmark"), the milliseconds until the next tick
// is due while ticks run, INFINITE while they do not (the window is inactive).
DWORD idle_wait_ms(DWORD now, DWORD last_tick, int ticks_running, int benchmark);
// 1 when the screen's colour depth can be shown (15 bits per pixel or more).
int colour_depth_accepted(int bits_per_pixel);
// Sets the window at 0, 0 to an outer size whose client area is w x h.
void size_window_client(HWND window, int w, int h);

// The current screen's frame through the display manager: drawn pixels of the manager's size,
// or a buffer swap with OpenGL on. Nothing while no screen of that size exists.
void present_current_screen();

// One tick: cursor, input by the mode, then update, draw and present.
void frame_tick();
// Cursor in client coordinates (screen coordinates in full screen) and the left button.
void query_pointer(int *x, int *y, int *button);
// Keeps the cursor inside the client area (full screen: inside the display manager's size), or
// frees it to the desktop.
void confine_cursor(int on);
// The virtual key a window message reports, with Shift, Control and Alt as their left or right
// key by which of the two is down.
int sided_virtual_key(int vkey);
