// The PNG converter of `pak create`. libpng's simplified reader gives straight BGRA; its alpha
// is turned round into the game's inverted alpha, and a fully transparent pixel becomes part of
// a transparent run whatever its colour.
#include "tools/pak/png_member.h"

#include "core/bitmap.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unordered_map>

namespace {

// Bits in the packed stream's order: from bit 0 of each byte upward, fields most significant
// bit first.
struct bit_writer {
    std::vector<unsigned char> bytes;
    int used = 0; // bits in the last byte
    void put(uint32_t value, int n) {
        for (int k = n - 1; k >= 0; k--) {
            if (used == 0) bytes.push_back(0);
            if ((value >> k) & 1) bytes.back() |= static_cast<unsigned char>(1u << used);
            used = (used + 1) & 7;
        }
    }
};

void put32(std::vector<unsigned char> &out, uint32_t v) {
    for (int k = 0; k < 4; ++k) out.push_back(static_cast<unsigned char>(v >> (8 * k)));
}

} // namespace

bool image_to_packed_member(int width, int height, const std::vector<uint32_t> &pixels,
                            std::vector<unsigned char> &out, std::string &error) {
    if (!image_size_valid(width, height)) {
        error = "image size " + std::to_string(width) + "x" + std::to_string(height) +
                " is not one the game loads";
        return false;
    }
    const size_t count = size_t(width) * size_t(height);
    if (pixels.size() != count) {
        error = "pixel count does not match the image size";
        return false;
    }
    // The palette: every colour of a pixel that is not transparent, most used first (ties in
    // order of first use), so that most pixels take the 8-bit index.
    struct use {
        uint32_t count = 0;
        size_t first = 0;
    };
    std::unordered_map<uint32_t, use> uses;
    for (size_t k = 0; k < count; k++) {
        if (is_transparent(pixels[k])) continue;
        auto found = uses.emplace(pixels[k] & 0x00FFFFFFu, use{0, k});
        found.first->second.count++;
    }
    std::vector<std::pair<uint32_t, use>> palette(uses.begin(), uses.end());
    std::sort(palette.begin(), palette.end(), [](const auto &a, const auto &b) {
        return a.second.count != b.second.count ? a.second.count > b.second.count
                                                : a.second.first < b.second.first;
    });
    std::unordered_map<uint32_t, uint32_t> index;
    for (size_t k = 0; k < palette.size(); k++) index[palette[k].first] = uint32_t(k);

    bit_writer w;
    w.put(uint32_t(palette.size()), 32);
    for (const auto &p : palette) w.put(p.first, 24);
    for (size_t k = 0; k < count;) {
        const uint32_t pixel = pixels[k];
        if (is_transparent(pixel)) {
            size_t run = 1;
            while (run < 64 && k + run < count && is_transparent(pixels[k + run])) run++;
            w.put(0, 1);
            w.put(uint32_t(run - 1), 6);
            k += run;
            continue;
        }
        const uint32_t i = index[pixel & 0x00FFFFFFu];
        w.put(1, 1);
        if (i < 256) {
            w.put(0, 1);
            w.put(i, 8);
        } else if (i < 65536) {
            w.put(2, 2);
            w.put(i, 16);
        } else {
            w.put(3, 2);
            w.put(i, 24);
        }
        const uint32_t alpha = pixel >> 24;
        if (alpha) {
            w.put(1, 1);
            w.put(alpha, 8);
        } else {
            w.put(0, 1);
        }
        k++;
    }
    out.clear();
    put32(out, uint32_t(width));
    put32(out, uint32_t(height));
    put32(out, uint32_t(w.bytes.size()));
    out.insert(out.end(), w.bytes.begin(), w.bytes.end());
    return true;
}

bool png_to_packed_member(const std::vector<unsigned char> &png, std::vector<unsigned char> &out,
                          std::string &error) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (png.empty() || !png_image_begin_read_from_memory(&image, png.data(), png.size())) {
        error = std::string("not a readable PNG file: ") + (png.empty() ? "empty" : image.message);
        png_image_free(&image);
        return false;
    }
    if (!image_size_valid(image.width, image.height)) {
        error = "image size " + std::to_string(image.width) + "x" + std::to_string(image.height) +
                " is not one the game loads";
        png_image_free(&image);
        return false;
    }
    image.format = PNG_FORMAT_BGRA; // little-endian words 0xAARRGGBB, straight alpha
    std::vector<uint32_t> pixels(size_t(image.width) * image.height);
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        error = std::string("damaged PNG file: ") + image.message;
        png_image_free(&image);
        return false;
    }
    for (uint32_t &p : pixels) p = ((255 - (p >> 24)) << 24) | (p & 0x00FFFFFFu);
    return image_to_packed_member(int(image.width), int(image.height), pixels, out, error);
}

bool convert_png_member(const char *path, std::vector<unsigned char> &out, std::string &error) {
    FILE *f = std::fopen(path, "rb");
    if (!f) {
        error = std::string("can not open ") + path;
        return false;
    }
    std::vector<unsigned char> bytes;
    unsigned char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
        bytes.insert(bytes.end(), buffer, buffer + n);
        if (bytes.size() > (size_t(1) << 30)) break;
    }
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) {
        error = std::string("can not read ") + path;
        return false;
    }
    return png_to_packed_member(bytes, out, error);
}
