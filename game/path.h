// A curve of cubic Bezier segments, resampled once into positions equally spaced along it, so
// that a thing stepping one sample per frame moves at an even speed.
#pragma once

#include <cstdint>

struct path {
    double *segments = nullptr; // owned: 8 numbers per segment, x0 y0 .. x3 y3, design pixels, y up
    int32_t segment_count = 0;
    int32_t *positions = nullptr; // owned: sample_count (x, y) pairs, 24.8, from the first point
    int32_t *headings = nullptr;  // owned: sample_count (dx, dy) pairs, derivative x 256
    int32_t sample_count = 0;

    path() = default;
    ~path() {
        delete[] segments;
        delete[] positions;
        delete[] headings;
    }
    path(const path &) = delete;
    path &operator=(const path &) = delete;
};
