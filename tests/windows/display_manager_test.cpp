// The Windows display manager on a real Wine window over an Xvfb of 800 x 600 (a Wine window's X
// window is its client area): the frame reaches the window through GDI, sizes and the size
// held, full screen where the X server has the mode (800 x 600) and a clean failure where it has
// not, the caption taken and given back, WGL through Mesa with its swap parity, and the 16-bit
// conversion.
#include "platform/windows/display_manager_windows.h"
#include "tests/windows/wine_messages.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

constexpr int screen_width = 800, screen_height = 600; // the SCREEN of this program's test

LRESULT CALLBACK plain_procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
    return DefWindowProcA(window, message, w, l);
}

class DisplayManager : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        WNDCLASSA window_class = {};
        window_class.style = CS_OWNDC;
        window_class.lpfnWndProc = plain_procedure;
        window_class.hInstance = GetModuleHandleA(nullptr);
        window_class.hbrBackground = static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
        window_class.lpszClassName = "QuvaneDisplayTest";
        RegisterClassA(&window_class);
    }
    void SetUp() override { window = make_window(WS_OVERLAPPED | WS_CAPTION); }
    void TearDown() override {
        manager.close();
        DestroyWindow(window);
    }
    static HWND make_window(DWORD style) {
        HWND made = CreateWindowExA(0, "QuvaneDisplayTest", "display", style, 0, 0, 300, 200, nullptr,
                                    nullptr, GetModuleHandleA(nullptr), nullptr);
        ShowWindow(made, SW_SHOW);
        pump_messages(50);
        return made;
    }
    SIZE client() const {
        RECT r;
        GetClientRect(window, &r);
        return {r.right - r.left, r.bottom - r.top};
    }
    DWORD style() const { return DWORD(GetWindowLongA(window, GWL_STYLE)); }
    bool topmost() const { return (GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; }
    COLORREF pixel(int x, int y) const {
        HDC dc = GetDC(window);
        const COLORREF c = GetPixel(dc, x, y);
        ReleaseDC(window, dc);
        return c;
    }

    display_manager_windows manager;
    HWND window = nullptr;
};

TEST_F(DisplayManager, PresentCopiesTheFrameTopRowFirst) {
    display_manager_windows unattached;
    unattached.present(nullptr); // before attach: nothing, and nothing to crash on

    // Wider than the narrowest window with a caption that the window system allows.
    constexpr int w = 192, h = 144;
    ASSERT_EQ(manager.attach(window), 1);
    ASSERT_EQ(manager.set_size(w, h), 1);
    pump_messages(50);
    EXPECT_EQ(client().cx, w);
    EXPECT_EQ(client().cy, h);
    EXPECT_EQ(manager.width(), w);
    EXPECT_EQ(manager.height(), h);

    // Quarters of different colours; the top byte (inverted alpha) is ignored.
    std::vector<uint32_t> frame(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            frame[size_t(y) * w + size_t(x)] = (y < h / 2 ? (x < w / 2 ? 0xFF102030u : 0x00C08040u)
                                                          : (x < w / 2 ? 0x7F00FF00u : 0x000000FFu));
    manager.present(frame.data());
    EXPECT_EQ(pixel(5, 5), RGB(0x10, 0x20, 0x30));
    EXPECT_EQ(pixel(w - 4, 2), RGB(0xC0, 0x80, 0x40));
    EXPECT_EQ(pixel(1, h - 8), RGB(0x00, 0xFF, 0x00));
    EXPECT_EQ(pixel(w - 1, h - 1), RGB(0x00, 0x00, 0xFF));
}

TEST_F(DisplayManager, SetSizeWithTheSizeHeldDoesNothing) {
    manager.attach(window);
    manager.set_size(320, 240);
    SetWindowPos(window, HWND_TOP, 40, 30, 0, 0, SWP_NOSIZE);
    pump_messages(50);
    EXPECT_EQ(manager.set_size(320, 240), 1);
    pump_messages(50);
    RECT placed;
    GetWindowRect(window, &placed);
    EXPECT_EQ(placed.left, 40); // not moved back to 0, 0
    EXPECT_EQ(placed.top, 30);

    ASSERT_EQ(manager.set_opengl(1), 1);
    const HGLRC context = wglGetCurrentContext();
    EXPECT_EQ(manager.set_size(320, 240), 1);
    EXPECT_EQ(wglGetCurrentContext(), context); // the context was not dropped
    EXPECT_EQ(manager.set_size(400, 300), 1);   // a new size drops it and makes another
    EXPECT_EQ(manager.opengl_on(), 1);
    EXPECT_NE(wglGetCurrentContext(), nullptr);
    pump_messages(50);
    EXPECT_EQ(client().cx, 400);
    EXPECT_EQ(client().cy, 300);
}

TEST_F(DisplayManager, FullScreenAtTheServersModeAndBack) {
    manager.attach(window);
    manager.set_size(screen_width, screen_height);
    const DWORD windowed_style = style();
    ASSERT_NE(windowed_style & WS_CAPTION, 0u);
    DEVMODEA before = {};
    before.dmSize = sizeof before;
    EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &before);

    EXPECT_EQ(manager.set_full_screen(0), 1); // already windowed: nothing changes
    EXPECT_EQ(style(), windowed_style);

    ASSERT_EQ(manager.set_full_screen(1), 1);
    pump_messages(50);
    EXPECT_EQ(manager.is_full_screen(), 1);
    EXPECT_EQ(style() & WS_CAPTION, 0u);
    EXPECT_TRUE(topmost());
    RECT placed;
    GetWindowRect(window, &placed);
    EXPECT_EQ(placed.left, 0);
    EXPECT_EQ(placed.top, 0);
    EXPECT_EQ(placed.right, screen_width);
    EXPECT_EQ(placed.bottom, screen_height);
    DEVMODEA during = {};
    during.dmSize = sizeof during;
    EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &during);
    EXPECT_EQ(during.dmBitsPerPel, before.dmBitsPerPel); // only the resolution is asked for
    EXPECT_EQ(during.dmPelsWidth, DWORD(screen_width));
    EXPECT_EQ(manager.set_full_screen(1), 1); // already in full screen

    EXPECT_EQ(manager.set_full_screen(0), 1);
    pump_messages(50);
    EXPECT_EQ(manager.is_full_screen(), 0);
    EXPECT_EQ(style(), windowed_style); // exactly the caption bits that were taken
    EXPECT_FALSE(topmost());
    EXPECT_EQ(client().cx, screen_width);
    // With its caption back the window is taller than the screen, which keeps it on screen.
    EXPECT_GE(client().cy, screen_height - GetSystemMetrics(SM_CYCAPTION) - 2 * GetSystemMetrics(SM_CYFRAME));
}

