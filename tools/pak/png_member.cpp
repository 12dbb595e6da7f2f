// The PNG converter of `pak create`. The file's stored sample values are kept as they are: no
// gamma, sRGB or colour-profile conversion in any depth, 16-bit samples cut to their high byte,
// grey of 1, 2 or 4 bits scaled to 8 and a tRNS colour made transparent. Palette images are read
// as indexes and looked up here, so that an index past the palette is an error, not black.
// Alpha is turned round into the game's inverted alpha, and a fully transparent pixel becomes
// part of a transparent run whatever its colour.
//
// libpng reports errors by longjmp: the two functions that call it hold nothing with a
// destructor, and what they allocate belongs to their caller.
#include "tools/pak/png_member.h"

#include "core/bitmap.h"

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// Each byte with its bits in the other order.
struct byte_table {
    unsigned char v[256];
    constexpr byte_table() : v() {
        for (int i = 0; i < 256; ++i)
            for (int k = 0; k < 8; ++k)
                if (i >> k & 1) v[i] |= static_cast<unsigned char>(0x80 >> k);
    }
    constexpr unsigned char operator[](uint32_t i) const { return v[i]; }
};
constexpr byte_table reversed_bytes{};

// Bits in the packed stream's order: from bit 0 of each byte upward, fields most significant
// bit first. Appends to the bytes it is given; finish() writes out the last part byte.
struct bit_writer {
    std::vector<unsigned char> &bytes;
    uint64_t pending = 0; // bits not yet written, the next one in bit 0
    int count = 0;        // how many, below 8 between calls

    static uint32_t reversed(uint32_t value, int n) { // the n low bits of value, last first
        uint32_t r = 0;
        for (int k = 0; k < 4; ++k, value >>= 8) r = r << 8 | reversed_bytes[value & 0xFF];
        return r >> (32 - n);
    }
    void put(uint32_t value, int n) { // n is 1..32, value below 2^n
        pending |= uint64_t(reversed(value, n)) << count;
        for (count += n; count >= 8; count -= 8, pending >>= 8)
            bytes.push_back(static_cast<unsigned char>(pending));
    }
    void finish() {
        if (count) bytes.push_back(static_cast<unsigned char>(pending));
        pending = 0;
        count = 0;
    }
};

// The same fields, only counted: the stream's exact size before it is written.
struct bit_counter {
    uint64_t bits = 0;
    void put(uint32_t, int n) { bits += uint64_t(n); }
};

// The pixel items of the stream, after its palette: runs of up to 64 transparent pixels, and
// each other pixel's palette index (table maps a colour to it) with its inverted alpha.
template <class writer>
void put_pixels(writer &w, const std::vector<uint32_t> &pixels, const uint32_t *table) {
    const size_t count = pixels.size();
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
        const uint32_t i = table[pixel & 0x00FFFFFFu];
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
}

void put32(std::vector<unsigned char> &out, uint32_t v) {
    for (int k = 0; k < 4; ++k) out.push_back(static_cast<unsigned char>(v >> (8 * k)));
}

void set32(unsigned char *at, uint32_t v) {
    for (int k = 0; k < 4; ++k) at[k] = static_cast<unsigned char>(v >> (8 * k));
}

std::string size_message(int64_t width, int64_t height) {
    return "image size " + std::to_string(width) + "x" + std::to_string(height) +
           " is not one the game loads";
}

struct free_deleter {
    void operator()(void *p) const { std::free(p); }
};

constexpr uint32_t colour_count = 1u << 24; // every 24-bit colour

// The file or the bytes the PNG is read from.
struct png_source {
    FILE *file = nullptr;
    const unsigned char *bytes = nullptr;
    size_t size = 0, position = 0;
};

void read_source(png_structp png, png_bytep out, size_t length) {
    png_source &source = *static_cast<png_source *>(png_get_io_ptr(png));
    if (source.file) {
        if (std::fread(out, 1, length, source.file) != length) png_error(png, "the file ends early");
        return;
    }
    if (length > source.size - source.position) png_error(png, "the file ends early");
    std::memcpy(out, source.bytes + source.position, length);
    source.position += length;
}

// One reading: libpng's records, the first error it gave, and what the header said.
struct png_reading {
    png_structp png = nullptr;
    png_infop info = nullptr;
    char message[160] = "";
    uint32_t width = 0, height = 0;
    bool indexed = false;   // rows of palette indexes, one byte each
    png_color palette[256]; // PLTE, for an indexed image
    int palette_size = 0;
    unsigned char alpha[256]; // tRNS alpha of each palette entry (255 past num_trans)
    ~png_reading() { png_destroy_read_struct(&png, &info, nullptr); }
};

