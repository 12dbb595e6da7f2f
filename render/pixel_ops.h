// Per-pixel arithmetic shared by the software renderer's files. Red and blue are worked in
// one word (lanes of 16 bits, so 255 x 255 never carries into the next lane), green apart.
#pragma once

#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

#if defined(__SSE2__)
// blend of four pixels with one weight t (0..255) in 16-bit lanes; all four bytes are blended.
inline __m128i blend4_fixed(__m128i s, __m128i d, __m128i t16, __m128i it16) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i lo = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(s, zero), it16),
                                                    _mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), t16)),
                                      8);
    const __m128i hi = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(s, zero), it16),
                                                    _mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), t16)),
                                      8);
    return _mm_packus_epi16(lo, hi);
}
#endif

// out[k] = blend(s[k], d[k], t), top byte 0, for n words; t in 0..255.
inline void blend_rows(uint32_t *out, const uint32_t *s, const uint32_t *d, int64_t n, uint32_t t) {
    int64_t k = 0;
#if defined(__SSE2__)
    if (t == 0 || t == 255) {
        // One source at weight 255: (c x 255) >> 8 is c - 1 for c in 1..255 and 0 for 0, a
        // saturating subtraction of 1 from each byte. The smooth scroll at a whole-pixel position
        // (every frame at scale 1) takes this path at the speed of a copy.
        const uint32_t *from = t == 0 ? s : d;
        const __m128i one = _mm_set1_epi8(1), colour = _mm_set1_epi32(0x00FFFFFF);
        for (; k + 4 <= n; k += 4) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + k));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + k),
                             _mm_and_si128(_mm_subs_epu8(v, one), colour));
        }
        for (; k < n; k++) out[k] = blend(s[k], d[k], t);
        return;
    }
    const __m128i t16 = _mm_set1_epi16(short(t)), it16 = _mm_set1_epi16(short(255 - t));
    const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
    for (; k + 4 <= n; k += 4) {
        const __m128i r = blend4_fixed(_mm_loadu_si128(reinterpret_cast<const __m128i *>(s + k)),
                                       _mm_loadu_si128(reinterpret_cast<const __m128i *>(d + k)), t16, it16);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + k), _mm_and_si128(r, colour));
    }
#endif
    for (; k < n; k++) out[k] = blend(s[k], d[k], t);
}

// d[k] = blend(colour, d[k], t) with d's own top byte kept, for n words; t in 0..255.
inline void blend_colour_over(uint32_t *d, int64_t n, uint32_t colour, uint32_t t) {
    int64_t k = 0;
#if defined(__SSE2__)
    const __m128i t16 = _mm_set1_epi16(short(t)), it16 = _mm_set1_epi16(short(255 - t));
    const __m128i c = _mm_set1_epi32(int(colour & 0x00FFFFFFu));
    const __m128i colour_bytes = _mm_set1_epi32(0x00FFFFFF);
    for (; k + 4 <= n; k += 4) {
        __m128i *at = reinterpret_cast<__m128i *>(d + k);
        const __m128i under = _mm_loadu_si128(at);
        const __m128i r = blend4_fixed(c, under, t16, it16);
        _mm_storeu_si128(at,
                         _mm_or_si128(_mm_and_si128(r, colour_bytes), _mm_andnot_si128(colour_bytes, under)));
    }
#endif
    for (; k < n; k++) d[k] = (d[k] & 0xFF000000u) | blend(colour, d[k], t);
}

} // namespace pixel_ops
