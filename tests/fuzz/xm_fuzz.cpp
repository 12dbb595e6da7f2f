// libFuzzer target: an XM module through the loader, then two seconds of it through the
// player and its mixer. Any input must load or fail cleanly and play without reading or
// writing outside the module's data.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "sound/xm_module.h"
#include "sound/xm_player.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    xm_module module;
    if (!module.load_memory(data, int64_t(size))) return 0;
    std::unique_ptr<xm_player> player(static_cast<xm_player *>(module.create_player()));
    if (!player) return 0;
    player->module = &module;
    player->report = nullptr; // the lines about unplayed commands are not wanted here
    const int rate = 22050;
    if (!player->prepare(rate, sample_stereo | sample_16bit, rate)) return 0;
    int voice_frame = 0;
    for (int done = 0; done < 2 * rate; done += 1102) {
        player->render(1102, voice_frame);
        voice_frame = (voice_frame + 1102) % player->length;
    }
    return 0;
}
