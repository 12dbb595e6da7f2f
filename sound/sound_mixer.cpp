// sound_mixer: integer mixing of 22.10 voices into an accumulator, then one packing pass
// into the output ring.
//
// Each voice runs through its frames in stretches: the number of reads before the position
// crosses the next boundary (loop end, loop start going backwards, or the sample's end) is
// computed once, the stretch is mixed by a loop specialised for the sample's format, and the
// boundary rule is applied at its end. The plain per-frame form, mix_single_pass, gives the
// same bytes and is what the tests compare against.
#include "sound/sound_mixer.h"

#include <cstring>
#include <new>

#include "sound/sound_sample.h"

namespace {

// Reads frame `index` as the two 16-bit values the mixer sums: 8-bit samples become the high
// byte of a 16-bit value, a mono frame feeds both sides.
inline void read_frame(const uint8_t *data, int32_t bytes_per_frame, uint32_t format, int64_t index,
                       int32_t &first, int32_t &second) {
    const uint8_t *p = data + index * bytes_per_frame;
    uint32_t w = 0;
    for (int k = 0; k < bytes_per_frame; ++k) w |= uint32_t(p[k]) << (8 * k);
    if (format & sample_8bit) w = ((w & 0xff) << 8) | (((w >> 8) & 0xff) << 24);
    if (format & sample_mono) w = (w & 0xffff) | (w << 16);
    first = int16_t(w & 0xffff);
    second = int16_t(w >> 16);
}

// Which loop a voice really has: a loop flag with a loop that does not lie inside the data
// is no loop, so nothing outside the sample is ever read.
enum voice_loop { loop_none, loop_forward, loop_ping_pong };

voice_loop loop_kind(const sound_sample &s) {
    if (!(s.format & (sample_loop | sample_ping_pong))) return loop_none;
    if (s.loop_length <= 0 || s.loop_start < 0 || int64_t(s.loop_start) + s.loop_length > s.length)
        return loop_none;
    return (s.format & sample_loop) ? loop_forward : loop_ping_pong;
}

// The stretch loops: n reads starting at pos, pos advancing by step after each.
template <int Kind>
inline void mix_stretch(int32_t *acc, const uint8_t *data, int64_t &pos, int64_t step, int32_t n,
                        int32_t left, int32_t right) {
    if (Kind == 0) {
        // 8-bit mono: (b x 256 x volume) >> 6 is exactly b x volume x 4.
        const int32_t l = left * 4, r = right * 4;
        const int8_t *bytes = reinterpret_cast<const int8_t *>(data);
        if (step > 0) {
            // Within a stretch the position stays below 2^32: 32-bit unsigned steps, four at a time.
            uint32_t p = uint32_t(pos);
            const uint32_t st = uint32_t(step);
            int32_t i = 0;
            for (; i + 4 <= n; i += 4) {
                const int32_t b0 = bytes[p >> 10], b1 = bytes[(p + st) >> 10];
                const int32_t b2 = bytes[(p + 2 * st) >> 10], b3 = bytes[(p + 3 * st) >> 10];
                acc[2 * i] += b0 * l;
                acc[2 * i + 1] += b0 * r;
                acc[2 * i + 2] += b1 * l;
                acc[2 * i + 3] += b1 * r;
                acc[2 * i + 4] += b2 * l;
                acc[2 * i + 5] += b2 * r;
                acc[2 * i + 6] += b3 * l;
                acc[2 * i + 7] += b3 * r;
                p += 4 * st;
            }
            for (; i < n; ++i) {
                const int32_t b = bytes[p >> 10];
                acc[2 * i] += b * l;
                acc[2 * i + 1] += b * r;
                p += st;
            }
            pos = p;
            return;
        }
        for (int32_t i = 0; i < n; ++i) {
            const int32_t b = bytes[pos >> 10];
            acc[2 * i] += b * l;
            acc[2 * i + 1] += b * r;
            pos += step;
        }
        return;
    }
    if (Kind == 1 && step > 0) {
        // 16-bit mono, the same 32-bit stepping, two at a time.
        uint32_t p = uint32_t(pos);
        const uint32_t st = uint32_t(step);
        int32_t i = 0;
        auto word = [data](uint32_t q) {
            const uint32_t k = q >> 10;
            return int32_t(int16_t(uint16_t(data[2 * k] | (data[2 * k + 1] << 8))));
        };
        for (; i + 2 <= n; i += 2) {
            const int32_t s0 = word(p), s1 = word(p + st);
            acc[2 * i] += (s0 * left) >> 6;
            acc[2 * i + 1] += (s0 * right) >> 6;
            acc[2 * i + 2] += (s1 * left) >> 6;
            acc[2 * i + 3] += (s1 * right) >> 6;
            p += 2 * st;
        }
        if (i < n) {
            const int32_t s0 = word(p);
            acc[2 * i] += (s0 * left) >> 6;
            acc[2 * i + 1] += (s0 * right) >> 6;
            p += st;
        }
        pos = p;
        return;
    }
    if (Kind == 3 && step == 1024) {
        // One frame per output frame (the music ring on voice 0): a straight run.
        const uint8_t *p = data + 4 * (pos >> 10);
        for (int32_t i = 0; i < n; ++i) {
            const int32_t first = int16_t(uint16_t(p[4 * i] | (p[4 * i + 1] << 8)));
            const int32_t second = int16_t(uint16_t(p[4 * i + 2] | (p[4 * i + 3] << 8)));
            acc[2 * i] += (first * left) >> 6;
            acc[2 * i + 1] += (second * right) >> 6;
        }
        pos += int64_t(n) * 1024;
        return;
    }
    for (int32_t i = 0; i < n; ++i) {
        const int64_t index = pos >> 10;
        int32_t first, second;
        if (Kind == 1) { // 16-bit mono
            first = second = int16_t(uint16_t(data[2 * index] | (data[2 * index + 1] << 8)));
        } else if (Kind == 2) { // 8-bit stereo
            first = int32_t(int8_t(data[2 * index])) * 256;
            second = int32_t(int8_t(data[2 * index + 1])) * 256;
        } else { // 16-bit stereo
            const uint8_t *p = data + 4 * index;
            first = int16_t(uint16_t(p[0] | (p[1] << 8)));
            second = int16_t(uint16_t(p[2] | (p[3] << 8)));
        }
        acc[2 * i] += (first * left) >> 6;
        acc[2 * i + 1] += (second * right) >> 6;
        pos += step;
    }
}

int stretch_kind(uint32_t format) {
    const bool mono = format & sample_mono, eight = format & sample_8bit;
    if (mono) return eight ? 0 : 1;
    return eight ? 2 : 3;
}

// Reads before the position crosses `limit` (a 22.10 value) going forward: the smallest k >= 1
// with pos + k*step >= limit.
inline int64_t reads_before_forward(int64_t pos, int64_t step, int64_t limit) {
    if (pos >= limit) return 1;
    return (limit - pos + step - 1) / step;
}

// Going backwards the rule fires when the frame index is at or below loop_start, that is when
// the position drops below (loop_start + 1) << 10.
inline int64_t reads_before_backward(int64_t pos, int64_t step, int64_t loop_start) {
    const int64_t limit = (loop_start + 1) << 10;
    if (pos < limit) return 1;
    return (pos - limit) / -step + 1;
}

// Applies the boundary rules after a step. Returns false when the voice has ended.
inline bool after_step(sound_channel &v, voice_loop kind, int64_t &pos, int64_t &step, int64_t length,
                       int64_t loop_start, int64_t loop_length) {
    const int64_t index = pos >> 10;
    const int64_t loop_end = loop_start + loop_length;
    if (kind == loop_forward) {
        if (index >= loop_end) {
            // A step longer than the loop would leave one subtraction short of the loop.
            pos -= loop_length << 10;
            if ((pos >> 10) >= loop_end)
                pos = (loop_start << 10) + (pos - (loop_start << 10)) % (loop_length << 10);
        }
    } else if (kind == loop_ping_pong) {
        if ((step > 0 && index >= loop_end) || (step < 0 && index <= loop_start)) {
            const int64_t span = loop_length << 10;
            if (step < span && -step < span) {
                // Back to where it was: the turning frame is played twice.
                pos -= step;
                step = -step;
            } else {
                // A step as long as the loop would turn back and forth on one frame for ever:
                // fold the position into the loop as a reflection instead.
                const int64_t base = loop_start << 10;
                int64_t t = (pos - base) % (2 * span);
                if (t < 0) t += 2 * span;
                const int64_t magnitude = step < 0 ? -step : step;
                if (t < span) {
                    pos = base + t;
                    step = magnitude;
                } else {
                    pos = base + 2 * span - 1 - t;
                    step = -magnitude;
                }
            }
        }
    } else if (index >= length || index < 0) {
        pos -= step;
        v.left_volume = 0;
        v.right_volume = 0;
        return false;
    }
    return true;
}

} // namespace

