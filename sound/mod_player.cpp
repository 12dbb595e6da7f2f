// mod_player: the MOD loader (big-endian words, the 15- and 31-sample forms), ticks, rows and
// orders at 50 Hz, notes on Amiga periods and the effect column.
//
// Everything read from the file is bounded where it is used: a pattern number past the
// patterns kept plays as an empty pattern, a sample number past the 31 samples starts
// silence, bytes past the end of the file read as zeros, and a sample whose data the file
// does not hold fails the load.
#include "sound/mod_player.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "core/escaped_text.h"
#include "sound/sound_channel.h"

namespace {

const uint16_t empty_cell[2] = {0, 0};

void print_line(void *, const char *text) {
    std::printf("%s\n", text);
}

// ProTracker's period range: the slides of effects 1 and 2 and the arpeggio stay inside it.
constexpr int32_t lowest_period = 113;
constexpr int32_t highest_period = 856;
// Ticks per second: a tick is mix frequency / 50 frames.
constexpr int32_t ticks_per_second = 50;
constexpr uint16_t cleared_effect = 0x800; // effect 8, which does nothing

int32_t clamp_volume(int32_t v) {
    return v < 0 ? 0 : (v > 64 ? 64 : v);
}

// The square-stepped wave of vibrato and tremolo: 0, +depth, 0, -depth by quarter.
int32_t wave_offset(uint16_t position, int32_t depth) {
    switch ((position >> 4) & 3) {
    case 1:
        return depth;
    case 3:
        return -depth;
    default:
        return 0;
    }
}

} // namespace

int32_t mod_tag_channels(const char *tag) {
    static const struct {
        const char *tag;
        int32_t channels;
    } tags[] = {{"    ", 4}, {"M.K.", 4}, {"M!K!", 4}, {"FLT4", 4}, {"4CHN", 4},
                {"6CHN", 6}, {"FLT8", 8}, {"8CHN", 8}, {"CD81", 8}, {"OKTA", 8}};
    for (const auto &t : tags)
        if (std::memcmp(tag, t.tag, 4) == 0) return t.channels;
    return 0;
}

// Reads the bytes of a module as the file would give them: past the end a read is short
// and fills zeros, a skip may go past the end, and every later read is short.
struct mod_player::reader {
    const uint8_t *data;
    int64_t size;
    int64_t position;

    int64_t read(void *out, int64_t count) {
        const int64_t available = position >= 0 && position < size ? size - position : 0;
        const int64_t got = count < available ? count : available;
        if (got > 0) std::memcpy(out, data + position, size_t(got));
        if (got < count) std::memset(static_cast<uint8_t *>(out) + got, 0, size_t(count - got));
        position += count;
        return got;
    }
    void skip(int64_t count) { position += count; }
    int32_t u8() {
        uint8_t b = 0;
        read(&b, 1);
        return b;
    }
    int32_t u16() {
        uint8_t b[2];
        read(b, 2);
        return b[0] << 8 | b[1];
    }
};

void mod_channel::set_volume(int32_t v) {
    volume = v;
    // A tremolo can carry the volume past 0..64; the voice hears the nearest end.
    const int32_t heard = clamp_volume(v);
    if (voice) voice->set_volume(side ? heard : 0, side ? 0 : heard);
}

mod_player::mod_player()
    : report(print_line), report_context(nullptr), max_pattern(0), last_order(0), channels(nullptr),
      channel_count(0), order(0), row(0), tick_number(0), speed(6), break_row(-1) {
    std::memset(name, 0, sizeof name);
    std::memset(order_table, 0, sizeof order_table);
    for (int32_t i = 0; i < mod_semitones; ++i) semitones[i] = int32_t(65536.0 * std::pow(1.05946, i));
}

mod_player::~mod_player() {
    release_song();
}

