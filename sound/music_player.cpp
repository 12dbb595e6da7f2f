// music_player: the ring sample shared by every module player.
#include "sound/music_player.h"

#include <cstring>

// Runs the tick callback before each block is mixed, so the block plays that tick's state, then
// copies the frames from the module mixer's ring into the looping sample data.
music_player::music_player() : module(nullptr) {}

music_player::~music_player() {
    mixer.release();
    sound_sample::release();
}

void music_player::render_ticks(int32_t frames, int32_t voice_frame, int32_t tick_length,
                                void (*tick)(music_player &)) {
    if (!data || length <= 0 || !mixer.ring || frames <= 0 || tick_length <= 0) return;
    const int32_t b = mixer.output_bytes_per_frame();
    const int32_t ring_frames = mixer.ring_size / b;
    int64_t out = voice_frame;
    if (out < 0 || out >= length) out = 0;
    int32_t remaining = frames;
    while (remaining > 0) {
        int32_t buffered = mixer.buffered_bytes() / b;
        // Strictly less, because a full ring has equal read and write positions and would count as
        // empty. With 1000 ring frames, 441-frame ticks and 1200 wanted, two ticks give 882, then
        // a third covers the last 318 and leaves 123.
        while (buffered < remaining && buffered + tick_length < ring_frames) {
            tick(*this);
            mixer.mix(tick_length);
            buffered += tick_length;
        }
        int32_t take = buffered < remaining ? buffered : remaining;
        // Nothing is buffered and a tick does not fit, so looping on would never end.
        if (take <= 0) break;
        remaining -= take;
        while (take > 0) {
            int32_t run = take;
            if (run > ring_frames - mixer.read_pos / b) run = ring_frames - mixer.read_pos / b;
            if (run > length - out) run = int32_t(length - out);
            std::memcpy(data + out * b, mixer.ring + mixer.read_pos, size_t(run) * b);
            mixer.read_pos += run * b;
            if (mixer.read_pos >= mixer.ring_size) mixer.read_pos = 0;
            out += run;
            if (out >= length) out = 0;
            take -= run;
        }
    }
}
