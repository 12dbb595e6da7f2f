// Mask collision on small hand-made masks, with the upright test's skipped column and row.
#include "game/collision.h"

#include "core/bitmap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A w x h mask image whose set pixels are given as (column, row) pairs; "all" sets every one.
struct mask_image {
    bitmap b;
    mask_image(int w, int h, std::vector<std::pair<int, int>> set, bool all = false) {
        b.create(w, h, 0);
        for (int k = 0; k < w * h; k++) b.pixels[k] = all ? 0 : 0xFF000000;
        for (auto p : set) b.pixels[p.second * w + p.first] = 0;
        b.build_mask();
    }
};

constexpr int at(int pixel) {
    return pixel << 8;
}

TEST(BitmapCollide, UprightEightByEightCases) {
    struct row {
        const char *what;
        int col, row;
        int expect;
    };
    const row rows[] = {{"centre pixel", 3, 3, 1},
                        {"top row (even height) is skipped", 3, 0, 0},
                        {"rightmost column is skipped", 7, 3, 0},
                        {"bottom row counts", 3, 7, 1},
                        {"left column counts", 0, 5, 1}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        mask_image a(8, 8, {{r.col, r.row}}), b(8, 8, {{r.col, r.row}});
        EXPECT_EQ(bitmap_collide(&a.b, at(100), at(50), 0, 0, 0, &b.b, at(100), at(50), 0, 0, 0), r.expect);
    }
    mask_image full_a(8, 8, {}, true), full_b(8, 8, {}, true);
    EXPECT_EQ(bitmap_collide(&full_a.b, at(10), at(10), 0, 0, 0, &full_b.b, at(10), at(10), 0, 0, 0), 1);
}

TEST(BitmapCollide, OddHeightSkipsTheBottomRow) {
    mask_image a(7, 7, {{3, 6}}), b(7, 7, {{3, 6}});
    EXPECT_EQ(bitmap_collide(&a.b, at(0), at(0), 0, 0, 0, &b.b, at(0), at(0), 0, 0, 0), 0);
    mask_image c(7, 7, {{3, 0}}), d(7, 7, {{3, 0}});
    EXPECT_EQ(bitmap_collide(&c.b, at(0), at(0), 0, 0, 0, &d.b, at(0), at(0), 0, 0, 0), 1);
}

TEST(BitmapCollide, OffsetsPlaceMasksInWorldPixels) {
    // a's pixel (5, 2) and b's pixel (1, 6): world column px - 4 + c, world row py + 4 - r
    mask_image a(8, 8, {{5, 2}}), b(8, 8, {{1, 6}});
    // a at (0, 0) puts its pixel at world (1, 2); b centred at (4, 4) puts its pixel there too
    EXPECT_EQ(bitmap_collide(&a.b, at(0), at(0), 0, 0, 0, &b.b, at(4), at(4), 0, 0, 0), 1);
    EXPECT_EQ(bitmap_collide(&a.b, at(0), at(0), 0, 0, 0, &b.b, at(5), at(4), 0, 0, 0), 0);
    EXPECT_EQ(bitmap_collide(&a.b, at(0), at(0), 0, 0, 0, &b.b, at(4), at(3), 0, 0, 0), 0);
    // sub-pixel bits of the 24.8 positions are dropped
    EXPECT_EQ(bitmap_collide(&a.b, 255, 255, 0, 0, 0, &b.b, at(4) + 200, at(4) + 17, 0, 0, 0), 1);
    // far apart: the boxes do not meet
    EXPECT_EQ(bitmap_collide(&a.b, at(0), at(0), 0, 0, 0, &b.b, at(400), at(4), 0, 0, 0), 0);
}

TEST(BitmapCollide, TouchingBoxesSampleNoEdgeColumn) {
    mask_image a(8, 8, {}, true), b(8, 8, {}, true);
    collision_rect ra, rb, common;
    collision_box(a.b, ra, at(0), at(0), 0);
    collision_box(b.b, rb, at(7), at(0), 0);
    EXPECT_EQ(ra.right, rb.left);
    EXPECT_EQ(box_intersection(ra, rb, common), 1);
    EXPECT_EQ(common.left, common.right);
    EXPECT_EQ(bitmap_collide(&a.b, at(0), at(0), 0, 0, 0, &b.b, at(7), at(0), 0, 0, 0), 0);
    EXPECT_EQ(bitmap_collide(&a.b, at(0), at(0), 0, 0, 0, &b.b, at(6), at(0), 0, 0, 0), 1);
    collision_box(b.b, rb, at(8), at(0), 0);
    EXPECT_EQ(box_intersection(ra, rb, common), 0);
}

