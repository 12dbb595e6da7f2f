// config.txt has a reader of its own, not the pack texts' token rule: a word that begins with "#"
// drops the rest of its line (at most 1022 characters), words are white-space delimited and the
// delimiter stays in the stream, numbers are decimal and a number that cannot be read ends the
// whole reading. Every word is read into a bounded buffer; a longer word is cut and the rest of
// it consumed, so it can only ever be an unknown word. Where the reading stops before the end
// the caller gets one line saying at which line and why, since the settings after that point
// keep their values and are written back as such.
#include "game/options.h"

#include "core/error_text.h"
#include "core/replacing_file.h"
#include "game/platform.h"

#include <cctype>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

const double resolution_scales[resolution_count] = {0.5, 0.64, 0.8, 1.0};

namespace {

constexpr int config_word_size = 128;      // words of at most 127 characters
constexpr int config_comment_limit = 1022; // a longer rest of a comment line ends the reading

const char *const difficulty_words[difficulty_count] = {"beginner", "easy", "normal", "medium", "hard"};
const char *const resolution_words[resolution_count] = {"400x300", "512x384", "640x480", "800x600"};
const int mix_freq_values[] = {11025, 22050, 44100};
const char *const mix_freq_words[] = {"11025", "22050", "44100"};
const char *const quality_words[] = {"8bit", "16bit"};

struct binding_default {
    const char *word;
    const char *name;
    int key;
};
const binding_default binding_defaults[binding_count] = {
    {"left", "MOVE LEFT", 46},       {"right", "MOVE RIGHT", 47},  {"up", "MOVE UP", 48},
    {"down", "MOVE DOWN", 49},       {"fire", "FIRE WEAPONS", 51}, {"pause", "PAUSE GAME", 15},
    {"hud", "TOGGLE INGAME HUD", 7}, {"boss", "BOSS KEY", 16},
};

struct detail_word {
    const char *word;
    int flag;
};
const detail_word detail_words[] = {
    {"smoke", detail_smoke},         {"flames", detail_flames},           {"debris", detail_debris},
    {"shockwave", detail_shockwave}, {"projectiles", detail_projectiles},
};

const char *const key_names[key_index_count] = {
    "A",
    "B",
    "C",
    "D",
    "E",
    "F",
    "G",
    "H",
    "I",
    "J",
    "K",
    "L",
    "M",
    "N",
    "O",
    "P",
    "Q",
    "R",
    "S",
    "T",
    "U",
    "V",
    "W",
    "X",
    "Y",
    "Z",
    "0",
    "1",
    "2",
    "3",
    "4",
    "5",
    "6",
    "7",
    "8",
    "9",
    "COMMA",
    "PERIOD",
    "SLASH",
    "SEMICOLON",
    "APOSTROPHE",
    "LEFT BRACKET",
    "RIGHT BRACKET",
    "MINUS",
    "EQUAL",
    "BACKSLASH",
    "LEFT ARROW",
    "RIGHT ARROW",
    "UP ARROW",
    "DOWN ARROW",
    "ENTER",
    "SPACE",
    "TAB",
    "BACKSPACE",
    "LEFT SHIFT",
    "RIGHT SHIFT",
    "LEFT ALT",
    "RIGHT ALT",
    "LEFT CTRL",
    "RIGHT CTRL",
};

bool key_valid(int key) {
    return key >= 0 && key < key_index_count;
}

bool volume_valid(int volume) {
    return volume >= 0 && volume <= max_volume;
}

// The reading state of one config.txt: good until the end of the file or a failed conversion.
// When the reading stops before the end, stop_line and why say where and for what.
struct config_reader {
    FILE *file;
    bool good = true;    // not at the end and no failed conversion
    bool failed = false; // the reading stopped before the end of the file
    int line = 1;        // the line of the next character
    int stop_line = 0;
    char why[160] = "";

    int get() {
        const int c = std::fgetc(file);
        if (c == '\n') ++line;
        return c;
    }
    void unget(int c) {
        if (c == EOF) return;
        std::ungetc(c, file);
        if (c == '\n') --line;
    }

    bool stop(int at_line, const char *format, ...) __attribute__((format(printf, 3, 4))) {
        failed = true;
        good = false;
        if (!stop_line) {
            stop_line = at_line;
            va_list args;
            va_start(args, format);
            std::vsnprintf(why, sizeof why, format, args);
            va_end(args);
        }
        return false;
    }

    // Skips white space and reads one word into word; false (stream no longer good) at the end.
    bool read_word(char *word) {
        word[0] = 0;
        int c;
        do c = get();
        while (c != EOF && std::isspace(c));
        if (c == EOF) return good = false;
        int length = 0;
        while (c != EOF && !std::isspace(c)) {
            if (length < config_word_size - 1) word[length++] = static_cast<char>(c);
            c = get();
        }
        word[length] = 0;
        unget(c); // the delimiter stays in the stream
        return true;
    }