void mod_player::release_song() {
    delete[] channels;
    channels = nullptr;
    channel_count = 0;
    for (mod_pattern &p : patterns) {
        delete[] p.cells;
        p.cells = nullptr;
    }
    for (mod_sample &s : samples) {
        s.release();
        s.finetune = 0;
        s.volume = 0;
    }
    std::memset(name, 0, sizeof name);
    std::memset(order_table, 0, sizeof order_table);
    max_pattern = 0;
    last_order = 0;
}

void mod_player::print(const char *format, ...) {
    if (!report) return;
    char text[256];
    va_list args;
    va_start(args, format);
    format_escaped_v(text, sizeof text, format, args); // names from the file, escaped
    va_end(args);
    report(report_context, text);
}

bool mod_player::load(const char *path) {
    return load_file(path);
}

bool mod_player::load_file(const char *path) {
    release_song();
    FILE *f = std::fopen(path, "rb");
    if (!f) return false;
    long size = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
    if (size < 0 || std::fseek(f, 0, SEEK_SET) != 0) {
        std::fclose(f);
        return false;
    }
    const int64_t wanted = size < mod_max_file_bytes ? size : mod_max_file_bytes;
    uint8_t *bytes = new (std::nothrow) uint8_t[wanted > 0 ? wanted : 1];
    if (!bytes) {
        std::fclose(f);
        return false;
    }
    const size_t got = std::fread(bytes, 1, size_t(wanted), f);
    std::fclose(f);
    const bool ok = load_memory(bytes, int64_t(got));
    delete[] bytes;
    return ok;
}

bool mod_player::load_memory(const uint8_t *bytes, int64_t size) {
    release_song();
    reader in{bytes, bytes ? size : 0, 0};
    if (read_song(in)) return true;
    release_song();
    return false;
}

bool mod_player::read_song(reader &in) {
    if (in.read(name, sizeof name) != int64_t(sizeof name)) return false;
    print("module name ( %.20s ) read...", name);
    for (int32_t i = 0; i < 15; ++i)
        if (!read_sample_header(in, samples[i])) return false;

    // Bytes 600..603 are the tag of the 15-sample form (four blanks) or lie inside the 20th
    // sample's name.
    in.skip(130);
    char look[4];
    if (in.read(look, 4) != 4) return false;
    in.skip(-134);
    if (std::memcmp(look, "    ", 4) != 0)
        for (int32_t i = 15; i < mod_max_samples; ++i)
            if (!read_sample_header(in, samples[i])) return false;

    in.skip(2); // song length and restart byte, not used
    if (in.read(order_table, sizeof order_table) != int64_t(sizeof order_table)) return false;
    max_pattern = 0;
    last_order = 0;
    for (int32_t i = 0; i < mod_order_entries; ++i) {
        if (order_table[i] > max_pattern) max_pattern = order_table[i];
        if (order_table[i] != 0) last_order = uint8_t(i);
    }

    char tag[4];
    in.read(tag, 4);
    print("mod type: %.4s", tag);
    const int32_t count = mod_tag_channels(tag);
    if (count == 0) return false;
    channels = new (std::nothrow) mod_channel[count];
    if (!channels) return false;
    channel_count = count;
    print("channel size: %d", channel_count);

    const int64_t pattern_bytes = int64_t(mod_rows) * channel_count * 4;
    for (int32_t p = 0; p <= max_pattern; ++p) {
        // Patterns past the ones kept are stepped over so that the samples are found.
        if (p >= mod_max_patterns) {
            in.skip(pattern_bytes);
            continue;
        }
        if (!read_pattern(in, patterns[p])) return false;
    }
    print("patterns loaded");

    for (mod_sample &s : samples) {
        if (s.length <= 2) {
            // A sample of one word still has its two bytes in the file.
            if (s.length == 2) in.skip(2);
            s.length = 0;
            continue;
        }
        in.skip(2);
        const int32_t frames = s.length - 2;
        const int32_t start = s.loop_start, frames_in_loop = s.loop_length;
        if (!s.allocate(frames, sample_mono | sample_8bit) || !s.data) return false;
        if (in.read(s.data, frames) != frames) return false;
        // The repeat values are kept as read, but no loop flag is set: nothing reads by them.
        s.loop_start = start != 0 ? start - 2 : 0;
        s.loop_length = frames_in_loop;
    }
    print("samples loaded");
    return true;
}

