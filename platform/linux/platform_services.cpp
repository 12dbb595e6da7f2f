// The services of the Linux program that the game calls back (restart of the game data, quit,
// the menu's full-screen and OpenGL switches) and the 25 ms frame clock they stop.
#include "platform/linux/linux_program.h"

#include "core/error_text.h"
#include "core/fps_stats.h"
#include "core/numeric.h"
#include "game/platform.h"
#include "render/software_screen.h"
#include "sound/sound_engine.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/time.h>

volatile sig_atomic_t frame_due = 0;
int running = 0;
int exit_status = 0;

constexpr int frame_interval_us = 25000; // 40 ticks a second
constexpr int failure_status = 1;

static void on_frame_alarm(int) {
    frame_due = 1;
}

void start_frame_timer() {
    running = 1;
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = on_frame_alarm;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no restart flag: the loop makes no blocking call to restart
    sigaction(SIGALRM, &action, nullptr);
    itimerval timer;
    timer.it_value.tv_sec = 0;
    timer.it_value.tv_usec = frame_interval_us;
    timer.it_interval = timer.it_value;
    setitimer(ITIMER_REAL, &timer, nullptr);
}

void stop_frame_timer() {
    itimerval timer;
    memset(&timer, 0, sizeof timer);
    setitimer(ITIMER_REAL, &timer, nullptr);
}

void request_quit() {
    if (!benchmark_mode) stop_frame_timer();
    running = 0;
}

// The software screen draws into the display manager's frame, the OpenGL one through its GLX
// context. When hardware rendering is asked for but the renderer made is the software one (no
// context was current), the context would only swap empty buffers over the frame: OpenGL is
// turned off and the option cleared, as for any OpenGL failure. Returns 0 when that happened.
int make_screen() {
    const int made = the_game.create_screen(the_display_manager.frame_pixels());
    const bool software = dynamic_cast<software_screen *>(the_game.current_screen) != nullptr;
    if (made && !(the_game.options.hardware_render && software)) return 1;
    if (!the_game.options.hardware_render) return made;
    the_game.delete_screen();
    the_display_manager.set_opengl(0);
    the_game.options.hardware_render = 0;
    the_game.create_screen(the_display_manager.frame_pixels());
    return 0;
}

void restart_game_data() {
    the_game.delete_screen();
    int width = design_width, height = design_height;
    scale_int(width, the_game.scale);
    scale_int(height, the_game.scale);
    the_display_manager.set_size(width, height);
    make_screen();
    the_game.sound->mixer.stop_all();
    char *error = nullptr;
    const char *pack = the_game.pack_set.selected_file();
    if (pack)
        the_game.load_game_file(pack, &error);
    else
        append_error(&error, "No valid pack files found.\n");
    if (error && error[0]) {
        request_quit();
        fputs(error, stdout); // loader text is data, never a format
        fflush(stdout);
        exit_status = failure_status;
    }
    free_error(&error);
}

int switch_full_screen(int on) {
    const int result = the_display_manager.set_full_screen(on);
    if (!result && on) {
        the_game.options.full_screen = 0;
        the_game.show_message("FULL SCREEN MODE CAN NOT BE INITIALIZED");
    }
    return result;
}

void switch_hardware_render(int on) {
    the_game.delete_screen();
    const int switched = the_display_manager.set_opengl(on);
    if (!switched && on) the_game.options.hardware_render = 0;
    const int renderer_made = make_screen();
    if (on && (!switched || !renderer_made)) {
        the_game.options.hardware_render = 0;
        the_game.show_message("NO OPENGL SUPPORT FOUND");
    }
}
