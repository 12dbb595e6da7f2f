// xm_player: ticks, rows and orders, the volume and effect columns, envelopes and fadeout.
// Commands the player does not carry out are reported, one line each, and otherwise ignored.
#include "sound/xm_player.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "sound/sound_channel.h"
#include "sound/xm_module.h"

namespace {

// A blank cell. cell() hands it out wherever the song stores none, so trigger_note, volume_column
// and effects need no null check.
const uint8_t empty_cell[xm_cell_bytes] = {0, 0, 0, 0, 0};

void print_line(void *, const char *text) {
    std::printf("%s\n", text);
}

// A pitch offset past a few octaves means nothing audible; keeping it here keeps the sums
// of long slides inside 32 bits.
constexpr int32_t max_portamento = 16384 << 8;

// Takes 64 bits so that the caller's sum of old offset and step is formed without overflow before
// it is cut to range.
int32_t clamp_portamento(int64_t value) {
    if (value > max_portamento) return max_portamento;
    if (value < -max_portamento) return -max_portamento;
    return int32_t(value);
}

// Slides the pitch by steps of 1024 period units (four periods; negative is up) and retunes.
void slide_portamento(xm_channel &c, int64_t steps) {
    // The offset is in 1/256 periods and a semitone is 64 periods, so 4 steps move 4096 units, 16
    // periods, a quarter of a semitone.
    c.portamento = clamp_portamento(int64_t(c.portamento) + steps * 1024);
    c.update_frequency();
}

int32_t clamp_volume(int32_t v) {
    return v < 0 ? 0 : (v > 64 ? 64 : v);
}

// One envelope step (see xm_channel::volume_envelope). `centre` is the value of an envelope
// that is off: 64 for volume, 32 for panning.
void envelope_step(const int32_t (*points)[2], int32_t count, int32_t type, int32_t sustain,
                   int32_t loop_start, int32_t loop_end, int32_t key_off, int32_t centre, int32_t &position,
                   int32_t &value) {
    value = centre;
    // An envelope that is off yields the centre value and leaves position where it was.
    if (!(type & 1) || count < 1) return;
    if (count > xm_max_envelope_points) count = xm_max_envelope_points;
    int32_t pos = position;
    int32_t i = 0;
    // Finds the point at or after pos. Up to the first point i stays 0, and past all the points it
    // stays at the last one; otherwise pos lies on point i or between i - 1 and i.
    if (points[0][0] < pos) {
        i = count - 1;
        for (int32_t k = 1; k < count; ++k)
            if (points[k][0] >= pos) {
                i = k;
                break;
            }
    }
    int32_t advance = 1;
    if (pos == points[i][0] || i == 0) {
        // On the sustain point the position stands still until key_off, then walks on by one per
        // tick. The test is for equality, so it acts only when the position lands exactly on the
        // point's x.
        if ((type & 2) && sustain < count && points[sustain][0] == pos) advance = key_off ? 1 : 0;
        // The jump back changes pos only; the value still comes from point i, found before the
        // jump.
        if ((type & 4) && loop_end < count && loop_start < count && pos >= points[loop_end][0])
            pos = points[loop_start][0];
        value = points[i][1];
        // The last point is held; otherwise the position would run past the points and the next
        // step could extrapolate.
        if (i == count - 1) advance = 0;
    } else {
        // Points with repeated or falling x cannot be interpolated: take the later point.
        const int32_t dx = points[i][0] - points[i - 1][0];
        // Between points (0, 0) and (10, 64), position 5 gives 64 * 5 / 10 = 32.
        if (dx > 0)
            value = points[i - 1][1] + ((points[i][1] - points[i - 1][1]) * (pos - points[i - 1][0])) / dx;
        else
            value = points[i][1];
    }
    // Falling x values can extrapolate past the points; the value stays in the envelope's range.
    if (value < 0) value = 0;
    if (value > 64) value = 64;
    position = pos + advance;
}

} // namespace

music_player *xm_module::create_player() {
    return new (std::nothrow) xm_player();
}

// --- channels -----------------------------------------------------------------------------

