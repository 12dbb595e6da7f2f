// The background scroll layer against a picture worked out here from the tile rows alone: at
// integer position p, screen row r shows world line u = p - r, which lies in tile row
// k = ceil(u / T) at tile line k x T - u. Each tile is a solid picture whose red channel names
// the tile, green its column and blue its line, so any misplaced row, band or mirror shows.
#include "render/scroll_layer.h"

#include "game/sprite.h"
#include "image_fixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

int floor_div(int a, int b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

struct tile_level {
    int W, H, T;
    int cols, lowest, highest;
    std::vector<std::unique_ptr<sprite>> owned;
    std::vector<sprite *> list; // null-terminated
    std::vector<tile_entry> entries;
    tile_rows rows;

    // Rows lowest..highest, listed row by row, each row cols tiles wide; tile (x, y) is phase
    // id - 1 of sprite 0 with id = (y - lowest) x cols + x + 1.
    tile_level(int w, int h, int t, int lo, int hi)
        : W(w), H(h), T(t), cols((w + t - 1) / t), lowest(lo), highest(hi) {
        owned.emplace_back(new sprite);
        sprite &s = *owned.back();
        const int tiles = (hi - lo + 1) * cols;
        EXPECT_LE(tiles, 255);
        s.allocate_phases(tiles);
        for (int y = lo; y <= hi; y++)
            for (int x = 0; x < cols; x++) {
                const int id = id_of(x, y);
                std::vector<uint32_t> px(size_t(t) * t);
                for (int line = 0; line < t; line++)
                    for (int c = 0; c < t; c++) px[size_t(line) * t + c] = colour(id, c, line);
                make_phase(s.phases[id - 1], t, t, px);
                entries.push_back({x, y, 0, id - 1});
            }
        list = {&s, nullptr};
        rows.entries = entries.data();
        rows.number_count = int32_t(entries.size() * 4);
    }
    ~tile_level() { rows.entries = nullptr; }

    int id_of(int x, int y) const { return (y - lowest) * cols + x + 1; }
    static uint32_t colour(int id, int c, int line) {
        return uint32_t(id) << 16 | uint32_t(c) << 8 | uint32_t(line);
    }
    scroll_source source() const { return {&rows, list.data()}; }

    // What screen row r shows at integer position p.
    uint32_t expected(int p, int r, int col) const {
        const int u = p - r;
        const int k = floor_div(u + T - 1, T);
        const int line = k * T - u;
        if (k < lowest || k > highest) return 0;
        return colour(id_of(col / T, k), col % T, line);
    }
};

uint32_t smooth_mix(uint32_t p, uint32_t q, int f) {
    const int g = 255 - f;
    uint32_t out = 0;
    for (int ch = 0; ch < 3; ch++) {
        const uint32_t a = (p >> (8 * ch)) & 255, b = (q >> (8 * ch)) & 255;
        out |= ((b * g + a * f) >> 8) << (8 * ch);
    }
    return out;
}

// A software screen that also keeps a copy of every band it was handed.
class capturing_screen : public software_screen {
  public:
    struct band {
        std::vector<uint32_t> pixels;
        int width, rows;
        const uint32_t *from;
    };
    std::vector<band> uploads;
    void upload_background_rows(const uint32_t *pixels, int width, int rows) override {
        band b;
        b.width = width;
        b.rows = rows;
        b.from = pixels;
        if (pixels) b.pixels.assign(pixels, pixels + size_t(width) * rows);
        uploads.push_back(std::move(b));
    }
};

struct scale_case {
    double scale;
    int W, H, T;
};
const scale_case scales[] = {
    {1.0, 800, 600, 128}, {0.8, 640, 480, 102}, {0.64, 512, 384, 81}, {0.5, 400, 300, 64}};

// Compares one whole window with the worked-out picture; returns the first difference.
::testing::AssertionResult window_matches(const tile_level &lv, const software_screen &scr, int position,
                                          int smooth) {
    const int p = position >> 8, f = position & 255;
    for (int r = 0; r < lv.H; r++)
        for (int c = 0; c < lv.W; c++) {
            uint32_t want = lv.expected(p, r, c);
            if (smooth) want = smooth_mix(want, lv.expected(p, r + 1, c), f);
            const uint32_t got = scr.frame.pixels[size_t(r) * lv.W + c];
            if (got != want)
                return ::testing::AssertionFailure()
                       << "position " << position << " (p " << p << ") row " << r << " column " << c
                       << ": got " << std::hex << got << " want " << want;
        }
    return ::testing::AssertionSuccess();
}

} // namespace

