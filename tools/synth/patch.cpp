#include "tools/synth/patch.h"

#include "tools/source_number/member_name.h"
#include "tools/source_number/source_number.h"
#include "tools/source_number/source_text.h"

#include <cstdio>
#include <sstream>

namespace {

// The ranges of a patch's numbers: wide enough for any sound, narrow enough that none of them
// can overflow the synthesizer or the module it ends in, and none gives no sound at all. The
// low ends are where the arithmetic still gives a sound: a pitch below one cycle in the longest
// sound holds one level throughout (a square or a saw then writes a constant at full scale),
// and an exponential sweep from 1e-323 overflows to no number; a low-pass of q below 0.01 drifts
// as a constant rather than passing its input, at 1e-300 it gives silence and at 1e-323 no
// number in any sample; a sound no longer than the 4 ms fade at its end is all fade.
constexpr double longest = 20; // seconds: a length, a time in it
constexpr number_range time_range = real_range(0, longest);
constexpr number_range length_range = real_range(0.005, longest);
constexpr number_range hz_range = real_range(0.05, 24000);   // an effect's pitch, a cutoff
constexpr number_range ratio_range = real_range(0.0002, 64); // a pitch as a ratio of the note
constexpr number_range q_range = real_range(0.01, 100);
constexpr number_range gain_range = real_range(-16, 16);
constexpr number_range drive_range = real_range(0, 20);

struct line_reader {
    std::string path;
    int number = 0;
    std::string error;
    bool fail(const std::string &what) {
        error = path + ":" + std::to_string(number) + ": " + what;
        return false;
    }
    // The next word as a number of the range; a missing word fails as well.
    bool number_of(std::istringstream &words, const std::string &key, const number_range &range,
                   double &out) {
        std::string word, why;
        if (!(words >> word)) return fail(key + " wants " + range_text(range));
        return read_number(word, range, key, out, why) || fail(why);
    }
    bool whole_of(std::istringstream &words, const std::string &key, const number_range &range, int &out) {
        std::string word, why;
        if (!(words >> word)) return fail(key + " wants " + range_text(range));
        return read_whole(word, range, key, out, why) || fail(why);
    }
    // Nothing may follow a setting's values.
    bool done(std::istringstream &words, const std::string &key) {
        std::string extra;
        return !(words >> extra) || fail("'" + extra + "' after the values of " + key);
    }
};

// Reads one number, and a second one when the next word is written as a number too.
bool read_sweep(std::istringstream &words, const std::string &key, const number_range &range,
                sweep_value &out, line_reader &at) {
    if (!at.number_of(words, key, range, out.from)) return false;
    out.to = out.from;
    out.swept = false;
    const std::streampos mark = words.tellg();
    std::string word, why;
    if (words >> word && looks_like_number(word)) {
        if (!read_number(word, range, key, out.to, why)) return at.fail(why);
        out.swept = true;
    } else {
        words.clear();
        words.seekg(mark);
    }
    return true;
}

bool read_filter(const std::string &key, std::istringstream &words, filter_spec &out, line_reader &at) {
    out.kind = key == "lowpass"    ? filter_kind::lowpass
               : key == "highpass" ? filter_kind::highpass
                                   : filter_kind::bandpass;
    if (!read_sweep(words, key, hz_range, out.cutoff, at)) return false;
    const std::streampos mark = words.tellg();
    std::string word;
    if (words >> word && word == "q") return at.number_of(words, "q", q_range, out.q);
    words.clear();
    words.seekg(mark);
    return true;
}

bool is_filter(const std::string &key) {
    return key == "lowpass" || key == "highpass" || key == "bandpass";
}

bool read_layer(std::istringstream &words, layer_spec &layer, line_reader &at) {
    std::string wave;
    words >> wave;
    const char *const waves[] = {"sine", "triangle", "square", "saw", "noise", "pink", "brown"};
    bool known = false;
    for (int k = 0; k < 7; ++k)
        if (wave == waves[k]) layer.wave = wave_kind(k), known = true;
    if (!known) return at.fail("unknown wave '" + wave + "'");
    // The settings that take one number, with its range.
    const struct {
        const char *key;
        double layer_spec::*field;
        number_range range;
    } plain[] = {
        {"sweep", &layer_spec::sweep, time_range},
        {"attack", &layer_spec::attack, time_range},
        {"hold", &layer_spec::hold, time_range},
        {"decay", &layer_spec::decay, time_range},
        {"start", &layer_spec::start, time_range},
        {"sustain", &layer_spec::sustain, real_range(0, 1)},
        {"gain", &layer_spec::gain, gain_range},
        {"duty", &layer_spec::duty, number_range{0, 1, false, true, true}},
        {"detune", &layer_spec::detune, real_range(-1200, 1200)},
        {"drive", &layer_spec::drive, drive_range},
    };
    std::string key;
    while (words >> key) {
        if (key == "freq" || key == "pitch") {
            layer.ratio = key == "pitch";
            if (!read_sweep(words, key, layer.ratio ? ratio_range : hz_range, layer.frequency, at))
                return false;
            continue;
        }
        if (is_filter(key)) {
            if (!read_filter(key, words, layer.filter, at)) return false;
            continue;
        }
        if (key == "curve") {
            std::string word;
            words >> word;
            if (word != "exp" && word != "lin") return at.fail("curve is exp or lin");
            layer.exponential = word == "exp";
            continue;
        }
        if (key == "vibrato") {
            if (!at.number_of(words, "vibrato's rate", real_range(0, 1000), layer.vibrato_rate) ||
                !at.number_of(words, "vibrato's depth", real_range(0, 2400), layer.vibrato_depth))
                return false;
            continue;
        }
        if (key == "crush") {
            if (!at.whole_of(words, key, whole_range(0, 16), layer.crush)) return false;
            continue;
        }
        if (key == "q") {
            if (!at.number_of(words, key, q_range, layer.filter.q)) return false;
            continue;
        }
        bool found = false;
        for (const auto &setting : plain) {
            if (key != setting.key) continue;
            if (!at.number_of(words, key, setting.range, layer.*setting.field)) return false;
            found = true;
            break;
        }
        if (!found) return at.fail("unknown layer setting '" + key + "'");
    }
    if (layer.wave != wave_kind::noise && layer.wave != wave_kind::pink && layer.wave != wave_kind::brown &&
        layer.frequency.from <= 0)
        return at.fail("an oscillator layer needs freq or pitch");
    return true;
}

// The `envelope` points: X,Y with X a tick count rising from 0 and Y a level 0-64.
bool read_envelope(std::istringstream &words, patch &p, line_reader &at) {
    p.envelope.clear();
    std::string word;
    while (words >> word) {
        const size_t comma = word.find(',');
        envelope_point point{};
        std::string why;
        if (comma == std::string::npos ||
            !read_whole(word.substr(0, comma), whole_range(0, 65535), "an envelope point's X", point.x,
                        why) ||
            !read_whole(word.substr(comma + 1), whole_range(0, 64), "an envelope point's Y", point.y, why))
            return at.fail(why.empty() ? "envelope point '" + word + "' is not X,Y"
                                       : "'" + word + "': " + why);
        if (p.envelope.empty() ? point.x != 0 : point.x <= p.envelope.back().x)
            return at.fail("envelope point '" + word + "': X rises from 0, point after point");
        p.envelope.push_back(point);
    }
    if (p.envelope.size() < 2 || p.envelope.size() > 12) return at.fail("an envelope has 2 to 12 points");
    return true;
}

// One line of a patch after its first word `key`.
bool read_setting(const std::string &key, std::istringstream &words, patch &p, line_reader &at) {
    if (key == "layer") {
        if (p.layers.size() >= size_t(max_patch_layers))
            return at.fail("patch " + p.name + " has more than " + std::to_string(max_patch_layers) +
                           " layers, the most a patch has");
        p.layers.emplace_back();
        return read_layer(words, p.layers.back(), at);
    }
    if (is_filter(key)) return read_filter(key, words, p.filter, at) && at.done(words, key);
    if (key == "envelope") return read_envelope(words, p, at);
    if (key == "loop") {
        if (!at.number_of(words, "loop's start", time_range, p.loop_start) ||
            !at.number_of(words, "loop's end", time_range, p.loop_end))
            return false;
        if (p.loop_end <= p.loop_start) return at.fail("loop wants a start and a later end");
        return at.done(words, key);
    }
    bool ok = false;
    if (key == "length")
        ok = at.number_of(words, key, length_range, p.length);
    else if (key == "volume")
        ok = at.whole_of(words, key, whole_range(0, 256), p.volume);
    else if (key == "gain")
        ok = at.number_of(words, key, gain_range, p.gain);
    else if (key == "drive")
        ok = at.number_of(words, key, drive_range, p.drive);
    else if (key == "envelope_sustain")
        ok = at.whole_of(words, key, whole_range(0, 11), p.envelope_sustain);
    else if (key == "fadeout")
        ok = at.whole_of(words, key, whole_range(0, 4095), p.fadeout);
    else if (key == "panning")
        ok = at.whole_of(words, key, whole_range(0, 255), p.panning);
    else if (key == "sample_volume")
        ok = at.whole_of(words, key, whole_range(0, 64), p.sample_volume);
    else
        return at.fail("unknown patch setting '" + key + "'");
    return ok && at.done(words, key);
}

} // namespace

