// The three small screens that share the menu's look and key repeat: the top scores with the
// name entry of a new high score, the key bindings screen that waits for a key, and the code
// entry box opened by the letter c on the menu.
#include "game/hud.h"

#include "game/charset.h"
#include "game/game.h"
#include "game/platform.h"
#include "render/screen.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr int name_letters = high_score_name_size - 1; // four letters
constexpr int bindings_gap = 10;                       // pixels between the columns and the rows
constexpr int return_character = 10, backspace_character = 8;

// Width of the first n bytes of text (all of it when shorter).
int prefix_width(const charset &font, const char *text, int n) {
    char part[code_text_size + high_score_name_size] = {};
    int k = 0;
    for (; k < n && k < int(sizeof part) - 1 && text[k]; ++k) part[k] = text[k];
    part[k] = 0;
    return font.text_width(part);
}

// The cursor box over character `at` of text drawn at (x, y): from the end of the first `at`
// characters to the end of the first at + 1, one line high.
void draw_text_cursor(game &g, const char *text, int at, int x, int y, uint32_t colour) {
    const int from = prefix_width(*g.font, text, at), to = prefix_width(*g.font, text, at + 1);
    g.current_screen->fill_rect(x + from, y, to - from, g.font->height(), colour);
}

// The entry being named on the top-scores screen, or -1.
int named_entry(const game &g) {
    const int k = g.high_scores.last_inserted;
    return k >= 0 && k < high_score_count ? k : -1;
}

int has_glyph(const game &g, unsigned char code) {
    return code > charset_first_code && sprite_phase(g.font, code - charset_first_code) != nullptr;
}

// Key bindings screen geometry: the name column (cells lw x lh) at x0, the key column at x1, row
// r at y0 + r * (lh + 10).
struct bindings_geometry {
    int x0, x1, y0, lw, lh, sw;
    int row_top(int r) const { return y0 + r * (lh + bindings_gap); }
};

bindings_geometry bindings_layout(const hud &h, const game &g) {
    int sw = 0, sh = 0, lw = 0, lh = 0;
    frame_size(g, h.control_short, &sw, &sh);
    frame_size(g, h.control_long, &lw, &lh);
    bindings_geometry b;
    b.lw = lw, b.lh = lh, b.sw = sw;
    b.x0 = (g.screen_width() - (lw + bindings_gap + sw)) >> 1;
    b.y0 = (g.screen_height() - (binding_count * lh + 8 * bindings_gap)) >> 1;
    b.x1 = b.x0 + lw + bindings_gap;
    return b;
}

// The BACK button of the key bindings screen: its box and where it stands.
struct back_button {
    sprite_ref look;
    int x, y, w, h;
};

back_button back_button_of(const hud &h, const game &g) {
    back_button b;
    b.look = h.bindings_row == bindings_back_row ? h.menuact : h.menu;
    frame_size(g, b.look, &b.w, &b.h);
    b.x = g.screen_width() - b.w - 1;
    b.y = g.screen_height() - b.h - 1;
    return b;
}

} // namespace

// ---- top scores and name entry ----

void hud::draw_top_scores(game &g) {
    draw_menu_background(g);
    screen &out = *g.current_screen;
    const charset &font = *g.font;
    int mw = 0, mh = 0;
    frame_size(g, menu, &mw, &mh);
    const int x0 = (g.screen_width() - mw) >> 1, h = font.height();
    const int named = named_entry(g);
    for (int i = 0; i < high_score_count; ++i) {
        const int top = ((g.screen_height() - high_score_count * mh - 10) >> 1) + (mh + 2) * i;
        draw_ref(g, i == named ? menuact : menu, x0, top);
        if (hud_flags & hud_draw_menu_area) fill_text_area(g, x0, top);
        const int y = hud_coord(top + hud_mid(menu_ymin, menu_ymax) - (h >> 1));
        char name[high_score_name_size] = {};
        std::memcpy(name, g.high_scores.names[i], name_letters); // at most four letters, always ended
        const int x = hud_coord(int64_t(x0) + menu_xmax - font.text_width(name));
        if (i == named) {
            const int at = name_cursor < 0 ? 0 : name_cursor >= name_letters ? name_letters - 1 : name_cursor;
            draw_text_cursor(g, name, at, x, y, highscore_cursor);
        }
        font.draw_text(name, out, x, y, 0);
        char score[16];
        std::snprintf(score, sizeof score, "%.9d", int(g.high_scores.scores[i]));
        font.draw_text(score, out, hud_coord(int64_t(x0) + menu_xmin), y, 0);
    }
}

