// The PNG converter of `pak create`: its stream against bytes written out by hand, the index
// widths, PNG files written by libpng, and files it must refuse.
#include "tools/pak/png_member.h"

#include "core/bitmap.h"
#include "core/error_text.h"
#include "core/packfile.h"

#include <gtest/gtest.h>
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <unistd.h>

namespace {

std::vector<uint32_t> decode(const std::vector<unsigned char> &member, int *w = nullptr, int *h = nullptr) {
    bitmap b;
    char *error = nullptr;
    std::vector<uint32_t> out;
    if (b.load_packed_bytes(member.data(), int64_t(member.size()), "png", &error)) {
        out.resize(size_t(b.width) * b.height);
        b.unpack_runs(out.data());
        if (w) *w = b.width;
        if (h) *h = b.height;
    }
    free_error(&error);
    return out;
}

TEST(PngMember, EncodesTheStreamWrittenOutByHand) {
    // 3 x 2: A A T / B T T with A = 0x112233 opaque, B = 0x445566 at inverted alpha 0x40.
    const uint32_t T = 0xFF000000, A = 0x00112233, B = 0x40445566;
    std::vector<unsigned char> out;
    std::string error;
    ASSERT_TRUE(image_to_packed_member(3, 2, {A, A, T, B, T, T}, out, error)) << error;
    // P = 2 (bit 30), the colours red first (bytes bit-reversed), then the items: A "1 0 0x00 0"
    // twice, a run of one "0 000000", B "1 0 0x01 1 0x40", a run of two "0 000001".
    const std::vector<unsigned char> expect = {3,    0,    0,    0,    2,    0,    0,    0,    17,   0,
                                               0,    0,    0x00, 0x00, 0x00, 0x40, 0x88, 0x44, 0xCC, 0x22,
                                               0xAA, 0x66, 0x01, 0x08, 0x00, 0x20, 0xC0, 0x02, 0x40};
    EXPECT_EQ(out, expect);
}

TEST(PngMember, UsesTheSmallestIndexWidthAndTheMostUsedColoursFirst) {
    // 300 colours, colour k used once, except colour 299 used 5 times: it comes first
    std::vector<uint32_t> px;
    for (uint32_t k = 0; k < 300; k++) px.push_back((k << 8) | 7);
    for (int k = 0; k < 4; k++) px.push_back(px[299]);
    std::vector<unsigned char> out;
    std::string error;
    ASSERT_TRUE(image_to_packed_member(int(px.size()), 1, px, out, error)) << error;
    // indices 0-255 (260 pixels with the five of colour 299) take "1 0" + 8 bits + the alpha
    // bit, indices 256-299 (44 pixels) "1 1 0" + 16 bits + the alpha bit
    const int64_t bits = 32 + 300 * 24 + 260 * 11 + 44 * 20;
    EXPECT_EQ(out.size(), size_t(12 + (bits + 7) / 8));
    EXPECT_EQ(decode(out), px);
    // the first palette colour of the stream is colour 299
    uint32_t first = 0;
    for (int k = 0; k < 24; k++) {
        const int bit = 32 + k;
        first = (first << 1) | ((out[12 + bit / 8] >> (bit % 8)) & 1);
    }
    EXPECT_EQ(first, px[299] & 0xFFFFFF);
}

TEST(PngMember, RoundTripsRandomImagesWithEveryAlpha) {
    std::mt19937 rng(5);
    const uint32_t alphas[] = {0x00, 0x01, 0x80, 0xFE, 0xFF};
    for (int round = 0; round < 40; round++) {
        const int w = 1 + int(rng() % 90), h = 1 + int(rng() % 9);
        const uint32_t colours = round % 3 == 0 ? 70000 : 40; // some need 24-bit indices
        std::vector<uint32_t> px(size_t(w) * h);
        for (uint32_t &p : px) p = (alphas[rng() % 5] << 24) | (rng() % colours) * 239;
        std::vector<unsigned char> out;
        std::string error;
        ASSERT_TRUE(image_to_packed_member(w, h, px, out, error)) << error;
        for (uint32_t &p : px)
            if ((p >> 24) == 0xFF) p = 0xFF000000;
        ASSERT_EQ(decode(out), px) << "round " << round;
    }
}

std::vector<unsigned char> write_png(int w, int h, uint32_t format, const std::vector<unsigned char> &bytes) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = w;
    image.height = h;
    image.format = format;
    png_alloc_size_t size = 0;
    png_image_write_to_memory(&image, nullptr, &size, 0, bytes.data(), 0, nullptr);
    std::vector<unsigned char> out(size);
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, bytes.data(), 0, nullptr)) return {};
    out.resize(size);
    return out;
}