    // The rest of the current line, up to and including its line feed. A rest longer than the
    // comment limit ends the reading.
    void skip_line() {
        int count = 0;
        for (;;) {
            const int c = get();
            if (c == EOF || c == '\n') return;
            if (++count > config_comment_limit) {
                stop(line, "a comment is longer than %d characters", config_comment_limit);
                return;
            }
        }
    }

    // A decimal integer after optional white space and sign, for the setting named key. No
    // digits, or a value beyond the 32-bit range, is a failed conversion that ends the reading.
    bool read_int(const char *key, int &value) {
        int c;
        do c = get();
        while (c != EOF && std::isspace(c));
        if (c == EOF) return stop(line, "\"%s\" needs a number, and the file ends", key);
        const int word_line = line;
        char shown[41]; // what the message quotes of the bad word
        int shown_length = 0;
        auto show = [&](int ch) {
            if (shown_length < int(sizeof shown) - 1)
                shown[shown_length++] = std::isprint(ch) ? char(ch) : '?';
        };
        bool negative = false;
        if (c == '+' || c == '-') {
            negative = c == '-';
            show(c);
            c = get();
        }
        if (c == EOF || !std::isdigit(c)) {
            while (c != EOF && !std::isspace(c)) show(c), c = get();
            shown[shown_length] = 0;
            return stop(word_line, "\"%s\" needs a number, not \"%s\"", key, shown);
        }
        int64_t magnitude = 0;
        bool too_large = false;
        while (c != EOF && std::isdigit(c)) {
            show(c);
            if (magnitude <= int64_t(INT32_MAX) + 1) magnitude = magnitude * 10 + (c - '0');
            if (magnitude > int64_t(INT32_MAX) + 1) too_large = true;
            c = get();
        }
        unget(c);
        const int64_t signed_value = negative ? -magnitude : magnitude;
        if (too_large || signed_value > INT32_MAX || signed_value < INT32_MIN) {
            shown[shown_length] = 0;
            return stop(word_line, "the number %s after \"%s\" is too large", shown, key);
        }
        value = static_cast<int>(signed_value);
        return true;
    }
};

int find_word(const char *word, const char *const *table, int count) {
    for (int i = 0; i < count; ++i)
        if (std::strcmp(word, table[i]) == 0) return i;
    return -1;
}

// A yes-or-no value: 1 only for "yes". With no word left the key itself is the value (0).
int read_yes_no(config_reader &in, char *word) {
    in.read_word(word);
    return std::strcmp(word, "yes") == 0;
}

// A key outside the key table keeps the binding as it was (its default at start-up), so that no
// file can leave the boss key on a key that does not exist.
void read_bindings(config_reader &in, options &opts) {
    const int start_line = in.line;
    char word[config_word_size];
    while (in.good) {
        if (!in.read_word(word)) {
            in.stop(start_line, "start_bindings has no end_bindings");
            return;
        }
        if (std::strcmp(word, "end_bindings") == 0) return;
        for (int i = 0; i < binding_count; ++i) {
            if (std::strcmp(word, binding_defaults[i].word) != 0) continue;
            int key;
            if (in.read_int(binding_defaults[i].word, key) && key_valid(key)) opts.bindings[i].key = key;
            break;
        }
    }
}

void read_settings(config_reader &in, options &opts, double *scale) {
    char word[config_word_size];
    while (in.good) {
        if (!in.read_word(word)) return;
        if (word[0] == '#') {
            in.skip_line();
            continue;
        }
        if (std::strcmp(word, "difficulty") == 0) {
            in.read_word(word);
            const int index = find_word(word, difficulty_words, difficulty_count);
            if (index >= 0) opts.difficulty = index;
        } else if (std::strcmp(word, "mix_freq") == 0) {
            in.read_word(word);
            const int index = find_word(word, mix_freq_words, 3);
            if (index >= 0) opts.mix_freq = mix_freq_values[index];
        } else if (std::strcmp(word, "mix_quality") == 0) {
            in.read_word(word);
            const int index = find_word(word, quality_words, 2);
            if (index >= 0) opts.mix_quality = index;
        } else if (std::strcmp(word, "stereo") == 0) {
            opts.stereo = read_yes_no(in, word);
        } else if (std::strcmp(word, "swap_stereo") == 0) {
            opts.swap_stereo = read_yes_no(in, word);
        } else if (std::strcmp(word, "volume") == 0) {
            // Outside 0..256, like any value the setting does not have, it changes nothing.
            int volume;
            if (in.read_int("volume", volume) && volume_valid(volume)) opts.volume = volume;
        } else if (std::strcmp(word, "resolution") == 0) {
            in.read_word(word);
            const int index = find_word(word, resolution_words, resolution_count);
            if (index >= 0) {
                opts.resolution = index;
                if (scale) *scale = resolution_scales[index];
            }
        } else if (std::strcmp(word, "smooth_scroll") == 0) {
            opts.smooth_scroll = read_yes_no(in, word);
        } else if (std::strcmp(word, "full_screen") == 0) {
            opts.full_screen = read_yes_no(in, word);
        } else if (std::strcmp(word, "hardware_render") == 0) {
            opts.hardware_render = read_yes_no(in, word);
        } else if (std::strcmp(word, "start_bindings") == 0) {
            read_bindings(in, opts);
        } else if (std::strcmp(word, "particles") == 0) {
            in.read_word(word);
            opts.detail_flags = 0;
            for (const detail_word &d : detail_words)
                if (std::strstr(word, d.word)) opts.detail_flags += d.flag;
        }
    }
}

const char *yes_no(int value) {
    return value ? "yes\n" : "no\n";
}

} // namespace

