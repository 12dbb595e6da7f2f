/*
 * Draws random numbers and narrows scaled or parsed values to 32 bits, clamping at the limits;
 * both scaling functions rely on saturate_int32 for this.
 */
#include "core/numeric.h"

#include <cstdlib>

namespace {
int random_shift = -1;
}

int random_below(int n) {
    if (random_shift < 0) {
        // Found once, on the first call: a RAND_MAX of 2147483647 gives a shift of 15, 32767 gives
        // 0.
        random_shift = 0;
        while ((RAND_MAX >> random_shift) > 65535) random_shift++;
    }
    const int64_t r = rand() >> random_shift;
    return static_cast<int>(r * n / (RAND_MAX >> random_shift));
}

int32_t saturate_int32(double value) {
    // The negated test also catches NaN, which fails every ordered comparison.
    if (!(value > -2147483648.0)) return value != value ? 0 : INT32_MIN; // NaN reads as 0
    if (value >= 2147483647.0) return INT32_MAX;
    return static_cast<int32_t>(value);
}

void scale_int(int &value, double factor) {
    value = saturate_int32(value * factor);
}

int scale_fixed7(int &value, double factor) {
    // For 300 and 1.5: 2 * 192 here plus trunc(44 * 1.5) = 66 gives 450.
    const double whole = double(value >> 7) * saturate_int32(128 * factor);
    value = saturate_int32(double(saturate_int32((value & 127) * factor)) + whole);
    return value;
}

int32_t parse_int32(const char *text) {
    const long long wide = strtoll(text, nullptr, 10);
    if (wide > INT32_MAX) return INT32_MAX;
    if (wide < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(wide);
}
