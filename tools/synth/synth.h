// The synthesizer: renders a patch (tools/synth/patch.h) into samples, the same samples for the
// same patch on every machine (its noise comes from its own generator, seeded by the patch's
// name). Sound effects render at their own rate; instruments render at a rate that makes one
// cycle of the note 128 samples long, so their loops hold whole cycles and play round without a
// click.
#pragma once

#include "tools/synth/patch.h"

#include <cstdint>
#include <string>
#include <vector>

struct rendered_sound {
    std::vector<float> samples; // -1 .. 1, normalized to the peak asked for
    double rate = 0;
    int64_t loop_start = -1, loop_length = 0; // in samples; -1: no loop
};

// A sound effect: layers' frequencies in Hz, at `rate`, its peak brought to `peak`.
rendered_sound render_effect(const patch &p, double rate, double peak);

// One cycle of an instrument's note, in samples: the rate is note_hz x this.
constexpr int instrument_cycle = 128;
// An instrument for the note of note_hz: layers' pitches are ratios of it; a loop is moved to
// hold whole cycles, every pitch in it made a whole number of cycles per loop, and its end
// cross-faded into what comes before its start.
rendered_sound render_instrument(const patch &p, double note_hz, double peak);

// 16-bit PCM mono WAV. False with a message when the file can not be written.
bool write_wav(const std::string &path, const rendered_sound &sound, std::string &error);
// Samples as 16-bit integers, rounded and clamped.
std::vector<int16_t> to_pcm16(const std::vector<float> &samples);
