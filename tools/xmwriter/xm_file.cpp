/*
 * Turns a module in memory into one run of bytes, front to back: the file header with its order
 * table, then the patterns, then each instrument followed by its sample. Every byte goes through a
 * small little-endian writer or is appended to the same vector, so the order of the statements is
 * the file's layout. Limits are tested just before the bytes that depend on them, and the header
 * sizes are fixed numbers that must agree with the fields written after them.
 */
#include "tools/xmwriter/xm_file.h"

#include <algorithm>
#include <cstring>

namespace {

// Appends to a vector it does not own. Each call keeps the low bits of its value, so a negative
// number cast to unsigned comes out in two's complement.
struct writer {
    std::vector<unsigned char> &out;
    void u8(unsigned v) { out.push_back((unsigned char)(v & 0xFF)); }
    void u16(unsigned v) { u8(v), u8(v >> 8); }
    void u32(uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); }
    // Fills exactly width bytes: a longer string is cut, a shorter one padded, and no terminator
    // is added.
    void text(const std::string &s, size_t width, char pad) {
        for (size_t k = 0; k < width; ++k) u8(k < s.size() ? (unsigned char)s[k] : (unsigned char)pad);
    }
    void zeros(size_t n) { out.insert(out.end(), n, 0); }
};

// A pattern's cells packed: an empty cell is the one byte 0x80; any other is a mask of the
// bytes that follow, or, when all five follow, the note byte alone opens the cell.
std::vector<unsigned char> pack_cells(const xm_pattern_data &p) {
    std::vector<unsigned char> data;
    for (const xm_cell &c : p.cells) {
        const uint8_t bytes[5] = {c.note, c.instrument, c.volume, c.effect, c.parameter};
        uint8_t mask = 0;
        for (int k = 0; k < 5; ++k)
            if (bytes[k]) mask |= uint8_t(1 << k);
        // The opening note byte needs no mask because encode_xm has let through notes up to 97
        // only, leaving the top bit clear; a set top bit marks a mask. Note 49 with instrument 1
        // alone gives mask 3, so 0x83, 49, 1.
        if (mask == 31) {
            data.insert(data.end(), bytes, bytes + 5);
            continue;
        }
        data.push_back(uint8_t(0x80 | mask));
        for (int k = 0; k < 5; ++k)
            if (bytes[k]) data.push_back(bytes[k]);
    }
    return data;
}

} // namespace

