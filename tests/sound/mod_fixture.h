// Writes small MOD modules byte by byte for the loader and player tests, following the
// published layout (big-endian words; 31 sample headers and the tag at byte 1080, or the
// 15-sample form with four blanks at byte 600), so the loader under test did not write its
// own fixture.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct mod_fixture_sample {
    std::string name;
    int finetune = 0, volume = 64;
    int repeat_offset = 0, repeat_words = 0; // in words, as stored
    std::vector<uint8_t> data;               // as stored, the two leading bytes included
    int length_words = -1;                   // the length word as stored; -1: data.size() / 2
};

struct mod_fixture_cell {
    int row, channel, sample, period, effect, parameter;
    int pattern = 0;
};

struct mod_fixture {
    std::string name = "fixture";
    bool fifteen = false; // the 15-sample form
    std::string tag = "M.K.";
    int channels = 4;
    std::vector<int> orders{0};
    int patterns = -1; // patterns stored; -1: the largest order entry + 1
    std::vector<mod_fixture_cell> cells;
    std::vector<mod_fixture_sample> samples;

    void u8(std::vector<uint8_t> &b, int v) const { b.push_back(uint8_t(v)); }
    void u16(std::vector<uint8_t> &b, int v) const {
        u8(b, (v >> 8) & 255);
        u8(b, v & 255);
    }
    void text(std::vector<uint8_t> &b, const std::string &s, size_t n) const {
        for (size_t i = 0; i < n; ++i) u8(b, i < s.size() ? s[i] : 0);
    }

    int stored_patterns() const {
        if (patterns >= 0) return patterns;
        int top = 0;
        for (int o : orders) top = o > top ? o : top;
        return top + 1;
    }

    std::vector<uint8_t> bytes() const {
        std::vector<uint8_t> b;
        text(b, name, 20);
        const int headers = fifteen ? 15 : 31;
        for (int i = 0; i < headers; ++i) {
            const mod_fixture_sample s = i < int(samples.size()) ? samples[i] : mod_fixture_sample{};
            text(b, s.name, 22);
            u16(b, s.length_words >= 0 ? s.length_words : int(s.data.size() / 2));
            u8(b, s.finetune);
            u8(b, i < int(samples.size()) ? s.volume : 0);
            u16(b, s.repeat_offset);
            u16(b, s.repeat_words);
        }
        u8(b, int(orders.size()));
        u8(b, 127);
        for (int i = 0; i < 128; ++i) u8(b, i < int(orders.size()) ? orders[i] : 0);
        text(b, fifteen ? "    " : tag, 4);
        for (int p = 0; p < stored_patterns(); ++p)
            for (int r = 0; r < 64; ++r)
                for (int c = 0; c < channels; ++c) {
                    mod_fixture_cell cell{r, c, 0, 0, 0, 0};
                    for (const mod_fixture_cell &k : cells)
                        if (k.pattern == p && k.row == r && k.channel == c) cell = k;
                    u8(b, (cell.sample & 0xf0) | ((cell.period >> 8) & 15));
                    u8(b, cell.period & 255);
                    u8(b, ((cell.sample & 15) << 4) | (cell.effect & 15));
                    u8(b, cell.parameter);
                }
        for (int i = 0; i < headers && i < int(samples.size()); ++i)
            b.insert(b.end(), samples[i].data.begin(), samples[i].data.end());
        return b;
    }
};

// A sample of `bytes` stored bytes (two leading zeros, then a steady level) at `volume`.
inline mod_fixture_sample mod_tone(int bytes = 256, int volume = 64, int finetune = 0) {
    mod_fixture_sample s;
    s.name = "tone";
    s.volume = volume;
    s.finetune = finetune;
    s.data.assign(size_t(bytes), 64);
    s.data[0] = s.data[1] = 0;
    return s;
}
