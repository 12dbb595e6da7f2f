// The demo's looks read from its packs; see demo_looks.h.
#include "tests/e2e/demo_looks.h"

#include "core/error_text.h"
#include "core/ptrlist.h"
#include "game/animation.h"
#include "game/attack_wave.h"
#include "game/bigboss.h"
#include "game/bonus.h"
#include "game/enemy.h"
#include "game/game.h"
#include "game/level.h"
#include "tests/support/pool_accounting.h"

#include <cstdlib>
#include <map>

namespace {

constexpr int screen_w = demo_screen_w, screen_h = demo_screen_h;

} // namespace

picture unpack(const sprite *s, int phase) {
    picture out;
    const bitmap *b = sprite_phase(s, phase);
    if (!b) return out;
    out.w = b->width;
    out.h = b->height;
    out.px.resize(size_t(out.w) * out.h);
    b->unpack_runs(out.px.data());
    return out;
}

namespace {

// How far a pixel drawn through OpenGL may lie outside the colours of the picture's neighbourhood
// at its place, in each channel.
constexpr int tolerance = 12;

// The rows a plain image may stand higher through OpenGL than where the software renderer puts it
// (one, and two for a phase of odd height).
constexpr int rows_higher = 2;

// Whether colour c lies within the neighbourhood ranges of picture pixel i, widened by tolerance,
// and for a pixel not wholly opaque by as much as what lies under it can show through.
bool within(const picture &p, size_t i, uint32_t c) {
    const int allowed = tolerance + int(p.px[i] >> 24);
    for (int k = 0; k < 24; k += 8) {
        const int v = int(c >> k) & 255;
        if (v < int(p.low[i] >> k & 255) - allowed || v > int(p.high[i] >> k & 255) + allowed) return false;
    }
    return true;
}

// The share of the picture's solid pixels that the screenshot shows with its top-left corner at
// (left, top), not a row higher or lower.
double shown_in_place(const screenshot &shot, const picture &p, int left, int top) {
    size_t opaque = 0, same = 0;
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x) {
            const size_t i = size_t(y) * p.w + x;
            if (!p.solid(i)) continue;
            ++opaque;
            const int sx = left + x, sy = top + y;
            same +=
                sx >= 0 && sy >= 0 && sx < shot.width && sy < shot.height && within(p, i, shot.at(sx, sy));
        }
    return opaque ? double(same) / double(opaque) : 0;
}

} // namespace

void picture::find_ranges() {
    low.assign(px.size(), 0);
    high.assign(px.size(), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint32_t lo = 0xFFFFFF, hi = 0;
            for (int yy = y - 1; yy <= y + 1; ++yy)
                for (int xx = x - 1; xx <= x + 1; ++xx) {
                    if (xx < 0 || yy < 0 || xx >= w || yy >= h) continue;
                    const uint32_t c = px[size_t(yy) * w + xx];
                    if (c >> 24 == 0xFF) continue; // wholly transparent
                    for (int k = 0; k < 24; k += 8) {
                        const uint32_t v = c >> k & 255, m = 255u << k;
                        if (v < (lo >> k & 255)) lo = (lo & ~m) | v << k;
                        if (v > (hi >> k & 255)) hi = (hi & ~m) | v << k;
                    }
                }
            low[size_t(y) * w + x] = lo;
            high[size_t(y) * w + x] = hi;
        }
}

double shown_at(const screenshot &shot, const picture &p, int left, int top) {
    if (p.low.size() != p.px.size()) {
        picture ranged = p;
        ranged.find_ranges();
        return shown_at(shot, ranged, left, top);
    }
    double best = 0;
    for (int up = 0; up <= rows_higher; ++up) {
        const double share = shown_in_place(shot, p, left, top - up);
        best = share > best ? share : best;
    }
    return best;
}

bool shown_anywhere(const screenshot &shot, const picture &p) {
    if (p.low.size() != p.px.size()) {
        picture ranged = p;
        ranged.find_ranges();
        return shown_anywhere(shot, ranged);
    }
    size_t first = 0;
    while (first < p.px.size() && !p.solid(first)) ++first;
    if (first == p.px.size()) return false;
    const int fx = int(first % size_t(p.w)), fy = int(first / size_t(p.w));
    for (int y = fy; y < shot.height; ++y)
        for (int x = fx; x < shot.width; ++x)
            if (within(p, first, shot.at(x, y)) && shown_in_place(shot, p, x - fx, y - fy) >= 0.95)
                return true;
    return false;
}

