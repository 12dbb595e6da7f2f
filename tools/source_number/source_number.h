// Numbers in the content tools' source texts (sound patches, songs, sprite manifests, maps,
// terrain styles) and arguments: a number is a whole word, finite and inside the range of what
// it sets, or the tool stops with a message naming the word and the range. The tools are the
// project's own and strict, unlike the game's loaders, which read what a number word starts with.
#pragma once

#include <cstdint>
#include <string>

// Where a number may lie. A whole range takes integers only; the ends of a range of reals may
// be left out (low_open: above low; high_open: below high).
struct number_range {
    double low = 0, high = 0;
    bool whole = false;
    bool low_open = false, high_open = false;
};

constexpr number_range whole_range(int64_t low, int64_t high) {
    return number_range{double(low), double(high), true, false, false};
}
constexpr number_range real_range(double low, double high) {
    return number_range{low, high, false, false, false};
}
constexpr number_range positive_range(double high) {
    return number_range{0, high, false, true, false};
}

// The range as a message says it: "a whole number from 0 to 64", "a number above 0 up to 20".
std::string range_text(const number_range &range);

// The word as a number of the range. A whole number is an optional sign and decimal digits; any
// other number a decimal fraction with an optional exponent (no "inf", "nan" or hexadecimal).
// False, with "WHAT 'WORD' is not RANGE" in error, when the word is not such a number or lies
// outside the range.
bool read_number(const std::string &word, const number_range &range, const std::string &what, double &out,
                 std::string &error);
bool read_whole(const std::string &word, const number_range &range, const std::string &what, int64_t &out,
                std::string &error);
bool read_whole(const std::string &word, const number_range &range, const std::string &what, int &out,
                std::string &error);
// True when the word is written as a number (in or out of any range): whether an optional second
// value follows.
bool looks_like_number(const std::string &word);