bool mod_player::read_sample_header(reader &in, mod_sample &s) {
    char text[23];
    if (in.read(text, 22) != 22) return false;
    text[22] = 0;
    const int32_t words = in.u16();
    const int32_t finetune = in.u8();
    const int32_t volume = in.u8();
    const int32_t repeat_offset = in.u16();
    const int32_t repeat_words = in.u16();
    s.release();
    s.format = sample_mono | sample_8bit;
    s.length = words * 2;
    s.loop_start = repeat_offset * 2;
    s.loop_length = repeat_words * 2;
    s.finetune = finetune;
    s.volume = volume > 64 ? 64 : volume;
    print("sample: %s (%d) ( repeat: %d %d )", text, s.length, s.loop_start, s.loop_start + s.loop_length);
    return true;
}

bool mod_player::read_pattern(reader &in, mod_pattern &p) {
    const int64_t words = int64_t(mod_rows) * channel_count * 2;
    p.cells = new (std::nothrow) uint16_t[words];
    if (!p.cells) return false;
    for (int64_t k = 0; k < words; ++k) p.cells[k] = uint16_t(in.u16());
    return true;
}

// --- playing ------------------------------------------------------------------------------

bool mod_player::prepare(int32_t mix_frequency, uint32_t out_format, int32_t frames) {
    if (!channels) return true;
    if (mix_frequency < ticks_per_second || frames < 1) return false;
    // The player's own mixer holds a whole tick and one frame more, since a ring filled
    // exactly reads as empty.
    const int32_t tick_length = mix_frequency / ticks_per_second;
    const int32_t mixer_frames = frames > tick_length ? frames : tick_length + 1;
    if (!mixer.init(channel_count, mix_frequency, mixer_frames, out_format)) return false;
    for (int32_t i = 0; i < channel_count; ++i) {
        channels[i] = mod_channel();
        channels[i].voice = &mixer.voices[i];
        channels[i].side = i & 1;
    }
    mixer.master_volume = 64;
    mixer.volume_shift = 0;
    if (!allocate(frames, out_format) || !data) return false;
    std::memset(data, 0, size_t(int64_t(frames) * format_bytes_per_frame(out_format)));
    format = out_format | sample_loop;
    frequency = mix_frequency;
    loop_start = 0;
    loop_length = frames;
    order = row = tick_number = 0;
    speed = 6;
    break_row = -1;
    return true;
}

int32_t mod_player::tick_frames() const {
    const int32_t frames = mixer.mix_frequency / ticks_per_second;
    return frames > 0 ? frames : 1;
}

void mod_player::render(int32_t frames, int32_t voice_frame) {
    if (!channels) return;
    render_ticks(frames, voice_frame, tick_frames(),
                 [](music_player &p) { static_cast<mod_player &>(p).tick(); });
}

const uint16_t *mod_player::cell(int32_t channel) const {
    const int32_t index = order_table[order & (mod_order_entries - 1)];
    if (index >= mod_max_patterns || !patterns[index].cells || channel >= channel_count) return empty_cell;
    return patterns[index].cells + ((row & (mod_rows - 1)) * channel_count + channel) * 2;
}

mod_sample *mod_player::sample_for(int32_t number) {
    return number >= 1 && number <= mod_max_samples ? &samples[number - 1] : nullptr;
}