TEST(PngMember, ConvertsPngFilesWrittenByLibpng) {
    // RGBA: straight alpha 255 is opaque, 0 transparent, 128 becomes inverted alpha 127
    const std::vector<unsigned char> rgba = {255, 0, 0, 255, 0, 255, 0, 0, 0, 0, 255, 128, 10, 20, 30, 255};
    const std::vector<unsigned char> png = write_png(2, 2, PNG_FORMAT_RGBA, rgba);
    ASSERT_FALSE(png.empty());
    std::vector<unsigned char> out;
    std::string error;
    ASSERT_TRUE(png_to_packed_member(png, out, error)) << error;
    int w = 0, h = 0;
    EXPECT_EQ(decode(out, &w, &h), (std::vector<uint32_t>{0x00FF0000, 0xFF000000, 0x7F0000FF, 0x000A141E}));
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 2);
    // a grey image without alpha is opaque everywhere
    const std::vector<unsigned char> grey = write_png(3, 1, PNG_FORMAT_GRAY, {0, 128, 255});
    ASSERT_TRUE(png_to_packed_member(grey, out, error)) << error;
    EXPECT_EQ(decode(out), (std::vector<uint32_t>{0x00000000, 0x00808080, 0x00FFFFFF}));
}

// A PNG written through libpng's full writer, sample by sample: any depth, colour type,
// interlace, palette, tRNS and gAMA chunk, so that each case's stored values are known exactly.
struct png_fixture {
    png_fixture(int w, int h, int bits, int type, int interlacing = PNG_INTERLACE_NONE)
        : width(w), height(h), depth(bits), colour_type(type), interlace(interlacing) {}
    int width, height;
    int depth;
    int colour_type;
    int interlace;
    std::vector<uint16_t> samples;     // width x height pixels of channels() samples each, row by row
    std::vector<png_color> palette;    // PLTE, for a palette image
    std::vector<unsigned char> trns;   // tRNS alpha of the palette entries
    std::vector<uint16_t> trns_colour; // a tRNS colour (grey: one sample, RGB: three)
    double gamma = 0;                  // a gAMA chunk when not 0

    int channels() const {
        switch (colour_type) {
        case PNG_COLOR_TYPE_GRAY:
            return 1;
        case PNG_COLOR_TYPE_GRAY_ALPHA:
            return 2;
        case PNG_COLOR_TYPE_RGB:
            return 3;
        case PNG_COLOR_TYPE_RGB_ALPHA:
            return 4;
        default:
            return 1; // palette index
        }
    }

    // The stored samples as the game's pixels: 16-bit samples by their high byte, grey below 8
    // bits scaled to 8, no gamma; alpha inverted, a tRNS match and alpha 0 transparent.
    std::vector<uint32_t> expected() const {
        std::vector<uint32_t> out;
        const int n = channels(), max = (1 << depth) - 1;
        auto to8 = [&](uint16_t v) { return uint32_t(depth == 16 ? v >> 8 : v * 255 / max); };
        for (size_t k = 0; k < samples.size() / size_t(n); ++k) {
            const uint16_t *s = &samples[k * size_t(n)];
            uint32_t r, g, b, a = 255;
            if (colour_type == PNG_COLOR_TYPE_PALETTE) {
                r = palette[s[0]].red, g = palette[s[0]].green, b = palette[s[0]].blue;
                if (s[0] < trns.size()) a = trns[s[0]];
            } else if (n <= 2) {
                r = g = b = to8(s[0]);
                if (n == 2) a = to8(s[1]);
                if (!trns_colour.empty() && s[0] == trns_colour[0]) a = 0;
            } else {
                r = to8(s[0]), g = to8(s[1]), b = to8(s[2]);
                if (n == 4) a = to8(s[3]);
                if (!trns_colour.empty() && s[0] == trns_colour[0] && s[1] == trns_colour[1] &&
                    s[2] == trns_colour[2])
                    a = 0;
            }
            out.push_back(a == 0 ? 0xFF000000u : (255 - a) << 24 | r << 16 | g << 8 | b);
        }
        return out;
    }

