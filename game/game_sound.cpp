// game_sound and game_music: their blocks and the raw sound member. Every count and size of
// a member is checked against the member's length (in 64 bits) before anything is allocated.
#include "game/game_sound.h"

#include <cstring>

#include "core/error_text.h"
#include "core/numeric.h"
#include "core/pack_istream.h"
#include "core/packfile.h"
#include "game/game.h"

namespace {

uint32_t little_endian32(const uint8_t *b) {
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

// Reads the block's keyword words up to its end word; an argument is always the next word,
// even one that begins with "#".
bool next_keyword(pack_istream &in, char (&word)[token_buffer_size]) {
    read_token(word, in);
    return !(word[0] == 0 && in.eof());
}

} // namespace

game_sound::game_sound() : volume(64) {
    name[0] = 0;
}

game_sound::~game_sound() {
    sound_sample::release();
}

int game_sound::read_member(packfile &pack, const char *member, int64_t *loaded_bytes, char **error) {
    const int slot = pack.open_member(member);
    if (slot < 0) return append_error(error, "Can not open sound file: %s\n", member);
    const int64_t payload = int64_t(pack.member_size(member)) - pack_seed_header_size;
    uint8_t header[raw_sound_header_bytes];
    if (payload < raw_sound_header_bytes) {
        pack.close_member(slot);
        return append_error(error, "Can not read from sound file: %s\n", member);
    }
    pack.read(header, raw_sound_header_bytes, slot);
    const uint32_t new_format = little_endian32(header);
    const int32_t rate = int32_t(little_endian32(header + 4));
    const int32_t frames = int32_t(little_endian32(header + 8));
    // Any rate loads: a voice plays a sample of no rate (0 or below) as silence and clamps one
    // past what its step holds (sound_engine::play_sample, sound_channel::update_step).
    const int64_t data_bytes = int64_t(frames) * format_bytes_per_frame(new_format);
    if (frames < 0 || data_bytes > payload - raw_sound_header_bytes) {
        pack.close_member(slot);
        return append_error(error, "Can not read data from sound file: %s\n", member);
    }
    if (!allocate(frames, new_format)) {
        pack.close_member(slot);
        return append_error(error, "Can not allocate buffer for sound: %s\n", name);
    }
    frequency = rate;
    if (data_bytes > 0) pack.read(data, int(data_bytes), slot);
    pack.close_member(slot);
    if (loaded_bytes) *loaded_bytes += pack.member_size(member);
    return 1;
}

int game_sound::load(game &g, pack_istream &in, char **error) {
    return load(g.game_pack, &g.pack_set.loaded_bytes, in, error);
}

int game_sound::load(packfile &pack, int64_t *loaded_bytes, pack_istream &in, char **error) {
    char word[token_buffer_size];
    while (next_keyword(in, word)) {
        if (std::strcmp(word, "end_sound") == 0) return 1;
        if (std::strcmp(word, "name") == 0) {
            in.read_word(name, sizeof name);
        } else if (std::strcmp(word, "volume") == 0) {
            in >> volume;
        } else if (std::strcmp(word, "file") == 0) {
            in.read_word(word, sizeof word);
            if (!read_member(pack, word, loaded_bytes, error)) return 0;
        }
    }
    return append_error(error, "Sound block ends before end_sound: %s\n", name);
}

void game_sound::pan(int x, int width, int &left, int &right) const {
    left = right = 0;
    if (width <= 0) return;
    int64_t p = (int64_t(x) * 100 / width) >> 8;
    if (p < 0) p = 0;
    if (p > 100) p = 100;
    int64_t l, r;
    if (p <= 50) {
        l = 64;
        r = p * 64 / 50;
    } else {
        l = (100 - p) * 64 / 50;
        r = 64;
    }
    // In 64 bits: the volume is any number a block holds (64 unity, 128 double, no clamp here).
    left = clamp_int32((l * volume) >> 6);
    right = clamp_int32((r * volume) >> 6);
}

game_music::game_music() {
    name[0] = 0;
}

game_music::~game_music() = default;

int game_music::load(game &g, pack_istream &in, char **error) {
    return load(g.game_pack, &g.pack_set.loaded_bytes, in, error);
}

int game_music::load(packfile &pack, int64_t *loaded_bytes, pack_istream &in, char **error) {
    char word[token_buffer_size];
    while (next_keyword(in, word)) {
        if (std::strcmp(word, "end_music") == 0) return 1;
        if (std::strcmp(word, "name") == 0) {
            in.read_word(name, sizeof name);
        } else if (std::strcmp(word, "file") == 0) {
            in.read_word(word, sizeof word);
            if (!module.load(&pack, word))
                return append_error(error, "Could not load music: %s from .pak file.\n", name);
            if (loaded_bytes) *loaded_bytes += pack.member_size(word);
        }
    }
    return append_error(error, "Music block ends before end_music: %s\n", name);
}
