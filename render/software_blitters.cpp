// The software renderer's eight sprite operations. Upright ones walk the phase's row-run form
// directly: a transparent run costs one header word, and each literal run is clipped once and
// handed to the operation's span routine, so no per-pixel test of the frame edges or of the
// operation remains in the inner loops. The rotated ones and the sub-row variant of the plain
// one unpack the phase into `scratch` and sample it. Every write is clipped to the frame.
#include "render/software_screen.h"

#include "game/sprite.h"
#include "render/pixel_ops.h"

#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using namespace pixel_ops;

namespace {

// Walks the row records of phase at top-left (x, y), clipping rows and literal runs to the
// frame, and calls span(destination, source, count, phase row) for every visible literal span.
template <class Span> void run_walk(bitmap &frame, const bitmap &phase, int x, int y, Span span) {
    const int64_t W = frame.width, H = frame.height;
    if (x >= W || int64_t(x) + phase.width <= 0) return;
    const uint32_t *record = phase.pixels;
    for (int r = 0; r < phase.height; r++, record += *record) {
        const int64_t sy = int64_t(y) + r;
        if (sy >= H) return;
        if (sy < 0) continue;
        uint32_t *row = frame.pixels + sy * W;
        const uint32_t *word = record + 1;
        const uint32_t *end = record + *record;
        int64_t sx = x;
        while (word < end && sx < W) {
            const uint32_t header = *word++;
            const int64_t count = run_count(header);
            if (!run_is_transparent(header)) {
                const int64_t lo = sx < 0 ? 0 : sx;
                const int64_t hi = sx + count > W ? W : sx + count;
                if (hi > lo) span(row + lo, word + (lo - sx), int(hi - lo), r);
                word += count;
            }
            sx += count;
        }
    }
}

// The upright rules share one shape: a weight t per pixel (its top byte plus an added alpha),
// nothing when t >= 255, a copy when t = 0, else the blend (s x (255 - t) + d x t) >> 8 of each
// channel, the top byte blended alike (translucent) or 0 (the others). The shadow is that blend
// with a black source, the tint a saturating add before it. blend_span works four pixels at a
// time in 16-bit lanes where SSE2 is there (the products stay below 65536, so the lanes give the
// exact integer results), and one at a time for the rest.
enum source_kind { as_is, tinted_source, black_source };

template <bool blend_top, source_kind kind>
inline void blend_pixel(uint32_t &d, uint32_t s, uint32_t extra, uint32_t rgb) {
    const uint32_t a = top(s);
    const uint32_t t = a + extra;
    if (t >= 255) return;
    if (kind == tinted_source) {
        uint32_t r = ((s >> 16) & 255) + ((rgb >> 16) & 255), g = ((s >> 8) & 255) + ((rgb >> 8) & 255),
                 b = (s & 255) + (rgb & 255);
        s = (a << 24) | ((r > 255 ? 255 : r) << 16) | ((g > 255 ? 255 : g) << 8) | (b > 255 ? 255 : b);
    }
    if (kind == black_source) {
        d = darken(d, t);
        return;
    }
    if (t == 0) {
        d = s;
        return;
    }
    const uint32_t under = d;
    d = blend(s, under, t);
    if (blend_top) d |= ((top(under) * t + a * (255 - t)) >> 8) << 24;
}

#if defined(__SSE2__)
// Four pixels of blend_span from s and the frame words under them, d.
template <bool blend_top, source_kind kind>
inline __m128i blend4(__m128i S, const __m128i D, uint32_t extra, uint32_t rgb) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i v255 = _mm_set1_epi16(255);
    const __m128i T = _mm_add_epi32(_mm_srli_epi32(S, 24), _mm_set1_epi32(int(extra)));
    const __m128i copy = _mm_cmpeq_epi32(T, zero);
    const __m128i keep = _mm_cmpgt_epi32(T, _mm_set1_epi32(254));
    if (kind == tinted_source) S = _mm_adds_epu8(S, _mm_set1_epi32(int(rgb & 0x00FFFFFFu)));
    if (kind == black_source) S = zero;
    if (kind != black_source && _mm_movemask_epi8(copy) == 0xFFFF) return S;
    const __m128i Tw = _mm_or_si128(T, _mm_slli_epi32(T, 16));
    const __m128i Tl = _mm_unpacklo_epi32(Tw, Tw), Th = _mm_unpackhi_epi32(Tw, Tw);
    const __m128i lo =
        _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(S, zero), _mm_sub_epi16(v255, Tl)),
                                     _mm_mullo_epi16(_mm_unpacklo_epi8(D, zero), Tl)),
                       8);
    const __m128i hi =
        _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(S, zero), _mm_sub_epi16(v255, Th)),
                                     _mm_mullo_epi16(_mm_unpackhi_epi8(D, zero), Th)),
                       8);
    __m128i B = _mm_packus_epi16(lo, hi);
    if (!blend_top) B = _mm_and_si128(B, _mm_set1_epi32(0x00FFFFFF));
    const __m128i R = _mm_or_si128(_mm_and_si128(copy, S), _mm_andnot_si128(copy, B));
    return _mm_or_si128(_mm_and_si128(keep, D), _mm_andnot_si128(keep, R));
}
#endif

