// Every text the demo shows lies inside the box it is shown in, at 800 x 600 and at 400 x 300:
// the menu labels in their item boxes' text areas, the key bindings screen's action and key
// names in their cells (every key the game can bind), the code entry box with its longest text,
// the top scores with a four-letter name and its cursor, the messages, the in-play score line
// and the pack choice. The screens are drawn by the engine's software renderer over the built
// demo pack; a screen that records where the charsets' glyphs go tells which glyphs each screen
// drew, and each text of the table below must be among them, drawn where its screen puts it,
// with every inked pixel inside its box, clear of the other texts. The words that are part of
// the pictures stand where a player needs them: PRESS FIRE on both end screens and below the top
// scores' table, the code entry box's caption (hidden under the lowest item box of every menu
// list), and the in-play display's labels, each at least 7 pixels tall and not drawn over. Each
// is read as the word itself: its drawing's text element set alone by rsvg-convert gives its
// letters and the gaps between them, which the picture, as the pack holds it, must show. The
// frames are kept in test-artifacts/hud-fit/WxH of the build folder.
#include "core/error_text.h"
#include "game/charset.h"
#include "game/game.h"
#include "game/hud.h"
#include "game/options.h"
#include "game/pack_set.h"
#include "render/software_screen.h"
#include "tests/data/demo_screens.h"
#include "tests/e2e/reference_game.h"
#include "tests/support/test_files.h"
#include "tools/contentgen/image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

const std::string artifact_dir = QUVANE_ARTIFACT_DIR;
const std::string source_dir = QUVANE_SOURCE_DIR;
const std::string rsvg_convert = QUVANE_RSVG_CONVERT;

// A rectangle of pixels, right and bottom edges excluded.
struct rect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return x1 <= x0 || y1 <= y0; }
    bool holds(const rect &r) const { return r.x0 >= x0 && r.y0 >= y0 && r.x1 <= x1 && r.y1 <= y1; }
    bool meets(const rect &r) const { return r.x0 < x1 && x0 < r.x1 && r.y0 < y1 && y0 < r.y1; }
    std::string str() const {
        return "x " + std::to_string(x0) + ".." + std::to_string(x1 - 1) + ", y " + std::to_string(y0) +
               ".." + std::to_string(y1 - 1);
    }
};

struct glyph_draw {
    const sprite *font;
    int x, y, phase;
    bool operator<(const glyph_draw &o) const {
        return std::tie(font, y, x, phase) < std::tie(o.font, o.y, o.x, o.phase);
    }
    bool operator==(const glyph_draw &o) const {
        return font == o.font && x == o.x && y == o.y && phase == o.phase;
    }
};

// The software renderer, noting every glyph a charset draws and every box filled in one colour
// (the cursor's).
class text_screen : public software_screen {
  public:
    std::vector<const sprite *> fonts;
    std::vector<glyph_draw> glyphs;
    uint32_t noted_colour = 0;
    std::vector<rect> noted_fills;

    void draw_sprite_translucent(int x, int y, const sprite *s, int phase, int alpha) override {
        if (std::find(fonts.begin(), fonts.end(), s) != fonts.end()) glyphs.push_back({s, x, y, phase});
        software_screen::draw_sprite_translucent(x, y, s, phase, alpha);
    }
    void fill_rect(int x, int y, int w, int h, uint32_t argb) override {
        if (argb == noted_colour && w > 0 && h > 0) noted_fills.push_back({x, y, x + w, y + h});
        software_screen::fill_rect(x, y, w, h, argb);
    }
};

// The pixels a text inks when drawn with its top-left corner at (x, y), unclipped: drawn into a
// frame of its own over black and over white, a pixel inks when it changes either.
struct ink {
    std::vector<glyph_draw> glyphs;
    std::vector<std::pair<int, int>> pixels; // (y, x), in order
    rect bounds;
};