std::vector<uint8_t> signature::counted(const screenshot &shot, int top, int bottom) const {
    const int w = shot.width, h = bottom - top;
    std::vector<uint8_t> in(size_t(w) * size_t(h));
    for (int y = top; y < bottom; ++y)
        for (int x = 0; x < w; ++x) in[size_t(y - top) * w + x] = colours.count(shot.at(x, y)) != 0;
    if (!in_pairs) return in;
    std::vector<uint8_t> paired(in.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (!in[size_t(y) * w + x]) continue;
            bool found = false;
            for (int yy = y - 1; yy <= y + 1 && !found; ++yy)
                for (int xx = x - 1; xx <= x + 1 && !found; ++xx)
                    found = (xx != x || yy != y) && xx >= 0 && yy >= 0 && xx < w && yy < h &&
                            in[size_t(yy) * w + xx];
            paired[size_t(y) * w + x] = found;
        }
    return paired;
}

size_t signature::count(const screenshot &shot, int top, int bottom) const {
    top = top < 0 ? 0 : top;
    bottom = bottom > shot.height ? shot.height : bottom;
    if (bottom <= top) return 0;
    size_t n = 0;
    for (const uint8_t i : counted(shot, top, bottom)) n += i;
    return n;
}

size_t signature::densest(const screenshot &shot, int window_w, int window_h, int *left, int *top) const {
    const int w = shot.width, h = shot.height;
    if (w < 1 || h < 1) return 0;
    window_w = std::min(std::max(window_w, 1), w);
    window_h = std::min(std::max(window_h, 1), h);
    const std::vector<uint8_t> in = counted(shot, 0, h);
    // Summed areas: sum[(y) * (w + 1) + x] counts the pixels above and left of (x, y).
    std::vector<size_t> sum(size_t(w + 1) * size_t(h + 1));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            sum[size_t(y + 1) * (w + 1) + x + 1] = in[size_t(y) * w + x] + sum[size_t(y) * (w + 1) + x + 1] +
                                                   sum[size_t(y + 1) * (w + 1) + x] -
                                                   sum[size_t(y) * (w + 1) + x];
    size_t best = 0;
    for (int y = 0; y + window_h <= h; ++y)
        for (int x = 0; x + window_w <= w; ++x) {
            const size_t n = sum[size_t(y + window_h) * (w + 1) + x + window_w] -
                             sum[size_t(y) * (w + 1) + x + window_w] -
                             sum[size_t(y + window_h) * (w + 1) + x] + sum[size_t(y) * (w + 1) + x];
            if (n > best) {
                best = n;
                if (left) *left = x;
                if (top) *top = y;
            }
        }
    return best;
}

