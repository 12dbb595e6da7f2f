// The main menu: a fixed tree of 42 items, one list shown at a time in the screen's bottom-right
// corner (the siblings of the selected item), walked with the direction, fire and back keys and
// the pointer. Leaf items act at once on the options, the sound, the display or the game mode.
#include "game/hud.h"

#include "game/charset.h"
#include "game/game.h"
#include "game/platform.h"
#include "render/screen.h"
#include "sound/sound_engine.h"

namespace {

// The fixed description of one menu item. init_menu_tree copies parent and kind into the hud's own
// arrays, which the other functions here read, while the label is fetched from the table through
// menu_item_label. A row's position is its menu_item number, so rows and enumerators must be
// added, moved or removed together.
struct menu_item_entry {
    const char *label;
    int parent;
    int kind;
};

// The tree in item order; the order within each list is the order here.
constexpr menu_item_entry menu_tree[menu_item_count] = {
    {"NEW GAME", -1, item_plain},
    {"DIFFICULTY", -1, item_plain},
    {"TOP SCORES", -1, item_plain},
    {"OPTIONS", -1, item_plain},
    {"QUIT GAME", -1, item_plain},
    {"BEGINNER", item_difficulty, item_plain},
    {"EASY", item_difficulty, item_plain},
    {"NORMAL", item_difficulty, item_plain},
    {"MEDIUM", item_difficulty, item_plain},
    {"HARD", item_difficulty, item_plain},
    {"AUDIO OPTIONS", item_options, item_plain},
    {"VIDEO OPTIONS", item_options, item_plain},
    {"CONTROLS", item_options, item_plain},
    {"BACK", item_options, item_plain},
    {"VOLUME", item_audio_options, item_slider},
    {"MIXING FREQUENCY", item_audio_options, item_plain},
    {"MIXING QUALITY", item_audio_options, item_plain},
    {"STEREO", item_audio_options, item_checkbox},
    {"FLIP STEREO", item_audio_options, item_checkbox},
    {"BACK", item_audio_options, item_plain},
    {"11025 HZ", item_mixing_frequency, item_plain},
    {"22050 HZ", item_mixing_frequency, item_plain},
    {"44100 HZ", item_mixing_frequency, item_plain},
    {"8 BIT", item_mixing_quality, item_plain},
    {"16 BIT", item_mixing_quality, item_plain},
    {"RESOLUTION", item_video_options, item_plain},
    {"FINE SCROLL", item_video_options, item_checkbox},
    {"FULL SCREEN", item_video_options, item_checkbox},
    {"USE OPENGL", item_video_options, item_checkbox},
    {"DETAILS", item_video_options, item_plain},
    {"BACK", item_video_options, item_plain},
    {"400X300", item_resolution, item_plain},
    {"512X384", item_resolution, item_plain},
    {"640X480", item_resolution, item_plain},
    {"800X600", item_resolution, item_plain},
    {"BACK", item_resolution, item_plain},
    {"SMOKE", item_details, item_checkbox},
    {"FLAMES", item_details, item_checkbox},
    {"DEBRIS", item_details, item_checkbox},
    {"SHOCKWAVES", item_details, item_checkbox},
    {"PROJECTILES", item_details, item_checkbox},
    {"BACK", item_details, item_plain},
};

} // namespace

// An index outside the table gives an empty string, never null, so the result can be passed
// straight to text_width and draw_text.
const char *menu_item_label(int item) {
    return item >= 0 && item < menu_item_count ? menu_tree[item].label : "";
}

// Values start at 0 and mean nothing until sync_options copies the real settings in. Only the
// constructor calls this, not init_elements, so loading a new hud block leaves the tree and the
// selection alone.
void hud::init_menu_tree() {
    for (int i = 0; i < menu_item_count; ++i) {
        item_parent[i] = menu_tree[i].parent;
        item_state[i] = menu_item_state{menu_tree[i].kind, 0};
    }
}

