// The services of the Windows program that the game calls back: the restart of the game data,
// quit, the menu's full-screen and OpenGL switches; and the present of the current screen.
#include "platform/windows/windows_program.h"

#include "core/error_text.h"
#include "core/numeric.h"
#include "game/display_manager.h"
#include "game/platform.h"
#include "sound/sound_engine.h"

#include <cstdio>

void present_current_screen() {
    if (the_display_manager.opengl_on()) {
        the_display_manager.present(nullptr);
        return;
    }
    const screen *s = the_game.current_screen;
    // The copy reads width x height words: only a frame of exactly that size may be handed over
    // (between a size change and the new screen there is none).
    if (!s || !s->frame.pixels || s->frame.width != the_display_manager.width() ||
        s->frame.height != the_display_manager.height())
        return;
    the_display_manager.present(s->frame.pixels);
}

void request_quit() {
    SendMessageA(game_window, WM_DESTROY, 0, 0);
}

void restart_game_data() {
    the_game.delete_screen();
    int width = design_width, height = design_height, tile_size = design_tile_size;
    scale_int(width, the_game.scale);
    scale_int(height, the_game.scale);
    scale_int(tile_size, the_game.scale);
    the_game.tile_size = tile_size;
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
        fputs(error, stdout); // loader text is data, never a format
        fflush(stdout);
        request_quit();
    }
    free_error(&error);
}

// The display manager's switches drop the WGL context: the screen goes before and is made again.
int switch_full_screen(int on) {
    the_game.delete_screen();
    const int result = switch_full_screen(the_game, the_display_manager, on);
    make_screen(the_game, the_display_manager);
    return result;
}

void switch_hardware_render(int on) {
    switch_hardware_render(the_game, the_display_manager, on);
}