options::options() {
    for (int i = 0; i < binding_count; ++i) {
        std::memset(bindings[i].name, 0, sizeof bindings[i].name);
        std::strncpy(bindings[i].name, binding_defaults[i].name, binding_name_size - 1);
        bindings[i].key = binding_defaults[i].key;
        bindings[i].platform_key = 0;
    }
}

int options::load_config(const char *path, double *scale, char **error) {
    int complete = 0;
    if (path) {
        if (FILE *file = std::fopen(path, "r")) {
            config_reader in{file};
            read_settings(in, *this, scale);
            complete = !in.failed && !std::ferror(file);
            if (in.failed && error)
                append_error(error, "%s line %d: %s; the settings after it keep their values\n", path,
                             in.stop_line, in.why);
            std::fclose(file);
        }
    }
    refresh_binding_keys();
    return complete;
}

int options::save_config(const char *path, char **error) const {
    replacing_file out;
    if (!out.open(path, replacing_file::text, error)) return 0;
    // A value no menu offers writes nothing after its key.
    auto put_choice = [&](int index, const char *const *words, int count) {
        if (index >= 0 && index < count) {
            out.put(words[index]);
            out.put("\n");
        }
    };

    out.put("# Difficulty level\ndifficulty ");
    put_choice(difficulty, difficulty_words, difficulty_count);
    out.put("\n# Mixing frequency\nmix_freq ");
    for (int i = 0; i < 3; ++i)
        if (mix_freq == mix_freq_values[i]) put_choice(i, mix_freq_words, 3);
    out.put("\n# Mixing quality\nmix_quality ");
    put_choice(mix_quality, quality_words, 2);
    out.put("\n# Sound channels (stereo or mono mixing)\nstereo ");
    out.put(yes_no(stereo));
    out.put("\n# Swap left and right stereo channels\nswap_stereo ");
    out.put(yes_no(swap_stereo));
    // Numbers are always written inside the range the reader takes back: a missing number would
    // end the next reading, a wrong one would be refused by it.
    out.put("\n# Main volume for sound mixer\nvolume ");
    out.print("%d\n", volume_valid(volume) ? volume : volume < 0 ? 0 : max_volume);
    out.put("\n# Screen resolution\nresolution ");
    put_choice(resolution, resolution_words, resolution_count);
    out.put("\n# Smooth screen scrolling (advised for all resolution except 800x600)\nsmooth_scroll ");
    out.put(yes_no(smooth_scroll));
    out.put("\n# Full screen rendering\nfull_screen ");
    out.put(yes_no(full_screen));
    out.put("\n# Hardware (openGL) accelerated rendering\nhardware_render ");
    out.put(yes_no(hardware_render));
    out.put("\n# Keyboard settings\nstart_bindings\n");
    for (int i = 0; i < binding_count; ++i) {
        const int key = key_valid(bindings[i].key) ? bindings[i].key : binding_defaults[i].key;
        out.print("\t%s %d\n", binding_defaults[i].word, key);
    }
    out.put("end_bindings\n");
    out.put("\n# Particle options\nparticles ");
    if (detail_flags == 0) out.put("none");
    for (const detail_word &d : detail_words) {
        if (detail_flags & d.flag) {
            out.put("+");
            out.put(d.word);
        }
    }
    out.put("\n");
    return out.commit(error);
}

const char *key_index_name(int key) {
    if (key < 0 || key >= key_index_count) return "";
    return key_names[key];
}

void options::binding_key_name(char *buffer, int binding) const {
    buffer[0] = 0;
    if (binding < 0 || binding >= binding_count) return;
    std::snprintf(buffer, key_name_buffer_size, "%s", key_index_name(bindings[binding].key));
}

void options::apply_cheat_code(const char *text) {
    if (std::strcmp(text, "QUIBBLEMARK") == 0) cheat_flags |= cheat_no_life_lost;
    if (std::strcmp(text, "SNOWDRIFT") == 0) cheat_flags |= cheat_no_body_damage;
    if (std::strcmp(text, "PLUMBCOAST") == 0) cheat_flags |= cheat_enemies_hold_fire;
    if (std::strcmp(text, "WINTERGLASS") == 0) cheat_flags |= cheat_one_hit_kills;
    if (std::strcmp(text, "MOONPARCEL") == 0) cheat_flags = 0;
}
