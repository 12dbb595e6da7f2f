// An XM module as the writer builds it, and its bytes in the published Extended Module layout
// (version 1.04, linear frequencies, packed patterns, 16-bit delta-coded samples), the form the
// engine's xm_module loader reads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct xm_cell {
    uint8_t note = 0, instrument = 0, volume = 0, effect = 0, parameter = 0;
    bool empty() const { return !note && !instrument && !volume && !effect && !parameter; }
};

struct xm_pattern_data {
    int rows = 64;
    std::vector<xm_cell> cells; // rows x channels, row after row
};

struct xm_envelope_point {
    uint16_t x, y;
};

struct xm_instrument_data {
    std::string name;
    std::vector<int16_t> pcm;
    int64_t loop_start = -1, loop_length = 0; // frames; -1: no loop
    int volume = 64, panning = 128, relative_note = 0, finetune = 0;
    std::vector<xm_envelope_point> envelope; // empty: no volume envelope
    int envelope_sustain = -1, fadeout = 0;
};

struct xm_module_data {
    std::string name;
    int channels = 8, speed = 6, bpm = 125;
    std::vector<int> order;
    std::vector<xm_pattern_data> patterns;
    std::vector<xm_instrument_data> instruments;
};

// The file's bytes. False with a message when the module breaks a limit of the format.
bool encode_xm(const xm_module_data &module, std::vector<unsigned char> &out, std::string &error);
