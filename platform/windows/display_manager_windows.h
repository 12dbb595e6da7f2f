// The frame owner of the Windows build: the game window and its device context, the copy of the
// software screen's frame to the window (or a buffer swap while OpenGL is on), full screen
// through a display mode of the game's size (taskbar hidden, caption dropped meanwhile) and the
// WGL context the OpenGL renderer draws through. It owns no pixels: present takes the frame of
// the current screen. One global instance; close releases everything.
#pragma once

#include "game/display_manager.h"

#include <cstdint>
#include <windows.h>

class display_manager_windows : public display_manager {
  public:
    display_manager_windows();
    ~display_manager_windows() override = default; // close does the releasing
    display_manager_windows(const display_manager_windows &) = delete;
    display_manager_windows &operator=(const display_manager_windows &) = delete;

    // Keeps the window and takes its device context. 1.
    int attach(HWND window);
    // OpenGL off, full screen off, the device context released; the manager holds no window.
    void close();
    // The manager's size (what present copies and full screen switches to). Drops and re-makes
    // the WGL context around a change, so the caller deletes its screen first. 1.
    int set_size(int width, int height) override;
    // 1 on success (also when already as asked); 0 when the display mode cannot be set, with
    // the window windowed again.
    int set_full_screen(int on) override;
    int is_full_screen() const { return full_screen; }
    // 1 on success (also when already as asked); 0 with OpenGL off when no context can be had.
    int set_opengl(int on) override;
    int opengl_on() const { return opengl; }
    // Shows a frame of width() x height() 32-bit pixel words, rows top to bottom; with OpenGL on
    // it swaps the buffers instead and the pixels are not read. Nothing before attach.
    void present(const uint32_t *pixels);

    // None: the software screen owns its frame, which present copies.
    uint32_t *frame_pixels() const override { return nullptr; }
    int width() const { return int(bitmap_info.bmiHeader.biWidth); }
    int height() const { return -int(bitmap_info.bmiHeader.biHeight); }
    HWND window_handle() const { return window; }
    int swaps_pending() const { return swap_parity; } // 1 after an odd number of OpenGL presents

    // Pieces of the switches above, usable on their own.
    // Taskbar shown, caption bits put back, the window not topmost at 0, 0 with a client area
    // of w x h; the full-screen flag 0. The display mode is left alone. 1.
    int restore_windowed(int w, int h);
    // Taskbar hidden, caption dropped (saved only when not yet in full screen), the display mode
    // changed to the stored size, the window topmost at 0, 0 sized w x h; the full-screen flag
    // is whether the mode change succeeded. Returns that flag.
    int enter_full_screen(int w, int h);
    // Stores width w and height -h when either differs.
    void store_size(int w, int h);
    // The image transfer of present to another device context, then GdiFlush.
    void present_to_dc(HDC target, const uint32_t *pixels);
    // Converts a frame of the manager's size in place to 16-bit x1R5G5B5 words (the first half
    // of the frame then holds them).
    void to_rgb555(uint32_t *pixels) const;

  private:
    void set_taskbar_shown(bool shown) const;
    LONG change_display_mode(int w, int h) const; // a ChangeDisplaySettingsA result
    void size_client_area(int w, int h) const;

    BITMAPINFO bitmap_info;
    HWND window = nullptr;
    HDC device_context = nullptr;
    DWORD saved_caption = 0;      // WS_CAPTION bits of the style before full screen
    int swap_parity = 0;          // toggled by every OpenGL present
    int pixel_format_pending = 1; // a window's pixel format can be set only once
    int opengl = 0;
    HGLRC gl_context = nullptr;
    int full_screen = 0;
};
