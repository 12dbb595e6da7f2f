// Text that the game drew with a charset, read back from a screenshot of its window: each place
// shows the glyph whose opaque pixels all stand there unchanged. Glyphs are drawn over whatever
// lies below them (the in-play display, the menu boxes), and only their fully opaque pixels come
// out the same on any background, so only those are compared.
#pragma once

#include "tests/e2e/demo_looks.h"

#include <string>

struct charset;

class screen_text {
  public:
    // The glyphs and the x steps of the font, copied.
    explicit screen_text(const charset &font);

    // The x step of one character, as the font advances after it (the blank's too).
    int advance(char c) const { return steps[static_cast<unsigned char>(c)]; }
    int width(const std::string &text) const;
    // The codes the font has a glyph for, in code order, after the blank: the letters a name is
    // stepped through.
    const std::string &drawable() const { return codes; }

    // Whether the glyph of c stands with its top-left corner at (x, y): all its opaque pixels
    // unchanged. False for a character without a glyph.
    bool shows(const screenshot &s, char c, int x, int y) const;

    // count characters of alphabet in one line at row y: starting at left, ending at right
    // (right-aligned text), or centred on the screenshot's width. Where no glyph of the alphabet
    // stands, a blank is read when the alphabet has one (so a centred line's alphabet must not
    // have it: blanks alone would read anywhere). Empty when the line does not read so.
    std::string read_from(const screenshot &s, int left, int y, int count, const std::string &alphabet) const;
    std::string read_to(const screenshot &s, int right, int y, int count, const std::string &alphabet) const;
    std::string read_centred(const screenshot &s, int y, int count, const std::string &alphabet) const;

  private:
    // The character of alphabet whose glyph stands at (x, y), the one with the most opaque pixels
    // when several do; the blank (when the alphabet has it) or 0 when none does.
    char at(const screenshot &s, int x, int y, const std::string &alphabet) const;

    picture glyphs[256];
    size_t ink[256] = {}; // opaque pixels of each glyph
    int steps[256] = {};
    std::string codes;
};