demo_looks::demo_looks() {
    if (!pools_sized_once()) {
        failure = "pools";
        return;
    }
    game g;
    char *error = nullptr;
    if (!g.pack_set.load_base_pack(g, dist_path("base.pak").c_str(), &error) ||
        !g.load_game_file(dist_path("demo.pak").c_str(), &error)) {
        failure = error ? error : "the demo packs did not load";
        free_error(&error);
        return;
    }
    loader_logo = unpack(g.pack_set.loader_logo, 0);
    auto named = [&](const char *name) -> const sprite * {
        const int i = g.find_sprite(name, &error);
        if (i < 0) failure += std::string("no sprite ") + name + "; ";
        return i < 0 ? nullptr : g.sprites[i];
    };
    menu_wallpaper = unpack(named("wallpaper_menu"), 0);
    victory_wallpaper = unpack(named("wallpaper_victory"), 0);
    main_logo = unpack(named("logo_main"), 0);
    // The menu shows the logo's name and subtitle, its top 160 rows; below them the logo holds the
    // code entry box's caption, which the menu's item boxes cover.
    if (main_logo.h > 160) {
        main_logo.h = 160;
        main_logo.px.resize(size_t(main_logo.w) * main_logo.h);
    }
    code_box = unpack(named("menu_box"), 1);
    cheat = unpack(named("hud_cheat"), 0);
    shot = unpack(named("shot_pulse"), 0);
    panel = unpack(named("hud_panels"), 0);
    enemies.in_pairs = boss.in_pairs = true;
    progress_bar = unpack(named("hud_progress"), 0);
    progress_h = progress_bar.h;
    free_error(&error);
    if (!failure.empty()) return;
    for (picture *p : {&loader_logo, &menu_wallpaper, &victory_wallpaper, &main_logo, &code_box, &cheat,
                       &panel, &shot, &progress_bar})
        p->find_ranges();

    // Sprite indices of each moving group; the enemies' and the boss's from their types.
    std::set<int> enemy_sprites, boss_sprites;
    for (int i = 0; g.enemy_types && g.enemy_types[i]; ++i)
        for (const animation *a : g.enemy_types[i]->animations)
            if (a && a->data) enemy_sprites.insert(a->data[0]);
    for (int i = 0; g.bigboss_types && g.bigboss_types[i]; ++i)
        for (const animation *a : g.bigboss_types[i]->animations)
            if (a && a->data) boss_sprites.insert(a->data[0]);
    // Enemies and a boss are looked for once a level's attack wave brings them (enemy types
    // that no wave sends never appear).
    for (int n = 0; g.levels && g.levels[n]; ++n)
        for (int w = 0; g.levels[n]->attack_waves[w]; ++w) {
            const attack_wave_type *t = ptrlist_at(g.wave_types, g.levels[n]->attack_waves[w]->type);
            if (!t) continue;
            if (ptrlist_at(g.bigboss_types, t->bigboss_type))
                has_boss = !boss_sprites.empty();
            else if (ptrlist_at(g.enemy_types, t->enemy_type))
                has_enemies = !enemy_sprites.empty();
        }
    const std::map<std::string, signature *> by_name = {
        {"player_ship", &ship},         {"tiles_coast", &coast},          {"tiles_land", &land},
        {"tiles_base", &base},          {"explosion_small", &explosions}, {"explosion", &explosions},
        {"explosion_big", &explosions},
    };
    std::vector<signature *> group_of(size_t(ptrlist_length(g.sprites)), nullptr);
    for (size_t i = 0; i < group_of.size(); ++i) {
        const auto found = by_name.find(g.sprites[i]->name);
        if (found != by_name.end()) group_of[i] = found->second;
        if (enemy_sprites.count(int(i))) group_of[i] = &enemies;
        if (boss_sprites.count(int(i))) group_of[i] = &boss;
    }
    // The bonuses are told apart by phase: one sprite may hold every kind's pictures, the mines'
    // among them. A phase a mine shows is a group of its own (none of this object's), so that a
    // colour the mines share with the others is no bonus's own.
    signature mines;
    std::map<std::pair<int, int>, signature *> phase_group; // (sprite, phase)
    int first_bonus_sprite = -1, first_bonus_phase = 0;
    for (int i = 0; g.bonus_types && g.bonus_types[i]; ++i) {
        const animation *a = g.bonus_types[i]->anim;
        if (!a || !a->data) continue;
        const bool mine = g.bonus_types[i]->kind == bonus_death;
        for (const int32_t *pair = a->data + 1; *pair != -1; pair += 2) {
            signature *&group = phase_group[{a->data[0], pair[0]}];
            if (mine || !group) group = mine ? &mines : &bonuses;
            if (!mine && first_bonus_sprite < 0) first_bonus_sprite = a->data[0], first_bonus_phase = pair[0];
        }
    }
    auto group_at = [&](size_t i, int k) {
        const auto found = phase_group.find({int(i), k});
        return found != phase_group.end() ? found->second : group_of[i];
    };
    // Colours of each group, and of everything else (the terrain's groups count as the
    // others' "else" too, so a shot's colour never hides in the sea).
    std::map<uint32_t, std::set<signature *>> owners;
    for (size_t i = 0; i < group_of.size(); ++i)
        for (int k = 0; k < g.sprites[i]->phase_count; ++k) {
            const picture p = unpack(g.sprites[i], k);
            for (size_t j = 0; j < p.px.size(); ++j)
                if (p.opaque(j)) owners[p.px[j] & 0xFFFFFF].insert(group_at(i, k));
        }
    for (const auto &colour : owners)
        if (colour.second.size() == 1 && *colour.second.begin())
            (*colour.second.begin())->colours.insert(colour.first);
    for (size_t i = 0; i < group_of.size(); ++i) {
        if (!group_of[i] || group_of[i]->per_picture) continue;
        const picture p = unpack(g.sprites[i], 0);
        for (size_t j = 0; j < p.px.size(); ++j)
            if (p.opaque(j)) group_of[i]->per_picture += group_of[i]->colours.count(p.px[j] & 0xFFFFFF);
        if (group_of[i] == &boss) {
            boss_w = p.w;
            boss_h = p.h;
        }
    }
    if (first_bonus_sprite >= 0) {
        const picture p = unpack(ptrlist_at(g.sprites, first_bonus_sprite), first_bonus_phase);
        for (size_t j = 0; j < p.px.size(); ++j)
            if (p.opaque(j)) bonuses.per_picture += bonuses.colours.count(p.px[j] & 0xFFFFFF);
        bonus_w = p.w;
        bonus_h = p.h;
    }
    const std::pair<const char *, const signature *> moving[] = {
        {"player_ship", &ship},
        {"tiles_coast", &coast},
        {"tiles_land", &land},
        {"tiles_base", &base},
    };
    for (const auto &m : moving)
        if (m.second->per_picture < 20)
            failure += std::string(m.first) + " has too few colours of its own (" +
                       std::to_string(m.second->per_picture) + " pixels); ";
    if (explosions.colours.size() < 100)
        failure += "the explosions have too few colours of their own (" +
                   std::to_string(explosions.colours.size()) + "); ";
}

