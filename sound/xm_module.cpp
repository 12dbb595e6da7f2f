// The XM loader. The member is read whole into memory, then parsed with bounded readers that
// read bytes past its end as zeros, so a short module loads with its missing fields zero. Only
// counts that would make it allocate absurd sizes are refused (more than 64 channels, 256
// patterns, 128 instruments, 16 samples an instrument, 64 MiB of pattern cells); sample data
// ends at the member's end, and loops and envelopes are made safe to play.
#include "sound/xm_module.h"

#include <cstring>
#include <new>

#include "core/packfile.h"

namespace {

constexpr int xm_id_length = 17; // "Extended Module: ", skipped and not compared
// Every sample header is taken as 40 bytes, the module header as 276 bytes after its size
// word and every pattern header as 9 bytes, whatever the file says: the published layout's
// fixed sizes, which every module we play keeps.
constexpr int xm_sample_header_bytes = 40;

bool fail(const char **why, const char *text) {
    if (why) *why = text;
    return false;
}

void read_envelope(xm_reader &in, int32_t (*points)[2]) {
    for (int k = 0; k < xm_max_envelope_points; ++k) {
        points[k][0] = pack_read_u16(in);
        int32_t y = pack_read_u16(in);
        // Envelope values scale the volume; one above 64 would push voices past their range.
        if (y < 0) y = 0;
        if (y > 64) y = 64;
        points[k][1] = y;
    }
}

// A point count past the twelve stored points is cut to them; sustain and loop bits that point
// past the envelope's points are dropped, so the player never indexes outside the twelve points.
void check_envelope(int32_t &points, int32_t &type, int32_t sustain, int32_t loop_start, int32_t loop_end) {
    if (points > xm_max_envelope_points) points = xm_max_envelope_points;
    if (sustain >= points) type &= ~2;
    if (loop_start >= points || loop_end >= points || loop_start > loop_end) type &= ~4;
    if (points < 1) type &= ~1;
}

} // namespace

void xm_reader::skip(int64_t count) {
    if (count <= 0) return;
    if (count > remaining()) {
        overrun = true;
        position = size;
        return;
    }
    position += count;
}

void xm_reader::read_bytes(void *out, int64_t count) {
    uint8_t *bytes = static_cast<uint8_t *>(out);
    const int64_t have = count < remaining() ? count : remaining();
    if (have > 0) std::memcpy(bytes, data + position, size_t(have));
    if (have < count) {
        std::memset(bytes + (have > 0 ? have : 0), 0, size_t(count - (have > 0 ? have : 0)));
        overrun = true;
    }
    position += have > 0 ? have : 0;
}

int32_t pack_read_u32(xm_reader &in) {
    uint8_t b[4];
    in.read_bytes(b, 4);
    return int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
}

int32_t pack_read_u16(xm_reader &in) {
    uint8_t b[2];
    in.read_bytes(b, 2);
    return int16_t(uint16_t(b[0] | b[1] << 8));
}

int32_t pack_read_u8(xm_reader &in) {
    uint8_t b;
    in.read_bytes(&b, 1);
    return b;
}

static int32_t read_unsigned_u16(xm_reader &in) {
    return pack_read_u16(in) & 0xffff;
}

void xm_pattern::read_cell(xm_reader &in, uint8_t *cell) {
    const int32_t b = pack_read_u8(in);
    int32_t mask;
    if (b & 0x80) {
        mask = b;
    } else {
        cell[0] = uint8_t(b);
        mask = 30;
    }
    for (int i = 0; i < xm_cell_bytes; ++i)
        if (mask & (1 << i)) cell[i] = uint8_t(pack_read_u8(in));
}

bool xm_pattern::read(xm_reader &in, int32_t channel_count, int64_t &budget, const char **why) {
    in.skip(5); // the header length (taken as 9, whatever it says) and the packing type
    rows = read_unsigned_u16(in);
    const int32_t packed_size = read_unsigned_u16(in);
    const int64_t cell_count = int64_t(rows) * channel_count;
    if (cell_count == 0) return true;
    budget -= cell_count * xm_cell_bytes;
    if (budget < 0) return fail(why, "pattern cells larger than 64 MiB");
    cells = new (std::nothrow) uint8_t[cell_count * xm_cell_bytes];
    if (!cells) return fail(why, "out of memory for a pattern");
    std::memset(cells, 0, size_t(cell_count * xm_cell_bytes));
    if (packed_size == 0) return true;
    for (int64_t c = 0; c < cell_count; ++c) read_cell(in, cells + c * xm_cell_bytes);
    return true;
}

