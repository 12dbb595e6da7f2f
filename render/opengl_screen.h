// The OpenGL renderer: every sprite phase is a textured quad (textures from the cache), rectangles
// and fades are plain quads, and the background is a ring of six textures holding the last six
// bands of rows the scroll layer uploaded, drawn twice to blend between whole-pixel positions.
// It draws through whatever GL context the platform made current (GLX or WGL) and knows nothing
// of either; presenting the frame is the display manager's.
#pragma once

#include "render/screen.h"
#include "render/texture_cache.h"

#include <cstdint>

constexpr int background_ring_size = 6;
constexpr int background_texture_width = 1024;
constexpr int texture_cache_entries = 256;
constexpr int64_t texture_cache_budget = 0xC00000; // 12 MiB

// The upload choice for a GL_VERSION text: 1 (swap red and blue, upload GL_RGBA) before version
// 1.2, 0 (upload GL_BGRA) from 1.2 on. Only the number up to the digits after its first "." is
// read, at most 15 characters; a text without a "." gives 1, the form every OpenGL takes, and
// a null text gives current.
int swap_rgba_for_version(const char *version, int current);

// Height of a background band (the tile size) for a frame height: (H x 128) / 600.
inline int background_band_height(int frame_height) {
    return int(int64_t(frame_height) * 128 / 600);
}

class opengl_screen : public screen {
  public:
    texture_cache cache;
    uint32_t background_ring[background_ring_size] = {}; // element 0 holds the newest band
    int ring_made = 0;

    opengl_screen() = default;
    ~opengl_screen() override;

    // Needs the GL context current. Keeps only the size in frame (no pixels).
    void init(int width, int height) override;
    void release() override;
    void begin_frame() override;
    void flush_textures() override;
    void upload_background_rows(const uint32_t *pixels, int width, int rows) override;
    void draw_background(const uint32_t *pixels, int scroll, int smooth) override;

    void draw_sprite(int x, int y, const sprite *s, int phase, int subpixel) override;
    void draw_sprite_tinted(int x, int y, const sprite *s, int phase, uint32_t rgb) override;
    void draw_sprite_shadow(int x, int y, const sprite *s, int phase, int level) override;
    void draw_sprite_translucent(int x, int y, const sprite *s, int phase, int alpha) override;
    void draw_sprite_rotated_translucent(int x, int y, int ox, int oy, int dx, int dy, const sprite *s,
                                         int phase, int alpha, int subpixel) override;
    void draw_sprite_partial(int x, int y, const sprite *s, int phase, int alpha, int percent) override;
    void draw_sprite_rotated(int x, int y, int ox, int oy, int dx, int dy, const sprite *s, int phase,
                             int subpixel) override;
    void draw_sprite_rotated_shadow(int x, int y, int ox, int oy, int dx, int dy, const sprite *s, int phase,
                                    int level) override;
    void fill_rect(int x, int y, int w, int h, uint32_t argb) override;
    void fade(int level) override;
    void blur(int radius) override;

    // False when init found no current GL context (glGetString gave nothing): nothing can be
    // drawn, and the game makes the software renderer instead.
    bool context_found() const { return gl_found; }

  private:
    bool gl_found = false;
};

// The angle in degrees by which the rotated operations turn a phase so that its bottom edge
// faces (dx, dy), counter-clockwise on screen: (1, 0) gives 90, (0, 1) almost 360, (0, 0) 90.
float rotation_degrees(int dx, int dy);
