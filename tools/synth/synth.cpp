/*
 * Turns a patch into normalized float samples, and those into 16-bit integers or a WAV file. Both
 * entry points collect the layers' pitches and pass them to render, which has render_at mix the
 * layers at a multiple of the rate, then filters and thins the result. The instrument path first
 * settles its loop and bends the pitches to fit it, and afterwards blends the loop's end.
 * Normalizing comes last in both, since fades and blends can change the peak. Oscillator, noise
 * and filter state lives inside a single render, so one call leaves nothing behind for the next.
 */
#include "tools/synth/synth.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr double pi = 3.14159265358979323846;

// xorshift32, seeded from the patch name and the layer's place: the same noise on every machine.
struct noise_source {
    uint32_t state;
    // A zero state would stay zero through the shifts and xors below, so a zero seed is swapped
    // for a nonzero constant.
    explicit noise_source(uint32_t seed) : state(seed ? seed : 0x9e3779b9u) {}
    double white() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // The state runs from 1 to 2^32 - 1, so the result stays strictly between -1 and 1.
        return double(state) / 2147483648.0 - 1.0;
    }
};

// An FNV-1a style hash. The layer index is mixed in last, so that two noise layers of one patch do
// not play the same sequence.
uint32_t name_seed(const std::string &name, size_t layer) {
    uint32_t h = 2166136261u;
    for (char c : name) h = (h ^ uint8_t(c)) * 16777619u;
    return (h ^ uint32_t(layer) * 0x85ebca6bu) * 16777619u;
}

// The RBJ biquad, its coefficients recomputed as the cutoff moves.
struct biquad {
    // These defaults pass the input through unchanged until set is first called. x1, x2, y1 and y2
    // are the last two inputs and outputs; set leaves them alone, so a moving cutoff does not
    // restart the filter.
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0, x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    void set(filter_kind kind, double cutoff, double q, double rate) {
        // Keeps the cutoff below half the rate, where the formulas stop describing the wanted
        // filter.
        cutoff = std::min(cutoff, rate * 0.45);
        const double w = 2 * pi * cutoff / rate, cw = std::cos(w), alpha = std::sin(w) / (2 * q);
        double n0, n1, n2;
        if (kind == filter_kind::lowpass)
            n0 = (1 - cw) / 2, n1 = 1 - cw, n2 = (1 - cw) / 2;
        else if (kind == filter_kind::highpass)
            n0 = (1 + cw) / 2, n1 = -(1 + cw), n2 = (1 + cw) / 2;
        else
            n0 = alpha, n1 = 0, n2 = -alpha;
        // Dividing by d0 scales the leading feedback coefficient to 1, which is why run has no
        // division.
        const double d0 = 1 + alpha;
        b0 = n0 / d0, b1 = n1 / d0, b2 = n2 / d0, a1 = -2 * cw / d0, a2 = (1 - alpha) / d0;
    }
    double run(double x) {
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1, x1 = x, y2 = y1, y1 = y;
        return y;
    }
};

// A value swept from `from` to `to` over `duration` seconds, then held.
double swept(const sweep_value &v, double t, double duration, bool exponential) {
    // A duration of zero or less gives the start value and never reaches the division.
    if (!v.swept || duration <= 0) return v.from;
    const double f = std::min(1.0, std::max(0.0, t / duration));
    // The exponential form moves by equal ratios and needs a nonzero `from` and a ratio that is
    // not negative. Halfway from 100 to 400 it gives 200, where the linear form gives 250.
    return exponential ? v.from * std::pow(v.to / v.from, f) : v.from + (v.to - v.from) * f;
}

// Linear attack, hold, then a fall to the sustain level over `decay` seconds (never, when
// decay is below 0) along an exponential curve that reaches the level exactly.
double envelope(const layer_spec &l, double t) {
    if (t < 0) return 0;
    if (t < l.attack) return t / l.attack;
    t -= l.attack + l.hold;
    if (t < 0 || l.decay < 0) return 1;
    // Catches a decay of zero too, so the division below is safe from it.
    if (t >= l.decay) return l.sustain;
    // Subtracting exp(-5) and rescaling makes the curve run from exactly 1 to exactly 0. At half
    // the decay it is already down to about 0.076.
    const double curve = (std::exp(-5 * t / l.decay) - std::exp(-5.0)) / (1 - std::exp(-5.0));
    return l.sustain + (1 - l.sustain) * curve;
}

