// The PNG converter of `pak create`: its stream against bytes written out by hand, the index
// widths, PNG files written by libpng, and files it must refuse.
#include "tools/pak/png_member.h"

#include "core/bitmap.h"
#include "core/error_text.h"
#include "core/packfile.h"

#include <gtest/gtest.h>
#include <png.h>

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
    EXPECT_EQ(error, "can not open /nonexistent/x.png");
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