bool encode_xm(const xm_module_data &m, std::vector<unsigned char> &out, std::string &error) {
    if (m.channels < 1 || m.channels > 32) return error = "a module has 1 to 32 channels", false;
    if (m.order.empty() || m.order.size() > 256)
        return error = "the order list holds 1 to 256 patterns", false;
    if (m.patterns.empty() || m.patterns.size() > 256)
        return error = "a module holds 1 to 256 patterns", false;
    if (m.instruments.size() > 128) return error = "a module holds at most 128 instruments", false;
    if (m.speed < 1 || m.speed > 31 || m.bpm < 32 || m.bpm > 255)
        return error = "speed lies between 1 and 31, bpm between 32 and 255", false;
    // The checks above leave out untouched; a failure from here on leaves it partly filled, so its
    // bytes count only when the result is true.
    out.clear();
    writer w{out};
    w.text("Extended Module: ", 17, ' ');
    w.text(m.name, 20, ' ');
    w.u8(0x1A);
    w.text("quvane xmwriter", 20, ' ');
    w.u16(0x0104);
    // Header size, counted from this field: 4 + 8 x 2 + 256 order bytes = 276.
    w.u32(276);
    w.u16(unsigned(m.order.size()));
    w.u16(0); // restart position
    w.u16(unsigned(m.channels));
    w.u16(unsigned(m.patterns.size()));
    w.u16(unsigned(m.instruments.size()));
    w.u16(1); // linear frequency table
    w.u16(unsigned(m.speed));
    w.u16(unsigned(m.bpm));
    // The table has 256 entries whatever the song's length; those past the order are 0.
    for (size_t k = 0; k < 256; ++k) {
        const int pattern = k < m.order.size() ? m.order[k] : 0;
        if (pattern < 0 || pattern >= int(m.patterns.size()))
            return error = "the order names no pattern", false;
        w.u8(unsigned(pattern));
    }
    for (const xm_pattern_data &p : m.patterns) {
        if (p.rows < 1 || p.rows > 256 || p.cells.size() != size_t(p.rows) * size_t(m.channels))
            return error = "a pattern has 1 to 256 rows of every channel", false;
        // Note 97 is the format's key-off. Instruments count from 1, 0 meaning none, so a number
        // equal to the count is valid.
        for (const xm_cell &c : p.cells)
            if (c.note > 97 || c.instrument > m.instruments.size())
                return error = "a cell names a note above 96 or an instrument the module lacks", false;
        const std::vector<unsigned char> data = pack_cells(p);
        if (data.size() > 0xFFFF) return error = "a pattern packs into more than 65535 bytes", false;
        w.u32(9);
        w.u8(0);
        w.u16(unsigned(p.rows));
        w.u16(unsigned(data.size()));
        out.insert(out.end(), data.begin(), data.end());
    }
    for (const xm_instrument_data &ins : m.instruments) {
        if (ins.envelope.size() > 12 || (!ins.envelope.empty() && ins.envelope.size() < 2))
            return error = "instrument " + ins.name + ": an envelope has 2 to 12 points", false;
        // Must equal the bytes from this field to the 22 zeros after the fadeout; a field added or
        // removed there changes it.
        w.u32(263);
        w.text(ins.name, 22, 0);
        w.u8(0);
        w.u16(1); // one sample, used for every note
        w.u32(40);
        w.zeros(96);
        for (size_t k = 0; k < 12; ++k) {
            w.u16(k < ins.envelope.size() ? ins.envelope[k].x : 0);
            w.u16(k < ins.envelope.size() ? ins.envelope[k].y : 0);
        }
        w.zeros(48); // no panning envelope
        w.u8(unsigned(ins.envelope.size()));
        w.u8(0);
        // An index outside the envelope, such as the default -1, turns sustain off.
        const bool sustain = ins.envelope_sustain >= 0 && ins.envelope_sustain < int(ins.envelope.size());
        w.u8(sustain ? unsigned(ins.envelope_sustain) : 0);
        w.u8(0), w.u8(0); // volume loop start and end
        w.u8(0), w.u8(0), w.u8(0);
        w.u8(ins.envelope.empty() ? 0 : 1 | (sustain ? 2 : 0));
        w.u8(0);
        w.zeros(4); // no auto-vibrato
        w.u16(unsigned(ins.fadeout));
        w.zeros(22);
        // The sample header, then its data.
        const int64_t frames = int64_t(ins.pcm.size());
        if (frames * 2 > 0x7FFFFFFF)
            return error = "instrument " + ins.name + ": its sample is too long", false;
        const bool looped = ins.loop_start >= 0 && ins.loop_length > 0;
        if (looped && ins.loop_start + ins.loop_length > frames)
            return error = "instrument " + ins.name + ": its loop runs past its sample", false;
        // The sample header counts bytes, two per frame: a loop from frame 100 is written as 200.
        w.u32(uint32_t(frames * 2));
        w.u32(uint32_t(looped ? ins.loop_start * 2 : 0));
        w.u32(uint32_t(looped ? ins.loop_length * 2 : 0));
        w.u8(unsigned(std::clamp(ins.volume, 0, 64)));
        w.u8(unsigned(int8_t(std::clamp(ins.finetune, -128, 127))));
        w.u8(0x10 | (looped ? 1 : 0));
        w.u8(unsigned(std::clamp(ins.panning, 0, 255)));
        w.u8(unsigned(int8_t(std::clamp(ins.relative_note, -96, 95))));
        w.u8(0);
        w.text(ins.name, 22, 0);
        int16_t previous = 0;
        for (int16_t v : ins.pcm) {
            // Differences wrap at 16 bits: 30000 to -30000 is stored as 5536, and adding that back
            // wraps to -30000.
            w.u16(uint16_t(int16_t(uint16_t(v) - uint16_t(previous))));
            previous = v;
        }
    }
    return true;
}
