// A block of PCM frames with a format, a playback rate and an optional loop. Sound effects,
// module samples and the music player's output ring are all sound samples.
#pragma once

#include <cstdint>

// Format flags of samples, of the mixer's output and of raw sound members.
enum : uint32_t {
    sample_mono = 1,
    sample_stereo = 2,
    sample_8bit = 4,
    sample_16bit = 8,
    sample_loop = 16,
    sample_ping_pong = 32,
};

// 22.10 positions address frames up to this index; no sample holds more frames.
constexpr int32_t max_sample_frames = 2097151;

// Start at 4; 8-bit takes 2; mono halves it. Only the mono and 8-bit flags are looked at.
inline int format_bytes_per_frame(uint32_t format) {
    int bytes = 4;
    if (format & sample_8bit) bytes = 2;
    if (format & sample_mono) bytes >>= 1;
    return bytes;
}

class sound_sample {
  public:
    sound_sample();
    virtual ~sound_sample();
    sound_sample(const sound_sample &) = delete;
    sound_sample &operator=(const sound_sample &) = delete;

    virtual void clear();   // zero every field, free nothing
    virtual void release(); // free data, then clear

    // Releases, then holds `frames` frames of `format` (uninitialised). False for a frame
    // count outside 0..max_sample_frames or a failed allocation; `format` is set either way.
    bool allocate(int32_t frames, uint32_t format);

    // Makes the loop fields consistent with the data: a loop that starts outside the sample
    // or has no frames is dropped (both loop flags cleared), one that runs past the end is
    // cut at the end.
    void clamp_loop();

    uint32_t format;
    int32_t frequency;   // Hz at natural pitch
    int32_t length;      // frames in data
    int32_t loop_start;  // frames
    int32_t loop_length; // frames; loop end = loop_start + loop_length
    uint8_t *data;       // owned, length frames interleaved in format
};
