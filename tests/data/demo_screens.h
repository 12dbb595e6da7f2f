// Helpers of the tests that draw the demo's screens with the software renderer: a screen of the
// test's own kind swapped in for the one the load drew with, a game started from the menu as the
// player starts it, and a frame kept as a PNG.
#pragma once

#include "game/game.h"
#include "render/software_screen.h"
#include "tools/contentgen/image.h"

#include <gtest/gtest.h>

#include <string>

// Replaces the game's screen with a new one of type S (a software_screen) of the same size; the
// game owns it from here on.
template <class S> S *swap_in_screen(game &g) {
    const int w = g.current_screen->frame.width, h = g.current_screen->frame.height;
    g.delete_screen();
    S *drawn = new S;
    drawn->init(w, h);
    g.current_screen = drawn;
    g.scroll.init(*g.current_screen, g.tile_size, g.scale);
    return drawn;
}

// Starts a game from the menu as the player does and plays until the first level is under way.
inline bool into_play(game &g) {
    g.transition.start(mode_menu);
    g.player.lives = -1;
    g.transition.switch_to(request_new_game);
    for (int t = 0; t < 200 && g.transition.mode() != mode_playing; ++t) {
        g.render_frame();
        g.update_frame();
    }
    return g.transition.mode() == mode_playing;
}

inline void save_frame(const bitmap &frame, const std::string &path) {
    rgba_image image(frame.width, frame.height);
    for (size_t i = 0; i < image.pixels.size(); ++i)
        image.pixels[i] = 0xFF000000u | (frame.pixels[i] & 0xFFFFFF);
    std::string error;
    EXPECT_TRUE(write_png(path, image, error)) << error;
}
