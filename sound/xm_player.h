// The XM player: advances the song in ticks, applies notes, the volume column, the effect
// column and the envelopes to one voice per module channel, and mixes a tick at a time into
// its own mixer, from which the rendered frames are copied into the looping ring that voice 0
// of the main mixer plays.
#pragma once

#include <cstdint>

#include "sound/music_player.h"

class xm_module;
struct xm_instrument;
class xm_sample;
class sound_channel;

struct xm_channel {
    void start_sample(const xm_instrument *new_instrument, xm_sample *new_sample);
    void update_frequency();
    int32_t frequency() const; // Hz, clamped to 0..max_voice_frequency
    void volume_envelope();
    void panning_envelope();
    void update_volume();

    sound_channel *voice = nullptr;
    const xm_instrument *instrument = nullptr;
    xm_sample *sample = nullptr;
    int32_t note = 0; // 0..95; 48 plays at 8363 Hz before relative note and finetune
    int32_t key_off = 0;
    uint8_t effect = 0; // latched at tick 0; extended effects as 0xE0 + sub-command
    uint8_t parameter = 0;
    int32_t volume = 0;
    int32_t fade = 0; // 0..65535
    int32_t panning = 128;
    int32_t volume_envelope_position = 0, volume_envelope_value = 64;
    int32_t panning_envelope_position = 0, panning_envelope_value = 32;
    int32_t portamento = 0; // pitch offset in 1/256 period unit; positive lowers the pitch
    int32_t portamento_target = 0, portamento_speed = 0;
    int32_t vibrato_offset = 0, vibrato_depth = 0, vibrato_position = 0, vibrato_speed = 0;
};

class xm_player : public music_player {
  public:
    xm_player();
    ~xm_player() override;

    bool prepare(int32_t mix_frequency, uint32_t format, int32_t frames) override;
    bool load(const char *path) override;
    void render(int32_t frames, int32_t voice_frame) override;

    void create_channels();
    void tick();
    int32_t tick_frames() const;  // frames of one tick at the current (clamped) BPM
    int32_t pattern_rows() const; // rows of the pattern at the current order

    // Every line about a command the player does not carry out goes through here; the
    // default prints it on standard output.
    void (*report)(void *context, const char *text);
    void *report_context;

    xm_channel *channels;
    int32_t channel_count;
    int32_t sine[64];
    int32_t order;
    int32_t row;
    int32_t tick_number; // tick of the row, 0 .. speed - 1
    int32_t speed;       // ticks per row
    int32_t bpm;
    int32_t loop_row;
    int32_t loop_count;

  private:
    const xm_module *song() const;
    const uint8_t *cell(int32_t channel) const;
    xm_sample *sample_for(const xm_instrument *instrument, int32_t note) const;
    void print(const char *text);
    void trigger_note(xm_channel &c, const uint8_t *cell);
    void update_channel(xm_channel &c, const uint8_t *cell);
    void volume_column(xm_channel &c, const uint8_t *cell);
    void effects(xm_channel &c, const uint8_t *cell);
    void tone_portamento(xm_channel &c);
    void vibrato(xm_channel &c);
    void volume_slide(xm_channel &c);

    bool jump_to_loop; // a pattern-loop jump was made in this row
};

// BPM outside 32..255 is taken as the nearest end, so a tick always fits the mixer's buffer.
constexpr int32_t xm_min_bpm = 32;
constexpr int32_t xm_max_bpm = 255;
// An order entry past the patterns plays as an empty pattern of this many rows.
constexpr int32_t xm_empty_pattern_rows = 64;
