// Helpers for image tests: hand-written bit streams, phases made from raw pixels, and a frame
// with guard words around it.
#pragma once

#include "core/bitmap.h"
#include "game/sprite.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// Packs a bit string written field by field ("0101 11 ..."; blanks are ignored) into bytes,
// taking bits from bit 0 of each byte upward, the packed stream's order.
inline std::vector<uint8_t> bits_to_bytes(const std::string &bits) {
    std::vector<uint8_t> out;
    int n = 0;
    for (char c : bits) {
        if (c != '0' && c != '1') continue;
        if (n % 8 == 0) out.push_back(0);
        if (c == '1') out.back() |= uint8_t(1 << (n % 8));
        n++;
    }
    return out;
}

// A field of n bits, most significant first, as a bit string.
inline std::string field(uint32_t value, int n) {
    std::string s;
    for (int k = n - 1; k >= 0; k--) s += ((value >> k) & 1) ? '1' : '0';
    return s + ' ';
}

inline void put32(std::vector<uint8_t> &v, uint32_t x) {
    for (int k = 0; k < 4; k++) v.push_back(uint8_t(x >> (8 * k)));
}

// A packed image member: width, height, L and the stream.
inline std::vector<uint8_t> packed_member(uint32_t w, uint32_t h, const std::vector<uint8_t> &stream) {
    std::vector<uint8_t> m;
    put32(m, w);
    put32(m, h);
    put32(m, uint32_t(stream.size()));
    m.insert(m.end(), stream.begin(), stream.end());
    return m;
}

// Fills phase (a sprite's bitmap) from raw pixels: mask, then the row-run form.
inline void make_phase(bitmap &b, int w, int h, const std::vector<uint32_t> &pixels) {
    b.create(w, h, 0);
    std::memcpy(b.pixels, pixels.data(), size_t(w) * h * 4);
    b.build_mask();
    b.pack_runs();
}

inline void make_sprite(sprite &s, int w, int h, const std::vector<uint32_t> &pixels) {
    s.allocate_phases(1);
    make_phase(s.phases[0], w, h, pixels);
}

inline std::vector<uint32_t> unpacked(const bitmap &b) {
    std::vector<uint32_t> out(size_t(b.width) * b.height);
    b.unpack_runs(out.data());
    return out;
}

// A W x H frame inside a larger block whose guard words must never change.
struct guarded_frame {
    static constexpr int guard = 64;
    static constexpr uint32_t guard_word = 0xDEADBEEFu;
    int W, H;
    std::vector<uint32_t> block;
    guarded_frame(int w, int h, uint32_t fill) : W(w), H(h), block(size_t(w) * h + 2 * guard, guard_word) {
        for (size_t k = 0; k < size_t(w) * h; k++) block[guard + k] = fill;
    }
    uint32_t *pixels() { return block.data() + guard; }
    bool guards_intact() const {
        for (int k = 0; k < guard; k++)
            if (block[k] != guard_word || block[block.size() - 1 - k] != guard_word) return false;
        return true;
    }
};