    std::vector<unsigned char> write() const {
        std::vector<unsigned char> bytes;
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        // Rows packed as the file stores them: big-endian 16-bit samples, sub-byte ones MSB first.
        const int n = channels();
        const size_t row_bytes = (size_t(width) * n * depth + 7) / 8;
        std::vector<unsigned char> image(row_bytes * height, 0);
        for (int y = 0; y < height; ++y)
            for (int i = 0; i < width * n; ++i) {
                const uint16_t v = samples[size_t(y) * width * n + i];
                unsigned char *row = &image[y * row_bytes];
                if (depth == 16) {
                    row[i * 2] = v >> 8, row[i * 2 + 1] = v & 0xFF;
                } else {
                    const int bit = i * depth;
                    row[bit / 8] |= static_cast<unsigned char>(v << (8 - depth - bit % 8));
                }
            }
        std::vector<png_bytep> rows(height);
        for (int y = 0; y < height; ++y) rows[y] = &image[y * row_bytes];
        if (setjmp(png_jmpbuf(png))) {
            png_destroy_write_struct(&png, &info);
            return {};
        }
        png_set_write_fn(
            png, &bytes,
            [](png_structp p, png_bytep data, size_t length) {
                auto *out = static_cast<std::vector<unsigned char> *>(png_get_io_ptr(p));
                out->insert(out->end(), data, data + length);
            },
            nullptr);
        png_set_check_for_invalid_index(png, 0); // a fixture may hold an index past its palette
        png_set_IHDR(png, info, width, height, depth, colour_type, interlace, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        if (!palette.empty()) png_set_PLTE(png, info, palette.data(), int(palette.size()));
        if (!trns.empty()) png_set_tRNS(png, info, trns.data(), int(trns.size()), nullptr);
        if (!trns_colour.empty()) {
            png_color_16 colour = {};
            colour.gray = trns_colour[0];
            if (trns_colour.size() == 3)
                colour.red = trns_colour[0], colour.green = trns_colour[1], colour.blue = trns_colour[2];
            png_set_tRNS(png, info, nullptr, 0, &colour);
        }
        if (gamma != 0) png_set_gAMA(png, info, gamma);
        png_write_info(png, info);
        png_write_image(png, rows.data());
        png_write_end(png, info);
        png_destroy_write_struct(&png, &info);
        return bytes;
    }
};

// Every sample of a w x h image of n channels, each from f(pixel, channel).
std::vector<uint16_t> samples_of(int w, int h, int n, uint16_t (*f)(int, int)) {
    std::vector<uint16_t> s;
    for (int k = 0; k < w * h; ++k)
        for (int c = 0; c < n; ++c) s.push_back(f(k, c));
    return s;
}

struct png_case {
    const char *name;
    png_fixture (*make)();
};

const png_case png_cases[] = {
    {"Grey16",
     [] {
         png_fixture f{4, 1, 16, PNG_COLOR_TYPE_GRAY};
         f.samples = {0x0000, 0x8080, 0xFFFF, 0x12FF}; // 0x8080 stays 0x80: no linear-to-sRGB step
         return f;
     }},
    {"Rgb16",
     [] {
         png_fixture f{5, 3, 16, PNG_COLOR_TYPE_RGB};
         f.samples = samples_of(5, 3, 3, [](int k, int c) { return uint16_t(k * 4099 + c * 20011); });
         return f;
     }},
    {"Rgba16",
     [] {
         png_fixture f{6, 2, 16, PNG_COLOR_TYPE_RGB_ALPHA};
         f.samples = samples_of(6, 2, 4, [](int k, int c) {
             const uint16_t alphas[] = {0xFFFF, 0x0000, 0x8080, 0x00FF, 0x7F00, 0xFF00};
             return c == 3 ? alphas[k % 6] : uint16_t(k * 7919 + c * 31337);
         });
         return f;
     }},
    {"GreyAlpha16",
     [] {
         png_fixture f{4, 2, 16, PNG_COLOR_TYPE_GRAY_ALPHA};
         f.samples =
             samples_of(4, 2, 2, [](int k, int c) { return uint16_t(c ? 0xFFFF - k * 0x2001 : k * 0x1F3D); });
         return f;
     }},
    {"GreyAlpha8",
     [] {
         png_fixture f{3, 1, 8, PNG_COLOR_TYPE_GRAY_ALPHA};
         f.samples = {0x80, 0xFF, 0x40, 0x80, 0xC0, 0x00};
         return f;
     }},
    {"InterlacedRgb8",
     [] {
         png_fixture f{11, 9, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_ADAM7};
         f.samples = samples_of(11, 9, 3, [](int k, int c) { return uint16_t((k * 37 + c * 91) & 0xFF); });
         return f;
     }},
    {"InterlacedGreyAlpha16",
     [] {
         png_fixture f{9, 10, 16, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_INTERLACE_ADAM7};
         f.samples =
             samples_of(9, 10, 2, [](int k, int c) { return uint16_t(c ? (k % 3) * 0x7FFF : k * 0x2B3); });
         return f;
     }},
    {"Rgb8WithGamma1",
     [] {
         png_fixture f{4, 1, 8, PNG_COLOR_TYPE_RGB};
         f.samples = {0x80, 0x80, 0x80, 0x10, 0x20, 0x30, 0x00, 0x7F, 0xFF, 0xC8, 0x64, 0x32};
         f.gamma = 1.0; // linear: a converting reader would brighten 0x80 to 0xBC
         return f;
     }},
    {"Rgba8WithGamma1",
     [] {
         png_fixture f{2, 1, 8, PNG_COLOR_TYPE_RGB_ALPHA};
         f.samples = {0x80, 0x40, 0x20, 0x80, 0x11, 0x22, 0x33, 0xFF};
         f.gamma = 1.0;
         return f;
     }},
    {"Grey4",
     [] {
         png_fixture f{5, 1, 4, PNG_COLOR_TYPE_GRAY};
         f.samples = {0, 1, 7, 8, 15};
         return f;
     }},
    {"Grey2",
     [] {
         png_fixture f{4, 2, 2, PNG_COLOR_TYPE_GRAY};
         f.samples = {0, 1, 2, 3, 3, 2, 1, 0};
         return f;
     }},
    {"Grey16WithTrnsColour",
     [] {
         png_fixture f{3, 1, 16, PNG_COLOR_TYPE_GRAY};
         f.samples = {0x1234, 0x1235, 0x12FF};
         f.trns_colour = {0x1234}; // only the exact 16-bit value is transparent
         return f;
     }},
    {"Rgb8WithTrnsColour",
     [] {
         png_fixture f{3, 1, 8, PNG_COLOR_TYPE_RGB};
         f.samples = {1, 2, 3, 1, 2, 4, 9, 9, 9};
         f.trns_colour = {1, 2, 3};
         return f;
     }},
    {"Palette4WithTrns",
     [] {
         png_fixture f{7, 2, 4, PNG_COLOR_TYPE_PALETTE};
         f.palette = {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}, {200, 201, 202}};
         f.trns = {0, 128};
         f.samples = {0, 1, 2, 3, 3, 2, 1, 1, 1, 0, 0, 2, 3, 3};
         return f;
     }},
    {"InterlacedPalette1",
     [] {
         png_fixture f{10, 9, 1, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_ADAM7};
         f.palette = {{1, 2, 3}, {250, 251, 252}};
         f.samples = samples_of(10, 9, 1, [](int k, int) { return uint16_t((k * 7 / 3) & 1); });
         return f;
     }},
};

