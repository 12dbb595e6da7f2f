// RGBA images for the content tools: read and written as 8-bit RGBA PNG files with libpng.
// Pixels are 0xAARRGGBB with a plain alpha (255 opaque), the PNG convention, not the game's.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct rgba_image {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;

    rgba_image() = default;
    rgba_image(int w, int h, uint32_t fill = 0) : width(w), height(h), pixels(size_t(w) * size_t(h), fill) {}
    uint32_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
    uint32_t &at(int x, int y) { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
    // The rectangle (x, y, w, h) of this image, which must lie inside it.
    rgba_image crop(int x, int y, int w, int h) const;
    // Copies source over this image with its top-left corner at (x, y), clipped, replacing pixels.
    void paste(const rgba_image &source, int x, int y);
};

inline int alpha_of(uint32_t pixel) {
    return int(pixel >> 24);
}

// False with a message in error when the file can not be read or written. An image is read only
// when its header gives a size the game loads (core/bitmap.h): a sheet's phases together, a
// phase, an icon's picture are each bounded like one of the game's images.
bool read_png(const std::string &path, rgba_image &out, std::string &error);
// The same with another bound: size_ok gets the size the header gives and says why it is refused.
bool read_png(const std::string &path, rgba_image &out, std::string &error,
              const std::function<bool(int64_t width, int64_t height, std::string &why)> &size_ok);
bool write_png(const std::string &path, const rgba_image &image, std::string &error);
// The bytes the game keeps of the image loaded as a sprite phase, counted by the game's own code
// (core/bitmap.h): its row-run form, which holds the opaque pixels and a word a run, and its mask.
// -1 when the game keeps no such image (its row-run form passes max_image_kept_bytes).
int64_t kept_in_game(const rgba_image &image);
// The PNG file's bytes in memory.
bool encode_png(const rgba_image &image, std::vector<unsigned char> &out, std::string &error);
// Bytes as base64 text, for data: URIs inside SVG.
std::string base64(const std::vector<unsigned char> &bytes);
