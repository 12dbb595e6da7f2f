// One voice of a mixer: which sample it plays, where, how fast and how loud.
#pragma once

#include <cstdint>

class sound_sample;
class sound_mixer;

// Voice rates are kept inside 0..max_voice_frequency Hz, so a slide or a far relative note
// can never make a step that overflows a 22.10 position.
constexpr int32_t max_voice_frequency = 1 << 20;
// Voice volumes (64 = unity) are kept inside -max_voice_volume..max_voice_volume: a sound
// effect's volume comes from a block and may be any number, while the mixer sums every voice's
// samples times its volume in 32 bits. At 64 times unity a 16-bit sample adds at most 2^21 a
// frame, so the sums of up to 1024 voices stay in range.
constexpr int32_t max_voice_volume = 64 * 64;

class sound_channel {
  public:
    virtual ~sound_channel() = default;

    void attach(sound_sample *new_sample);        // position 0; null allowed
    void set_volume(int32_t left, int32_t right); // each held to +-max_voice_volume
    void set_frequency(int32_t hz);
    void set_period(int32_t period);     // Amiga period: 7093789 / (2 x period) Hz
    void play(sound_sample *new_sample); // attach, volumes 64, the sample's own rate
    void update_step();

    sound_sample *sample = nullptr; // not owned; null while the voice is free
    int32_t bytes_per_frame = 0;
    int32_t left_volume = 0;  // 64 = unity, scales the first sample of each frame
    int32_t right_volume = 0; // the same for the second
    int32_t frequency = 0;    // Hz
    int32_t position = 0;     // 22.10 frames
    int32_t step = 0;         // 22.10 frames per output frame; negative running backwards
    sound_mixer *mixer = nullptr;
};