bool xm_sample::read_header(xm_reader &in) {
    byte_length = pack_read_u32(in);
    loop_start = pack_read_u32(in);
    loop_length = pack_read_u32(in);
    volume = pack_read_u8(in);
    if (volume > 64) volume = 64;
    finetune = int8_t(pack_read_u8(in));
    type = pack_read_u8(in);
    panning = pack_read_u8(in);
    relative_note = int8_t(pack_read_u8(in));
    in.skip(1);
    in.read_bytes(name, sizeof name);
    format = (type & 16) ? (sample_mono | sample_16bit) : (sample_mono | sample_8bit);
    const int loop_type = type & 3;
    if (loop_type == 1) format |= sample_loop;
    if (loop_type >= 2) format |= sample_ping_pong;
    return !in.overrun;
}

bool xm_sample::read_data(xm_reader &in, const char **why) {
    // The length is an unsigned word; data past the member's end is not there to read, so the
    // sample ends where the member does (its missing frames would only be silence).
    int64_t n = uint32_t(byte_length);
    if (n > in.remaining()) n = in.remaining();
    if (n == 0) {
        length = 0;
        loop_start = loop_length = 0;
        format &= ~uint32_t(sample_loop | sample_ping_pong);
        return true;
    }
    const bool wide = type & 16;
    const int64_t frames = wide ? n >> 1 : n;
    const int32_t start = wide ? loop_start >> 1 : loop_start;
    const int32_t frames_in_loop = wide ? loop_length >> 1 : loop_length;
    if (frames > max_sample_frames) return fail(why, "sample longer than 2097151 frames");
    const uint32_t keep_format = format;
    if (!allocate(int32_t(frames), keep_format)) return fail(why, "out of memory for a sample");
    loop_start = start;
    loop_length = frames_in_loop;
    const int64_t bytes = frames * (wide ? 2 : 1);
    in.read_bytes(data, bytes);
    in.skip(n - bytes); // the odd byte of a 16-bit sample
    if (wide) {
        uint16_t previous = 0;
        for (int64_t i = 0; i < frames; ++i) {
            previous = uint16_t(previous + uint16_t(data[2 * i] | data[2 * i + 1] << 8));
            data[2 * i] = uint8_t(previous);
            data[2 * i + 1] = uint8_t(previous >> 8);
        }
    } else {
        uint8_t previous = 0;
        for (int64_t i = 0; i < frames; ++i) data[i] = previous = uint8_t(previous + data[i]);
    }
    clamp_loop();
    return true;
}

bool xm_instrument::read(xm_reader &in, const char **why) {
    const int64_t start = in.position;
    const int64_t size = uint32_t(pack_read_u32(in));
    in.read_bytes(name, sizeof name);
    in.skip(1);
    sample_count = read_unsigned_u16(in);
    if (sample_count > xm_max_samples) return fail(why, "instrument with more than 16 samples");
    if (sample_count == 0) {
        if (in.position < start + size) in.skip(start + size - in.position);
        return true;
    }
    in.skip(4);
    in.read_bytes(sample_map, sizeof sample_map);
    read_envelope(in, volume_envelope);
    read_envelope(in, panning_envelope);
    volume_points = pack_read_u8(in);
    panning_points = pack_read_u8(in);
    volume_sustain = pack_read_u8(in);
    volume_loop_start = pack_read_u8(in);
    volume_loop_end = pack_read_u8(in);
    panning_sustain = pack_read_u8(in);
    panning_loop_start = pack_read_u8(in);
    panning_loop_end = pack_read_u8(in);
    volume_type = pack_read_u8(in);
    panning_type = pack_read_u8(in);
    vibrato_type = pack_read_u8(in);
    vibrato_sweep = pack_read_u8(in);
    vibrato_depth = pack_read_u8(in);
    vibrato_rate = pack_read_u8(in);
    // The fadeout is an unsigned amount; read signed, a value of 0x8000 or more would make
    // the fade grow without end after a key-off.
    fadeout = read_unsigned_u16(in);
    check_envelope(volume_points, volume_type, volume_sustain, volume_loop_start, volume_loop_end);
    check_envelope(panning_points, panning_type, panning_sustain, panning_loop_start, panning_loop_end);
    if (in.position < start + size) in.skip(start + size - in.position);

    samples = new (std::nothrow) xm_sample[sample_count];
    if (!samples) return fail(why, "out of memory for samples");
    for (int32_t k = 0; k < sample_count; ++k) {
        samples[k].read_header(in); // past the member's end the header reads as zeros
        // Headers are 40 bytes each; what the file calls the header size is not used.
        static_assert(xm_sample_header_bytes == 4 + 4 + 4 + 1 + 1 + 1 + 1 + 1 + 1 + 22, "sample header");
    }
    for (int32_t k = 0; k < sample_count; ++k)
        if (!samples[k].read_data(in, why)) return false;
    return true;
}

