// Music modules and their players. A player is itself a sound sample: a looping ring of
// rendered music at the mix rate, which voice 0 of the main mixer plays like any sample.
#pragma once

#include <cstdint>

#include "sound/sound_mixer.h"
#include "sound/sound_sample.h"

class music_player;

class music_module {
  public:
    virtual ~music_module() = default;
    // A new player for this module, owned by the caller; its `module` is still unset.
    virtual music_player *create_player() = 0;
};

class music_player : public sound_sample {
  public:
    music_player();
    ~music_player() override;

    // Sizes the module's mixer and the ring of `frames` frames in `format` at `mix_frequency`,
    // and rewinds the song.
    virtual bool prepare(int32_t mix_frequency, uint32_t format, int32_t frames) = 0;
    // Loads a module from a file of its own; players fed through `module` answer false.
    virtual bool load(const char *path) = 0;
    // Renders `frames` frames and copies them into data from frame `voice_frame` on, wrapping.
    virtual void render(int32_t frames, int32_t voice_frame) = 0;

    sound_mixer mixer;
    music_module *module; // not owned

  protected:
    // The body of every render: plays ticks of `tick_length` frames through `tick` and the
    // mixer until `frames` frames are buffered, then copies them into data from frame
    // `voice_frame` on, wrapping at length. Frames mixed beyond the request stay in the
    // mixer's ring for the next call.
    void render_ticks(int32_t frames, int32_t voice_frame, int32_t tick_length, void (*tick)(music_player &));
};
