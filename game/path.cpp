// Bezier paths: the `start_path` block, the curve and its derivative by segment, and resampling
// by arc length into the tables that enemies and bosses step through one sample per frame.
#include "game/path.h"

#include "core/numeric.h"
#include "core/pack_istream.h"

#include <cmath>
#include <cstring>
#include <new>

namespace {

// The curve is measured at this many even steps of t (t never reaches 1): 5000 evaluations per
// resampling.
constexpr int measure_steps = 5000;

// A table of n pairs, or null when there is no memory for it.
int32_t *pairs(int n) {
    return new (std::nothrow) int32_t[size_t(n) * 2];
}

bool power_of_two(int32_t n) {
    return n > 0 && (n & (n - 1)) == 0;
}

} // namespace

int path::add_segment(const double *p) {
    // The array holds room for the next power of two of segments, so a path of many segments
    // is not copied once per segment.
    if (segment_count == 0 || power_of_two(segment_count)) {
        const size_t room = segment_count == 0 ? 1 : size_t(segment_count) * 2;
        double *grown = new (std::nothrow) double[room * 8];
        if (!grown) return 0;
        if (segment_count) std::memcpy(grown, segments, sizeof(double) * 8 * size_t(segment_count));
        delete[] segments;
        segments = grown;
    }
    std::memcpy(segments + size_t(segment_count) * 8, p, sizeof(double) * 8);
    segment_count += 1;
    return 1;
}

int path::load(game &, pack_istream &in) {
    // Read plainly: a word beginning with "#" is no comment here.
    char word[token_buffer_size];
    for (;;) {
        in >> word;
        if (std::strcmp(word, "end_path") == 0) return 1;
        if (word[0] == 0 && in.eof()) return 0; // reading on would give only empty words
        if (std::strcmp(word, "bezier") != 0) continue;
        double p[8];
        for (double &v : p) {
            v = 0;
            in >> v;
        }
        if (!add_segment(p)) return 0;
    }
}

void path::locate(double t, int &k, double &u) const {
    const int n = segment_count;
    const double s = n * t;
    // A t outside 0 .. 1 from a caller stays on the first or the last segment.
    k = s >= n - 1 ? n - 1 : s > 0 ? int(s) : 0;
    u = s - k;
    if (u > 1.0) u = 1.0;
}

void path::point(double t, double &x, double &y) const {
    x = y = 0;
    if (segment_count < 1 || !segments) return;
    int k = 0;
    double u = 0;
    locate(t, k, u);
    // de Casteljau: three rounds of linear interpolation between neighbouring control points.
    double q[8];
    std::memcpy(q, segments + size_t(k) * 8, sizeof q);
    for (int level = 3; level > 0; --level)
        for (int i = 0; i < level; ++i) {
            q[2 * i] += (q[2 * i + 2] - q[2 * i]) * u;
            q[2 * i + 1] += (q[2 * i + 3] - q[2 * i + 1]) * u;
        }
    x = q[0];
    y = q[1];
}

void path::derivative(double t, double &dx, double &dy) const {
    dx = dy = 0;
    if (segment_count < 1 || !segments) return;
    int k = 0;
    double u = 0;
    locate(t, k, u);
    // At the very ends the heading is taken slightly inside the segment, so a segment whose P1
    // equals its P0 still has a direction there.
    if (u <= 0) u = 0.01;
    if (u >= 1) u = 0.99;
    const double *p = segments + size_t(k) * 8;
    const double v = 1 - u;
    const double b0 = -3 * v * v, b1 = 3 * v * (1 - 3 * u), b2 = 3 * u * (2 - 3 * u), b3 = 3 * u * u;
    dx = b0 * p[0] + b1 * p[2] + b2 * p[4] + b3 * p[6];
    dy = b0 * p[1] + b1 * p[3] + b2 * p[5] + b3 * p[7];
}

void path::clear_samples() {
    delete[] positions;
    delete[] headings;
    positions = headings = nullptr;
    sample_count = 0;
}

int path::resample(int n, double factor) {
    if (segment_count < 1 || !segments || n < 1 || n > max_path_samples) return 0;
    int32_t *new_positions = pairs(n), *new_headings = pairs(n);
    double *length = new (std::nothrow) double[measure_steps];
    double *points = new (std::nothrow) double[measure_steps * 2];
    if (!new_positions || !new_headings || !length || !points) {
        delete[] new_positions;
        delete[] new_headings;
        delete[] length;
        delete[] points;
        return 0;
    }
    clear_samples();
    positions = new_positions;
    headings = new_headings;
    sample_count = n;

    for (int i = 0; i < measure_steps; ++i)
        point(double(i) / measure_steps, points[2 * i], points[2 * i + 1]);
    length[0] = 0;
    for (int i = 0; i + 1 < measure_steps; ++i) {
        const double ex = points[2 * i + 2] - points[2 * i], ey = points[2 * i + 3] - points[2 * i + 1];
        length[i + 1] = length[i] + std::sqrt(ex * ex + ey * ey);
    }
    const double total = length[measure_steps - 1];

    double x0 = 0, y0 = 0;
    int k = 0;
    for (int j = 0; j < n; ++j) {
        // Equally spaced by arc length; the last sample lies one spacing short of the end. The
        // search goes on from the previous sample's step and never back.
        const double target = j * total / n;
        while (k < measure_steps - 2 && !(length[k + 1] >= target)) ++k;
        const double span = length[k + 1] - length[k];
        const double f = span == 0 ? 0.5 : (target - length[k]) / span;
        const double t =
            double(k) / measure_steps + (double(k + 1) / measure_steps - double(k) / measure_steps) * f;
        double x = 0, y = 0, dx = 0, dy = 0;
        point(t, x, y);
        if (j == 0) {
            x0 = x;
            y0 = y;
        }
        derivative(t, dx, dy);
        positions[2 * j] = saturate_int32((x - x0) * 256 * factor);
        positions[2 * j + 1] = saturate_int32((y - y0) * 256 * factor);
        headings[2 * j] = saturate_int32(dx * 256);
        headings[2 * j + 1] = saturate_int32(dy * 256);
    }
    delete[] length;
    delete[] points;
    return 1;
}

void path::position_at(int i, int &x, int &y) const {
    x = y = 0;
    if (sample_count < 1 || !positions) return;
    const int s = i < 0 ? 0 : i < sample_count ? i : sample_count - 1;
    x = positions[2 * s];
    y = positions[2 * s + 1];
}

void path::direction_at(int i, int &dx, int &dy) const {
    dx = dy = 0;
    if (sample_count < 1 || !headings) return;
    const int s = i < 0 ? 0 : i < sample_count ? i : sample_count - 1;
    dx = headings[2 * s];
    dy = headings[2 * s + 1];
}
