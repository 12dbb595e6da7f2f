// Music rendering speed: the same XM module at 44100 Hz, 16-bit stereo, through the engine
// (the XM player and its mixer feeding voice 0 of the main mixer, as the game plays music) and
// through libopenmpt with its 1-tap (nearest) filter. The counter x_realtime is seconds of
// music per second of work: the real-time factor.
//
//   build/bin/xm_bench                       the largest real module, slice_me_nice.xm
//   XM_BENCH_MODULE=file.xm build/bin/xm_bench
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/music_bench.h"
#include "sound/xm_module.h"
#include "sound/xm_player.h"
#include "tests/support/test_files.h"

namespace {

std::string module_path(int which) {
    if (const char *env = std::getenv("XM_BENCH_MODULE")) return env;
    // The largest module of bomberclone-data, and the one with the most channels (14).
    return which == 0 ? "/usr/share/games/bomberclone/music/slice_me_nice.xm"
                      : "/usr/share/games/bomberclone/music/cerror-bobmberclone.xm";
}

void engine_render(benchmark::State &state) {
    const std::vector<uint8_t> bytes = read_file_bytes(module_path(int(state.range(0))));
    xm_module module;
    if (!module.load_memory(bytes.data(), int64_t(bytes.size()))) {
        state.SkipWithError("module does not load");
        return;
    }
    sound_engine engine;
    if (!engine.mixer.init(16, music_bench_rate, music_bench_rate, sample_stereo | sample_16bit)) {
        state.SkipWithError("no mixer");
        return;
    }
    engine.play_music(&module);
    if (!engine.current_player) {
        state.SkipWithError("no player");
        return;
    }
    static_cast<xm_player *>(engine.current_player)->report = nullptr;
    time_engine_music(state, engine);
    state.SetLabel(std::to_string(module.channel_count) + " channels");
}

void openmpt_render(benchmark::State &state) {
    time_openmpt(state, read_file_bytes(module_path(int(state.range(0)))));
}

} // namespace

BENCHMARK(engine_render)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(openmpt_render)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