// PolyBLEP: the step correction that keeps the saw and square edges from aliasing.
double blep(double phase, double step) {
    // Just after the wrap the correction starts at -1 and reaches 0 one step later; just before
    // the wrap it climbs from 0 to 1. Subtracted from a saw falling from 1 to -1, it makes both
    // sides meet at 0. A step of 0 enters neither branch, so nothing is divided by it.
    if (phase < step) {
        const double x = phase / step;
        return x + x - x * x - 1;
    }
    if (phase > 1 - step) {
        const double x = (phase - 1) / step;
        return x * x + x + x + 1;
    }
    return 0;
}

double saturate(double x, double drive) {
    if (drive <= 0) return x;
    // Dividing by tanh(1 + drive) keeps an input of 1 at 1, so drive bends the curve without
    // lowering full level. With drive 1, an input of 0.5 becomes about 0.79.
    return std::tanh(x * (1 + drive)) / std::tanh(1 + drive);
}

struct layer_state {
    double phase = 0, pink[7] = {}, brown = 0;
    biquad filter;
};

// Renders every layer into one buffer at `rate`; `pitches` gives each layer's pitch, which may
// have been moved to fit a loop.
std::vector<float> render_at(const patch &p, double rate, double base_hz,
                             const std::vector<sweep_value> &pitches) {
    const int64_t count = int64_t(std::ceil(p.length * rate));
    std::vector<double> mix(size_t(count), 0.0);
    for (size_t li = 0; li < p.layers.size(); ++li) {
        const layer_spec &l = p.layers[li];
        layer_state st;
        noise_source noise(name_seed(p.name, li));
        // A negative sweep time means the sweep lasts from the layer's start to the end of the
        // patch.
        const double sweep_time = l.sweep >= 0 ? l.sweep : p.length - l.start;
        const double detune = std::pow(2.0, l.detune / 1200);
        for (int64_t i = 0; i < count; ++i) {
            const double t = double(i) / rate - l.start;
            // Skipped before noise or phase advances, so a late layer begins at the start of its
            // own sequence and cycle.
            if (t < 0) continue;
            double x;
            if (l.wave == wave_kind::noise || l.wave == wave_kind::pink || l.wave == wave_kind::brown) {
                const double w = noise.white();
                if (l.wave == wave_kind::noise)
                    x = w;
                else if (l.wave == wave_kind::brown)
                    x = (st.brown = st.brown * 0.985 + w * 0.15);
                else {
                    double *b = st.pink; // Paul Kellet's economical pink filter
                    b[0] = 0.99886 * b[0] + w * 0.0555179;
                    b[1] = 0.99332 * b[1] + w * 0.0750759;
                    b[2] = 0.96900 * b[2] + w * 0.1538520;
                    b[3] = 0.86650 * b[3] + w * 0.3104856;
                    b[4] = 0.55000 * b[4] + w * 0.5329522;
                    b[5] = -0.7616 * b[5] - w * 0.0168980;
                    x = (b[0] + b[1] + b[2] + b[3] + b[4] + b[5] + b[6] + w * 0.5362) * 0.11;
                    // Stored after the sum, so this term reaches the output one sample late.
                    b[6] = w * 0.115926;
                }
            } else {
                // A ratio layer is scaled by the base pitch and others are taken in Hz. Ratio 2 on
                // a base of 440 gives 880, and a detune of 1200 cents doubles that to 1760.
                double hz =
                    swept(pitches[li], t, sweep_time, l.exponential) * (l.ratio ? base_hz : 1) * detune;
                if (l.vibrato_depth > 0)
                    hz *= std::pow(2.0, l.vibrato_depth * std::sin(2 * pi * l.vibrato_rate * t) / 1200);
                // Capped at half a cycle so that the two correction zones of blep can not overlap.
                // The phase itself advances by the uncapped amount.
                const double step = std::min(0.5, hz / rate);
                const double ph = st.phase;
                switch (l.wave) {
                case wave_kind::sine:
                    x = std::sin(2 * pi * ph);
                    break;
                case wave_kind::triangle:
                    x = 1 - 4 * std::fabs(ph - 0.5);
                    break;
                case wave_kind::saw:
                    x = 2 * ph - 1 - blep(ph, step);
                    break;
                default: {
                    // Shifts the phase so that it wraps to 0 where the pulse falls, letting blep
                    // treat that edge like the one at phase 0.
                    const double shifted = std::fmod(ph + 1 - l.duty, 1.0);
                    x = (ph < l.duty ? 1 : -1) + blep(ph, step) - blep(shifted, step);
                    x -= 2 * l.duty - 1; // keep the pulse centred on zero
                }
                }
                // Adding up the phase, rather than computing it from t, keeps the wave continuous
                // while the pitch moves. Taking off the floor holds it in 0 to 1 even when a step
                // passes several cycles.
                st.phase += hz / rate;
                st.phase -= std::floor(st.phase);
            }
            if (l.crush > 0) {
                // With crush 3 there are 4 steps per unit, so 0.3 rounds to 0.25.
                const double levels = std::pow(2.0, l.crush - 1);
                x = std::round(x * levels) / levels;
            }
            if (l.filter.kind != filter_kind::none) {
                // Coefficients are refreshed once per 16 samples, which spares most of the
                // trigonometry. The count follows the buffer, not the layer's start.
                if (i % 16 == 0)
                    st.filter.set(l.filter.kind, swept(l.filter.cutoff, t, sweep_time, true), l.filter.q,
                                  rate);
                x = st.filter.run(x);
            }
            // Drive comes before the envelope, so a fading note gets quieter without its
            // distortion changing.
            mix[size_t(i)] += saturate(x, l.drive) * envelope(l, t) * l.gain;
        }
    }
    biquad master;
    std::vector<float> out(static_cast<size_t>(count));
    for (int64_t i = 0; i < count; ++i) {
        double x = mix[size_t(i)];
        // The patch's own filter works on the finished mix, ahead of gain and drive, and its sweep
        // spans the whole length.
        if (p.filter.kind != filter_kind::none) {
            if (i % 16 == 0)
                master.set(p.filter.kind, swept(p.filter.cutoff, double(i) / rate, p.length, true),
                           p.filter.q, rate);
            x = master.run(x);
        }
        out[size_t(i)] = float(saturate(x * p.gain, p.drive));
    }
    return out;
}