bool read_patches(const std::string &path, std::vector<patch> &out, std::string &error) {
    std::string text;
    return read_source_text(path, text, error) && read_patch_text(path, text, out, error);
}

bool read_patch_text(const std::string &path, const std::string &text, std::vector<patch> &out,
                     std::string &error) {
    if (!check_source_text(path, text, error)) return false;
    std::istringstream in(text);
    line_reader at;
    at.path = path;
    patch *current = nullptr;
    int current_line = 0;             // where the open patch begins
    double work = 0;                  // the layer-seconds of the patches up to the open one
    const size_t before = out.size(); // patches of files read before this one
    std::string line;
    while (std::getline(in, line)) {
        ++at.number;
        line = strip_comment(line);
        std::istringstream words(line);
        std::string key;
        if (!(words >> key)) continue;
        if (key == "patch") {
            if (current) return error = (at.fail("patch inside patch " + current->name), at.error), false;
            if (out.size() - before >= size_t(max_file_patches))
                return error = (at.fail("more than " + std::to_string(max_file_patches) +
                                        " patches, the most a file holds"),
                                at.error),
                       false;
            out.emplace_back();
            current = &out.back();
            current_line = at.number;
            if (!(words >> current->name)) return error = (at.fail("patch wants a name"), at.error), false;
            // The name is the WAV file's and the sound's (or the instrument's): one plain word.
            std::string why, extra;
            if (!check_member_name(current->name, "the patch name", why))
                return error = (at.fail(why), at.error), false;
            if (words >> extra)
                return error = (at.fail("'" + extra + "' after the patch name " + current->name), at.error),
                       false;
            for (size_t k = 0; k + 1 < out.size(); ++k)
                if (out[k].name == current->name)
                    return error = (at.fail("a second patch named " + current->name), at.error), false;
            continue;
        }
        if (!current) return error = (at.fail("'" + key + "' outside a patch"), at.error), false;
        if (key == "end") {
            if (current->layers.empty())
                return error = (at.fail("patch " + current->name + " has no layer"), at.error), false;
            // Each patch counts once read to its end: the work of the file is bounded before any
            // of it is rendered.
            work += layer_seconds(*current);
            if (work > max_layer_seconds) {
                at.number = current_line;
                return error = (at.fail("patch " + current->name + " takes the file past " +
                                        layer_seconds_text(max_layer_seconds) +
                                        " layer-seconds (each patch's layers times its length), the "
                                        "most a file renders"),
                                at.error),
                       false;
            }
            current = nullptr;
            continue;
        }
        if (!read_setting(key, words, *current, at)) return error = at.error, false;
        if (current->envelope_sustain >= int(current->envelope.size()) && !current->envelope.empty())
            return error = (at.fail("envelope_sustain names no point"), at.error), false;
    }
    if (current) {
        at.number = current_line;
        return error = (at.fail("patch " + current->name + " has no end"), at.error), false;
    }
    return true;
}

std::string strip_comment(const std::string &line) {
    for (size_t k = 0; k < line.size(); ++k)
        if (line[k] == '#' && (k == 0 || line[k - 1] == ' ' || line[k - 1] == '\t')) return line.substr(0, k);
    return line;
}

double layer_seconds(const patch &p) {
    return double(p.layers.size()) * p.length;
}

std::string layer_seconds_text(double seconds) {
    char text[32];
    snprintf(text, sizeof text, "%.10g", seconds);
    return text;
}

const patch *find_patch(const std::vector<patch> &patches, const std::string &name) {
    for (const patch &p : patches)
        if (p.name == name) return &p;
    return nullptr;
}
