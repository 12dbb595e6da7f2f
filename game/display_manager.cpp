/*
 * Each renderer change here deletes the current screen, switches the display, then builds a screen
 * from the options, clearing any option that the display or renderer could not honour.
 */
#include "game/display_manager.h"

#include "game/game.h"
#include "render/software_screen.h"
#include "sound/sound_engine.h"

void start_display_and_sound(game &g, display_manager &display, int width, int height, sound_device &device) {
    display.set_size(width, height);
    if (g.options.full_screen && !display.set_full_screen(1)) g.options.full_screen = 0;
    if (g.options.hardware_render && !display.set_opengl(1)) g.options.hardware_render = 0;
    g.delete_screen(); // the empty screen built with the game object
    make_screen(g, display);
    g.sound->set_device(&device);
    g.setup_sound();
}

int make_screen(game &g, display_manager &display) {
    const int made = g.create_screen(display.frame_pixels());
    // With no screen made the cast gives null, so software is false and the test of made decides.
    const bool software = dynamic_cast<software_screen *>(g.current_screen) != nullptr;
    if (made && !(g.options.hardware_render && software)) return 1;
    if (!g.options.hardware_render) return made;
    g.delete_screen();
    display.set_opengl(0);
    g.options.hardware_render = 0;
    g.create_screen(display.frame_pixels());
    // 0 even when the software screen was made, so the caller can tell that OpenGL was lost.
    return 0;
}

int switch_full_screen(game &g, display_manager &display, int on) {
    const int result = display.set_full_screen(on);
    if (!result && on) {
        g.options.full_screen = 0;
        g.show_message("FULL SCREEN MODE CAN NOT BE INITIALIZED");
    }
    return result;
}

void switch_hardware_render(game &g, display_manager &display, int on) {
    g.delete_screen();
    const int switched = display.set_opengl(on);
    // make_screen reads this option, not on, and nothing here sets it to 1: the caller must have
    // done so.
    if (!switched && on) g.options.hardware_render = 0;
    const int renderer_made = make_screen(g, display);
    // After a failed switch make_screen can still return 1 for the software screen, so switched is
    // tested too.
    if (on && (!switched || !renderer_made)) {
        g.options.hardware_render = 0;
        g.show_message("NO OPENGL SUPPORT FOUND");
    }
}
