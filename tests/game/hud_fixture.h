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

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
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

// A string drawn with the game's font: where its first glyph went and its text (blanks show as
// gaps of one to three "M" widths between glyphs).
struct drawn_text {
    int x, y;
    std::string text;
};

inline std::vector<drawn_text> texts_drawn(const recording_screen &screen, const charset &font) {
    std::vector<drawn_text> out;
    bool in_text = false; // the previous call drew a glyph
    int end = 0;          // where the next glyph of the current string would go
    const int blank = font.widths['M' - 32];
    for (const recorded_call &c : screen.calls) {
        if (c.op != "draw_sprite_translucent" || c.s != &font) {
            in_text = false;
            continue;
        }
        const int x = int(c.args[0]), y = int(c.args[1]);
        const int64_t gap = int64_t(x) - end;
        if (in_text && out.back().y == y && gap >= 0 && gap % blank == 0 && gap / blank <= 3)
            out.back().text += std::string(size_t(gap / blank), ' ');
        else
            out.push_back({x, y, ""});
        out.back().text += char(c.phase + 32);
        end = x + font.widths[c.phase] + 2;
        in_text = true;
    }
    return out;
}

// Only the texts, in drawing order.
inline std::vector<std::string> text_list(const recording_screen &screen, const charset &font) {
    std::vector<std::string> out;
    for (const drawn_text &t : texts_drawn(screen, font)) out.push_back(t.text);
    return out;
}

// The four elements every block needs, over one background piece named bg at the top left.
inline std::string minimal_hud_elements() {
    return "background top_left bg 0\n"
           "lives 0 0 0 bg 0 horizontal\n"
           "weapons 0 0 0 horizontal\n"
           "body 0 0 0 bg 0\n"
           "shield 0 0 0 bg 0\n";
}

// A hud with a full look: menu boxes 200 x 40 (frame 0 plain, frame 1 selected), 16 x 16 marks
// (frame 0 on, 1 off), 8 x 10 slider segments, a 16 x 16 pointer, two wallpapers, a logo, the
// key bindings cells (names 240 x 32, keys 160 x 32) and the in-play elements.
struct menu_fixture : hud_fixture {
    int bg, life, bar, box, mark, seg, ptr, wall, logo, cell, key, icon;

    explicit menu_fixture(int width = 800, int height = 600, const std::string &extra = "")
        : hud_fixture(width, height) {
        bg = add_sprite("bg", 100, 30);
        life = add_sprite("life", 20, 16);
        bar = add_sprite("bar", 30, 100);
        box = add_sprite("box", 200, 40, 2);
        mark = add_sprite("mark", 16, 16, 2);
        seg = add_sprite("seg", 8, 10);
        ptr = add_sprite("ptr", 16, 16);
        wall = add_sprite("wall", 8, 6, 2);
        logo = add_sprite("logo", 300, 100);
        cell = add_sprite("cell", 240, 32, 2);
        key = add_sprite("key", 160, 32, 2);
        icon = add_sprite("icon", 40, 20);
        std::string error;
        const int result =
            load("background top_left bg 0\n"
                 "lives 10 5 0 life 0 horizontal\n"
                 "weapons 0 40 0 vertical+show_charge\n"
                 "body 0 50 0 bar 0\n"
                 "shield 40 50 0 bar 0\n"
                 "menu box 0 menuact box 1 check mark 0 uncheck mark 1 slider seg 0 mouse ptr 0\n"
                 "menu_xmin 20 menu_xmax 180 menu_ymin 5 menu_ymax 35\n"
                 "wallpaper wall 0 wallpaper wall 1\n"
                 "menu_wallpaper 0 victory_wallpaper 1 lose_wallpaper 0\n"
                 "logo logo 0 100 50\n"
                 "control_long cell 0 control_long_act cell 1 control_short key 0 "
                 "control_short_act key 1\n"
                 "control_xmin 6 control_ymin 4 control_ymax 28\n" +
                     extra + "end_hud\n",
                 &error);
        EXPECT_EQ(result, 1) << error;
        g.transition.start(mode_menu);
        g.transition.fade_state = fade_steady;
    }

    // One key press in the menu with the repeat delay cleared first, as after a released key.
    void press(int direction) {
        g.hud.clear_key_delay();
        g.hud.menu_key(g, direction);
    }
    // The calls of one operation that drew a given sprite.
    std::vector<recorded_call> drawn(const std::string &op, int sprite_index) const {
        std::vector<recorded_call> out;
        for (const recorded_call &c : screen->of(op))
            if (c.s == g.sprites[sprite_index]) out.push_back(c);
        return out;
    }
};