template <bool blend_top, source_kind kind>
void blend_span(uint32_t *d, const uint32_t *s, int n, uint32_t extra, uint32_t rgb) {
#if defined(__SSE2__)
    if (n >= 4) {
        // The last four pixels are worked first, from the frame words as they are, and stored
        // last: where they overlap the final group of the loop both give the same words.
        const int last = n - 4;
        const __m128i tail =
            blend4<blend_top, kind>(_mm_loadu_si128(reinterpret_cast<const __m128i *>(s + last)),
                                    _mm_loadu_si128(reinterpret_cast<const __m128i *>(d + last)), extra, rgb);
        for (int k = 0; k < last; k += 4) {
            __m128i *at = reinterpret_cast<__m128i *>(d + k);
            _mm_storeu_si128(
                at, blend4<blend_top, kind>(_mm_loadu_si128(reinterpret_cast<const __m128i *>(s + k)),
                                            _mm_loadu_si128(at), extra, rgb));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i *>(d + last), tail);
        return;
    }
#endif
    for (int k = 0; k < n; k++) blend_pixel<blend_top, kind>(d[k], s[k], extra, rgb);
}

struct plain_span {
    void operator()(uint32_t *d, const uint32_t *s, int n, int) const {
        blend_span<false, as_is>(d, s, n, 0, 0);
    }
};

struct tinted_span {
    uint32_t rgb;
    void operator()(uint32_t *d, const uint32_t *s, int n, int) const {
        blend_span<false, tinted_source>(d, s, n, 0, rgb);
    }
};

struct shadow_span {
    uint32_t level; // held to 0 and above by the caller
    void operator()(uint32_t *d, const uint32_t *s, int n, int) const {
        blend_span<false, black_source>(d, s, n, level, 0);
    }
};

struct translucent_span {
    uint32_t alpha;
    void operator()(uint32_t *d, const uint32_t *s, int n, int) const {
        blend_span<true, as_is>(d, s, n, alpha, 0);
    }
};

// Rows above `first_plain` get the added alpha; the others are drawn as the image.
struct partial_span {
    uint32_t alpha;
    int first_plain;
    void operator()(uint32_t *d, const uint32_t *s, int n, int r) const {
        blend_span<false, as_is>(d, s, n, r < first_plain ? alpha : 0, 0);
    }
};

// Turn of the rotated operations: 16.16 cosine and sine of the direction, (0, -256) for none.
struct turn {
    int64_t ca16, sa16;
    double ca, sa;
};

turn direction_turn(int dx, int dy) {
    if (dx == 0 && dy == 0) dy = -256;
    const long double len = std::sqrt((long double)dx * dx + (long double)dy * dy);
    turn t;
    t.ca = double(dx / len);
    t.sa = double(dy / len);
    t.ca16 = int64_t(t.ca * 65536.0);
    t.sa16 = int64_t(t.sa * 65536.0);
    return t;
}

inline int64_t floor_div(int64_t a, int64_t b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
} // b > 0
inline int64_t ceil_div(int64_t a, int64_t b) {
    return -floor_div(-a, b);
}

// Narrows [first, last] to the i where lo <= c + i * k <= hi.
inline void clip_linear(int64_t c, int64_t k, int64_t lo, int64_t hi, int64_t &first, int64_t &last) {
    if (k == 0) {
        if (c < lo || c > hi) last = first - 1;
        return;
    }
    int64_t from, to;
    if (k > 0) {
        from = ceil_div(lo - c, k);
        to = floor_div(hi - c, k);
    } else {
        from = ceil_div(c - hi, -k);
        to = floor_div(c - lo, -k);
    }
    if (from > first) first = from;
    if (to < last) last = to;
}

