// A sound device that takes the mixed bytes into memory: it asks for a fixed number of
// frames per update (never more than the mixer's buffer minus one), consumes the new ring
// bytes by advancing read_pos and keeps everything it took.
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
        while (mixer->read_pos != mixer->write_pos) {
            taken.push_back(mixer->ring[mixer->read_pos]);
            if (++mixer->read_pos >= mixer->ring_size) mixer->read_pos = 0;
        }
        return 1;
    }

    sound_mixer *mixer = nullptr;
    int open_result = 1;
    int opens = 0;
    int32_t frames_per_update = 1102;
    std::vector<uint8_t> taken;
};