sound_mixer::sound_mixer() {
    sound_mixer::reset();
}

sound_mixer::~sound_mixer() {
    sound_mixer::release();
}

void sound_mixer::reset() {
    voices = nullptr;
    voice_count = 0;
    master_volume = 256;
    mix_frequency = 0;
    xor_mask = 0;
    format = 0;
    ring = nullptr;
    accumulator = nullptr;
    ring_size = 0;
    write_pos = 0;
    read_pos = 0;
    for (int k = 0; k < 4; ++k) byte_map[k] = k;
    volume_shift = 0;
    buffer_frames = 0;
}

void sound_mixer::release() {
    delete[] ring;
    delete[] voices;
    delete[] accumulator;
    sound_mixer::reset();
}

bool sound_mixer::init(int32_t count, int32_t frequency, int32_t frames, uint32_t new_format) {
    release();
    if (count < 1 || frames < 1 || frames > max_sample_frames) return false;
    voices = new (std::nothrow) sound_channel[count];
    if (!voices) return false;
    voice_count = count;
    for (int32_t i = 0; i < count; ++i) voices[i].mixer = this;
    format = new_format;
    const int64_t bytes = int64_t(frames) * format_bytes_per_frame(new_format);
    ring = new (std::nothrow) uint8_t[bytes];
    if (!ring) return false;
    std::memset(ring, 0, size_t(bytes));
    ring_size = int32_t(bytes);
    mix_frequency = frequency;
    accumulator = new (std::nothrow) int32_t[2 * int64_t(frames)];
    if (!accumulator) return false;
    buffer_frames = frames;
    return true;
}

