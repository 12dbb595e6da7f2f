// The platform's sound output as the engine sees it. A device is polled once per game tick:
// it finds how many frames it can take, has the engine mix that many and writes them out.
#pragma once

class sound_mixer;
class sound_engine;

class sound_device {
  public:
    virtual ~sound_device() = default;
    // Prepares the output for the mixer's mix_frequency and format; may set the mixer's
    // xor_mask and byte_map and replace mix_frequency by the granted rate. Non-zero on success.
    virtual int open(sound_mixer *mixer) = 0;
    // Asks the engine to mix what the output can take (never more than buffer_frames - 1
    // frames) and passes the new ring bytes on, marking them consumed.
    virtual int update(sound_engine *engine) = 0;
};
