// PNG reading and writing through libpng's simplified API: every colour type comes in as RGBA,
// every image goes out as 8-bit RGBA.
#include "tools/contentgen/image.h"

#include "core/bitmap.h"

#include <png.h>

#include <cstring>

// Nothing is clipped here, unlike in paste: at() computes y * width + x unchecked, so a column
// past the right edge would silently come from the next row. slice_sheet stays inside because its
// last column ends at or before the sheet's width.
rgba_image rgba_image::crop(int x, int y, int w, int h) const {
    rgba_image out(w, h);
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) out.at(i, j) = at(x + i, y + j);
    return out;
}

void rgba_image::paste(const rgba_image &source, int x, int y) {
    for (int j = 0; j < source.height; ++j)
        for (int i = 0; i < source.width; ++i) {
            // The target is worked out in signed ints and tested before at() turns it into an
            // index, so a source hanging over the left or top edge loses just its outer part.
            const int tx = x + i, ty = y + j;
            if (tx >= 0 && ty >= 0 && tx < width && ty < height) at(tx, ty) = source.at(i, j);
        }
}

bool read_png(const std::string &path, rgba_image &out, std::string &error) {
    return read_png(path, out, error, [](int64_t width, int64_t height, std::string &why) {
        if (image_size_valid(width, height)) return true;
        why = "image size " + std::to_string(width) + "x" + std::to_string(height) +
              " is not one the game loads";
        return false;
    });
}

bool read_png(const std::string &path, rgba_image &out, std::string &error,
              const std::function<bool(int64_t width, int64_t height, std::string &why)> &size_ok) {
    png_image png;
    // libpng's simplified API wants the struct zeroed and its version set before the first call.
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str()))
        return error = "can not read " + path + ": " + png.message, false;
    // The size the header gives is bounded before the pixels are allocated: no image larger
    // than the game loads is read, whatever a file claims.
    std::string why;
    if (!size_ok(png.width, png.height, why)) {
        // The begin call left read state attached to png, which only finishing the read or this
        // call releases.
        png_image_free(&png);
        return error = path + ": " + why, false;
    }
    // Set after the begin call, which fills format in from the file; the new value makes the
    // finish call convert whatever the file stores.
    png.format = PNG_FORMAT_BGRA; // bytes B, G, R, A: one little-endian 0xAARRGGBB word
    out = rgba_image(int(png.width), int(png.height));
    // A row stride of 0 means rows packed without gaps, which is how pixels is laid out.
    if (!png_image_finish_read(&png, nullptr, out.pixels.data(), 0, nullptr)) {
        png_image_free(&png);
        return error = "can not decode " + path + ": " + png.message, false;
    }
    return true;
}

int64_t kept_in_game(const rgba_image &image) {
    bitmap phase;
    if (!phase.create(image.width, image.height, 0)) return -1;
    // The game's pixels: the alpha turned over, a pixel of no alpha at all transparent (as pak
    // packs it).
    for (size_t k = 0; k < image.pixels.size(); ++k) {
        const uint32_t p = image.pixels[k], alpha = p >> 24;
        // Opaque 0xFF102030 becomes 0x00102030 and alpha 128 becomes 127. Alpha 0 is its own case,
        // so that invisible pixels of differing colours all turn into the same value.
        phase.pixels[k] = alpha == 0 ? transparent_pixel : (255 - alpha) << 24 | (p & 0xFFFFFFu);
    }
    phase.build_mask();
    if (!phase.pack_runs()) return -1;
    return phase.kept_bytes();
}

bool write_png(const std::string &path, const rgba_image &image, std::string &error) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = png_uint_32(image.width);
    png.height = png_uint_32(image.height);
    png.format = PNG_FORMAT_BGRA;
    if (!png_image_write_to_file(&png, path.c_str(), 0, image.pixels.data(), 0, nullptr))
        return error = "can not write " + path + ": " + png.message, false;
    return true;
}

bool encode_png(const rgba_image &image, std::vector<unsigned char> &out, std::string &error) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = png_uint_32(image.width);
    png.height = png_uint_32(image.height);
    png.format = PNG_FORMAT_BGRA;
    png_alloc_size_t size = 0;
    // With no buffer given, libpng only reports the size needed; the second call fills a buffer of
    // that size.
    if (!png_image_write_to_memory(&png, nullptr, &size, 0, image.pixels.data(), 0, nullptr))
        return error = std::string("can not encode a PNG image: ") + png.message, false;
    out.resize(size);
    if (!png_image_write_to_memory(&png, out.data(), &size, 0, image.pixels.data(), 0, nullptr))
        return error = std::string("can not encode a PNG image: ") + png.message, false;
    // The second call sets size to the bytes it really wrote, so the vector ends where the PNG
    // does.
    out.resize(size);
    return true;
}

std::string base64(const std::vector<unsigned char> &bytes) {
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        // Three bytes make four digits, and missing bytes count as zero. The single byte 0x4D
        // gives v = 0x4D0000, digits 19 and 16, and so "TQ=="; 0x4D 0x61 gives "TWE=". Empty input
        // gives empty text.
        const unsigned v = unsigned(bytes[i]) << 16 |
                           (i + 1 < bytes.size() ? unsigned(bytes[i + 1]) << 8 : 0) |
                           (i + 2 < bytes.size() ? unsigned(bytes[i + 2]) : 0);
        out += digits[(v >> 18) & 63];
        out += digits[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? digits[(v >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? digits[v & 63] : '=';
    }
    return out;
}
