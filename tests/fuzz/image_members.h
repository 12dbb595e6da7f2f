// Small packed image members for the fuzz targets and their seeds: bits from bit 0 of each
// byte upward, fields most significant bit first.
#pragma once

#include <cstdint>
#include <vector>

struct fuzz_bits {
    std::vector<unsigned char> bytes;
    int used = 0;
    void put(uint32_t value, int n) {
        for (int k = n - 1; k >= 0; k--) {
            if (used == 0) bytes.push_back(0);
            if ((value >> k) & 1) bytes.back() |= static_cast<unsigned char>(1u << used);
            used = (used + 1) & 7;
        }
    }
};

inline std::vector<unsigned char> fuzz_member(int w, int h, const fuzz_bits &stream) {
    std::vector<unsigned char> m;
    for (uint32_t v : {uint32_t(w), uint32_t(h), uint32_t(stream.bytes.size())})
        for (int k = 0; k < 4; k++) m.push_back(static_cast<unsigned char>(v >> (8 * k)));
    m.insert(m.end(), stream.bytes.begin(), stream.bytes.end());
    return m;
}

// w x h of one opaque colour.
inline std::vector<unsigned char> fuzz_solid_member(int w, int h) {
    fuzz_bits b;
    b.put(1, 32);
    b.put(0x336699, 24);
    for (int k = 0; k < w * h; k++) b.put(0x400, 11); // flag 1, 8-bit index 0, no alpha
    return fuzz_member(w, h, b);
}

// A font sheet: a checker of transparent and coloured pixels, some with alpha.
inline std::vector<unsigned char> fuzz_grid_member(int w, int h) {
    fuzz_bits b;
    b.put(3, 32);
    b.put(0xFFFFFF, 24);
    b.put(0x102030, 24);
    b.put(0x808080, 24);
    for (int k = 0; k < w * h; k++) {
        const int x = k % w, y = k / w;
        if ((x + y) % 3 == 0) {
            b.put(0, 1);
            b.put(0, 6);
        } else {
            b.put(1, 1);
            b.put(0, 1);
            b.put(uint32_t(k % 3), 8);
            const bool alpha = (x * y) % 5 == 0;
            b.put(alpha ? 1 : 0, 1);
            if (alpha) b.put(0x80, 8);
        }
    }
    return fuzz_member(w, h, b);
}

// w x h wholly transparent, in runs of 64 pixels: 7 bits per 64 pixels, so a member of a few
// hundred kilobytes can describe the largest images there are.
inline std::vector<unsigned char> fuzz_transparent_member(int w, int h) {
    fuzz_bits b;
    b.put(0, 32);
    for (int64_t left = int64_t(w) * h; left > 0; left -= 64) {
        b.put(0, 1);
        b.put(uint32_t((left < 64 ? left : 64) - 1), 6);
    }
    return fuzz_member(w, h, b);
}
