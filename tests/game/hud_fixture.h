// A game object for hud tests: named sprites of chosen frame sizes (no pack needed), a recording
// screen of a chosen size as the current screen, a small font whose glyph widths are known, and
// a start_hud block read from text as the master loader hands it over.
#pragma once

#include "core/ptrlist.h"
#include "game/charset.h"
#include "game/game.h"
#include "game/hud.h"
#include "game/sprite.h"
#include "tests/game/content_pack.h"
#include "tests/support/platform_stub.h"
#include "tests/support/recording_screen.h"

#include <string>
#include <vector>

struct hud_fixture {
    game g;
    recording_screen *screen; // owned by g

    explicit hud_fixture(int width = 800, int height = 600) {
        reset_platform_record();
        use_screen(width, height);
        make_font();
    }

    void use_screen(int width, int height) {
        g.delete_screen();
        screen = new recording_screen(width, height);
        g.current_screen = screen;
    }

    // Appends a sprite of `phases` frames, each w x h (opaque), and returns its index.
    int add_sprite(const char *name, int w, int h, int phases = 1) {
        const int n = ptrlist_length(g.sprites);
        ptrlist_append(g.sprites);
        sprite *s = new sprite;
        g.sprites[n] = s;
        std::snprintf(s->name, sizeof s->name, "%s", name);
        s->allocate_phases(phases);
        for (int k = 0; k < phases; ++k)
            make_phase(s->phases[k], w, h, std::vector<uint32_t>(size_t(w) * h, 0));
        return n;
    }
    const sprite *sprite_at(int index) const { return g.sprites[index]; }

    // The game's font: every code 33..126 a glyph 8 wide (advance 10) and 12 high; "M" (the
    // blank's width and the line height) 10 wide and 12 high.
    void make_font() {
        g.font->clear();
        for (int code = 33; code < 127; ++code) {
            const int w = code == 'M' ? 11 : 9; // ink up to column 10 or 8: widths 10 and 8
            bitmap &b = g.font->phases[code - 32];
            std::vector<uint32_t> px(size_t(w) * 12, 0xFF000000);
            for (int y = 0; y < 12; ++y) px[size_t(y) * w + w - 1] = 0x00FFFFFF;
            make_phase(b, w, 12, px);
            g.font->widths[code - 32] = w - 1;
        }
    }

    // Reads text (the words after start_hud) with hud::load; the error text lands in error.
    int load(const std::string &text, std::string *error = nullptr) {
        content_pack pack("start_hud\n" + text, {});
        if (!pack.ok()) return -1;
        error_text e;
        const int result = g.hud.load(g, *pack.stream, &e.text);
        if (error) *error = e.str();
        return result;
    }
};

// The four elements every block needs, over one background piece named bg at the top left.
inline std::string minimal_hud_elements() {
    return "background top_left bg 0\n"
           "lives 0 0 0 bg 0 horizontal\n"
           "weapons 0 0 0 horizontal\n"
           "body 0 0 0 bg 0\n"
           "shield 0 0 0 bg 0\n";
}
