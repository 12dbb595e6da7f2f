// Reading charset text back from a screenshot; see screen_text.h.
#include "tests/e2e/screen_text.h"

#include "game/charset.h"

#include <algorithm>

// Turns a font into lookup tables of glyph, opaque pixel count and x step per character code, then
// reads text by matching those glyphs against screenshot pixels. Lines are built one character at
// a time, each match moving x by that character's own step, so one wrong match shifts all that
// follow. Centred text is found by trying the left-to-right reading from each column.
screen_text::screen_text(const charset &font) {
    codes = " ";
    for (int c = 0; c < 256; ++c) {
        const char text[2] = {static_cast<char>(c), 0};
        steps[c] = c ? font.text_width(text) : 0;
        // Codes up to charset_first_code keep their step but get no glyph, so their ink stays 0
        // and shows() rejects them.
        if (c <= charset_first_code) continue;
        glyphs[c] = unpack(&font, c - charset_first_code);
        for (size_t i = 0; i < glyphs[c].px.size(); ++i) ink[c] += glyphs[c].opaque(i);
        if (!glyphs[c].px.empty()) codes += static_cast<char>(c);
    }
}

int screen_text::width(const std::string &text) const {
    int w = 0;
    for (char c : text) w += advance(c);
    return w;
}

bool screen_text::shows(const screenshot &s, char c, int x, int y) const {
    const unsigned char code = static_cast<unsigned char>(c);
    const picture &g = glyphs[code];
    // A glyph partly outside the screenshot counts as absent, which also keeps the pixel reads
    // below in range.
    if (!ink[code] || x < 0 || y < 0 || x + g.w > s.width || y + g.h > s.height) return false;
    for (int gy = 0; gy < g.h; ++gy)
        for (int gx = 0; gx < g.w; ++gx) {
            const size_t i = size_t(gy) * g.w + gx;
            if (g.opaque(i) && s.at(x + gx, y + gy) != (g.px[i] & 0xFFFFFF)) return false;
        }
    return true;
}

char screen_text::at(const screenshot &s, int x, int y, const std::string &alphabet) const {
    char best = 0;
    size_t most = 0;
    for (char c : alphabet) {
        const unsigned char code = static_cast<unsigned char>(c);
        // If glyphs with 12 and 20 opaque pixels both match, the 20 wins; on a tie the earlier in
        // alphabet stays.
        if (ink[code] > most && shows(s, c, x, y)) {
            best = c;
            most = ink[code];
        }
    }
    if (!best && alphabet.find(' ') != std::string::npos) best = ' ';
    return best;
}

std::string screen_text::read_from(const screenshot &s, int left, int y, int count,
                                   const std::string &alphabet) const {
    std::string text;
    // The step runs after the body has appended a character, so back() is valid.
    for (int x = left; int(text.size()) < count; x += advance(text.back())) {
        const char c = at(s, x, y, alphabet);
        if (!c) return "";
        text += c;
    }
    return text;
}

std::string screen_text::read_to(const screenshot &s, int right, int y, int count,
                                 const std::string &alphabet) const {
    std::string text;
    for (int x = right; int(text.size()) < count; x -= advance(text.back())) {
        // The character that ends at x: its glyph starts one step of its own to the left.
        char found = 0;
        size_t most = 0;
        for (char c : alphabet) {
            const unsigned char code = static_cast<unsigned char>(c);
            // Each candidate has its own left edge, since steps differ.
            if (ink[code] > most && shows(s, c, x - advance(c), y)) {
                found = c;
                most = ink[code];
            }
        }
        if (!found && alphabet.find(' ') != std::string::npos) found = ' ';
        if (!found) return "";
        text += found;
    }
    std::reverse(text.begin(), text.end());
    return text;
}

std::string screen_text::read_centred(const screenshot &s, int y, int count,
                                      const std::string &alphabet) const {
    for (int left = 0; left < s.width; ++left) {
        const std::string text = read_from(s, left, y, count, alphabet);
        // On an 800 pixel width, text 101 wide is accepted only at left 349, (800 - 101) >> 1.
        if (!text.empty() && (s.width - width(text)) >> 1 == left) return text;
    }
    return "";
}