class PngFile : public ::testing::TestWithParam<png_case> {};

// Each pixel of the member is the value stored in the file, as the fixture says it is.
TEST_P(PngFile, KeepsTheStoredSampleValues) {
    const png_fixture f = GetParam().make();
    ASSERT_EQ(f.samples.size(), size_t(f.width) * f.height * f.channels());
    const std::vector<unsigned char> png = f.write();
    ASSERT_FALSE(png.empty());
    std::vector<unsigned char> out;
    std::string error;
    ASSERT_TRUE(png_to_packed_member(png, out, error)) << error;
    int w = 0, h = 0;
    EXPECT_EQ(decode(out, &w, &h), f.expected());
    EXPECT_EQ(w, f.width);
    EXPECT_EQ(h, f.height);
}

INSTANTIATE_TEST_SUITE_P(Kinds, PngFile, ::testing::ValuesIn(png_cases),
                         [](const ::testing::TestParamInfo<png_case> &info) { return info.param.name; });

TEST(PngMember, APaletteIndexPastThePaletteIsAnError) {
    png_fixture f{4, 2, 8, PNG_COLOR_TYPE_PALETTE};
    f.palette = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    f.samples = {0, 1, 2, 1, 2, 3, 0, 0}; // index 3 at 1,1
    std::vector<unsigned char> out;
    std::string error;
    EXPECT_FALSE(png_to_packed_member(f.write(), out, error));
    EXPECT_EQ(error, "palette index 3 at pixel 1,1 is past the palette of 3 colours");
    // The same past a 4-bit palette of two colours.
    png_fixture g{3, 1, 4, PNG_COLOR_TYPE_PALETTE};
    g.palette = {{1, 2, 3}, {4, 5, 6}};
    g.samples = {1, 0, 15};
    EXPECT_FALSE(png_to_packed_member(g.write(), out, error));
    EXPECT_EQ(error, "palette index 15 at pixel 2,0 is past the palette of 2 colours");
}

