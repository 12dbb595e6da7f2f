// Per-pixel arithmetic shared by the software renderer's files. Red and blue are worked in
// one word (lanes of 16 bits, so 255 x 255 never carries into the next lane), green apart.
#pragma once

#include <cstdint>

namespace pixel_ops {

// Each channel (s x (255 - t) + d x t) >> 8, top byte 0; t in 0..255.
inline uint32_t blend(uint32_t s, uint32_t d, uint32_t t) {
    const uint32_t it = 255 - t;
    const uint32_t rb = (((s & 0x00FF00FFu) * it + (d & 0x00FF00FFu) * t) >> 8) & 0x00FF00FFu;
    const uint32_t g = (((s & 0x0000FF00u) * it + (d & 0x0000FF00u) * t) >> 8) & 0x0000FF00u;
    return rb | g;
}

// Each channel (d x t) >> 8, top byte 0; t in 0..255.
inline uint32_t darken(uint32_t d, uint32_t t) {
    const uint32_t rb = (((d & 0x00FF00FFu) * t) >> 8) & 0x00FF00FFu;
    const uint32_t g = (((d & 0x0000FF00u) * t) >> 8) & 0x0000FF00u;
    return rb | g;
}

// All four bytes (p x wp + q x wq) >> 8 with wp + wq = 255.
inline uint32_t mix4(uint32_t p, uint32_t wp, uint32_t q, uint32_t wq) {
    const uint32_t lo = (((p & 0x00FF00FFu) * wp + (q & 0x00FF00FFu) * wq) >> 8) & 0x00FF00FFu;
    const uint32_t hi = ((((p >> 8) & 0x00FF00FFu) * wp + ((q >> 8) & 0x00FF00FFu) * wq)) & 0xFF00FF00u;
    return lo | hi;
}

inline uint32_t top(uint32_t p) {
    return p >> 24;
}

} // namespace pixel_ops