[[noreturn]] void on_png_error(png_structp png, png_const_charp message) {
    png_reading &reading = *static_cast<png_reading *>(png_get_error_ptr(png));
    std::snprintf(reading.message, sizeof reading.message, "%s", message);
    png_longjmp(png, 1);
}

void on_png_warning(png_structp, png_const_charp) {} // benign matters (an odd chunk) pass

// Reads the header and sets the transforms: rows of R, G, B, A bytes, or of palette indexes.
bool read_header(png_reading &r, png_source &source) {
    if (setjmp(png_jmpbuf(r.png))) return false;
    png_set_read_fn(r.png, &source, read_source);
    png_set_user_limits(r.png, max_image_side, max_image_side);
    png_read_info(r.png, r.info);
    png_uint_32 width = 0, height = 0;
    int depth = 0, colour_type = 0, interlace = 0;
    png_get_IHDR(r.png, r.info, &width, &height, &depth, &colour_type, &interlace, nullptr, nullptr);
    r.width = width;
    r.height = height;
    if (!image_size_valid(width, height)) return false;
    if (colour_type == PNG_COLOR_TYPE_PALETTE) {
        r.indexed = true;
        png_colorp palette = nullptr;
        int count = 0;
        if (!png_get_PLTE(r.png, r.info, &palette, &count))
            png_error(r.png, "a palette image without a palette");
        r.palette_size = std::min(count, 256);
        std::memcpy(r.palette, palette, sizeof(png_color) * size_t(r.palette_size));
        std::memset(r.alpha, 255, sizeof r.alpha);
        png_bytep trans = nullptr;
        int trans_count = 0;
        if (png_get_tRNS(r.png, r.info, &trans, &trans_count, nullptr) && trans)
            std::memcpy(r.alpha, trans, size_t(std::min(trans_count, 256)));
        png_set_packing(r.png); // 1, 2 and 4-bit indexes one to a byte, unscaled
    } else {
        const bool has_trns = png_get_valid(r.png, r.info, PNG_INFO_tRNS) != 0;
        png_set_expand(r.png); // grey below 8 bits scaled to 8, a tRNS colour to an alpha channel
        png_set_strip_16(r.png);
        png_set_gray_to_rgb(r.png);
        if (!(colour_type & PNG_COLOR_MASK_ALPHA) && !has_trns) png_set_filler(r.png, 0xFF, PNG_FILLER_AFTER);
    }
    png_set_interlace_handling(r.png);
    png_read_update_info(r.png, r.info);
    if (png_get_rowbytes(r.png, r.info) != size_t(width) * (r.indexed ? 1 : 4))
        png_error(r.png, "unexpected row layout");
    return true;
}

// Reads every row (all passes of an interlaced image) into rows.
bool read_rows(png_reading &r, png_bytep *rows) {
    if (setjmp(png_jmpbuf(r.png))) return false;
    png_read_image(r.png, rows);
    return true;
}

bool png_to_pixels(png_source &source, int &width, int &height, std::vector<uint32_t> &pixels,
                   std::string &error) {
    png_reading r;
    r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &r, on_png_error, on_png_warning);
    if (r.png) r.info = png_create_info_struct(r.png);
    if (!r.png || !r.info) return error = "out of memory", false;
    if (!read_header(r, source)) {
        if (!r.message[0] && r.width && r.height) return error = size_message(r.width, r.height), false;
        return error = std::string("not a readable PNG file: ") + r.message, false;
    }
    width = int(r.width);
    height = int(r.height);
    const size_t count = size_t(r.width) * r.height;
    // Rows go straight into the pixel words: four bytes R, G, B, A per pixel, turned into a word
    // in place; palette indexes go into a byte per pixel first.
    pixels.assign(count, 0);
    std::vector<unsigned char> indexes(r.indexed ? count : 0);
    unsigned char *base = r.indexed ? indexes.data() : reinterpret_cast<unsigned char *>(pixels.data());
    const size_t row_bytes = size_t(r.width) * (r.indexed ? 1 : 4);
    std::vector<png_bytep> rows(r.height);
    for (uint32_t y = 0; y < r.height; ++y) rows[y] = base + y * row_bytes;
    if (!read_rows(r, rows.data())) return error = std::string("damaged PNG file: ") + r.message, false;

    if (r.indexed) {
        for (size_t k = 0; k < count; ++k) {
            const unsigned index = indexes[k];
            if (int(index) >= r.palette_size) {
                error = "palette index " + std::to_string(index) + " at pixel " +
                        std::to_string(k % r.width) + "," + std::to_string(k / r.width) +
                        " is past the palette of " + std::to_string(r.palette_size) + " colours";
                return false;
            }
            const png_color &c = r.palette[index];
            pixels[k] = uint32_t(255 - r.alpha[index]) << 24 | uint32_t(c.red) << 16 |
                        uint32_t(c.green) << 8 | c.blue;
        }
    } else {
        const unsigned char *bytes = base;
        for (size_t k = 0; k < count; ++k, bytes += 4) // each word read whole before it is written
            pixels[k] = uint32_t(255 - bytes[3]) << 24 | uint32_t(bytes[0]) << 16 | uint32_t(bytes[1]) << 8 |
                        bytes[2];
    }
    return true;
}

} // namespace

