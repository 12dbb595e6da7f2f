// sound_channel: attaching samples and turning a rate into a 22.10 step.
#include "sound/sound_channel.h"

#include "sound/sound_mixer.h"
#include "sound/sound_sample.h"

// Setters store what was asked for and rederive the step the mixer advances by; attaching alone
// keeps the old volumes and step, so only play makes a voice ready by itself.
void sound_channel::attach(sound_sample *new_sample) {
    sample = new_sample;
    position = 0;
    if (new_sample) bytes_per_frame = format_bytes_per_frame(new_sample->format);
}

static int32_t voice_volume(int32_t v) {
    return v > max_voice_volume ? max_voice_volume : v < -max_voice_volume ? -max_voice_volume : v;
}

void sound_channel::set_volume(int32_t left, int32_t right) {
    left_volume = voice_volume(left);
    right_volume = voice_volume(right);
}

void sound_channel::set_frequency(int32_t hz) {
    frequency = hz;
    update_step();
}

void sound_channel::set_period(int32_t period) {
    frequency = period > 0 ? 7093789 / (2 * period) : 0;
    update_step();
}

void sound_channel::play(sound_sample *new_sample) {
    attach(new_sample);
    // The mixer zeroes both volumes when a sample ends, so a reused voice would stay silent
    // without this.
    left_volume = 64;
    right_volume = 64;
    frequency = new_sample ? new_sample->frequency : 0;
    update_step();
}

void sound_channel::update_step() {
    int64_t hz = frequency;
    if (hz < 0) hz = 0;
    if (hz > max_voice_frequency) hz = max_voice_frequency;
    const int64_t rate = mixer ? mixer->mix_frequency : 0;
    // Period 428 gives 8287 Hz, which at a 44100 Hz mix is step 192, about 0.19 frames.
    step = rate > 0 ? int32_t((hz << 10) / rate) : 0;
}
