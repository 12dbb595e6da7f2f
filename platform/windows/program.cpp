// The Windows program: start-up in a fixed order (window, switches, colour depth, program folder,
// pools, config.txt, highscore.txt, window size, display manager, screen, sound, packs, mode
// machine, the window shown, the 5 ms timer), the message loop with its 25 ms ticks, and the
// shutdown that writes highscore.txt and config.txt back.
#include "platform/windows/windows_program.h"

#include "core/error_text.h"
#include "core/fps_stats.h"
#include "core/numeric.h"
#include "game/display_manager.h"
#include "game/platform.h"
#include "game/program_files.h"
#include "platform/windows/directory_scan.h"
#include "platform/windows/windows_sound_device.h"

#include <cstdio>
#include <cstring>
#include <mmsystem.h>

HWND game_window = nullptr;
HINSTANCE program_instance = nullptr;
int running = 0;
int window_moved = 0;

namespace {

constexpr int module_name_size = 2048;
constexpr UINT timer_period_ms = 5;
constexpr DWORD tick_interval_ms = 24; // a tick runs once more than this has passed
constexpr int pack_failure_status = -1;

const char depth_caption[] = "Display's color depth WARNING";
const char depth_text[] =
    "Your display's current color depth is 8 bit (256 colors) or lower.\n"
    "This game needs at least 16 bit color depth.\n"
    "Please set the color depth in your Display Settings at least 16 bit (thousands of colors).\n"
    "The game runs faster in 24 or 32 bit mode (millions of colors).";

int screen_bits_per_pixel() {
    HDC screen = GetDC(nullptr);
    const int bits = GetDeviceCaps(screen, BITSPIXEL);
    ReleaseDC(nullptr, screen);
    return bits;
}

// The folder of the running program, or null when its module name does not fit the buffer.
char *program_folder() {
    char name[module_name_size];
    const DWORD length = GetModuleFileNameA(nullptr, name, sizeof name);
    if (length == 0 || length >= sizeof name) return nullptr; // cut short: no usable folder
    return folder_of_module_name(name);
}

// Everything start-up made, in shutdown order, without writing any file.
void release_platform() {
    the_game.delete_screen();
    the_display_manager.close();
    confine_cursor(0);
    ShowCursor(TRUE);
}

} // namespace

void read_switches(const char *command_line) {
    fps_statistics = 0;
    benchmark_mode = 0;
    if (!command_line) return;
    if (strstr(command_line, "-fps") || strstr(command_line, "-benchmark")) fps_statistics = 1;
    if (strstr(command_line, "-benchmark")) benchmark_mode = 1;
}

char *folder_of_module_name(const char *module_name) {
    const char *last = module_name ? strrchr(module_name, '\\') : nullptr;
    const size_t length = last ? size_t(last - module_name) : 1;
    char *folder = new char[length + 1];
    memcpy(folder, last ? module_name : ".", length);
    folder[length] = 0;
    return folder;
}

DWORD idle_wait_ms(DWORD now, DWORD last_tick, int ticks_running, int benchmark) {
    if (!ticks_running) return INFINITE;
    const DWORD since = now - last_tick; // unsigned: the wrap does no harm
    if (benchmark || since > tick_interval_ms) return 0;
    return tick_interval_ms + 1 - since;
}

int colour_depth_accepted(int bits_per_pixel) {
    return bits_per_pixel >= 15;
}

int run_windows_program(HINSTANCE instance, HINSTANCE previous, const char *command_line, int show) {
    if (!previous) register_window_class(instance);
    program_instance = instance;
    game_window = create_game_window(instance);
    read_switches(command_line);
    if (!colour_depth_accepted(screen_bits_per_pixel())) {
        MessageBoxA(nullptr, depth_text, depth_caption, MB_OK);
        return 0;
    }

    // Every path is built whole or not at all: a folder too long for one of them counts as none.
    the_game.program_folder = program_folder();
    program_paths paths;
    if (!build_program_paths(paths, the_game.program_folder, '\\')) {
        delete[] the_game.program_folder;
        the_game.program_folder = nullptr;
    }
    const char *folder = the_game.program_folder;
    setup_pools();
    if (folder)
        read_config_file(the_game, paths.config);
    else
        refresh_binding_keys();
    if (folder) the_game.high_scores.read(paths.high_scores);

    int width = design_width, height = design_height;
    scale_int(width, the_game.scale);
    scale_int(height, the_game.scale);
    size_window_client(game_window, width, height);

    the_display_manager.attach(game_window);
    start_display_and_sound(the_game, the_display_manager, width, height, the_sound_device);

    char *error = nullptr;
    const int packs_ready = open_game_packs(the_game, folder, paths.base_pack, '\\', scan_directory, &error);
    if (!packs_ready || (error && error[0])) {
        if (error) fputs(error, stdout); // loader text is data, never a format
        fflush(stdout);
        free_error(&error);
        release_platform();
        return pack_failure_status; // nothing is written
    }
    free_error(&error);

    the_game.transition.start(the_game.pack_set.count == 1 ? mode_loading : mode_pack_choice);
    ShowWindow(game_window, show); // activation sets running and confines the cursor
    timeBeginPeriod(timer_period_ms);
    DWORD last_tick = timeGetTime();

    MSG message = {};
    if (!(PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE) && message.message == WM_QUIT)) {
        do {
            const int took = PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE);
            if (took) {
                TranslateMessage(&message);
                DispatchMessageA(&message);
            }
            if (running) {
                const DWORD now = timeGetTime();
                if (now - last_tick > tick_interval_ms || benchmark_mode) { // unsigned: the wrap does no harm
                    last_tick = now;
                    frame_tick();
                }
            }
            // With the queue empty and no tick due, sleep until a message arrives or the next
            // tick is due instead of polling the queue at full speed.
            if (!took) {
                const DWORD wait = idle_wait_ms(timeGetTime(), last_tick, running, benchmark_mode);
                if (wait) MsgWaitForMultipleObjects(0, nullptr, FALSE, wait, QS_ALLINPUT);
            }
        } while (message.message != WM_QUIT);
    }

    timeEndPeriod(timer_period_ms);
    const int saved = folder ? save_program_files(the_game, paths) : 1;
    the_game.delete_screen();
    the_display_manager.close();
    confine_cursor(0);
    ShowCursor(TRUE);
    fflush(stdout);
    // A file that could not be saved makes the status non-zero; otherwise the quit message's.
    return saved ? int(message.wParam) : 1;
}
