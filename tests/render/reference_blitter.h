// A plain reference of the software renderer's sprite operations, written from the pixel rules
// one channel at a time and working from unpacked pixels, so that the fast blitters (row runs,
// clipped spans, two channels per multiply, clipped rotation loops) can be compared with it.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace reference {

// Computes sprite pixels straight from the per-channel formulas. Control enters at draw, which
// takes one of three routes: operations up to partial go pixel by pixel through upright_pixel,
// subrow mixes two neighbouring phase rows, and the rotated ones map each target position back
// into the phase. A pixel's top byte is its transparency, 0 for opaque and 255 for invisible, and
// it is the weight the old frame colour gets in blend. The order of the enumerators matters: draw
// compares against partial, and the tests index names by value and loop up to rotated_shadow.
enum op { plain, tinted, shadow, translucent, partial, subrow, rotated, rotated_translucent, rotated_shadow };

inline uint32_t ch(uint32_t p, int k) {
    return (p >> (8 * k)) & 255;
}

// The weights add up to 255 but the sum is divided by 256, so mixing equal colours loses a little:
// (200 * 255) >> 8 = 199. The result's top byte is 0.
inline uint32_t blend(uint32_t s, uint32_t d, uint32_t t) {
    uint32_t out = 0;
    for (int k = 0; k < 3; k++) out |= ((ch(s, k) * (255 - t) + ch(d, k) * t) >> 8) << (8 * k);
    return out;
}

struct image {
    int w, h;
    std::vector<uint32_t> px; // unpacked, transparent pixels as 0xFF000000
    uint32_t at(int x, int y) const { return px[size_t(y) * w + x]; }
};

struct target {
    int W, H;
    uint32_t *px;
    uint32_t &at(int x, int y) { return px[size_t(y) * W + x]; }
    // Takes 64-bit coordinates so that an extreme offset plus a column is tested before it is
    // narrowed to int; at() itself checks nothing.
    bool inside(int64_t x, int64_t y) const { return x >= 0 && y >= 0 && x < W && y < H; }
};

struct args {
    int x = 0, y = 0, ox = 0, oy = 0, dx = 0, dy = 0;
    uint32_t rgb = 0;
    int level = 0, alpha = 0, percent = 0, subpixel = 0;
};

// One upright pixel rule; s is a literal (not fully transparent) phase pixel at row r.
inline void upright_pixel(op o, uint32_t &d, uint32_t s, int r, int h, const args &a) {
    const uint32_t sa = s >> 24;
    switch (o) {
    case plain:
        d = sa == 0 ? s : blend(s, d, sa);
        break;
    case tinted: {
        uint32_t t = sa << 24;
        for (int k = 0; k < 3; k++) {
            uint32_t c = ch(s, k) + ch(a.rgb, k);
            // Clamping before the shift keeps a large sum from carrying into the next channel: 200
            // + 64 = 264 becomes 255.
            t |= (c > 255 ? 255 : c) << (8 * k);
        }
        d = sa == 0 ? t : blend(t, d, sa);
        break;
    }
    case shadow: {
        // The phase colour plays no part; t scales what is already in the frame, so alpha 128 with
        // level 100 turns 200 into (200 * 228) >> 8 = 178. From 255 up the frame pixel keeps even
        // its top byte.
        const int64_t t = int64_t(sa) + (a.level < 0 ? 0 : a.level);
        if (t < 255) {
            uint32_t out = 0;
            for (int k = 0; k < 3; k++) out |= ((ch(d, k) * uint32_t(t)) >> 8) << (8 * k);
            d = out;
        }
        break;
    }
    case translucent: {
        const int64_t t = int64_t(sa) + (a.alpha < 0 ? 0 : a.alpha);
        if (t >= 255) break;
        if (t == 0) {
            d = s;
            break;
        }
        const uint32_t tt = uint32_t(t);
        d = blend(s, d, tt) | ((((d >> 24) * tt + sa * (255 - tt)) >> 8) << 24);
        break;
    }
    case partial: {
        int pc = a.percent < 0 ? 0 : a.percent > 100 ? 100 : a.percent;
        int al = a.alpha < 0 ? 0 : a.alpha > 255 ? 255 : a.alpha;
        // Rows from b down ignore alpha: with h = 20 and 25 percent, b = 15, so rows 0 to 14 are
        // faded and 15 to 19 are drawn as they are.
        const int b = h - (h * pc) / 100;
        const int64_t t = int64_t(sa) + (r < b ? al : 0);
        if (t >= 255) break;
        d = t == 0 ? s : blend(s, d, uint32_t(t));
        break;
    }
    default:
        break;
    }
}