void hud::name_entry_key(game &g, int direction) {
    if (--key_delay > 0) return;
    key_delay = key_repeat_ticks;
    const int named = named_entry(g);
    if (name_cursor < 0) name_cursor = 0;
    if (name_cursor >= name_letters) name_cursor = name_letters - 1;
    switch (direction) {
    case menu_up:
    case menu_down:
        if (named < 0) break;
        {
            // The next (or previous) code that the charset can draw, or the blank: byte
            // arithmetic, codes below 32 counting as the blank going up and as 255 going down.
            char &letter = g.high_scores.names[named][name_cursor];
            unsigned char c = static_cast<unsigned char>(letter);
            do {
                if (direction == menu_up) {
                    c = static_cast<unsigned char>(c + 1);
                    if (c < charset_first_code) c = charset_first_code;
                } else {
                    c = static_cast<unsigned char>(c - 1);
                    if (c < charset_first_code) c = 255;
                }
            } while (c != charset_first_code && !has_glyph(g, c));
            letter = static_cast<char>(c);
        }
        break;
    case menu_left:
        if (name_cursor > 0) --name_cursor;
        break;
    case menu_right:
        if (name_cursor < name_letters - 1) ++name_cursor;
        break;
    case menu_select:
    case menu_back:
        if (named >= 0)
            g.high_scores.last_inserted = -1; // the name is done; the screen stays
        else
            g.transition.switch_to(mode_menu);
        break;
    default:
        break;
    }
}

// ---- key bindings screen ----

void hud::draw_bindings(game &g) {
    draw_menu_background(g);
    screen &out = *g.current_screen;
    const charset &font = *g.font;
    const int h = font.height();
    const bindings_geometry b = bindings_layout(*this, g);
    for (int r = 0; r < binding_count; ++r) {
        const int top = b.row_top(r);
        const bool row = r == bindings_row, waiting = row && capturing;
        draw_ref(g, row ? control_long_act : control_long, b.x0, top);
        draw_ref(g, waiting ? control_short_act : control_short, b.x1, top);
        const int y = hud_coord(top + hud_mid(control_ymin, control_ymax) - (h >> 1));
        char name[binding_name_size + 1] = {};
        std::memcpy(name, g.options.bindings[r].name, binding_name_size);
        font.draw_text(name, out, hud_coord(int64_t(b.x0) + control_xmin), y, 0);
        if (!waiting) {
            char key[key_name_buffer_size] = {};
            g.options.binding_key_name(key, r);
            font.draw_text(key, out, hud_coord(int64_t(b.x1) + control_xmin), y, 0);
        }
    }
    const int heading_y = b.y0 - h - 10;
    font.draw_text("FUNCTION", out, b.x0 + (b.lw >> 1) - (font.text_width("FUNCTION") >> 1), heading_y, 0);
    font.draw_text("BINDING", out, b.x1 + (b.sw >> 1) - (font.text_width("BINDING") >> 1), heading_y, 0);
    const back_button back = back_button_of(*this, g);
    draw_ref(g, back.look, back.x, back.y);
    font.draw_text("BACK", out,
                   hud_coord(back.x + hud_mid(menu_xmin, menu_xmax) - (font.text_width("BACK") >> 1)),
                   hud_coord(back.y + hud_mid(menu_ymin, menu_ymax) - (h >> 1)), 0);
    draw_pointer(g);
}

void hud::bindings_navigate(game &g, int direction) {
    (void)g;
    if (capturing) return;
    if (--key_delay > 0) return;
    key_delay = key_repeat_ticks;
    switch (direction) {
    case menu_down:
        bindings_row = bindings_row + 1 > bindings_back_row ? bindings_back_row : bindings_row + 1;
        break;
    case menu_up:
        bindings_row = bindings_row - 1 < 0 ? 0 : bindings_row - 1;
        break;
    case menu_select:
        if (bindings_row >= 0 && bindings_row < binding_count) {
            capturing = 1;
        } else if (bindings_row == bindings_back_row) {
            bindings_shown = 0;
            selected_item = item_controls;
        }
        break;
    default:
        break; // the screen is left only through BACK
    }
}