void xm_channel::start_sample(const xm_instrument *new_instrument, xm_sample *new_sample) {
    instrument = new_instrument;
    sample = new_sample;
    // The voice is told of the new sample before the early return, so a null one reaches it too.
    // In that case volume, panning and envelope positions keep their values.
    if (voice) voice->attach(new_sample);
    if (!new_instrument || !new_sample) return;
    volume = new_sample->volume;
    panning = new_sample->panning;
    // Key-off, fade, envelope positions and pitch offsets belong to the previous note. frequency()
    // reads the offsets, so they are cleared before the retune at the end.
    key_off = 0;
    fade = 65535;
    volume_envelope_position = 0;
    panning_envelope_position = 0;
    portamento = 0;
    vibrato_position = 0;
    vibrato_offset = 0;
    update_frequency();
}

// Linear scale: 64 periods a semitone, 768 an octave. Note 48 with no offsets gives (120 - 48) *
// 64 = 4608 periods, exponent 6 - 4608 / 768 = 0, so 8363 Hz; note 60 gives 3840 periods and 16726
// Hz.
int32_t xm_channel::frequency() const {
    if (!sample) return 0;
    const int64_t period = int64_t(120 - (note + sample->relative_note)) * 64 - (sample->finetune >> 1) +
                           (portamento >> 8) + (vibrato_offset >> 8);
    const double hz = 8363.0 * std::pow(2.0, 6.0 - double(period) / 768.0);
    // The negated test would catch NaN as well. The upper bound is tested in double before the
    // cast, because converting an out-of-range double to int32_t is undefined.
    if (!(hz > 0.0)) return 0;
    if (hz >= double(max_voice_frequency)) return max_voice_frequency;
    return int32_t(hz);
}

void xm_channel::update_frequency() {
    if (!sample || !voice) return;
    voice->set_frequency(frequency());
}

// Uses instrument unchecked, as panning_envelope does; update_volume tests the pointer before
// calling either.
void xm_channel::volume_envelope() {
    const xm_instrument &in = *instrument;
    envelope_step(in.volume_envelope, in.volume_points, in.volume_type, in.volume_sustain,
                  in.volume_loop_start, in.volume_loop_end, key_off, 64, volume_envelope_position,
                  volume_envelope_value);
}

void xm_channel::panning_envelope() {
    const xm_instrument &in = *instrument;
    envelope_step(in.panning_envelope, in.panning_points, in.panning_type, in.panning_sustain,
                  in.panning_loop_start, in.panning_loop_end, key_off, 32, panning_envelope_position,
                  panning_envelope_value);
}

// Each call moves both envelopes and, after a key-off, the fade by one step, so it must run once
// per channel and tick.
void xm_channel::update_volume() {
    if (!instrument) return;
    volume_envelope();
    panning_envelope();
    if (key_off) {
        // With a fadeout of 1024 the fade falls from 65535 to 0 in 64 ticks; a fadeout of 0 leaves
        // it unchanged.
        fade -= instrument->fadeout;
        if (fade < 0) fade = 0;
    }
    // Envelope 64 and volume 64 give 64, which the full fade of 65535 brings to 63, since the
    // shift rounds down. The product is 64-bit because retrigger steps can raise volume far above
    // 64.
    const int64_t v = ((int64_t(volume_envelope_value) * volume >> 6) * fade) >> 16;
    int32_t centre_distance = panning - 128;
    if (centre_distance < 0) centre_distance = -centre_distance;
    // The envelope swings the panning no further than the nearer edge. At panning 64, an envelope
    // value of 64 adds 32 * 64 >> 5 = 64 and reaches 128, while a value of 0 reaches 0.
    int32_t p = panning + (((panning_envelope_value - 32) * (128 - centre_distance)) >> 5);
    if (p < 0) p = 0;
    if (p > 255) p = 255;
    // At 128 both sides get 255, and moving away lowers only the far side: 192 gives left 127 and
    // right 255, 0 gives left 255 and right 1.
    const int32_t left = p > 128 ? 511 - 2 * p : 255;
    const int32_t right = p < 128 ? 2 * p + 1 : 255;
    if (voice) voice->set_volume(int32_t((v * left) >> 8), int32_t((v * right) >> 8));
}

// --- player -------------------------------------------------------------------------------

xm_player::xm_player()
    : report(print_line), report_context(nullptr), channels(nullptr), channel_count(0), order(0), row(0),
      tick_number(0), speed(6), bpm(125), loop_row(0), loop_count(0), jump_to_loop(false) {
    // One sine cycle in 64 steps, scaled to 256; vibrato() indexes it with the position's whole
    // steps modulo 64.
    for (int i = 0; i < 64; ++i) sine[i] = int32_t(std::sin(i * 6.28 / 64) * 256);
}

xm_player::~xm_player() {
    delete[] channels;
    channels = nullptr;
}