bool demo_looks::loading(const screenshot &s) const {
    return shown_at(s, loader_logo, (screen_w - loader_logo.w) >> 1, (screen_h - loader_logo.h) >> 1) > 0.95;
}
bool demo_looks::menu(const screenshot &s) const {
    return shown_at(s, main_logo, main_logo_x, main_logo_y) > 0.95 && shown_at(s, menu_wallpaper, 0, 0) > 0.6;
}
bool demo_looks::code_entry(const screenshot &s) const {
    return shown_at(s, code_box, (screen_w - code_box.w) >> 1, (screen_h - code_box.h) >> 1) > 0.75;
}
bool demo_looks::cheat_shown(const screenshot &s) const {
    return shown_at(s, cheat, (screen_w - cheat.w) >> 1, 0) > 0.95;
}
bool demo_looks::victory(const screenshot &s) const {
    return shown_at(s, victory_wallpaper, 0, 0) > 0.95;
}

double demo_looks::share(const screenshot &s, const signature &tiles) {
    return double(tiles.count(s, 60, 400)) / double(screen_w * 340);
}
bool demo_looks::ship_seen(const screenshot &s) const {
    return ship.count(s) * 5 >= ship.per_picture;
}
bool demo_looks::shots_seen(const screenshot &s) const {
    return shown_anywhere(s, shot);
}
bool demo_looks::boss_seen(const screenshot &s) const {
    // A fifth of its own colours' pixels in one place the size of its hull. Its thousands of
    // shaded greys also turn up scattered over the last level's metal ground as OpenGL draws it:
    // a frame of the bare ground at the level's end showed 26 % of them over the whole screen, but
    // no more than 8 % in any one place of that size, as after the boss has gone. The boss coming
    // into view showed 25-34 % there, in the fight 35 % and more.
    return has_boss && panel_shown(s) && boss.densest(s, boss_w, boss_h) * 5 >= boss.per_picture;
}
bool demo_looks::explosions_seen(const screenshot &s) const {
    return explosions.count(s) >= 40;
}
bool demo_looks::bonus_seen(const screenshot &s, int &x, int &y) const {
    int left = 0, top = 0;
    if (!bonus_w || !panel_shown(s) ||
        bonuses.densest(s, bonus_w, bonus_h, &left, &top) * 3 < bonuses.per_picture)
        return false;
    x = left + bonus_w / 2;
    y = top + bonus_h / 2;
    return true;
}
bool demo_looks::enemies_seen(const screenshot &s) const {
    return has_enemies && enemies.count(s) >= 40;
}

bool demo_looks::panel_shown(const screenshot &s) const {
    // The gauges and the lives cover about half of its opaque pixels.
    return shown_at(s, panel, 0, screen_h - panel.h) > 0.3;
}

int demo_looks::progress(const screenshot &s) const {
    // The bar stands at (2, H - h - 2), drawn whole, its lowest rows (the level's share flown) as
    // the picture and those above translucent: the share of its rows that show the picture.
    const int left = 2, top = screen_h - progress_bar.h - 2;
    int best = 0, rows = 0;
    for (int up = 0; up <= rows_higher; ++up) {
        int plain = 0;
        rows = 0;
        for (int y = 0; y < progress_bar.h; ++y) {
            int opaque = 0, shown = 0;
            for (int x = 0; x < progress_bar.w; ++x) {
                const size_t i = size_t(y) * progress_bar.w + x;
                if (!progress_bar.opaque(i)) continue;
                ++opaque;
                const int sx = left + x, sy = top + y - up;
                shown += sy >= 0 && sy < s.height && sx < s.width && within(progress_bar, i, s.at(sx, sy));
            }
            rows += opaque > 0;
            plain += opaque > 0 && shown * 5 >= opaque * 4;
        }
        best = plain > best ? plain : best;
    }
    return rows ? best * 100 / rows : 0;
}

const demo_looks &looks() {
    static demo_looks d;
    return d;
}
