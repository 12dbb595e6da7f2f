// The heads-up display and menu record: the layout of the in-play display (lives, weapons, body,
// shield and the background pieces along the screen edges), the look of the menus (item boxes,
// marks, slider, text area, wallpapers, logos, pointer, the key bindings screen's boxes), and the
// state of the menu tree, the code entry box, the key bindings screen, the intro and the
// top-scores name entry. The game object owns one; it survives every reload of the game data.
//
// Its looks come from the start_hud block of gamefile.txt (hud.cpp). Drawing and input live in
// hud_play.cpp (in-play display, intro, end screen, pointer), hud_menu.cpp (the menu tree) and
// hud_screens.cpp (top scores, name entry, key bindings screen, code entry box).
//
// Every sprite reference is drawn only through the checked phase accessor: a reference to no
// sprite, or to a frame its sprite does not have, draws nothing and measures 0 x 0.
#pragma once

#include <cstdint>

struct bitmap;
struct game;
struct player;
struct sprite;
class pack_istream;

constexpr int code_text_size = 16; // at most 14 typed characters, a blank cursor and the zero
constexpr int code_text_max = code_text_size - 2;
constexpr int hud_level_count = 5; // hud_level 0..4
constexpr int menu_item_count = 42;
constexpr int key_repeat_ticks = 10;   // a held menu key acts every 10 ticks
constexpr int code_entered_ticks = 20; // after Return in the code entry box
constexpr int intro_logo_ticks = 120;  // each intro logo is requested away after 120 ticks

// hud_flags bits.
constexpr uint32_t hud_lives_vertical = 1u << 0;
constexpr uint32_t hud_weapons_vertical = 1u << 1;
constexpr uint32_t hud_show_charge = 1u << 2;
constexpr uint32_t hud_draw_menu_area = 1u << 31;

// Menu directions, from the input actions: the four direction bindings, fire (and Return) and
// the back key.
enum menu_direction {
    menu_up = 0,
    menu_down = 1,
    menu_left = 2,
    menu_right = 3,
    menu_select = 4,
    menu_back = 5
};

// The 42 items of the menu tree, numbered by their place in the table of hud_menu.cpp, which is
// also their order within each list.
enum menu_item {
    item_new_game = 0,
    item_difficulty,
    item_top_scores,
    item_options,
    item_quit_game,
    item_beginner, // 5
    item_easy,
    item_normal,
    item_medium,
    item_hard,
    item_audio_options, // 10
    item_video_options,
    item_controls,
    item_options_back,
    item_volume, // 14
    item_mixing_frequency,
    item_mixing_quality,
    item_stereo,
    item_flip_stereo,
    item_audio_back,
    item_11025_hz, // 20
    item_22050_hz,
    item_44100_hz,
    item_8_bit, // 23
    item_16_bit,
    item_resolution, // 25
    item_fine_scroll,
    item_full_screen,
    item_use_opengl,
    item_details,
    item_video_back,
    item_400x300, // 31
    item_512x384,
    item_640x480,
    item_800x600,
    item_resolution_back,
    item_smoke, // 36
    item_flames,
    item_debris,
    item_shockwaves,
    item_projectiles,
    item_details_back, // 41
};
static_assert(item_details_back + 1 == menu_item_count, "the tree has 42 items");

enum menu_item_kind { item_plain = 0, item_checkbox = 1, item_slider = 2 };
constexpr int slider_full = 65535; // the slider value of full volume

// The built-in label of a menu item ("" outside 0..41).
const char *menu_item_label(int item);

// The row of the BACK button on the key bindings screen (rows 0..7 are the bindings).
constexpr int bindings_back_row = 8;

// A picture: a sprite index into the game's sprite list (-1 none) and a frame of it.
struct sprite_ref {
    int sprite;
    int frame;
};

// A part of the in-play display, placed relative to a background piece. x and y are offsets
// from the piece's top-left corner while the block is read, screen positions after end_hud.
struct hud_element {
    int x, y;
    sprite_ref look; // unused by the weapons element
    int background;  // index into backgrounds, -1 none
};