xm_module::xm_module() : patterns(nullptr), instruments(nullptr), failure(nullptr) {
    std::memset(name, 0, sizeof name);
    song_length = restart_position = channel_count = pattern_count = instrument_count = 0;
    flags = default_tempo = default_bpm = 0;
    std::memset(order_table, 0, sizeof order_table);
}

xm_module::~xm_module() {
    free_all();
}

void xm_module::free_all() {
    delete[] patterns;
    patterns = nullptr;
    delete[] instruments;
    instruments = nullptr;
    pattern_count = instrument_count = 0;
}

bool xm_module::load(packfile *pack, const char *member_name) {
    failure = nullptr;
    if (!pack || !member_name) return fail(&failure, "no pack");
    const int slot = pack->open_member(member_name);
    if (slot < 0) return fail(&failure, "member not found");
    const int64_t stored = pack->member_size(member_name);
    const int64_t size = stored - pack_seed_header_size;
    if (size < 0 || size > xm_max_module_bytes) {
        pack->close_member(slot);
        return fail(&failure, "module member too large");
    }
    uint8_t *bytes = new (std::nothrow) uint8_t[size > 0 ? size : 1];
    if (!bytes) {
        pack->close_member(slot);
        return fail(&failure, "out of memory for the module");
    }
    if (size > 0) pack->read(bytes, int(size), slot);
    pack->close_member(slot);
    const bool ok = load_memory(bytes, size);
    delete[] bytes;
    return ok;
}

bool xm_module::load_memory(const uint8_t *bytes, int64_t size) {
    failure = nullptr;
    free_all();
    if (parse(bytes, size)) return true;
    free_all(); // a damaged module leaves nothing half loaded
    return false;
}

bool xm_module::parse(const uint8_t *bytes, int64_t size) {
    xm_reader in;
    in.data = bytes;
    in.size = bytes ? size : 0;
    in.skip(xm_id_length);
    in.read_bytes(name, sizeof name);
    in.skip(27);
    song_length = read_unsigned_u16(in);
    restart_position = read_unsigned_u16(in);
    channel_count = read_unsigned_u16(in);
    const int32_t patterns_in_file = read_unsigned_u16(in);
    const int32_t instruments_in_file = read_unsigned_u16(in);
    flags = read_unsigned_u16(in);
    default_tempo = read_unsigned_u16(in);
    default_bpm = read_unsigned_u16(in);
    in.read_bytes(order_table, sizeof order_table);
    // The order table holds 256 entries; the player wraps its position there anyway.
    if (song_length > xm_max_song_length) song_length = xm_max_song_length;
    // Without channels the player makes no sound (it refuses to start), and a pattern has no cells.
    if (channel_count > xm_max_channels) return fail(&failure, "more than 64 channels");
    if (patterns_in_file > xm_max_patterns) return fail(&failure, "more than 256 patterns");
    if (instruments_in_file > xm_max_instruments) return fail(&failure, "more than 128 instruments");

    if (patterns_in_file > 0) {
        patterns = new (std::nothrow) xm_pattern[patterns_in_file];
        if (!patterns) return fail(&failure, "out of memory for patterns");
        pattern_count = patterns_in_file;
        int64_t budget = xm_max_pattern_bytes;
        for (int32_t p = 0; p < pattern_count; ++p)
            if (!patterns[p].read(in, channel_count, budget, &failure)) return false;
    }
    if (instruments_in_file > 0) {
        instruments = new (std::nothrow) xm_instrument[instruments_in_file];
        if (!instruments) return fail(&failure, "out of memory for instruments");
        instrument_count = instruments_in_file;
        for (int32_t i = 0; i < instrument_count; ++i)
            if (!instruments[i].read(in, &failure)) return false;
    }
    return true;
}
