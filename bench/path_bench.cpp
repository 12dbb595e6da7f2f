// Path resampling as the game does it: a wave type's path of four segments resampled to 500
// samples at load time, a boss's one-segment roaming leg to 100 samples each time it picks a new
// one; beside the floor of both (the 5000 curve points the resampling measures) and the read of
// one sample that each enemy makes every frame.
#include "game/path.h"

#include <benchmark/benchmark.h>

namespace {

void build(path &p, int segments) {
    for (int s = 0; s < segments; ++s) {
        const double c[8] = {0.0 + 50 * s, -80.0 * s, 120, -40, -60, -200, 200.0 - 10 * s, -300};
        p.add_segment(c);
    }
}

void BM_resample_wave_type(benchmark::State &state) {
    path p;
    build(p, 4);
    for (auto _ : state) benchmark::DoNotOptimize(p.resample(500, 0.8));
}
BENCHMARK(BM_resample_wave_type)->Unit(benchmark::kMicrosecond);

void BM_resample_boss_leg(benchmark::State &state) {
    path p;
    build(p, 1);
    for (auto _ : state) benchmark::DoNotOptimize(p.resample(100, 1.0));
}
BENCHMARK(BM_resample_boss_leg)->Unit(benchmark::kMicrosecond);

// The floor: the curve points alone, as many as one resampling measures.
void BM_curve_points_5000(benchmark::State &state) {
    path p;
    build(p, 4);
    for (auto _ : state) {
        double sum = 0;
        for (int i = 0; i < 5000; ++i) {
            double x = 0, y = 0;
            p.point(i / 5000.0, x, y);
            sum += x + y;
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_curve_points_5000)->Unit(benchmark::kMicrosecond);

void BM_position_at_per_frame(benchmark::State &state) {
    path p;
    build(p, 4);
    p.resample(500, 1.0);
    int i = 0;
    for (auto _ : state) {
        int x = 0, y = 0;
        p.position_at(i, x, y);
        benchmark::DoNotOptimize(x + y);
        i = (i + 1) % 600;
    }
}
BENCHMARK(BM_position_at_per_frame);

} // namespace
