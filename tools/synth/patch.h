// Sound patches: the text form in which the demo's sound effects and the music's instruments are
// written (data/sound/effects.txt, data/music/instruments.txt), read into records the synthesizer
// renders. A patch is a stack of layers, each an oscillator or a noise source with its own pitch
// sweep, amplitude envelope, filter and drive, mixed and shaped once more as a whole:
//
//   patch NAME
//     length SECONDS              how long the rendered sound is
//     volume N                    the game's sound volume (64 = unity); effects only
//     gain G | drive D            the whole patch: gain, then tanh saturation
//     lowpass|highpass|bandpass HZ [HZ2] [q Q]   the whole patch through one filter (swept)
//     layer WAVE [KEY VALUE...]   sine, triangle, square, saw, noise, pink, brown
//       freq HZ [HZ2] | pitch RATIO [RATIO2]     effects use Hz, instruments ratios of the note
//       sweep SECONDS  curve exp|lin             how the pitch moves from the first to the second
//       attack S  hold S  decay S  sustain LEVEL start S   linear attack, hold, fall to LEVEL
//                                                          (0: silence) over S, from time start
//       gain G  duty D  detune CENTS  drive D  crush BITS  vibrato HZ CENTS
//       lowpass|highpass|bandpass HZ [HZ2] q Q
//     loop SECONDS SECONDS        instruments: the sustained part, played round while a note holds
//     envelope X,Y X,Y ...        instruments: the tracker's volume envelope (ticks, 0-64)
//     envelope_sustain N  fadeout N  panning N  sample_volume N
//   end
//
// A word that begins with "#" starts a comment that runs to the end of the line (a "#" inside a
// word, as in the note F#4 of a song, is not one). Every error names the file and line.
#pragma once

#include <string>
#include <vector>

enum class wave_kind { sine, triangle, square, saw, noise, pink, brown };
enum class filter_kind { none, lowpass, highpass, bandpass };

struct sweep_value {
    double from = 0, to = 0;
    bool swept = false;
};

struct filter_spec {
    filter_kind kind = filter_kind::none;
    sweep_value cutoff;
    double q = 0.707;
};

struct layer_spec {
    wave_kind wave = wave_kind::sine;
    sweep_value frequency; // Hz for effects, a ratio of the note for instruments
    bool ratio = false;    // frequency is a ratio of the note
    double sweep = -1;     // seconds; below 0: the whole length
    bool exponential = true;
    double attack = 0.002, hold = 0, decay = -1, sustain = 0, start = 0;
    double gain = 1, duty = 0.5, detune = 0, drive = 0;
    int crush = 0;
    double vibrato_rate = 0, vibrato_depth = 0; // Hz, cents
    filter_spec filter;
};

struct envelope_point {
    int x, y;
};

struct patch {
    std::string name;
    double length = 0.5;
    int volume = 64;
    double gain = 1, drive = 0;
    filter_spec filter;
    std::vector<layer_spec> layers;
    // Instruments only.
    double loop_start = -1, loop_end = -1;
    std::vector<envelope_point> envelope;
    int envelope_sustain = -1, fadeout = 0, panning = 128, sample_volume = 64;
};

// Reads every patch of the file. False with a message ("FILE:LINE: ...") on the first error.
bool read_patches(const std::string &path, std::vector<patch> &out, std::string &error);
// The line up to the first word that begins with "#".
std::string strip_comment(const std::string &line);
// The patch of that name, or null.
const patch *find_patch(const std::vector<patch> &patches, const std::string &name);
