// Charset blocks: the cell grid, glyph widths, text width and drawing, and damaged blocks.
#include "game/charset.h"
#include "render/software_screen.h"
#include "tests/game/content_pack.h"
#include "tests/support/recording_screen.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// A W x H font image for a grid of `cells` cells in rows of 6: each cell's top-left pixel holds
// the marker 0x00100000 | n for the n-th cell, and ink[n] adds a pixel in column ink[n], row 1.
std::vector<uint8_t> grid_image(int W, int H, int cells, const std::map<int, int> &ink = {}) {
    std::vector<uint32_t> px(size_t(W) * H, 0xFF000000);
    const int rows = (cells + 5) / 6;
    for (int n = 0; n < cells; n++) {
        const int x0 = W * (n % 6) / 6, y0 = H * (n / 6) / rows;
        px[size_t(y0) * W + x0] = 0x00100000u | uint32_t(n);
        auto it = ink.find(n);
        if (it != ink.end()) px[size_t(y0 + 1) * W + x0 + it->second] = 0x00FFFFFF;
    }
    return encode_image(W, H, px);
}

uint32_t glyph_pixel(const charset &c, int code, int x, int y) {
    const bitmap *g = sprite_phase(&c, code - 32);
    if (!g) return 0xDEADDEAD;
    return unpacked(*g)[size_t(y) * g->width + x];
}

// The font of capitals and digits: runs 65-90 and 48-57, 36 cells of 16 x 10 in a 100 x 60 image.
// "A" (cell 0) has ink to column 9, "B" (cell 1) to column 5, "M" (cell 12) to column 11.
struct capitals {
    content_pack fixture;
    charset font;
    error_text e;
    int result;
    explicit capitals(double scale = 1.0, const std::string &runs = "run 65 90\nrun 48 57\n")
        : fixture("start_charset\n" + runs + "bitmap font.img\nend_charset\nnext",
                  {{"font.img", grid_image(100, 60, 36, {{0, 9}, {1, 5}, {12, 11}})}}) {
        result = font.load(scale, fixture.pack, *fixture.stream, &e.text);
    }
};

TEST(CharsetGrid, CellsFollowTheRunsInRowsOfSix) {
    capitals c;
    ASSERT_EQ(c.result, 1) << c.e.str();
    EXPECT_EQ(c.fixture.next_word(), "next");
    // "A" is cell (0, 0), "G" cell (0, 1), "0" cell (2, 4): the 26 letters come first
    EXPECT_EQ(glyph_pixel(c.font, 'A', 0, 0), 0x00100000u | 0);
    EXPECT_EQ(glyph_pixel(c.font, 'G', 0, 0), 0x00100000u | 6);
    EXPECT_EQ(glyph_pixel(c.font, '0', 0, 0), 0x00100000u | 26);
    EXPECT_EQ(glyph_pixel(c.font, '9', 0, 0), 0x00100000u | 35);
    // cells start at x = 0, 16, 33, 50, 66, 83 (not at multiples of 16): every marker is found
    // at the cut glyph's own top-left pixel
    for (int n = 0; n < 26; n++)
        EXPECT_EQ(glyph_pixel(c.font, 'A' + n, 0, 0), 0x00100000u | uint32_t(n)) << n;
    const bitmap *a = sprite_phase(&c.font, 'A' - 32);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->width, 16);
    EXPECT_EQ(a->height, 10);
    EXPECT_EQ(c.font.height(), 10);
    EXPECT_EQ(sprite_phase(&c.font, 'a' - 32), nullptr);
    EXPECT_EQ(sprite_phase(&c.font, ' ' - 32), nullptr);
}

