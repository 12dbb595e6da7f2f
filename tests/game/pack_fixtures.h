// Pack fixtures for the game's tests: packed image members encoded from raw pixels by a plain
// encoder written here (24-bit palette indexes, transparent runs), a glyph sheet, and archives
// written with the pack writer.
#pragma once

#include "tests/support/test_files.h"
#include "tests/render/image_fixtures.h"
#include "tools/pak/pack_writer.h"

#include <cstdint>
#include <string>
#include <vector>

// Encodes w x h pixels (0xFF000000 and any top byte 0xFF = transparent, other top bytes opaque
// or translucent) as a packed image member.
inline std::vector<unsigned char> encode_image(int w, int h, const std::vector<uint32_t> &pixels) {
    std::vector<uint32_t> palette;
    auto index_of = [&](uint32_t rgb) {
        for (size_t i = 0; i < palette.size(); ++i)
            if (palette[i] == rgb) return uint32_t(i);
        palette.push_back(rgb);
        return uint32_t(palette.size() - 1);
    };
    std::string items;
    for (size_t i = 0; i < pixels.size();) {
        const uint32_t p = pixels[i];
        if ((p >> 24) == 0xFF) {
            size_t n = 1;
            while (i + n < pixels.size() && (pixels[i + n] >> 24) == 0xFF && n < 64) ++n;
            items += "0 " + field(uint32_t(n - 1), 6);
            i += n;
            continue;
        }
        const uint32_t alpha = p >> 24;
        items += "1 1 1 " + field(index_of(p & 0xFFFFFF), 24);
        items += alpha ? "1 " + field(alpha, 8) : std::string("0 ");
        ++i;
    }
    std::string stream = field(uint32_t(palette.size()), 32);
    for (uint32_t c : palette) stream += field(c, 24);
    stream += items;
    const std::vector<uint8_t> bytes = bits_to_bytes(stream);
    const std::vector<uint8_t> member = packed_member(uint32_t(w), uint32_t(h), bytes);
    return std::vector<unsigned char>(member.begin(), member.end());
}

// A solid image of one colour.
inline std::vector<unsigned char> solid_image(int w, int h, uint32_t colour) {
    return encode_image(w, h, std::vector<uint32_t>(size_t(w) * h, colour));
}

// A glyph sheet for the runs "run 65 90" (26 capitals, 5 rows of 6 cells of glyph_w x glyph_h):
// every glyph is white ink in its first (glyph_w - 1) columns, its last column transparent.
constexpr int glyph_w = 4, glyph_h = 5;
inline std::vector<unsigned char> capitals_sheet() {
    const int w = 6 * glyph_w, h = 5 * glyph_h;
    std::vector<uint32_t> pixels(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            pixels[size_t(y) * w + x] = (x % glyph_w == glyph_w - 1) ? 0xFF000000u : 0x00FFFFFFu;
    return encode_image(w, h, pixels);
}

inline const char *charset_block() {
    return "start_charset\nrun 65 90\nbitmap font.img\nend_charset\n";
}

inline bool make_pack(const std::string &path, const std::vector<pack_member> &members) {
    std::string error;
    return write_pack(path, members, 7, error);
}

inline pack_member member(const std::string &name, const std::string &text) {
    return {name, pack_bytes(text)};
}
inline pack_member member(const std::string &name, const std::vector<unsigned char> &bytes) {
    return {name, bytes};
}

// An 80-byte description.txt: the id and the title in their zero-padded fields.
inline std::vector<unsigned char> description(const std::string &id, const std::string &title) {
    std::vector<unsigned char> bytes(80, 0);
    for (size_t i = 0; i < id.size() && i < 16; ++i) bytes[i] = static_cast<unsigned char>(id[i]);
    for (size_t i = 0; i < title.size() && i < 64; ++i) bytes[16 + i] = static_cast<unsigned char>(title[i]);
    return bytes;
}
