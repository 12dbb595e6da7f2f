#include "tools/contentgen/icon_file.h"

#include <cstdio>

namespace {

void put16(std::vector<unsigned char> &out, unsigned value) {
    out.push_back(static_cast<unsigned char>(value & 0xFF));
    out.push_back(static_cast<unsigned char>((value >> 8) & 0xFF));
}

void put32(std::vector<unsigned char> &out, uint32_t value) {
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

// Bytes of one mask row: one bit per pixel, rows padded to whole 32-bit words.
size_t mask_row_bytes(int width) {
    return size_t((width + 31) / 32) * 4;
}

// The entry's image: a BITMAPINFOHEADER of twice the height (colour rows, then mask rows), the
// colour rows bottom to top as blue, green, red, alpha, and the mask with a set bit for every
// fully transparent pixel.
void encode_entry(const rgba_image &image, std::vector<unsigned char> &out) {
    const int w = image.width, h = image.height;
    const size_t mask_bytes = mask_row_bytes(w) * size_t(h);
    put32(out, 40);
    put32(out, uint32_t(w));
    put32(out, uint32_t(2 * h));
    put16(out, 1);  // planes
    put16(out, 32); // bits per pixel
    put32(out, 0);  // uncompressed
    put32(out, uint32_t(size_t(w) * size_t(h) * 4 + mask_bytes));
    for (int i = 0; i < 4; ++i) put32(out, 0); // resolutions and colour counts
    for (int y = h - 1; y >= 0; --y)
        for (int x = 0; x < w; ++x) {
            const uint32_t p = image.at(x, y);
            out.push_back(static_cast<unsigned char>(p & 0xFF));         // blue
            out.push_back(static_cast<unsigned char>((p >> 8) & 0xFF));  // green
            out.push_back(static_cast<unsigned char>((p >> 16) & 0xFF)); // red
            out.push_back(static_cast<unsigned char>(p >> 24));          // alpha
        }
    for (int y = h - 1; y >= 0; --y) {
        std::vector<unsigned char> row(mask_row_bytes(w), 0);
        for (int x = 0; x < w; ++x)
            if (alpha_of(image.at(x, y)) == 0)
                row[size_t(x / 8)] |= static_cast<unsigned char>(0x80 >> (x % 8));
        out.insert(out.end(), row.begin(), row.end());
    }
}

} // namespace

bool encode_icon(const std::vector<rgba_image> &images, std::vector<unsigned char> &out, std::string &error) {
    if (images.empty() || images.size() > 0xFFFF) return error = "an icon holds 1 to 65535 images", false;
    for (const rgba_image &image : images)
        if (image.width < 1 || image.width > 256 || image.height != image.width ||
            image.pixels.size() != size_t(image.width) * size_t(image.height))
            return error = "icon images are square, 1 to 256 pixels wide", false;
    std::vector<std::vector<unsigned char>> entries(images.size());
    for (size_t i = 0; i < images.size(); ++i) encode_entry(images[i], entries[i]);

    out.clear();
    put16(out, 0); // reserved
    put16(out, 1); // an icon, not a cursor
    put16(out, unsigned(images.size()));
    size_t offset = 6 + 16 * images.size();
    for (size_t i = 0; i < images.size(); ++i) {
        const int side = images[i].width;
        out.push_back(static_cast<unsigned char>(side == 256 ? 0 : side)); // 0 stands for 256
        out.push_back(static_cast<unsigned char>(side == 256 ? 0 : side));
        out.push_back(0); // no palette
        out.push_back(0);
        put16(out, 1);
        put16(out, 32);
        put32(out, uint32_t(entries[i].size()));
        put32(out, uint32_t(offset));
        offset += entries[i].size();
    }
    for (const std::vector<unsigned char> &entry : entries) out.insert(out.end(), entry.begin(), entry.end());
    return true;
}

bool write_icon_file(const std::string &path, const std::vector<std::string> &png_paths, std::string &error) {
    std::vector<rgba_image> images(png_paths.size());
    for (size_t i = 0; i < png_paths.size(); ++i)
        if (!read_png(png_paths[i], images[i], error)) return false;
    std::vector<unsigned char> bytes;
    if (!encode_icon(images, bytes, error)) return error = path + ": " + error, false;
    FILE *file = fopen(path.c_str(), "wb");
    if (!file) return error = "can not create " + path, false;
    const bool written = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    if (fclose(file) != 0 || !written) return error = "can not write " + path, false;
    return true;
}