TEST(CharsetGrid, WidthsAndTextWidth) {
    capitals c;
    ASSERT_EQ(c.result, 1) << c.e.str();
    EXPECT_EQ(c.font.widths['A' - 32], 9);
    EXPECT_EQ(c.font.widths['B' - 32], 5);
    EXPECT_EQ(c.font.widths['M' - 32], 11);
    EXPECT_EQ(c.font.widths['C' - 32], 0); // only the marker in column 0
    struct row {
        const char *text;
        int width;
    };
    const row rows[] = {{"A", 11},  {"A B", 11 + 11 + 7}, {"a", 11}, {"\xC8", 11}, {"", 0},
                        {"\t", 11}, {"AB", 18},           {"C", 2},  {"ab", 22}};
    for (const row &r : rows) EXPECT_EQ(c.font.text_width(r.text), r.width) << r.text;
}

TEST(CharsetGrid, ScalingResamplesGlyphsAndTruncatesWidths) {
    capitals c(0.5);
    ASSERT_EQ(c.result, 1) << c.e.str();
    const bitmap *a = sprite_phase(&c.font, 'A' - 32);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->width, 8);
    EXPECT_EQ(a->height, 5);
    EXPECT_EQ(c.font.widths['A' - 32], 4); // trunc(9 x 0.5)
    EXPECT_EQ(c.font.widths['M' - 32], 5); // trunc(11 x 0.5)
    EXPECT_EQ(c.font.text_width("a"), 5);  // a missing glyph stays as wide as "M"
    EXPECT_EQ(sprite_phase(&c.font, 'a' - 32), nullptr);
}

TEST(CharsetGrid, DrawTextAdvancesByWidthPlusTwo) {
    capitals c;
    ASSERT_EQ(c.result, 1) << c.e.str();
    guarded_frame gf(40, 12, 0x00000000);
    software_screen scr;
    scr.frame.wrap(gf.pixels(), 40, 12);
    c.font.draw_text("AaB", scr, 1, 2, 0);
    // "A" at x = 1, "a" (not cut) advances by width("M") = 11 and draws nothing, "B" at 1 + 11 + 11
    EXPECT_EQ(gf.pixels()[2 * 40 + 1], 0x00100000u | 0);
    EXPECT_EQ(gf.pixels()[3 * 40 + 1 + 9], 0x00FFFFFFu);
    EXPECT_EQ(gf.pixels()[2 * 40 + 23], 0x00100000u | 1);
    int drawn = 0;
    for (int k = 0; k < 40 * 12; k++) drawn += gf.pixels()[k] != 0;
    EXPECT_EQ(drawn, 4); // two markers and two ink pixels
    // an added alpha of 255 draws nothing
    guarded_frame none(40, 12, 0);
    scr.frame.wrap(none.pixels(), 40, 12);
    c.font.draw_text("AB", scr, 0, 0, 255);
    EXPECT_EQ(none.block, guarded_frame(40, 12, 0).block);
}

TEST(CharsetGrid, DrawTextUsesTheTranslucentOperationPerCutGlyph) {
    capitals c;
    ASSERT_EQ(c.result, 1) << c.e.str();
    recording_screen rec;
    c.font.draw_text("A 0\xC8M", rec, 10, 20, 77);
    ASSERT_EQ(rec.calls.size(), 3u);
    for (const recorded_call &call : rec.calls) {
        EXPECT_EQ(call.op, "draw_sprite_translucent");
        EXPECT_EQ(call.s, &c.font);
        EXPECT_EQ(call.args[1], 20);
        EXPECT_EQ(call.args[2], 77);
    }
    // "A" at 10; the blank adds width("M") = 11; "0" (width 0) at 10 + 11 + 11; 0xC8 counts as a
    // blank; "M" at 32 + 2 + 11
    EXPECT_EQ(rec.calls[0].phase, 'A' - 32);
    EXPECT_EQ(rec.calls[0].args[0], 10);
    EXPECT_EQ(rec.calls[1].phase, '0' - 32);
    EXPECT_EQ(rec.calls[1].args[0], 32);
    EXPECT_EQ(rec.calls[2].phase, 'M' - 32);
    EXPECT_EQ(rec.calls[2].args[0], 45);
}

