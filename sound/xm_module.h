// An XM tracker module (the published Extended Module layout, little-endian) and its loader.
// The module is read whole from a pack member and checked as it is parsed: every count,
// size and index from the file is bounded before use, so a damaged module fails its load
// and never makes the player read outside the module's data.
#pragma once

#include <cstdint>

#include "sound/music_player.h"
#include "sound/sound_sample.h"

class packfile;

// Limits a module must keep; the published format's own limits, with room for the channel
// counts other trackers write.
constexpr int32_t xm_max_channels = 64;
constexpr int32_t xm_max_song_length = 256;
constexpr int32_t xm_max_patterns = 256;
constexpr int64_t xm_max_pattern_bytes = 64 << 20; // the cells of all patterns together
constexpr int32_t xm_max_instruments = 128;
constexpr int32_t xm_max_samples = 16; // per instrument
constexpr int32_t xm_max_envelope_points = 12;
constexpr int64_t xm_max_module_bytes = 64 << 20;
constexpr int32_t xm_cell_bytes = 5;

// Little-endian readers over the bytes of a member. Bytes past the end read as 0 and set
// `overrun`; the 16-bit reader sign-extends, the 8-bit one gives 0..255.
struct xm_reader {
    const uint8_t *data = nullptr;
    int64_t size = 0;
    int64_t position = 0;
    bool overrun = false;

    int64_t remaining() const { return position < size ? size - position : 0; }
    void skip(int64_t count);
    void read_bytes(void *out, int64_t count);
};
int32_t pack_read_u32(xm_reader &in);
int32_t pack_read_u16(xm_reader &in);
int32_t pack_read_u8(xm_reader &in);

struct xm_pattern {
    int32_t rows = 0;
    uint8_t *cells = nullptr; // rows x channel_count cells of 5 bytes; null for 0 rows

    ~xm_pattern() { delete[] cells; }
    // budget: bytes of cells all patterns may still take; the read fails when it would go negative.
    bool read(xm_reader &in, int32_t channel_count, int64_t &budget, const char **why);
    static void read_cell(xm_reader &in, uint8_t *cell);
};

class xm_sample : public sound_sample {
  public:
    bool read_header(xm_reader &in);
    bool read_data(xm_reader &in, const char **why);

    int32_t volume = 0;   // 0..64
    int32_t finetune = 0; // -128..127, 1/128 semitone
    int32_t type = 0;     // bits 0-1 loop type, bit 4 16-bit data
    int32_t panning = 0;  // 0..255, 128 centre
    int32_t relative_note = 0;
    char name[22] = {};
    int32_t byte_length = 0; // data bytes stored in the file for this sample
};

struct xm_instrument {
    char name[22] = {};
    int32_t sample_count = 0;
    uint8_t sample_map[96] = {};
    int32_t volume_envelope[xm_max_envelope_points][2] = {};  // x in ticks, y 0..64
    int32_t panning_envelope[xm_max_envelope_points][2] = {}; // x in ticks, y 0..64, 32 centre
    int32_t volume_points = 0, panning_points = 0;
    int32_t volume_sustain = 0, volume_loop_start = 0, volume_loop_end = 0;
    int32_t panning_sustain = 0, panning_loop_start = 0, panning_loop_end = 0;
    int32_t volume_type = 0, panning_type = 0; // bit 0 on, bit 1 sustain, bit 2 loop
    int32_t vibrato_type = 0, vibrato_sweep = 0, vibrato_depth = 0, vibrato_rate = 0;
    int32_t fadeout = 0;
    xm_sample *samples = nullptr; // sample_count samples, null when none

    ~xm_instrument() { delete[] samples; }
    bool read(xm_reader &in, const char **why);
};

class xm_module : public music_module {
  public:
    xm_module();
    ~xm_module() override;
    xm_module(const xm_module &) = delete;
    xm_module &operator=(const xm_module &) = delete;

    // Reads the module from a pack member. False when the member cannot be opened or the
    // module is damaged; `failure` then says why. Expects an empty module.
    bool load(packfile *pack, const char *member_name);
    // The same from bytes in memory (a module file read by a tool, a fuzzer's input).
    bool load_memory(const uint8_t *bytes, int64_t size);
    music_player *create_player() override;
    void free_all();

    char name[20];
    int32_t song_length;
    int32_t restart_position;
    int32_t channel_count;
    int32_t pattern_count;
    int32_t instrument_count;
    int32_t flags;
    int32_t default_tempo;
    int32_t default_bpm;
    uint8_t order_table[256];
    xm_pattern *patterns;
    xm_instrument *instruments;
    const char *failure; // why the last load failed, or null

  private:
    bool parse(const uint8_t *bytes, int64_t size);
};
