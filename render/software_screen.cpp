// The software renderer's frame and its whole-frame operations: background copy and smooth
// blend, rectangles, fade and blur. The sprite operations are in software_blitters.cpp.
#include "render/software_screen.h"

#include "render/pixel_ops.h"

#include <cstring>

using namespace pixel_ops;

software_screen::~software_screen() {
    release();
}

void software_screen::init(int width, int height) {
    frame.create(width, height, 1);
}

void software_screen::release() {
    frame.release();
}

void software_screen::begin_frame() {}

void software_screen::draw_background(const uint32_t *pixels, int scroll, int smooth) {
    const int W = frame.width, H = frame.height;
    if (!frame.pixels || !pixels || W < 1 || H < 1) return;
    if (!smooth) {
        std::memcpy(frame.pixels, pixels, size_t(W) * size_t(H) * 4);
        return;
    }
    // Row r shows source rows r and r + 1 weighted by the scroll fraction: the strip holds
    // H + 1 rows for this.
    const uint32_t f = uint32_t(scroll) & 255;
    for (int r = 0; r < H; r++) {
        const uint32_t *p = pixels + size_t(r) * W;
        const uint32_t *q = p + W;
        uint32_t *d = frame.pixels + size_t(r) * W;
        blend_rows(d, q, p, W, f);
    }
}

void software_screen::fill_rect(int x, int y, int w, int h, uint32_t argb) {
    const int64_t W = frame.width, H = frame.height;
    if (!frame.pixels || x >= W || y >= H) return;
    int64_t cx = x, cy = y, cw = w, ch = h;
    if (cx < 0) {
        cw += cx;
        cx = 0;
    }
    if (cx + cw > W) cw = W - cx;
    if (cy < 0) {
        ch += cy;
        cy = 0;
    }
    if (cy + ch > H) ch = H - cy;
    if (ch < 1 || cw < 1) return;
    const uint32_t a = argb >> 24;
    for (int64_t r = cy; r < cy + ch; r++) {
        uint32_t *d = frame.pixels + r * W + cx;
        if (a == 0) {
            for (int64_t k = 0; k < cw; k++) d[k] = argb;
        } else {
            // d x a + colour x (255 - a): the colour is the source, a the weight of what is under
            blend_colour_over(d, cw, argb, a);
        }
    }
}

void software_screen::fade(int level) {
    if (!frame.pixels || level >= 255) return;
    if (level < 0) level = 0;
    // (channel x level) >> 8 is the blend of black over the frame with weight level
    blend_colour_over(frame.pixels, int64_t(frame.width) * frame.height, 0, uint32_t(level));
}

void software_screen::blur(int radius) {
    const int W = frame.width, H = frame.height;
    if (!frame.pixels || radius < 0 || W < 1 || H < 1) return;
    if (radius > 255) radius = 255;
    // The divisor stays (2r + 1)^2 at the edges (they come out darker), and the frame is blurred
    // in place, so later boxes already see the blurred pixels above and to the left.
    const uint32_t n = uint32_t(2 * radius + 1) * uint32_t(2 * radius + 1);
    for (int y = 0; y < H; y++) {
        const int y0 = y - radius < 0 ? 0 : y - radius, y1 = y + radius >= H ? H - 1 : y + radius;
        for (int x = 0; x < W; x++) {
            const int x0 = x - radius < 0 ? 0 : x - radius, x1 = x + radius >= W ? W - 1 : x + radius;
            uint32_t b = 0, g = 0, r = 0;
            for (int yy = y0; yy <= y1; yy++) {
                const uint32_t *row = frame.pixels + size_t(yy) * W;
                for (int xx = x0; xx <= x1; xx++) {
                    b += row[xx] & 255;
                    g += (row[xx] >> 8) & 255;
                    r += (row[xx] >> 16) & 255;
                }
            }
            frame.pixels[size_t(y) * W + x] = (b / n) | ((g / n) << 8) | ((r / n) << 16);
        }
    }
}
