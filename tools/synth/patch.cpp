#include "tools/synth/patch.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

struct line_reader {
    std::string path;
    int number = 0;
    std::string error;
    bool fail(const std::string &what) {
        error = path + ":" + std::to_string(number) + ": " + what;
        return false;
    }
};

bool to_number(const std::string &word, double &out) {
    char *end = nullptr;
    out = std::strtod(word.c_str(), &end);
    return !word.empty() && *end == 0;
}

// Reads one number, and a second one when the next word is a number too.
bool read_sweep(std::istringstream &words, sweep_value &out) {
    std::string word;
    if (!(words >> word) || !to_number(word, out.from)) return false;
    out.to = out.from;
    out.swept = false;
    const std::streampos at = words.tellg();
    double second;
    if (words >> word && to_number(word, second)) {
        out.to = second;
        out.swept = true;
    } else {
        words.clear();
        words.seekg(at);
    }
    return true;
}

bool read_filter(const std::string &key, std::istringstream &words, filter_spec &out) {
    out.kind = key == "lowpass"    ? filter_kind::lowpass
               : key == "highpass" ? filter_kind::highpass
                                   : filter_kind::bandpass;
    if (!read_sweep(words, out.cutoff) || out.cutoff.from <= 0 || out.cutoff.to <= 0) return false;
    const std::streampos at = words.tellg();
    std::string word;
    double q;
    if (words >> word && word == "q" && words >> word && to_number(word, q) && q > 0)
        out.q = q;
    else {
        words.clear();
        words.seekg(at);
    }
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
    std::string key;
    while (words >> key) {
        double value = 0;
        std::string word;
        if (key == "freq" || key == "pitch") {
            layer.ratio = key == "pitch";
            if (!read_sweep(words, layer.frequency) || layer.frequency.from <= 0 || layer.frequency.to <= 0)
                return at.fail(key + " wants one or two positive numbers");
            continue;
        }
        if (is_filter(key)) {
            if (!read_filter(key, words, layer.filter)) return at.fail(key + " wants a cutoff (and q)");
            continue;
        }
        if (key == "curve") {
            words >> word;
            if (word != "exp" && word != "lin") return at.fail("curve is exp or lin");
            layer.exponential = word == "exp";
            continue;
        }
        if (key == "vibrato") {
            if (!(words >> word) || !to_number(word, layer.vibrato_rate) || !(words >> word) ||
                !to_number(word, layer.vibrato_depth))
                return at.fail("vibrato wants a rate and a depth");
            continue;
        }
        if (!(words >> word) || !to_number(word, value)) return at.fail(key + " wants a number");
        if (key == "sweep")
            layer.sweep = value;
        else if (key == "attack")
            layer.attack = value;
        else if (key == "hold")
            layer.hold = value;
        else if (key == "decay")
            layer.decay = value;
        else if (key == "sustain")
            layer.sustain = value;
        else if (key == "start")
            layer.start = value;
        else if (key == "gain")
            layer.gain = value;
        else if (key == "duty")
            layer.duty = value;
        else if (key == "detune")
            layer.detune = value;
        else if (key == "drive")
            layer.drive = value;
        else if (key == "crush")
            layer.crush = int(value);
        else if (key == "q" && value > 0)
            layer.filter.q = value;
        else
            return at.fail("unknown layer setting '" + key + "'");
        if (value < 0 && key != "detune" && key != "gain") return at.fail(key + " must not be negative");
    }
    if (layer.wave != wave_kind::noise && layer.wave != wave_kind::pink && layer.wave != wave_kind::brown &&
        layer.frequency.from <= 0)
        return at.fail("an oscillator layer needs freq or pitch");
    if (layer.duty <= 0 || layer.duty >= 1) return at.fail("duty lies between 0 and 1");
    return true;
}

} // namespace