int32_t sound_mixer::output_bytes_per_frame() const {
    return format_bytes_per_frame(format);
}

int32_t sound_mixer::buffered_bytes() const {
    int32_t n = write_pos - read_pos;
    if (n < 0) n += ring_size;
    return n;
}

void sound_mixer::stop_all() {
    for (int32_t i = 0; i < voice_count; ++i) voices[i].sample = nullptr;
}

// Packs one frame of sums into the ring. Returns false when the ring is now full.
static inline bool pack_frame(sound_mixer &m, int64_t left_sum, int64_t right_sum, int shift, int bytes) {
    int64_t l = (left_sum * m.master_volume) >> shift;
    int64_t r = (right_sum * m.master_volume) >> shift;
    if (l > 32767) l = 32767;
    if (l < -32767) l = -32767;
    if (r > 32767) r = 32767;
    if (r < -32767) r = -32767;
    if (m.format & sample_mono) l = r = (l + r) >> 1;
    const uint32_t lo = (uint32_t(l) ^ m.xor_mask) & 0xffff;
    const uint32_t hi = (uint32_t(r) ^ m.xor_mask) & 0xffff;
    uint32_t word;
    if (m.format & sample_8bit)
        word = (lo >> 8) | ((hi >> 8) << 8);
    else
        word = lo | (hi << 16);
    uint8_t *out = m.ring + m.write_pos;
    for (int k = 0; k < bytes; ++k) out[k] = uint8_t(word >> (8 * (m.byte_map[k] & 3)));
    m.write_pos += bytes;
    if (m.write_pos >= m.ring_size) m.write_pos = 0;
    return m.write_pos != m.read_pos;
}

