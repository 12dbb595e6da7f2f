// The demo game data loaded by the engine at one resolution, drawn by the software renderer in a
// chosen state: the frames the menu tests of both programs expect their windows to show.
#pragma once

#include <gtest/gtest.h>

#include "game/game.h"
#include "render/screen.h"
#include "render/software_screen.h"
#include "tests/e2e/program_run.h"
#include "tests/support/pool_accounting.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Where the tests keep the pointer: on no menu item and no key bindings row.
inline constexpr int rest_x = 30, rest_y = 440;

// The demo game data loaded at one resolution, drawn by the software renderer in a chosen state.
struct reference_game {
    game g;
    bool ok = false;

    explicit reference_game(double scale, const std::string &pack = dist_path("demo.pak")) {
        EXPECT_EQ(pools_sized_once(), 1); // as the program does before loading
        g.scale = scale;
        g.options.full_screen = 0;
        g.options.hardware_render = 0;
        g.delete_screen();
        if (!g.create_screen(nullptr)) return;
        char *error = nullptr;
        ok = g.load_game_file(pack.c_str(), &error) == 1;
        if (!ok) ADD_FAILURE() << (error ? error : "the demo pack did not load");
        delete[] error;
    }

    // The steady frame of mode with the state that setup gives, as 0xRRGGBB.
    std::vector<uint32_t> frame(int mode, const std::function<void(game &)> &setup = nullptr) {
        g.transition.start(mode);
        g.transition.fade_state = fade_steady;
        g.player.lives = -1;
        g.hud.pointer_x = rest_x;
        g.hud.pointer_y = rest_y;
        g.hud.intro_phase = 1;
        g.hud.intro_counter = 0;
        g.hud.bindings_shown = 0;
        g.hud.capturing = 0;
        g.hud.code_length = -1;
        if (setup) setup(g);
        g.render_frame();
        const bitmap &f = g.current_screen->frame;
        std::vector<uint32_t> out(size_t(f.width) * f.height);
        for (size_t i = 0; i < out.size(); ++i) out[i] = f.pixels[i] & 0xFFFFFF;
        return out;
    }
    std::vector<uint32_t> menu(int selected, const std::function<void(game &)> &more = nullptr) {
        return frame(mode_menu, [&](game &m) {
            m.hud.selected_item = selected;
            if (more) more(m);
        });
    }
    int width() const { return g.current_screen->frame.width; }
    int height() const { return g.current_screen->frame.height; }
};

// The cheat plate where the score line stands: its fully opaque pixels (those that come out the
// same over black and over white) and their colours.
struct plate_pixels {
    std::vector<size_t> at;
    std::vector<uint32_t> rgb;
};

inline plate_pixels cheat_plate(reference_game &ref) {
    plate_pixels out;
    const sprite_ref plate = ref.g.hud.cheat;
    int w = 0, h = 0;
    if (!frame_size(ref.g, plate, &w, &h)) return out;
    software_screen over_black, over_white;
    over_black.init(800, 600);
    over_white.init(800, 600);
    over_black.fill_rect(0, 0, 800, 600, 0x000000);
    over_white.fill_rect(0, 0, 800, 600, 0xFFFFFF);
    const int x = (800 - w) >> 1;
    over_black.draw_sprite(x, 0, ref_sprite(ref.g, plate), plate.frame, 0);
    over_white.draw_sprite(x, 0, ref_sprite(ref.g, plate), plate.frame, 0);
    for (size_t i = 0; i < size_t(800) * 600; ++i) {
        const uint32_t b = over_black.frame.pixels[i] & 0xFFFFFF, wt = over_white.frame.pixels[i] & 0xFFFFFF;
        if (b == wt) {
            out.at.push_back(i);
            out.rgb.push_back(b);
        }
    }
    return out;
}