bool read_patches(const std::string &path, std::vector<patch> &out, std::string &error) {
    std::ifstream in(path);
    if (!in) return error = "can not read " + path, false;
    line_reader at;
    at.path = path;
    patch *current = nullptr;
    std::string line;
    while (std::getline(in, line)) {
        ++at.number;
        line = strip_comment(line);
        std::istringstream words(line);
        std::string key;
        if (!(words >> key)) continue;
        if (key == "patch") {
            if (current) return error = (at.fail("patch inside patch " + current->name), at.error), false;
            out.emplace_back();
            current = &out.back();
            if (!(words >> current->name)) return error = (at.fail("patch wants a name"), at.error), false;
            for (size_t k = 0; k + 1 < out.size(); ++k)
                if (out[k].name == current->name)
                    return error = (at.fail("a second patch named " + current->name), at.error), false;
            continue;
        }
        if (!current) return error = (at.fail("'" + key + "' outside a patch"), at.error), false;
        bool ok = true;
        std::string word;
        double value = 0;
        if (key == "end") {
            if (current->layers.empty()) ok = at.fail("patch " + current->name + " has no layer");
            current = nullptr;
        } else if (key == "layer") {
            current->layers.emplace_back();
            ok = read_layer(words, current->layers.back(), at);
        } else if (is_filter(key)) {
            ok = read_filter(key, words, current->filter) || at.fail(key + " wants a cutoff (and q)");
        } else if (key == "loop") {
            ok = ((words >> current->loop_start >> current->loop_end) && current->loop_start >= 0 &&
                  current->loop_end > current->loop_start) ||
                 at.fail("loop wants a start and a later end");
        } else if (key == "envelope") {
            current->envelope.clear();
            while (words >> word) {
                envelope_point p;
                if (sscanf(word.c_str(), "%d,%d", &p.x, &p.y) != 2 || p.y < 0 || p.y > 64 ||
                    (!current->envelope.empty() && p.x <= current->envelope.back().x) ||
                    (current->envelope.empty() && p.x != 0)) {
                    ok = at.fail("envelope points are X,Y with X rising from 0 and Y 0-64");
                    break;
                }
                current->envelope.push_back(p);
            }
            if (ok && (current->envelope.size() < 2 || current->envelope.size() > 12))
                ok = at.fail("an envelope has 2 to 12 points");
        } else if (!(words >> word) || !to_number(word, value)) {
            ok = at.fail(key + " wants a number");
        } else if (key == "length") {
            current->length = value;
            ok = (value > 0 && value <= 20) || at.fail("length lies between 0 and 20 seconds");
        } else if (key == "volume") {
            current->volume = int(value);
        } else if (key == "gain") {
            current->gain = value;
        } else if (key == "drive") {
            current->drive = value;
        } else if (key == "envelope_sustain") {
            current->envelope_sustain = int(value);
        } else if (key == "fadeout") {
            current->fadeout = int(value);
            ok = (value >= 0 && value <= 4095) || at.fail("fadeout lies between 0 and 4095");
        } else if (key == "panning") {
            current->panning = int(value);
            ok = (value >= 0 && value <= 255) || at.fail("panning lies between 0 and 255");
        } else if (key == "sample_volume") {
            current->sample_volume = int(value);
            ok = (value >= 0 && value <= 64) || at.fail("sample_volume lies between 0 and 64");
        } else {
            ok = at.fail("unknown patch setting '" + key + "'");
        }
        if (!ok) return error = at.error, false;
        if (current && current->envelope_sustain >= int(current->envelope.size()) &&
            !current->envelope.empty())
            return error = (at.fail("envelope_sustain names no point"), at.error), false;
    }
    if (current) return error = path + ": patch " + current->name + " has no end", false;
    return true;
}

std::string strip_comment(const std::string &line) {
    for (size_t k = 0; k < line.size(); ++k)
        if (line[k] == '#' && (k == 0 || line[k - 1] == ' ' || line[k - 1] == '\t')) return line.substr(0, k);
    return line;
}

const patch *find_patch(const std::vector<patch> &patches, const std::string &name) {
    for (const patch &p : patches)
        if (p.name == name) return &p;
    return nullptr;
}