// The cast is unchecked, so module has to be null or an xm_module.
const xm_module *xm_player::song() const {
    return static_cast<const xm_module *>(module);
}

bool xm_player::load(const char *) {
    return false;
}

// Points one channel at each mixer voice. mixer.init replaces the voices, so this must follow it,
// or the channels would keep pointers to freed ones. On failure channels is null and channel_count
// 0.
void xm_player::create_channels() {
    delete[] channels;
    channels = nullptr;
    channel_count = 0;
    if (mixer.voice_count < 1) return;
    channels = new (std::nothrow) xm_channel[mixer.voice_count];
    if (!channels) return;
    channel_count = mixer.voice_count;
    for (int32_t i = 0; i < channel_count; ++i) channels[i].voice = &mixer.voices[i];
    // mixer.init resets these fields, so they are set after it. The extra shift of 2 divides the
    // output by four.
    mixer.master_volume = 256;
    mixer.volume_shift = 2;
}

bool xm_player::prepare(int32_t mix_frequency, uint32_t out_format, int32_t frames) {
    const xm_module *m = song();
    if (!m) return true;
    if (m->channel_count < 1 || mix_frequency < 1) return false;
    // The player's own mixer must hold the longest tick (at the lowest BPM) and one frame
    // more, since a ring filled exactly reads as empty.
    const int64_t longest_tick = int64_t(mix_frequency) * 5 / (xm_min_bpm * 2);
    int64_t mixer_frames = frames > longest_tick + 1 ? frames : longest_tick + 1;
    if (mixer_frames > max_sample_frames) return false;
    if (!mixer.init(m->channel_count, mix_frequency, int32_t(mixer_frames), out_format)) return false;
    create_channels();
    if (!channels) return false;
    // allocate clears the sample fields first, so rate, loop and loop flag are set after it. For 0
    // frames it succeeds with data null, which the second test turns into a failure.
    if (!allocate(frames, out_format) || !data) return false;
    std::memset(data, 0, size_t(int64_t(frames) * format_bytes_per_frame(out_format)));
    format = out_format | sample_loop;
    frequency = mix_frequency;
    loop_start = 0;
    loop_length = frames;
    order = row = tick_number = 0;
    speed = m->default_tempo;
    bpm = m->default_bpm;
    loop_row = loop_count = 0;
    jump_to_loop = false;
    return true;
}

// At 44100 Hz and 125 BPM this gives 44100 * 5 / 250 = 882 frames, 50 ticks a second. The lower
// bound is the BPM prepare() sizes the mixer for, so no tick outgrows it.
int32_t xm_player::tick_frames() const {
    int32_t b = bpm;
    if (b < xm_min_bpm) b = xm_min_bpm;
    if (b > xm_max_bpm) b = xm_max_bpm;
    const int32_t frames = int32_t(int64_t(mixer.mix_frequency) * 5 / (b * 2));
    return frames > 0 ? frames : 1;
}

void xm_player::render(int32_t frames, int32_t voice_frame) {
    if (!channels) return;
    // The tick length is worked out once, before the first tick of this call runs.
    render_ticks(frames, voice_frame, tick_frames(),
                 [](music_player &p) { static_cast<xm_player &>(p).tick(); });
}

int32_t xm_player::pattern_rows() const {
    const xm_module *m = song();
    // The mask keeps the index inside the 256-entry table. An order naming a pattern that is not
    // loaded, or one without rows, plays as an empty pattern.
    const int32_t index = m->order_table[order & 255];
    if (index >= m->pattern_count || m->patterns[index].rows < 1) return xm_empty_pattern_rows;
    return m->patterns[index].rows;
}

const uint8_t *xm_player::cell(int32_t channel) const {
    const xm_module *m = song();
    const int32_t index = m->order_table[order & 255];
    if (index >= m->pattern_count) return empty_cell;
    const xm_pattern &p = m->patterns[index];
    if (!p.cells || row >= p.rows || channel >= m->channel_count) return empty_cell;
    // Cells are stored row by row: with 4 channels, row 2 of channel 1 is cell 9, at byte 45.
    return p.cells + (int64_t(row) * m->channel_count + channel) * xm_cell_bytes;
}