// Every cut of files of each reading path (16-bit interlaced, low-depth palette) fails with a
// message or, past the image data, still converts: never a read outside the file.
TEST(PngMember, EveryCutOfAFileFailsCleanly) {
    png_fixture deep(9, 10, 16, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_INTERLACE_ADAM7);
    deep.samples = samples_of(9, 10, 2, [](int k, int c) { return uint16_t(k * 977 + c * 4001); });
    png_fixture indexed(10, 9, 2, PNG_COLOR_TYPE_PALETTE);
    indexed.palette = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}};
    indexed.trns = {0, 7};
    indexed.samples = samples_of(10, 9, 1, [](int k, int) { return uint16_t(k * 5 % 4); });
    for (const png_fixture *f : {&deep, &indexed}) {
        const std::vector<unsigned char> whole = f->write();
        ASSERT_FALSE(whole.empty());
        for (size_t cut = 0; cut < whole.size(); ++cut) {
            const std::vector<unsigned char> part(whole.begin(), whole.begin() + cut);
            std::vector<unsigned char> out;
            std::string error;
            if (png_to_packed_member(part, out, error))
                EXPECT_EQ(decode(out), f->expected()) << cut; // only the end chunk was cut
            else
                EXPECT_FALSE(error.empty()) << cut;
        }
    }
}

TEST(PngMember, RefusesFilesThatAreNoPngOrAreDamaged) {
    const std::vector<unsigned char> good =
        write_png(4, 4, PNG_FORMAT_RGBA, std::vector<unsigned char>(64, 200));
    ASSERT_GT(good.size(), 40u);
    struct row {
        const char *what;
        std::vector<unsigned char> bytes;
    };
    std::vector<unsigned char> truncated(good.begin(), good.begin() + good.size() / 2);
    std::vector<unsigned char> wrong_crc = good;
    wrong_crc[good.size() - 20] ^= 0xFF;
    const row rows[] = {{"empty", {}},
                        {"text", {'h', 'e', 'l', 'l', 'o'}},
                        {"truncated", truncated},
                        {"bad data", wrong_crc}};
    for (const row &r : rows) {
        std::vector<unsigned char> out;
        std::string error;
        EXPECT_FALSE(png_to_packed_member(r.bytes, out, error)) << r.what;
        EXPECT_FALSE(error.empty()) << r.what;
    }
    std::vector<unsigned char> out;
    std::string error;
    EXPECT_FALSE(image_to_packed_member(0, 4, {}, out, error));
    EXPECT_FALSE(image_to_packed_member(1 << 24, 1, {}, out, error));
    EXPECT_FALSE(convert_png_member("/nonexistent/x.png", out, error));
    EXPECT_EQ(error, "can not open: No such file or directory"); // pak names the file once
}

TEST(PngMember, PakCreateStoresAPngAsAnImageTheGameLoads) {
    const std::string base = "/tmp/quvane-png-" + std::to_string(getpid());
    const std::string png_path = base + ".png", pak_path = base + ".pak";
    const std::vector<unsigned char> rgba = {1, 2, 3, 255, 0, 0, 0, 0, 9, 8, 7, 64};
    const std::vector<unsigned char> png = write_png(3, 1, PNG_FORMAT_RGBA, rgba);
    FILE *f = std::fopen(png_path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(png.data(), 1, png.size(), f);
    std::fclose(f);
    const std::string command =
        std::string(QUVANE_BIN_DIR) + "/pak create " + pak_path + " ship.png=" + png_path;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    packfile pack;
    ASSERT_EQ(pack.open(pak_path.c_str()), 1);
    bitmap b;
    char *error = nullptr;
    ASSERT_EQ(b.load_packed(pack, "ship.png", &error), 1) << (error ? error : "");
    std::vector<uint32_t> px(3);
    b.unpack_runs(px.data());
    EXPECT_EQ(px, (std::vector<uint32_t>{0x00010203, 0xFF000000, 0xBF090807}));
    EXPECT_EQ(b.mask[0], 0x05); // inverted alpha 0xBF is below 0xF0 too: bits 0 and 2
    free_error(&error);
    std::remove(png_path.c_str());
    std::remove(pak_path.c_str());
}

} // namespace
