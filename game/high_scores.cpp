// highscore.txt is opened in binary mode on every system: it holds raw little-endian words.
#include "game/high_scores.h"

#include "core/replacing_file.h"

#include <cstdio>
#include <cstring>

namespace {

// Kept in descending order, because insert stops at the first score lower than the new one.
const int32_t default_scores[high_score_count] = {100000, 80000, 60000, 40000, 20000};

// Takes at most four characters of text; zeroing the field first ends a shorter name and clears
// what the old one left.
void set_name(char *name, const char *text) {
    std::memset(name, 0, high_score_name_size);
    std::memcpy(name, text, std::strlen(text) < 4 ? std::strlen(text) : 4);
}

} // namespace

high_score_table::high_score_table() : last_inserted(-1) {
    for (int i = 0; i < high_score_count; ++i) {
        set_name(names[i], "VORK");
        scores[i] = default_scores[i];
    }
}

// Returns how many whole records were read, 0 if the file can't be opened. Entries past a short
// file's end keep their earlier values.
int high_score_table::read(const char *path) {
    if (!path) return 0;
    FILE *file = std::fopen(path, "rb");
    if (!file) return 0;
    int records = 0;
    for (int i = 0; i < high_score_count; ++i) {
        unsigned char score[4];
        if (std::fread(score, 1, sizeof score, file) != sizeof score) break;
        scores[i] = static_cast<int32_t>(uint32_t(score[0]) | uint32_t(score[1]) << 8 |
                                         uint32_t(score[2]) << 16 | uint32_t(score[3]) << 24);
        char name[high_score_name_size];
        if (std::fread(name, 1, sizeof name, file) != sizeof name) break;
        std::memcpy(names[i], name, high_score_name_size);
        names[i][high_score_name_size - 1] = 0; // at most four characters, whatever the file holds
        ++records;
    }
    std::fclose(file);
    return records;
}

int high_score_table::write(const char *path, char **error) const {
    replacing_file out;
    if (!out.open(path, replacing_file::binary, error)) return 0;
    for (int i = 0; i < high_score_count; ++i) {
        const uint32_t value = static_cast<uint32_t>(scores[i]);
        unsigned char record[high_score_record_size];
        // Low byte first, matching read: 100000 (0x186A0) is written as A0 86 01 00.
        for (int b = 0; b < 4; ++b) record[b] = static_cast<unsigned char>(value >> (8 * b));
        std::memcpy(record + 4, names[i], high_score_name_size);
        out.write(record, sizeof record);
    }
    return out.commit(error);
}

// Returns the new entry's index, or -1 if the score doesn't place. A tie ranks below the older
// entry: 60000 against the defaults gives index 3, 40000 moves to 4 and 20000 drops out.
int high_score_table::insert(int32_t score) {
    int k = 0;
    while (k < high_score_count && scores[k] >= score) ++k;
    if (k == high_score_count) return -1;
    // Runs from the bottom up so that each entry is copied before it is overwritten.
    for (int i = high_score_count - 1; i > k; --i) {
        scores[i] = scores[i - 1];
        std::memcpy(names[i], names[i - 1], high_score_name_size);
    }
    scores[k] = score;
    set_name(names[k], "    ");
    return k;
}

// Leaves -1 in last_inserted when the score doesn't place, which sends game::enter_mode from the
// end screen to the menu instead of the top scores.
int high_score_table::enter_score(int32_t score, int *name_cursor) {
    last_inserted = insert(score);
    if (last_inserted != -1 && name_cursor) *name_cursor = 0;
    return last_inserted;
}