namespace {

constexpr int menu_right_margin = 10; // pixels between the item boxes and the screen's right edge
constexpr int row_gap = 2;            // pixels between item boxes
constexpr int unselected_alpha = 160; // extra transparency of the marks of other items
// From silence to full volume is 256 / 8 = 32 key steps.
constexpr int volume_step = 8;
// The top of options.volume, which slider_value_of_volume maps to slider_full.
constexpr int full_volume = 256;

// The list on screen: the items sharing the selected item's parent, in item order.
struct shown_list {
    // Room for the whole tree, so list_of can append without a bounds check; entries from count on
    // are not set.
    int items[menu_item_count];
    int count = 0;
};

// The list is worked out afresh from selected_item on each call, so moving the selection to
// another parent is all it takes to open or close a list. An index out of range counts as item 0,
// which gives the top-level list; the result therefore holds at least one item.
shown_list list_of(const hud &h) {
    shown_list list;
    const int s = h.selected_item >= 0 && h.selected_item < menu_item_count ? h.selected_item : 0;
    for (int i = 0; i < menu_item_count; ++i)
        if (h.item_parent[i] == h.item_parent[s]) list.items[list.count++] = i;
    return list;
}

// Where the shown list stands: boxes mw x mh at x0, the first row's top at y0.
struct menu_geometry {
    int x0, y0, mw, mh;
    int row_top(int k) const { return y0 + (mh + row_gap) * k; }
};

// Drawing and hit testing both use this, so a row is hit where it is drawn. Boxes are measured by
// the unselected look alone. On a 640x480 screen with 200x30 boxes and 5 items, x0 = 640 - 200 -
// 10 = 430 and y0 = 480 - 32 * 5 = 320; the last row starts at 448 and ends 2 pixels above the
// bottom.
menu_geometry geometry_of(const hud &h, const game &g, int count) {
    int mw = 0, mh = 0;
    frame_size(g, h.menu, &mw, &mh);
    return menu_geometry{g.screen_width() - mw - menu_right_margin,
                         g.screen_height() - (mh + row_gap) * count, mw, mh};
}

int flip(int value) {
    return value ? 0 : 1;
}

// Tells items that open a list from leaves that act; menu_navigate asks this before it calls
// menu_action.
int has_children(const hud &h, int item) {
    for (int i = 0; i < menu_item_count; ++i)
        if (h.item_parent[i] == item) return 1;
    return 0;
}

// The item of a setting's current value inside a list, or -1 when the value is none of them.
int item_of_value(int value, const int *values, int count, int first_item) {
    for (int k = 0; k < count; ++k)
        if (values[k] == value) return first_item + k;
    return -1;
}

// Scales 0..256 to 0..65535: 128 gives 128 * 65535 >> 8 = 32767 and 256 gives 65535. The product
// is made in 64 bits and the result clamped, so a volume outside the range still yields a valid
// slider value.
int slider_value_of_volume(int volume) {
    const int64_t v = int64_t(volume) * slider_full >> 8;
    return v < 0 ? 0 : v > slider_full ? slider_full : int(v);
}

} // namespace

void hud::menu_key(game &g, int direction) {
    switch (g.transition.mode()) {
    case mode_menu:
        if (bindings_shown)
            bindings_navigate(g, direction);
        else
            menu_navigate(g, direction);
        break;
    case mode_top_scores:
        name_entry_key(g, direction);
        break;
    default:
        break;
    }
}

// One step of key or click input. Except for the leaf actions in menu_action, everything happens
// by changing selected_item, and the list shown follows from that.
void hud::menu_navigate(game &g, int direction) {
    // The delay counts calls, not time: after a step sets it to 10, the next nine calls return
    // here and the tenth acts. With the delay at 0 the call acts at once, which is what
    // clear_key_delay is for.
    if (--key_delay > 0) return;
    key_delay = key_repeat_ticks;
    if (selected_item < 0 || selected_item >= menu_item_count) selected_item = item_new_game;
    const int s = selected_item, p = item_parent[s];
    options &o = g.options;

    switch (direction) {
    case menu_up:
        // Siblings are found by comparing parents. At the first item of a list the search finds
        // nothing and the selection stays, without wrapping round; menu_down does the same at the
        // last item.
        for (int i = s - 1; i >= 0; --i)
            if (item_parent[i] == p) {
                selected_item = i;
                break;
            }
        break;
    case menu_down:
        for (int i = s + 1; i < menu_item_count; ++i)
            if (item_parent[i] == p) {
                selected_item = i;
                break;
            }
        break;
    case menu_left:
    case menu_right:
        // Left and right only serve the volume slider. The step stops at the ends: 5 goes down to
        // 0, and 250 goes up to 256.
        if (s != item_volume) break;
        if (direction == menu_left && o.volume >= 1)
            o.volume = o.volume - volume_step < 0 ? 0 : o.volume - volume_step;
        if (direction == menu_right && o.volume <= full_volume - 1)
            o.volume = o.volume + volume_step > full_volume ? full_volume : o.volume + volume_step;
        if (g.sound) g.sound->mixer.master_volume = o.volume;
        item_state[item_volume].value = slider_value_of_volume(o.volume);
        break;
    case menu_select:
        // Opening a list puts the cursor on the setting's current value where there is one:
        // difficulty 2 selects NORMAL. If the value matches no item, first becomes s or stays -1,
        // and the cursor does not move, so that list stays closed.
        if (has_children(*this, s)) {
            static const int frequencies[] = {11025, 22050, 44100};
            int first = -1;
            switch (s) {
            case item_difficulty:
                first =
                    o.difficulty >= 0 && o.difficulty < difficulty_count ? item_beginner + o.difficulty : s;
                break;
            case item_mixing_frequency:
                first = item_of_value(o.mix_freq, frequencies, 3, item_11025_hz);
                break;
            case item_mixing_quality:
                first = o.mix_quality == 0 ? item_8_bit : o.mix_quality == 1 ? item_16_bit : s;
                break;
            case item_resolution:
                first =
                    o.resolution >= 0 && o.resolution < resolution_count ? item_400x300 + o.resolution : s;
                break;
            default:
                // Lists without a current value open at their first child in item order.
                for (int i = 0; i < menu_item_count && first < 0; ++i)
                    if (item_parent[i] == s) first = i;
                break;
            }
            selected_item = first < 0 ? s : first;
        } else {
            menu_action(g);
            // After a plain leaf has acted, the cursor returns to its parent: choosing 22050 HZ
            // goes back to MIXING FREQUENCY, and a BACK item does nothing but this step.
            // Checkboxes and the slider keep the cursor so they can be changed again, and
            // top-level items have no parent to return to.
            const int now = selected_item;
            if (item_state[now].kind == item_plain && item_parent[now] != -1)
                selected_item = item_parent[now];
        }
        break;
    case menu_back:
        if (p != -1) selected_item = p;
        break;
    default:
        break;
    }
}

