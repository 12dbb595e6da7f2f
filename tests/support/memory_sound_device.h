// A sound device that takes the mixed bytes into memory: it asks for a fixed number of
// frames per update (never more than the mixer's buffer minus one), consumes the new ring
// bytes by advancing read_pos and keeps everything it took (unless told not to keep them).
#pragma once

#include <cstdint>
#include <vector>

#include "sound/sound_device.h"
#include "sound/sound_engine.h"
#include "sound/sound_mixer.h"

class memory_sound_device : public sound_device {
  public:
    int open(sound_mixer *m) override {
        ++opens;
        mixer = m;
        return open_result;
    }
    int update(sound_engine *engine) override {
        if (!mixer || !open_result) return 0;
        int32_t frames = frames_per_update;
        if (frames > mixer->buffer_frames - 1) frames = mixer->buffer_frames - 1;
        engine->mix(frames);
        // The new bytes lie in one span up to write_pos, or two when they wrap at the ring's end.
        while (mixer->read_pos != mixer->write_pos) {
            const int32_t end = mixer->write_pos > mixer->read_pos ? mixer->write_pos : mixer->ring_size;
            if (keep) taken.insert(taken.end(), mixer->ring + mixer->read_pos, mixer->ring + end);
            mixer->read_pos = end >= mixer->ring_size ? 0 : end;
        }
        return 1;
    }

    sound_mixer *mixer = nullptr;
    int open_result = 1;
    int opens = 0;
    int32_t frames_per_update = 1102;
    bool keep = true; // false: the bytes are consumed and dropped, as a device that plays them
    std::vector<uint8_t> taken;
};
