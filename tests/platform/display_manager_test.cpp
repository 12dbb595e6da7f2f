// The display manager against real X servers: frames put on a window at depths 24 and 16 and read
// back, sizes, the GLX context through Mesa, full screen refused on Xvfb (no video-mode
// extension) and switched for real on Xorg's dummy driver, and a depth-30 screen that the image
// code must not send to.
// gtest before Xlib: Xlib defines macros such as None that gtest uses as names.
#include <gtest/gtest.h>

#include "platform/linux/display_manager_linux.h"
#include "tests/e2e/x_server.h"
#include "tests/support/test_files.h"
#include "tests/support/x_window.h"

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

TEST(Rgb565, ConvertsInPlaceWithTheTopBitsOfEachChannel) {
    struct row {
        uint32_t in;
        uint16_t out;
    };
    const row rows[] = {
        {0x00000000, 0x0000}, {0x00FFFFFF, 0xFFFF}, {0xFFFFFFFF, 0xFFFF}, {0x00FF0000, 0xF800},
        {0x0000FF00, 0x07E0}, {0x000000FF, 0x001F}, {0x00080400, 0x0820}, {0x00070300, 0x0000},
        {0x00123456, 0x11AA}, {0x80808080, 0x8410},
    };
    const int n = sizeof rows / sizeof rows[0];
    uint32_t frame[n];
    for (int i = 0; i < n; ++i) frame[i] = rows[i].in;
    convert_to_rgb565(frame, n);
    const uint16_t *out = reinterpret_cast<const uint16_t *>(frame);
    for (int i = 0; i < n; ++i) EXPECT_EQ(out[i], rows[i].out) << std::hex << rows[i].in;
    // The second half of the frame keeps what the in-place pass left there.
    EXPECT_EQ(frame[n - 1], rows[n - 1].in);
}

TEST(ImageFormat, OnlyTheLayoutsThePresentCodeWrites) {
    EXPECT_TRUE(image_format_supported(24, 32, 0xFF0000, 0xFF00, 0xFF));
    EXPECT_TRUE(image_format_supported(32, 32, 0xFF0000, 0xFF00, 0xFF));
    EXPECT_TRUE(image_format_supported(16, 16, 0xF800, 0x07E0, 0x001F));
    EXPECT_FALSE(image_format_supported(30, 32, 0x3FF00000, 0xFFC00, 0x3FF)); // 10 bits a channel
    EXPECT_FALSE(image_format_supported(15, 16, 0x7C00, 0x03E0, 0x001F));
    EXPECT_FALSE(image_format_supported(24, 24, 0xFF0000, 0xFF00, 0xFF)); // packed 3-byte pixels
    EXPECT_FALSE(image_format_supported(24, 32, 0xFF, 0xFF00, 0xFF0000)); // BGR order
    EXPECT_FALSE(image_format_supported(16, 16, 0x001F, 0x07E0, 0xF800));
    EXPECT_FALSE(image_format_supported(8, 8, 0, 0, 0));
}

// One X connection with a mapped window, as the program makes it.
struct window_fixture {
    Display *display = nullptr;
    Window window = 0;
    int screen = 0;
    GC gc = nullptr;

    bool open(const std::string &name) { return open_x_window(name, display, window, screen, gc); }
    ~window_fixture() {
        if (!display) return;
        XFreeGC(display, gc);
        XDestroyWindow(display, window);
        XCloseDisplay(display);
    }
    // The window's pixel at (x, y) as 0xRRGGBB (or the raw 16-bit value at depth 16).
    unsigned long pixel(int x, int y) {
        XSync(display, False);
        XImage *got = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
        if (!got) return ~0ul;
        const unsigned long value = XGetPixel(got, 0, 0);
        XDestroyImage(got);
        return value;
    }
};

void fill_pattern(uint32_t *frame, int width, int height) {
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            frame[y * width + x] = uint32_t((x * 3) & 0xFF) << 16 | uint32_t((y * 5) & 0xFF) << 8 | 0x5A;
}