TEST(ScrollLayer, StripGeometryAtEachScale) {
    // n = 5 at every supported resolution: the screen height rounded up to whole tiles.
    const int covers[] = {640, 510, 405, 320};
    const int speeds[] = {256, 204, 163, 128};
    for (int i = 0; i < 4; i++) {
        const scale_case &s = scales[i];
        software_screen target;
        target.init(s.W, s.H);
        scroll_layer layer;
        ASSERT_EQ(layer.init(target, s.T, s.scale), 1);
        EXPECT_EQ(layer.cover_height, covers[i]) << s.scale;
        EXPECT_EQ(layer.wrap_period, covers[i] + s.T) << s.scale;
        EXPECT_EQ(layer.strip_rows(), 2 * covers[i] + s.T) << s.scale;
        EXPECT_EQ(layer.canvas.frame.width, s.W);
        EXPECT_EQ(layer.speed, speeds[i]) << s.scale;
    }
}

TEST(ScrollLayer, RedrawAllUploadsEveryBandLowestFirst) {
    tile_level lv(800, 600, 128, -4, 1);
    capturing_screen target;
    target.init(800, 600);
    scroll_layer layer;
    ASSERT_EQ(layer.init(target, 128, 1.0), 1);
    layer.redraw_all(target, lv.source());
    ASSERT_EQ(target.uploads.size(), 6u);
    // Bands at strip rows 1280, 1152, ... 640 hold rows -4, -3, ... 1.
    for (int i = 0; i < 6; i++) {
        const auto &b = target.uploads[i];
        EXPECT_EQ(b.from, layer.strip_row(1280 - 128 * i));
        EXPECT_EQ(b.width, 800);
        EXPECT_EQ(b.rows, 128);
        const int row = -4 + i;
        for (int line = 0; line < 128; line += 37)
            for (int c = 0; c < 800; c += 53)
                ASSERT_EQ(b.pixels[size_t(line) * 800 + c],
                          tile_level::colour(lv.id_of(c / 128, row), c % 128, line))
                    << "band " << i << " line " << line << " column " << c;
    }
}

TEST(ScrollLayer, ThreeWrapPeriodsMatchTheTileRowsAtEveryScale) {
    for (const scale_case &s : scales) {
        for (int smooth = 0; smooth <= 1; smooth++) {
            SCOPED_TRACE(testing::Message() << "scale " << s.scale << " smooth " << smooth);
            software_screen probe;
            probe.init(s.W, s.H);
            scroll_layer layer;
            ASSERT_EQ(layer.init(probe, s.T, s.scale), 1);
            const int periods = 3 * layer.wrap_period;
            tile_level lv(s.W, s.H, s.T, -layer.cover_height / s.T, periods / s.T + 2);
            capturing_screen target;
            target.init(s.W, s.H);
            layer.redraw_all(target, lv.source());
            const size_t first_uploads = target.uploads.size();
            int frames = 0;
            while ((layer.position >> 8) <= periods) {
                layer.draw(target, smooth);
                // Every frame near a band boundary, near the wrap and a spread of the others.
                const int p = layer.position >> 8;
                if (p % s.T < 2 || p % s.T == s.T - 1 || p % layer.wrap_period < 2 || frames % 23 == 0) {
                    ASSERT_TRUE(window_matches(lv, target, layer.position, smooth));
                }
                layer.advance(target, lv.source());
                ++frames;
            }
            // One new band for every T pixels scrolled, each holding the row just above the view.
            const size_t rows_drawn = target.uploads.size() - first_uploads;
            EXPECT_EQ(rows_drawn, size_t(((layer.position >> 8)) / s.T));
            for (size_t i = first_uploads; i < target.uploads.size(); i++) {
                const int row = int(i - first_uploads) + 2;
                const auto &b = target.uploads[i];
                ASSERT_EQ(b.rows, s.T);
                ASSERT_EQ(b.pixels[0], tile_level::colour(lv.id_of(0, row), 0, 0)) << "upload " << i;
                ASSERT_EQ(b.pixels[size_t(s.T - 1) * s.W + s.W - 1],
                          tile_level::colour(lv.id_of((s.W - 1) / s.T, row), (s.W - 1) % s.T, s.T - 1));
            }
        }
    }
}

