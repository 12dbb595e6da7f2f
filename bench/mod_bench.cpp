// Music rendering speed: the same MOD module at 44100 Hz, 16-bit stereo, through the engine
// (the MOD player and its mixer feeding voice 0 of the main mixer, as the game plays music)
// and through libopenmpt with its 1-tap (nearest) filter. The counter x_realtime is seconds
// of music per second of work: the real-time factor.
//
//   build/bin/mod_bench                         a 4-channel and a 6-channel module of freedroid-data
//   MOD_BENCH_MODULE=file.mod build/bin/mod_bench
#include <benchmark/benchmark.h>
#include <libopenmpt/libopenmpt.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "sound/mod_player.h"
#include "sound/sound_engine.h"
#include "tests/support/mod_bytes_module.h"
#include "tests/support/test_files.h"

namespace {

constexpr int rate = 44100;
constexpr int block = 1102; // one game tick of frames at 44100 Hz

std::string module_path(int which) {
    if (const char *env = std::getenv("MOD_BENCH_MODULE")) return env;
    // The longest 4-channel song of freedroid-data, and its one 6-channel module.
    return std::string(real_mod_folder) + (which == 0 ? "/dreamfish-green_beret.mod" : "/starpaws.mod");
}

void engine_render(benchmark::State &state) {
    mod_bytes_module module;
    module.bytes = read_file_bytes(module_path(int(state.range(0))));
    sound_engine engine;
    if (!engine.mixer.init(16, rate, rate, sample_stereo | sample_16bit)) {
        state.SkipWithError("no mixer");
        return;
    }
    engine.play_music(&module);
    const mod_player *player = static_cast<const mod_player *>(engine.current_player);
    if (!player || !player->channels) {
        state.SkipWithError("module does not load");
        return;
    }
    engine.set_music_volume(64);
    int64_t frames = 0;
    for (auto _ : state) {
        engine.mix(block);
        engine.mixer.read_pos = engine.mixer.write_pos; // the device takes it
        benchmark::DoNotOptimize(engine.mixer.ring[0]);
        frames += block;
    }
    state.counters["x_realtime"] = benchmark::Counter(double(frames) / rate, benchmark::Counter::kIsRate);
    state.SetLabel(std::to_string(player->channel_count) + " channels");
}

void openmpt_render(benchmark::State &state) {
    const std::vector<uint8_t> bytes = read_file_bytes(module_path(int(state.range(0))));
    openmpt_module *m = openmpt_module_create_from_memory2(bytes.data(), bytes.size(), nullptr, nullptr,
                                                           nullptr, nullptr, nullptr, nullptr, nullptr);
    if (!m) {
        state.SkipWithError("libopenmpt can not load the module");
        return;
    }
    openmpt_module_set_repeat_count(m, -1);
    openmpt_module_set_render_param(m, OPENMPT_MODULE_RENDER_INTERPOLATIONFILTER_LENGTH, 1);
    std::vector<int16_t> pcm(2 * block);
    int64_t frames = 0;
    for (auto _ : state) {
        frames += int64_t(openmpt_module_read_interleaved_stereo(m, rate, block, pcm.data()));
        benchmark::DoNotOptimize(pcm[0]);
    }
    state.counters["x_realtime"] = benchmark::Counter(double(frames) / rate, benchmark::Counter::kIsRate);
    state.SetLabel(std::to_string(openmpt_module_get_num_channels(m)) + " channels");
    openmpt_module_destroy(m);
}

} // namespace

BENCHMARK(engine_render)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(openmpt_render)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