TEST_F(DisplayManager, AModeTheServerLacksFailsCleanly) {
    manager.attach(window);
    manager.set_size(640, 480); // Xvfb offers only its own 800 x 600
    const DWORD windowed_style = style();
    EXPECT_EQ(manager.set_full_screen(1), 0);
    pump_messages(50);
    EXPECT_EQ(manager.is_full_screen(), 0);
    EXPECT_EQ(style(), windowed_style);
    EXPECT_FALSE(topmost());
    EXPECT_EQ(client().cx, 640);
    EXPECT_EQ(client().cy, 480);

    // In full screen a size without a mode leaves full screen and still sizes the window.
    manager.set_size(screen_width, screen_height);
    ASSERT_EQ(manager.set_full_screen(1), 1);
    EXPECT_EQ(manager.set_size(640, 480), 1);
    pump_messages(50);
    EXPECT_EQ(manager.is_full_screen(), 0);
    EXPECT_EQ(style(), windowed_style);
    EXPECT_FALSE(topmost());
    EXPECT_EQ(client().cx, 640);
    EXPECT_EQ(client().cy, 480);
}

TEST_F(DisplayManager, AWindowWithoutCaptionStaysWithoutOne) {
    HWND bare = make_window(WS_POPUP);
    display_manager_windows popup;
    popup.attach(bare);
    popup.set_size(screen_width, screen_height);
    ASSERT_EQ(popup.set_full_screen(1), 1);
    EXPECT_EQ(popup.set_full_screen(0), 1);
    EXPECT_EQ(DWORD(GetWindowLongA(bare, GWL_STYLE)) & WS_CAPTION, 0u);
    popup.close();
    DestroyWindow(bare);
}

TEST_F(DisplayManager, OpenGlThroughWglWithThePixelFormatSetOnce) {
    manager.attach(window);
    manager.set_size(64, 48);
    ASSERT_EQ(manager.set_opengl(1), 1) << "no WGL context from Mesa";
    EXPECT_EQ(manager.opengl_on(), 1);
    EXPECT_NE(wglGetCurrentContext(), nullptr);
    HDC dc = GetDC(window);
    const int format = GetPixelFormat(dc);
    EXPECT_GT(format, 0);
    EXPECT_EQ(manager.set_opengl(1), 1); // already on

    EXPECT_EQ(manager.set_opengl(0), 1);
    EXPECT_EQ(manager.opengl_on(), 0);
    EXPECT_EQ(wglGetCurrentContext(), nullptr);
    EXPECT_EQ(manager.set_opengl(0), 1);

    ASSERT_EQ(manager.set_opengl(1), 1); // the window keeps the format it was given
    EXPECT_EQ(GetPixelFormat(dc), format);
    ReleaseDC(window, dc);
}

TEST_F(DisplayManager, TurningOpenGlOffAfterAnOddNumberOfPresentsSwapsOnceMore) {
    manager.attach(window);
    manager.set_size(64, 48);
    ASSERT_EQ(manager.set_opengl(1), 1);
    auto clear = [](float r, float g, float b) {
        glClearColor(r, g, b, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    };
    clear(1, 0, 0);
    manager.present(nullptr); // red in front
    EXPECT_EQ(manager.swaps_pending(), 1);
    clear(0, 0, 1); // blue behind
    glFinish();
    EXPECT_EQ(pixel(10, 10), RGB(255, 0, 0));
    manager.set_opengl(0); // an odd count: blue comes to the front
    EXPECT_EQ(pixel(10, 10), RGB(0, 0, 255));

    ASSERT_EQ(manager.set_opengl(1), 1);
    EXPECT_EQ(manager.swaps_pending(), 0); // a new context starts even
    manager.present(nullptr);
    manager.present(nullptr);
    EXPECT_EQ(manager.swaps_pending(), 0);
}

TEST_F(DisplayManager, Rgb555InPlace) {
    manager.attach(window);
    manager.set_size(4, 2);
    uint32_t frame[8] = {0x00FFFFFF, 0x00000000, 0x00F80000, 0x0007F800,
                         0x000000F8, 0xFF123456, 0x00080808, 0x00070707};
    manager.to_rgb555(frame);
    const uint16_t *out = reinterpret_cast<const uint16_t *>(frame);
    const uint16_t expected[8] = {0x7FFF, 0x0000, 0x7C00,
                                  0x03E0, 0x001F, 0x0000 | (0x12 >> 3) << 10 | (0x34 >> 3) << 5 | (0x56 >> 3),
                                  0x0421, 0x0000};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(out[i], expected[i]) << i;
}

} // namespace
