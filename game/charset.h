// A bitmap font cut from one packed image: a sprite of 224 glyph phases (codes 32..255) followed
// by the glyph widths, so that the sprite operations and the screens' sprite operations work on
// it unchanged.
#pragma once

#include "game/sprite.h"

#include <cstdint>

class screen;
class packfile;
class pack_istream;
struct game;

constexpr int charset_glyph_count = 224;
constexpr int charset_first_code = 32;
constexpr int charset_columns = 6;

struct charset : sprite {
    int32_t widths[charset_glyph_count] = {};

    charset() = default;

    // Frees every glyph and makes 224 empty ones.
    void clear();
    // Reads the block after `start_charset` up to `end_charset`, cutting glyphs from the image at
    // the resolution scale; 1, or 0 after appending "Charset load failed.\n".
    int load(double scale, packfile &pack, pack_istream &in, char **error);
    // The game data's charset: the image from pack, at the game's scale.
    int load(game &g, packfile &pack, pack_istream &in, char **error);
    // Cuts the glyphs of the run list (count entries of (first << 16) | last) from the row-run
    // image. 0 when no code of the runs lies in 0..255 or the cells would be empty.
    int cut_glyphs(double scale, const bitmap &image, const int32_t *runs, int count);

    int height() const; // the height of "M", the line height
    int text_width(const char *text) const;
    void draw_text(const char *text, screen &target, int x, int y, int alpha) const;

  private:
    int advance(char c) const; // the x step of one byte
};