TEST(CollisionBox, UprightAndTurnedBoxes) {
    mask_image a(31, 20, {});
    collision_rect r;
    collision_box(a.b, r, at(500), at(200), 0);
    EXPECT_EQ(r.left, 485);
    EXPECT_EQ(r.right, 515);
    EXPECT_EQ(r.top, 190);
    EXPECT_EQ(r.bottom, 209);
    collision_box(a.b, r, at(500), at(200), 1);
    EXPECT_EQ(r.left, 485);
    EXPECT_EQ(r.right, 516);
    EXPECT_EQ(r.top, 185);
    EXPECT_EQ(r.bottom, 216);
}

TEST(DirectionMatrix, NormalisesAndTruncates) {
    struct row {
        int dx, dy;
        turn_matrix m;
    };
    const row rows[] = {{3, 4, {-204, 153, 153, 204}}, {0, -1, {256, 0, 0, -256}},
                        {0, 1, {-256, 0, 0, 256}},     {1, 0, {0, 256, 256, 0}},
                        {0, 0, {256, 0, 0, 256}},      {-3000, 4000, {-204, -153, -153, 204}}};
    for (const row &r : rows) {
        const turn_matrix m = direction_matrix(r.dx, r.dy);
        EXPECT_EQ(std::vector<int>({m.a, m.b, m.c, m.d}), std::vector<int>({r.m.a, r.m.b, r.m.c, r.m.d}))
            << r.dx << "," << r.dy;
    }
}

TEST(BitmapCollide, TurnedImagesReadMirrored) {
    // (0, -1) reads a turned image upside down: its row 6 meets the upright image's row 2
    mask_image turned_row6(8, 8, {{3, 6}}), turned_row2(8, 8, {{3, 2}}), upright_row2(8, 8, {{3, 2}});
    EXPECT_EQ(bitmap_collide(&turned_row6.b, at(0), at(0), 0, -1, 1, &upright_row2.b, at(0), at(0), 0, 0, 0),
              1);
    EXPECT_EQ(bitmap_collide(&turned_row2.b, at(0), at(0), 0, -1, 1, &upright_row2.b, at(0), at(0), 0, 0, 0),
              0);
    // upright, the same pair of row 2 pixels collides
    EXPECT_EQ(bitmap_collide(&turned_row2.b, at(0), at(0), 0, 0, 0, &upright_row2.b, at(0), at(0), 0, 0, 0),
              1);
    // direction (0, 0) is read upright even with the turned flag
    EXPECT_EQ(bitmap_collide(&turned_row2.b, at(0), at(0), 0, 0, 1, &upright_row2.b, at(0), at(0), 0, 0, 0),
              1);
    // (0, 1) reverses columns: column = (w >> 1) - u, so column 5 lands where column 3 stands
    mask_image col5(8, 8, {{5, 3}}), col3(8, 8, {{3, 3}});
    EXPECT_EQ(bitmap_collide(&col5.b, at(0), at(0), 0, 1, 1, &col3.b, at(0), at(0), 0, 0, 0), 1);
    EXPECT_EQ(bitmap_collide(&col3.b, at(0), at(0), 0, 1, 1, &col3.b, at(0), at(0), 0, 0, 0), 0);
    // (1, 0) transposes: the turned image's (column 2, row 5) meets the upright (5, 2), not (2, 5)
    mask_image t25(8, 8, {{2, 5}}), u52(8, 8, {{5, 2}}), u25(8, 8, {{2, 5}});
    EXPECT_EQ(bitmap_collide(&t25.b, at(0), at(0), 1, 0, 1, &u52.b, at(0), at(0), 0, 0, 0), 1);
    EXPECT_EQ(bitmap_collide(&t25.b, at(0), at(0), 1, 0, 1, &u25.b, at(0), at(0), 0, 0, 0), 0);
}

TEST(BitmapCollide, TheUprightBoxLimitsATurnedPairToSevenBySeven) {
    mask_image full(8, 8, {}, true);
    struct row {
        int col, row, expect;
    };
    for (row r : {row{3, 3, 1}, row{7, 3, 0}, row{3, 0, 0}, row{3, 7, 1}, row{0, 1, 1}}) {
        mask_image one(8, 8, {{r.col, r.row}});
        EXPECT_EQ(bitmap_collide(&full.b, at(20), at(20), 0, -1, 1, &one.b, at(20), at(20), 0, 0, 0),
                  r.expect)
            << r.col << "," << r.row;
    }
}

TEST(BitmapCollide, MissingImagesOrMasksNeverCollide) {
    mask_image full(8, 8, {}, true);
    bitmap no_mask;
    no_mask.create(8, 8, 0);
    delete[] no_mask.mask;
    no_mask.mask = nullptr;
    EXPECT_EQ(bitmap_collide(nullptr, 0, 0, 0, 0, 0, &full.b, 0, 0, 0, 0, 0), 0);
    EXPECT_EQ(bitmap_collide(&full.b, 0, 0, 0, 0, 0, &no_mask, 0, 0, 0, 0, 0), 0);
    EXPECT_EQ(bitmap_collide(&no_mask, 0, 0, 1, 1, 1, &full.b, 0, 0, 0, 0, 0), 0);
}

} // namespace
