// The call-backs the game makes into the Linux program, on Xvfb with the demo pack: the menu's
// full-screen switch (unavailable here, so the option is cleared and the message shown), the
// OpenGL switch both ways on Mesa and its failure on a server without GLX, the restart of the
// game data at the configured size, and the frame clock that request_quit stops (and leaves
// alone in benchmark mode).
#include <gtest/gtest.h>

#include "platform/linux/linux_program.h"

#include "core/fps_stats.h"
#include "game/platform.h"
#include "render/opengl_screen.h"
#include "render/screen.h"
#include "render/software_screen.h"
#include "tests/e2e/x_server.h"
#include "tests/support/x_window.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstring>
#include <string>
#include <sys/time.h>
#include <thread>

game the_game;
display_manager_linux the_display_manager;
Display *x_display = nullptr;
Window x_window = 0;
int x_screen_number = 0;
GC x_gc = nullptr;
int return_keycode = 0, escape_keycode = 0, c_keycode = 0;
int window_destroyed = 0;

namespace {

// The colour of the window's pixel at x, y.
unsigned long window_pixel(int x, int y) {
    XImage *got = XGetImage(x_display, x_window, x, y, 1, 1, AllPlanes, ZPixmap);
    const unsigned long value = got ? XGetPixel(got, 0, 0) & 0xFFFFFF : ~0ul;
    if (got) XDestroyImage(got);
    return value;
}

class Services : public ::testing::Test {
  protected:
    virtual bool with_glx() const { return true; }
    void SetUp() override {
        ASSERT_TRUE(server.start_xvfb(1024, 768, 24, with_glx())) << server.failure();
        ASSERT_TRUE(open_x_window(server.display(), x_display, x_window, x_screen_number, x_gc));
        the_display_manager.attach(x_display, x_window, x_screen_number);
        the_display_manager.set_size(800, 600);
        the_game.options.full_screen = 0;
        the_game.options.hardware_render = 0;
        the_game.message[0] = 0;
        the_game.delete_screen();
        ASSERT_EQ(make_screen(the_game, the_display_manager), 1);
    }
    void TearDown() override {
        stop_frame_timer();
        // Content loaded by a test holds pool elements; the next test may size the pools anew.
        the_game.free_game_data();
        the_game.init_game_data();
        the_game.delete_screen();
        the_display_manager.close();
        XFreeGC(x_display, x_gc);
        XCloseDisplay(x_display);
        x_display = nullptr;
    }
    x_server server;
};

TEST_F(Services, FullScreenFromTheMenuFailsOnXvfbAndSaysSo) {
    the_game.options.full_screen = 1; // the menu sets the option, then switches
    EXPECT_EQ(switch_full_screen(1), 0);
    EXPECT_EQ(the_game.options.full_screen, 0);
    EXPECT_STREQ(the_game.message, "FULL SCREEN MODE CAN NOT BE INITIALIZED");
    the_game.message[0] = 0;
    EXPECT_EQ(switch_full_screen(0), 1);
    EXPECT_STREQ(the_game.message, "");
}

// Draws one rectangle through the current renderer, presents it and reads it off the window.
unsigned long drawn_and_shown(uint32_t colour) {
    the_game.current_screen->begin_frame();
    the_game.current_screen->fill_rect(100, 100, 50, 50, colour);
    the_display_manager.present(x_gc);
    XSync(x_display, False);
    return window_pixel(120, 120);
}

TEST_F(Services, HardwareRenderingFromTheMenuSwitchesRenderersBothWays) {
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        the_game.options.hardware_render = 1; // the menu flips the option, then switches
        switch_hardware_render(1);
        EXPECT_EQ(the_game.options.hardware_render, 1);
        EXPECT_STREQ(the_game.message, "");
        EXPECT_EQ(the_display_manager.opengl_on(), 1);
        ASSERT_NE(dynamic_cast<opengl_screen *>(the_game.current_screen), nullptr);
        EXPECT_EQ(the_game.current_screen->frame.width, 800);
        EXPECT_EQ(the_game.current_screen->frame.pixels, nullptr);
        EXPECT_EQ(drawn_and_shown(0x00123456), 0x123456ul);

        the_game.options.hardware_render = 0;
        switch_hardware_render(0);
        EXPECT_STREQ(the_game.message, "");
        EXPECT_EQ(the_display_manager.opengl_on(), 0);
        ASSERT_NE(dynamic_cast<software_screen *>(the_game.current_screen), nullptr);
        EXPECT_EQ(the_game.current_screen->frame.pixels, the_display_manager.frame_pixels());
        EXPECT_EQ(the_game.current_screen->frame.external, 1);
        EXPECT_EQ(drawn_and_shown(0x00654321), 0x654321ul);
    }
}

