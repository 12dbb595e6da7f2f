// The hud record: its defaults, the start_hud block with the placement of the display's
// background pieces along the screen edges, and the drawing of the current mode's screen.
#include "game/hud.h"

#include "core/error_text.h"
#include "core/numeric.h"
#include "core/pack_istream.h"
#include "game/game.h"
#include "game/sprite.h"
#include "render/screen.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr sprite_ref no_sprite = {-1, 0};
constexpr sprite_ref first_sprite = {0, 0};
constexpr uint32_t default_highscore_cursor = 0x80404040;

// Positions read from the block are taken as read and may lie anywhere in the 32-bit range;
// sums of them are made in 64 bits and saturated (clamp_int32).
int scaled(long value, double factor) {
    int v = clamp_int32(value);
    scale_int(v, factor);
    return v;
}

// The two lists grow by one entry per keyword and always end with an entry whose sprite is -1.
// Their capacity doubles, so a block with many entries is read in linear time.
int entry_sprite(const hud_piece &piece) {
    return piece.look.sprite;
}
int entry_sprite(const sprite_ref &ref) {
    return ref.sprite;
}

template <class T> int list_length(const T *list) {
    int n = 0;
    if (list)
        while (entry_sprite(list[n]) != -1) ++n;
    return n;
}

template <class T> void list_append(T *&list, int &capacity, const T &entry, const T &end) {
    const int n = list_length(list);
    if (n + 2 > capacity) {
        const int grown = capacity < 4 ? 4 : capacity * 2;
        T *bigger = new T[grown];
        for (int i = 0; i < n; ++i) bigger[i] = list[i];
        delete[] list;
        list = bigger;
        capacity = grown;
    }
    list[n] = entry;
    list[n + 1] = end;
}

// Which edge a placement word names, and from which end of it the pieces are stacked.
// 0 and sets *placement, or -1 for a word that names "top" or "bottom" but no side.
int parse_placement(const char *word, int *placement) {
    const char *top = std::strstr(word, "top"), *bottom = std::strstr(word, "bottom");
    const char *left = std::strstr(word, "left"), *right = std::strstr(word, "right");
    if (!top && !bottom) {
        *placement = along_top_from_left;
        return 0;
    }
    const char *end = top ? top : bottom;
    const char *side = left ? left : right;
    if (!side) return -1;
    const bool horizontal_edge = end < side; // the word that comes first names the edge
    if (horizontal_edge) {
        if (top)
            *placement = left ? along_top_from_left : along_top_from_right;
        else
            *placement = left ? along_bottom_from_left : along_bottom_from_right;
    } else {
        if (left)
            *placement = top ? along_left_from_top : along_left_from_bottom;
        else
            *placement = top ? along_right_from_top : along_right_from_bottom;
    }
    return 0;
}

} // namespace

const bitmap *ref_frame(const game &g, sprite_ref ref) {
    return sprite_list_phase(g.sprites, ref.sprite, ref.frame);
}

const sprite *ref_sprite(const game &g, sprite_ref ref) {
    return ref_frame(g, ref) ? g.sprites[ref.sprite] : nullptr;
}

int frame_size(const game &g, sprite_ref ref, int *w, int *h) {
    const bitmap *frame = ref_frame(g, ref);
    *w = frame ? frame->width : 0;
    *h = frame ? frame->height : 0;
    return frame != nullptr;
}

void draw_ref(game &g, sprite_ref ref, int x, int y) {
    if (const sprite *s = ref_sprite(g, ref)) g.current_screen->draw_sprite(x, y, s, ref.frame, 0);
}

hud::hud() {
    // The looks' defaults; the menu tree and its state are built once and survive reloads.
    lives = weapons = body = shield = hud_element{0, 0, first_sprite, -1};
    logo = no_sprite;
    init_elements();
    init_menu_tree();
    selected_item = 0;
    key_delay = 0;
    intro_phase = 0;
}

hud::~hud() {
    free_elements();
}