TEST(CharsetGrid, EveryCodeWalkedTakesItsCell) {
    struct row {
        const char *what, *runs;
        int cells;
        char probe; // a code whose glyph must carry cell `cell`'s marker
        int cell;
    };
    const row rows[] = {
        {"a reversed run counts nothing", "run 90 65\nrun 65 70\n", 6, 'A', 0},
        {"a reversed run between valid ones", "run 65 66\nrun 80 70\nrun 67 68\n", 4, 'C', 2},
        {"codes below 32 keep their cells", "run 28 40\n", 13, '!', 5},
        // codes outside 0..255 take their cells too, so the runs after them keep theirs
        {"codes below 0 take their cells", "run -5 34\n", 40, '"', 39},
        {"codes past 255 take their cells", "run 250 300\nrun 65 65\n", 52, 'A', 51},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        content_pack fixture(std::string("start_charset\n") + r.runs + "bitmap f.img\nend_charset\n",
                             {{"f.img", grid_image(60, 30, r.cells)}});
        charset font;
        error_text e;
        ASSERT_EQ(font.load(1.0, fixture.pack, *fixture.stream, &e.text), 1) << e.str();
        EXPECT_EQ(glyph_pixel(font, r.probe, 0, 0), 0x00100000u | uint32_t(r.cell));
    }
}

// Runs whose codes all lie outside 32..255 load a charset without glyphs; it draws nothing.
TEST(CharsetBlock, RunsOutsideTheGlyphsLoadNoGlyph) {
    for (const char *runs : {"run 300 400", "run -9 -1", "run 0 31"}) {
        SCOPED_TRACE(runs);
        content_pack fixture(std::string("start_charset ") + runs + " bitmap f.img end_charset",
                             {{"f.img", grid_image(60, 300, 101)}});
        charset font;
        error_text e;
        ASSERT_EQ(font.load(1.0, fixture.pack, *fixture.stream, &e.text), 1) << e.str();
        for (int k = 0; k < charset_glyph_count; k++) EXPECT_EQ(sprite_phase(&font, k), nullptr);
        EXPECT_EQ(font.text_width("AB"), 0);
        EXPECT_EQ(font.height(), 0);
    }
}

TEST(CharsetBlock, DamagedBlocksFailWithTheirMessage) {
    struct row {
        const char *what, *block, *message;
    };
    const row rows[] = {
        {"only a reversed run", "run 70 65 bitmap f.img end_charset", "Charset load failed.\n"},
        {"runs but no bitmap", "run 65 90 end_charset", "Charset load failed.\n"},
        {"a bitmap but no run", "bitmap f.img end_charset", "Charset load failed.\n"},
        {"missing member", "run 65 90 bitmap gone.img end_charset",
         "Can not open file gone.img from .pak file.\nCharset load failed.\n"},
        {"damaged member", "run 65 90 bitmap bad.img end_charset",
         "Can not read from file bad.img\nCharset load failed.\n"},
        {"no end_charset", "run 65 90 bitmap f.img", "Charset load failed.\n"},
        {"image narrower than six cells", "run 65 90 bitmap narrow.img end_charset",
         "Charset load failed.\n"},
        {"more rows than the image has pixels",
         "run 0 255 run 0 255 run 0 255 run 0 255 run 0 255 run 0 255 bitmap f.img end_charset",
         "Charset load failed.\n"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        content_pack fixture(std::string("start_charset ") + r.block,
                             {{"f.img", grid_image(60, 30, 36)},
                              {"narrow.img", solid_image(5, 40)},
                              {"bad.img", packed_member(1, 1, bits_to_bytes(field(5, 32)))}});
        charset font;
        error_text e;
        EXPECT_EQ(font.load(1.0, fixture.pack, *fixture.stream, &e.text), 0);
        EXPECT_EQ(e.str(), r.message);
        for (int k = 0; k < charset_glyph_count; k++) EXPECT_EQ(sprite_phase(&font, k), nullptr);
    }
}

} // namespace
