// The software renderer: draws into a 32-bit frame in memory, either lent (frame.wrap over
// someone else's pixels, init never called) or owned (init creates it 32-byte aligned).
// Also serves as an off-screen canvas (the background strip).
#pragma once

#include "render/screen.h"

class software_screen : public screen {
  public:
    software_screen() = default;
    ~software_screen() override;

    void init(int width, int height) override;
    void release() override;
    void begin_frame() override;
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

  private:
    // Grows scratch to hold the phase and unpacks it there; false when memory runs out.
    bool unpack_to_scratch(const bitmap &phase);
};
