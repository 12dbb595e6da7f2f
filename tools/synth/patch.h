// Sound patches: the text form in which sound effects and the music's instruments are written
// (data/demo/sound/effects.txt, data/demo/music/instruments.txt), read into records the
// synthesizer renders. A patch is a stack of layers, each an oscillator or a noise source with its
// own pitch sweep, amplitude envelope, filter and drive, mixed and shaped once more as a whole
// (each number's range in brackets; seconds at most 20):
//
//   patch NAME                    NAME: 1 to 63 letters, digits, '_', '-' and '.', not beginning
//                                 with '.' (tools/source_number/member_name.h); nothing after it
//     length SECONDS              how long the rendered sound is (0.005-20)
//     volume N                    the game's sound volume, 64 = unity (whole, 0-256); effects only
//     gain G | drive D            the whole patch: gain (-16-16), then tanh saturation (0-20)
//     lowpass|highpass|bandpass HZ [HZ2] [q Q]   the whole patch through one filter (swept);
//                                 cutoffs 0.05-24000, q 0.01-100
//     layer WAVE [KEY VALUE...]   sine, triangle, square, saw, noise, pink, brown
//       freq HZ [HZ2] | pitch RATIO [RATIO2]     effects use Hz (0.05-24000), instruments ratios
//                                                of the note (0.0002-64)
//       sweep SECONDS  curve exp|lin             how the pitch moves from the first to the second
//       attack S  hold S  decay S  sustain LEVEL start S   linear attack, hold, fall to LEVEL
//                                                          (0-1, 0: silence) over S, from time start
//       gain G (-16-16)  duty D (above 0, below 1)  detune CENTS (-1200-1200)  drive D (0-20)
//       crush BITS (whole, 0-16)  vibrato HZ (0-1000) CENTS (0-2400)
//       lowpass|highpass|bandpass HZ [HZ2] q Q
//     (at most 32 layers)
//     loop SECONDS SECONDS        instruments: the sustained part, played round while a note holds
//     envelope X,Y X,Y ...        instruments: the tracker's volume envelope (X ticks 0-65535,
//                                 rising from 0; Y 0-64; 2 to 12 points)
//     envelope_sustain N (0-11)  fadeout N (0-4095)  panning N (0-255)  sample_volume N (0-64)
//   end
//
// A file holds at most 1024 patches, whose layers times their lengths come to at most 1024
// (below). A word that begins with "#" starts a comment that runs to the end of the line (a "#"
// inside a word, as in the note F#4 of a song, is not one). Every number is all of its word,
// finite and in its range (tools/source_number); every error names the file and line, the word
// and the range.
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

// What one patch and one file hold, and the work of rendering them. A layer renders every sample
// of its patch's length at four times the output rate, so a patch costs its layers times its
// length ("layer-seconds", 5 to 20 ms of processor time each at 22050 Hz by what the layer does).
// A file holds at most max_file_patches patches of at most max_patch_layers layers, together at
// most max_layer_seconds: the demo's 25 effects take 64 and render in half a second, a file at the
// bound in some 13 s. Every sound it makes is at most 20 s long, 441000 frames at 22050 Hz (the
// game holds 2097151 a sound), so the sounds of a file come to some 45 MB at most.
constexpr int max_patch_layers = 32;
constexpr int max_file_patches = 1024;
constexpr double max_layer_seconds = 1024;

// Reads every patch of the file. False with a message ("FILE:LINE: ...") on the first error.
bool read_patches(const std::string &path, std::vector<patch> &out, std::string &error);
// The same from the file's text in memory; `path` is the name its messages give.
bool read_patch_text(const std::string &path, const std::string &text, std::vector<patch> &out,
                     std::string &error);
// The line up to the first word that begins with "#".
std::string strip_comment(const std::string &line);
// The patch's layers times its length: the work of rendering it.
double layer_seconds(const patch &p);
// A count of layer-seconds as a message shows it.
std::string layer_seconds_text(double seconds);
// The patch of that name, or null.
const patch *find_patch(const std::vector<patch> &patches, const std::string &name);
