// Draws the loader content of the packs: the capital charset (our own 5 x 7 design, drawn with a
// gold gradient and a drop shadow), the loader logo, and the 80-byte description.txt record.
//   contentgen charset OUT.png
//   contentgen logo OUT.png
//   contentgen description OUT GAME_ID TITLE
#include <png.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int font_columns = 5, font_rows = 7;
constexpr int first_glyph = 33, last_glyph = 95;
constexpr int glyph_count = last_glyph - first_glyph + 1;

const char *const font[glyph_count * font_rows] = {
#include "glyphs.inc"
};
static_assert(sizeof(font) / sizeof(font[0]) == glyph_count * font_rows, "seven rows per glyph");

// Charset layout: 6 cells a row (the loader cuts a grid six cells wide); capitals also serve for
// the lower-case codes so that titles in any case read.
constexpr int grid_columns = 6;
constexpr int font_scale = 3;
constexpr int cell_width = 20, cell_height = 26;

struct image {
    int width, height;
    std::vector<uint32_t> rgba; // 0xAARRGGBB, alpha 255 = opaque
    image(int w, int h, uint32_t fill = 0) : width(w), height(h), rgba(size_t(w) * h, fill) {}
    void put(int x, int y, uint32_t colour) {
        if (x >= 0 && y >= 0 && x < width && y < height) rgba[size_t(y) * width + x] = colour;
    }
    void block(int x, int y, int w, int h, uint32_t colour) {
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i) put(x + i, y + j, colour);
    }
};

uint32_t mix(uint32_t a, uint32_t b, double t) {
    if (t < 0) t = 0;
    if (t > 1) t = 1;
    uint32_t out = 0xFF000000;
    for (int shift = 0; shift < 24; shift += 8) {
        const double ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
        out |= uint32_t(std::lround(ca + (cb - ca) * t)) << shift;
    }
    return out;
}

const char *const *glyph_rows(int code) {
    if (code >= 'a' && code <= 'z') code -= 32;
    if (code < first_glyph || code > last_glyph) return nullptr;
    return font + (code - first_glyph) * font_rows;
}

// One glyph with its top-left at (x, y), each font dot scale x scale pixels: shadow first, then
// the ink with a vertical gradient from top to bottom colour.
void draw_glyph(image &out, int code, int x, int y, int scale, uint32_t top, uint32_t bottom, uint32_t shadow,
                int shadow_offset) {
    const char *const *rows = glyph_rows(code);
    if (!rows) return;
    for (int pass = 0; pass < 2; ++pass)
        for (int r = 0; r < font_rows; ++r)
            for (int c = 0; c < font_columns; ++c) {
                if (rows[r][c] != '#') continue;
                for (int j = 0; j < scale; ++j) {
                    const int py = y + r * scale + j;
                    const double t = double(r * scale + j) / (font_rows * scale - 1);
                    const uint32_t colour = pass == 0 ? shadow : mix(top, bottom, t);
                    const int offset = pass == 0 ? shadow_offset : 0;
                    for (int i = 0; i < scale; ++i) out.put(x + c * scale + i + offset, py + offset, colour);
                }
            }
}

void draw_text(image &out, const char *text, int x, int y, int scale, int spacing, uint32_t top,
               uint32_t bottom, uint32_t shadow, int shadow_offset) {
    for (; *text; ++text, x += font_columns * scale + spacing)
        draw_glyph(out, *text, x, y, scale, top, bottom, shadow, shadow_offset);
}

int text_width(const char *text, int scale, int spacing) {
    const int n = int(strlen(text));
    return n ? n * (font_columns * scale + spacing) - spacing : 0;
}