// Samples the unpacked phase (w x h) over the 2R square around (cx, cy), target rows moved down
// by row_shift, and calls pixel(frame word, u, v) for every target inside both the frame and
// the phase. Each row's run of such targets is solved from the 16.16 steps before the row is
// walked, which visits exactly the targets that testing each one would.
template <class Pixel>
void rotated_walk(bitmap &frame, int w, int h, int64_t cx, int64_t cy, int row_shift, const turn &t,
                  Pixel pixel) {
    const int64_t W = frame.width, H = frame.height;
    const int64_t R = (3 * int64_t(w > h ? w : h)) >> 2;
    int64_t i0 = -R, i1 = R - 1, j0 = -R, j1 = R - 1;
    if (cx + i0 < 0) i0 = -cx;
    if (cx + i1 > W - 1) i1 = W - 1 - cx;
    if (cy + row_shift + j0 < 0) j0 = -cy - row_shift;
    if (cy + row_shift + j1 > H - 1) j1 = H - 1 - cy - row_shift;
    if (i0 > i1 || j0 > j1) return;
    const int64_t u_centre = int64_t(w >> 1) << 16, v_centre = int64_t(h >> 1) << 16;
    const int64_t u_max = (int64_t(w) << 16) - 1, v_max = (int64_t(h) << 16) - 1;
    for (int64_t j = j0; j <= j1; j++) {
        // u(i) = u_row - i * sa16 and v(i) = v_row + i * ca16 must both stay inside the phase
        const int64_t u_row = u_centre + j * t.ca16, v_row = v_centre + j * t.sa16;
        int64_t first = i0, last = i1;
        clip_linear(u_row, -t.sa16, 0, u_max, first, last);
        clip_linear(v_row, t.ca16, 0, v_max, first, last);
        if (first > last) continue;
        int64_t u = u_row - first * t.sa16, v = v_row + first * t.ca16;
        uint32_t *row = frame.pixels + (cy + row_shift + j) * W + cx;
        for (int64_t i = first; i <= last; i++, u -= t.sa16, v += t.ca16) pixel(row[i], u, v);
    }
}

// The sample at 16.16 (u, v) of the unpacked phase, or a transparent pixel outside it.
inline uint32_t sample_or_clear(const uint32_t *src, int w, int h, int64_t u, int64_t v) {
    const int64_t col = u >> 16, line = v >> 16;
    if (col < 0 || col >= w || line < 0 || line >= h) return transparent_pixel;
    return src[line * w + col];
}

} // namespace

// One frame row of the sub-row mix: m = (q x (255 - sigma) + p x sigma) >> 8 in all four bytes,
// then m is drawn with its own top byte a (copied when a = 0, else blended with the top byte
// set to a). Four pixels at a time with the same overlapping tail as blend_span.
static void subrow_span(uint32_t *d, const uint32_t *p, const uint32_t *q, int n, uint32_t sigma) {
#if defined(__SSE2__)
    if (n >= 4) {
        const __m128i s16 = _mm_set1_epi16(short(sigma)), is16 = _mm_set1_epi16(short(255 - sigma));
        const __m128i top_byte = _mm_set1_epi32(int(0xFF000000u));
        const __m128i zero = _mm_setzero_si128(), v255 = _mm_set1_epi16(255);
        // One 16-bit half (two pixels): m, then m over the frame with m's own top byte as weight.
        auto half = [&](__m128i p16, __m128i q16, __m128i d16, __m128i &m16) {
            m16 = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(q16, is16), _mm_mullo_epi16(p16, s16)), 8);
            const __m128i a16 = _mm_shufflehi_epi16(_mm_shufflelo_epi16(m16, 0xFF), 0xFF);
            return _mm_srli_epi16(
                _mm_add_epi16(_mm_mullo_epi16(m16, _mm_sub_epi16(v255, a16)), _mm_mullo_epi16(d16, a16)), 8);
        };
        auto four = [&](int k) {
            const __m128i P = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + k));
            const __m128i Q = _mm_loadu_si128(reinterpret_cast<const __m128i *>(q + k));
            const __m128i D = _mm_loadu_si128(reinterpret_cast<const __m128i *>(d + k));
            __m128i ml, mh;
            const __m128i rl =
                half(_mm_unpacklo_epi8(P, zero), _mm_unpacklo_epi8(Q, zero), _mm_unpacklo_epi8(D, zero), ml);
            const __m128i rh =
                half(_mm_unpackhi_epi8(P, zero), _mm_unpackhi_epi8(Q, zero), _mm_unpackhi_epi8(D, zero), mh);
            const __m128i m = _mm_packus_epi16(ml, mh);
            const __m128i blended = _mm_or_si128(_mm_andnot_si128(top_byte, _mm_packus_epi16(rl, rh)),
                                                 _mm_and_si128(m, top_byte));
            const __m128i copy = _mm_cmpeq_epi32(_mm_and_si128(m, top_byte), zero);
            return _mm_or_si128(_mm_and_si128(copy, m), _mm_andnot_si128(copy, blended));
        };
        const int last = n - 4;
        const __m128i tail = four(last);
        for (int k = 0; k < last; k += 4) _mm_storeu_si128(reinterpret_cast<__m128i *>(d + k), four(k));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(d + last), tail);
        return;
    }
