// The timed loops shared by the music benchmarks: the engine's main mixer playing its music,
// one game tick of frames at a time, and libopenmpt with its 1-tap (nearest) filter on the
// same module. Both report x_realtime, seconds of music per second of work.
#pragma once

#include <benchmark/benchmark.h>
#include <libopenmpt/libopenmpt.h>

#include <cstdint>
#include <string>
#include <vector>

#include "sound/sound_engine.h"

constexpr int music_bench_rate = 44100;
constexpr int music_bench_block = 1102; // one game tick of frames at 44100 Hz

// Mixes the engine's music until the benchmark has its time, the device taking each block.
inline void time_engine_music(benchmark::State &state, sound_engine &engine) {
    engine.set_music_volume(64);
    int64_t frames = 0;
    for (auto _ : state) {
        engine.mix(music_bench_block);
        engine.mixer.read_pos = engine.mixer.write_pos; // the device takes it
        benchmark::DoNotOptimize(engine.mixer.ring[0]);
        frames += music_bench_block;
    }
    state.counters["x_realtime"] =
        benchmark::Counter(double(frames) / music_bench_rate, benchmark::Counter::kIsRate);
}

inline void time_openmpt(benchmark::State &state, const std::vector<uint8_t> &bytes) {
    openmpt_module *m = openmpt_module_create_from_memory2(bytes.data(), bytes.size(), nullptr, nullptr,
                                                           nullptr, nullptr, nullptr, nullptr, nullptr);
    if (!m) {
        state.SkipWithError("libopenmpt can not load the module");
        return;
    }
    openmpt_module_set_repeat_count(m, -1);
    openmpt_module_set_render_param(m, OPENMPT_MODULE_RENDER_INTERPOLATIONFILTER_LENGTH, 1);
    std::vector<int16_t> pcm(2 * music_bench_block);
    int64_t frames = 0;
    for (auto _ : state) {
        frames += int64_t(
            openmpt_module_read_interleaved_stereo(m, music_bench_rate, music_bench_block, pcm.data()));
        benchmark::DoNotOptimize(pcm[0]);
    }
    state.counters["x_realtime"] =
        benchmark::Counter(double(frames) / music_bench_rate, benchmark::Counter::kIsRate);
    state.SetLabel(std::to_string(openmpt_module_get_num_channels(m)) + " channels");
    openmpt_module_destroy(m);
}
