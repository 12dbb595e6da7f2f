// The demo level played by the game object through the OpenGL renderer (Mesa under Xvfb) and
// through the software renderer, tick for tick from the same random seed and the same scripted
// input: at each tick looked at, the frame read back with glReadPixels shows what the software
// frame shows, within the small differences the OpenGL renderer makes on purpose (a row of
// placement, two for a phase of odd height, linear filtering, rotations mirrored across the
// direction's axis).
#include <gtest/gtest.h>

#include "game/game.h"
#include "render/opengl_screen.h"
#include "tests/e2e/x_server.h"
#include "tests/support/frame_compare.h"
#include "tests/support/gl_window.h"
#include "tests/support/scripted_play.h"

#include <cstdlib>
#include <string>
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
    std::vector<int> scroll; // the scroll position (pixels) at each
    std::string failure;
};

// Plays the scripted run from seed 1 and keeps the frames of the ticks seen. window: the GL
// window whose back buffer the OpenGL renderer draws into, or null for the software renderer.
played_frames play(const gl_window *window, bool smooth) {
    played_frames out;
    std::srand(1);
    scripted_play d(std::string(QUVANE_DIST_DIR) + "/demo.pak", window != nullptr, smooth);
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
        SCOPED_TRACE("tick " + std::to_string(ticks_seen[k]));
        // The same world: the two runs are at the same place of the level.
        EXPECT_EQ(opengl.scroll[k], software.scroll[k]);
        const int far = pixels_off_neighbourhood(opengl.frames[k], software.frames[k], frame_w, rows, 24, 2);
        const int near = pixels_off_neighbourhood(opengl.frames[k], software.frames[k], frame_w, rows, 4, 2);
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