class DisplayAtDepth : public ::testing::TestWithParam<int> {};

TEST_P(DisplayAtDepth, PresentPutsTheFrameOnTheWindow) {
    const int depth = GetParam();
    x_server server;
    ASSERT_TRUE(server.start_xvfb(1024, 768, depth)) << server.failure();
    window_fixture w;
    ASSERT_TRUE(w.open(server.display()));

    display_manager_linux manager;
    EXPECT_EQ(manager.frame_pixels(), nullptr);
    ASSERT_EQ(manager.attach(w.display, w.window, w.screen), 1);
    EXPECT_EQ(manager.mode_line_count(), 0); // Xvfb has no video-mode extension
    ASSERT_EQ(manager.set_size(640, 480), 1);
    ASSERT_TRUE(manager.image_ready());
    uint32_t *frame = manager.frame_pixels();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(frame) % 32, 0u);
    fill_pattern(frame, 640, 480);
    manager.present(w.gc);

    XWindowAttributes attributes;
    XGetWindowAttributes(w.display, w.window, &attributes);
    EXPECT_EQ(attributes.width, 640);
    EXPECT_EQ(attributes.height, 480);
    const int points[][2] = {{0, 0}, {1, 0}, {0, 1}, {85, 51}, {639, 479}, {300, 200}};
    for (const auto &p : points) {
        const int x = p[0], y = p[1];
        const uint32_t sent = uint32_t((x * 3) & 0xFF) << 16 | uint32_t((y * 5) & 0xFF) << 8 | 0x5A;
        unsigned long expected = sent;
        if (depth == 16)
            expected = ((sent >> 19) & 0x1F) << 11 | ((sent >> 10) & 0x3F) << 5 | ((sent >> 3) & 0x1F);
        EXPECT_EQ(w.pixel(x, y), expected) << "at " << x << "," << y;
    }

    // The same size again keeps the frame; a new size makes a new one.
    EXPECT_EQ(manager.set_size(640, 480), 1);
    EXPECT_EQ(manager.frame_pixels(), frame);
    EXPECT_EQ(manager.set_size(400, 300), 1);
    EXPECT_EQ(manager.image_width(), 400);
    EXPECT_EQ(manager.image_height(), 300);
    ASSERT_NE(manager.frame_pixels(), nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(manager.frame_pixels()) % 32, 0u);
    manager.frame_pixels()[399 + 299 * 400] = 0x00FF0000;
    manager.present(w.gc);
    EXPECT_EQ(w.pixel(399, 299), depth == 16 ? 0xF800ul : 0xFF0000ul);

    // Full screen cannot be had without the extension; the window is left as it was.
    EXPECT_EQ(manager.set_full_screen(1), 0);
    EXPECT_EQ(manager.current_mode_index(), 0);
    EXPECT_EQ(manager.set_full_screen(0), 1);
    manager.close();
    EXPECT_EQ(manager.frame_pixels(), nullptr);

    // Attached again, the same size makes a new frame: a closed manager holds no size.
    manager.attach(w.display, w.window, w.screen);
    EXPECT_EQ(manager.set_size(400, 300), 1);
    ASSERT_NE(manager.frame_pixels(), nullptr);
    EXPECT_TRUE(manager.image_ready());
    manager.close();
}

INSTANTIATE_TEST_SUITE_P(Depths, DisplayAtDepth, ::testing::Values(24, 16));