// Where a background piece is stacked: along which edge and from which of its ends.
enum hud_placement {
    along_top_from_left,
    along_top_from_right,
    along_bottom_from_left,
    along_bottom_from_right,
    along_left_from_top,
    along_left_from_bottom,
    along_right_from_top,
    along_right_from_bottom,
};

// A background piece of the in-play display, placed along the screen edges at end_hud.
struct hud_piece {
    sprite_ref look;
    int x, y;
    int placement; // hud_placement, from the placement word
};

struct menu_item_state {
    int kind;  // menu_item_kind
    int value; // checkbox 0/1, slider 0..65535
};

// Positions computed from the block's numbers, which are taken as read: summed in 64 bits, then
// brought into a range far beyond any frame that every renderer clips without overflow.
constexpr int64_t hud_coord_limit = int64_t(1) << 28;
inline int hud_coord(int64_t v) {
    return v < -hud_coord_limit ? int(-hud_coord_limit) : v > hud_coord_limit ? int(hud_coord_limit) : int(v);
}
// The middle of two block numbers, (a + b) >> 1, without overflow.
inline int64_t hud_mid(int a, int b) {
    return (int64_t(a) + b) >> 1;
}

// The frame a reference names when it can be drawn: the sprite exists and has that frame with
// pixels. Null otherwise; every size the hud reads comes through these.
const bitmap *ref_frame(const game &g, sprite_ref ref);
const sprite *ref_sprite(const game &g, sprite_ref ref); // null when ref_frame is
// The frame's size into *w, *h (0 x 0 for a reference that cannot be drawn); 1 when drawable.
int frame_size(const game &g, sprite_ref ref, int *w, int *h);
// screen::draw_sprite of the reference at x, y with subpixel 0, when it can be drawn.
void draw_ref(game &g, sprite_ref ref, int x, int y);

struct hud {
    player *owner = nullptr; // the game's player (set by game::init_game_data)
    hud_element lives;
    hud_element weapons;
    hud_element body;
    hud_element shield;
    sprite_ref menu;                                       // the box of a menu item
    sprite_ref menuact;                                    // the box of the selected menu item
    sprite_ref check;                                      // the mark of a checkbox that is on
    sprite_ref uncheck;                                    // the mark of a checkbox that is off
    sprite_ref slider;                                     // one segment of the volume slider
    int menu_xmin, menu_xmax, menu_ymin, menu_ymax;        // text area inside an item box
    int menu_wallpaper, victory_wallpaper, lose_wallpaper; // indices into wallpapers, -1 none
    sprite_ref logo;                                       // the main logo on the menu, at logo_x, logo_y
    int logo_x = 0, logo_y = 0;
    hud_piece *backgrounds = nullptr; // owned; ends with an entry whose sprite is -1
    sprite_ref *wallpapers = nullptr; // owned; ends with an entry whose sprite is -1
    uint32_t hud_flags;
    int hud_level;                    // how much of the in-play display is drawn, 0..4
    int item_parent[menu_item_count]; // parent item, -1 at the top level
    menu_item_state item_state[menu_item_count];
    int selected_item = 0;               // the item under the cursor
    int key_delay = 0;                   // ticks until menu keys act again
    int name_cursor = 0;                 // letter being edited on the top-scores screen, 0..3
    uint32_t highscore_cursor;           // colour of the name entry and code entry cursors
    sprite_ref mouse;                    // the menus' pointer
    int pointer_x, pointer_y;            // last pointer position seen on the menu screens
    int pointer_seen = 0;                // the menu screens have seen it since the mode began
    sprite_ref length;                   // the level progress bar
    sprite_ref cheat;                    // drawn instead of the score while a cheat is active
    char code_text[code_text_size] = {}; // the code entry box's text and its blank cursor
    int code_length;                     // typed characters; -1 while the box is closed
    int code_key_held = 0;               // the c that opened the box is still down
    sprite_ref control_short, control_long, control_short_act, control_long_act;
    int control_xmin, control_ymin, control_ymax; // text placement inside those boxes
    int bindings_row;                             // selected row: 0..7 a binding, 8 BACK, -1 none
    int capturing;                                // the key bindings screen waits for a key
    int bindings_shown;                           // the key bindings screen replaces the menu
    sprite_ref developer_logo, publisher_logo;    // the intro logos
    int intro_phase = 0; // 0 not shown yet, 1 publisher logo, 2 developer logo, 3 over
    int intro_counter;   // ticks the current logo has been shown