// Oscillators are rendered four times faster than asked and brought down through a steep
// low-pass, so that the partials of high, swept notes do not fold back as whistles.
constexpr int oversampling = 4;

std::vector<float> render(const patch &p, double rate, double base_hz,
                          const std::vector<sweep_value> &pitches) {
    const std::vector<float> fast = render_at(p, rate * oversampling, base_hz, pitches);
    biquad stage1, stage2, stage3; // an 6th-order Butterworth low-pass at 0.42 of the output rate
    stage1.set(filter_kind::lowpass, rate * 0.42, 0.5176, rate * oversampling);
    stage2.set(filter_kind::lowpass, rate * 0.42, 0.7071, rate * oversampling);
    stage3.set(filter_kind::lowpass, rate * 0.42, 1.9319, rate * oversampling);
    const size_t count = size_t(std::ceil(p.length * rate));
    std::vector<float> out(count, 0.0f);
    // The dropped samples must go through the filters as well, because the kept ones depend on
    // that history.
    for (size_t i = 0; i < fast.size(); ++i) {
        const double y = stage3.run(stage2.run(stage1.run(fast[i])));
        if (i % oversampling == 0 && i / oversampling < count) out[i / oversampling] = float(y);
    }
    return out;
}

void normalize(std::vector<float> &s, double peak) {
    float high = 0;
    for (float v : s) high = std::max(high, std::fabs(v));
    // Silence is left as it is, which avoids dividing by zero.
    if (high > 0)
        for (float &v : s) v = float(v * peak / high);
}

std::vector<sweep_value> own_pitches(const patch &p) {
    std::vector<sweep_value> pitches;
    for (const layer_spec &l : p.layers) pitches.push_back(l.frequency);
    return pitches;
}

} // namespace

rendered_sound render_effect(const patch &p, double rate, double peak) {
    rendered_sound out;
    out.rate = rate;
    out.samples = render(p, rate, 1, own_pitches(p));
    // A short fade at the very end, so a sound cut by its length does not click.
    const size_t fade = std::min(out.samples.size(), size_t(rate * 0.004));
    // Counts back from the end: the last sample becomes 0 and earlier ones rise towards full
    // level. At a rate of 48000 the fade covers 192 samples.
    for (size_t k = 0; k < fade; ++k) out.samples[out.samples.size() - 1 - k] *= float(k) / float(fade);
    normalize(out.samples, peak);
    return out;
}

