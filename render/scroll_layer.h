// The background of play: a column of tile rows that scrolls down the screen. The layer builds
// the picture in software, one tile row at a time, in a tall off-screen strip that works as a
// ring of rows with a mirror below it, hands every new band of rows to the screen
// (upload_background_rows, which the OpenGL renderer keeps as textures) and, each frame, a
// pointer to the current window (draw_background).
//
// Strip layout, with T the tile size, H the screen height and n = H / T + 1 (H rounded up to
// whole tiles, one more when H is a multiple of T so that the smoothing row always fits):
//   cover_height = n x T, wrap_period = cover_height + T, strip = wrap_period + cover_height rows.
// Rows [wrap_period, wrap_period + cover_height) repeat rows [0, cover_height), so the window of
// H + 1 rows that starts at strip row wrap_period - (p mod wrap_period) never wraps.
//
// The layer knows nothing of levels or the game: the game hands it the tile entries, the sprite
// list they index, the tile size, the scale and the smooth-scrolling flag.
#pragma once

#include "render/software_screen.h"

#include <cstdint>

struct sprite;

// One tile of a background: column x and row y in the tile grid (rows grow upward, row 0 is the
// top screen row when the level begins), a sprite index and the phase drawn.
struct tile_entry {
    int32_t x, y, sprite, frame;
};

// The tiles of one background in the order they were listed. A row's tiles must stand together
// to be found, as they do when a background is listed row by row.
struct tile_rows {
    tile_entry *entries = nullptr; // count() entries, or none
    int32_t number_count = 0;      // numbers held: 4 per tile

    int count() const { return number_count / 4; }
    // The number of consecutive entries of row, starting at the first entry whose y is row,
    // and that first entry's index through first; 0 when no entry has that row.
    int find_row(int row, int *first) const;
};

// What the layer draws from: the tiles of the current level (null for none) and the
// null-terminated sprite list their indices refer to.
struct scroll_source {
    const tile_rows *tiles = nullptr;
    sprite *const *sprites = nullptr;
};

class scroll_layer {
  public:
    software_screen canvas; // its frame is the strip
    int32_t speed = 0;      // advance per frame, 8.8 pixels: trunc(256 x scale)
    int32_t position = 0;   // distance scrolled, 8.8 pixels
    int32_t last_row = 0;   // integer position at which the last tile row was drawn
    int32_t cover_height = 0;
    int32_t wrap_period = 0;
    int32_t tile_size = 0;

    scroll_layer() = default;
    scroll_layer(const scroll_layer &) = delete;
    scroll_layer &operator=(const scroll_layer &) = delete;

    // Sizes the strip for target's frame, the tile size and the scale (after every new screen).
    // 0, with no strip, when a size is not positive or the strip cannot be allocated; every
    // other operation then only clears the screen's frame to black.
    int init(const screen &target, int tile_size, double scale);
    // Rebuilds the whole strip at position 0 and uploads every band, the lowest first.
    void redraw_all(screen &target, const scroll_source &source);
    // One frame of scrolling; draws and uploads the next tile row when one is due.
    void advance(screen &target, const scroll_source &source);
    // Draws tile row p / T + 1 into its band, mirrors it and uploads it.
    void draw_next_tile_row(screen &target, const scroll_source &source);
    // Hands the current window to target's draw_background.
    void draw(screen &target, int smooth) const;

    int strip_rows() const { return canvas.frame.pixels ? canvas.frame.height : 0; }
    // The first word of strip row, or null outside the strip.
    const uint32_t *strip_row(int row) const;

  private:
    void draw_tile_row(const scroll_source &source, int row, int strip_y);
};
