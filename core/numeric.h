// Small numeric helpers shared by the whole engine.
#pragma once

#include <cstdint>

// The game logic's random draw: 0 to n inclusive, from the standard library's rand().
int random_below(int n);

// trunc(value), saturated to the 32-bit range: a scaled number read from a file never overflows.
int32_t saturate_int32(double value);

// A 64-bit result narrowed to the 32-bit range, saturated: sums and differences of numbers read
// from files are made in 64 bits and kept where they stop.
inline int32_t clamp_int32(int64_t value) {
    return value > INT32_MAX ? INT32_MAX : value < INT32_MIN ? INT32_MIN : int32_t(value);
}

// a + b with wrap-around: world positions move by velocities read from files, and a damaged
// speed must not make the arithmetic undefined.
inline int32_t add_wrapping(int32_t a, int32_t b) {
    return int32_t(uint32_t(a) + uint32_t(b));
}

// value = trunc(value * factor), saturated to the 32-bit range.
void scale_int(int &value, double factor);

// For a value with 7 fraction bits: trunc((value & 127) * factor) + (value >> 7) * trunc(128 * factor),
// saturated to the 32-bit range.
int scale_fixed7(int &value, double factor);

// The one conversion of a decimal word to an integer: leading white space and sign allowed,
// stops at the first non-digit, 0 when there are no digits, saturated to the 32-bit range.
int32_t parse_int32(const char *text);