// Gives null for a note outside the 96-entry map, a map entry past sample_count or a sample
// without data, so start_sample receives a sample with frames or null.
xm_sample *xm_player::sample_for(const xm_instrument *instrument, int32_t note) const {
    if (!instrument || !instrument->samples || note < 0 || note >= 96) return nullptr;
    const int32_t k = instrument->sample_map[note];
    if (k >= instrument->sample_count) return nullptr;
    xm_sample *s = &instrument->samples[k];
    return s->length > 0 && s->data ? s : nullptr;
}

void xm_player::print(const char *text) {
    if (report) report(report_context, text);
}

// Every channel handles the current row first: trigger_note on tick 0, then update_channel on each
// tick. The row and order move only after the last channel, so all channels read the same row.
void xm_player::tick() {
    const xm_module *m = song();
    if (!m || !channels) return;
    for (int32_t c = 0; c < channel_count; ++c) {
        const uint8_t *cl = cell(c);
        if (tick_number == 0) trigger_note(channels[c], cl);
        update_channel(channels[c], cl);
    }
    ++tick_number;
    // Tested after the channels have run, so a speed set on tick 0 already decides the length of
    // this row. Speeds 0 and 1 both give one tick per row.
    if (tick_number >= speed) tick_number = 0;
    if (tick_number != 0) return;
    const int32_t next = jump_to_loop ? loop_row : row + 1;
    jump_to_loop = false;
    // pattern_rows() still refers to the order being played. After the last order the song goes on
    // from order 0.
    if (next >= pattern_rows()) {
        row = 0;
        ++order;
        if (order >= m->song_length) order = 0;
    } else {
        row = next;
    }
}

void xm_player::trigger_note(xm_channel &c, const uint8_t *cl) {
    // With effects 3 and 5 the note is not started, so the running sample, its volume and its
    // envelopes carry on; effect 3 takes the note as its slide target instead.
    if (cl[3] == 3 || cl[3] == 5) return;
    const int32_t n = cl[0];
    // Notes 1 to 96 are kept as 0 to 95, the index into sample_map; 97 and above release the note,
    // which starts the fade.
    if (n >= 97) {
        c.key_off = 1;
        return;
    }
    if (n >= 1) c.note = n - 1;
    const int32_t i = cl[1];
    if (i == 0) return;
    const xm_module *m = song();
    // An instrument number past the module's instruments starts nothing: the channel is silent.
    const xm_instrument *instrument = i <= m->instrument_count ? &m->instruments[i - 1] : nullptr;
    c.start_sample(instrument, sample_for(instrument, c.note));
}

// The order matters: the volume column acts first, effects may change its result, and
// update_volume sends the outcome to the voice in the same tick.
void xm_player::update_channel(xm_channel &c, const uint8_t *cl) {
    volume_column(c, cl);
    effects(c, cl);
    c.update_volume();
}

void xm_player::volume_column(xm_channel &c, const uint8_t *cl) {
    const int32_t v = cl[2];
    const int32_t low = v & 15;
    switch (v >> 4) {
    case 0x0:
        break;
    case 0x1:
    case 0x2:
    case 0x3:
    case 0x4:
    case 0x5:
        // 0x10 gives 0, 0x30 gives 32 and 0x50 gives 64.
        c.volume = v - 16;
        break;
    case 0x6:
        print("volume_effect: eff_vol_volume_slide_down");
        break;
    case 0x7:
        print("volume_effect: eff_vol_volume_slide_up");
        break;
    case 0x8:
        c.volume = c.volume - low < 0 ? 0 : c.volume - low;
        break;
    case 0x9:
        c.volume = c.volume + low > 64 ? 64 : c.volume + low;
        break;
    case 0xA:
        print("volume_effect: eff_vol_set_vibratio_speed");
        break;
    case 0xB:
        print("volume_effect: eff_vol_set_vibratio_speed");
        break;
    case 0xC:
        // 0xC8 gives 128, the centre; the highest value, 0xCF, gives 240.
        c.panning = low * 16;
        break;
    case 0xD:
        print("volume_effect: eff_vol_panning_slide_left");
        break;
    case 0xE:
        print("volume_effect: eff_vol_panning_slide_right");
        break;
    default:
        print("volume_effect: eff_vol_tone_portamento");
        break;
    }
}

// The high nibble wins: 0x35 slides up by 3 and ignores the 5, while 0x05 slides down by 5.
void xm_player::volume_slide(xm_channel &c) {
    const int32_t x = c.parameter >> 4, y = c.parameter & 15;
    c.volume = clamp_volume(x ? c.volume + x : c.volume - y);
}