bool write_png(const std::string &path, const image &img) {
    FILE *file = fopen(path.c_str(), "wb");
    if (!file) return fprintf(stderr, "contentgen: can not create %s\n", path.c_str()), false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        fclose(file);
        return fprintf(stderr, "contentgen: can not write %s\n", path.c_str()), false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(img.width), png_uint_32(img.height), 8, PNG_COLOR_TYPE_RGBA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(size_t(img.width) * 4);
    for (int y = 0; y < img.height; ++y) {
        for (int x = 0; x < img.width; ++x) {
            const uint32_t p = img.rgba[size_t(y) * img.width + x];
            row[size_t(x) * 4 + 0] = png_byte(p >> 16);
            row[size_t(x) * 4 + 1] = png_byte(p >> 8);
            row[size_t(x) * 4 + 2] = png_byte(p);
            row[size_t(x) * 4 + 3] = png_byte(p >> 24);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    if (fclose(file) != 0) return fprintf(stderr, "contentgen: can not write %s\n", path.c_str()), false;
    return true;
}

// The charset: codes 33..95, then a..z, six cells a row, in the order the descriptor's runs give.
bool make_charset(const std::string &path) {
    std::vector<int> codes;
    for (int code = first_glyph; code <= last_glyph; ++code) codes.push_back(code);
    for (int code = 'a'; code <= 'z'; ++code) codes.push_back(code);
    const int rows = int(codes.size() + grid_columns - 1) / grid_columns;
    image out(grid_columns * cell_width, rows * cell_height, 0x00000000);
    for (size_t n = 0; n < codes.size(); ++n) {
        const int x = int(n % grid_columns) * cell_width, y = int(n / grid_columns) * cell_height;
        draw_glyph(out, codes[n], x, y + 2, font_scale, 0xFFFFF2B0, 0xFFFF8A1C, 0xFF3A1C08, 1);
    }
    return write_png(path, out);
}

// The loader logo: a dark panel with a star field, the name in large bevelled cyan capitals and
// the subtitle in gold.
bool make_logo(const std::string &path) {
    const int width = 480, height = 180;
    image out(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) out.put(x, y, mix(0xFF06122E, 0xFF1A0830, double(y) / height));
    uint32_t seed = 0x2545F491u; // a fixed star field
    for (int i = 0; i < 140; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const int x = int((seed >> 8) % unsigned(width));
        seed = seed * 1664525u + 1013904223u;
        const int y = int((seed >> 8) % unsigned(height));
        seed = seed * 1664525u + 1013904223u;
        const double bright = 0.25 + double((seed >> 8) % 1000u) / 1400.0;
        out.put(x, y, mix(0xFF06122E, 0xFFFFFFFF, bright));
    }
    const char *title = "QUVANE";
    const int title_scale = 10, title_spacing = 10;
    const int tx = (width - text_width(title, title_scale, title_spacing)) / 2;
    draw_text(out, title, tx, 22, title_scale, title_spacing, 0xFFB8F4FF, 0xFF1C5CD8, 0xFF02040C, 4);
    const char *subtitle = "PROJECT BRENNIC";
    const int sub_scale = 3, sub_spacing = 4;
    const int sx = (width - text_width(subtitle, sub_scale, sub_spacing)) / 2;
    draw_text(out, subtitle, sx, 22 + font_rows * title_scale + 24, sub_scale, sub_spacing, 0xFFFFF2B0,
              0xFFFF8A1C, 0xFF000000, 1);
    for (int x = 0; x < width; ++x) {
        out.put(x, 0, 0xFF5AA8FF);
        out.put(x, height - 1, 0xFF5AA8FF);
    }
    for (int y = 0; y < height; ++y) {
        out.put(0, y, 0xFF5AA8FF);
        out.put(width - 1, y, 0xFF5AA8FF);
    }
    return write_png(path, out);
}

// description.txt: a 16-byte game id and a 64-byte title, each zero-terminated within its field.
bool make_description(const std::string &path, const std::string &id, const std::string &title) {
    if (id.size() > 15 || title.size() > 63)
        return fprintf(stderr, "contentgen: id or title too long\n"), false;
    unsigned char record[80] = {};
    memcpy(record, id.data(), id.size());
    memcpy(record + 16, title.data(), title.size());
    FILE *file = fopen(path.c_str(), "wb");
    if (!file) return fprintf(stderr, "contentgen: can not create %s\n", path.c_str()), false;
    const bool written = fwrite(record, 1, sizeof record, file) == sizeof record;
    if (fclose(file) != 0 || !written)
        return fprintf(stderr, "contentgen: can not write %s\n", path.c_str()), false;
    return true;
}

} // namespace

int main(int argc, char **argv) {
    const std::string what = argc > 1 ? argv[1] : "";
    bool ok = false;
    if (what == "charset" && argc == 3)
        ok = make_charset(argv[2]);
    else if (what == "logo" && argc == 3)
        ok = make_logo(argv[2]);
    else if (what == "description" && argc == 5)
        ok = make_description(argv[2], argv[3], argv[4]);
    else {
        fprintf(stderr, "usage: contentgen charset OUT.png | logo OUT.png | description OUT GAME_ID TITLE\n");
        return 2;
    }
    return ok ? 0 : 1;
}
