// GDI present, display modes and the WGL context of the Windows build. The frame is copied to the
// window in one SetDIBitsToDevice call: a 32-bit top-down device-independent bitmap has exactly
// the layout of the screen's pixel words (blue, green, red, ignored top byte).
#include "platform/windows/display_manager_windows.h"

#include <GL/gl.h>
#include <cstring>

namespace {

constexpr DWORD caption_bits = WS_CAPTION; // 0x00C00000
// Only the fields named here are taken from the DEVMODEA that change_display_mode passes on.
constexpr DWORD mode_size_fields = DM_PELSWIDTH | DM_PELSHEIGHT;

} // namespace

// Zeroing the header makes width() and height() both 0 until store_size runs, so present_to_dc
// copies nothing before a size is set.
display_manager_windows::display_manager_windows() {
    memset(&bitmap_info, 0, sizeof bitmap_info);
    BITMAPINFOHEADER &header = bitmap_info.bmiHeader;
    header.biSize = sizeof(BITMAPINFOHEADER);
    header.biPlanes = 1;
    header.biBitCount = 32;
    header.biCompression = BI_RGB;
}

int display_manager_windows::attach(HWND target) {
    window = target;
    device_context = GetDC(target);
    return 1;
}

// The order matters: OpenGL goes off first, while the device context it may swap and detach still
// exists, and set_full_screen then finds it off and does not make it again. The window handle is
// cleared last because leaving full screen restyles the window.
void display_manager_windows::close() {
    set_opengl(0);
    set_full_screen(0);
    if (window && device_context) ReleaseDC(window, device_context);
    device_context = nullptr;
    window = nullptr;
}

void display_manager_windows::store_size(int w, int h) {
    if (width() == w && height() == h) return;
    bitmap_info.bmiHeader.biWidth = w;
    // A negative height marks the rows as top-down; 480 is stored as -480 and height() negates it
    // back.
    bitmap_info.bmiHeader.biHeight = -h;
}

