// The high score table: insertion and highscore.txt, including short and damaged files.
#include "game/high_scores.h"

#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// One record as it lies in the file: score little-endian, then five name bytes.
std::string record(uint32_t score, const char name[5]) {
    std::string bytes;
    for (int b = 0; b < 4; ++b) bytes += char((score >> (8 * b)) & 0xFF);
    bytes.append(name, 5);
    return bytes;
}

const char kVork[5] = {'V', 'O', 'R', 'K', 0};

TEST(HighScores, Defaults) {
    high_score_table table;
    const int32_t scores[] = {100000, 80000, 60000, 40000, 20000};
    for (int i = 0; i < high_score_count; ++i) {
        EXPECT_STREQ(table.names[i], "VORK");
        EXPECT_EQ(table.scores[i], scores[i]);
    }
    EXPECT_EQ(table.last_inserted, -1);
}

TEST(HighScores, Insert) {
    const struct {
        int32_t score;
        int index;
        int32_t after[5];
    } cases[] = {
        {90000, 1, {100000, 90000, 80000, 60000, 40000}},
        {20000, -1, {100000, 80000, 60000, 40000, 20000}},
        {20001, 4, {100000, 80000, 60000, 40000, 20001}},
        {100000, 1, {100000, 100000, 80000, 60000, 40000}}, // an equal score enters below
        {2000000000, 0, {2000000000, 100000, 80000, 60000, 40000}},
        {-5, -1, {100000, 80000, 60000, 40000, 20000}},
    };
    for (const auto &c : cases) {
        high_score_table table;
        std::strcpy(table.names[3], "ABCD");
        EXPECT_EQ(table.insert(c.score), c.index) << c.score;
        for (int i = 0; i < high_score_count; ++i)
            EXPECT_EQ(table.scores[i], c.after[i]) << c.score << " " << i;
        if (c.index >= 0) {
            EXPECT_STREQ(table.names[c.index], "    ");
            // The names move with their scores.
            if (c.index <= 3) {
                EXPECT_STREQ(table.names[4], "ABCD");
            }
        }
    }
}

TEST(HighScores, EnterScoreRecordsIndexAndResetsCursor) {
    high_score_table table;
    int cursor = 3;
    EXPECT_EQ(table.enter_score(20000, &cursor), -1);
    EXPECT_EQ(table.last_inserted, -1);
    EXPECT_EQ(cursor, 3);
    EXPECT_EQ(table.enter_score(70000, &cursor), 2);
    EXPECT_EQ(table.last_inserted, 2);
    EXPECT_EQ(cursor, 0);
}

TEST(HighScores, WriteGivesTheFortyFiveBytes) {
    high_score_table table;
    table.scores[2] = -2;
    std::memcpy(table.names[2], "AB\0\0", 5);
    const std::string path = temp_path("highscore.txt");
    ASSERT_EQ(table.write(path.c_str(), nullptr), 1);
    const char ab[5] = {'A', 'B', 0, 0, 0};
    const std::string expected = record(100000, kVork) + record(80000, kVork) + record(0xFFFFFFFEu, ab) +
                                 record(40000, kVork) + record(20000, kVork);
    EXPECT_EQ(read_file(path), expected);
    EXPECT_EQ(read_file(path).size(), size_t(high_score_file_size));

    high_score_table back;
    EXPECT_EQ(back.read(path.c_str()), 5);
    for (int i = 0; i < high_score_count; ++i) {
        EXPECT_EQ(back.scores[i], table.scores[i]);
        EXPECT_STREQ(back.names[i], table.names[i]);
    }
}

// Hand-made files: the first complete records and fields are taken, nothing partly read is.
TEST(HighScores, ShortAndDamagedFiles) {
    const char anna[5] = {'A', 'N', 'N', 'A', 0};
    const char five[5] = {'L', 'O', 'N', 'G', 'X'}; // no zero byte in the field
    const std::string full =
        record(500, anna) + record(400, five) + record(300, anna) + record(200, anna) + record(100, anna);
    const struct {
        const char *what;
        size_t length;
        int records;
        int scores_taken; // entries whose score comes from the file
        int names_taken;  // entries whose name comes from the file
    } cases[] = {
        {"whole file", 45, 5, 5, 5},     {"two records and a score", 22, 2, 3, 2},
        {"a partial score", 3, 0, 0, 0}, {"a partial name", 40, 4, 5, 4},
        {"empty", 0, 0, 0, 0},           {"one byte short of two records", 17, 1, 2, 1},
    };
    const int32_t file_scores[] = {500, 400, 300, 200, 100};
    const char *file_names[] = {"ANNA", "LONG", "ANNA", "ANNA", "ANNA"};
    const int32_t default_scores[] = {100000, 80000, 60000, 40000, 20000};
    for (const auto &c : cases) {
        const std::string path = temp_path("short.txt");
        write_file(path, full.substr(0, c.length));
        high_score_table table;
        EXPECT_EQ(table.read(path.c_str()), c.records) << c.what;
        for (int i = 0; i < high_score_count; ++i) {
            EXPECT_EQ(table.scores[i], i < c.scores_taken ? file_scores[i] : default_scores[i])
                << c.what << i;
            EXPECT_STREQ(table.names[i], i < c.names_taken ? file_names[i] : "VORK") << c.what << i;
        }
    }
    // Longer files: nothing after the 45th byte is read.
    write_file(temp_path("long.txt"), full + "trailing bytes");
    high_score_table table;
    EXPECT_EQ(table.read(temp_path("long.txt").c_str()), 5);
    EXPECT_EQ(table.scores[4], 100);
    // Missing file: the defaults stay.
    high_score_table untouched;
    EXPECT_EQ(untouched.read(temp_path("none.txt").c_str()), 0);
    EXPECT_EQ(untouched.scores[0], 100000);
}

TEST(HighScores, BinaryBytesSurvive) {
    // Bytes that a text-mode stream could change (CR LF, ^Z) come back as written.
    high_score_table table;
    table.scores[0] = 0x0A0D1A0D;
    const std::string path = temp_path("binary.txt");
    ASSERT_EQ(table.write(path.c_str(), nullptr), 1);
    high_score_table back;
    ASSERT_EQ(back.read(path.c_str()), 5);
    EXPECT_EQ(back.scores[0], 0x0A0D1A0D);
}

} // namespace