ink ink_of(const charset &font, const std::string &text, int x, int y) {
    int cell_w = 0, cell_h = 0;
    for (int k = 0; k < font.phase_count; ++k)
        if (const bitmap *b = sprite_phase(&font, k))
            cell_w = std::max(cell_w, int(b->width)), cell_h = std::max(cell_h, int(b->height));
    const int w = font.text_width(text.c_str()) + cell_w + 2, h = cell_h + 2;
    ink out;
    std::vector<bool> inked(size_t(w) * h, false);
    for (uint32_t ground : {0x000000u, 0xFFFFFFu}) {
        text_screen local;
        local.fonts.push_back(&font);
        local.init(w, h);
        local.fill_rect(0, 0, w, h, ground);
        font.draw_text(text.c_str(), local, 1, 1, 0);
        for (size_t i = 0; i < inked.size(); ++i)
            if ((local.frame.pixels[i] & 0xFFFFFF) != ground) inked[i] = true;
        if (ground == 0)
            for (glyph_draw d : local.glyphs)
                out.glyphs.push_back({d.font, d.x - 1 + x, d.y - 1 + y, d.phase});
    }
    out.bounds = {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (int py = 0; py < h; ++py)
        for (int px = 0; px < w; ++px)
            if (inked[size_t(py) * w + px]) {
                const int fx = px - 1 + x, fy = py - 1 + y;
                out.pixels.push_back({fy, fx});
                out.bounds = {std::min(out.bounds.x0, fx), std::min(out.bounds.y0, fy),
                              std::max(out.bounds.x1, fx + 1), std::max(out.bounds.y1, fy + 1)};
            }
    if (out.pixels.empty()) out.bounds = {};
    return out;
}

// One text of a screen: drawn with font at (x, y), its ink inside box. An overlay (a message)
// may lie over the screen's other texts; under_cursor: the cursor lies under this text, and
// keeps clear of the others.
struct fit_label {
    std::string text;
    const charset *font;
    int x, y;
    rect box;
    bool overlay = false, under_cursor = false;
};

// Words that are part of a picture (a wallpaper, the logo, a piece of the in-play display): what
// draws the picture alone, and the box where its letters must stand on the screen. The word is
// read from the picture as its drawing sets it (see word_alone): the letters are the light, fully
// opaque pixels of the word set alone, and the pixels of its bounds that the word leaves clear are
// its gaps. shown: the letters are at least 7 pixels tall and nothing of the screen is drawn over
// them; hidden: the screen covers them.
struct art_word {
    std::string text;
    std::function<void(game &)> draw;
    rect box;
    bool shown = true;
};

// A screen in one state, and the texts it shows. in_play: the state is set on a game under way.
// marks: pictures no text may cover (the checkbox marks). cursor: where the cursor box must lie,
// when the screen shows one. words: the words of its pictures.
struct fit_screen {
    std::string name;
    bool in_play = false;
    std::function<void(game &)> setup;
    std::vector<fit_label> labels;
    std::vector<rect> marks;
    rect cursor;
    std::vector<art_word> words;
};

constexpr int least_letter_height = 7;

int luma(uint32_t rgb) {
    return (299 * int((rgb >> 16) & 255) + 587 * int((rgb >> 8) & 255) + 114 * int(rgb & 255)) / 1000;
}

// True when every colour channel of a and b differs by at most tolerance.
bool near_colour(uint32_t a, uint32_t b, int tolerance) {
    for (int shift : {0, 8, 16})
        if (std::abs(int((a >> shift) & 255) - int((b >> shift) & 255)) > tolerance) return false;
    return true;
}

// Each sprite's drawing and phase count, as data/demo/art/sprites.txt lists them.
struct art_entry {
    std::string file;
    int phases = 0;
};

const std::map<std::string, art_entry> &art_manifest() {
    static std::map<std::string, art_entry> entries;
    if (entries.empty()) {
        std::ifstream in(source_dir + "/data/demo/art/sprites.txt");
        for (std::string line; std::getline(in, line);) {
            std::istringstream words(line.substr(0, line.find('#')));
            std::string name;
            art_entry e;
            if (words >> name >> e.file >> e.phases) entries[name] = e;
        }
    }
    return entries;
}

// A word of a drawing (data/demo/art/FILE) as the drawing sets it, alone, on a clear ground, the size of
// the drawing's sheet: rendered by rsvg-convert, as the build renders the drawing, with every
// element hidden but the text element that reads the word, and with no filter effects (a filter
// draws whether its element shows or not). Empty, with why, when the drawing has no such element
// or does not render. Each drawing and word is rendered once.
const rgba_image &word_alone(const std::string &file, const std::string &word, std::string &why) {
    static std::map<std::pair<std::string, std::string>, rgba_image> rendered;
    static const rgba_image none;
    const auto known = rendered.find({file, word});
    if (known != rendered.end()) return known->second;
    std::string svg = read_file(source_dir + "/data/demo/art/" + file);
    const size_t end = svg.find(">" + word + "</text>"), start = svg.rfind("<text", end);
    const size_t root = svg.find("<svg"), root_end = svg.find('>', root);
    if (end == std::string::npos || start == std::string::npos || svg.find('>', start) != end ||
        root_end == std::string::npos || root_end > start) {
        why = file + " has no text element that reads " + word;
        return none;
    }
    const size_t style = svg.find(" style=\"", start);
    if (style < end)
        svg.insert(style + 8, "visibility:visible;");
    else
        svg.insert(start + 5, " style=\"visibility:visible\"");
    svg.insert(root_end + 1, "<style>*{visibility:hidden;filter:none}</style>");
    scratch_folder folder("quvane-hud-word");
    if (folder.path.empty()) {
        why = "no scratch folder to set " + word + " of " + file + " in";
        return none;
    }
    const std::string in = folder.path + "/word.svg", out = folder.path + "/word.png";
    write_file(in, svg);
    const int status = std::system(
        ("'" + rsvg_convert + "' '" + in + "' -o '" + out + "' 2>'" + folder.path + "/err'").c_str());
    rgba_image image;
    std::string error;
    if (status != 0 || !read_png(out, image, error)) {
        why = "rsvg-convert did not set " + word + " of " + file + ": " + read_file(folder.path + "/err") +
              error;
        return none;
    }
    return rendered[{file, word}] = image;
}

// The software renderer, noting every picture drawn whole (the sprite, its phase, its top-left
// corner).
class picture_screen : public software_screen {
  public:
    struct draw {
        const sprite *s;
        int phase, x, y;
    };
    std::vector<draw> draws;
    void draw_sprite(int x, int y, const sprite *s, int phase, int subpixel) override {
        draws.push_back({s, phase, x, y});
        software_screen::draw_sprite(x, y, s, phase, subpixel);
    }
};

// Checks a picture's word on the drawn frame of its screen (see art_word). The picture is drawn
// alone over black; of the sprites it draws, the one whose drawing has the word is read: its
// word set alone, cut to its phase and scaled as the loader scales the pack's pictures, placed
// where the picture is drawn. There, the picture must show the word's letters in their own
// colours and its gaps darker than the letters (a bright patch or other letters in the place fail),
// and the screen must show them (or cover them, for a hidden word).
void check_word(game &g, const art_word &w, const bitmap &frame) {
    SCOPED_TRACE("the picture's word " + w.text);
    const int W = frame.width, H = frame.height;
    ASSERT_TRUE((rect{0, 0, W, H}.holds(w.box))) << w.box.str() << " outside the frame";
    picture_screen alone;
    alone.init(W, H);
    alone.fill_rect(0, 0, W, H, 0);
    screen *drawn = g.current_screen;
    g.current_screen = &alone;
    w.draw(g);
    g.current_screen = drawn;

    const rgba_image *set = nullptr;
    picture_screen::draw at{};
    art_entry art;
    std::string why = "the screen draws no picture";
    for (const picture_screen::draw &d : alone.draws) {
        const auto entry = art_manifest().find(d.s->name);
        if (entry == art_manifest().end()) continue;
        why.clear();
        const rgba_image &image = word_alone(entry->second.file, w.text, why);
        if (image.width == 0) continue;
        set = &image, at = d, art = entry->second;
        break;
    }
    ASSERT_NE(set, nullptr) << why;
    SCOPED_TRACE(std::string("sprite ") + at.s->name + " phase " + std::to_string(at.phase) + " from " +
                 art.file);
    const bitmap *phase = sprite_phase(at.s, at.phase);
    ASSERT_NE(phase, nullptr);
    ASSERT_EQ(set->width % art.phases, 0);
    const int pw = set->width / art.phases, ph = set->height;
    bitmap word;
    ASSERT_EQ(word.create(pw, ph, 0), 1);
    for (int y = 0; y < ph; ++y)
        for (int x = 0; x < pw; ++x) {
            const uint32_t p = set->at(at.phase * pw + x, y);
            const uint32_t a = alpha_of(p);
            word.pixels[size_t(y) * pw + x] = a ? (255 - a) << 24 | (p & 0xFFFFFF) : transparent_pixel;
        }
    word.build_mask();
    ASSERT_EQ(word.pack_runs(), 1);
    if (g.scale != 1.0) {
        ASSERT_EQ(word.scale(g.scale), 1);
    }
    ASSERT_EQ(word.width, phase->width);
    ASSERT_EQ(word.height, phase->height);
    std::vector<uint32_t> ref(size_t(word.width) * word.height);
    word.unpack_runs(ref.data());

    // The letters: the word's light pixels that it covers wholly.
    rect bounds{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    int letters = 0, matched = 0, kept = 0, top = INT32_MAX, bottom = INT32_MIN;
    int64_t letter_luma = 0;
    for (int y = 0; y < word.height; ++y)
        for (int x = 0; x < word.width; ++x) {
            const uint32_t p = ref[size_t(y) * word.width + x];
            const int fx = at.x + x, fy = at.y + y;
            if ((p >> 24) == 255) continue;
            ASSERT_TRUE(fx >= 0 && fy >= 0 && fx < W && fy < H) << "the word reaches past the frame";
            bounds = {std::min(bounds.x0, fx), std::min(bounds.y0, fy), std::max(bounds.x1, fx + 1),
                      std::max(bounds.y1, fy + 1)};
            if ((p >> 24) != 0 || luma(p) < 128) continue;
            const size_t i = size_t(fy) * W + fx;
            ++letters;
            letter_luma += luma(p);
            top = std::min(top, fy);
            bottom = std::max(bottom, fy);
            matched += near_colour(alone.frame.pixels[i], p, 16);
            kept += near_colour(alone.frame.pixels[i], frame.pixels[i], 64);
        }
    ASSERT_GT(letters, 0) << "the word set alone has no light pixel it covers wholly";
    EXPECT_TRUE(w.box.holds(bounds)) << "the word stands at " << bounds.str() << ", outside " << w.box.str();
    // The gaps: the pixels of its bounds that the word leaves clear.
    const int lightness = int(letter_luma / letters);
    int gaps = 0, dark = 0;
    for (int fy = bounds.y0; fy < bounds.y1; ++fy)
        for (int fx = bounds.x0; fx < bounds.x1; ++fx) {
            if ((ref[size_t(fy - at.y) * word.width + (fx - at.x)] >> 24) != 255) continue;
            ++gaps;
            dark += luma(alone.frame.pixels[size_t(fy) * W + fx]) + 64 <= lightness;
        }
    EXPECT_GE(matched * 100, letters * 95) << "only " << matched << " of the word's " << letters
                                           << " letter pixels are the word's in the picture";
    EXPECT_GE(dark * 100, gaps * 95) << "only " << dark << " of the " << gaps
                                     << " pixels between the letters are darker than the letters (luma "
                                     << lightness << ") in the picture";
    std::cout << w.text << " (" << at.s->name << " " << at.phase << "): " << matched << " of " << letters
              << " letter pixels the word's, " << dark << " of " << gaps << " gaps darker, " << kept
              << " letter pixels on the screen\n";
    if (w.shown) {
        EXPECT_GE(bottom - top + 1, least_letter_height) << "letters " << bottom - top + 1 << " pixels tall";
        EXPECT_GE(kept * 10, letters * 9)
            << "only " << kept << " of its " << letters << " letter pixels show";
    } else {
        EXPECT_LE(kept * 10, letters) << kept << " of its " << letters << " letter pixels show through";
    }
}

// The demo game data loaded at one scale, its screens drawn into a text_screen in place of the
// software screen the load was drawn with, and the loader's charset read from base.pak.
struct demo_at_scale {
    reference_game ref;
    game &g;
    text_screen *drawn = nullptr;
    bool ok = false;

    explicit demo_at_scale(double scale) : ref(scale), g(ref.g) {
        if (!ref.ok) return;
        drawn = swap_in_screen<text_screen>(g);
        char *error = nullptr;
        ok = g.pack_set.load_base_pack(g, dist_path("base.pak").c_str(), &error) == 1;
        if (!ok) ADD_FAILURE() << (error ? error : "base.pak did not load");
        free_error(&error);
        drawn->fonts = {g.font, g.pack_set.loader_charset};
    }
    int W() const { return drawn->frame.width; }
    int H() const { return drawn->frame.height; }
};

// The widest character of a set as the charset steps over it.
char widest_of(const charset &font, const char *set) {
    char best = set[0];
    for (const char *c = set; *c; ++c) {
        const char one[2] = {*c, 0}, other[2] = {best, 0};
        if (font.text_width(one) > font.text_width(other)) best = *c;
    }
    return best;
}

// The table: every screen of the demo with the texts it shows, at the loaded scale.
std::vector<fit_screen> screens_of(demo_at_scale &d) {
    game &g = d.g;
    hud &h = g.hud;
    const charset &font = *g.font;
    const int W = d.W(), H = d.H(), fh = font.height();
    std::vector<fit_screen> out;
    // The common state of the menu screens: the pointer on no item.
    auto menu_state = [](game &m) {
        m.transition.start(mode_menu);
        m.transition.fade_state = fade_steady;
        m.player.lives = -1;
        m.hud.pointer_x = -100; // off the frame: the pointer hides nothing
        m.hud.pointer_y = -100;
        m.hud.bindings_shown = 0;
        m.hud.capturing = 0;
        m.hud.code_length = -1;
        m.message_timer = 0;
    };
    int mw = 0, mh = 0, bw = 0, bh = 0;
    frame_size(g, h.menu, &mw, &mh);
    frame_size(g, h.menuact, &bw, &bh);
    // A label centred in, or right-aligned to, the text area of a box at (x0, top).
    auto text_area = [&](int x0, int top) {
        return rect{x0 + h.menu_xmin, top + h.menu_ymin, x0 + h.menu_xmax, top + h.menu_ymax};
    };
    auto text_row = [&](int top, int ymin, int ymax) { return top + ((ymin + ymax) >> 1) - (fh >> 1); };
    auto centred = [&](const std::string &text, int x0, int top) {
        return fit_label{text, &font,
                         x0 + ((h.menu_xmin + h.menu_xmax) >> 1) - (font.text_width(text.c_str()) >> 1),
                         text_row(top, h.menu_ymin, h.menu_ymax), text_area(x0, top)};
    };

    // The pictures' words. Boxes are in the 800 x 600 design, scaled as the loader scales.
    auto scaled = [&](int x0, int y0, int x1, int y1) {
        return rect{int(x0 * g.scale), int(y0 * g.scale), int(x1 * g.scale), int(y1 * g.scale)};
    };
    // PRESS FIRE on the end screens' wallpapers, inside its plate, below the top scores' table:
    // the wallpaper as the end screen or the top scores draw it.
    const rect press_fire = scaled(296, 541, 504, 571);
    const art_word press_on_end_screen{"PRESS FIRE", [](game &m) { m.hud.draw_end_screen(m); }, press_fire},
        press_on_top_scores{"PRESS FIRE", [](game &m) { m.hud.draw_menu_background(m); }, press_fire};
    // The code entry box's caption in the logo, where the menu's lowest item box stands.
    const art_word code_caption{"ENTER A CHEAT CODE",
                                [](game &m) { draw_ref(m, m.hud.logo, m.hud.logo_x, m.hud.logo_y); },
                                scaled(380, 558, 776, 594)};
    auto hidden = [](art_word w) {
        w.shown = false;
        return w;
    };
    // The in-play display's labels, in the side rails' art (pieces 1 and 2), above the gauges.
    auto on_piece = [&](int k, const std::string &text, int x0, int x1) {
        const hud_piece &piece = h.backgrounds[k];
        rect box = scaled(x0, 0, x1, 24);
        box = {box.x0 + piece.x, box.y0 + piece.y, box.x1 + piece.x, box.y1 + piece.y};
        return art_word{text,
                        [k](game &m) {
                            const hud_piece &p = m.hud.backgrounds[k];
                            draw_ref(m, p.look, p.x, p.y);
                        },
                        box};
    };

    // The menu: each list of the tree with its first item selected, every label in its row.
    for (int first = 0; first < menu_item_count; ++first) {
        std::vector<int> items;
        for (int i = 0; i < menu_item_count; ++i)
            if (h.item_parent[i] == h.item_parent[first]) items.push_back(i);
        if (items.front() != first) continue; // shown with the first item of its list
        fit_screen s;
        s.name = std::string("menu ") + (first == 0 ? "top level" : menu_item_label(h.item_parent[first]));
        s.setup = [menu_state, first](game &m) {
            menu_state(m);
            m.hud.selected_item = first;
        };
        const int n = int(items.size()), x0 = W - mw - 10, y0 = H - (mh + 2) * n;
        for (int k = 0; k < n; ++k) {
            const int top = y0 + (mh + 2) * k;
            s.labels.push_back(centred(menu_item_label(items[size_t(k)]), x0, top));
            if (k == n - 1) s.words.push_back(hidden(code_caption));
            if (h.item_state[items[size_t(k)]].kind == item_checkbox) {
                int cw = 0, ch = 0;
                frame_size(g, h.check, &cw, &ch);
                const int my = top + ((h.menu_ymin + h.menu_ymax - ch) >> 1);
                s.marks.push_back({x0 + h.menu_xmin, my, x0 + h.menu_xmin + cw, my + ch});
            }
        }
        out.push_back(s);
    }

    // The key bindings screen: the action names, and every key the game can bind, eight at a
    // time, each in the inner area of its cell (the text's left margin kept on the right too).
    {
        int sw = 0, sh = 0, lw = 0, lh = 0;
        frame_size(g, h.control_short, &sw, &sh);
        frame_size(g, h.control_long, &lw, &lh);
        const int x0 = (W - (lw + 10 + sw)) >> 1, y0 = (H - (8 * lh + 80)) >> 1, x1 = x0 + lw + 10;
        for (int first_key = 0; first_key < key_index_count; first_key += binding_count) {
            fit_screen s;
            s.name = "key bindings " + std::to_string(first_key / binding_count + 1);
            s.setup = [menu_state, first_key](game &m) {
                menu_state(m);
                m.hud.bindings_shown = 1;
                m.hud.bindings_row = 0;
                for (int r = 0; r < binding_count; ++r)
                    m.options.bindings[r].key = (first_key + r) % key_index_count;
            };
            for (int r = 0; r < binding_count; ++r) {
                const int top = y0 + r * (lh + 10), y = text_row(top, h.control_ymin, h.control_ymax);
                const rect row{0, top + h.control_ymin, 0, top + h.control_ymax};
                s.labels.push_back({g.options.bindings[r].name,
                                    &font,
                                    x0 + h.control_xmin,
                                    y,
                                    {x0 + h.control_xmin, row.y0, x0 + lw - h.control_xmin, row.y1}});
                s.labels.push_back({key_index_name((first_key + r) % key_index_count),
                                    &font,
                                    x1 + h.control_xmin,
                                    y,
                                    {x1 + h.control_xmin, row.y0, x1 + sw - h.control_xmin, row.y1}});
            }
            const int heading_y = y0 - fh - 10;
            s.labels.push_back({"FUNCTION",
                                &font,
                                x0 + (lw >> 1) - (font.text_width("FUNCTION") >> 1),
                                heading_y,
                                {x0, 0, x0 + lw, y0}});
            s.labels.push_back({"BINDING",
                                &font,
                                x1 + (sw >> 1) - (font.text_width("BINDING") >> 1),
                                heading_y,
                                {x1, 0, x1 + sw, y0}});
            s.labels.push_back(centred("BACK", W - mw - 1, H - mh - 1));
            out.push_back(s);
        }
    }

    // The code entry box with the longest text it takes: 14 of the widest letter it accepts,
    // and the blank the cursor stands on.
    {
        fit_screen s;
        s.name = "code entry";
        const std::string code(code_text_max, widest_of(font, "ABCDEFGHIJKLMNOPQRSTUVWXYZ "));
        s.setup = [menu_state, code](game &m) {
            menu_state(m);
            std::snprintf(m.hud.code_text, sizeof m.hud.code_text, "%s ", code.c_str());
            m.hud.code_length = int(code.size());
        };
        const int x0 = (W - bw) >> 1, y0 = (H - bh) >> 1;
        const std::string text = code + " ";
        fit_label l{text, &font, x0 + h.menu_xmax - font.text_width(text.c_str()),
                    text_row(y0, h.menu_ymin, h.menu_ymax), text_area(x0, y0)};
        l.under_cursor = true;
        s.labels.push_back(l);
        s.cursor = text_area(x0, y0);
        s.words.push_back(code_caption);
        out.push_back(s);
    }

    // The top scores after a game, a new entry being named: nine of the widest digit in every
    // score, four of the widest letter in every name, the cursor on the new entry's fourth letter.
    for (int lives : {0, 1}) {
        fit_screen s;
        s.name = lives ? "top scores after a won game" : "top scores after a lost game";
        const char digit = widest_of(font, "0123456789");
        const std::string name(4, widest_of(font, "ABCDEFGHIJKLMNOPQRSTUVWXYZ"));
        const std::string score(9, digit);
        const int named = 2;
        s.setup = [menu_state, name, score, named, lives](game &m) {
            menu_state(m);
            m.transition.start(mode_top_scores);
            m.transition.fade_state = fade_steady;
            m.player.lives = lives; // after a game
            for (int i = 0; i < high_score_count; ++i) {
                std::memcpy(m.high_scores.names[i], name.data(), 4);
                m.high_scores.scores[i] = std::atoi(score.c_str());
            }
            m.high_scores.last_inserted = named;
            m.hud.name_cursor = 3;
        };
        const int x0 = (W - mw) >> 1;
        for (int i = 0; i < high_score_count; ++i) {
            const int top = ((H - 5 * mh - 10) >> 1) + (mh + 2) * i,
                      y = text_row(top, h.menu_ymin, h.menu_ymax);
            fit_label n{name, &font, x0 + h.menu_xmax - font.text_width(name.c_str()), y, text_area(x0, top)};
            n.under_cursor = i == named;
            s.labels.push_back(n);
            s.labels.push_back({score, &font, x0 + h.menu_xmin, y, text_area(x0, top)});
            if (i == named) s.cursor = text_area(x0, top);
        }
        s.words.push_back(press_on_top_scores);
        out.push_back(s);
    }

    // The messages, over the main menu: inside the frame with their backing box.
    for (const char *message : {"FULL SCREEN MODE CAN NOT BE INITIALIZED", "NO OPENGL SUPPORT FOUND",
                                "THIS GAME PACK HAS NO LEVEL"}) {
        fit_screen s;
        s.name = std::string("message ") + message;
        s.setup = [menu_state, message](game &m) {
            menu_state(m);
            m.hud.selected_item = 0;
            m.show_message(message);
        };
        const int w = font.text_width(message);
        fit_label l{message, &font, (W >> 1) - (w >> 1), (H >> 1) - (fh >> 1), {2, 2, W - 2, H - 2}};
        l.overlay = true;
        s.labels.push_back(l);
        std::vector<int> top_level;
        for (int i = 0; i < menu_item_count; ++i)
            if (h.item_parent[i] == -1) top_level.push_back(i);
        const int n = int(top_level.size()), x0 = W - mw - 10, y0 = H - (mh + 2) * n;
        for (int k = 0; k < n; ++k)
            s.labels.push_back(centred(menu_item_label(top_level[size_t(k)]), x0, y0 + (mh + 2) * k));
        s.words.push_back(hidden(code_caption));
        out.push_back(s);
    }

    // In play, paused: the score line on the top bar's plaque (x 240..560, y 0..33 of the 800 x 36
    // piece), "GAME PAUSED" in the frame.
    {
        fit_screen s;
        s.name = "in play";
        s.in_play = true;
        const std::string score = "0" + std::string(9, widest_of(font, "0123456789"));
        auto in_play_state = [score](int paused) {
            return [score, paused](game &m) {
                m.transition.fade_state = fade_steady;
                m.player.score = std::atoi(score.c_str());
                m.hud.hud_level = 4;
                m.message_timer = 0;
                m.set_paused(paused);
            };
        };
        s.setup = in_play_state(1);
        const int sw = font.text_width(score.c_str());
        s.labels.push_back(
            {score, &font, (W - sw) >> 1, 0, {int(240 * g.scale), 0, int(560 * g.scale), int(33 * g.scale)}});
        const int pw = font.text_width("GAME PAUSED");
        s.labels.push_back({"GAME PAUSED", &font, (W - pw) >> 1, H >> 1, {0, 0, W, H}});
        out.push_back(s);
        // Flying: the labels of the hull and shield gauges.
        s.name = "in play flying";
        s.setup = in_play_state(0);
        s.labels.pop_back();
        s.words = {on_piece(1, "HULL", 0, 70), on_piece(2, "SHIELD", 0, 110)};
        out.push_back(s);
    }

    // The pack choice with two packs (the demo listed twice), drawn with the loader's charset.
    {
        fit_screen s;
        s.name = "pack choice";
        s.setup = [](game &m) {
            m.transition.start(mode_pack_choice);
            m.transition.fade_state = fade_steady;
            m.message_timer = 0;
        };
        const charset &loader = *g.pack_set.loader_charset;
        for (int i = 0; i < g.pack_set.count; ++i)
            s.labels.push_back(
                {g.pack_set.titles[i], &loader, 40, 40 + i * (loader.height() + 6), {38, 38, W - 2, H - 2}});
        out.push_back(s);
    }

    // The end screens: no text but the art's.
    for (int lives : {1, 0}) {
        fit_screen s;
        s.name = lives ? "victory" : "game over";
        s.words.push_back(press_on_end_screen);
        s.setup = [lives](game &m) {
            m.transition.start(mode_end_screen);
            m.transition.fade_state = fade_steady;
            m.player.lives = lives;
            m.message_timer = 0;
        };
        out.push_back(s);
    }
    return out;
}

std::string file_name(const std::string &screen) {
    std::string out;
    for (char c : screen) out += (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : (c == ' ' ? '-' : c);
    return out;
}

class HudFit : public ::testing::TestWithParam<double> {};

TEST_P(HudFit, EveryTextOfEveryScreenLiesInsideItsBox) {
    demo_at_scale d(GetParam());
    ASSERT_TRUE(d.ok);
    game &g = d.g;
    const std::string size = std::to_string(d.W()) + "x" + std::to_string(d.H());
    const std::string folder = artifact_dir + "/" + size;
    std::filesystem::create_directories(folder);
    char *pack_error = nullptr;
    std::string demo = dist_path("demo.pak");
    char *candidates[] = {&demo[0], &demo[0], nullptr};
    ASSERT_EQ(g.pack_set.scan_packs(candidates, "QUVANE", &pack_error), 1);
    free_error(&pack_error);

    std::vector<fit_screen> screens = screens_of(d);
    bool played = false;
    for (fit_screen &s : screens) {
        SCOPED_TRACE(size + " " + s.name);
        if (s.in_play && !played) {
            ASSERT_TRUE(into_play(g));
            played = true;
        }
        s.setup(g);
        d.drawn->glyphs.clear();
        d.drawn->noted_fills.clear();
        d.drawn->noted_colour = g.hud.highscore_cursor;
        g.render_frame();
        save_frame(d.drawn->frame, folder + "/" + file_name(s.name) + ".png");

        // The screen drew exactly the glyphs of its texts, each text where the table says.
        std::vector<glyph_draw> drawn = d.drawn->glyphs, wanted;
        std::vector<ink> inks;
        for (const fit_label &l : s.labels) {
            inks.push_back(ink_of(*l.font, l.text, l.x, l.y));
            wanted.insert(wanted.end(), inks.back().glyphs.begin(), inks.back().glyphs.end());
        }
        std::sort(drawn.begin(), drawn.end());
        std::sort(wanted.begin(), wanted.end());
        std::vector<glyph_draw> unlisted, missing;
        std::set_difference(drawn.begin(), drawn.end(), wanted.begin(), wanted.end(),
                            std::back_inserter(unlisted));
        std::set_difference(wanted.begin(), wanted.end(), drawn.begin(), drawn.end(),
                            std::back_inserter(missing));
        EXPECT_TRUE(unlisted.empty())
            << unlisted.size() << " glyphs drawn that no text of the table has, the first "
            << char(unlisted.front().phase + charset_first_code) << " at " << unlisted.front().x << ","
            << unlisted.front().y;
        EXPECT_TRUE(missing.empty()) << missing.size() << " glyphs of the table's texts not drawn, the first "
                                     << char(missing.front().phase + charset_first_code) << " at "
                                     << missing.front().x << "," << missing.front().y;

        for (size_t i = 0; i < s.labels.size(); ++i) {
            const fit_label &l = s.labels[i];
            const ink &k = inks[i];
            ASSERT_FALSE(k.pixels.empty()) << l.text;
            EXPECT_TRUE(l.box.holds(k.bounds))
                << "\"" << l.text << "\" inks " << k.bounds.str() << ", outside its box " << l.box.str();
            for (const rect &m : s.marks)
                EXPECT_FALSE(m.meets(k.bounds))
                    << "\"" << l.text << "\" (" << k.bounds.str() << ") over a mark at " << m.str();
            for (size_t j = i + 1; j < s.labels.size(); ++j) {
                if (l.overlay || s.labels[j].overlay || !k.bounds.meets(inks[j].bounds)) continue;
                const std::vector<std::pair<int, int>> &a = k.pixels, &b = inks[j].pixels;
                std::vector<std::pair<int, int>> both;
                std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(both));
                EXPECT_TRUE(both.empty()) << "\"" << l.text << "\" and \"" << s.labels[j].text
                                          << "\" overlap (" << both.size() << " pixels)";
            }
        }
        for (const art_word &w : s.words) check_word(g, w, d.drawn->frame);
        // The cursor: inside its text area, under its own text only.
        if (!s.cursor.empty()) {
            ASSERT_FALSE(d.drawn->noted_fills.empty()) << "no cursor drawn";
            for (const rect &c : d.drawn->noted_fills) {
                EXPECT_TRUE(s.cursor.holds(c)) << "the cursor " << c.str() << " outside " << s.cursor.str();
                for (size_t i = 0; i < s.labels.size(); ++i) {
                    if (s.labels[i].under_cursor) continue;
                    EXPECT_FALSE(c.meets(inks[i].bounds))
                        << "the cursor " << c.str() << " over \"" << s.labels[i].text << "\"";
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Resolutions, HudFit, ::testing::Values(1.0, 0.5), [](const auto &info) {
    return info.param == 1.0 ? std::string("At800x600") : std::string("At400x300");
});

} // namespace
