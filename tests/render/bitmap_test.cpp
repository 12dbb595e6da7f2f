// Bitmap record: packed image members (hand-written streams), damaged members, the row-run
// form, the collision mask, resampling, raw files, the bit buffer and the LZ decoder.
#include "core/bit_buffer.h"
#include "core/bitmap.h"
#include "core/error_text.h"
#include "core/lz_decompress.h"
#include "core/packfile.h"
#include "tests/fuzz/image_members.h"
#include "tests/render/image_fixtures.h"
#include "tests/support/test_files.h"
#include "tools/pak/pack_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <unistd.h>

namespace {

struct error_text {
    char *text = nullptr;
    ~error_text() { free_error(&text); }
    std::string str() const { return text ? text : ""; }
};

// The smallest member, every byte written out: 1 x 1, one palette colour 0xABCDEF, one
// coloured pixel with an 8-bit index 0 and no alpha. Stream bits 0-31 hold P = 1 (bit 31 set),
// bits 32-55 the colour red first (each byte bit-reversed), then flag 1, width bit 0, index 0,
// alpha bit 0.
const uint8_t smallest_member[] = {1, 0,    0,    0,    1,    0,    0,    0,    9,    0,   0,
                                   0, 0x00, 0x00, 0x00, 0x80, 0xD5, 0xB3, 0xF7, 0x01, 0x00};

TEST(PackedImage, DecodesTheSmallestMemberWrittenByHand) {
    bitmap b;
    error_text e;
    ASSERT_EQ(b.load_packed_bytes(smallest_member, sizeof smallest_member, "one.img", &e.text), 1) << e.str();
    EXPECT_EQ(b.width, 1);
    EXPECT_EQ(b.height, 1);
    EXPECT_EQ(b.runs, 1);
    // one literal run of one pixel: N = 3, header tag 0 count 1, the pixel
    EXPECT_EQ(b.pixels[0], 3u);
    EXPECT_EQ(b.pixels[1], 0x00000001u);
    EXPECT_EQ(b.pixels[2], 0x00ABCDEFu);
    EXPECT_EQ(b.mask[0], 1);
}

// Every item kind: 8-, 16- and 24-bit indices, an alpha byte, runs of 1 and 64 pixels, and an
// alpha of 0xFF that makes a coloured pixel transparent.
std::vector<uint8_t> every_item_stream() {
    std::string s = field(3, 32) + field(0x102030, 24) + field(0x405060, 24) + field(0x708090, 24);
    s += "1 0 " + field(0, 8) + "0 ";                     // (0,0) colour 0
    s += "1 1 0 " + field(1, 16) + "1 " + field(0x80, 8); // (1,0) colour 1, alpha 0x80
    s += "1 1 1 " + field(2, 24) + "0 ";                  // (2,0) colour 2 from a 24-bit index
    s += "0 " + field(0, 6);                              // (3,0) one transparent pixel
    s += "1 0 " + field(2, 8) + "1 " + field(0xFF, 8);    // (0,1) alpha 0xFF: transparent
    s += "1 0 " + field(1, 8) + "1 " + field(0xFE, 8);    // (1,1) alpha 0xFE: stays literal
    s += "0 " + field(63, 6);                             // 64 pixels, cut at the image's end
    return bits_to_bytes(s);
}

TEST(PackedImage, DecodesEveryItemKind) {
    const std::vector<uint8_t> member = packed_member(4, 2, every_item_stream());
    bitmap b;
    error_text e;
    ASSERT_EQ(b.load_packed_bytes(member.data(), member.size(), "items.img", &e.text), 1) << e.str();
    const std::vector<uint32_t> expect = {0x00102030, 0x80405060, 0x00708090, 0xFF000000,
                                          0xFF000000, 0xFE405060, 0xFF000000, 0xFF000000};
    EXPECT_EQ(unpacked(b), expect);
    // mask: top byte below 0xF0 -> set; row 0 has pixels 0,1,2, row 1 none
    EXPECT_EQ(b.mask[0], 0x07);
    EXPECT_EQ(b.mask[1], 0x00);
}

TEST(PackedImage, TransparentRunsGiveCountPlusOnePixels) {
    // 65 pixels: a run with n = 63 (64 pixels), then a run with n = 0 (one pixel)
    const std::vector<uint8_t> member =
        packed_member(13, 5, bits_to_bytes(field(0, 32) + "0 " + field(63, 6) + "0 " + field(0, 6)));
    bitmap b;
    error_text e;
    ASSERT_EQ(b.load_packed_bytes(member.data(), int64_t(member.size()), "runs.img", &e.text), 1) << e.str();
    EXPECT_EQ(unpacked(b), std::vector<uint32_t>(65, 0xFF000000));
    // each fully transparent row packs to 2 words: 2 and 0xFF000000 | width
    for (int r = 0; r < 5; r++) {
        EXPECT_EQ(b.pixels[2 * r], 2u);
        EXPECT_EQ(b.pixels[2 * r + 1], 0xFF00000Du);
    }
    // one run short of the image is refused
    const std::vector<uint8_t> shorter =
        packed_member(13, 5, bits_to_bytes(field(0, 32) + "0 " + field(63, 6)));
    EXPECT_EQ(b.load_packed_bytes(shorter.data(), int64_t(shorter.size()), "runs.img", &e.text), 0);
}

TEST(PackedImage, LoadsThroughAPackAndReportsAMissingMember) {
    const std::string path = temp_path("images.pak");
    std::string werr;
    pack_member m;
    m.name = "one.img";
    m.data.assign(smallest_member, smallest_member + sizeof smallest_member);
    ASSERT_TRUE(write_pack(path, {m}, 7, werr)) << werr;
    packfile pack;
    ASSERT_EQ(pack.open(path.c_str()), 1);
    bitmap b;
    error_text e;
    EXPECT_EQ(b.load_packed(pack, "one.img", &e.text), 1) << e.str();
    EXPECT_EQ(b.pixels[2], 0x00ABCDEFu);
    EXPECT_EQ(b.load_packed(pack, "two.img", &e.text), 0);
    EXPECT_EQ(e.str(), "Can not open file two.img from .pak file.\n");
    // every slot was given back
    for (int k = 0; k < pack_slot_count; k++) EXPECT_EQ(pack.open_member("one.img"), k);
    std::remove(path.c_str());
}

struct damaged_case {
    const char *what;
    std::vector<uint8_t> member;
};

std::vector<damaged_case> damaged_members() {
    const std::vector<uint8_t> good(smallest_member, smallest_member + sizeof smallest_member);
    std::vector<damaged_case> cases;
    cases.push_back({"shorter than its header", std::vector<uint8_t>(good.begin(), good.begin() + 11)});
    auto with = [&](int offset, uint32_t value) {
        std::vector<uint8_t> m = good;
        for (int k = 0; k < 4; k++) m[offset + k] = uint8_t(value >> (8 * k));
        return m;
    };
    cases.push_back({"width 0", with(0, 0)});
    cases.push_back({"height 0", with(4, 0)});
    cases.push_back({"width 2^24", with(0, 1u << 24)});
    cases.push_back({"height 2^31", with(4, 0x80000000u)});
    cases.push_back({"w x h x 4 past the cap", packed_member(8192, 8192, bits_to_bytes(field(0, 32)))});
    cases.push_back(
        {"w x h overflows 32 bits", packed_member(0x10000, 0x10000, bits_to_bytes(field(0, 32)))});
    cases.push_back({"L past the member's end", with(8, 10)});
    cases.push_back({"L of 4 GiB", with(8, 0xFFFFFFFFu)});
    cases.push_back({"palette count the stream cannot hold",
                     packed_member(1, 1, bits_to_bytes(field(0xFFFFFFFFu, 32) + field(0, 32)))});
    cases.push_back({"palette count one past the stream",
                     packed_member(1, 1, bits_to_bytes(field(2, 32) + field(0x112233, 24) + "1 0"))});
    cases.push_back(
        {"index at the palette count",
         packed_member(1, 1,
                       bits_to_bytes(field(1, 32) + field(0x112233, 24) + "1 0 " + field(1, 8) + "0"))});
    cases.push_back({"index past an empty palette",
                     packed_member(1, 1, bits_to_bytes(field(0, 32) + "1 0 " + field(0, 8) + "0"))});
    cases.push_back(
        {"24-bit index far past the palette",
         packed_member(1, 1,
                       bits_to_bytes(field(1, 32) + field(0, 24) + "1 1 1 " + field(0xFFFFFF, 24) + "0"))});
    cases.push_back({"stream ends before every pixel",
                     packed_member(4, 4, bits_to_bytes(field(0, 32) + "0 " + field(3, 6)))});
    cases.push_back(
        {"stream ends inside a pixel",
         packed_member(2, 1,
                       bits_to_bytes(field(1, 32) + field(0, 24) + "1 0 " + field(0, 8) + "0 1 0 000"))});
    cases.push_back({"empty stream", packed_member(1, 1, {})});
    return cases;
}

TEST(PackedImage, DamagedMembersFailWithTheReadMessage) {
    for (const damaged_case &c : damaged_members()) {
        SCOPED_TRACE(c.what);
        bitmap b;
        error_text e;
        EXPECT_EQ(b.load_packed_bytes(c.member.data(), c.member.size(), "bad.img", &e.text), 0);
        EXPECT_EQ(e.str(), "Can not read from file bad.img\n");
        EXPECT_EQ(b.pixels, nullptr);
    }
}

TEST(PackedImage, DamagedMembersFailThroughAPackToo) {
    const std::string path = temp_path("damaged.pak");
    std::vector<pack_member> members;
    const std::vector<damaged_case> cases = damaged_members();
    for (size_t k = 0; k < cases.size(); k++) {
        pack_member m;
        m.name = "bad" + std::to_string(k);
        m.data = cases[k].member;
        members.push_back(m);
    }
    std::string werr;
    ASSERT_TRUE(write_pack(path, members, 3, werr)) << werr;
    packfile pack;
    ASSERT_EQ(pack.open(path.c_str()), 1);
    for (size_t k = 0; k < cases.size(); k++) {
        SCOPED_TRACE(cases[k].what);
        bitmap b;
        error_text e;
        const std::string name = "bad" + std::to_string(k);
        EXPECT_EQ(b.load_packed(pack, name.c_str(), &e.text), 0);
        EXPECT_EQ(e.str(), "Can not read from file " + name + "\n");
    }
    for (int k = 0; k < pack_slot_count; k++) EXPECT_EQ(pack.open_member("bad0"), k);
    std::remove(path.c_str());
}

TEST(PackedImage, EveryTruncationAndRandomDamageLoadsOrFailsCleanly) {
    const std::vector<uint8_t> good = packed_member(4, 2, every_item_stream());
    for (size_t n = 0; n < good.size(); n++) {
        bitmap b;
        error_text e;
        // the header's L no longer fits, or the stream ends early: always refused
        EXPECT_EQ(b.load_packed_bytes(good.data(), int64_t(n), "cut.img", &e.text), 0) << n;
        EXPECT_EQ(e.str(), "Can not read from file cut.img\n");
    }
    std::mt19937 rng(2024);
    int loaded = 0;
    for (int round = 0; round < 3000; round++) {
        std::vector<uint8_t> m = good;
        const int flips = 1 + int(rng() % 4);
        for (int k = 0; k < flips; k++) m[rng() % m.size()] ^= uint8_t(1 << (rng() % 8));
        bitmap b;
        error_text e;
        if (b.load_packed_bytes(m.data(), int64_t(m.size()), "x.img", &e.text)) {
            loaded++;
            // whatever decoded is a whole image: every row record adds up to the width
            std::vector<uint32_t> px(size_t(b.width) * b.height);
            b.unpack_runs(px.data());
        } else {
            EXPECT_EQ(e.str(), "Can not read from file x.img\n");
        }
    }
    EXPECT_GT(loaded, 0);
}

TEST(RowRuns, PacksTheDocumentedRowsExactly) {
    const uint32_t T = 0xFF000000, P = 0x12345678, Q = 0x00ABCDEF;
    bitmap b;
    make_phase(b, 5, 2, {T, T, P, Q, T, T, T, T, T, T});
    // row 0: T T P Q T -> 6 words; row 1 fully transparent -> 2 words
    const std::vector<uint32_t> expect = {6, 0xFF000002, 0x12000002, P, Q, 0xFF000001, 2, 0xFF000005};
    EXPECT_EQ(std::vector<uint32_t>(b.pixels, b.pixels + expect.size()), expect);
    // literal pixels of differing alpha stay one run, tagged with the first pixel's top byte
    bitmap c;
    make_phase(c, 3, 1, {0xFE000001, 0x00000002, 0x80000003});
    EXPECT_EQ(std::vector<uint32_t>(c.pixels, c.pixels + 5),
              (std::vector<uint32_t>{5, 0xFE000003, 0xFE000001, 2, 0x80000003}));
}

TEST(RowRuns, PackThenUnpackKeepsEveryPixelOverRandomImages) {
    std::mt19937 rng(12345);
    const uint32_t alphas[] = {0x00, 0xFE, 0xFF, 0x80};
    for (int round = 0; round < 200; round++) {
        const int w = 1 + int(rng() % 40), h = 1 + int(rng() % 12);
        std::vector<uint32_t> px(size_t(w) * h);
        for (uint32_t &p : px) p = (alphas[rng() % 4] << 24) | (rng() & 0xFFFFFF);
        bitmap b;
        make_phase(b, w, h, px);
        std::vector<uint32_t> expect = px;
        for (uint32_t &p : expect)
            if ((p >> 24) == 0xFF) p = 0xFF000000; // colour bits of transparent pixels are lost
        ASSERT_EQ(unpacked(b), expect) << "round " << round << " " << w << "x" << h;
    }
}

// What an image keeps, its row-run words and its mask, is bounded by max_image_kept_bytes as its
// pixels are by max_image_bytes, with the same message. A transparent image one pixel wide keeps
// 2 words and a mask byte per row: 9 bytes.
TEST(RowRuns, TheKeptFormIsBoundedLikeThePixels) {
    const int64_t tallest = max_image_kept_bytes / 9;
    const struct {
        const char *what;
        int64_t height;
        int loads; // 1 when it loads
    } cases[] = {
        // a 229 KB member of 64 MiB pixels whose rows would keep 144 MiB: refused by its header
        {"1 x 16777215", (1 << 24) - 1, 0},
        {"one row past the bound", tallest + 1, 0},
        {"the tallest kept", tallest, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(image_size_valid(1, c.height), c.loads == 1);
        const std::vector<uint8_t> member = fuzz_transparent_member(1, int(c.height));
        bitmap b;
        error_text e;
        EXPECT_EQ(b.load_packed_bytes(member.data(), int64_t(member.size()), "tall.img", &e.text), c.loads);
        EXPECT_EQ(e.str(), c.loads ? "" : "Can not read from file tall.img\n");
        EXPECT_EQ(b.kept_bytes(), c.loads ? c.height * 9 : 0);
        EXPECT_LE(b.kept_bytes(), max_image_kept_bytes);
    }
    // Pixels that alternate between transparent and not take 3 words per 2 pixels and a row
    // 25092 bytes with its mask: 4096 x 3400 fits the pixel bound (53 MiB) but its row runs would
    // not (81.4 MiB). The bitmap keeps its raw pixels.
    bitmap alternating;
    ASSERT_EQ(alternating.create(4096, 3400, 0), 1);
    for (int64_t k = 0; k < int64_t(4096) * 3400; ++k)
        alternating.pixels[k] = k & 1 ? 0x00123456 : transparent_pixel;
    const uint32_t *raw = alternating.pixels;
    EXPECT_EQ(alternating.pack_runs(), 0);
    EXPECT_EQ(alternating.pixels, raw);
    EXPECT_EQ(alternating.runs, 0);
    // 3300 rows of them pack
    bitmap fits;
    ASSERT_EQ(fits.create(4096, 3300, 0), 1);
    for (int64_t k = 0; k < int64_t(4096) * 3300; ++k)
        fits.pixels[k] = k & 1 ? 0x00123456 : transparent_pixel;
    EXPECT_EQ(fits.pack_runs(), 1);
    EXPECT_EQ(fits.kept_bytes(), int64_t(3300) * (1 + 3 * 2048) * 4 + int64_t(3300) * 512);
    // The largest opaque square of the pixel bound keeps its 64 MiB of pixels, its row records
    // and its mask: 66 MiB, within the bound.
    bitmap square;
    ASSERT_EQ(square.create(4096, 4096, 0), 1);
    for (int64_t k = 0; k < int64_t(4096) * 4096; ++k) square.pixels[k] = 0x00123456;
    EXPECT_TRUE(image_size_valid(4096, 4096));
    EXPECT_EQ(square.pack_runs(), 1);
    EXPECT_EQ(square.kept_bytes(), int64_t(4096) * (2 + 4096) * 4 + int64_t(4096) * 512);
}

TEST(Mask, WidthTenUsesTwoBytesAndTheThresholdIsF0) {
    std::vector<uint32_t> px(20, 0x00000000);
    px[3] = 0xEF000000;      // row 0, column 3: below 0xF0, set
    px[4] = 0xF0000000;      // row 0, column 4: clear
    px[10 + 9] = 0xFF000000; // row 1, column 9: clear
    bitmap b;
    b.create(10, 2, 0);
    std::memcpy(b.pixels, px.data(), px.size() * 4);
    b.build_mask();
    EXPECT_EQ(b.mask_stride(), 2);
    EXPECT_EQ(b.mask[0], 0xEF); // all but column 4
    EXPECT_EQ(b.mask[1], 0x03); // columns 8, 9; bits 2-7 clear
    EXPECT_EQ(b.mask[2], 0xFF);
    EXPECT_EQ(b.mask[3], 0x01); // column 9 transparent
}

TEST(Scale, FourByFourByHalfAveragesEachTwoByTwoBlock) {
    std::vector<uint32_t> px(16);
    for (int k = 0; k < 16; k++) px[k] = uint32_t(k * 10) | (uint32_t(k) << 8);
    bitmap b;
    make_phase(b, 4, 4, px);
    ASSERT_EQ(b.scale(0.5), 1);
    ASSERT_EQ(b.width, 2);
    ASSERT_EQ(b.height, 2);
    const std::vector<uint32_t> out = unpacked(b);
    // output (0,0) = mean of source (0,0),(1,0),(0,1),(1,1): blue (0+10+40+50)/4, green (0+1+4+5)/4
    EXPECT_EQ(out[0] & 0xFF, 25u);
    EXPECT_EQ((out[0] >> 8) & 0xFF, 2u);
    // output (1,1) = mean of (2,2),(3,2),(2,3),(3,3): blue (100+110+140+150)/4
    EXPECT_EQ(out[3] & 0xFF, 125u);
}

TEST(Scale, EverySideStaysAtLeastOnePixel) {
    struct row {
        int w, h;
        double f;
        int nw, nh;
    };
    const row rows[] = {{1, 1, 0.8, 1, 1},  {1, 1, 0.64, 1, 1},      {1, 1, 0.5, 1, 1},
                        {1, 9, 0.5, 1, 4},  {9, 1, 0.64, 5, 1},      {64, 64, 0.5, 32, 32},
                        {10, 3, 0.8, 8, 2}, {100, 50, 0.64, 64, 32}, {3, 3, 1.0, 3, 3},
                        {2, 2, 2.0, 4, 4}};
    for (const row &r : rows) {
        SCOPED_TRACE(std::to_string(r.w) + "x" + std::to_string(r.h) + " by " + std::to_string(r.f));
        bitmap b;
        make_phase(b, r.w, r.h, std::vector<uint32_t>(size_t(r.w) * r.h, 0x00404040));
        ASSERT_EQ(b.scale(r.f), 1);
        EXPECT_EQ(b.width, r.nw);
        EXPECT_EQ(b.height, r.nh);
        // a uniform opaque image stays uniform and fully masked
        for (uint32_t p : unpacked(b)) EXPECT_EQ(p, 0x00404040u);
        EXPECT_EQ(b.mask[0] & 1, 1);
    }
}

TEST(Scale, RefusesFactorsThatGiveNoImage) {
    for (double f : {0.0, -0.5, 1e-9}) {
        bitmap b;
        make_phase(b, 4, 4, std::vector<uint32_t>(16, 0));
        EXPECT_EQ(b.scale(f), 0) << f;
        EXPECT_EQ(b.width, 4); // left as it was
        EXPECT_EQ(unpacked(b), std::vector<uint32_t>(16, 0));
    }
}

TEST(Scale, FactorOneIsNotTheIdentity) {
    // the first sample sits half a pixel in: (x, y) becomes the mean of its 2x2 block,
    // the last column and row using their own pixels
    bitmap b;
    make_phase(b, 2, 1, {0x00000000, 0x00000064});
    ASSERT_EQ(b.scale(1.0), 1);
    const std::vector<uint32_t> out = unpacked(b);
    EXPECT_EQ(out[0], 0x00000032u);
    EXPECT_EQ(out[1], 0x00000064u);
}

TEST(RawFiles, SaveUnpacksARowRunBitmapAndLoadReadsItBack) {
    const std::string path = temp_path("image.raw");
    const uint32_t T = 0xFF000000;
    const std::vector<uint32_t> px = {T, 0x00112233, T, T, T, T, 0x7F445566, 0x00778899};
    bitmap b;
    make_phase(b, 4, 2, px);
    error_text e;
    ASSERT_EQ(b.save_raw(path.c_str(), &e.text), 1) << e.str();
    ASSERT_TRUE(file_exists(path));
    EXPECT_EQ(read_file(path).size(), 8u + 8 * 4); // the whole raw image, not the shorter run array
    bitmap c;
    ASSERT_EQ(c.load_raw(path.c_str(), &e.text), 1) << e.str();
    EXPECT_EQ(unpacked(c), px);
    std::remove(path.c_str());
}

TEST(RawFiles, DamagedOrMissingFilesFailWithTheirMessage) {
    const std::string path = temp_path("bad.raw");
    struct row {
        const char *what;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> huge, short_pixels, zero;
    put32(huge, 1u << 24);
    put32(huge, 1);
    put32(short_pixels, 2);
    put32(short_pixels, 2);
    put32(short_pixels, 0);
    put32(zero, 0);
    put32(zero, 5);
    const row rows[] = {{"short header", {1, 0, 0}},
                        {"width 2^24", huge},
                        {"pixels missing", short_pixels},
                        {"width 0", zero}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        write_file(path, std::string(r.bytes.begin(), r.bytes.end()));
        bitmap b;
        error_text e;
        EXPECT_EQ(b.load_raw(path.c_str(), &e.text), 0);
        EXPECT_EQ(e.str(), "Can not read from file " + path + "\n");
    }
    std::remove(path.c_str());
    bitmap b;
    error_text e;
    EXPECT_EQ(b.load_raw(path.c_str(), &e.text), 0);
    EXPECT_EQ(e.str(), "Can not open file " + path + "\n");
    EXPECT_EQ(b.save_raw("/nonexistent-folder/x.raw", &e.text), 0);
    EXPECT_EQ(e.str(), "Can not open file " + path + "\nCan not open file /nonexistent-folder/x.raw\n");
}

TEST(BitmapRecord, ReleaseOfAWrappedBitmapFreesNothingAndKeepsTheSize) {
    uint32_t mine[6] = {1, 2, 3, 4, 5, 6};
    bitmap b;
    b.wrap(mine, 3, 2);
    EXPECT_EQ(b.external, 1);
    b.release();
    EXPECT_EQ(b.external, 0);
    EXPECT_EQ(b.pixels, nullptr);
    EXPECT_EQ(b.width, 3);
    EXPECT_EQ(b.height, 2);
    EXPECT_EQ(mine[5], 6u);
    bitmap a;
    ASSERT_EQ(a.create(5, 3, 1), 1);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a.pixels) % 32, 0u);
    EXPECT_EQ(a.pixels,
              reinterpret_cast<uint32_t *>((reinterpret_cast<uintptr_t>(a.raw) & ~uintptr_t(31)) + 32));
    a.pixels[14] = 7; // the last word lies inside the block
}

TEST(BitBuffer, ReadsAndWritesInThePackedStreamOrder) {
    uint8_t bytes[3] = {0x00, 0x00, 0x00};
    bit_buffer w;
    w.attach(bytes, 3);
    w.write_bits(0x5, 3);    // bits 0..2: 1 0 1
    w.write_bits(0xABC, 12); // crosses a byte
    // stream bits 0-14: 1 0 1, then 1010 1011 1100
    EXPECT_EQ(bytes[0], 0xAD);
    EXPECT_EQ(bytes[1], 0x1E);
    bit_buffer r;
    r.attach(bytes, 3);
    EXPECT_EQ(r.read_bits(3), 0x5u);
    EXPECT_EQ(r.read_bits(12), 0xABCu);
    EXPECT_EQ(r.read_bits(0), 0u);
    EXPECT_EQ(r.overrun, 0);
    EXPECT_EQ(r.read_bits(9), 0u); // 9 bits remain, all zero
    EXPECT_EQ(r.overrun, 0);
    EXPECT_EQ(r.read_bits(1), 0u);
    EXPECT_EQ(r.overrun, 1);
    // writing clears bits in place as well as setting them
    w.attach(bytes, 3);
    w.write_bits(0, 8);
    EXPECT_EQ(bytes[0], 0);
    bit_buffer a;
    ASSERT_EQ(a.allocate(17), 1);
    EXPECT_EQ(a.size, 3);
}

TEST(LzDecompress, DecodesLiteralsAndOverlappingMatches) {
    // S = 20: 16 literals "ABCDEFGHIJKLMNOP", literal 'Q', then a match of distance 1 and length 3
    std::string s = field(20, 32);
    for (char c = 'A'; c <= 'P'; c++) s += field(uint8_t(c), 8);
    s += "0 " + field('Q', 8) + "1 0 " + field(1, 6) + "0 " + field(3, 6);
    const std::vector<uint8_t> in = bits_to_bytes(s);
    uint8_t *out = nullptr;
    int32_t length = 0;
    ASSERT_EQ(lz_decompress(in.data(), int32_t(in.size()), &out, &length), 20);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(out), 20), "ABCDEFGHIJKLMNOPQQQQ");
    delete[] out;
}

TEST(LzDecompress, RefusesDamagedStreams) {
    std::string head = field(20, 32);
    for (int k = 0; k < 16; k++) head += field('x', 8);
    struct row {
        const char *what;
        std::string bits;
    };
    const row rows[] = {
        {"distance before the output's start", head + "1 1 " + field(17, 12) + "0 " + field(2, 6)},
        {"distance 0", head + "1 0 " + field(0, 6) + "0 " + field(2, 6)},
        {"match past S", head + "1 0 " + field(1, 6) + "0 " + field(5, 6)},
        {"input ends early", head + "0 " + field('y', 8)},
        {"S above the limit", field(0x7FFFFFFF, 32)},
        {"no length at all", "0101"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        const std::vector<uint8_t> in = bits_to_bytes(r.bits);
        uint8_t *out = reinterpret_cast<uint8_t *>(1);
        EXPECT_EQ(lz_decompress(in.data(), int32_t(in.size()), &out, nullptr), -1);
        EXPECT_EQ(out, nullptr);
    }
}

} // namespace
