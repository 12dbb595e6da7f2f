// libFuzzer target: the input is a raw sound member. It is stored in a pack, read by the
// sound block's loader and, when it loads, played to its end through the sound engine.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/error_text.h"
#include "core/pack_istream.h"
#include "core/packfile.h"
#include "game/game_sound.h"
#include "sound/sound_engine.h"
#include "tools/pak/pack_writer.h"

namespace {

// The pack file every input is written to, removed when the fuzzer ends.
struct scratch_pack {
    std::string path = "/tmp/quvane_raw_sound_fuzz_" + std::to_string(getpid()) + ".pak";
    ~scratch_pack() { std::remove(path.c_str()); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const scratch_pack scratch;
    const std::string &path = scratch.path;
    std::string error_text;
    if (!write_pack(path,
                    {{"block.txt", pack_bytes("name fuzz file s.raw end_sound")},
                     {"s.raw", std::vector<unsigned char>(data, data + size)}},
                    1, error_text))
        return 0;
    packfile pack;
    if (!pack.open(path.c_str())) return 0;
    game_sound sound;
    {
        pack_istream in(&pack);
        if (!in.open("block.txt")) return 0;
        char *error = nullptr;
        int64_t loaded = 0;
        const int ok = sound.load(pack, &loaded, in, &error);
        free_error(&error);
        if (!ok) return 0;
    }
    sound_engine engine;
    if (!engine.mixer.init(4, 22050, 4096, sample_stereo | sample_16bit)) return 0;
    engine.play_sample(&sound, 64, 64);
    for (int i = 0; i < 8; ++i) {
        engine.mix(4095);
        engine.mixer.read_pos = engine.mixer.write_pos;
    }
    return 0;
}
