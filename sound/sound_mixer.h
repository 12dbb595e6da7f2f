// A set of voices mixed into an interleaved output ring in the sound device's format.
// The producer (mix) only advances write_pos; the consumer takes the bytes from read_pos
// up to write_pos and either advances read_pos or sets write_pos back to read_pos.
#pragma once

#include <cstdint>

#include "sound/sound_channel.h"

class sound_mixer {
  public:
    sound_mixer();
    virtual ~sound_mixer();
    sound_mixer(const sound_mixer &) = delete;
    sound_mixer &operator=(const sound_mixer &) = delete;

    virtual void reset();   // every field to its empty value, frees nothing
    virtual void release(); // frees ring, voices and accumulator, then reset

    // Releases, then sizes the mixer. False when a count is not positive or an allocation fails.
    bool init(int32_t voice_count, int32_t mix_frequency, int32_t buffer_frames, uint32_t format);

    // Mixes `frames` frames of every voice into the ring at write_pos (at most buffer_frames;
    // a larger request is cut). Stops early when the ring fills.
    void mix(int32_t frames);
    // The plain form: frame by frame through every voice, no accumulator. Same bytes; when the
    // ring fills it stops without advancing the voices further. Kept as the reference the
    // tests hold the fast form to.
    void mix_single_pass(int32_t frames);
    void stop_all(); // every voice's sample to null, nothing else

    int32_t output_bytes_per_frame() const;
    int32_t buffered_bytes() const; // from read_pos up to write_pos, wrapping at ring_size

    sound_channel *voices;
    int32_t voice_count;
    int32_t master_volume; // 256 = unity
    int32_t mix_frequency; // Hz
    uint32_t xor_mask;     // 0, or 0x8000 for unsigned output
    uint32_t format;       // output format
    uint8_t *ring;
    int32_t *accumulator;  // two sums per frame, buffer_frames frames
    int32_t ring_size;     // bytes
    int32_t write_pos;     // bytes
    int32_t read_pos;      // bytes
    int32_t byte_map[4];   // output byte k of a frame takes byte byte_map[k] of the packed word
    int32_t volume_shift;  // extra right shift of the output
    int32_t buffer_frames; // frames the ring and accumulator hold

  private:
    int32_t writable_frames(int32_t bytes) const;
    void pack_frames(int32_t frames, int shift, int bytes);
};
