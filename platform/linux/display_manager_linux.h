// The frame owner of the Linux build: the game window's pixel memory (an Xlib image the software
// renderer draws straight into), full screen through the XFree86 video modes, and the GLX context.
#pragma once

#include "game/display_manager.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/xf86vmode.h>

#include <cstdint>

struct __GLXcontextRec;

// True when the image code can present on a root window of this depth whose default visual has
// these channel masks and whose pixmaps of that depth use bits_per_pixel bits: 16 (RGB565 in 16-bit
// pixels) or 24 and 32 (8 bits a channel in 32-bit pixels).
bool image_format_supported(int depth, int bits_per_pixel, unsigned long red_mask, unsigned long green_mask,
                            unsigned long blue_mask);

// Converts count 0xAARRGGBB words to RGB565 in place: 16-bit pixel i is written over the first
// half of word i / 2, behind the reads, so one forward pass is safe.
void convert_to_rgb565(uint32_t *pixels, int64_t count);

// Makes every shared library loaded so far stay loaded until the process ends. Closing the
// display unloads the GL driver, and the leak checker of sanitizer builds then no longer sees the
// driver's own pointers to what it still holds, and reports those blocks as leaked; with the
// driver kept, what it reports is ours. The display manager calls this in those builds only.
void keep_loaded_libraries();

class display_manager_linux : public display_manager {
  public:
    display_manager_linux();
    ~display_manager_linux() override; // releases nothing: close() does
    display_manager_linux(const display_manager_linux &) = delete;
    display_manager_linux &operator=(const display_manager_linux &) = delete;

    int attach(Display *display, Window window, int screen_number);
    void close();
    int set_size(int width, int height) override;
    int set_full_screen(int on) override;
    int set_opengl(int on) override;
    void present(GC gc);
    // The window's size as the server has it now (its ConfigureNotify): a window manager may
    // make the window smaller than the frame, or larger, within the size hints. The picture is
    // not scaled; the window shows the frame's top-left part.
    void window_resized(int width, int height);
    int window_width() const { return shown_width; }
    int window_height() const { return shown_height; }
    // Before each frame is drawn. GL counts the viewport's rows from the window's bottom edge:
    // with OpenGL on, the frame is placed so that its top-left corner lies at the window's, as
    // the software frame is put, and the pointer's window coordinates are the frame's in both.
    void place_frame();
    uint32_t *frame_pixels() const override { return reinterpret_cast<uint32_t *>(image.data); }

    int resize_window(int width, int height);
    int switch_to_mode(int width, int height);
    int find_mode(int width, int height) const;
    int ensure_image(int width, int height);
    int create_image(int width, int height);
    void free_image();
    void to_rgb565();

    // State the program and the tests read.
    int image_width() const { return image.width; }
    int image_height() const { return image.height; }
    int current_mode_index() const { return current_mode; }
    int mode_line_count() const { return mode_count; }
    int opengl_on() const { return opengl; }
    bool image_ready() const { return image_valid; }

  private:
    Display *display = nullptr;
    Window window = 0;
    int screen_number = 0;
    uint8_t *pixel_block = nullptr;
    XImage image;
    int mode_count = 0;
    int current_mode = 0;
    XF86VidModeModeInfo **mode_lines = nullptr;
    int opengl = 0;
    __GLXcontextRec *context = nullptr;
    bool image_valid = false;              // XInitImage accepted the image: only then is it put on the window
    int shown_width = 0, shown_height = 0; // the window's size, pixels
};
