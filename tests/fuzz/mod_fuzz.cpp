// libFuzzer target: a MOD module through the loader, then two seconds of it through the
// player and its mixer. Any input must load or fail cleanly and play without reading or
// writing outside the module's data.
#include <cstddef>
#include <cstdint>

#include "sound/mod_player.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    mod_player player;
    player.report = nullptr; // the loader's progress and the lines about effects are not wanted here
    if (!player.load_memory(data, int64_t(size))) return 0;
    const int rate = 22050;
    if (!player.prepare(rate, sample_stereo | sample_16bit, rate)) return 0;
    int voice_frame = 0;
    for (int done = 0; done < 2 * rate; done += 1102) {
        player.render(1102, voice_frame);
        voice_frame = (voice_frame + 1102) % player.length;
    }
    return 0;
}
