// Memory of a sprite block whose phases come from small image members. Each run loads one
// sprite block in a forked child and reports the child's peak resident set:
//   SpriteMemory/tall_transparent/P  a transparent 1 x 16777215 member (229 KB), P phase lines
//                                    naming it
//   SpriteMemory/tallest_kept/P      a transparent 1 x 9320675 member (128 KB), the tallest
//                                    image one pixel wide that max_image_kept_bytes keeps
//   SpriteMemory/ordinary/P          the peer: an opaque 800 x 600 picture (a full screen at
//                                    scale 1), P phase lines
//   SpriteMemory/nothing/0           the child loading nothing: the floor of every figure
// Counters: peak_MiB (the child's peak resident set), kept_MiB (the row-run words and masks of
// the phases it kept), loaded (1 when the block loaded). The limits: no image keeps more than
// max_image_kept_bytes (80 MiB), no sprite's phases together more than max_sprite_kept_bytes
// (256 MiB).
// Run: build/bin/image_memory_bench
#include "core/error_text.h"
#include "core/pack_istream.h"
#include "core/packfile.h"
#include "game/sprite.h"
#include "tests/fuzz/image_members.h"
#include "tools/pak/pack_writer.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct child_result {
    double kept_mib = 0;
    int loaded = 0;
};

// The sprite block in the child: P phases of the member "x.img".
child_result load_sprite(const std::string &path, int phases) {
    child_result r;
    if (phases == 0) return r;
    packfile pack;
    if (pack.open(path.c_str()) != 1) return r;
    pack_istream in(&pack);
    if (!in.open("gamefile.txt")) return r;
    char word[token_buffer_size];
    read_token(word, in);
    sprite s;
    sprite_load_env env;
    env.pack = &pack;
    char *error = nullptr;
    r.loaded = s.load(env, in, &error);
    free_error(&error);
    int64_t kept = 0;
    for (int k = 0; k < s.phase_count; ++k) kept += s.phases[k].kept_bytes();
    r.kept_mib = double(kept) / (1 << 20);
    return r;
}

void BM_sprite_memory(benchmark::State &state, int kind) {
    const int phases = int(state.range(0));
    const std::string path = "/tmp/quvane-image-memory-" + std::to_string(getpid()) + ".pak";
    std::string text =
        "start_sprite name s size " + std::to_string(phases < 1 ? 1 : phases) + " start_phases";
    for (int k = 0; k < phases; ++k) text += " phase x.img";
    text += " end_phases end_sprite\n";
    const std::vector<unsigned char> image = kind == 0 ? fuzz_transparent_member(1, (1 << 24) - 1)
                                             : kind == 1
                                                 ? fuzz_solid_member(800, 600)
                                                 : fuzz_transparent_member(1, int(max_image_kept_bytes / 9));
    std::string werr;
    if (!write_pack(path, {{"gamefile.txt", pack_bytes(text)}, {"x.img", image}}, 3, werr)) {
        state.SkipWithError(werr.c_str());
        return;
    }
    double peak = 0, kept = 0, loaded = 0;
    for (auto _ : state) {
        int pipe_ends[2];
        if (pipe(pipe_ends) != 0) break;
        const pid_t child = fork();
        if (child == 0) {
            close(pipe_ends[0]);
            const child_result r = load_sprite(path, phases);
            const ssize_t n = write(pipe_ends[1], &r, sizeof r);
            _exit(n == ssize_t(sizeof r) ? 0 : 1);
        }
        close(pipe_ends[1]);
        child_result r;
        const ssize_t n = read(pipe_ends[0], &r, sizeof r);
        close(pipe_ends[0]);
        int status = 0;
        struct rusage usage = {};
        wait4(child, &status, 0, &usage);
        if (n != ssize_t(sizeof r)) {
            state.SkipWithError("the child reported nothing");
            break;
        }
        peak = double(usage.ru_maxrss) / 1024; // kilobytes on Linux
        kept = r.kept_mib;
        loaded = r.loaded;
    }
    std::remove(path.c_str());
    state.counters["peak_MiB"] = peak;
    state.counters["kept_MiB"] = kept;
    state.counters["loaded"] = loaded;
}

BENCHMARK_CAPTURE(BM_sprite_memory, tall_transparent, 0)
    ->Arg(1)
    ->Arg(10)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_sprite_memory, tallest_kept, 2)
    ->Arg(1)
    ->Arg(10)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_sprite_memory, ordinary, 1)
    ->Arg(1)
    ->Arg(10)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_sprite_memory, nothing, 1)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