rendered_sound render_instrument(const patch &p, double note_hz, double peak) {
    rendered_sound out;
    out.rate = note_hz * instrument_cycle;
    std::vector<sweep_value> pitches = own_pitches(p);
    if (p.loop_start >= 0) {
        // Seconds are rounded to whole cycles of the note, then turned into samples. At 440 Hz,
        // 0.1 seconds is 44 cycles, or sample 5632.
        const int64_t start =
            int64_t(std::llround(p.loop_start * out.rate / instrument_cycle)) * instrument_cycle;
        const int64_t cycles =
            std::max<int64_t>(1, std::llround((p.loop_end - p.loop_start) * out.rate / instrument_cycle));
        out.loop_start = start;
        out.loop_length = cycles * instrument_cycle;
        // Every pitch (its end value, which the loop hears) a whole number of cycles per loop.
        for (size_t li = 0; li < p.layers.size(); ++li) {
            const layer_spec &l = p.layers[li];
            if (!l.ratio) continue;
            const double detune = std::pow(2.0, l.detune / 1200);
            // Detune counts here because render_at applies it on top of the pitch. Over 22 cycles
            // a ratio of 1.01 makes 22.22 turns, which rounds to 22 and gives a factor of about
            // 0.990.
            const double per_loop = l.frequency.to * detune * double(cycles);
            const double whole = std::max(1.0, std::round(per_loop));
            const double factor = whole / per_loop;
            // Both ends take the same factor, so the sweep keeps its shape.
            pitches[li].from *= factor;
            pitches[li].to *= factor;
        }
    }
    out.samples = render(p, out.rate, note_hz, pitches);
    if (out.loop_start >= 0) {
        // Rounding can put the loop's end past what was rendered; the gap is filled with silence.
        const int64_t end = out.loop_start + out.loop_length;
        if (int64_t(out.samples.size()) < end) out.samples.resize(size_t(end), 0.0f);
        out.samples.resize(size_t(end)); // nothing after the loop is ever heard
        // Limited by the loop's start because the blend reads that many samples before it. A loop
        // starting at 0 gets no blend.
        const int64_t fade = std::min<int64_t>({out.loop_length / 2, out.loop_start, 512});
        for (int64_t k = 0; k < fade; ++k) {
            // The weight stays inside 0 and 1: a fade of 3 uses 0.25, 0.5 and 0.75. By the end the
            // tail nearly matches the sample just before the loop's start, so the jump back
            // carries on smoothly.
            const double w = double(k + 1) / double(fade + 1);
            float &tail = out.samples[size_t(end - fade + k)];
            tail = float(tail * (1 - w) + out.samples[size_t(out.loop_start - fade + k)] * w);
        }
    }
    normalize(out.samples, peak);
    return out;
}

std::vector<int16_t> to_pcm16(const std::vector<float> &samples) {
    std::vector<int16_t> pcm(samples.size());
    for (size_t k = 0; k < samples.size(); ++k)
        pcm[k] = int16_t(std::lround(std::max(-32768.0, std::min(32767.0, double(samples[k]) * 32767.0))));
    return pcm;
}

bool write_wav(const std::string &path, const rendered_sound &sound, std::string &error) {
    const std::vector<int16_t> pcm = to_pcm16(sound.samples);
    const uint32_t rate = uint32_t(std::lround(sound.rate)), bytes = uint32_t(pcm.size() * 2);
    unsigned char header[44] = {'R', 'I', 'F', 'F', 0, 0, 0,  0, 'W', 'A', 'V', 'E', 'f', 'm',
                                't', ' ', 16,  0,   0, 0, 1,  0, 1,   0,   0,   0,   0,   0,
                                0,   0,   0,   0,   2, 0, 16, 0, 'd', 'a', 't', 'a'};
    auto put32 = [&](int at, uint32_t v) {
        for (int k = 0; k < 4; ++k) header[at + k] = (unsigned char)(v >> (8 * k));
    };
    // The RIFF size leaves out its first 8 bytes: 36 header bytes plus the data, so 1000 samples
    // give 2036.
    put32(4, 36 + bytes);
    put32(24, rate);
    put32(28, rate * 2);
    put32(40, bytes);
    FILE *file = fopen(path.c_str(), "wb");
    if (!file) return error = "can not create " + path, false;
    bool ok = fwrite(header, 1, sizeof header, file) == sizeof header;
    for (int16_t v : pcm) {
        // Bytes are split by hand, low one first, so the file is the same whatever the machine's
        // byte order.
        const unsigned char le[2] = {(unsigned char)(uint16_t(v) & 0xFF), (unsigned char)(uint16_t(v) >> 8)};
        ok = ok && fwrite(le, 1, 2, file) == 2;
    }
    // fclose stands first so that it runs even after a failed write; it can also report buffered
    // data that did not reach the disk.
    if (fclose(file) != 0 || !ok) return error = "can not write " + path, false;
    return true;
}