void sound_mixer::mix(int32_t frames) {
    if (!ring || !accumulator || frames <= 0) return;
    if (frames > buffer_frames) frames = buffer_frames;
    const int bytes = output_bytes_per_frame();
    const int shift = 8 + volume_shift;
    std::memset(accumulator, 0, sizeof(int32_t) * 2 * size_t(frames));

    for (int32_t v = 0; v < voice_count; ++v) {
        sound_channel &voice = voices[v];
        const sound_sample *s = voice.sample;
        if ((voice.left_volume == 0 && voice.right_volume == 0) || !s) continue;
        const int64_t length = s->length;
        int64_t pos = voice.position;
        int64_t step = voice.step;
        // A voice whose position lies outside its data (no data, or a sample offset past the
        // end) is at its end: silent, nothing read.
        if (!s->data || length <= 0 || pos < 0 || (pos >> 10) >= length ||
            voice.bytes_per_frame != format_bytes_per_frame(s->format)) {
            voice.left_volume = 0;
            voice.right_volume = 0;
            continue;
        }
        const voice_loop kind = loop_kind(*s);
        const int64_t loop_start = s->loop_start, loop_length = s->loop_length;
        const int which = stretch_kind(s->format);
        const int32_t left = voice.left_volume, right = voice.right_volume;
        int32_t i = 0;
        while (i < frames) {
            int64_t n;
            if (step > 0) {
                const int64_t limit = (kind == loop_none ? length : loop_start + loop_length) << 10;
                n = reads_before_forward(pos, step, limit);
            } else if (step < 0) {
                n = kind == loop_ping_pong ? reads_before_backward(pos, step, loop_start) : 1;
            } else {
                n = frames - i;
            }
            const bool reaches = n <= frames - i;
            if (!reaches) n = frames - i;
            int32_t *acc = accumulator + 2 * i;
            switch (which) {
            case 0:
                mix_stretch<0>(acc, s->data, pos, step, int32_t(n), left, right);
                break;
            case 1:
                mix_stretch<1>(acc, s->data, pos, step, int32_t(n), left, right);
                break;
            case 2:
                mix_stretch<2>(acc, s->data, pos, step, int32_t(n), left, right);
                break;
            default:
                mix_stretch<3>(acc, s->data, pos, step, int32_t(n), left, right);
                break;
            }
            i += int32_t(n);
            if (reaches && !after_step(voice, kind, pos, step, length, loop_start, loop_length)) break;
        }
        voice.position = int32_t(pos);
        voice.step = int32_t(step);
    }

    pack_frames(frames, shift, bytes);
}

namespace {

// Little-endian 16-bit stereo from sums that need only a shift: the packing of every music
// block and of the main mixer at full volume.
void pack_wide_identity(const int32_t *acc, uint8_t *out, int32_t values, int shift, uint32_t xor_mask) {
    const int16_t flip = int16_t(uint16_t(xor_mask));
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    int16_t staged[256];
    while (values > 0) {
        const int32_t n = values < 256 ? values : 256;
        for (int32_t k = 0; k < n; ++k) {
            int32_t v = acc[k] >> shift;
            v = v > 32767 ? 32767 : v;
            v = v < -32767 ? -32767 : v;
            staged[k] = int16_t(v ^ flip);
        }
        std::memcpy(out, staged, size_t(n) * 2);
        out += 2 * n;
        acc += n;
        values -= n;
    }
#else
    for (int32_t k = 0; k < values; ++k) {
        int32_t v = acc[k] >> shift;
        v = v > 32767 ? 32767 : (v < -32767 ? -32767 : v);
        const uint16_t u = uint16_t(int16_t(v ^ flip));
        out[2 * k] = uint8_t(u);
        out[2 * k + 1] = uint8_t(u >> 8);
    }
#endif
}

} // namespace

// Frames that can be written before write_pos meets read_pos: the ring stops on the frame
// that makes them equal (a whole ring when they start equal).
int32_t sound_mixer::writable_frames(int32_t bytes) const {
    int64_t distance = int64_t(read_pos) - write_pos;
    if (distance <= 0) distance += ring_size;
    return int32_t((distance + bytes - 1) / bytes);
}

