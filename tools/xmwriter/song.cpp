#include "tools/xmwriter/song.h"

#include "sound/xm_module.h"
#include "tools/source_number/member_name.h"
#include "tools/source_number/source_number.h"
#include "tools/source_number/source_text.h"
#include "tools/synth/patch.h"
#include "tools/synth/synth.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

namespace {

constexpr double middle_c = 261.6255653; // C-4: the pitch a patch is written for
constexpr int middle_c_note = 48;        // its note number in the module (byte 49)
constexpr double instrument_peak = 0.97;
// What one module holds (the module format's limits, checked where a line would break them).
constexpr int max_rows = 256, max_channels = 32, max_patterns = 256, max_order = 256, max_instruments = 128;
// A track's groups: "( ... )*N" repeats its tokens N times, 1 to max_repeat (a group of one
// token may fill a pattern). Groups nest at most max_group_depth deep: eight groups that each
// repeat at least twice already make more rows than a pattern holds, so a ninth can only repeat
// once or hold nothing. A track's rows are counted, up to too_many_rows, before its groups are
// written out.
constexpr int max_repeat = max_rows, max_group_depth = 8;
// The game loads a module of at most xm_max_module_bytes, nearly all of it the instruments'
// samples (two bytes a frame): those are counted as each is rendered, the whole module when it is
// written (xmwriter.cpp).
constexpr int64_t max_sample_bytes = xm_max_module_bytes;
constexpr int64_t too_many_rows = max_rows + 1;

struct track {
    int instrument = 0; // 1-based
    std::vector<xm_cell> rows;
};

struct parser {
    std::string path, folder;
    int line_number = 0;
    std::string error;
    bool fail(const std::string &what) {
        error = path + ":" + std::to_string(line_number) + ": " + what;
        return false;
    }
    bool fail_at(int line, const std::string &what) {
        line_number = line;
        return fail(what);
    }
    // The word as a whole number of the range, or a failure naming the word and the range.
    bool whole(const std::string &word, const std::string &what, const number_range &range, int &out) {
        std::string why;
        return read_whole(word, range, what, out, why) || fail(why);
    }
};

bool is_hex_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// "C-4", "C#4", "Db4": the module's note byte (1 = C-0), or 0 when the word is no note.
int note_byte(const std::string &word) {
    if (word.size() != 3) return 0;
    static const int semitone[7] = {9, 11, 0, 2, 4, 5, 7}; // A B C D E F G
    const char letter = char(toupper((unsigned char)word[0]));
    if (letter < 'A' || letter > 'G' || word[2] < '0' || word[2] > '7') return 0;
    int n = semitone[letter - 'A'];
    if (word[1] == '#')
        ++n;
    else if (word[1] == 'b')
        --n;
    else if (word[1] != '-')
        return 0;
    n += 12 * (word[2] - '0');
    return n >= 0 && n < 96 ? n + 1 : 0;
}

// Reads the body's tokens from `at` to the ')' that closes this depth (or to the end at depth
// 0), counting the rows they make in `rows`, up to too_many_rows; with `out` it also appends the
// rows' tokens there, every "( ... )*N" group written out. A first reading without `out` finds
// every fault of the groups and the length before anything is written out, so that what is
// expanded is never more than a pattern holds, and the recursion never deeper than
// max_group_depth.
bool expand(const std::vector<std::string> &in, size_t &at, std::vector<std::string> *out, parser &p,
            int depth, int64_t &rows) {
    rows = 0;
    while (at < in.size()) {
        const std::string &word = in[at++];
        if (word == "(") {
            if (depth == max_group_depth)
                return p.fail("groups nest at most " + std::to_string(max_group_depth) + " deep");
            std::vector<std::string> inner;
            int64_t inner_rows = 0;
            if (!expand(in, at, out ? &inner : nullptr, p, depth + 1, inner_rows)) return false;
            if (at == 0 || in[at - 1].compare(0, 1, ")") != 0) return p.fail("a '(' without its ')'");
            const std::string close = in[at - 1];
            int times = 1;
            if (close.size() > 2 && close[1] == '*') {
                if (!p.whole(close.substr(2), "a group's repeat count", whole_range(1, max_repeat), times))
                    return false;
            } else if (close != ")") {
                return p.fail("a group closes with ')' or ')*N'");
            }
            rows = std::min(too_many_rows, rows + inner_rows * times);
            if (out)
                for (int k = 0; k < times; ++k) out->insert(out->end(), inner.begin(), inner.end());
            continue;
        }
        if (word.compare(0, 1, ")") == 0) {
            if (depth == 0) return p.fail("a ')' without its '('");
            return true;
        }
        if (word == "|") continue;
        // A word of only x, X, o, "." and "=" is a run of rows, one a character: drum lines.
        if (word.size() > 1 && word.find_first_not_of("xXo.=") == std::string::npos) {
            rows = std::min(too_many_rows, rows + int64_t(std::min(word.size(), size_t(too_many_rows))));
            if (out)
                for (char c : word) out->push_back(std::string(1, c));
        } else {
            rows = std::min(too_many_rows, rows + 1);
            if (out) out->push_back(word);
        }
    }
    return depth == 0 || p.fail("a '(' without its ')'");
}

bool parse_cell(const std::string &token, const track &t, int default_note, int default_volume, xm_cell &cell,
                parser &p) {
    cell = xm_cell();
    if (token == ".") return true;
    if (token == "=") {
        cell.note = 97;
        return true;
    }
    std::string head = token, rest;
    const size_t mark = token.find_first_of("@:");
    if (mark != std::string::npos) head = token.substr(0, mark), rest = token.substr(mark);
    int volume = -1;
    if (head == "x" || head == "X" || head == "o") {
        cell.note = uint8_t(default_note);
        volume = head == "X" ? 64 : head == "o" ? default_volume / 2 : default_volume;
    } else if (const int n = note_byte(head)) {
        cell.note = uint8_t(n);
        if (default_volume != 64) volume = default_volume;
    } else {
        return p.fail("'" + token + "' is no row token");
    }
    cell.instrument = uint8_t(t.instrument);
    while (!rest.empty()) {
        const char kind = rest[0];
        size_t end = rest.find_first_of("@:", 1);
        const std::string value = rest.substr(1, end == std::string::npos ? std::string::npos : end - 1);
        rest = end == std::string::npos ? "" : rest.substr(end);
        if (kind == '@') {
            std::string why;
            if (value.empty() || value.find_first_not_of("0123456789") != std::string::npos ||
                !read_whole(value, whole_range(0, 64), "a note's volume", volume, why))
                return p.fail("'" + token + "': a volume is 0-64");
        } else {
            bool hex = value.size() >= 3 && value.size() <= 4;
            for (char c : value) hex = hex && is_hex_digit(c);
            const long code = hex ? strtol(value.c_str(), nullptr, 16) : 0;
            if (!hex || (code >> 8) > 35)
                return p.fail("'" + token +
                              "': an effect is its number (0-23) and a two-digit parameter, in hex");
            cell.effect = uint8_t(code >> 8);
            cell.parameter = uint8_t(code & 0xFF);
        }
    }
    if (volume >= 0) cell.volume = uint8_t(0x10 + volume);
    return true;
}

void render_instrument_data(const patch &source, xm_instrument_data &out) {
    const rendered_sound sound = render_instrument(source, middle_c, instrument_peak);
    out.name = source.name.substr(0, 22);
    out.pcm = to_pcm16(sound.samples);
    out.loop_start = sound.loop_start;
    out.loop_length = sound.loop_length;
    // Playing note 48 runs the sample at 8363 Hz x 2^((relative + finetune / 128) / 12): set
    // both so that it runs at the rate it was rendered at, and the patch sounds at its pitch.
    const double semitones = 12 * std::log2(sound.rate / 8363.0);
    out.relative_note = int(std::floor(semitones));
    out.finetune = int(std::lround((semitones - out.relative_note) * 128));
    if (out.finetune > 127) out.finetune -= 128, ++out.relative_note;
    out.volume = source.sample_volume;
    out.panning = source.panning;
    out.fadeout = source.fadeout;
    out.envelope_sustain = source.envelope_sustain;
    for (const envelope_point &e : source.envelope) out.envelope.push_back({uint16_t(e.x), uint16_t(e.y)});
}

bool read_text_file(const std::string &path, std::string &text, std::string &error) {
    return read_source_text(path, text, error);
}

} // namespace