void hud::init_elements() {
    lives = hud_element{0, 0, first_sprite, -1};
    weapons = hud_element{0, 0, no_sprite, -1};
    body = hud_element{0, 0, first_sprite, -1};
    shield = hud_element{0, 0, first_sprite, -1};
    menu = menuact = check = uncheck = slider = first_sprite;
    menu_xmin = menu_xmax = menu_ymin = menu_ymax = 0;
    menu_wallpaper = victory_wallpaper = lose_wallpaper = -1;
    logo.sprite = -1; // its frame and position stay until the block sets them again
    free_elements();
    backgrounds = new hud_piece[1];
    backgrounds[0] = hud_piece{no_sprite, 0, 0, along_top_from_left};
    background_capacity = 1;
    wallpapers = new sprite_ref[1];
    wallpapers[0] = no_sprite;
    wallpaper_capacity = 1;
    hud_flags = 0;
    hud_level = hud_level_count - 1;
    highscore_cursor = default_highscore_cursor;
    mouse = first_sprite;
    pointer_x = pointer_y = 0;
    length = cheat = no_sprite;
    code_length = -1;
    code_key_held = 0;
    control_short = control_long = control_short_act = control_long_act = no_sprite;
    control_xmin = control_ymin = control_ymax = 0;
    bindings_row = 0;
    capturing = 0;
    bindings_shown = 0;
    developer_logo = publisher_logo = no_sprite;
    intro_counter = 0;
}

void hud::free_elements() {
    delete[] backgrounds;
    delete[] wallpapers;
    backgrounds = nullptr;
    wallpapers = nullptr;
    background_capacity = wallpaper_capacity = 0;
}

int hud::wallpaper_count() const {
    return list_length(wallpapers);
}

int hud::background_count() const {
    return list_length(backgrounds);
}

const sprite_ref *hud::wallpaper(int index) const {
    return index >= 0 && index < wallpaper_count() ? &wallpapers[index] : nullptr;
}

// The pieces in list order, each stacked at its edge's cursor; the first piece at a corner also
// moves the cursor of the other edge that starts there, so pieces meeting at a corner do not
// overlap. Sizes are those of the (already scaled) frames; a missing frame measures 0 x 0.
void hud::place_backgrounds(const game &g) {
    // 64-bit cursors: one wide sprite placed many times may run far past the 32-bit range.
    const int64_t W = g.screen_width(), H = g.screen_height();
    int64_t top_left = 0, top_right = W, bottom_left = 0, bottom_right = W;
    int64_t left_top = 0, left_bottom = H, right_top = 0, right_bottom = H;
    for (int i = 0; backgrounds && backgrounds[i].look.sprite != -1; ++i) {
        hud_piece &p = backgrounds[i];
        int frame_w = 0, frame_h = 0;
        frame_size(g, p.look, &frame_w, &frame_h);
        const int64_t w = frame_w, h = frame_h;
        int64_t x = 0, y = 0;
        switch (p.placement) {
        case along_top_from_left:
            if (top_left == 0) left_top += h;
            x = top_left, y = 0, top_left += w;
            break;
        case along_top_from_right:
            if (top_right == W) right_top += h;
            top_right -= w, x = top_right, y = 0;
            break;
        case along_bottom_from_left:
            if (bottom_left == 0) left_bottom -= h;
            x = bottom_left, y = H - h, bottom_left += w;
            break;
        case along_bottom_from_right:
            if (bottom_right == W) right_bottom -= h;
            bottom_right -= w, x = bottom_right, y = H - h;
            break;
        case along_left_from_top:
            if (left_top == 0) top_left += w;
            x = 0, y = left_top, left_top += h;
            break;
        case along_left_from_bottom:
            if (left_bottom == H) bottom_left += w;
            left_bottom -= h, x = 0, y = left_bottom;
            break;
        case along_right_from_top:
            if (right_top == 0) top_right -= w;
            x = W - w, y = right_top, right_top += h;
            break;
        case along_right_from_bottom:
            if (right_bottom == H) bottom_right -= w;
            right_bottom -= h, x = W - w, y = right_bottom;
            break;
        }
        p.x = hud_coord(x);
        p.y = hud_coord(y);
    }
}

