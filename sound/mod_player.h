// The MOD player: reads a 4-, 6- or 8-channel MOD module (the 31-sample form with its tag
// at byte 1080, or the 15-sample form whose tag is four blanks) from a plain file, advances
// it in 50 Hz ticks with Amiga periods, puts each channel on one side, and mixes a tick at a
// time into its own mixer, from which the rendered frames are copied into the looping ring
// that voice 0 of the main mixer plays. It prints the loader's progress and a line for each
// command it does not carry out.
#pragma once

#include <cstdint>

#include "sound/music_player.h"
#include "sound/sound_sample.h"

class sound_channel;

constexpr int32_t mod_rows = 64;
constexpr int32_t mod_max_samples = 31;
constexpr int32_t mod_max_patterns = 64; // patterns kept; an order entry past them plays empty
constexpr int32_t mod_order_entries = 128;
constexpr int32_t mod_semitones = 12;
// The largest file whose bytes can matter: header, 256 patterns of 8 channels, 31 samples of
// 65535 words. Bytes past it are never read.
constexpr int64_t mod_max_file_bytes = 1084 + 256 * 64 * 8 * 4 + 31 * 131070;

// Channels of a module with the 4-byte tag at `tag` (the table of the loader); 0 for a tag it
// does not know.
int32_t mod_tag_channels(const char *tag);

class mod_sample : public sound_sample {
  public:
    int32_t finetune = 0; // the header's finetune byte
    int32_t volume = 0;   // 0..64
};

struct mod_pattern {
    // 64 rows x channels cells of two words: sample high nibble and period, then sample
    // low nibble, effect and parameter. Null when the pattern was not read.
    uint16_t *cells = nullptr;
};

class mod_channel {
  public:
    virtual ~mod_channel() = default;
    // volume = v; the voice gets it on this channel's side and 0 on the other.
    void set_volume(int32_t v);

    sound_channel *voice = nullptr;
    int32_t period = 0;
    int32_t volume = 0; // 0..64
    int32_t side = 1;   // 1: left, 0: right
    uint16_t effect_word = 0, note_word = 0;
    int32_t portamento_target = 0, portamento_speed = 0;
    uint16_t vibrato_speed = 0, vibrato_position = 0;
    int32_t vibrato_depth = 0, vibrato_offset = 0;
    uint16_t tremolo_speed = 0, tremolo_position = 0;
    int32_t tremolo_depth = 0, tremolo_offset = 0;
};

class mod_player : public music_player {
  public:
    mod_player();
    ~mod_player() override;

    bool prepare(int32_t mix_frequency, uint32_t format, int32_t frames) override;
    bool load(const char *path) override;
    void render(int32_t frames, int32_t voice_frame) override;

    // Reads the module; false for an unopenable, short or foreign file, which leaves the
    // player empty. load_memory reads the same bytes from memory.
    bool load_file(const char *path);
    bool load_memory(const uint8_t *bytes, int64_t size);

    void tick();
    int32_t tick_frames() const; // mix frequency / 50

    // Every line the player prints goes through here; the default prints it on standard output.
    // The song, sample and tag texts of the file in it have their control bytes escaped.
    void (*report)(void *context, const char *text);
    void *report_context;

    char name[20];
    mod_sample samples[mod_max_samples];
    uint8_t order_table[mod_order_entries];
    uint8_t max_pattern;
    uint8_t last_order;
    mod_pattern patterns[mod_max_patterns];
    mod_channel *channels;
    int32_t channel_count;
    int32_t order;
    int32_t row;
    int32_t tick_number; // tick of the row, 0 .. speed - 1
    int32_t speed;       // ticks per row
    int32_t semitones[mod_semitones];

  private:
    struct reader;
    void release_song();
    bool read_song(reader &in);
    bool read_sample_header(reader &in, mod_sample &s);
    bool read_pattern(reader &in, mod_pattern &p);
    const uint16_t *cell(int32_t channel) const;
    mod_sample *sample_for(int32_t number);
    void print(const char *format, ...);
    void set_period(mod_channel &c, int32_t period);
    void trigger_note(mod_channel &c, const uint16_t *cell);
    void effects(mod_channel &c);
    void arpeggio(mod_channel &c, int32_t x, int32_t y);
    void tone_portamento(mod_channel &c);
    void vibrato(mod_channel &c);
    void tremolo(mod_channel &c);
    void volume_slide(mod_channel &c);

    int32_t break_row; // row of the next order a pattern break asked for, or -1
};
