// libFuzzer target: a song source (tools/xmwriter/song.h), read as xmwriter reads it, beside a
// patches' file of its own that holds every instrument the demo's songs name (sounds of 5 ms,
// so that an input's instruments render quickly). A song is read or refused with a message that
// names its file and line; a song read is one the writer encodes, and the engine's XM loader
// loads what it writes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "sound/xm_module.h"
#include "tests/fuzz/message_line.h"
#include "tools/xmwriter/song.h"
#include "tools/xmwriter/xm_file.h"

namespace {

// The demo's instruments by name: drums that play out, looped tones with tracker envelopes.
const char *const patches_text = R"(patch kick
  length 0.005
  layer sine pitch 0.62 0.17 sweep 0.002 decay 0.004 drive 0.6
end
patch snare
  length 0.005
  layer noise decay 0.004 bandpass 2600 q 0.6
end
patch hat
  length 0.005
  layer noise highpass 8000
end
patch openhat
  length 0.005
  layer pink decay 0.004
end
patch crash
  length 0.005
  layer brown
end
patch tom
  length 0.005
  layer triangle pitch 0.55 0.36
end
patch bass
  length 0.005
  layer saw pitch 1 lowpass 2400 700 q 1.2
  loop 0.001 0.004
  envelope 0,64 4,52 200,46
  envelope_sustain 1
  fadeout 2400
  sample_volume 40
end
patch lead
  length 0.005
  layer square pitch 1 duty 0.3 vibrato 5 20
  loop 0.001 0.004
  envelope 0,0 2,64 40,40
  panning 100
end
patch pad
  length 0.005
  layer saw pitch 1 detune 7
  loop 0.001 0.004
end
patch pluck
  length 0.005
  layer square pitch 2 crush 6
  loop 0.001 0.004
  fadeout 4095
end
patch brass
  length 0.005
  layer saw pitch 1 drive 2
  loop 0.001 0.004
end
patch bell
  length 0.005
  layer sine pitch 1
  layer sine pitch 2.76 gain 0.3
end
patch strings
  length 0.005
  layer saw pitch 1.003
  loop 0.001 0.004
  envelope 0,10 10,64 20,64 30,50 40,40 50,30 60,20 70,10 80,5 90,2 100,1 110,0
  envelope_sustain 11
end
)";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string path = "music/song.txt", patches_path = "music/instruments.txt";
    auto read_patches_file = [&](const std::string &file, std::string &text, std::string &error) {
        if (file != patches_path) return error = "can not read " + file, false;
        text = patches_text;
        return true;
    };
    xm_module_data module;
    std::string error;
    if (!read_song_text(path, std::string(reinterpret_cast<const char *>(data), size), read_patches_file,
                        module, error)) {
        // Every message names a line of the song, or of the patches' file (read twice, say).
        if (!names_its_line(error, path) && !names_its_line(error, patches_path)) std::abort();
        return 0;
    }
    std::vector<unsigned char> bytes;
    if (!encode_xm(module, bytes, error)) std::abort();
    xm_module loaded;
    if (!loaded.load_memory(bytes.data(), int64_t(bytes.size()))) std::abort();
    return 0;
}