// Carries out the selected leaf but does not itself move the cursor; menu_navigate does that
// afterwards.
void hud::menu_action(game &g) {
    options &o = g.options;
    const int s = selected_item;
    // The index falls back to 0 only so that the reference is valid; an s out of range matches no
    // case below.
    menu_item_state &state = item_state[s >= 0 && s < menu_item_count ? s : 0];
    switch (s) {
    case item_new_game:
        g.transition.switch_to(mode_playing);
        break;
    case item_top_scores:
        g.transition.switch_to(mode_top_scores);
        break;
    case item_quit_game:
        g.transition.switch_to(mode_quit);
        break;
    case item_beginner:
    case item_easy:
    case item_normal:
    case item_medium:
    case item_hard:
        o.difficulty = s - item_beginner;
        break;
    case item_controls:
        // The mode stays mode_menu. This flag alone makes draw, menu_key, menu_mouse and item_hit
        // turn to the key bindings screen.
        bindings_shown = 1;
        bindings_row = 0;
        break;
    case item_stereo:
        // The new setting is stored before setup_sound is called, because that call is given no
        // arguments.
        state.value = o.stereo = flip(o.stereo);
        g.setup_sound();
        break;
    case item_flip_stereo:
        state.value = o.swap_stereo = flip(o.swap_stereo);
        g.setup_sound();
        break;
    case item_11025_hz:
    case item_22050_hz:
    case item_44100_hz: {
        static const int frequencies[] = {11025, 22050, 44100};
        o.mix_freq = frequencies[s - item_11025_hz];
        g.setup_sound();
        break;
    }
    case item_8_bit:
    case item_16_bit:
        o.mix_quality = s - item_8_bit;
        g.setup_sound();
        break;
    case item_fine_scroll:
        state.value = o.smooth_scroll = flip(o.smooth_scroll);
        break;
    case item_full_screen:
        state.value = o.full_screen = flip(o.full_screen);
        switch_full_screen(o.full_screen);
        break;
    case item_use_opengl:
        state.value = o.hardware_render = flip(o.hardware_render);
        switch_hardware_render(o.hardware_render);
        break;
    case item_400x300:
    case item_512x384:
    case item_640x480:
    case item_800x600:
        // Everything is scaled at load time, so the new size goes through the loading screen,
        // also when it is the current one.
        o.resolution = s - item_400x300;
        // The four resolution items must keep the order of resolution_scales. The scale is set
        // before the loading mode is requested, as hud::load multiplies the block's positions by
        // it.
        g.scale = resolution_scales[o.resolution];
        g.transition.switch_to(mode_loading);
        break;
    case item_smoke:
        o.detail_flags ^= detail_smoke;
        break;
    case item_flames:
        // Flames can be switched only while debris is on. Switching debris off below also clears
        // flames, and switching debris on again leaves them off.
        if (o.detail_flags & detail_debris) o.detail_flags ^= detail_flames;
        break;
    case item_debris:
        o.detail_flags ^= detail_debris;
        if (!(o.detail_flags & detail_debris)) o.detail_flags &= ~detail_flames;
        break;
    case item_shockwaves:
        o.detail_flags ^= detail_shockwave;
        break;
    case item_projectiles:
        o.detail_flags ^= detail_projectiles;
        break;
    default:
        break; // BACK items and items with children
    }
    // The detail cases change only the flag bits, and one change can affect two checkboxes, so the
    // item values are derived again from the flags.
    if (s >= item_smoke && s <= item_projectiles) sync_options(g);
}

