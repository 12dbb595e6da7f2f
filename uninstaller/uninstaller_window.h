// The uninstaller's window: the confirmation, the log box and the progress bar, and the removal
// run that the "Uninstall" button starts. One thread; the run pumps the waiting messages itself
// between its steps. WinMain (main.cpp) registers the class, opens the window and runs the loop.
#pragma once

#include "uninstaller/uninstall_list.h"

#include <windows.h>

// Control identifiers, in creation order.
constexpr int title_label_id = 128;
constexpr int message_label_id = 129;
constexpr int uninstall_button_id = 130;
constexpr int cancel_button_id = 131;
constexpr int log_edit_id = 132;
constexpr int progress_bar_id = 133;
constexpr int finish_button_id = 134;

constexpr int uninstaller_icon_id = 200;
extern const char uninstaller_class_name[];   // "UninstallerClass"
extern const char uninstaller_window_title[]; // "Quvane: Project Brennic Uninstaller"

// The run's states: the confirmation, the run itself, the finished log.
enum uninstaller_state { state_confirm, state_working, state_finished };

extern HWND uninstaller_window;
extern HINSTANCE uninstaller_instance;
extern uninstall_list the_uninstall_list;
extern HWND title_label, message_label, uninstall_button, cancel_button, log_edit, progress_bar,
    finish_button;
extern int progress_percent; // 0..100; also the progress bar's GWLP_USERDATA, for a watcher
extern int uninstaller_run_state;
extern char uninstaller_folder[MAX_PATH]; // where uninstall.txt was looked for

// Registers "UninstallerClass" (the result of RegisterClassA).
ATOM register_uninstaller_class(HINSTANCE instance);
// The main window at 0, 0 with the default size; its creation sizes it and makes the controls.
HWND create_uninstaller_window(HINSTANCE instance);

LRESULT CALLBACK uninstaller_window_procedure(HWND window, UINT message, WPARAM first, LPARAM second);
// Sizes the window for a 410 x 362 client area, centres it, shows it, creates the seven controls
// and gives each its font.
void create_uninstaller_controls(HWND window, HINSTANCE instance);

// Takes and dispatches every waiting message. A quit message is posted again for the main loop
// and ends the pumping; false from then on (the run then stops: the window was closed).
bool pump_messages();
// Appends "line\r\n" to the log box (see log_text.h for how a long log is held).
void log_line(const char *line);
// The "Uninstall" button: the removal run, once, from the confirmation only.
void run_removal();

// Present for an installer's use; nothing in the program calls them.
void set_control_font(HWND control, const char *face, int size);
bool create_folder_logged(const char *path);
void append_log_line(const char *text);
void set_progress_and_pump(int percent);
bool get_special_folder_path(int folder_id, char *path); // path: MAX_PATH bytes
void read_shortcut_folders();