void hud::key_capture(game &g, int key_index) {
    if (!capturing) return;
    if (--key_delay > 0) return;
    key_delay = key_repeat_ticks;
    const int row = bindings_row;
    if (row < 0 || row >= binding_count || key_index < 0 || key_index >= key_index_count) return;
    for (int r = 0; r < binding_count; ++r)
        if (r != row && g.options.bindings[r].key == key_index) return; // taken: keep waiting
    g.options.bindings[row].key = key_index;
    refresh_binding_keys();
    capturing = 0;
}

int hud::bindings_row_hit(game &g, int x, int y) {
    const bindings_geometry b = bindings_layout(*this, g);
    for (int r = 0; r < binding_count; ++r) {
        const int top = b.row_top(r);
        if (x >= b.x0 && x <= b.x0 + b.lw && y >= top && y <= top + b.lh) return r;
    }
    const back_button back = back_button_of(*this, g);
    if (x >= back.x && x < back.x + back.w && y >= back.y && y < back.y + back.h) return bindings_back_row;
    return -1;
}

void hud::bindings_mouse(game &g, int x, int y, int button) {
    if (capturing) return;
    const int row = bindings_row_hit(g, x, y);
    if (pointer_moved(x, y)) bindings_row = row; // also -1: the highlight goes
    if (button && row != -1) bindings_navigate(g, menu_select);
}

// ---- code entry box ----

void hud::cheat_text_input(game &g, int character) {
    if (code_length < 0 || code_length > code_text_max) return; // the box is closed
    if (character == backspace_character) {
        if (code_length > 0) {
            --code_length;
            code_text[code_length] = ' ';
            code_text[code_length + 1] = 0;
        }
    } else if (character == return_character) {
        code_text[code_length] = 0; // the blank goes
        g.options.apply_cheat_code(code_text);
        code_length = -1;
        key_delay = code_entered_ticks; // Return also selects in the menu: not while it is held
    } else if (code_length < code_text_max) {
        code_text[code_length++] = static_cast<char>(character);
        code_text[code_length] = ' ';
        code_text[code_length + 1] = 0;
    }
}

void hud::draw_cheat_text(game &g) {
    draw_menu_background(g);
    const charset &font = *g.font;
    int bw = 0, bh = 0;
    frame_size(g, menuact, &bw, &bh);
    const int x0 = (g.screen_width() - bw) >> 1, y0 = (g.screen_height() - bh) >> 1;
    draw_ref(g, menuact, x0, y0);
    char text[code_text_size] = {};
    std::memcpy(text, code_text, code_text_size - 1);
    const int x = hud_coord(int64_t(x0) + menu_xmax - font.text_width(text));
    const int y = hud_coord(y0 + hud_mid(menu_ymin, menu_ymax) - (font.height() >> 1));
    const int at = code_length < 0 ? 0 : code_length > code_text_max ? code_text_max : code_length;
    draw_text_cursor(g, text, at, x, y, highscore_cursor);
    font.draw_text(text, *g.current_screen, x, y, 0);
}

// ---- the platform's key-press events ----

void hud::open_code_entry(game &g) {
    if (g.transition.mode() != mode_menu || code_length != -1) return;
    code_text[0] = ' ';
    code_text[1] = 0;
    code_length = 0;
}

void hud::code_key(game &g, int down) {
    if (!down) {
        code_key_held = 0;
        return;
    }
    if (g.transition.mode() != mode_menu || code_length != -1) return;
    open_code_entry(g);
    code_key_held = 1;
}

void hud::code_entry_character(game &g, int character) {
    if (g.transition.mode() != mode_menu || code_length == -1) return;
    if (character >= 'a' && character <= 'z') character -= 'a' - 'A';
    if (character == 'C' && code_key_held) return; // the press that opened the box
    if ((character >= 'A' && character <= 'Z') || character == ' ' || character == return_character ||
        character == backspace_character)
        cheat_text_input(g, character);
}

void hud::capture_key_event(game &g, int key_index) {
    if (g.transition.mode() != mode_menu || !bindings_shown) return;
    if (key_index < 0 || key_index >= key_index_count) return;
    key_capture(g, key_index);
}
