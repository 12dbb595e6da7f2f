// Bezier paths: the path block read plainly, locating a segment, the curve and its derivative,
// resampling by arc length into 24.8 positions and headings, and the clamped table reads.
#include "game/path.h"

#include "game/game.h"
#include "tests/game/content_pack.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A path of the given segments, eight numbers each.
void set_segments(path &p, std::initializer_list<std::initializer_list<double>> segments) {
    for (const auto &s : segments) {
        double c[8] = {};
        int i = 0;
        for (double v : s) c[i++] = v;
        ASSERT_EQ(p.add_segment(c), 1);
    }
}

// Straight down the screen: 300 pixels along -y with evenly spread control points.
void straight_line(path &p) {
    set_segments(p, {{0, 0, 0, -100, 0, -200, 0, -300}});
}

int load_path(path &p, const std::string &block) {
    game g;
    content_pack pack(block, {});
    if (!pack.ok()) return -1;
    return p.load(g, *pack.stream);
}

} // namespace

TEST(PathResample, StraightLineIsSpacedEvenlyByArcLength) {
    for (double factor : {1.0, 0.5}) {
        path p;
        straight_line(p);
        ASSERT_EQ(p.resample(100, factor), 1);
        ASSERT_EQ(p.sample_count, 100);
        int x = 0, y = 0;
        p.position_at(0, x, y);
        EXPECT_EQ(x, 0);
        EXPECT_EQ(y, 0);
        // The measured length is 299.94 (the table stops one step short of t = 1), so sample j
        // lies j x 2.9994 pixels down, times the factor.
        p.position_at(1, x, y);
        EXPECT_EQ(y, factor == 1.0 ? -767 : -383);
        p.position_at(50, x, y);
        if (factor == 1.0) {
            EXPECT_EQ(y, int(-149.96875 * 256));
        }
        p.position_at(99, x, y);
        EXPECT_EQ(y, factor == 1.0 ? int(-296.9375 * 256) : int(-148.46875 * 256));
        for (int j = 0; j < 100; ++j) {
            p.position_at(j, x, y);
            EXPECT_EQ(x, 0) << j;
            // Headings are the derivative x 256 (300 pixels per unit of u), whatever the factor.
            int dx = 0, dy = 0;
            p.direction_at(j, dx, dy);
            EXPECT_EQ(dx, 0) << j;
            EXPECT_NEAR(dy, -76800, 1) << j;
        }
    }
}

TEST(PathResample, CoincidentPointsPutEverySampleAtTheOrigin) {
    path p;
    set_segments(p, {{40, 40, 40, 40, 40, 40, 40, 40}});
    ASSERT_EQ(p.resample(10, 1.0), 1);
    for (int j = 0; j < 10; ++j) {
        int x = 1, y = 1, dx = 1, dy = 1;
        p.position_at(j, x, y);
        p.direction_at(j, dx, dy);
        EXPECT_EQ(x, 0);
        EXPECT_EQ(y, 0);
        EXPECT_EQ(dx, 0);
        EXPECT_EQ(dy, 0);
    }
}

TEST(PathResample, PathsWithoutSegmentsOrSamplesAreRefused) {
    path empty;
    EXPECT_EQ(empty.resample(10, 1.0), 0);
    EXPECT_EQ(empty.sample_count, 0);
    int x = 5, y = 5;
    empty.position_at(3, x, y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);

    path p;
    straight_line(p);
    ASSERT_EQ(p.resample(4, 1.0), 1);
    for (int n : {0, -1, max_path_samples + 1}) {
        EXPECT_EQ(p.resample(n, 1.0), 0) << n;
        EXPECT_EQ(p.sample_count, 4) << "a refused resampling keeps the tables";
    }
}

TEST(PathTables, IndicesOutsideTheTableAreClamped) {
    path p;
    straight_line(p);
    ASSERT_EQ(p.resample(10, 1.0), 1);
    int last_x = 0, last_y = 0, x = 0, y = 0;
    p.position_at(9, last_x, last_y);
    EXPECT_LT(last_y, 0);
    for (int i : {10, 11, 1000000}) {
        p.position_at(i, x, y);
        EXPECT_EQ(y, last_y) << i;
    }
    p.position_at(-3, x, y);
    EXPECT_EQ(y, 0);
    int dx = 0, dy = 0;
    p.direction_at(50, dx, dy);
    EXPECT_NEAR(dy, -76800, 1);
}