void xm_player::tone_portamento(xm_channel &c) {
    // portamento is a period offset from the running note; the target note sits at an offset
    // of 64 periods (16384 in 1/256 units) per semitone. A speed of 12 per parameter step
    // moves 1024 units, four periods per tick per step, as the linear tables do.
    const int64_t target = int64_t(c.note - c.portamento_target) * 16384;
    // Parameter 8 is stored as speed 96 and moves 96 * 256 / 3 = 8192 units a tick. From note 48
    // to 50 the target is -32768, reached in 4 ticks.
    const int64_t move = int64_t(c.portamento_speed) * 256 / 3;
    int64_t now = c.portamento;
    bool reached;
    if (now < target) {
        now += move;
        reached = now >= target;
    } else {
        now -= move;
        reached = now <= target;
    }
    if (reached) {
        // The offset is folded into the note: the target note at offset 0 has the pitch the slide
        // was heading for. Later ticks then find a target of 0 and hold it.
        if (c.portamento_target >= 0 && c.portamento_target < 96) c.note = c.portamento_target;
        c.portamento = 0;
    } else {
        c.portamento = clamp_portamento(now);
    }
    c.update_frequency();
}

void xm_player::vibrato(xm_channel &c) {
    // The table has 64 steps of 256 position units; a speed of 4 per parameter step advanced
    // by 64 units per unit gives the usual 64/x ticks per cycle, and the offset reaches about
    // y/8 semitones at the peak.
    c.vibrato_offset = sine[(c.vibrato_position >> 8) & 63] * c.vibrato_depth * 4;
    // With x = 4 the speed is 16, which adds 1024 units, four table steps, so a cycle takes 16
    // ticks.
    c.vibrato_position += c.vibrato_speed * 64;
    while (c.vibrato_position >= 16384) c.vibrato_position -= 16384;
    c.update_frequency();
}

