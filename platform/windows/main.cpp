// The entry point of quvane-windows.exe and its three global objects, built in this order before
// WinMain runs and destroyed in the reverse order after it returns.
#include "platform/windows/windows_program.h"
#include "platform/windows/windows_sound_device.h"

game the_game;
display_manager_windows the_display_manager;
windows_sound_device the_sound_device;

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR command_line, int show) {
    return run_windows_program(instance, previous, command_line, show);
}
