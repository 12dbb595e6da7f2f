// The in-play display over the playing field (background pieces, score, lives, weapon icons
// with their charge bars, body and shield bars, level progress), the intro logos, the end
// screen and the menus' pointer.
#include "game/hud.h"

#include "core/bitmap.h"
#include "game/charset.h"
#include "core/ptrlist.h"
#include "game/game.h"
#include "game/level.h"
#include "game/weapon.h"
#include "render/screen.h"

#include <cstdio>

namespace {

constexpr uint32_t bar_green = 0x80FF80, bar_yellow = 0xFFFF80, bar_red = 0xFF8080;
constexpr uint32_t shield_colour = 0xAAEBFF;
constexpr uint32_t strip_solid = 0xD0u << 24, strip_fill = 0x60u << 24, charge_rest = 0xA0u << 24;
constexpr int strip_width = 4;
constexpr int body_alpha = 160, shield_alpha = 208, progress_alpha = 176, icon_alpha = 32;
constexpr int charge_bar_height = 3, charge_bar_gap = 3, icon_gap = 9;

// value * 100 / limit, 0..100; 0 when the limit is not positive (nothing to measure against).
int percent_of(int64_t value, int64_t limit) {
    if (limit <= 0) return 0;
    const int64_t p = value * 100 / limit;
    return p < 0 ? 0 : p > 100 ? 100 : int(p);
}

// A strength bar: the sprite drawn partly solid from the bottom, and a 4-pixel strip beside it
// that fills from the bottom in the bar's colour.
void draw_strength(game &g, const hud_element &e, int percent, int alpha, uint32_t colour, bool strip_right) {
    const sprite *s = ref_sprite(g, e.look);
    if (!s) return;
    int w = 0, h = 0;
    frame_size(g, e.look, &w, &h);
    screen &out = *g.current_screen;
    out.draw_sprite_partial(e.x, e.y, s, e.look.frame, alpha, percent);
    const int strip_x = hud_coord(strip_right ? int64_t(e.x) + w - strip_width : e.x);
    const int empty = int(int64_t(100 - percent) * h / 100);
    out.fill_rect(strip_x, e.y, strip_width, h, colour | strip_solid);
    out.fill_rect(strip_x, hud_coord(int64_t(e.y) + empty), strip_width, h - empty, colour | strip_fill);
}

} // namespace

void hud::next_hud_level() {
    hud_level = hud_level >= 0 && hud_level < hud_level_count - 1 ? hud_level + 1 : 0;
}

void hud::draw_score(game &g) {
    const int W = g.screen_width();
    if (g.options.cheat_flags) {
        int w = 0, h = 0;
        if (frame_size(g, cheat, &w, &h)) draw_ref(g, cheat, (W - w) >> 1, 0);
        return;
    }
    char text[16];
    std::snprintf(text, sizeof text, "%.10d", int(g.player.score));
    g.font->draw_text(text, *g.current_screen, (W - g.font->text_width(text)) >> 1, 0, 0);
}

void hud::draw_weapon_icon(game &g, sprite_ref icon, int charge, int max_charge, int &x, int &y) {
    const sprite *s = ref_sprite(g, icon);
    if (!s) return;
    int iw = 0, ih = 0;
    frame_size(g, icon, &iw, &ih);
    screen &out = *g.current_screen;
    out.draw_sprite_translucent(x, y, s, icon.frame, icon_alpha);
    const bool vertical = (hud_flags & hud_weapons_vertical) != 0;
    // A type whose max charge is not positive has nothing to measure a limited charge against:
    // no bar is drawn for it.
    if (vertical && (hud_flags & hud_show_charge) && (charge == -2 || max_charge > 0)) {
        int length = iw;
        uint32_t colour = bar_green;
        if (charge != -2) {
            const int64_t l = int64_t(iw) * charge / max_charge;
            length = l < 0 ? 0 : l > iw ? iw : int(l);
            if (charge < max_charge >> 2)
                colour = bar_red;
            else if (charge < max_charge >> 1)
                colour = bar_yellow;
        }
        // In 64 bits, kept to the hud's range: the place is any number the block holds.
        const int bar_y = hud_coord(int64_t(y) + ih + charge_bar_gap);
        out.fill_rect(x, bar_y, length, charge_bar_height, colour);
        out.fill_rect(hud_coord(int64_t(x) + length), bar_y, iw - length, charge_bar_height,
                      colour | charge_rest);
    }
    if (vertical)
        y = hud_coord(int64_t(y) + ih + icon_gap);
    else
        x = hud_coord(int64_t(x) + iw + icon_gap);
}