void mod_player::tick() {
    if (!channels) return;
    for (int32_t c = 0; c < channel_count; ++c) {
        if (tick_number == 0) trigger_note(channels[c], cell(c));
        effects(channels[c]);
    }
    ++tick_number;
    if (tick_number >= speed) tick_number = 0;
    if (tick_number != 0) return;
    bool next_order;
    if (break_row >= 0) {
        row = break_row;
        break_row = -1;
        next_order = true;
    } else {
        row = (row + 1) % mod_rows;
        next_order = row == 0;
    }
    if (next_order && ++order > last_order) order = 0;
}

void mod_player::set_period(mod_channel &c, int32_t period) {
    if (c.voice) c.voice->set_period(period);
}

void mod_player::trigger_note(mod_channel &c, const uint16_t *cl) {
    const int32_t period = cl[0] & 0xfff;
    const int32_t number = (cl[0] >> 12) * 16 + (cl[1] >> 12);
    c.note_word = cl[0];
    c.effect_word = cl[1];
    const int32_t effect = (cl[1] >> 8) & 15;
    if (effect == 3 || effect == 5) return;
    // A number past the 31 samples is no sample: the channel falls silent.
    mod_sample *sample = sample_for(number);
    if (number != 0) {
        c.set_volume(sample ? sample->volume : 0);
        c.tremolo_offset = 0; // the volume is the sample's again
    }
    if (period == 0) return;
    if (number != 0 && c.voice) c.voice->attach(sample);
    const mod_sample *playing = c.voice ? static_cast<const mod_sample *>(c.voice->sample) : nullptr;
    int32_t finetune = playing ? playing->finetune & 15 : 0;
    if (finetune > 7) finetune -= 16;
    c.period = period + finetune;
    c.vibrato_offset = 0; // the period is the note's again
    set_period(c, period);
}

void mod_player::effects(mod_channel &c) {
    const int32_t effect = (c.effect_word >> 8) & 15;
    const int32_t parameter = c.effect_word & 255;
    const int32_t x = parameter >> 4, y = parameter & 15;
    if (tick_number == 0) {
        // A vibrato or tremolo ends with its row: the pitch and volume go back to the note's.
        if (c.vibrato_offset != 0 && effect != 4 && effect != 6) {
            c.period -= c.vibrato_offset;
            c.vibrato_offset = 0;
            set_period(c, c.period);
        }
        if (c.tremolo_offset != 0 && effect != 7) {
            c.set_volume(c.volume - c.tremolo_offset);
            c.tremolo_offset = 0;
        }
    }
    switch (effect) {
    case 0:
        if (parameter == 0) {
            c.effect_word = cleared_effect;
            break;
        }
        print("arpeggio %d %d", x, y);
        arpeggio(c, x, y);
        break;
    case 1:
        c.period -= parameter;
        if (c.period < lowest_period) c.period = lowest_period;
        set_period(c, c.period);
        break;
    case 2:
        c.period += parameter;
        if (c.period > highest_period) c.period = highest_period;
        set_period(c, c.period);
        break;
    case 3:
        tone_portamento(c);
        break;
    case 4:
        vibrato(c);
        break;
    case 5:
        tone_portamento(c);
        volume_slide(c);
        break;
    case 6:
        vibrato(c);
        volume_slide(c);
        break;
    case 7:
        tremolo(c);
        break;
    case 9:
        print("set sample offset %d", parameter);
        // Past the sample's end the voice is at its end: the mixer reads nothing and silences it.
        if (c.voice) c.voice->position = parameter << 18;
        c.effect_word = cleared_effect;
        break;
    case 10:
        volume_slide(c);
        break;
    case 11:
        print("position jump");
        c.effect_word = cleared_effect;
        break;
    case 12:
        c.set_volume(parameter > 64 ? 64 : parameter);
        c.effect_word = cleared_effect;
        break;
    case 13: {
        // Rows are counted in decimal digits; a row past the pattern's 64 is its first.
        const int32_t target = x * 10 + y;
        break_row = target < mod_rows ? target : 0;
        c.effect_word = cleared_effect;
        break;
    }
    case 14:
        print("special effect (%.02x)", x);
        if (x == 9) {
            // E90 names no interval: there is nothing to retrigger.
            if (y != 0 && tick_number % y == 0 && c.voice) c.voice->position = 0;
        } else if (x == 12) {
            if (tick_number >= y) {
                c.set_volume(0);
                c.effect_word = cleared_effect;
            }
        } else {
            c.effect_word = cleared_effect;
        }
        break;
    case 15:
        // F00 names no speed (a row of no ticks has no length): the speed stays.
        if (parameter > 31)
            speed = 500 / parameter;
        else if (parameter > 0)
            speed = parameter;
        c.effect_word = cleared_effect;
        break;
    default:
        break;
    }
}