TEST(DisplayManager, Depth30IsNeverSentToTheServer) {
    x_server server;
    ASSERT_TRUE(server.start_xvfb(800, 600, 30)) << server.failure();
    window_fixture w;
    ASSERT_TRUE(w.open(server.display()));
    display_manager_linux manager;
    manager.attach(w.display, w.window, w.screen);
    testing::internal::CaptureStdout();
    EXPECT_EQ(manager.set_size(800, 600), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Image buffer could not be initialized\n");
    EXPECT_FALSE(manager.image_ready());
    manager.present(w.gc); // with the default handler an X error here would end the test program
    XSync(w.display, False);
    manager.close();
}

TEST(DisplayManager, OpenGLContextOnOffAndAcrossASizeChange) {
    x_server server;
    ASSERT_TRUE(server.start_xvfb(1024, 768, 24)) << server.failure();
    window_fixture w;
    ASSERT_TRUE(w.open(server.display()));
    display_manager_linux manager;
    manager.attach(w.display, w.window, w.screen);
    manager.set_size(800, 600);
    ASSERT_EQ(manager.set_opengl(1), 1) << "Mesa GLX under Xvfb";
    EXPECT_EQ(manager.opengl_on(), 1);
    EXPECT_EQ(manager.set_opengl(1), 1);
    manager.present(w.gc); // a buffer swap only
    EXPECT_EQ(manager.set_size(640, 480), 1);
    EXPECT_EQ(manager.opengl_on(), 1); // a new context after the size change
    EXPECT_EQ(manager.image_width(), 640);
    EXPECT_EQ(manager.set_opengl(0), 1);
    EXPECT_EQ(manager.opengl_on(), 0);
    EXPECT_EQ(manager.set_opengl(0), 1);
    manager.close();
}

TEST(DisplayManager, FullScreenSwitchesTheVideoModeAndBack) {
    if (!xorg_dummy_available()) GTEST_SKIP() << "needs root and Xorg's dummy driver";
    const scratch_folder folder("quvane-xorg");
    ASSERT_FALSE(folder.path.empty());
    x_server server;
    ASSERT_TRUE(server.start_xorg_dummy(folder.path)) << server.failure();
    window_fixture w;
    ASSERT_TRUE(w.open(server.display()));
    display_manager_linux manager;
    manager.attach(w.display, w.window, w.screen);
    ASSERT_GE(manager.mode_line_count(), 2);

    auto desktop_mode = [&](int &width, int &height) {
        int dot_clock = 0;
        XF86VidModeModeLine line;
        ASSERT_TRUE(XF86VidModeGetModeLine(w.display, w.screen, &dot_clock, &line));
        if (line.privsize > 0) XFree(line.c_private);
        width = line.hdisplay;
        height = line.vdisplay;
    };
    int width = 0, height = 0;
    desktop_mode(width, height);
    EXPECT_EQ(width, 800);
    EXPECT_EQ(height, 600);
    EXPECT_EQ(manager.find_mode(800, 600), 0);
    EXPECT_GT(manager.find_mode(640, 480), 0);
    EXPECT_EQ(manager.find_mode(640, 600), -1);

    // At the desktop's own size the mode is line 0: no full-screen state is recorded.
    manager.set_size(800, 600);
    EXPECT_EQ(manager.set_full_screen(1), 1);
    EXPECT_EQ(manager.current_mode_index(), 0);

    manager.set_size(640, 480);
    EXPECT_EQ(manager.set_full_screen(1), 1);
    EXPECT_GT(manager.current_mode_index(), 0);
    desktop_mode(width, height);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
    manager.frame_pixels()[0] = 0x0000FF00;
    manager.present(w.gc);
    EXPECT_EQ(w.pixel(0, 0), 0x00FF00ul);

    // A size with no mode leaves full screen and gives the desktop back.
    manager.set_size(512, 384);
    EXPECT_EQ(manager.current_mode_index(), 0);
    desktop_mode(width, height);
    EXPECT_EQ(width, 800);

    manager.set_size(640, 480);
    EXPECT_EQ(manager.set_full_screen(1), 1);
    desktop_mode(width, height);
    EXPECT_EQ(width, 640);
    manager.close(); // full screen off: the desktop's mode comes back
    desktop_mode(width, height);
    EXPECT_EQ(width, 800);
    EXPECT_EQ(height, 600);
}

} // namespace
