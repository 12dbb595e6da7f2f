// libFuzzer target: a sound patch source (tools/synth/patch.h), read as sfxgen and xmwriter read
// theirs. A source is read or refused with a message that names its file and line. Every patch
// read is then rendered as an effect and as an instrument, cut short (its first layers, its
// first 50 ms; a patch so cut is one the reader accepts as well): whatever numbers the reader
// lets through must keep the synthesizer finite and inside its buffers.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/fuzz/message_line.h"
#include "tools/synth/patch.h"
#include "tools/synth/synth.h"

namespace {

constexpr size_t rendered_patches = 6, rendered_layers = 6;
constexpr double rendered_length = 0.05;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string path = "effects.txt";
    std::vector<patch> patches;
    std::string error;
    if (!read_patch_text(path, std::string(reinterpret_cast<const char *>(data), size), patches, error)) {
        if (!names_its_line(error, path)) std::abort();
        return 0;
    }
    for (size_t k = 0; k < patches.size() && k < rendered_patches; ++k) {
        patch p = patches[k];
        if (p.layers.size() > rendered_layers) p.layers.resize(rendered_layers);
        if (p.length > rendered_length) p.length = rendered_length;
        for (const rendered_sound &sound :
             {render_effect(p, 8000, 0.89), render_instrument(p, 261.6255653, 0.97)}) {
            for (float v : sound.samples)
                if (!std::isfinite(v) || std::fabs(v) > 1) std::abort();
            to_pcm16(sound.samples);
        }
    }
    return 0;
}
