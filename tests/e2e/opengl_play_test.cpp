// The demo level played by the game object through the OpenGL renderer (Mesa under Xvfb) and
// through the software renderer, tick for tick from the same random seed and the same scripted
// input: at each tick looked at, the frame read back with glReadPixels shows what the software
// frame shows, within the small differences the OpenGL renderer makes on purpose (a row of
// placement, two for a phase of odd height, linear filtering), with the boxes of what was drawn
// turned left out of both (the OpenGL renderer mirrors a turned phase across the direction's axis;
// the software run notes where each frame turned something).
//
// Then the real program with hardware_render yes: a new game from its menu with the fire key
// held and the pointer left on the ship. Its play depends only on the ticks since play began (the
// program's rand is unseeded, and nothing draws from it before play), so each screenshot of its
// window is the picture of one tick of the same play run here in software; that tick is found
// and the two are compared as above.
#include <gtest/gtest.h>

#include "core/error_text.h"
#include "game/game.h"
#include "render/opengl_screen.h"
#include "tests/e2e/demo_play.h"
#include "tests/e2e/x_server.h"
#include "tests/support/frame_compare.h"
#include "tests/support/gl_window.h"
#include "tests/support/platform_stub.h"
#include "tests/support/pool_accounting.h"
#include "tests/support/scripted_play.h"
#include "tests/support/turned_draws.h"

#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int frame_w = 800, frame_h = 600;

// The ticks looked at: the level's first frame, the ship weaving, shots on screen, the first
// waves, and well into the level past several band boundaries of the background. Each is at least
// 30 ticks after the one before, so that the two pictures differ.
const int ticks_seen[] = {0, 37, 80, 203, 420, 777, 1300};
constexpr int last_tick = 1300;

struct played_frames {
    // One per tick seen, 0x00RRGGBB, top row first, without the frame's last row: the panels along
    // the bottom edge are plain images, a row or two higher through OpenGL, so there that row
    // shows the background.
    std::vector<std::vector<uint32_t>> frames;
    std::vector<int> scroll;                     // the scroll position (pixels) at each
    std::vector<std::vector<screen_box>> turned; // where each was drawn turned (software run only)
    std::string failure;
};

// Plays the scripted run from seed 1 and keeps the frames of the ticks seen. window: the GL
// window whose back buffer the OpenGL renderer draws into, or null for the software renderer.
played_frames play(const gl_window *window, bool smooth) {
    played_frames out;
    std::srand(1);
    turn_noting_screen *noting = window ? nullptr : new turn_noting_screen;
    scripted_play d(std::string(QUVANE_DIST_DIR) + "/demo.pak", window != nullptr, smooth, noting);
    if (!d.failure.empty()) return out.failure = d.failure, out;
    size_t next = 0;
    const size_t seen = sizeof ticks_seen / sizeof *ticks_seen;
    d.after_draw = [&](int t) {
        if (next >= seen || t != ticks_seen[next]) return;
        std::vector<uint32_t> rgb;
        if (window) {
            rgb = window->read_back();
        } else {
            const bitmap &f = d.g->current_screen->frame;
            rgb.resize(size_t(f.width) * f.height);
            for (size_t i = 0; i < rgb.size(); i++) rgb[i] = f.pixels[i] & 0xFFFFFF;
        }
        rgb.resize(size_t(frame_w) * (frame_h - 1));
        out.frames.push_back(rgb);
        out.scroll.push_back(d.g->scroll_position >> 8);
        out.turned.push_back(noting ? noting->turned : std::vector<screen_box>());
        next++;
    };
    for (int t = 0; t <= last_tick && next < seen; t++) {
        if (!d.playing()) return out.failure = "play ended at tick " + std::to_string(t), out;
        d.tick(t);
    }
    return out;
}

class OpenGLPlay : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override {
        ASSERT_TRUE(server.start_xvfb(1024, 768, 24)) << server.failure();
        ASSERT_TRUE(window.open(server.display(), frame_w, frame_h)) << window.failure();
    }
    void TearDown() override {
        window.close();
        server.stop();
    }
    x_server server;
    gl_window window;
};

} // namespace

