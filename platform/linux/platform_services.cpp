// The services of the Linux program that the game calls back (restart of the game data, quit,
// the menu's full-screen and OpenGL switches), the 25 ms frame clock they stop, and the signals
// that ask the program to end.
#include "platform/linux/linux_program.h"

#include "core/error_text.h"
#include "core/fps_stats.h"
#include "core/numeric.h"
#include "game/display_manager.h"
#include "game/platform.h"
#include "sound/sound_engine.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/time.h>

volatile sig_atomic_t frame_due = 0;
volatile sig_atomic_t quit_signal = 0;
int running = 0;
int exit_status = 0;

constexpr int frame_interval_us = 25000; // 40 ticks a second
constexpr int failure_status = 1;

static void on_frame_alarm(int) {
    frame_due = 1;
}

static const int quit_signals[] = {SIGTERM, SIGINT, SIGHUP};

static void on_quit_signal(int signal_number) {
    quit_signal = signal_number;
}

void catch_quit_signals() {
    for (const int signal_number : quit_signals) {
        struct sigaction action;
        if (sigaction(signal_number, nullptr, &action) == 0 && action.sa_handler == SIG_IGN) continue;
        memset(&action, 0, sizeof action);
        action.sa_handler = on_quit_signal;
        sigemptyset(&action.sa_mask);
        // Other calls go on where the signal met them; the loop's ppoll returns all the same.
        action.sa_flags = SA_RESTART;
        sigaction(signal_number, &action, nullptr);
    }
}

void add_quit_signals(sigset_t *set) {
    for (const int signal_number : quit_signals) sigaddset(set, signal_number);
}

void remove_quit_signals(sigset_t *set) {
    for (const int signal_number : quit_signals) sigdelset(set, signal_number);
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

void restart_game_data() {
    the_game.delete_screen();
    int width = design_width, height = design_height;
    scale_int(width, the_game.scale);
    scale_int(height, the_game.scale);
    the_display_manager.set_size(width, height);
    make_screen(the_game, the_display_manager);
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
    return switch_full_screen(the_game, the_display_manager, on);
}

void switch_hardware_render(int on) {
    switch_hardware_render(the_game, the_display_manager, on);
}
