// Recording implementations of the platform call-backs for unit tests.
#include "tests/support/platform_stub.h"

#include "game/platform.h"

platform_calls platform_record;
void (*restart_game_data_hook)() = nullptr;

// Also puts full_screen_result back to 1 and drops the hook, so a test sets either one after this
// call.
void reset_platform_record() {
    platform_record = platform_calls();
    restart_game_data_hook = nullptr;
}

void present_now() {
    ++platform_record.present_now;
}

void warp_pointer(int x, int y) {
    ++platform_record.warp_pointer;
    platform_record.warp_x = x;
    platform_record.warp_y = y;
}

// Counted before the hook runs, so the hook already sees its own call in the record.
void restart_game_data() {
    ++platform_record.restart_game_data;
    if (restart_game_data_hook) restart_game_data_hook();
}

void request_quit() {
    ++platform_record.request_quit;
}

// The argument is not kept; the answer is whatever full_screen_result holds at the call.
int switch_full_screen(int) {
    ++platform_record.switch_full_screen;
    return platform_record.full_screen_result;
}

void switch_hardware_render(int) {
    ++platform_record.switch_hardware_render;
}

void refresh_binding_keys() {
    ++platform_record.refresh_binding_keys;
}
