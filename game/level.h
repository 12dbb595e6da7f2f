// Levels and their tiled backgrounds, read from `start_level` blocks of gamefile.txt into the
// game's level list in the order of play. A level scrolls its tiles past for `length` pixels;
// its attack waves and bonus generators fire as the scroll position passes their trigger
// positions, and its sound and music accompany its start.
#pragma once

#include "render/scroll_layer.h"

#include <cstdint>

struct game;
struct attack_wave;
struct bonus_generator;
class pack_istream;

constexpr int default_level_length = 500; // pixels, at every scale
// The longest level: 2^22 pixels, 23 hours at a pixel a tick. The scroll position is 24.8 in 32
// bits, so a longer one would overflow it before it could end.
constexpr int32_t max_level_length = 1 << 22;

// The tile list of a level: an owned array of {x, y, sprite, frame} entries in block order (see
// tile_rows for the row lookup the scroll layer draws from). An empty list has no array.
struct tiles : tile_rows {
    tiles() = default;
    ~tiles();
    tiles(const tiles &) = delete;
    tiles &operator=(const tiles &) = delete;

    // The block after `start_tiles` up to `end_tiles`; 1, or 0 after appending a message.
    int load(game &g, pack_istream &in, char **error);
    void clear();
};

struct level {
    int32_t background = 0;                       // sprite index; nothing draws it
    int32_t length = default_level_length;        // pixels of the scaled screen
    attack_wave **attack_waves = nullptr;         // owned null-terminated list, block order
    bonus_generator **bonus_generators = nullptr; // owned null-terminated list, block order
    int32_t sound = -1;                           // played when the level begins
    int32_t music = -1;                           // started when the level begins
    ::tiles tiles;

    level();
    ~level();
    level(const level &) = delete;
    level &operator=(const level &) = delete;

    // The block after `start_level` up to `end_level`; 1, or 0 after appending a message.
    int load(game &g, pack_istream &in, char **error);
    // Once per frame in play: each wave's release step, then the waves the scroll has reached.
    void update_waves(game &g);
    // Once per frame in play, right after the waves.
    void update_bonus_generators(game &g);
    // The level begins: every wave waiting again, every bonus generator re-armed.
    void reset(game &g);
    // How much of the level the scroll position (8.8) has covered, in percent; 100 for a
    // length below one pixel (the level is over at once).
    int progress_percent(int scroll) const;
};
