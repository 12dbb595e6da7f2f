// The five best scores with their four-letter names, kept in highscore.txt as five 9-byte
// records: a signed 32-bit little-endian score, then four characters and a zero byte.
#pragma once

#include <cstdint>

constexpr int high_score_count = 5;
constexpr int high_score_name_size = 5; // four characters and the terminator
constexpr int high_score_record_size = 4 + high_score_name_size;
constexpr int high_score_file_size = high_score_count * high_score_record_size; // 45 bytes
static_assert(high_score_file_size == 45, "highscore.txt is five 9-byte records");

struct high_score_table {
    char names[high_score_count][high_score_name_size];
    int32_t scores[high_score_count];
    int last_inserted; // 0..4, the entry made by the last enter_score; -1 when none

    high_score_table();

    // Fills the table from the file. Every field is read whole before it is stored: the first
    // short read stops the reading, and what the file lacks keeps its current value. Returns the
    // number of complete records read (0 when the file cannot be opened).
    int read(const char *path);
    // Writes the 45 bytes whole or not at all (core/replacing_file.h): 1 when the file holds
    // them, else 0 with "Can not save PATH: REASON" appended to *error (error may be null) and
    // the old file as it was.
    int write(const char *path, char **error) const;
    // Index of the new entry (name of four blanks), or -1 when the score does not enter.
    int insert(int32_t score);
    // insert, remembered as last_inserted; *name_cursor = 0 when an entry was made.
    int enter_score(int32_t score, int *name_cursor);
};