bool read_song(const std::string &path, xm_module_data &module, std::string &error,
               std::vector<std::string> *inputs) {
    const song_file_reader read_file = [inputs](const std::string &file, std::string &text,
                                                std::string &why) {
        if (inputs) inputs->push_back(file);
        return read_text_file(file, text, why);
    };
    std::string text;
    return read_file(path, text, error) && read_song_text(path, text, read_file, module, error);
}

bool read_song_text(const std::string &path, const std::string &text, const song_file_reader &read_file,
                    xm_module_data &module, std::string &error) {
    if (!check_source_text(path, text, error)) return false;
    std::istringstream in(text);
    parser p;
    p.path = path;
    p.folder = path.rfind('/') == std::string::npos ? "." : path.substr(0, path.rfind('/'));
    std::vector<patch> patches;
    std::vector<std::string> instrument_names;
    std::map<std::string, track> tracks;
    std::map<std::string, int> pattern_index;
    // The order's pattern names with the lines they stand on.
    std::vector<std::pair<std::string, int>> order_names;
    int rows = 64;
    // An open track or pattern gathers its words, each with its line, until "end".
    enum { none, in_track, in_pattern } open = none;
    std::string open_name;
    int open_instrument = 0, open_note = middle_c_note + 1, open_volume = 64, open_rows = 64,
        open_panning = -1;
    int master_volume = -1, master_volume_line = 0, open_line = 0;
    std::vector<std::string> body;
    std::vector<int> body_lines;
    int channels = 1;
    double work = 0; // the layer-seconds of the instruments so far
    // Each instrument's patch (a copy: another instruments line may read more patches) and line.
    struct instrument_source {
        patch source;
        int line;
    };
    std::vector<instrument_source> instrument_sources;
    struct pattern_source {
        std::vector<std::string> tracks;
        std::vector<int> lines;
        int rows;
    };
    std::vector<pattern_source> pattern_sources;

    std::string line;
    while (std::getline(in, line)) {
        ++p.line_number;
        line = strip_comment(line);
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string word; words >> word;) w.push_back(word);
        if (w.empty()) continue;
        if (open != none && w[0] != "end") {
            body.insert(body.end(), w.begin(), w.end());
            body_lines.insert(body_lines.end(), w.size(), p.line_number);
            continue;
        }
        const std::string &key = w[0];
        if (key == "end") {
            const int end_line = p.line_number;
            p.line_number = open_line; // a track's errors name the line that opened it
            if (open == in_track) {
                int64_t count = 0;
                size_t at = 0;
                if (!expand(body, at, nullptr, p, 0, count)) return error = p.error, false;
                if (count > max_rows)
                    return error = (p.fail("track " + open_name + " holds more than " +
                                           std::to_string(max_rows) + " rows, the most a pattern holds"),
                                    p.error),
                           false;
                if (count != open_rows)
                    return error = (p.fail("track " + open_name + " holds " + std::to_string(count) +
                                           " rows, not " + std::to_string(open_rows)),
                                    p.error),
                           false;
                // The same reading again, writing the rows out: it found no fault the first time.
                std::vector<std::string> tokens;
                at = 0;
                expand(body, at, &tokens, p, 0, count);
                track t;
                t.instrument = open_instrument;
                for (const std::string &token : tokens) {
                    xm_cell cell;
                    if (!parse_cell(token, t, open_note, open_volume, cell, p)) return error = p.error, false;
                    // Every note starts at its sample's panning: a track's own is set with each.
                    if (open_panning >= 0 && cell.note >= 1 && cell.note <= 96 && !cell.effect)
                        cell.effect = 8, cell.parameter = uint8_t(open_panning);
                    t.rows.push_back(cell);
                }
                tracks[open_name] = t;
            } else if (open == in_pattern) {
                if (int(body.size()) > max_channels)
                    return error = (p.fail("pattern " + open_name + " has " + std::to_string(body.size()) +
                                           " channels; a module has 1 to " + std::to_string(max_channels)),
                                    p.error),
                           false;
                channels = std::max(channels, int(body.size()));
                pattern_index[open_name] = int(pattern_sources.size());
                pattern_sources.push_back({body, body_lines, open_rows});
            } else {
                return error = (p.fail("'end' without a track or pattern"), p.error), false;
            }
            open = none;
            body.clear();
            body_lines.clear();
            p.line_number = end_line;
            continue;
        }
        bool ok = true;
        if (key == "song") {
            std::string name;
            for (size_t k = 1; k < w.size(); ++k) name += (k > 1 ? " " : "") + w[k];
            module.name = name.substr(0, 20);
        } else if (key == "speed" && w.size() == 2) {
            ok = p.whole(w[1], "speed", whole_range(1, 31), module.speed);
        } else if (key == "bpm" && w.size() == 2) {
            ok = p.whole(w[1], "bpm", whole_range(32, 255), module.bpm);
        } else if (key == "volume" && w.size() == 2) {
            ok = p.whole(w[1], "volume", whole_range(0, 64), master_volume);
            master_volume_line = p.line_number;
        } else if (key == "rows" && w.size() == 2) {
            ok = p.whole(w[1], "rows", whole_range(1, max_rows), rows);
        } else if (key == "instruments" && w.size() == 2) {
            // A file beside the song: a plain name never reaches outside the song's folder. A file
            // that can not be read is named at the line that names it.
            const std::string patches_path = p.folder + "/" + w[1];
            std::string patches_text;
            std::string why;
            ok = (check_member_name(w[1], "the instruments file", why) || p.fail(why)) &&
                 (read_file(patches_path, patches_text, why) || p.fail(why)) &&
                 read_patch_text(patches_path, patches_text, patches, p.error);
        } else if (key == "instrument" && w.size() == 2) {
            const patch *source = find_patch(patches, w[1]);
            ok = source || p.fail("no patch named " + w[1] + " (the instruments line comes first)");
            ok = ok && (int(module.instruments.size()) < max_instruments ||
                        p.fail("a module holds at most " + std::to_string(max_instruments) + " instruments"));
            // Each instrument line renders its patch once the whole song is read: the work is
            // bounded here, before any of it is done.
            if (ok) work += layer_seconds(*source);
            ok = ok && (work <= max_layer_seconds ||
                        p.fail("instrument " + w[1] + " takes the song's instruments past " +
                               layer_seconds_text(max_layer_seconds) +
                               " layer-seconds (each patch's layers times its length), the most a song "
                               "renders"));
            if (ok) {
                instrument_names.push_back(w[1]);
                module.instruments.emplace_back();
                instrument_sources.push_back({*source, p.line_number});
            }
        } else if (key == "track" && w.size() >= 3 && w[2] == "from") {
            ok = (w.size() >= 4 && w.size() <= 5 && tracks.count(w[3])) ||
                 p.fail("track NAME from OTHER [+N]");
            int shift = 0;
            if (ok && w.size() == 5)
                ok = p.whole(w[4], "a track's shift in semitones", whole_range(-95, 95), shift);
            if (ok) {
                track t = tracks[w[3]];
                for (xm_cell &c : t.rows)
                    if (c.note >= 1 && c.note <= 96) {
                        const int n = c.note + shift;
                        ok = (n >= 1 && n <= 96) || p.fail("track " + w[1] + " moves a note out of range");
                        c.note = uint8_t(n);
                    }
                tracks[w[1]] = t;
            }
        } else if (key == "track" && w.size() >= 3) {
            open = in_track;
            open_line = p.line_number;
            open_name = w[1];
            open_rows = rows;
            open_note = middle_c_note + 1;
            open_volume = 64;
            open_panning = -1;
            open_instrument = 0;
            for (size_t k = 0; k < instrument_names.size(); ++k)
                if (instrument_names[k] == w[2]) open_instrument = int(k) + 1;
            ok = open_instrument > 0 || p.fail("no instrument named " + w[2]);
            ok = ok && ((w.size() - 3) % 2 == 0 ||
                        p.fail("a track takes note, volume and panning, each with a value"));
            for (size_t k = 3; ok && k + 1 < w.size(); k += 2) {
                if (w[k] == "note")
                    ok = (open_note = note_byte(w[k + 1])) || p.fail("note wants a note");
                else if (w[k] == "volume")
                    ok = p.whole(w[k + 1], "a track's volume", whole_range(0, 64), open_volume);
                else if (w[k] == "panning")
                    ok = p.whole(w[k + 1], "a track's panning", whole_range(0, 255), open_panning);
                else
                    ok = p.fail("a track takes note, volume and panning");
            }
        } else if (key == "pattern" && (w.size() == 2 || (w.size() == 4 && w[2] == "rows"))) {
            open = in_pattern;
            open_line = p.line_number;
            open_name = w[1];
            open_rows = rows;
            if (w.size() == 4) ok = p.whole(w[3], "a pattern's rows", whole_range(1, max_rows), open_rows);
            ok = ok && (int(pattern_sources.size()) < max_patterns ||
                        p.fail("a module holds at most " + std::to_string(max_patterns) + " patterns"));
        } else if (key == "order") {
            for (size_t k = 1; k < w.size(); ++k) order_names.push_back({w[k], p.line_number});
            ok = order_names.size() <= size_t(max_order) ||
                 p.fail("the order holds at most " + std::to_string(max_order) + " patterns");
        } else {
            ok = p.fail("'" + key + "' is no song line, or it lacks its values");
        }
        if (!ok) return error = p.error, false;
    }
    if (open != none) return error = (p.fail_at(open_line, open_name + " has no end"), p.error), false;
    if (order_names.empty()) return error = (p.fail_at(1, "no order line"), p.error), false;
    module.channels = channels;
    for (const pattern_source &source : pattern_sources) {
        xm_pattern_data pattern;
        pattern.rows = source.rows;
        pattern.cells.assign(size_t(pattern.rows) * size_t(channels), xm_cell());
        for (size_t c = 0; c < source.tracks.size(); ++c) {
            const std::string &name = source.tracks[c];
            if (name == "-") continue;
            if (!tracks.count(name))
                return error = (p.fail_at(source.lines[c], "a pattern names no track " + name), p.error),
                       false;
            const track &t = tracks[name];
            if (int(t.rows.size()) != pattern.rows)
                return error = (p.fail_at(source.lines[c],
                                          "track " + name + " has " + std::to_string(t.rows.size()) +
                                              " rows, its pattern " + std::to_string(pattern.rows)),
                                p.error),
                       false;
            for (int r = 0; r < pattern.rows; ++r)
                pattern.cells[size_t(r) * size_t(channels) + c] = t.rows[size_t(r)];
        }
        module.patterns.push_back(pattern);
    }
    for (const auto &entry : order_names) {
        if (!pattern_index.count(entry.first))
            return error = (p.fail_at(entry.second, "the order names no pattern " + entry.first), p.error),
                   false;
        module.order.push_back(pattern_index[entry.first]);
    }
    if (master_volume >= 0) {
        // The music's own volume: a set-global-volume in the first row the song plays, in the
        // first channel whose effect column is free there.
        xm_pattern_data &first = module.patterns[size_t(module.order[0])];
        int channel = 0;
        while (channel < channels && first.cells[size_t(channel)].effect) ++channel;
        if (channel == channels)
            return error = (p.fail_at(master_volume_line, "no free effect in the first row for the volume"),
                            p.error),
                   false;
        first.cells[size_t(channel)].effect = 16;
        first.cells[size_t(channel)].parameter = uint8_t(master_volume);
    }
    // The instruments, rendered now that the song is known to be whole, their samples (two bytes
    // a frame) counted as they come.
    int64_t sample_bytes = 0;
    for (size_t k = 0; k < instrument_sources.size(); ++k) {
        const instrument_source &source = instrument_sources[k];
        render_instrument_data(source.source, module.instruments[k]);
        sample_bytes += int64_t(module.instruments[k].pcm.size()) * 2;
        if (sample_bytes > max_sample_bytes)
            return error = (p.fail_at(source.line, "instrument " + source.source.name +
                                                       " takes the module's samples past " +
                                                       std::to_string(max_sample_bytes) +
                                                       " bytes, the most a module the game loads holds"),
                            p.error),
                   false;
    }
    return true;
}