void display_manager_windows::set_taskbar_shown(bool shown) const {
    HWND taskbar = FindWindowA("Shell_TrayWnd", nullptr);
    if (!taskbar) return;
    // The flags leave place, size, stacking and activation alone, so the game window keeps the
    // focus.
    SetWindowPos(taskbar, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE |
                     (shown ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
}

// Only the resolution changes: colour depth and refresh rate stay as the desktop has them.
LONG display_manager_windows::change_display_mode(int w, int h) const {
    DEVMODEA mode;
    memset(&mode, 0, sizeof mode);
    mode.dmSize = sizeof mode;
    if (!EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &mode)) return DISP_CHANGE_FAILED;
    mode.dmPelsWidth = DWORD(w);
    mode.dmPelsHeight = DWORD(h);
    mode.dmFields = mode_size_fields;
    // CDS_FULLSCREEN makes the mode temporary, which is why a later
    // ChangeDisplaySettingsA(nullptr, 0) brings the desktop's own mode back.
    return ChangeDisplaySettingsA(&mode, CDS_FULLSCREEN);
}

// The outer size that gives the window a client area of w x h, at 0, 0.
void display_manager_windows::size_client_area(int w, int h) const {
    RECT client;
    if (!GetClientRect(window, &client)) return;
    // This holds only when the window's outer size is already w x h, as restore_windowed has just
    // made it. The shortfall of the client area is then the frame's thickness: for w = 640 and a
    // client width of 624, outer_w is 640 + 16 = 656.
    const int outer_w = w + (w - int(client.right - client.left));
    const int outer_h = h + (h - int(client.bottom - client.top));
    SetWindowPos(window, HWND_TOP, 0, 0, outer_w, outer_h, 0);
}

int display_manager_windows::restore_windowed(int w, int h) {
    set_taskbar_shown(true);
    if (window) {
        // The saved bits are only added, so a window that was never in full screen keeps its style
        // (saved_caption is 0).
        SetWindowLongA(window, GWL_STYLE, LONG(DWORD(GetWindowLongA(window, GWL_STYLE)) | saved_caption));
        SetWindowPos(window, HWND_NOTOPMOST, 0, 0, w, h, SWP_FRAMECHANGED);
        size_client_area(w, h);
    }
    full_screen = 0;
    return 1;
}

int display_manager_windows::enter_full_screen(int w, int h) {
    set_taskbar_shown(false);
    if (window) {
        const DWORD style = DWORD(GetWindowLongA(window, GWL_STYLE));
        // On a second entry the caption is already gone, and saving again would lose the bits that
        // restore_windowed needs.
        if (!full_screen) saved_caption = style & caption_bits;
        SetWindowLongA(window, GWL_STYLE, LONG(style & ~caption_bits));
    }
    const LONG changed = change_display_mode(width(), height());
    // SWP_FRAMECHANGED makes the system apply the style set above; without it the old frame could
    // remain.
    if (window) SetWindowPos(window, HWND_TOPMOST, 0, 0, w, h, SWP_FRAMECHANGED);
    full_screen = changed == DISP_CHANGE_SUCCESSFUL;
    return full_screen;
}

int display_manager_windows::set_full_screen(int on) {
    // Any nonzero value counts as on, so 2 while already in full screen changes nothing.
    if ((on != 0) == (full_screen != 0)) return 1;
    const int had_opengl = opengl;
    if (had_opengl) set_opengl(0);
    int result;
    if (on) {
        result = enter_full_screen(width(), height());
        // The mode never changed: only the window is put back.
        if (!result) restore_windowed(width(), height());
    } else {
        ChangeDisplaySettingsA(nullptr, 0);
        result = restore_windowed(width(), height());
    }
    // The result tells of the window and display mode only; opengl_on() tells whether the context
    // came back.
    if (had_opengl) set_opengl(1);
    return result;
}

int display_manager_windows::set_size(int w, int h) {
    if (width() == w && height() == h) return 1;
    const int had_opengl = opengl;
    if (had_opengl) set_opengl(0);
    // The size is stored before any window or mode call, so a failed mode change still leaves the
    // new size in force, now in a window, and the call returns 1.
    store_size(w, h);
    if (full_screen) {
        set_taskbar_shown(false);
        const LONG changed = change_display_mode(w, h);
        if (window) SetWindowPos(window, HWND_TOPMOST, 0, 0, w, h, SWP_FRAMECHANGED);
        if (changed != DISP_CHANGE_SUCCESSFUL) {
            ChangeDisplaySettingsA(nullptr, 0);
            restore_windowed(w, h);
        }
    } else {
        restore_windowed(w, h);
    }
    if (had_opengl) set_opengl(1);
    return 1;
}

int display_manager_windows::set_opengl(int on) {
    if (!on) {
        // Without this return, a repeated switch-off would swap and delete a context that is no
        // longer there.
        if (!opengl) return 1;
        // An even number of swaps leaves the front buffer the one GDI sees.
        if (swap_parity) SwapBuffers(device_context);
        wglMakeCurrent(device_context, nullptr);
        wglDeleteContext(gl_context);
        gl_context = nullptr;
        glFlush();
        opengl = 0;
        return 1;
    }
    if (opengl) return 1;
    if (!device_context) return 0;
    if (pixel_format_pending) {
        PIXELFORMATDESCRIPTOR format;
        memset(&format, 0, sizeof format);
        format.nSize = sizeof format;
        format.nVersion = 1;
        format.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
        format.iPixelType = PFD_TYPE_RGBA;
        format.cColorBits = 24;
        const int chosen = ChoosePixelFormat(device_context, &format);
        if (chosen == 0) return 0;
        if (!SetPixelFormat(device_context, chosen, &format)) return 0;
        // Cleared only after success: a failed attempt is tried again at the next switch-on, while
        // later switches reuse the format already set.
        pixel_format_pending = 0;
    }
    HGLRC context = wglCreateContext(device_context);
    if (!context) return 0;
    if (!wglMakeCurrent(device_context, context)) {
        // The members are untouched so far, so deleting the local context leaves OpenGL plainly
        // off.
        wglDeleteContext(context);
        return 0;
    }
    gl_context = context;
    glFlush();
    opengl = 1;
    // Parity counts the swaps of this context alone: after three presents it is 1, and switching
    // off adds a fourth swap.
    swap_parity = 0;
    return 1;
}

void display_manager_windows::present_to_dc(HDC target, const uint32_t *pixels) {
    const int w = width(), h = height();
    if (!target || !pixels || w <= 0 || h <= 0) return;
    SetDIBitsToDevice(target, 0, 0, DWORD(w), DWORD(h), 0, 0, 0, UINT(h), pixels, &bitmap_info,
                      DIB_RGB_COLORS);
    // GDI may batch calls; flushing completes the copy before the caller draws into the same
    // pixels again.
    GdiFlush();
}

void display_manager_windows::present(const uint32_t *pixels) {
    if (!device_context) return;
    if (opengl) {
        glFlush();
        SwapBuffers(device_context);
        swap_parity ^= 1;
        return;
    }
    present_to_dc(device_context, pixels);
}

void display_manager_windows::to_rgb555(uint32_t *pixels) const {
    const int w = width(), h = height();
    if (!pixels || w <= 0 || h <= 0) return;
    unsigned char *bytes = reinterpret_cast<unsigned char *>(pixels);
    const size_t count = size_t(w) * size_t(h);
    // Word i is read before 16-bit word i (bytes 2i, 2i + 1) is written, and no write reaches a
    // word not yet read, so one pass in place is safe.
    for (size_t i = 0; i < count; ++i) {
        uint32_t p;
        memcpy(&p, bytes + 4 * i, sizeof p);
        // Each channel keeps its top five bits: 0x00FF8040 gives red 31, green 16 and blue 8,
        // packed as 0x7C00 | 0x0200 | 0x0008 = 0x7E08.
        const uint16_t q = uint16_t(((p >> 19) & 0x1F) << 10 | ((p >> 11) & 0x1F) << 5 | ((p >> 3) & 0x1F));
        memcpy(bytes + 2 * i, &q, sizeof q);
    }
}