// The menu's "USE OPENGL" item, chosen twice: the hud flips the option and calls the switch above.
TEST_F(Services, UseOpenGLInTheMenuSwitchesRenderersBothWays) {
    the_game.transition.start(mode_menu);
    the_game.hud.selected_item = item_use_opengl;
    for (int want : {1, 0, 1}) {
        SCOPED_TRACE(want);
        the_game.hud.key_delay = 0;
        the_game.hud.menu_navigate(the_game, menu_select);
        EXPECT_EQ(the_game.options.hardware_render, want);
        EXPECT_EQ(the_display_manager.opengl_on(), want);
        EXPECT_EQ(dynamic_cast<opengl_screen *>(the_game.current_screen) != nullptr, want == 1);
        EXPECT_STREQ(the_game.message, "");
        EXPECT_EQ(drawn_and_shown(0x00336699), 0x336699ul);
    }
}

// A restart while OpenGL is on gets a new context at the new size and an OpenGL screen again.
TEST_F(Services, RestartKeepsHardwareRenderingAcrossTheSizeChange) {
    ASSERT_EQ(setup_pools(), 1); // weapon types take pool elements
    the_game.options.hardware_render = 1;
    switch_hardware_render(1);
    ASSERT_EQ(the_display_manager.opengl_on(), 1);
    char *error = nullptr;
    std::string path = std::string(QUVANE_DIST_DIR) + "/demo.pak";
    char *list[] = {&path[0], nullptr};
    ASSERT_TRUE(the_game.pack_set.scan_packs(list, "QUVANE", &error));
    the_game.scale = 0.8;
    running = 1;
    exit_status = 0;
    restart_game_data();
    EXPECT_EQ(exit_status, 0);
    EXPECT_EQ(the_display_manager.opengl_on(), 1);
    EXPECT_EQ(the_game.options.hardware_render, 1);
    ASSERT_NE(dynamic_cast<opengl_screen *>(the_game.current_screen), nullptr);
    EXPECT_EQ(the_game.current_screen->frame.width, 640);
    EXPECT_EQ(the_game.scroll.canvas.frame.width, 640) << "the background strip is made for it too";
    EXPECT_EQ(the_game.scroll.tile_size, 102);
    EXPECT_EQ(drawn_and_shown(0x00ABCDEF), 0xABCDEFul);
    the_game.scale = 1.0;
    the_game.options.hardware_render = 0;
}

class ServicesWithoutGlx : public Services {
    bool with_glx() const override { return false; }
};

TEST_F(ServicesWithoutGlx, HardwareRenderingFromTheMenuFailsAndSaysSo) {
    the_game.transition.start(mode_menu);
    the_game.hud.selected_item = item_use_opengl;
    the_game.hud.key_delay = 0;
    the_game.hud.menu_navigate(the_game, menu_select);
    EXPECT_EQ(the_game.options.hardware_render, 0);
    EXPECT_STREQ(the_game.message, "NO OPENGL SUPPORT FOUND");
    EXPECT_EQ(the_display_manager.opengl_on(), 0);
    ASSERT_NE(dynamic_cast<software_screen *>(the_game.current_screen), nullptr);
    EXPECT_EQ(the_game.current_screen->frame.pixels, the_display_manager.frame_pixels());
    EXPECT_EQ(drawn_and_shown(0x00123456), 0x123456ul);
}