#endif
    for (int i = 0; i < n; i++) {
        const uint32_t m = mix4(q[i], 255 - sigma, p[i], sigma);
        const uint32_t a = top(m);
        d[i] = a == 0 ? m : (blend(m, d[i], a) | (a << 24));
    }
}

// The phase through the checked accessor, and only in the row-run form the blitters read.
static const bitmap *drawable_phase(const sprite *s, int phase) {
    const bitmap *p = sprite_phase(s, phase);
    return p && p->runs ? p : nullptr;
}

bool software_screen::unpack_to_scratch(const bitmap &phase) {
    const int64_t need = int64_t(phase.width) * phase.height;
    if (!scratch.pixels || need > int64_t(scratch.width) * scratch.height) {
        scratch.release();
        if (!scratch.create(phase.width, phase.height, 1)) return false;
    }
    phase.unpack_runs(scratch.pixels);
    return true;
}

void software_screen::draw_sprite(int x, int y, const sprite *s, int phase, int subpixel) {
    const bitmap *p = drawable_phase(s, phase);
    if (!p || !frame.pixels) return;
    const uint32_t sigma = uint32_t(subpixel) & 255;
    if (sigma == 0) {
        run_walk(frame, *p, x, y, plain_span{});
        return;
    }
    // Sub-row position: frame row y + 1 + r mixes phase rows r and r + 1, so the picture slides
    // from its whole-row place (sigma 0) towards one row lower.
    if (p->height < 2 || !unpack_to_scratch(*p)) return;
    const int64_t W = frame.width, H = frame.height, w = p->width;
    int64_t i0 = x < 0 ? -int64_t(x) : 0, i1 = w;
    if (int64_t(x) + i1 > W) i1 = W - x;
    if (i0 >= i1) return;
    for (int r = 0; r < p->height - 1; r++) {
        const int64_t sy = int64_t(y) + 1 + r;
        if (sy >= H) break;
        if (sy < 0) continue;
        const uint32_t *pr = scratch.pixels + r * w, *qr = pr + w;
        uint32_t *d = frame.pixels + sy * W + x;
        subrow_span(d + i0, pr + i0, qr + i0, int(i1 - i0), sigma);
    }
}

void software_screen::draw_sprite_tinted(int x, int y, const sprite *s, int phase, uint32_t rgb) {
    const bitmap *p = drawable_phase(s, phase);
    if (p && frame.pixels) run_walk(frame, *p, x, y, tinted_span{rgb});
}

void software_screen::draw_sprite_shadow(int x, int y, const sprite *s, int phase, int level) {
    const bitmap *p = drawable_phase(s, phase);
    if (p && frame.pixels) run_walk(frame, *p, x, y, shadow_span{uint32_t(level < 0 ? 0 : level)});
}

void software_screen::draw_sprite_translucent(int x, int y, const sprite *s, int phase, int alpha) {
    const bitmap *p = drawable_phase(s, phase);
    if (!p || !frame.pixels) return;
    if (alpha < 0) alpha = 0; // added transparency is never negative
    if (alpha >= 255) return; // every t reaches 255: nothing shows
    run_walk(frame, *p, x, y, translucent_span{uint32_t(alpha)});
}

void software_screen::draw_sprite_partial(int x, int y, const sprite *s, int phase, int alpha, int percent) {
    const bitmap *p = drawable_phase(s, phase);
    if (!p || !frame.pixels) return;
    // The lowest (h x percent) / 100 rows are drawn as the image, the rows above with the added
    // alpha; percent is held to 0..100.
    if (alpha < 0) alpha = 0;
    if (alpha > 255) alpha = 255;
    if (percent < 0) percent = 0;
    if (percent > 100) percent = 100;
    const int first_plain = p->height - int((int64_t(p->height) * percent) / 100);
    run_walk(frame, *p, x, y, partial_span{uint32_t(alpha), first_plain});
}