TEST_P(OpenGLPlay, TheDemoLevelLooksAsTheSoftwareRendererDrawsItTickForTick) {
    const bool smooth = GetParam();
    const played_frames software = play(nullptr, smooth);
    ASSERT_TRUE(software.failure.empty()) << software.failure;
    const played_frames opengl = play(&window, smooth);
    ASSERT_TRUE(opengl.failure.empty()) << opengl.failure;
    ASSERT_EQ(opengl.frames.size(), software.frames.size());
    const int rows = frame_h - 1;
    for (size_t k = 0; k < software.frames.size(); k++) {
        SCOPED_TRACE("tick " + std::to_string(ticks_seen[k]) + ", " +
                     std::to_string(software.turned[k].size()) + " turned draws");
        // The same world: the two runs are at the same place of the level.
        EXPECT_EQ(opengl.scroll[k], software.scroll[k]);
        std::vector<uint32_t> got = opengl.frames[k], want = software.frames[k];
        blank_boxes(got, frame_w, rows, software.turned[k]);
        blank_boxes(want, frame_w, rows, software.turned[k]);
        const int far = pixels_off_neighbourhood(got, want, frame_w, rows, 24, 2);
        const int near = pixels_off_neighbourhood(got, want, frame_w, rows, 4, 2);
        EXPECT_LE(far, frame_w * frame_h / 2000) << "pixels far outside the software frame's range";
        EXPECT_LE(near, frame_w * frame_h / 200) << "pixels outside the software frame's range";
        // And not the same picture by accident: the frame of the tick before is far off.
        if (k > 0) {
            EXPECT_GT(
                pixels_off_neighbourhood(opengl.frames[k], software.frames[k - 1], frame_w, rows, 24, 2),
                frame_w * frame_h / 100)
                << "the comparison tells ticks apart";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Scrolling, OpenGLPlay, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &i) {
                             return i.param ? "Smooth" : "WholePixels";
                         });

namespace {

// Where the pointer rests in the menu: on no menu item.
constexpr int rest_x = 30, rest_y = 440;
constexpr int compared_rows = frame_h - 1; // without the last row, as above

std::vector<uint32_t> rgb_rows(const uint32_t *pixels) {
    std::vector<uint32_t> rgb(size_t(frame_w) * compared_rows);
    for (size_t i = 0; i < rgb.size(); i++) rgb[i] = pixels[i] & 0xFFFFFF;
    return rgb;
}

std::vector<uint32_t> rgb_rows(const screenshot &s) {
    if (s.width != frame_w || s.height != frame_h) return {};
    return rgb_rows(s.rgb.data());
}

// The main menu with its first item selected and the pointer at rest, as the software renderer
// draws it once the intro is over.
std::vector<uint32_t> menu_picture(std::string &failure) {
    if (!pools_sized_once()) return failure = "the object pools could not be sized", std::vector<uint32_t>();
    game g;
    g.options.hardware_render = 0;
    g.delete_screen();
    if (!g.create_screen(nullptr)) return failure = "no screen", std::vector<uint32_t>();
    char *error = nullptr;
    if (!g.load_game_file(dist_path("demo.pak").c_str(), &error)) {
        failure = error ? error : "demo.pak did not load";
        free_error(&error);
        return {};
    }
    g.transition.start(mode_menu);
    g.transition.fade_state = fade_steady;
    g.player.lives = -1;
    g.hud.pointer_x = rest_x;
    g.hud.pointer_y = rest_y;
    g.render_frame();
    return rgb_rows(g.current_screen->frame.pixels);
}

// The play the program makes with the fire key held from the menu on and the pointer left where
// the game last put it (on the ship): each tick in play the pointer, then fire, then the drawing
// and the update, in the order of the program's frame tick. seen(t, frame, turned) after the
// drawing of each tick t from the first tick of play to last, with the boxes drawn turned.
std::string
play_with_fire_held(int last,
                    const std::function<void(int, const bitmap &, const std::vector<screen_box> &)> &seen) {
    std::srand(1); // the program never seeds rand: glibc's first sequence
    reset_platform_record();
    turn_noting_screen *noting = new turn_noting_screen;
    scripted_play d(dist_path("demo.pak"), false, true, noting);
    if (!d.failure.empty()) return d.failure;
    game &g = *d.g;
    for (int t = 0; t <= last; t++) {
        if (!d.playing()) return "play ended at tick " + std::to_string(t);
        g.on_pointer(platform_record.warp_x, platform_record.warp_y, 0);
        g.on_fire();
        g.render_frame();
        seen(t, g.current_screen->frame, noting->turned);
        g.update_frame();
    }
    return "";
}

// A quick distance between two frames: the channel differences summed over every fourth pixel of
// every fourth row. It finds the tick a screenshot shows before the close comparison.
int64_t rough_distance(const std::vector<uint32_t> &a, const std::vector<uint32_t> &b) {
    int64_t sum = 0;
    for (int y = 0; y < compared_rows; y += 4)
        for (int x = 0; x < frame_w; x += 4) {
            const uint32_t p = a[size_t(y) * frame_w + x], q = b[size_t(y) * frame_w + x];
            for (int k = 0; k < 24; k += 8) sum += std::abs(int((p >> k) & 255) - int((q >> k) & 255));
        }
    return sum;
}

class OpenGLProgram : public demo_play_test {
  protected:
    void TearDown() override {
        key_up();
        demo_play_test::TearDown();
    }
    void key_down() { fire_held = std::system("xdotool keydown --delay 0 space >/dev/null 2>&1") == 0; }
    void key_up() {
        if (fire_held) std::system("xdotool keyup --delay 0 space >/dev/null 2>&1");
        fire_held = false;
    }
    bool fire_held = false;
};

} // namespace

TEST_F(OpenGLProgram, PlaysTheDemoLevelAsTheSoftwareRendererDrawsTheSameTick) {
    std::string failure;
    const std::vector<uint32_t> menu = menu_picture(failure);
    ASSERT_TRUE(failure.empty()) << failure;
    folder.write_file("config.txt", "full_screen no\nhardware_render yes\n");
    start({});
    ASSERT_TRUE(move_pointer(rest_x, rest_y));
    const int far_allowed = frame_w * frame_h / 2000, near_allowed = frame_w * frame_h / 200;
    ASSERT_TRUE(wait_for([&](const screenshot &s) {
        return pixels_off_neighbourhood(rgb_rows(s), menu, frame_w, compared_rows, 24, 2) <= far_allowed;
    })) << "no main menu drawn by OpenGL";

    // NEW GAME with the fire key, held on through play; a screenshot every second and a half.
    const auto pressed = std::chrono::steady_clock::now();
    key_down();
    ASSERT_TRUE(fire_held);
    std::vector<std::vector<uint32_t>> shots;
    for (int k = 0; k < 8 && process->running(); k++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        shots.push_back(rgb_rows(grab_window(display, window)));
        ASSERT_FALSE(shots.back().empty()) << "the window is not 800x600";
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - pressed).count();
    key_up();
    EXPECT_EQ(quit(), 0) << process->wait(1).err;
    const std::vector<unsigned char> config = folder.read_file("config.txt");
    EXPECT_NE(std::string(config.begin(), config.end()).find("hardware_render yes"), std::string::npos)
        << "OpenGL worked, so the option stays";
    ASSERT_EQ(shots.size(), 8u);

    // The program runs at most 40 ticks a second (late ticks merge): the ticks it can have played.
    const int last = int(seconds * 40) + 40;
    std::vector<int> best(shots.size(), -1);
    std::vector<int64_t> best_distance(shots.size(), INT64_MAX);
    failure = play_with_fire_held(last, [&](int t, const bitmap &f, const std::vector<screen_box> &) {
        const std::vector<uint32_t> rgb = rgb_rows(f.pixels);
        for (size_t k = 0; k < shots.size(); k++) {
            const int64_t d = rough_distance(shots[k], rgb);
            if (d < best_distance[k]) best_distance[k] = d, best[k] = t;
        }
    });
    ASSERT_TRUE(failure.empty()) << failure;

    // The frames of the ticks found and their neighbours, and one 30 ticks earlier.
    struct kept {
        std::vector<uint32_t> around[3], earlier;
        std::vector<screen_box> turned[3];
    };
    std::vector<kept> frames(shots.size());
    failure = play_with_fire_held(last, [&](int t, const bitmap &f, const std::vector<screen_box> &turned) {
        for (size_t k = 0; k < shots.size(); k++) {
            if (t >= best[k] - 1 && t <= best[k] + 1) {
                frames[k].around[t - best[k] + 1] = rgb_rows(f.pixels);
                frames[k].turned[t - best[k] + 1] = turned;
            }
            if (t == best[k] - 30) frames[k].earlier = rgb_rows(f.pixels);
        }
    });
    ASSERT_TRUE(failure.empty()) << failure;

    int exactly_software = 0;
    for (size_t k = 0; k < shots.size(); k++) {
        SCOPED_TRACE("screenshot " + std::to_string(k) + ", tick " + std::to_string(best[k]));
        if (k > 0) {
            EXPECT_GT(best[k], best[k - 1]) << "play goes on";
        }
        int far = INT32_MAX, near = INT32_MAX;
        for (int a = 0; a < 3; ++a) {
            if (frames[k].around[a].empty()) continue;
            exactly_software += frames[k].around[a] == shots[k];
            // What was drawn turned is left out of both pictures.
            std::vector<uint32_t> got = shots[k], want = frames[k].around[a];
            blank_boxes(got, frame_w, compared_rows, frames[k].turned[a]);
            blank_boxes(want, frame_w, compared_rows, frames[k].turned[a]);
            const int f = pixels_off_neighbourhood(got, want, frame_w, compared_rows, 24, 2);
            const int n = pixels_off_neighbourhood(got, want, frame_w, compared_rows, 4, 2);
            if (n < near) near = n, far = f;
        }
        EXPECT_LE(far, far_allowed) << "pixels far outside the software frame's range";
        EXPECT_LE(near, near_allowed) << "pixels outside the software frame's range";
        if (!frames[k].earlier.empty()) {
            EXPECT_GT(pixels_off_neighbourhood(shots[k], frames[k].earlier, frame_w, compared_rows, 24, 2),
                      frame_w * frame_h / 100)
                << "the comparison tells ticks apart";
        }
    }
    // Drawn by OpenGL: filtering leaves some pixel unlike the software frame's.
    EXPECT_EQ(exactly_software, 0);
}