TEST_F(Services, RestartLoadsTheChosenPackAtTheConfiguredSize) {
    ASSERT_EQ(setup_pools(), 1); // as the program's start-up does: weapon types take pool elements
    char *error = nullptr;
    const std::string demo = std::string(QUVANE_DIST_DIR) + "/demo.pak";
    std::string path = demo;
    char *list[] = {&path[0], nullptr};
    ASSERT_TRUE(the_game.pack_set.scan_packs(list, "QUVANE", &error)) << (error ? error : "");
    the_game.scale = 0.8;
    running = 1;
    exit_status = 0;
    testing::internal::CaptureStdout();
    restart_game_data();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "");
    EXPECT_EQ(running, 1);
    EXPECT_EQ(exit_status, 0);
    EXPECT_EQ(the_display_manager.image_width(), 640);
    EXPECT_EQ(the_display_manager.image_height(), 480);
    ASSERT_NE(the_game.current_screen, nullptr);
    EXPECT_EQ(the_game.current_screen->frame.width, 640);
    EXPECT_EQ(the_game.current_screen->frame.pixels, the_display_manager.frame_pixels());
    XWindowAttributes a;
    XGetWindowAttributes(x_display, x_window, &a);
    EXPECT_EQ(a.width, 640);
    the_game.scale = 1.0;
}

TEST_F(Services, RestartWithAPackThatFailsEndsTheLoopWithStatusOne) {
    char *error = nullptr;
    std::string path = std::string(QUVANE_DIST_DIR) + "/demo.pak";
    char *list[] = {&path[0], nullptr};
    ASSERT_TRUE(the_game.pack_set.scan_packs(list, "QUVANE", &error));
    // The pack goes away between the choice and the load.
    the_game.pack_set.file_names[0][path.size() - 5] = 'X';
    running = 1;
    exit_status = 0;
    testing::internal::CaptureStdout();
    restart_game_data();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out, "");
    EXPECT_EQ(running, 0);
    EXPECT_EQ(exit_status, 1);
}

// The redraw used while loading: draws the current mode's frame and puts it on the window at once.
TEST_F(Services, PresentNowDrawsAndShowsTheFrame) {
    XClearWindow(x_display, x_window);
    XSync(x_display, False);
    EXPECT_EQ(window_pixel(400, 300), 0xFFFFFFul); // the window's white background
    the_game.transition.start(mode_loading);
    the_game.transition.fade_state = fade_steady;
    the_game.message_timer = 0; // no on-screen message over the frame
    present_now();
    XSync(x_display, False);
    EXPECT_EQ(window_pixel(400, 300), 0ul); // the loading screen's black ground, no logo loaded
}

TEST_F(Services, QuitStopsTheFrameClockExceptInBenchmarkMode) {
    frame_due = 0;
    start_frame_timer();
    EXPECT_EQ(running, 1);
    // Waits for the alarm with a generous deadline: a busy machine may deliver it late.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!frame_due && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(frame_due, 1) << "the 25 ms alarm sets the flag";
    itimerval timer;
    getitimer(ITIMER_REAL, &timer);
    EXPECT_EQ(timer.it_interval.tv_usec, 25000);
    EXPECT_EQ(timer.it_interval.tv_sec, 0);

    benchmark_mode = 1;
    request_quit();
    EXPECT_EQ(running, 0);
    getitimer(ITIMER_REAL, &timer);
    EXPECT_EQ(timer.it_interval.tv_usec, 25000) << "benchmark mode leaves the timer alone";

    benchmark_mode = 0;
    running = 1;
    request_quit();
    EXPECT_EQ(running, 0);
    getitimer(ITIMER_REAL, &timer);
    EXPECT_EQ(timer.it_interval.tv_usec, 0);
    EXPECT_EQ(timer.it_value.tv_usec, 0);
    EXPECT_EQ(timer.it_value.tv_sec, 0);
}

} // namespace
