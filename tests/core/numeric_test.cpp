// The numeric helpers, the one 32-bit text conversion and the frame-rate statistics line.
#include "core/fps_stats.h"
#include "core/numeric.h"

#include "tests/core/temp_dir.h"

#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace {

// Blanks and one sign may lead; decimal digits are then read up to the first other character, so
// "12x" gives 12 and "0x10" stops at the x with 0. Text without a leading number gives 0, not an
// error. The very long rows would overflow even a 64-bit intermediate, so the limit has to hold
// during parsing.
TEST(Numeric, ParseInt32SaturatesOnEveryBuild) {
    const struct {
        const char *text;
        int32_t expected;
    } cases[] = {
        {"42", 42},
        {"  -7", -7},
        {"+12", 12},
        {"12x", 12},
        {"x12", 0},
        {"", 0},
        {"-", 0},
        {"2147483647", INT32_MAX},
        {"2147483648", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"-2147483649", INT32_MIN},
        {"99999999999999999999999999", INT32_MAX},
        {"-99999999999999999999999999", INT32_MIN},
        {"0x10", 0},
        {"007", 7},
    };
    for (const auto &c : cases) EXPECT_EQ(parse_int32(c.text), c.expected) << '"' << c.text << '"';
}

TEST(Numeric, RandomBelowScalesTheShiftedDraw) {
    // Same rand() sequence twice: once drawn by hand with the 16-bit shift, once through the helper.
    int shift = 0;
    while ((RAND_MAX >> shift) > 65535) shift++;
    // The largest shifted draw is also the divisor, so that draw yields exactly n and the range is
    // 0 to n inclusive. With a RAND_MAX of 2147483647 the shift is 15 and this is 65535.
    const int top = RAND_MAX >> shift;
    for (int n : {0, 1, 2, 7, 100, 32767}) {
        srand(1234);
        std::vector<int> expected;
        for (int k = 0; k < 2000; k++) expected.push_back(int(int64_t(rand() >> shift) * n / top));
        // Reseeding replays the same draws, so the helper must call rand() once per value; an
        // extra call would put the later values out of step.
        srand(1234);
        for (int k = 0; k < 2000; k++) {
            const int v = random_below(n);
            ASSERT_EQ(v, expected[size_t(k)]) << "n " << n;
            ASSERT_GE(v, 0);
            ASSERT_LE(v, n);
        }
    }
}

TEST(Numeric, Clamp32KeepsWhatFitsAndStopsTheRestAtTheEnds) {
    const struct {
        int64_t value;
        int32_t expected;
    } cases[] = {{0, 0},
                 {-5, -5},
                 {INT32_MAX, INT32_MAX},
                 {INT32_MIN, INT32_MIN},
                 {int64_t(INT32_MAX) + 1, INT32_MAX},
                 {int64_t(INT32_MIN) - 1, INT32_MIN},
                 {INT64_MAX, INT32_MAX},
                 {INT64_MIN, INT32_MIN}};
    // A plain cast would wrap here: INT32_MAX + 1 would come out as INT32_MIN.
    for (const auto &c : cases) EXPECT_EQ(clamp_int32(c.value), c.expected) << c.value;
}

// 128 * 0.8 is 102.4 and becomes 102; -7 * 0.5 is -3.5 and becomes -3, where rounding down would
// give -4.
TEST(Numeric, ScaleHelpersTruncateTowardZero) {
    const struct {
        int value;
        double factor;
        int expected;
    } ints[] = {{800, 0.64, 512},
                {128, 0.8, 102},
                {600, 0.5, 300},
                {-7, 0.5, -3},
                {0, 0.8, 0},
                {601, 1.0, 601},
                // results past the 32-bit range stop at its ends
                {INT32_MAX, 2.0, INT32_MAX},
                {INT32_MIN, 1.5, INT32_MIN}};
    for (const auto &c : ints) {
        int v = c.value;
        scale_int(v, c.factor);
        EXPECT_EQ(v, c.expected) << c.value << " * " << c.factor;
    }
    // The low 7 bits are the fraction. For 5 * 128 + 127 at 0.64 the fraction gives 81 (81.28) and
    // a whole unit gives 81 (81.92), so the sum is 81 + 5 * 81 = 486; scaling 767 in one step
    // would give 490. For -1 the shift gives whole part -1 and fraction 127, hence 63 - 64.
    const struct {
        int value;
        double factor;
        int expected;
    } fixed[] = {
        {3 * 128 + 64, 0.5, 32 + 3 * 64}, // fraction and whole part scaled apart
        {-1, 0.5, 63 - 64},               // the shift keeps the sign
        {128, 0.8, 102},
        {5 * 128 + 127, 0.64, 81 + 5 * 81},
        {INT32_MAX, 4.0, INT32_MAX},
        {INT32_MIN, 4.0, INT32_MIN},
    };
    for (const auto &c : fixed) {
        int v = c.value;
        EXPECT_EQ(scale_fixed7(v, c.factor), c.expected) << c.value << " * " << c.factor;
        // The helper stores the result in its argument as well as returning it.
        EXPECT_EQ(v, c.expected);
    }
}



