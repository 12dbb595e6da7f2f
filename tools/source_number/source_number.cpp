/*
 * Turns a word into a number in three steps: its spelling is checked by hand, strtod converts it,
 * and the value is held against the range. The int form of read_whole calls the int64_t form,
 * which calls read_number, so the message is built in one place. The caller's out is written only
 * on success.
 */
#include "tools/source_number/source_number.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Optional sign, then digits.
bool whole_syntax(const std::string &w) {
    size_t k = w.size() > 0 && (w[0] == '-' || w[0] == '+') ? 1 : 0;
    // An empty word and a lone sign both end here.
    if (k == w.size()) return false;
    for (; k < w.size(); ++k)
        if (!is_digit(w[k])) return false;
    return true;
}

// Optional sign, digits with at most one point and at least one digit, optional exponent.
bool real_syntax(const std::string &w) {
    // ".5", "5." and "-1e3" pass; ".", "1e" and "1e+" do not.
    size_t k = w.size() > 0 && (w[0] == '-' || w[0] == '+') ? 1 : 0;
    int digits = 0;
    bool point = false;
    for (; k < w.size() && (is_digit(w[k]) || (w[k] == '.' && !point)); ++k) {
        if (w[k] == '.')
            point = true;
        else
            ++digits;
    }
    if (digits == 0) return false;
    if (k < w.size() && (w[k] == 'e' || w[k] == 'E')) {
        ++k;
        if (k < w.size() && (w[k] == '-' || w[k] == '+')) ++k;
        if (k == w.size()) return false;
        for (; k < w.size(); ++k)
            if (!is_digit(w[k])) return false;
    }
    return k == w.size();
}

std::string shown(double v) {
    char text[32];
    // Ten significant digits show 0.05 and 16777216 as they are, but 12345678901 as
    // 1.23456789e+10.
    snprintf(text, sizeof text, "%.10g", v);
    return text;
}

bool inside(double v, const number_range &r) {
    const bool above = r.low_open ? v > r.low : v >= r.low;
    const bool below = r.high_open ? v < r.high : v <= r.high;
    return above && below;
}

} // namespace

std::string range_text(const number_range &r) {
    if (r.whole) return "a whole number from " + shown(r.low) + " to " + shown(r.high);
    const std::string low = (r.low_open ? "above " : "from ") + shown(r.low);
    // The wording follows both ends: 0 to 1 with both open reads "a number above 0 and below 1",
    // with both closed "a number from 0 to 1".
    const std::string high = (r.high_open ? " and below " : r.low_open ? " up to " : " to ") + shown(r.high);
    return "a number " + low + high;
}

bool read_number(const std::string &word, const number_range &range, const std::string &what, double &out,
                 std::string &error) {
    const bool written = range.whole ? whole_syntax(word) : real_syntax(word);
    const double value = written ? std::strtod(word.c_str(), nullptr) : 0;
    // A well-formed word can still overflow: 1e999 becomes infinity.
    if (!written || !std::isfinite(value) || !inside(value, range)) {
        error = what + " '" + word + "' is not " + range_text(range);
        return false;
    }
    out = value;
    return true;
}

bool read_whole(const std::string &word, const number_range &range, const std::string &what, int64_t &out,
                std::string &error) {
    number_range whole = range;
    // Set even if the caller passed a range of reals; otherwise 2.5 would pass and the cast would
    // cut it to 2.
    whole.whole = true;
    double value = 0;
    // Whole ranges of the tools stay far inside 2^53: the double holds every value exactly.
    if (!read_number(word, whole, what, value, error)) return false;
    out = int64_t(value);
    return true;
}

bool read_whole(const std::string &word, const number_range &range, const std::string &what, int &out,
                std::string &error) {
    int64_t value = 0;
    if (!read_whole(word, range, what, value, error)) return false;
    // Nothing checks the narrowing, so the ends of the range must fit an int.
    out = int(value);
    return true;
}

bool looks_like_number(const std::string &word) {
    return real_syntax(word);
}