inline void draw(op o, target &f, const image &p, const args &a) {
    if (o <= partial) {
        for (int r = 0; r < p.h; r++)
            for (int c = 0; c < p.w; c++) {
                const uint32_t s = p.at(c, r);
                // Skipping is not the same as blending with weight 255, which would darken the
                // frame by one step.
                if ((s >> 24) == 0xFF) continue;
                const int64_t X = int64_t(a.x) + c, Y = int64_t(a.y) + r;
                if (f.inside(X, Y)) upright_pixel(o, f.at(int(X), int(Y)), s, r, p.h, a);
            }
        return;
    }
    if (o == subrow) {
        const uint32_t sg = uint32_t(a.subpixel) & 255;
        // A phase of h rows gives h - 1 mixed rows, placed one row below y. Transparent samples
        // are not skipped here: two top bytes of 255 mix to 254, which still darkens the frame.
        for (int r = 0; r + 1 < p.h; r++)
            for (int i = 0; i < p.w; i++) {
                const int64_t X = int64_t(a.x) + i, Y = int64_t(a.y) + 1 + r;
                if (!f.inside(X, Y)) continue;
                const uint32_t pp = p.at(i, r), q = p.at(i, r + 1);
                uint32_t m = 0;
                for (int k = 0; k < 4; k++) m |= ((ch(q, k) * (255 - sg) + ch(pp, k) * sg) >> 8) << (8 * k);
                const uint32_t ma = m >> 24;
                uint32_t &d = f.at(int(X), int(Y));
                d = ma == 0 ? m : (blend(m, d, ma) | (ma << 24));
            }
        return;
    }
    // rotated family: every target of the 2R square is computed directly, no stepping
    int dx = a.dx, dy = a.dy;
    // A zero heading has no length to divide by, so it is drawn as (0, -256).
    if (dx == 0 && dy == 0) dy = -256;
    const long double len = std::sqrt((long double)dx * dx + (long double)dy * dy);
    const double ca = double(dx / len), sa = double(dy / len);
    const int64_t ca16 = int64_t(ca * 65536), sa16 = int64_t(sa * 65536);
    // Three quarters of the longer side exceeds half the diagonal of a square with that side
    // (about 0.71), so the turned phase fits.
    const int R = (3 * (p.w > p.h ? p.w : p.h)) >> 2;
    int64_t cx = a.x, cy = a.y;
    if (o != rotated_shadow) {
        cx += int64_t(a.oy * ca - a.ox * sa + 0.5);
        cy += int64_t(a.ox * ca + a.oy * sa + 0.5);
    }
    const uint32_t sg = o == rotated_shadow ? 0 : uint32_t(a.subpixel) & 255;
    for (int j = -R; j < R; j++)
        for (int i = -R; i < R; i++) {
            // Inverse mapping in 16.16 fixed point. For heading (0, -256), ca16 = 0 and sa16 =
            // -65536, so the column is w / 2 + i and the row h / 2 - j, a top-to-bottom mirror.
            const int64_t u = (int64_t(p.w >> 1) << 16) + j * ca16 - i * sa16;
            const int64_t v = (int64_t(p.h >> 1) << 16) + j * sa16 + i * ca16;
            const int64_t X = cx + i, Y = cy + j + (sg ? 1 : 0);
            if (!f.inside(X, Y)) continue;
            const int64_t col = u >> 16, row = v >> 16;
            if (col < 0 || col >= p.w || row < 0 || row >= p.h) continue;
            const uint32_t s = p.at(int(col), int(row));
            uint32_t &d = f.at(int(X), int(Y));
            uint32_t m = s;
            if (sg) {
                // The second sample is the one the next target row down would take. The target was
                // moved down a row too, so this is the subrow mix along a turned axis; a second
                // sample outside the phase counts as transparent.
                const int64_t c1 = (u + ca16) >> 16, r1 = (v + sa16) >> 16;
                const uint32_t s1 =
                    (c1 < 0 || c1 >= p.w || r1 < 0 || r1 >= p.h) ? 0xFF000000u : p.at(int(c1), int(r1));
                m = 0;
                for (int k = 0; k < 4; k++) m |= ((ch(s, k) * sg + ch(s1, k) * (255 - sg)) >> 8) << (8 * k);
            }
            const uint32_t ma = m >> 24;
            if (o == rotated) {
                if (ma == 0)
                    d = m;
                else
                    d = sg ? ((d & 0xFF000000u) | blend(m, d, ma)) : blend(m, d, ma);
            } else if (o == rotated_translucent) {
                const int64_t t = int64_t(ma) + (a.alpha < 0 ? 0 : a.alpha);
                if (t >= 255) continue;
                if (t == 0)
                    d = m;
                else
                    d = sg ? ((d & 0xFF000000u) | blend(m, d, uint32_t(t))) : blend(m, d, uint32_t(t));
            } else {
                const int64_t t = int64_t(ma) + (a.level < 0 ? 0 : a.level);
                if (t <= 254) {
                    uint32_t out = d & 0xFF000000u;
                    for (int k = 0; k < 3; k++) out |= ((ch(d, k) * uint32_t(t)) >> 8) << (8 * k);
                    d = out;
                }
            }
        }
}

} // namespace reference