void hud::draw_ingame(game &g) {
    const player &p = g.player;
    const int W = g.screen_width(), H = g.screen_height();
    if (hud_level >= 4)
        for (int i = 0; backgrounds && backgrounds[i].look.sprite != -1; ++i)
            draw_ref(g, backgrounds[i].look, backgrounds[i].x, backgrounds[i].y);
    draw_score(g);
    if (hud_level >= 1) {
        int w = 0, h = 0;
        if (frame_size(g, lives.look, &w, &h)) {
            const bool vertical = (hud_flags & hud_lives_vertical) != 0;
            // One sprite per life, as far as the screen reaches: a huge count costs no more.
            // Lives laid out from far off the screen's top-left start where they come into it.
            const int64_t step = vertical ? h + 1 : w + 1, start = vertical ? lives.y : lives.x;
            const int64_t first = start < -step ? (-start) / step - 1 : 0;
            for (int64_t i = first; i < p.lives; ++i) {
                const int64_t x = int64_t(lives.x) + (vertical ? 0 : i * step);
                const int64_t y = int64_t(lives.y) + (vertical ? i * step : 0);
                if (x >= W || y >= H) break;
                draw_ref(g, lives.look, hud_coord(x), hud_coord(y));
            }
        }
    }
    if (hud_level >= 3) draw_weapons(g);
    if (hud_level >= 2) {
        const int body_p = percent_of(p.body, p.max_body);
        const uint32_t colour = body_p <= 25 ? bar_red : body_p <= 50 ? bar_yellow : bar_green;
        draw_strength(g, body, body_p, body_alpha, colour, true);
        draw_strength(g, shield, percent_of(p.shield, p.max_shield), shield_alpha, shield_colour, false);
    }
    draw_progress(g);
}

void hud::draw_weapons(game &g) {
    const player &p = g.player;
    if (!p.weapons || !p.slot_flags) return;
    const int types = ptrlist_length(g.weapon_types);
    int x = weapons.x, y = weapons.y;
    for (int k = 0; p.weapons[k]; ++k) {
        const weapon &w = *p.weapons[k];
        if (!(p.slot_flags[k] & weapon_active) || w.type < 0 || w.type >= types) continue;
        const weapon_type &type = *g.weapon_types[w.type];
        if (type.hud_sprite == -1) continue;
        draw_weapon_icon(g, sprite_ref{type.hud_sprite, type.hud_sprite_phase}, w.charge, type.max_charge, x, y);
    }
}

// The level's progress, growing from the bottom, in the bottom-left corner. A level of length 0
// has no progress to show.
void hud::draw_progress(game &g) {
    int w = 0, h = 0;
    if (!frame_size(g, length, &w, &h)) return;
    if (g.current_level < 0 || g.current_level >= g.level_count()) return;
    const level &current = *g.levels[g.current_level];
    if (current.length <= 0) return;
    const int percent = percent_of(g.scroll_position >> 8, current.length);
    g.current_screen->draw_sprite_partial(2, g.screen_height() - h - 2, ref_sprite(g, length), length.frame,
                                          progress_alpha, percent);
}

void hud::draw_intro(game &g) {
    const int W = g.screen_width(), H = g.screen_height();
    g.current_screen->fill_rect(0, 0, W, H, 0);
    if (intro_phase != 1 && intro_phase != 2) return;
    const sprite_ref shown = intro_phase == 1 ? publisher_logo : developer_logo;
    if (++intro_counter == intro_logo_ticks)
        g.transition.switch_to(intro_phase == 1 ? mode_intro : mode_menu);
    int w = 0, h = 0;
    if (frame_size(g, shown, &w, &h)) draw_ref(g, shown, (W - w) >> 1, (H - h) >> 1);
}

void hud::draw_end_screen(game &g) {
    const int index = g.player.lives <= 0 ? lose_wallpaper : victory_wallpaper;
    if (const sprite_ref *w = wallpaper(index)) draw_ref(g, *w, 0, 0);
}

void hud::draw_pointer(game &g) {
    int w = 0, h = 0;
    if (frame_size(g, mouse, &w, &h)) draw_ref(g, mouse, pointer_x - (w >> 1), pointer_y - (h >> 1));
}
