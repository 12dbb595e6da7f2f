// The Wine harness itself: a test program registered with SCREEN runs on an X server of exactly
// that size and depth, and what it draws into a window's client area reaches that server.
#include <gtest/gtest.h>
#include <windows.h>

namespace {

LRESULT CALLBACK plain_procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
    return DefWindowProcA(window, message, w, l);
}

TEST(WineHarness, TheScreenIsTheOneAskedFor) {
    HDC screen = GetDC(nullptr);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(GetDeviceCaps(screen, HORZRES), 640);
    EXPECT_EQ(GetDeviceCaps(screen, VERTRES), 480);
    EXPECT_EQ(GetDeviceCaps(screen, BITSPIXEL), 16);
    ReleaseDC(nullptr, screen);
}

TEST(WineHarness, AWindowShowsWhatIsDrawnIntoIt) {
    WNDCLASSA window_class = {};
    window_class.lpfnWndProc = plain_procedure;
    window_class.hInstance = GetModuleHandleA(nullptr);
    window_class.lpszClassName = "QuvaneHarnessTest";
    ASSERT_NE(RegisterClassA(&window_class), 0);
    HWND window = CreateWindowExA(0, "QuvaneHarnessTest", "harness", WS_POPUP, 0, 0, 64, 32, nullptr, nullptr,
                                  window_class.hInstance, nullptr);
    ASSERT_NE(window, nullptr);
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);

    HDC dc = GetDC(window);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    const RECT area = {0, 0, 64, 32};
    FillRect(dc, &area, red);
    GdiFlush();
    EXPECT_EQ(GetPixel(dc, 5, 5), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(dc, 63, 31), RGB(255, 0, 0));
    DeleteObject(red);
    ReleaseDC(window, dc);
    DestroyWindow(window);
}

} // namespace
