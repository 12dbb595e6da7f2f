// The drawing interface every renderer implements. The virtual operations are declared in their
// fixed slot order (the destructors take slots 0 and 1); both renderers and the game rely on it.
// Coordinates are pixels of `frame`, origin top-left, y downward; colours are 0xAARRGGBB with an
// inverted alpha (0 opaque, 255 transparent). A sprite operation names a sprite and a phase;
// the renderers take the phase only through sprite_phase, so a bad number draws nothing.
#pragma once

#include "core/bitmap.h"

#include <cstdint>

struct sprite;

class screen {
  public:
    bitmap frame;   // the software renderer draws here; OpenGL uses only its size
    bitmap scratch; // grown on demand to hold one unpacked phase

    screen() = default;
    screen(const screen &) = delete;
    screen &operator=(const screen &) = delete;
    virtual ~screen();

    virtual void init(int width, int height) = 0; // slot 2
    virtual void release() = 0;                   // slot 3
    virtual void begin_frame() = 0;               // slot 4
    virtual void flush_textures();                // slot 5, base does nothing
    // slot 6: a band of background rows, top row first; base does nothing
    virtual void upload_background_rows(const uint32_t *pixels, int width, int rows);
    // slot 7: scroll is 8.8 pixels; smooth blends neighbouring rows by its fraction
    virtual void draw_background(const uint32_t *pixels, int scroll, int smooth) = 0;

    // Slots 8-11 and 13: x, y is the phase's top-left pixel.
    virtual void draw_sprite(int x, int y, const sprite *s, int phase, int subpixel) = 0;          // 8
    virtual void draw_sprite_tinted(int x, int y, const sprite *s, int phase, uint32_t rgb) = 0;   // 9
    virtual void draw_sprite_shadow(int x, int y, const sprite *s, int phase, int level) = 0;      // 10
    virtual void draw_sprite_translucent(int x, int y, const sprite *s, int phase, int alpha) = 0; // 11
    // Slots 12, 14, 15: x, y is where the phase's centre pixel lands; the phase is turned so that
    // its bottom edge faces (dx, dy); ox, oy is an offset in the phase's own axes.
    virtual void draw_sprite_rotated_translucent(int x, int y, int ox, int oy, int dx, int dy,
                                                 const sprite *s, int phase, int alpha,
                                                 int subpixel) = 0; // 12
    virtual void draw_sprite_partial(int x, int y, const sprite *s, int phase, int alpha,
                                     int percent) = 0; // 13
    virtual void draw_sprite_rotated(int x, int y, int ox, int oy, int dx, int dy, const sprite *s, int phase,
                                     int subpixel) = 0; // 14
    virtual void draw_sprite_rotated_shadow(int x, int y, int ox, int oy, int dx, int dy, const sprite *s,
                                            int phase, int level) = 0;     // 15
    virtual void fill_rect(int x, int y, int w, int h, uint32_t argb) = 0; // 16
    virtual void fade(int level) = 0;                                      // 17
    virtual void blur(int radius) = 0;                                     // 18
};