class FpsStats : public testing::Test {
  protected:
    void SetUp() override {
        // Local noon, whatever the hour here: the seconds-of-day difference cannot cross midnight.
        const time_t now = time(nullptr);
        const int utc_hour = gmtime(&now)->tm_hour;
        // At 15 UTC the offset is 3 and "NOON+3" makes it 12 local; at 5 UTC it is -7 and "NOON-7"
        // does the same.
        const int offset = utc_hour - 12; // POSIX TZ: local = UTC - offset
        const std::string tz = "NOON" + std::string(offset >= 0 ? "+" : "-") + std::to_string(abs(offset));
        setenv("TZ", tz.c_str(), 1);
        tzset();
        fps_statistics = 0;
        benchmark_mode = 0;
    }
    void TearDown() override {
        fps_statistics = 0;
        benchmark_mode = 0;
    }
    // Writes one game of `seconds` with `frames`; retried when the clock ticked in between, so
    // the measured time is exactly `seconds`.
    void write_game(int seconds, int frames, int resolution, int smooth, int hardware) {
        for (;;) {
            const std::string before = read_file(path());
            const time_t start = time(nullptr);
            fps_stats_start();
            // Must follow fps_stats_start(), which sets the start time and zeroes the counter when
            // a switch is on.
            fps_start_time = start - seconds;
            fps_frame_counter = frames;
            fps_stats_write(dir.path().c_str(), resolution, smooth, hardware);
            // An unchanged second means the writer saw the same time as start; otherwise the file
            // is put back as it was and the game is written again.
            if (time(nullptr) == start) return;
            std::ofstream(path(), std::ios::binary | std::ios::trunc) << before;
        }
    }
    std::string path() const { return dir.file("fps_stats.txt"); }
    temp_dir dir;
};

TEST_F(FpsStats, NothingWithoutEitherSwitch) {
    // Enough time and frames for a line, so the cleared switches alone must prevent it.
    fps_start_time = time(nullptr) - 100;
    fps_frame_counter = 10;
    fps_stats_start();
    EXPECT_EQ(fps_frame_counter, 10) << "start does nothing either";
    fps_stats_write(dir.path().c_str(), 3, 1, 1);
    EXPECT_FALSE(file_exists(path()));
}

// Either switch alone is enough to write. The rate is a whole-number division: 100 / 7 gives 14
// and 1 / 3 gives 0.
TEST_F(FpsStats, LinesAreExactAndAppended) {
    fps_statistics = 1;
    write_game(120, 4800, 2, 1, 1);
    EXPECT_EQ(read_file(path()), "640X480 FINE SCROLL OPENGL RENDER 120 secs, 4800 frames ~ 40 fps\r\n");
    fps_statistics = 0;
    benchmark_mode = 1;
    write_game(7, 100, 0, 0, 0);
    write_game(3, 1, 1, 0, 1);
    write_game(10, 0, 3, 1, 0);
    EXPECT_EQ(read_file(path()), "640X480 FINE SCROLL OPENGL RENDER 120 secs, 4800 frames ~ 40 fps\r\n"
                                 "400X300 ROUGH SCROLL SOFTWARE RENDER 7 secs, 100 frames ~ 14 fps\r\n"
                                 "512X384 ROUGH SCROLL OPENGL RENDER 3 secs, 1 frames ~ 0 fps\r\n"
                                 "800X600 FINE SCROLL SOFTWARE RENDER 10 secs, 0 frames ~ 0 fps\r\n");
}

TEST_F(FpsStats, StartResetsTheCounterAndAGameWithinItsSecondWritesNothing) {
    fps_statistics = 1;
    fps_frame_counter = 99;
    fps_stats_start();
    EXPECT_EQ(fps_frame_counter, 0);
    EXPECT_LE(time(nullptr) - fps_start_time, 1);
    fps_start_time = time(nullptr) + 5; // the clock went back: no negative line either
    fps_stats_write(dir.path().c_str(), 2, 0, 0);
    // One second ahead, so a clock tick before the write makes the elapsed time 0 and not 1, which
    // would produce a line.
    fps_start_time = time(nullptr) + 1;
    fps_stats_write(dir.path().c_str(), 2, 0, 0);
    EXPECT_EQ(read_file(path()), "");
    fps_start_time = time(nullptr) - 100;
    fps_stats_write((dir.path() + "/no/such/folder").c_str(), 2, 0, 0); // quietly nothing
}

} // namespace