TEST(PathCurve, LocateSplitsTheParameterBySegment) {
    path p;
    set_segments(p, {{0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}});
    const struct {
        double t;
        int k;
        double u;
    } cases[] = {{0, 0, 0}, {0.25, 0, 0.5}, {0.5, 1, 0}, {0.75, 1, 0.5}, {1.0, 1, 1.0}};
    for (const auto &c : cases) {
        int k = -1;
        double u = -1;
        p.locate(c.t, k, u);
        EXPECT_EQ(k, c.k) << c.t;
        EXPECT_DOUBLE_EQ(u, c.u) << c.t;
    }
}

TEST(PathCurve, PointsAndDerivativesAcrossSegments) {
    path p;
    // Two segments that do not join: nothing ties the second's P0 to the first's P3.
    set_segments(p, {{0, 0, 0, 0, 100, 0, 100, 100}, {500, 500, 600, 500, 700, 500, 800, 500}});
    double x = 0, y = 0;
    p.point(0, x, y);
    EXPECT_DOUBLE_EQ(x, 0);
    EXPECT_DOUBLE_EQ(y, 0);
    p.point(0.25, x, y); // the first segment at u = 0.5
    EXPECT_DOUBLE_EQ(x, 50);
    EXPECT_DOUBLE_EQ(y, 12.5);
    p.point(0.5, x, y);
    EXPECT_DOUBLE_EQ(x, 500);
    EXPECT_DOUBLE_EQ(y, 500);
    p.point(1.0, x, y);
    EXPECT_DOUBLE_EQ(x, 800);
    EXPECT_DOUBLE_EQ(y, 500);

    // At t = 0 the derivative is taken at u = 0.01: P1 equal to P0 still gives a heading.
    double dx = 0, dy = 0;
    p.derivative(0, dx, dy);
    EXPECT_NEAR(dx, 3 * 0.01 * 1.97 * 100 + 3 * 0.0001 * 100, 1e-9);
    EXPECT_NEAR(dy, 3 * 0.0001 * 100, 1e-9);
    // At the very end u = 0.99 of the last segment: 300 pixels per unit along x.
    p.derivative(1.0, dx, dy);
    EXPECT_NEAR(dx, 300, 1e-9);
    EXPECT_NEAR(dy, 0, 1e-9);
}

TEST(PathBlock, BezierLinesAreReadPlainlyUpToEndPath) {
    path p;
    // "#" is a word like any other here, not the start of a comment.
    EXPECT_EQ(load_path(p, "start_path bezier 0 0 0 -100 0 -200 0 -300 # bezier 1.5 2 3 4 5 6 7 8.25\n"
                           "other words bezier 9 9 9 9 9 9 9 9 end_path"),
              1);
    ASSERT_EQ(p.segment_count, 3);
    EXPECT_DOUBLE_EQ(p.segments[7], -300);
    EXPECT_DOUBLE_EQ(p.segments[8], 1.5);
    EXPECT_DOUBLE_EQ(p.segments[15], 8.25);
    EXPECT_DOUBLE_EQ(p.segments[16], 9);

    // Many segments keep the earlier ones as the array grows.
    std::string block = "start_path";
    for (int i = 0; i < 37; ++i)
        block += " bezier " + std::to_string(i) + " 0 0 0 0 0 0 " + std::to_string(-i);
    path many;
    EXPECT_EQ(load_path(many, block + " end_path"), 1);
    ASSERT_EQ(many.segment_count, 37);
    for (int i = 0; i < 37; ++i) {
        EXPECT_DOUBLE_EQ(many.segments[8 * i], i);
        EXPECT_DOUBLE_EQ(many.segments[8 * i + 7], -i);
    }

    // A member that ends before end_path fails the block.
    path cut;
    EXPECT_EQ(load_path(cut, "start_path bezier 0 0 0 -100 0 -200 0 -300"), 0);
    path bare;
    EXPECT_EQ(load_path(bare, "start_path"), 0);
}
