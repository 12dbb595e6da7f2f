// One tick of play on the demo pack, headless: the game loads build/dist/demo.pak, starts a new
// game from the menu and plays a scripted run of a whole level with its attack waves (the ship
// weaves left and right and fires, the pointer held still on it), each tick drawn into an
// 800 x 600 memory frame by the software renderer and updated, with the sound mixed into a memory
// device as the program does. Beside it, in the same run, a memcpy of one 800 x 600 frame: the
// goal is a mean tick below 10 frame copies and a 99th-percentile tick below 20. play_gl runs the
// same ticks drawn by the OpenGL renderer (Mesa on an Xvfb the benchmark starts), each tick's
// drawing finished with glFinish so that it is counted in the tick.
//
//   build/bin/play_bench
//   build/bin/play_bench --benchmark_filter=play/level1 --benchmark_min_time=1
//   build/bin/play_bench --benchmark_filter=play_gl
//
// play/boss is the last level with its boss brought on at once, every detail flag on (smoke,
// flames, debris, shockwaves, motion blur) and the ship unable to lose a life: the boss and its
// parts fire, the ship's shots strike them, parts explode and smoke.
//
// Counters: mean_us and p99_us per tick, copy_us per frame copy, and both ticks in frame copies;
// the most enemies, projectiles, particles and explosions alive at once.
#include "game/bigboss.h"
#include "tests/e2e/x_server.h"
#include "tests/support/gl_window.h"
#include "tests/support/scripted_play.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

using clock_type = std::chrono::steady_clock;

constexpr int frame_w = 800, frame_h = 600;

double seconds_since(clock_type::time_point start) {
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

// The mean time of one 800 x 600 frame copy, over enough copies to be steady.
double frame_copy_seconds() {
    std::vector<uint32_t> from(size_t(frame_w) * frame_h, 0x00336699), to(from.size());
    const int copies = 2000;
    const auto start = clock_type::now();
    for (int k = 0; k < copies; k++) {
        std::memcpy(to.data(), from.data(), from.size() * 4);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
        from[k % from.size()] ^= 1; // no copy is the same as the last
    }
    return seconds_since(start) / copies;
}

// An Xvfb and an 800 x 600 window with a current GL context, for the OpenGL runs.
struct gl_display {
    x_server server;
    gl_window window;
    std::string failure;
    gl_display() {
        if (!server.start_xvfb(1024, 768, 24))
            failure = server.failure();
        else if (!window.open(server.display(), frame_w, frame_h))
            failure = window.failure();
    }
};

void run_play(benchmark::State &state, bool opengl, int level, int ticks, bool boss) {
    scripted_play d(std::string(QUVANE_DIST_DIR) + "/demo.pak", opengl);
    if (!d.failure.empty()) return state.SkipWithError(d.failure.c_str());
    d.device.keep = false; // the sound is mixed and consumed as a device plays it, not stored
    if (opengl) d.after_draw = [](int) { glFinish(); };
    if (level > 0) {
        // Straight to a later level: the game is reset as a new game would be, then that level.
        d.g->player.reset(*d.g);
        d.g->begin_level(level);
    }
    if (boss) {
        if (!d.g->bigboss_types || !d.g->bigboss_types[0]) return state.SkipWithError("demo.pak has no boss");
        d.g->options.detail_flags = 31;
        d.g->options.cheat_flags = cheat_no_life_lost;
        // Centred, just above the top edge: it comes down into view by itself.
        d.g->add_bigboss(bigboss::create(*d.g, 0, (frame_w / 2) << 8, d.g->scroll_position + (150 << 8)));
    }
    std::vector<double> times;
    times.reserve(size_t(ticks));
    double copy = 0;
    int peak_shots = 0, peak_particles = 0, peak_explosions = 0, peak_enemies = 0; // table slots in use, at most
    for (auto _ : state) {
        times.clear();
        const auto start = clock_type::now();
        for (int t = 0; t < ticks && d.playing(); t++) {
            const auto before = clock_type::now();
            d.tick(t);
            times.push_back(seconds_since(before));
            peak_shots = std::max(peak_shots, d.g->projectiles.used());
            peak_particles = std::max(peak_particles, d.g->particles.used());
            peak_explosions = std::max(peak_explosions, d.g->explosions.used());
            peak_enemies = std::max(peak_enemies, d.g->enemies.used());
        }
        state.SetIterationTime(seconds_since(start));
        copy = frame_copy_seconds();
    }
    if (times.size() < size_t(ticks)) return state.SkipWithError("play ended before the scripted run");
    std::vector<double> sorted = times;
    std::sort(sorted.begin(), sorted.end());
    double sum = 0;
    for (double t : times) sum += t;
    const double mean = sum / double(times.size());
    const double p99 = sorted[size_t(double(sorted.size() - 1) * 0.99)];
    state.counters["ticks"] = double(times.size());
    state.counters["mean_us"] = mean * 1e6;
    state.counters["p99_us"] = p99 * 1e6;
    state.counters["copy_us"] = copy * 1e6;
    state.counters["mean_copies"] = mean / copy;
    state.counters["p99_copies"] = p99 / copy;
    state.counters["scroll_px"] = double(d.g->scroll_position >> 8);
    state.counters["peak_shots"] = peak_shots;
    state.counters["peak_particles"] = peak_particles;
    state.counters["peak_explosions"] = peak_explosions;
    state.counters["peak_enemies"] = peak_enemies;
}

void play(benchmark::State &state, int level, int ticks, bool boss) {
    run_play(state, false, level, ticks, boss);
}

void play_gl(benchmark::State &state, int level, int ticks) {
    static gl_display display; // one server and context for every OpenGL run
    if (!display.failure.empty()) return state.SkipWithError(display.failure.c_str());
    run_play(state, true, level, ticks, false);
}

} // namespace

BENCHMARK_CAPTURE(play, level1, 0, 3900, false)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(play, level2, 1, 4400, false)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(play, boss, 2, 2000, true)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_CAPTURE(play_gl, level1, 0, 3900)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(play_gl, level2, 1, 4400)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