void software_screen::draw_sprite_rotated(int x, int y, int ox, int oy, int dx, int dy, const sprite *s,
                                          int phase, int subpixel) {
    const bitmap *p = drawable_phase(s, phase);
    if (!p || !frame.pixels || !unpack_to_scratch(*p)) return;
    const turn t = direction_turn(dx, dy);
    const int64_t cx = int64_t(x) + int64_t(oy * t.ca - ox * t.sa + 0.5);
    const int64_t cy = int64_t(y) + int64_t(ox * t.ca + oy * t.sa + 0.5);
    const uint32_t *src = scratch.pixels;
    const int w = p->width, h = p->height;
    const uint32_t sigma = uint32_t(subpixel) & 255;
    if (sigma == 0) {
        rotated_walk(frame, w, h, cx, cy, 0, t, [&](uint32_t &d, int64_t u, int64_t v) {
            const uint32_t q = src[(v >> 16) * w + (u >> 16)];
            const uint32_t a = top(q);
            // a transparent sample inside the footprint still darkens by (d x 255) >> 8
            d = a == 0 ? q : blend(q, d, a);
        });
        return;
    }
    rotated_walk(frame, w, h, cx, cy, 1, t, [&](uint32_t &d, int64_t u, int64_t v) {
        const uint32_t q = src[(v >> 16) * w + (u >> 16)];
        const uint32_t q1 = sample_or_clear(src, w, h, u + t.ca16, v + t.sa16);
        const uint32_t m = mix4(q, sigma, q1, 255 - sigma);
        const uint32_t a = top(m);
        d = a == 0 ? m : ((d & 0xFF000000u) | blend(m, d, a));
    });
}

void software_screen::draw_sprite_rotated_translucent(int x, int y, int ox, int oy, int dx, int dy,
                                                      const sprite *s, int phase, int alpha, int subpixel) {
    const bitmap *p = drawable_phase(s, phase);
    if (alpha < 0) alpha = 0;
    if (!p || !frame.pixels || alpha >= 255 || !unpack_to_scratch(*p)) return;
    const turn t = direction_turn(dx, dy);
    const int64_t cx = int64_t(x) + int64_t(oy * t.ca - ox * t.sa + 0.5);
    const int64_t cy = int64_t(y) + int64_t(ox * t.ca + oy * t.sa + 0.5);
    const uint32_t *src = scratch.pixels;
    const int w = p->width, h = p->height;
    const uint32_t extra = uint32_t(alpha);
    const uint32_t sigma = uint32_t(subpixel) & 255;
    if (sigma == 0) {
        rotated_walk(frame, w, h, cx, cy, 0, t, [&](uint32_t &d, int64_t u, int64_t v) {
            const uint32_t q = src[(v >> 16) * w + (u >> 16)];
            const uint32_t tt = top(q) + extra;
            if (tt >= 255) return;
            d = tt == 0 ? q : blend(q, d, tt);
        });
        return;
    }
    rotated_walk(frame, w, h, cx, cy, 1, t, [&](uint32_t &d, int64_t u, int64_t v) {
        const uint32_t q = src[(v >> 16) * w + (u >> 16)];
        const uint32_t q1 = sample_or_clear(src, w, h, u + t.ca16, v + t.sa16);
        const uint32_t m = mix4(q, sigma, q1, 255 - sigma);
        const uint32_t tt = top(m) + extra;
        if (tt >= 255) return;
        d = tt == 0 ? m : ((d & 0xFF000000u) | blend(m, d, tt));
    });
}

void software_screen::draw_sprite_rotated_shadow(int x, int y, int, int, int dx, int dy, const sprite *s,
                                                 int phase, int level) {
    const bitmap *p = drawable_phase(s, phase);
    if (!p || !frame.pixels || !unpack_to_scratch(*p)) return;
    const turn t = direction_turn(dx, dy);
    const uint32_t *src = scratch.pixels;
    const int w = p->width;
    const uint32_t lvl = uint32_t(level < 0 ? 0 : level);
    rotated_walk(frame, w, p->height, x, y, 0, t, [&](uint32_t &d, int64_t u, int64_t v) {
        const uint32_t tt = top(src[(v >> 16) * w + (u >> 16)]) + lvl;
        if (tt <= 254) d = (d & 0xFF000000u) | darken(d, tt);
    });
}
