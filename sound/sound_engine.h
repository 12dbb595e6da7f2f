// The game's whole sound system: the main mixer (voice 0 music, voices 1 and up effects),
// the current music player and the platform's device.
#pragma once

#include <cstdint>

#include "sound/sound_mixer.h"

class sound_device;
class sound_sample;
class music_module;
class music_player;

class sound_engine {
  public:
    sound_engine();
    virtual ~sound_engine();
    sound_engine(const sound_engine &) = delete;
    sound_engine &operator=(const sound_engine &) = delete;

    bool set_device(sound_device *new_device);
    // Sizes the main mixer and opens the device on it. False when the mixer cannot be
    // allocated, no device is set, or the device does not open (the mixer keeps its voices).
    bool init(int32_t voice_count, int32_t mix_frequency, uint32_t format, int32_t buffer_frames);
    void play_sample(sound_sample *sample, int32_t left_volume, int32_t right_volume);
    void play_music(music_module *module);
    void stop_music();
    void set_music_volume(int32_t volume);
    void update();
    void mix(int32_t frames); // called by the device

    sound_device *device; // not owned
    sound_mixer mixer;
    music_player *current_player; // owned
    int32_t swap_stereo;
};
