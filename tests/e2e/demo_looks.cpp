// The demo's looks read from its packs; see demo_looks.h.
#include "tests/e2e/demo_looks.h"

#include "core/error_text.h"
#include "core/ptrlist.h"
#include "game/animation.h"
#include "game/attack_wave.h"
#include "game/bigboss.h"
#include "game/enemy.h"
#include "game/game.h"
#include "game/level.h"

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

double shown_at(const screenshot &shot, const picture &p, int left, int top) {
    size_t opaque = 0, same = 0;
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x) {
            const size_t i = size_t(y) * p.w + x;
            if (!p.opaque(i)) continue;
            ++opaque;
            const int sx = left + x, sy = top + y;
            same += sx >= 0 && sy >= 0 && sx < shot.width && sy < shot.height &&
                    shot.at(sx, sy) == (p.px[i] & 0xFFFFFF);
        }
    return opaque ? double(same) / double(opaque) : 0;
}

bool shown_anywhere(const screenshot &shot, const picture &p) {
    size_t first = 0;
    while (first < p.px.size() && !p.opaque(first)) ++first;
    if (first == p.px.size()) return false;
    const int fx = int(first % size_t(p.w)), fy = int(first / size_t(p.w));
    const uint32_t anchor = p.px[first] & 0xFFFFFF;
    for (int y = fy; y < shot.height; ++y)
        for (int x = fx; x < shot.width; ++x)
            if (shot.at(x, y) == anchor && shown_at(shot, p, x - fx, y - fy) == 1.0) return true;
    return false;
}

size_t signature::count(const screenshot &shot, int top, int bottom) const {
    size_t n = 0;
    for (int y = top; y < bottom && y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x) n += colours.count(shot.at(x, y));
    return n;
}

demo_looks::demo_looks() {
    if (!setup_pools()) {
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
    code_box = unpack(named("menu_box"), 1);
    cheat = unpack(named("hud_cheat"), 0);
    panel = unpack(named("hud_panels"), 0);
    shot = unpack(named("shot_pulse"), 0);
    progress_bar = unpack(named("hud_progress"), 0);
    progress_h = progress_bar.h;
    free_error(&error);
    if (!failure.empty()) return;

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
    // Colours of each group, and of everything else (the terrain's groups count as the
    // others' "else" too, so a shot's colour never hides in the sea).
    std::map<uint32_t, std::set<signature *>> owners;
    for (size_t i = 0; i < group_of.size(); ++i)
        for (int k = 0; k < g.sprites[i]->phase_count; ++k) {
            const picture p = unpack(g.sprites[i], k);
            for (size_t j = 0; j < p.px.size(); ++j)
                if (p.opaque(j)) owners[p.px[j] & 0xFFFFFF].insert(group_of[i]);
        }
    for (const auto &colour : owners)
        if (colour.second.size() == 1 && *colour.second.begin())
            (*colour.second.begin())->colours.insert(colour.first);
    for (size_t i = 0; i < group_of.size(); ++i) {
        if (!group_of[i] || group_of[i]->per_picture) continue;
        const picture p = unpack(g.sprites[i], 0);
        for (size_t j = 0; j < p.px.size(); ++j)
            if (p.opaque(j)) group_of[i]->per_picture += group_of[i]->colours.count(p.px[j] & 0xFFFFFF);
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
    return shown_at(s, loader_logo, (screen_w - loader_logo.w) >> 1, (screen_h - loader_logo.h) >> 1) > 0.99;
}
bool demo_looks::menu(const screenshot &s) const {
    return shown_at(s, main_logo, main_logo_x, main_logo_y) > 0.99 && shown_at(s, menu_wallpaper, 0, 0) > 0.6;
}
bool demo_looks::code_entry(const screenshot &s) const {
    return shown_at(s, code_box, (screen_w - code_box.w) >> 1, (screen_h - code_box.h) >> 1) > 0.6;
}
bool demo_looks::cheat_shown(const screenshot &s) const {
    return shown_at(s, cheat, (screen_w - cheat.w) >> 1, 0) > 0.99;
}
bool demo_looks::victory(const screenshot &s) const {
    return shown_at(s, victory_wallpaper, 0, 0) > 0.99;
}

double demo_looks::share(const screenshot &s, const signature &tiles) {
    return double(tiles.count(s, 60, 400)) / double(screen_w * 340);
}
bool demo_looks::ship_seen(const screenshot &s) const {
    return ship.count(s) * 3 >= ship.per_picture;
}
bool demo_looks::shots_seen(const screenshot &s) const {
    return shown_anywhere(s, shot);
}
bool demo_looks::boss_seen(const screenshot &s) const {
    return has_boss && panel_shown(s) && boss.count(s) * 4 >= boss.per_picture;
}
bool demo_looks::explosions_seen(const screenshot &s) const {
    return explosions.count(s) >= 40;
}
bool demo_looks::enemies_seen(const screenshot &s) const {
    return has_enemies && enemies.count(s) >= 40;
}

bool demo_looks::panel_shown(const screenshot &s) const {
    // The gauges and the lives cover about half of its opaque pixels.
    return shown_at(s, panel, 0, screen_h - panel.h) > 0.3;
}

int demo_looks::progress(const screenshot &s) const {
    const int left = 2, top = screen_h - progress_bar.h - 2;
    if (s.width < left + progress_bar.w || s.height < top + progress_bar.h) return 0;
    int rows = 0, plain = 0;
    for (int y = 0; y < progress_bar.h; ++y) {
        bool drawn = false, same = true;
        for (int x = 0; x < progress_bar.w; ++x) {
            const size_t i = size_t(y) * progress_bar.w + x;
            if (!progress_bar.opaque(i)) continue;
            drawn = true;
            same = same && s.at(left + x, top + y) == (progress_bar.px[i] & 0xFFFFFF);
        }
        rows += drawn;
        plain += drawn && same;
    }
    return rows ? plain * 100 / rows : 0;
}

const demo_looks &looks() {
    static demo_looks d;
    return d;
}
