// Comparing a frame drawn by the OpenGL renderer with the software renderer's picture of the same
// thing, where the two differ on purpose by a row of placement and by linear filtering.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Pixels of got (0x00RRGGBB words, width x height, top row first) that lie outside the colour range
// of want's 3 x 3 neighbourhood around them by more than tolerance in a channel. The OpenGL
// renderer may differ by that much (the plain image a row higher, filtering between neighbouring
// texels, and where three colours meet in a filtered texel a little of the third), while a shape
// in the wrong place, a wrong colour or a missing sprite shows up at once. Frames of different
// sizes are wholly off. rows_below: how far below the pixel the neighbourhood reaches (a phase of
// odd height lies two rows higher through OpenGL).
inline int pixels_off_neighbourhood(const std::vector<uint32_t> &got, const std::vector<uint32_t> &want,
                                    int width, int height, int tolerance, int rows_below = 1) {
    const size_t n = size_t(width) * size_t(height);
    if (width < 1 || height < 1 || got.size() != n || want.size() != n) return int(n > 0 ? n : 1);
    int off = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint32_t pixel = got[size_t(y) * width + x];
            for (int k = 0; k < 3; ++k) {
                int lo = 255, hi = 0;
                for (int yy = y - 1; yy <= y + rows_below; ++yy)
                    for (int xx = x - 1; xx <= x + 1; ++xx) {
                        if (xx < 0 || yy < 0 || xx >= width || yy >= height) continue;
                        const int c = int(want[size_t(yy) * width + xx] >> (8 * k)) & 255;
                        lo = c < lo ? c : lo;
                        hi = c > hi ? c : hi;
                    }
                const int c = int(pixel >> (8 * k)) & 255;
                if (c < lo - tolerance || c > hi + tolerance) {
                    ++off;
                    break;
                }
            }
        }
    return off;
}
