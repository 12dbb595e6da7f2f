// Music rendering speed: the same MOD module at 44100 Hz, 16-bit stereo, through the engine
// (the MOD player and its mixer feeding voice 0 of the main mixer, as the game plays music)
// and through libopenmpt with its 1-tap (nearest) filter, as real-time factors (x_realtime).
//
//   build/bin/mod_bench                         a 4-channel and a 6-channel module of freedroid-data
//   MOD_BENCH_MODULE=file.mod build/bin/mod_bench
#include <cstdlib>
#include <string>

#include "bench/music_bench.h"
#include "sound/mod_player.h"
#include "tests/support/mod_bytes_module.h"
#include "tests/support/test_files.h"

namespace {

std::string module_path(int which) {
    if (const char *env = std::getenv("MOD_BENCH_MODULE")) return env;
    // The longest 4-channel song of freedroid-data, and its one 6-channel module.
    return std::string(real_mod_folder) + (which == 0 ? "/dreamfish-green_beret.mod" : "/starpaws.mod");
}

void engine_render(benchmark::State &state) {
    mod_bytes_module module;
    module.bytes = read_file_bytes(module_path(int(state.range(0))));
    sound_engine engine;
    if (!engine.mixer.init(16, music_bench_rate, music_bench_rate, sample_stereo | sample_16bit)) {
        state.SkipWithError("no mixer");
        return;
    }
    engine.play_music(&module);
    const mod_player *player = static_cast<const mod_player *>(engine.current_player);
    if (!player || !player->channels) {
        state.SkipWithError("module does not load");
        return;
    }
    time_engine_music(state, engine);
    state.SetLabel(std::to_string(player->channel_count) + " channels");
}

void openmpt_render(benchmark::State &state) {
    time_openmpt(state, read_file_bytes(module_path(int(state.range(0)))));
}

} // namespace

BENCHMARK(engine_render)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(openmpt_render)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