// The options are the master copy and item_state is what the menu draws. draw_menu calls this
// every time, so an option changed elsewhere shows up in the next drawing.
void hud::sync_options(game &g) {
    const options &o = g.options;
    if (g.sound) g.sound->mixer.master_volume = o.volume;
    item_state[item_volume].value = slider_value_of_volume(o.volume);
    item_state[item_stereo].value = o.stereo ? 1 : 0;
    item_state[item_flip_stereo].value = o.swap_stereo ? 1 : 0;
    item_state[item_fine_scroll].value = o.smooth_scroll ? 1 : 0;
    item_state[item_full_screen].value = o.full_screen ? 1 : 0;
    item_state[item_use_opengl].value = o.hardware_render ? 1 : 0;
    // In the order of the items from item_smoke on, since entry k sets the checkbox item_smoke +
    // k.
    const int details[] = {detail_smoke, detail_flames, detail_debris, detail_shockwave, detail_projectiles};
    for (int k = 0; k < 5; ++k) item_state[item_smoke + k].value = (o.detail_flags & details[k]) ? 1 : 0;
}

// The gap between two boxes belongs to no row. If the box frame cannot be drawn, mh is 0 and no
// row can be hit.
int hud::item_hit(game &g, int x, int y) {
    if (bindings_shown) return bindings_row_hit(g, x, y);
    const shown_list list = list_of(*this);
    const menu_geometry m = geometry_of(*this, g, list.count);
    if (x < m.x0 || x > m.x0 + m.mw) return -1;
    for (int k = 0; k < list.count; ++k) {
        const int top = m.row_top(k);
        if (y >= top && y < top + m.mh) return list.items[k];
    }
    return -1;
}

// Only x is looked at; menu_mouse has already checked that the pointer is on the selected row.
// With the text area from 210 to 310 on screen, x = 260 gives (50 << 16) / 100 = 32768.
int hud::slider_hit(game &g, int x) {
    const shown_list list = list_of(*this);
    const menu_geometry m = geometry_of(*this, g, list.count);
    const int64_t left = int64_t(m.x0) + menu_xmin, right = int64_t(m.x0) + menu_xmax;
    // A reversed text area puts left beyond right, so every x is turned away. Equal limits need
    // their own test, as they would divide by zero.
    if (x < left || x > right || menu_xmax == menu_xmin) return -1;
    const int64_t v = ((int64_t(x) - left) << 16) / (int64_t(menu_xmax) - menu_xmin);
    return v > slider_full + 1 ? slider_full + 1 : int(v);
}

void hud::menu_click(game &g, int x, int y) {
    const int v = selected_item == item_volume ? slider_hit(g, x) : -1;
    if (v >= 0) {
        // No key delay: dragging with the button held changes the volume every frame.
        g.options.volume = v >> 8;
        if (g.sound) g.sound->mixer.master_volume = g.options.volume;
        item_state[item_volume].value = v;
        return;
    }
    (void)y;
    // Elsewhere a click counts as the select key, key delay included, so a held button does not
    // act on every call.
    menu_navigate(g, menu_select);
}

int hud::pointer_moved(int x, int y) {
    // The comparison has to come before the new position is stored.
    const int moved = pointer_seen && (x != pointer_x || y != pointer_y);
    pointer_x = x;
    pointer_y = y;
    pointer_seen = 1;
    return moved;
}

void hud::menu_mouse(game &g, int x, int y, int button) {
    if (code_length != -1) return; // the code entry box hides the menu: its items take no clicks
    if (bindings_shown) {
        bindings_mouse(g, x, y, button);
        return;
    }
    // The item under the pointer is selected only when the pointer moves, so a resting pointer
    // does not undo a choice made with the keys. This runs before the button test, so a press that
    // arrives with a move acts on the new row.
    if (pointer_moved(x, y)) {
        const int item = item_hit(g, x, y);
        if (item != -1 && item != selected_item) selected_item = item;
    }
    if (button && item_hit(g, x, y) == selected_item && selected_item != -1) menu_click(g, x, y);
}

