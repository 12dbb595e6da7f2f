// Sound effects and music entries of the game data: the start_sound and start_music blocks
// of gamefile.txt, the raw sound member format, and the pan of an effect by its position.
//
// Raw sound member: format word (sample flags), rate in Hz and frame count, each 32-bit
// little-endian, then the frames (signed 8-bit, or signed 16-bit little-endian; stereo left
// first). Nothing follows the frames.
#pragma once

#include <cstdint>

#include "sound/sound_sample.h"
#include "sound/xm_module.h"

struct game;
class packfile;
class pack_istream;

constexpr int game_name_size = 64; // names hold at most 63 characters
constexpr int raw_sound_header_bytes = 12;

class game_sound : public sound_sample {
  public:
    game_sound();
    ~game_sound() override;

    // Reads the block after start_sound; the raw member comes from the game's pack and its
    // stored size is added to the pack set's loaded-bytes count.
    int load(game &g, pack_istream &in, char **error);
    int load(packfile &pack, int64_t *loaded_bytes, pack_istream &in, char **error);
    // Reads the raw sound member into this sample (what the block's `file` keyword does).
    int read_member(packfile &pack, const char *member, int64_t *loaded_bytes, char **error);

    // The positional pan of the game: x is a 24.8 screen position, width the screen width in
    // pixels. The position in percent is kept to 0..100, so a source off the screen is heard
    // fully on its side and never with a negative (phase-inverted) volume.
    void pan(int x, int width, int &left, int &right) const;

    char name[game_name_size];
    int32_t volume; // 64 = unity
};

class game_music {
  public:
    game_music();
    virtual ~game_music();
    game_music(const game_music &) = delete;
    game_music &operator=(const game_music &) = delete;

    int load(game &g, pack_istream &in, char **error);
    int load(packfile &pack, int64_t *loaded_bytes, pack_istream &in, char **error);

    xm_module module;
    char name[game_name_size];
};
