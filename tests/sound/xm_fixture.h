// Writes small XM modules byte by byte for the loader and player tests, following the
// published layout (so the loader under test did not write its own fixture).
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// Collects a file's bytes in order. Numbers go low byte first, and u16 and u32 are built on u8, so
// the byte order is set in one place.
struct xm_bytes {
    std::vector<uint8_t> b;
    void u8(int v) { b.push_back(uint8_t(v)); }
    void u16(int v) {
        u8(v & 255);
        u8((v >> 8) & 255);
    }
    void u32(uint32_t v) {
        u16(int(v & 0xffff));
        u16(int(v >> 16));
    }
    // Fills a field of exactly n bytes: shorter text is padded with zeros ("fixture" in 20 bytes
    // gets 13 of them), longer text is cut, and text that fills the field has no terminator.
    void text(const char *s, size_t n) {
        const size_t len = std::strlen(s);
        for (size_t i = 0; i < n; ++i) u8(i < len ? s[i] : 0);
    }
    void raw(const std::vector<uint8_t> &v) { b.insert(b.end(), v.begin(), v.end()); }
};

struct xm_fixture_sample {
    std::vector<uint8_t> deltas;              // stored bytes (delta coded as in the file)
    uint32_t loop_start = 0, loop_length = 0; // bytes
    int volume = 64, finetune = 0, type = 0, panning = 128, relative_note = 0;
    // 0xffffffff means no override, so that one value can not be written as a length.
    uint32_t length_override = 0xffffffff; // a length field that differs from the data
};

struct xm_fixture_instrument {
    std::vector<xm_fixture_sample> samples;
    uint8_t sample_map[96] = {};
    // Points are (position, value) pairs. Only the first 12 of each list reach the file, while the
    // count byte comes from the list's whole size.
    std::vector<std::pair<int, int>> volume_points, panning_points;
    int volume_sustain = 0, volume_loop_start = 0, volume_loop_end = 0;
    int volume_type = 0, panning_type = 0;
    int fadeout = 0;
    // -1 writes the real count; any value from 0 up replaces the count byte of the volume envelope
    // and leaves the points as they are.
    int point_count_override = -1;
};

struct xm_fixture_pattern {
    int rows = 64;
    std::vector<uint8_t> packed; // packed cell data as stored
};

// The defaults describe a small module that a test then changes field by field. Counts come from
// the vectors unless an override is set, so a test can make the header claim more than the file
// holds.
struct xm_fixture {
    const char *id = "Extended Module: ";
    int song_length = 1, restart = 0, channels = 2, flags = 1, tempo = 6, bpm = 125;
    std::vector<int> orders{0};
    std::vector<xm_fixture_pattern> patterns;
    std::vector<xm_fixture_instrument> instruments;
    int pattern_count_override = -1;
    uint32_t header_size = 276; // the header-size word as stored

    // The order of the writes is the file layout: header, patterns, then each instrument with its
    // samples. A field added, dropped or moved shifts all that follows it.
    std::vector<uint8_t> bytes() const {
        xm_bytes o;
        o.text(id, 17);
        o.text("fixture", 20);
        o.u8(0x1a);
        o.text("hand written", 20);
        o.u16(0x0104);
        // This word is at byte 60 and counts itself: 60 + 276 = 336, where the 256 order bytes end
        // and the first pattern starts.
        o.u32(header_size);
        o.u16(song_length);
        o.u16(restart);
        o.u16(channels);
        o.u16(pattern_count_override >= 0 ? pattern_count_override : int(patterns.size()));
        o.u16(int(instruments.size()));
        o.u16(flags);
        o.u16(tempo);
        o.u16(bpm);
        // The table is always 256 entries long, padded with 0, whatever song_length says.
        for (int i = 0; i < 256; ++i) o.u8(i < int(orders.size()) ? orders[i] : 0);
        for (const auto &p : patterns) {
            // The pattern header's length includes this word: 4 + 1 + 2 + 2 = 9. The packed cells
            // are not counted in it.
            o.u32(9);
            o.u8(0);
            o.u16(p.rows);
            o.u16(int(p.packed.size()));
            o.raw(p.packed);
        }
        for (const auto &in : instruments) {
            const bool has = !in.samples.empty();
            // An instrument without samples stops after 4 + 22 + 1 + 2 = 29 bytes. With samples
            // another 234 follow, from the sample header size to the reserved bytes, which makes
            // 263.
            o.u32(has ? 263 : 29);
            o.text("instrument", 22);
            o.u8(0);
            o.u16(int(in.samples.size()));
            if (has) {
                // The size of one sample header below: three 4-byte words, six single bytes and a
                // 22-byte name.
                o.u32(40);
                for (int k = 0; k < 96; ++k) o.u8(in.sample_map[k]);
                // All 12 point slots are written, used or not, because the fields after them are
                // at fixed places.
                for (int k = 0; k < 12; ++k) {
                    const bool used = k < int(in.volume_points.size());
                    o.u16(used ? in.volume_points[k].first : 0);
                    o.u16(used ? in.volume_points[k].second : 0);
                }
                for (int k = 0; k < 12; ++k) {
                    const bool used = k < int(in.panning_points.size());
                    o.u16(used ? in.panning_points[k].first : 0);
                    o.u16(used ? in.panning_points[k].second : 0);
                }
                o.u8(in.point_count_override >= 0 ? in.point_count_override : int(in.volume_points.size()));
                o.u8(int(in.panning_points.size()));
                o.u8(in.volume_sustain);
                o.u8(in.volume_loop_start);
                o.u8(in.volume_loop_end);
                // The panning envelope's sustain and loop points are always 0 here; the fixture
                // has no fields for them.
                o.u8(0);
                o.u8(0);
                o.u8(0);
                o.u8(in.volume_type);
                o.u8(in.panning_type);
                o.u8(0);
                o.u8(0);
                o.u8(0);
                o.u8(0);
                o.u16(in.fadeout);
                o.text("", 22); // reserved: pads the header to its 263 bytes
                for (const auto &s : in.samples) {
                    o.u32(s.length_override != 0xffffffff ? s.length_override : uint32_t(s.deltas.size()));
                    o.u32(s.loop_start);
                    o.u32(s.loop_length);
                    o.u8(s.volume);
                    o.u8(s.finetune & 255);
                    o.u8(s.type);
                    o.u8(s.panning);
                    o.u8(s.relative_note & 255);
                    o.u8(0);
                    o.text("sample", 22);
                }
                // The data comes only after the headers of all the instrument's samples, in the
                // same order, so this can not be merged into the loop above.
                for (const auto &s : in.samples) o.raw(s.deltas);
            }
        }
        return o.b;
    }
};

// One unpacked cell (all five bytes follow a note byte below 0x80).
inline void add_cell(std::vector<uint8_t> &packed, int note, int instrument, int volume, int effect,
                     int param) {
    // 0x9f: the top bit marks a packed cell and the five low bits say that note, instrument,
    // volume, effect and parameter all follow.
    packed.push_back(uint8_t(0x80 | 0x1f));
    packed.push_back(uint8_t(note));
    packed.push_back(uint8_t(instrument));
    packed.push_back(uint8_t(volume));
    packed.push_back(uint8_t(effect));
    packed.push_back(uint8_t(param));
}
// The top bit with no field bits is a cell with nothing in it, one byte long. count is in cells,
// not rows: an empty row takes one for each channel.
inline void add_empty(std::vector<uint8_t> &packed, int count = 1) {
    for (int i = 0; i < count; ++i) packed.push_back(0x80);
}
