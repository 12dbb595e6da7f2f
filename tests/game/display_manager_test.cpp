// The renderer choices both platforms make over their display manager: the start-up of display
// and sound, the screen made for the options, the menu's full-screen and OpenGL switches. The
// display manager here records its calls and answers as told: a display that grants OpenGL while
// no context becomes current is reached no other way. No GL context is current in this process,
// so every screen asked to draw through OpenGL comes out the software one.
#include "game/display_manager.h"

#include "game/game.h"
#include "render/software_screen.h"
#include "sound/sound_engine.h"
#include "tests/support/memory_sound_device.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Each call as "size 800x600", "full screen 1" or "opengl 0", with " (screen)" when the game
// still had a screen then: a switch that drops the GL context must come after the screen went.
class recording_display : public display_manager {
  public:
    recording_display(const game &g, bool lend) : owner(g) {
        if (lend) lent.resize(size_t(design_width) * design_height);
    }
    int set_size(int width, int height) override {
        note("size " + std::to_string(width) + "x" + std::to_string(height));
        return 1;
    }
    int set_full_screen(int on) override {
        note("full screen " + std::to_string(on));
        return full_screen_result;
    }
    int set_opengl(int on) override {
        note("opengl " + std::to_string(on));
        return on ? opengl_result : 1;
    }
    uint32_t *frame_pixels() const override {
        return lent.empty() ? nullptr : const_cast<uint32_t *>(lent.data());
    }

    int full_screen_result = 1, opengl_result = 1;
    std::vector<std::string> calls;
    std::vector<uint32_t> lent;

  private:
    void note(const std::string &call) { calls.push_back(call + (owner.current_screen ? " (screen)" : "")); }
    const game &owner;
};

// The screen the game ends with: the software one, on the display's pixels when it lends them,
// on a frame of its own when it does not.
void expect_software_screen(const game &g, const recording_display &d) {
    const auto *drawn = dynamic_cast<const software_screen *>(g.current_screen);
    ASSERT_NE(drawn, nullptr);
    EXPECT_EQ(drawn->frame.width, 800);
    ASSERT_NE(drawn->frame.pixels, nullptr);
    if (d.lent.empty())
        EXPECT_EQ(drawn->frame.external, 0);
    else
        EXPECT_EQ(drawn->frame.pixels, d.lent.data());
}

TEST(DisplayStartUp, SwitchesInOrderClearingWhatFailsThenScreenAndSound) {
    const struct {
        const char *name;
        int full_screen, hardware_render; // the options read from config.txt
        int full_screen_result, opengl_result;
        bool lend;
        std::vector<std::string> calls;
        int full_screen_after, hardware_render_after;
    } cases[] = {
        {"windowed, software", 0, 0, 1, 1, true, {"size 800x600 (screen)"}, 0, 0},
        {"full screen taken", 1, 0, 1, 1, true, {"size 800x600 (screen)", "full screen 1 (screen)"}, 1, 0},
        {"full screen refused", 1, 0, 0, 1, false, {"size 800x600 (screen)", "full screen 1 (screen)"}, 0, 0},
        {"OpenGL refused", 0, 1, 1, 0, true, {"size 800x600 (screen)", "opengl 1 (screen)"}, 0, 0},
        // The switch says yes but no context is current: the OpenGL screen cannot draw, so
        // OpenGL goes off again (after the failed screen went) and the option with it.
        {"OpenGL granted without a context",
         0,
         1,
         1,
         1,
         false,
         {"size 800x600 (screen)", "opengl 1 (screen)", "opengl 0"},
         0,
         0},
        {"both asked, full screen refused",
         1,
         1,
         0,
         0,
         true,
         {"size 800x600 (screen)", "full screen 1 (screen)", "opengl 1 (screen)"},
         0,
         0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        game g;
        g.options.full_screen = c.full_screen;
        g.options.hardware_render = c.hardware_render;
        recording_display d(g, c.lend);
        d.full_screen_result = c.full_screen_result;
        d.opengl_result = c.opengl_result;
        memory_sound_device device;
        start_display_and_sound(g, d, 800, 600, device);
        EXPECT_EQ(d.calls, c.calls);
        EXPECT_EQ(g.options.full_screen, c.full_screen_after);
        EXPECT_EQ(g.options.hardware_render, c.hardware_render_after);
        expect_software_screen(g, d);
        EXPECT_EQ(g.sound->device, &device);
        EXPECT_EQ(device.opens, 1);
        EXPECT_STREQ(g.message, "") << "start-up shows no message";
    }
}

TEST(DisplaySwitches, OpenGLFromTheMenu) {
    const struct {
        const char *name;
        int on, opengl_result;
        std::vector<std::string> calls;
        const char *message;
    } cases[] = {
        {"off", 0, 1, {"opengl 0"}, ""},
        {"on, refused", 1, 0, {"opengl 1"}, "NO OPENGL SUPPORT FOUND"},
        {"on, granted without a context", 1, 1, {"opengl 1", "opengl 0"}, "NO OPENGL SUPPORT FOUND"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        game g;
        recording_display d(g, true);
        d.opengl_result = c.opengl_result;
        g.options.hardware_render = c.on; // the menu flips the option, then switches
        switch_hardware_render(g, d, c.on);
        EXPECT_EQ(d.calls, c.calls) << "the old screen goes before the context does";
        EXPECT_EQ(g.options.hardware_render, 0);
        EXPECT_STREQ(g.message, c.message);
        expect_software_screen(g, d);
    }
}

TEST(DisplaySwitches, FullScreenFromTheMenu) {
    const struct {
        const char *name;
        int on, full_screen_result;
        int option_after;
        const char *message;
    } cases[] = {
        {"on, taken", 1, 1, 1, ""},
        {"on, refused", 1, 0, 0, "FULL SCREEN MODE CAN NOT BE INITIALIZED"},
        {"off", 0, 1, 0, ""},
        {"off, refused: nothing to say", 0, 0, 0, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        game g;
        recording_display d(g, true);
        d.full_screen_result = c.full_screen_result;
        const screen *before = g.current_screen;
        g.options.full_screen = c.on;
        EXPECT_EQ(switch_full_screen(g, d, c.on), c.full_screen_result);
        EXPECT_EQ(d.calls, std::vector<std::string>{"full screen " + std::to_string(c.on) + " (screen)"});
        EXPECT_EQ(g.options.full_screen, c.option_after);
        EXPECT_STREQ(g.message, c.message);
        EXPECT_EQ(g.current_screen, before) << "the screen is the platform's to remake";
    }
}

} // namespace