// The packing pass over the accumulator. 16-bit stereo output with the identity or the
// swapped byte map (every device we drive) has its own loop; every other layout goes
// through the per-byte form, which is the reference.
void sound_mixer::pack_frames(int32_t frames, int shift, int bytes) {
    int32_t todo = frames < writable_frames(bytes) ? frames : writable_frames(bytes);
    const bool wide_stereo = !(format & sample_mono) && !(format & sample_8bit);
    const bool identity = byte_map[0] == 0 && byte_map[1] == 1 && byte_map[2] == 2 && byte_map[3] == 3;
    const bool swapped = byte_map[0] == 1 && byte_map[1] == 0 && byte_map[2] == 3 && byte_map[3] == 2;
    const int64_t master = master_volume;
    int plain_shift = -1;
    for (int k = 0; k <= shift && k < 31; ++k)
        if (master == (int64_t(1) << k)) plain_shift = shift - k;
    const int32_t *acc = accumulator;
    while (todo > 0) {
        int32_t run = (ring_size - write_pos) / bytes;
        if (run <= 0) run = 1;
        if (run > todo) run = todo;
        if (wide_stereo && identity && plain_shift >= 0) {
            // (sum x 2^k) >> shift is sum >> (shift - k): 32-bit lanes the compiler vectorises.
            pack_wide_identity(acc, ring + write_pos, 2 * run, plain_shift, xor_mask);
            write_pos += run * 4;
            if (write_pos >= ring_size) write_pos = 0;
        } else if (wide_stereo && (identity || swapped)) {
            uint8_t *out = ring + write_pos;
            for (int32_t i = 0; i < run; ++i) {
                int64_t l = (acc[2 * i] * master) >> shift;
                int64_t r = (acc[2 * i + 1] * master) >> shift;
                l = l > 32767 ? 32767 : (l < -32767 ? -32767 : l);
                r = r > 32767 ? 32767 : (r < -32767 ? -32767 : r);
                const uint32_t lo = (uint32_t(l) ^ xor_mask) & 0xffff, hi = (uint32_t(r) ^ xor_mask) & 0xffff;
                if (identity) {
                    out[4 * i] = uint8_t(lo);
                    out[4 * i + 1] = uint8_t(lo >> 8);
                    out[4 * i + 2] = uint8_t(hi);
                    out[4 * i + 3] = uint8_t(hi >> 8);
                } else {
                    out[4 * i] = uint8_t(lo >> 8);
                    out[4 * i + 1] = uint8_t(lo);
                    out[4 * i + 2] = uint8_t(hi >> 8);
                    out[4 * i + 3] = uint8_t(hi);
                }
            }
            write_pos += run * 4;
            if (write_pos >= ring_size) write_pos = 0;
        } else {
            for (int32_t i = 0; i < run; ++i) pack_frame(*this, acc[2 * i], acc[2 * i + 1], shift, bytes);
        }
        acc += 2 * run;
        todo -= run;
    }
}

void sound_mixer::mix_single_pass(int32_t frames) {
    if (!ring || frames <= 0) return;
    if (frames > buffer_frames) frames = buffer_frames;
    const int bytes = output_bytes_per_frame();
    const int shift = 8 + volume_shift;
    for (int32_t i = 0; i < frames; ++i) {
        int64_t left_sum = 0, right_sum = 0;
        for (int32_t v = 0; v < voice_count; ++v) {
            sound_channel &voice = voices[v];
            const sound_sample *s = voice.sample;
            if ((voice.left_volume == 0 && voice.right_volume == 0) || !s) continue;
            int64_t pos = voice.position, step = voice.step;
            if (!s->data || s->length <= 0 || pos < 0 || (pos >> 10) >= s->length ||
                voice.bytes_per_frame != format_bytes_per_frame(s->format)) {
                voice.left_volume = 0;
                voice.right_volume = 0;
                continue;
            }
            int32_t first, second;
            read_frame(s->data, voice.bytes_per_frame, s->format, pos >> 10, first, second);
            left_sum += (first * voice.left_volume) >> 6;
            right_sum += (second * voice.right_volume) >> 6;
            pos += step;
            after_step(voice, loop_kind(*s), pos, step, s->length, s->loop_start, s->loop_length);
            voice.position = int32_t(pos);
            voice.step = int32_t(step);
        }
        // The accumulator form keeps its sums in 32 bits; wrap the same way.
        if (!pack_frame(*this, int32_t(left_sum), int32_t(right_sum), shift, bytes)) break;
    }
}
