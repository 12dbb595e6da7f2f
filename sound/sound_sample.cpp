// sound_sample: owned PCM data and its loop.
#include "sound/sound_sample.h"

#include <new>

// Keeps one owned block of PCM bytes: allocate replaces the block, release frees it, and length
// stays 0 until the data exists, so a failed allocate leaves an empty sample.
sound_sample::sound_sample() {
    sound_sample::clear();
}

sound_sample::~sound_sample() {
    sound_sample::release();
}

void sound_sample::clear() {
    format = 0;
    frequency = 0;
    length = 0;
    loop_start = 0;
    loop_length = 0;
    data = nullptr;
}

void sound_sample::release() {
    delete[] data;
    // The qualified call runs this class's clear even when a derived class overrides it.
    sound_sample::clear();
}

bool sound_sample::allocate(int32_t frames, uint32_t new_format) {
    release();
    format = new_format;
    if (frames < 0 || frames > max_sample_frames) return false;
    if (frames == 0) return true;
    const int64_t bytes = int64_t(frames) * format_bytes_per_frame(new_format);
    data = new (std::nothrow) uint8_t[bytes];
    if (!data) return false;
    length = frames;
    return true;
}

void sound_sample::clamp_loop() {
    const uint32_t loop_flags = sample_loop | sample_ping_pong;
    if (!(format & loop_flags)) return;
    const int64_t start = loop_start;
    int64_t frames = loop_length;
    if (start < 0 || start >= length || frames <= 0 || !data) {
        format &= ~loop_flags;
        loop_start = 0;
        loop_length = 0;
        return;
    }
    // The sum is 64-bit, so a huge loop_length cannot wrap; start 90 with 20 frames in a 100-frame
    // sample keeps 10.
    if (start + frames > length) frames = length - start;
    loop_length = int32_t(frames);
}
