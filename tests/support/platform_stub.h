// The platform call-backs for unit tests: each call is counted and its arguments kept, so a
// test can check what the game asked of the platform.
#pragma once

struct platform_calls {
    int present_now = 0;
    int warp_pointer = 0;
    int warp_x = 0, warp_y = 0;
    int restart_game_data = 0;
    int request_quit = 0;
    int switch_full_screen = 0;
    int full_screen_result = 1; // what switch_full_screen returns
    int switch_hardware_render = 0;
    int refresh_binding_keys = 0;
};

extern platform_calls platform_record;
// Set by a test to run during restart_game_data (for example to load a pack); may be null.
extern void (*restart_game_data_hook)();
void reset_platform_record();