void xm_player::effects(xm_channel &c, const uint8_t *cl) {
    if (tick_number == 0) {
        // The command is latched on tick 0 and kept in the channel for the row. Cases that act
        // once set c.effect to 0 when done; those that leave it set run again on each later tick.
        c.effect = cl[3];
        c.parameter = cl[4];
        if (c.effect == 14) {
            // Parameter 0x62 becomes effect 0xE6 with parameter 2, which leaves the amount in y
            // below.
            c.effect = uint8_t(0xE0 + (c.parameter >> 4));
            c.parameter &= 15;
        }
        // A vibrato stops with its row: the pitch goes back to the note.
        if (c.vibrato_offset != 0 && c.effect != 4 && c.effect != 6) {
            c.vibrato_offset = 0;
            c.update_frequency();
        }
    }
    const int32_t x = c.parameter >> 4, y = c.parameter & 15;
    switch (c.effect) {
    case 1:
        slide_portamento(c, -int64_t(c.parameter));
        break;
    case 2:
        slide_portamento(c, c.parameter);
        break;
    case 3:
        // Tick 0 only records the target and speed; the slide starts on tick 1. A parameter of 0
        // keeps the earlier speed.
        if (tick_number == 0) {
            if (cl[0] >= 1 && cl[0] <= 96) c.portamento_target = cl[0] - 1;
            if (c.parameter) c.portamento_speed = c.parameter * 12;
        } else {
            tone_portamento(c);
        }
        break;
    case 4:
        if (tick_number == 0) {
            // A zero nibble keeps the earlier depth or speed; effect 6 relies on these stored
            // values, since its own parameter is a volume slide.
            if (y) c.vibrato_depth = y * 2;
            if (x) c.vibrato_speed = x * 4;
        }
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
        print("tremolo");
        c.effect = 0;
        break;
    case 8:
        c.panning = c.parameter;
        c.effect = 0;
        break;
    case 9:
        // Past the sample's end the voice is at its end: the mixer reads nothing and silences it.
        if (c.voice && c.voice->sample) c.voice->position = int32_t(c.parameter) << 18;
        c.effect = 0;
        break;
    case 10:
        volume_slide(c);
        break;
    case 11:
        print("position jump");
        c.effect = 0;
        break;
    case 12:
        c.volume = c.parameter;
        c.effect = 0;
        break;
    case 13:
        print("pattern break");
        c.effect = 0;
        break;
    case 15:
        // 0x06 sets 6 ticks a row and 0x7D sets 125 BPM; tick_frames() applies the BPM bounds.
        if (c.parameter < 32)
            speed = c.parameter;
        else
            bpm = c.parameter;
        c.effect = 0;
        break;
    case 16:
        // A parameter of 64 gives 256, unity. The mixer is shared, so this scales every channel.
        mixer.master_volume = c.parameter * 4;
        c.effect = 0;
        break;
    case 17:
        print("global volume slide");
        c.effect = 0;
        break;
    case 20:
        // update_volume runs after this in the same tick, so the fade takes its first step at
        // once.
        c.key_off = 1;
        c.effect = 0;
        break;
    case 21:
        print("envelope position");
        c.effect = 0;
        break;
    case 25:
        print("panning slide");
        c.effect = 0;
        break;
    case 27:
        // y = 0 would retrigger on no tick (and divide by zero): nothing happens.
        if (y && tick_number % y == 0) {
            // Only the position goes back: envelopes, fade and pitch offsets carry on, unlike
            // 0xE9, which restarts them through start_sample. With y = 2 and speed 6 this happens
            // on ticks 0, 2 and 4.
            if (c.voice) c.voice->position = 0;
            switch (x) {
            case 1:
            case 2:
            case 3:
            case 4:
            case 5:
                // x from 1 to 5 takes away 1, 2, 4, 8 or 16; x from 9 to 13 adds the same amounts.
                c.volume -= 1 << (x - 1);
                break;
            case 6:
                c.volume = c.volume * 2 / 3;
                break;
            case 7:
                c.volume /= 2;
                break;
            case 9:
            case 10:
            case 11:
            case 12:
            case 13:
                c.volume += 1 << (x - 9);
                break;
            case 14:
                c.volume = c.volume * 3 / 2;
                break;
            case 15:
                c.volume *= 2;
                break;
            default:
                break;
            }
            // The multiplying steps grow without bound on a long row; keep the sums in range.
            if (c.volume > 1 << 16) c.volume = 1 << 16;
            if (c.volume < -(1 << 16)) c.volume = -(1 << 16);
        }
        break;
    case 29:
        print("tremor");
        c.effect = 0;
        break;
    case 33:
        print("extra fine portamento up");
        c.effect = 0;
        break;
    case 34:
        print("extra fine portamento down");
        c.effect = 0;
        break;
    case 0xE1:
        // Clearing the effect makes this one step per row, where effect 1 slides on every tick.
        slide_portamento(c, -int64_t(y));
        c.effect = 0;
        break;
    case 0xE2:
        slide_portamento(c, y);
        c.effect = 0;
        break;
    case 0xE3:
        print("extended effect: eff_ext_glissando");
        c.effect = 0;
        break;
    case 0xE4:
        print("extended effect: eff_ext_vibratio_wave");
        c.effect = 0;
        break;
    case 0xE5:
        print("extended effect: eff_ext_finetune");
        c.effect = 0;
        break;
    case 0xE6:
        // Parameter 0 marks the row to return to. With y = 2 the count goes 2, 1, 0 and the first
        // two visits jump back, so the section plays three times. tick() makes the jump at the end
        // of the row, and the channels share one mark and count.
        if (y == 0) {
            loop_row = row;
        } else {
            if (loop_count == 0)
                loop_count = y;
            else
                --loop_count;
            if (loop_count > 0) jump_to_loop = true;
        }
        c.effect = 0;
        break;
    case 0xE7:
        print("extended effect: eff_ext_tremolo_wave");
        c.effect = 0;
        break;
    case 0xE9:
        // E90 appears in real modules; with y = 0 there is no retrigger.
        if (y && tick_number % y == 0) c.start_sample(c.instrument, c.sample);
        break;
    case 0xEA:
        c.volume = c.volume + y > 64 ? 64 : c.volume + y;
        break;
    case 0xEB:
        c.volume = c.volume - y < 0 ? 0 : c.volume - y;
        break;
    case 0xEC:
        print("extended effect: eff_ext_note_cut");
        c.effect = 0;
        break;
    case 0xED:
        // trigger_note may already have started the note on tick 0, so volume 0 keeps it silent
        // until tick y. With y = 3, ticks 0 to 2 are silent and tick 3 starts it with the sample's
        // own volume; if y is not below the speed, it does not start in this row.
        if (tick_number < y) {
            c.sample = nullptr;
            c.volume = 0;
        } else {
            if (c.instrument) c.start_sample(c.instrument, sample_for(c.instrument, c.note));
            c.effect = 0;
        }
        break;
    case 0xEE:
        print("extended effect: eff_ext_pattern_delay");
        c.effect = 0;
        break;
    default:
        break;
    }
}
