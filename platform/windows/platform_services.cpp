// The services of the Windows program that the game calls back: the restart of the game data,
// quit, the menu's full-screen and OpenGL switches; and the renderer and present they share.
#include "platform/windows/windows_program.h"

#include "core/error_text.h"
#include "core/numeric.h"
#include "game/platform.h"
#include "render/software_screen.h"
#include "sound/sound_engine.h"

#include <cstdio>

// The display manager's switches drop the WGL context, so every change deletes the screen first
// and makes it again afterwards. When hardware rendering is asked for but the screen made is the
// software one, a current context would only swap buffers nobody drew: OpenGL is turned off and
// the option cleared, as for any OpenGL failure.
int make_screen() {
    const int made = the_game.create_screen(nullptr);
    const bool software = dynamic_cast<software_screen *>(the_game.current_screen) != nullptr;
    if (made && !(the_game.options.hardware_render && software)) return 1;
    if (!the_game.options.hardware_render) return made;
    the_game.delete_screen();
    the_display_manager.set_opengl(0);
    the_game.options.hardware_render = 0;
    the_game.create_screen(nullptr);
    return 0;
}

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
    make_screen();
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

int switch_full_screen(int on) {
    the_game.delete_screen();
    const int result = the_display_manager.set_full_screen(on);
    if (!result && on) {
        the_game.options.full_screen = 0;
        the_game.show_message("FULL SCREEN MODE CAN NOT BE INITIALIZED");
    }
    make_screen();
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