    hud();
    ~hud();
    hud(const hud &) = delete;
    hud &operator=(const hud &) = delete;

    // hud.cpp: the record, its loader and the drawing by mode.
    void init_elements(); // the looks' defaults and two empty lists (the menu state is kept)
    void free_elements();
    // Reads the block after start_hud up to end_hud; 1, or 0 after appending to the error text.
    int load(game &g, pack_istream &in, char **error);
    void draw(game &g); // the screen of the current mode
    int wallpaper_count() const;
    int background_count() const;
    const sprite_ref *wallpaper(int index) const; // null for an index that names no wallpaper

    // hud_play.cpp: the in-play display, the intro, the end screen and the pointer.
    void draw_ingame(game &g);
    void draw_score(game &g);
    void draw_intro(game &g);
    void draw_end_screen(game &g);
    void draw_pointer(game &g);
    // One weapon icon at (x, y) with its charge bar (charge -2 unlimited), then x or y moves on
    // to the next icon's place.
    void draw_weapon_icon(game &g, sprite_ref icon, int charge, int max_charge, int &x, int &y);
    void draw_weapons(game &g);  // the icons of the player's active weapons
    void draw_progress(game &g); // the level progress bar
    void next_hud_level();       // 4 -> 0 -> 1 -> ... -> 4

    // hud_menu.cpp: the menu tree.
    void init_menu_tree();
    void menu_navigate(game &g, int direction);
    void menu_action(game &g);
    void menu_key(game &g, int direction); // routes by mode and screen
    void menu_mouse(game &g, int x, int y, int button);
    // Whether (x, y) is a move of the pointer on the menu screens; it is kept as the last
    // position. The first position after the mode began is where the pointer rests, wherever the
    // game left it: it moved only when the player moves it from there.
    int pointer_moved(int x, int y);
    int item_hit(game &g, int x, int y); // menu item or bindings row under a point, -1 none
    int slider_hit(game &g, int x);      // 0..65536, -1 outside the slider
    void menu_click(game &g, int x, int y);
    void clear_key_delay() { key_delay = 0; }
    void sync_options(game &g);
    void draw_menu(game &g);
    void draw_menu_background(game &g);

    // hud_screens.cpp: top scores and name entry, the key bindings screen, the code entry box.
    void draw_top_scores(game &g);
    void draw_bindings(game &g);
    void draw_cheat_text(game &g);
    void name_entry_key(game &g, int direction);
    void bindings_navigate(game &g, int direction);
    void key_capture(game &g, int key_index);      // a key-press event's key_index, 0..59
    void cheat_text_input(game &g, int character); // capitals and blank; 10 Return, 8 BackSpace

    // The platform's key-press events and the letter c, in one place for both platforms.
    // The letter c as the frame tick polls it (down or not). Down on the menu with the box closed
    // opens the box; while that press is held its own key-press events (which may be taken after
    // the poll) are not typed into the box.
    void code_key(game &g, int down);
    // Opens the code entry box (mode 3, box closed): the text is one blank, no letter typed.
    void open_code_entry(game &g);
    // A typed character for the code entry box (mode 3, box open): letters (either case, passed
    // on as capitals), the blank, 10 for Return and 8 for BackSpace; anything else is dropped.
    void code_entry_character(game &g, int character);
    // A pressed key's key_index for the key bindings screen (mode 3 while it is shown); -1 or
    // any value outside 0..59 is dropped.
    void capture_key_event(game &g, int key_index);

  private:
    int background_capacity = 0; // entries allocated for backgrounds
    int wallpaper_capacity = 0;  // entries allocated for wallpapers
    void place_backgrounds(const game &g);
    int bindings_row_hit(game &g, int x, int y); // key bindings screen: row 0..8 under a point, -1
    void bindings_mouse(game &g, int x, int y, int button);
    void fill_text_area(game &g, int x0, int top); // the text area of a box at x0, top, in red
};
