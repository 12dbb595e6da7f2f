// A curve of cubic Bezier segments, resampled once into positions equally spaced along it, so
// that a thing stepping one sample per frame moves at an even speed.
#pragma once

#include <cstdint>

struct game;
class pack_istream;

// Samples of one resampling: an enemy flies one sample per frame, so this is over seven hours of
// flight; a larger count read from a file would only ask for gigabytes.
constexpr int max_path_samples = 1 << 20;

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

    // The block after `start_path` up to `end_path`: each `bezier` adds a segment of eight
    // numbers. 0 when the member ends before `end_path`.
    int load(game &g, pack_istream &in);
    // Adds one segment (x0 y0 x1 y1 x2 y2 x3 y3) after the others; 0 when out of memory.
    int add_segment(const double *control_points);
    // Both tables rebuilt with n samples equally spaced by arc length, positions relative to the
    // first point and multiplied by factor. 0, leaving the tables as they were, when the path has
    // no segment or n is outside 1 .. max_path_samples.
    int resample(int n, double factor);
    void clear_samples();

    // Sample i of the position (24.8) or heading table; an index past the end gives the last
    // sample, a negative one the first. (0, 0) while there are no samples.
    void position_at(int i, int &x, int &y) const;
    void direction_at(int i, int &dx, int &dy) const;

    // The curve and its derivative at t (0 the start, 1 the end of the last segment), in design
    // pixels. (0, 0) for a path without segments.
    void point(double t, double &x, double &y) const;
    void derivative(double t, double &dx, double &dy) const;
    // The segment k holding t and the local parameter u in it (t = 1: the last one at u = 1).
    void locate(double t, int &k, double &u) const;
};