void mod_player::arpeggio(mod_channel &c, int32_t x, int32_t y) {
    // The note raised by x semitones for the first quarter of the row, by y up to its half,
    // then the note itself. Raising by n semitones divides the period by 1.05946^n; an octave
    // of it halves the period, as the table holds one octave.
    int32_t semitone = -1;
    if (tick_number <= speed / 4)
        semitone = x;
    else if (tick_number <= speed / 2)
        semitone = y;
    int64_t period = c.period;
    if (semitone >= 0) {
        if (semitone >= mod_semitones) {
            period /= 2;
            semitone -= mod_semitones;
        }
        period = period * 65536 / semitones[semitone]; // a finetune can leave the period below 0
    }
    if (period > highest_period) period = highest_period;
    set_period(c, int32_t(period));
}

void mod_player::tone_portamento(mod_channel &c) {
    const int32_t effect = (c.effect_word >> 8) & 15;
    if (effect == 3 && tick_number == 0) {
        if (c.note_word & 0xfff) c.portamento_target = c.note_word & 0xfff;
        if (c.effect_word & 255) c.portamento_speed = c.effect_word & 255;
        return;
    }
    bool reached;
    if (c.period < c.portamento_target) {
        c.period += c.portamento_speed;
        reached = c.period >= c.portamento_target;
    } else {
        c.period -= c.portamento_speed;
        reached = c.period <= c.portamento_target;
    }
    if (reached) {
        c.period = c.portamento_target;
        c.portamento_speed = 0;
    }
    set_period(c, c.period);
}

void mod_player::vibrato(mod_channel &c) {
    if (tick_number == 0) {
        // Only effect 4 sets the wave: the parameter of effect 6 is its volume slide.
        if (((c.effect_word >> 8) & 15) == 4) {
            const int32_t x = (c.effect_word >> 4) & 15, y = c.effect_word & 15;
            if (y) c.vibrato_depth = y;
            if (x) c.vibrato_speed = uint16_t(x);
        }
    } else {
        c.vibrato_position = uint16_t(c.vibrato_position + c.vibrato_speed);
    }
    // The offset of the last tick comes out first, on tick 0 too, so that a vibrato running
    // over several rows stays centred on the note.
    c.period -= c.vibrato_offset;
    c.vibrato_offset = wave_offset(c.vibrato_position, c.vibrato_depth);
    c.period += c.vibrato_offset;
    set_period(c, c.period);
}

void mod_player::tremolo(mod_channel &c) {
    print("tremolo");
    if (tick_number == 0) {
        const int32_t x = (c.effect_word >> 4) & 15, y = c.effect_word & 15;
        if (y) c.tremolo_depth = y;
        if (x) c.tremolo_speed = uint16_t(x);
    } else {
        c.tremolo_position = uint16_t(c.tremolo_position + c.tremolo_speed);
    }
    const int32_t base = c.volume - c.tremolo_offset;
    c.tremolo_offset = wave_offset(c.tremolo_position, c.tremolo_depth);
    c.set_volume(base + c.tremolo_offset);
}

void mod_player::volume_slide(mod_channel &c) {
    const int32_t x = (c.effect_word >> 4) & 15, y = c.effect_word & 15;
    c.set_volume(clamp_volume(x ? c.volume + x : c.volume - y));
}