namespace {

// Reads "sprite name, frame" into ref; 0 (after the lookup's message) for an unknown name.
int read_sprite_ref(const game &g, pack_istream &in, char **error, sprite_ref &ref, char *name) {
    in.read_word(name, token_buffer_size);
    long frame = 0;
    in >> frame;
    const int index = g.find_sprite(name, error);
    if (index < 0) return 0;
    ref.sprite = index;
    ref.frame = clamp_int32(frame);
    return 1;
}

// x, y (scaled) and the background piece of an element, as the lives, body, shield and weapons
// keywords begin.
void read_element_place(const game &g, pack_istream &in, hud_element &e) {
    long x = 0, y = 0, background = 0;
    in >> x >> y >> background;
    e.x = scaled(x, g.scale);
    e.y = scaled(y, g.scale);
    e.background = clamp_int32(background);
}

// The colour word: a signed 32-bit hexadecimal number, "0x" allowed, saturated to the 32-bit
// range as a 32-bit strtol gives it; a word that is no number gives 0.
uint32_t read_colour(const char *word) {
    return uint32_t(clamp_int32(std::strtoll(word, nullptr, 16)));
}

} // namespace

int hud::load(game &g, pack_istream &in, char **error) {
    free_elements();
    init_elements();

    char word[token_buffer_size] = "", name[token_buffer_size] = "";
    struct sprite_keyword {
        const char *word;
        sprite_ref hud::*field;
    };
    static const sprite_keyword sprite_keywords[] = {
        {"menu", &hud::menu},
        {"menuact", &hud::menuact},
        {"check", &hud::check},
        {"uncheck", &hud::uncheck},
        {"slider", &hud::slider},
        {"mouse", &hud::mouse},
        {"length", &hud::length},
        {"cheat", &hud::cheat},
        {"control_short", &hud::control_short},
        {"control_short_act", &hud::control_short_act},
        {"control_long", &hud::control_long},
        {"control_long_act", &hud::control_long_act},
        {"developer_logo", &hud::developer_logo},
        {"publisher_logo", &hud::publisher_logo},
    };
    struct number_keyword {
        const char *word;
        int hud::*field;
        bool scaled;
    };
    static const number_keyword number_keywords[] = {
        {"menu_xmin", &hud::menu_xmin, true},
        {"menu_xmax", &hud::menu_xmax, true},
        {"menu_ymin", &hud::menu_ymin, true},
        {"menu_ymax", &hud::menu_ymax, true},
        {"menu_wallpaper", &hud::menu_wallpaper, false},
        {"victory_wallpaper", &hud::victory_wallpaper, false},
        {"lose_wallpaper", &hud::lose_wallpaper, false},
        {"control_xmin", &hud::control_xmin, true},
        {"control_ymin", &hud::control_ymin, true},
        {"control_ymax", &hud::control_ymax, true},
    };

    for (;;) {
        read_token(word, in);
        if (std::strcmp(word, "end_hud") == 0) break;
        if (word[0] == 0 && in.eof()) return append_error(error, "gamefile.txt ends inside start_hud.\n");

        bool known = false;
        for (const sprite_keyword &k : sprite_keywords) {
            if (std::strcmp(word, k.word) != 0) continue;
            if (!read_sprite_ref(g, in, error, this->*k.field, name)) return 0;
            known = true;
            break;
        }
        if (known) continue;
        for (const number_keyword &k : number_keywords) {
            if (std::strcmp(word, k.word) != 0) continue;
            long value = 0;
            in >> value;
            this->*k.field = k.scaled ? scaled(value, g.scale) : clamp_int32(value);
            known = true;
            break;
        }
        if (known) continue;

        if (std::strcmp(word, "logo") == 0) {
            in.read_word(name, token_buffer_size);
            long frame = 0, x = 0, y = 0;
            in >> frame >> x >> y;
            const int index = g.find_sprite(name, error);
            if (index < 0) return append_error(error, "Sprite %s for main logo does not exist.\n", name);
            logo = sprite_ref{index, clamp_int32(frame)};
            logo_x = scaled(x, g.scale);
            logo_y = scaled(y, g.scale);
        } else if (std::strcmp(word, "lives") == 0) {
            read_element_place(g, in, lives);
            if (!read_sprite_ref(g, in, error, lives.look, name)) return 0;
            in >> word;
            if (std::strstr(word, "horizontal")) hud_flags &= ~hud_lives_vertical;
            if (std::strstr(word, "vertical")) hud_flags |= hud_lives_vertical;
        } else if (std::strcmp(word, "body") == 0) {
            read_element_place(g, in, body);
            if (!read_sprite_ref(g, in, error, body.look, name)) return 0;
        } else if (std::strcmp(word, "shield") == 0) {
            read_element_place(g, in, shield);
            if (!read_sprite_ref(g, in, error, shield.look, name)) return 0;
        } else if (std::strcmp(word, "draw_menu_area") == 0) {
            hud_flags |= hud_draw_menu_area;
        } else if (std::strcmp(word, "highscore_cursor") == 0) {
            in >> word;
            highscore_cursor = read_colour(word);
        } else if (std::strcmp(word, "weapons") == 0) {
            read_element_place(g, in, weapons);
            in >> word;
            if (std::strstr(word, "horizontal")) hud_flags &= ~hud_weapons_vertical;
            if (std::strstr(word, "vertical")) hud_flags |= hud_weapons_vertical;
            if (std::strstr(word, "no_charge")) hud_flags &= ~hud_show_charge;
            if (std::strstr(word, "show_charge")) hud_flags |= hud_show_charge;
        } else if (std::strcmp(word, "wallpaper") == 0) {
            sprite_ref ref = no_sprite;
            if (!read_sprite_ref(g, in, error, ref, name)) return 0;
            list_append(wallpapers, wallpaper_capacity, ref, no_sprite);
        } else if (std::strcmp(word, "background") == 0) {
            char placement_word[token_buffer_size];
            in >> placement_word;
            hud_piece piece{no_sprite, 0, 0, along_top_from_left};
            if (!read_sprite_ref(g, in, error, piece.look, name)) return 0;
            if (parse_placement(placement_word, &piece.placement) != 0)
                return append_error(error, "Invalid hud part positioning: %s\n", placement_word);
            list_append(backgrounds, background_capacity, piece,
                        hud_piece{no_sprite, 0, 0, along_top_from_left});
        }
        // Any other word is skipped.
    }

    place_backgrounds(g);
    struct element_name {
        hud_element hud::*element;
        const char *name;
    };
    static const element_name elements[] = {
        {&hud::lives, "lives"}, {&hud::weapons, "weapons"}, {&hud::body, "body"}, {&hud::shield, "shield"}};
    const int pieces = background_count();
    for (const element_name &e : elements) {
        hud_element &element = this->*e.element;
        if (element.background < 0 || element.background >= pieces)
            return append_error(error, "No hud background defined for %s.\n", e.name);
        const hud_piece &piece = backgrounds[element.background];
        element.x = clamp_int32(int64_t(element.x) + piece.x);
        element.y = clamp_int32(int64_t(element.y) + piece.y);
    }
    return 1;
}

void hud::draw(game &g) {
    if (!g.current_screen) return;
    switch (g.transition.mode()) {
    case mode_intro:
        draw_intro(g);
        break;
    case mode_menu:
        if (code_length != -1)
            draw_cheat_text(g);
        else if (bindings_shown)
            draw_bindings(g);
        else
            draw_menu(g);
        break;
    case mode_playing:
        draw_ingame(g);
        break;
    case mode_end_screen:
        draw_end_screen(g);
        break;
    case mode_top_scores:
        draw_top_scores(g);
        break;
    default:
        break;
    }
}