TEST(ScrollLayer, AScreenAWholeNumberOfTilesHighKeepsItsSmoothingRow) {
    // 256 rows of 64-pixel tiles: the window's extra row would fall past a strip of
    // ceil(H / T) tiles; the layer makes room for it.
    software_screen target;
    target.init(192, 256);
    scroll_layer layer;
    ASSERT_EQ(layer.init(target, 64, 0.3), 1); // 76/256 of a pixel a frame: every fraction
    EXPECT_GT(layer.cover_height, 256);
    tile_level lv(192, 256, 64, -layer.cover_height / 64, 3 * layer.wrap_period / 64 + 2);
    layer.redraw_all(target, lv.source());
    while ((layer.position >> 8) <= 3 * layer.wrap_period) {
        layer.draw(target, 1);
        ASSERT_TRUE(window_matches(lv, target, layer.position, 1));
        layer.advance(target, lv.source());
    }
}

TEST(ScrollLayer, EmptyAndSparseLevelsScrollABlackBackground) {
    struct sparse_case {
        const char *what;
        std::vector<tile_entry> tiles;
    };
    sprite tile;
    make_sprite(tile, 64, 64, std::vector<uint32_t>(64 * 64, 0x00123456));
    sprite *list[] = {&tile, nullptr};
    const sparse_case cases[] = {
        {"no tiles", {}},
        {"rows far apart", {{0, 40, 0, 0}, {1, 9000, 0, 0}, {2, -9000, 0, 0}}},
        {"a frame past the sprite", {{0, 0, 0, 1}, {1, 0, 0, -1}}},
        {"a sprite index past the list", {{0, 0, 1, 0}, {1, 0, -1, 0}}},
        {"columns far off the strip", {{-2000000000, 0, 0, 0}, {2000000000, 0, 0, 0}, {7, 0, 0, 0}}},
    };
    for (const sparse_case &sc : cases) {
        SCOPED_TRACE(sc.what);
        std::vector<tile_entry> entries = sc.tiles;
        tile_rows rows;
        rows.entries = entries.empty() ? nullptr : entries.data();
        rows.number_count = int32_t(entries.size() * 4);
        software_screen target;
        target.init(400, 300);
        std::memset(target.frame.pixels, 0x7F, size_t(400) * 300 * 4);
        scroll_layer layer;
        ASSERT_EQ(layer.init(target, 64, 0.5), 1);
        layer.redraw_all(target, {&rows, list});
        for (int frame = 0; frame < 3 * layer.wrap_period * 2; frame++) {
            layer.advance(target, {&rows, list});
            layer.draw(target, frame & 1);
        }
        for (int k = 0; k < 400 * 300; k++) ASSERT_EQ(target.frame.pixels[k], 0u) << k;
        rows.entries = nullptr;
    }
}

TEST(ScrollLayer, ARowOfTilesIsFoundOnlyWhereItStandsTogether) {
    std::vector<tile_entry> e = {{0, 3, 0, 0}, {1, 3, 0, 0}, {0, 4, 0, 0}, {2, 3, 0, 0}};
    tile_rows rows;
    rows.entries = e.data();
    rows.number_count = 16;
    struct {
        int row, count, first;
    } const cases[] = {{3, 2, 0}, {4, 1, 2}, {5, 0, -1}};
    for (const auto &c : cases) {
        int first = -1;
        EXPECT_EQ(rows.find_row(c.row, &first), c.count) << c.row;
        EXPECT_EQ(first, c.first) << c.row;
    }
    rows.entries = nullptr;
    rows.number_count = 0;
    int first = -1;
    EXPECT_EQ(rows.find_row(3, &first), 0);
}

TEST(ScrollLayer, WithoutAStripTheScreenGetsBlackAndNothingIsRead) {
    software_screen target;
    target.init(200, 100);
    std::memset(target.frame.pixels, 0x55, size_t(200) * 100 * 4);
    scroll_layer layer;
    EXPECT_EQ(layer.init(target, 0, 1.0), 0); // tile size 0: no strip
    layer.redraw_all(target, {});
    layer.advance(target, {});
    layer.draw(target, 1);
    for (int k = 0; k < 200 * 100; k++) ASSERT_EQ(target.frame.pixels[k], 0u);

    // A screen the strip was not sized for (a larger one) is also only cleared.
    scroll_layer sized;
    ASSERT_EQ(sized.init(target, 32, 1.0), 1);
    software_screen bigger;
    bigger.init(400, 300);
    std::memset(bigger.frame.pixels, 0x55, size_t(400) * 300 * 4);
    sized.draw(bigger, 0);
    for (int k = 0; k < 400 * 300; k++) ASSERT_EQ(bigger.frame.pixels[k], 0u);
}