bool image_to_packed_member(int width, int height, const std::vector<uint32_t> &pixels,
                            std::vector<unsigned char> &out, std::string &error) {
    if (!image_size_valid(width, height)) return error = size_message(width, height), false;
    const size_t count = size_t(width) * size_t(height);
    if (pixels.size() != count) return error = "pixel count does not match the image size", false;

    // The palette: every colour of a pixel that is not transparent, most used first (ties in
    // order of first use), so that most pixels take the 8-bit index. One count per possible
    // colour, in zeroed pages that only the colours used ever touch, instead of a map entry per
    // colour: a large image of all-different colours stays within a few times its own size.
    std::unique_ptr<uint32_t[], free_deleter> table(static_cast<uint32_t *>(std::calloc(colour_count, 4)));
    if (!table) return error = "out of memory for the colour table", false;
    std::vector<uint32_t> first_use; // the colours in order of first use
    uint32_t most = 0;
    for (size_t k = 0; k < count; k++) {
        if (is_transparent(pixels[k])) continue;
        const uint32_t colour = pixels[k] & 0x00FFFFFFu;
        if (table[colour]++ == 0) first_use.push_back(colour);
        most = std::max(most, table[colour]);
    }
    // A stable counting sort by use, largest first.
    std::vector<uint32_t> start(size_t(most) + 2, 0);
    for (uint32_t colour : first_use) start[most - table[colour] + 1]++;
    for (size_t u = 1; u < start.size(); ++u) start[u] += start[u - 1];
    std::vector<uint32_t> palette(first_use.size());
    for (uint32_t colour : first_use) palette[start[most - table[colour]]++] = colour;
    std::vector<uint32_t>().swap(first_use);
    std::vector<uint32_t>().swap(start);
    for (size_t k = 0; k < palette.size(); k++) table[palette[k]] = uint32_t(k); // now each colour's index

    bit_counter measure;
    put_pixels(measure, pixels, table.get());
    const uint64_t stream_bits = 32 + uint64_t(palette.size()) * 24 + measure.bits;
    out.clear();
    out.reserve(size_t(12 + (stream_bits + 7) / 8));
    put32(out, uint32_t(width));
    put32(out, uint32_t(height));
    put32(out, 0); // the stream length, once known
    bit_writer w{out};
    w.put(uint32_t(palette.size()), 32);
    for (uint32_t colour : palette) w.put(colour, 24);
    std::vector<uint32_t>().swap(palette);
    put_pixels(w, pixels, table.get());
    w.finish();
    set32(out.data() + 8, uint32_t(out.size() - 12));
    return true;
}

bool png_to_packed_member(const std::vector<unsigned char> &png, std::vector<unsigned char> &out,
                          std::string &error) {
    if (png.empty()) return error = "not a readable PNG file: empty", false;
    png_source source;
    source.bytes = png.data();
    source.size = png.size();
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    if (!png_to_pixels(source, width, height, pixels, error)) return false;
    return image_to_packed_member(width, height, pixels, out, error);
}

bool convert_png_member(const char *path, std::vector<unsigned char> &out, std::string &error) {
    png_source source;
    source.file = std::fopen(path, "rb");
    if (!source.file) return error = std::string("can not open: ") + std::strerror(errno), false;
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    const bool read = png_to_pixels(source, width, height, pixels, error);
    std::fclose(source.file);
    return read && image_to_packed_member(width, height, pixels, out, error); // pak names the file
}
