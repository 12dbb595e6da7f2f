// Where a frame drew turned sprites. The OpenGL renderer turns a phase mirrored across the
// direction's axis, on purpose, so a picture of it beside the software renderer's differs wholly
// where anything turned was drawn (an enemy along its path, a turret's gun, a shot towards the
// ship, their shadows and trails). A software screen that notes the box of every turned draw of
// the frame lets a comparison leave just those boxes out.
#pragma once

#include "game/sprite.h"
#include "render/software_screen.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

struct screen_box {
    int left = 0, top = 0, right = 0, bottom = 0; // right and bottom outside the box
};

class turn_noting_screen : public software_screen {
  public:
    std::vector<screen_box> turned; // the turned draws since the frame began

    void begin_frame() override {
        turned.clear();
        software_screen::begin_frame();
    }
    void draw_sprite_rotated_translucent(int x, int y, int ox, int oy, int dx, int dy, const sprite *s,
                                         int phase, int alpha, int subpixel) override {
        note(x, y, ox, oy, s, phase);
        software_screen::draw_sprite_rotated_translucent(x, y, ox, oy, dx, dy, s, phase, alpha, subpixel);
    }
    void draw_sprite_rotated(int x, int y, int ox, int oy, int dx, int dy, const sprite *s, int phase,
                             int subpixel) override {
        note(x, y, ox, oy, s, phase);
        software_screen::draw_sprite_rotated(x, y, ox, oy, dx, dy, s, phase, subpixel);
    }
    void draw_sprite_rotated_shadow(int x, int y, int ox, int oy, int dx, int dy, const sprite *s, int phase,
                                    int level) override {
        note(x, y, ox, oy, s, phase);
        software_screen::draw_sprite_rotated_shadow(x, y, ox, oy, dx, dy, s, phase, level);
    }

  private:
    // Whatever the turn, the phase stays within its half diagonal of the centre moved by the
    // offset; two pixels more for filtering and the row of placement.
    void note(int x, int y, int ox, int oy, const sprite *s, int phase) {
        const bitmap *b = sprite_phase(s, phase);
        if (!b) return;
        const int r = int(std::ceil(std::hypot(b->width, b->height) / 2)) + std::abs(ox) + std::abs(oy) + 2;
        turned.push_back({x - r, y - r, x + r + 1, y + r + 1});
    }
};

// Sets the pixels of the boxes to 0 in a frame (0x00RRGGBB words, width x rows, top row first), so
// that two frames blanked alike compare equal there.
inline void blank_boxes(std::vector<uint32_t> &rgb, int width, int rows,
                        const std::vector<screen_box> &boxes) {
    if (rgb.size() != size_t(width) * size_t(rows)) return;
    for (const screen_box &b : boxes)
        for (int y = b.top < 0 ? 0 : b.top; y < b.bottom && y < rows; ++y)
            for (int x = b.left < 0 ? 0 : b.left; x < b.right && x < width; ++x)
                rgb[size_t(y) * width + x] = 0;
}