void hud::fill_text_area(game &g, int x0, int top) {
    constexpr uint32_t menu_area_colour = 0x80FF0000; // red, half transparent
    // The last two sizes are width and height, taken as maximum minus minimum: limits 10 and 110
    // at x0 = 430 fill 100 pixels from 440.
    g.current_screen->fill_rect(hud_coord(int64_t(x0) + menu_xmin), hud_coord(int64_t(top) + menu_ymin),
                                hud_coord(int64_t(menu_xmax) - menu_xmin),
                                hud_coord(int64_t(menu_ymax) - menu_ymin), menu_area_colour);
}

void hud::draw_menu_background(game &g) {
    // A menu_wallpaper of -1 leaves out the victory wallpaper here too.
    if (menu_wallpaper != -1) {
        // No game under way (lives below 0): the menu's wallpaper. The top scores after a game,
        // won or lost, stand over the victory wallpaper.
        const int index = g.player.lives < 0 ? menu_wallpaper : victory_wallpaper;
        if (const sprite_ref *w = wallpaper(index)) draw_ref(g, *w, 0, 0);
    }
    if (g.transition.mode() == mode_menu && !bindings_shown && logo.sprite != -1)
        draw_ref(g, logo, logo_x, logo_y);
}

// Each row is painted from back to front: box, mark or slider, the optional red area, then the
// label. The pointer comes after all rows so that none covers it.
void hud::draw_menu(game &g) {
    sync_options(g);
    draw_menu_background(g);
    screen &out = *g.current_screen;
    const shown_list list = list_of(*this);
    const menu_geometry m = geometry_of(*this, g, list.count);
    const int text_h = g.font->height();
    for (int k = 0; k < list.count; ++k) {
        const int item = list.items[k], top = m.row_top(k);
        const bool selected = item == selected_item;
        const int alpha = selected ? 0 : unselected_alpha;
        draw_ref(g, selected ? menuact : menu, m.x0, top);
        const menu_item_state &state = item_state[item];
        if (state.kind == item_checkbox) {
            const sprite_ref mark = state.value ? check : uncheck;
            int w = 0, h = 0;
            // The mark is centred between menu_ymin and menu_ymax: with 4, 28 and a height of 16
            // it starts (32 - 16) >> 1 = 8 below the box's top.
            if (frame_size(g, mark, &w, &h))
                out.draw_sprite_translucent(hud_coord(int64_t(m.x0) + menu_xmin),
                                            hud_coord(top + ((int64_t(menu_ymin) + menu_ymax - h) >> 1)),
                                            ref_sprite(g, mark), mark.frame, alpha);
        } else if (state.kind == item_slider) {
            int sw = 0, sh = 0;
            // A drawable frame has pixels, so sw is not zero in the divisions below.
            if (frame_size(g, slider, &sw, &sh)) {
                const int value = state.value < 0 ? 0 : state.value > slider_full ? slider_full : state.value;
                // Only whole segments count: a width of 100, value 49151 and 10-pixel segments
                // give 74 / 10 = 7.
                const int64_t segments = ((int64_t(menu_xmax) - menu_xmin) * value >> 16) / sw;
                // Only the segments that can reach the frame are drawn: a text area given far
                // wider than the screen must not cost a draw call per invisible segment.
                const int64_t start = int64_t(m.x0) + menu_xmin;
                // One segment of margin is kept on the left: start = -95 with 10-pixel segments
                // gives 9 - 1 = 8. A start just off the screen can give -1, which the loop raises
                // to 0.
                const int64_t first = start < 0 ? -start / sw - 1 : 0;
                const int64_t last = (int64_t(g.screen_width()) - start) / sw + 1;
                for (int64_t j = first < 0 ? 0 : first; j < segments && j <= last; ++j)
                    out.draw_sprite_translucent(hud_coord(start + j * sw),
                                                hud_coord(int64_t(top) + menu_ymax - sh),
                                                ref_sprite(g, slider), slider.frame, alpha);
            }
        }
        if (hud_flags & hud_draw_menu_area) fill_text_area(g, m.x0, top);
        const char *label = menu_item_label(item);
        g.font->draw_text(label, out,
                          hud_coord(m.x0 + hud_mid(menu_xmin, menu_xmax) - (g.font->text_width(label) >> 1)),
                          hud_coord(top + hud_mid(menu_ymin, menu_ymax) - (text_h >> 1)), 0);
    }
    draw_pointer(g);
}
