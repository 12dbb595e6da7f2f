// The demo game played through by the real program under Xvfb, driven with xdotool as a player
// would: the loading screen, the intro and the main menu, the no-life-lost code typed into the
// code entry box, a new game flown with the fire key held and the ship swept from side to side,
// every level (and the boss, once the pack has one) up to the victory screen, then the boss key.
// Ticks run back to back (-benchmark), so the three levels take seconds, not minutes.
//
// Each stage is recognised from the pack's own pictures: a picture drawn at a known place must
// show its opaque pixels there, and things that move (the ship, its shots, the terrain, a boss)
// are counted by the colours that only they have among all the pack's sprites. The screenshots of
// every stage are kept as PNG files in the build's test-artifacts/playthrough folder.
#include <gtest/gtest.h>

#include "core/error_text.h"
#include "core/ptrlist.h"
#include "game/animation.h"
#include "game/attack_wave.h"
#include "game/bigboss.h"
#include "game/enemy.h"
#include "game/game.h"
#include "game/level.h"
#include "game/sprite.h"
#include "tests/e2e/demo_play.h"

#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int screen_w = 800, screen_h = 600;

const std::string artifact_dir = QUVANE_ARTIFACT_DIR;

// The share of the picture's opaque pixels that the screenshot shows unchanged with the picture's
// top-left corner at (left, top); pixels outside the screenshot count as not shown.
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

// Whether the picture stands somewhere on the screenshot with all its opaque pixels unchanged
// (for small things whose colours other pictures share, such as a shot's white-hot core).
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

// The colours that a group of sprites has and no other sprite of the pack has: a pixel of one of
// them on the screen can only be that group's.
struct signature {
    std::set<uint32_t> colours;
    size_t per_picture = 0; // pixels of such colours in the group's first phase
    size_t count(const screenshot &shot, int top = 0, int bottom = screen_h) const {
        size_t n = 0;
        for (int y = top; y < bottom && y < shot.height; ++y)
            for (int x = 0; x < shot.width; ++x) n += colours.count(shot.at(x, y));
        return n;
    }
};

// Everything the test knows of the demo: the pictures of each stage, read from the built packs.
struct demo_looks {
    std::string failure;
    picture loader_logo, menu_wallpaper, victory_wallpaper, main_logo, code_box, cheat, panel, shot;
    int main_logo_x = 24, main_logo_y = 20;
    int progress_h = 0;
    signature ship, coast, land, base, boss, enemies;
    bool has_boss = false, has_enemies = false;

    demo_looks() {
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
        progress_h = unpack(named("hud_progress"), 0).h;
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
            {"player_ship", &ship},
            {"tiles_coast", &coast},
            {"tiles_land", &land},
            {"tiles_base", &base},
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
    }

    bool loading(const screenshot &s) const {
        return shown_at(s, loader_logo, (screen_w - loader_logo.w) >> 1, (screen_h - loader_logo.h) >> 1) >
               0.99;
    }
    bool menu(const screenshot &s) const {
        return shown_at(s, main_logo, main_logo_x, main_logo_y) > 0.99 &&
               shown_at(s, menu_wallpaper, 0, 0) > 0.6;
    }
    bool code_entry(const screenshot &s) const {
        return shown_at(s, code_box, (screen_w - code_box.w) >> 1, (screen_h - code_box.h) >> 1) > 0.6;
    }
    bool cheat_shown(const screenshot &s) const {
        return shown_at(s, cheat, (screen_w - cheat.w) >> 1, 0) > 0.99;
    }
    bool victory(const screenshot &s) const { return shown_at(s, victory_wallpaper, 0, 0) > 0.99; }

    // The terrain under the top bar: the share of the band's pixels in a tile set's own colours.
    static double share(const screenshot &s, const signature &tiles) {
        return double(tiles.count(s, 60, 400)) / double(screen_w * 340);
    }
    bool ship_seen(const screenshot &s) const { return ship.count(s) * 3 >= ship.per_picture; }
    bool shots_seen(const screenshot &s) const { return shown_anywhere(s, shot); }
    bool boss_seen(const screenshot &s) const { return has_boss && boss.count(s) * 4 >= boss.per_picture; }
    bool enemies_seen(const screenshot &s) const { return has_enemies && enemies.count(s) >= 40; }

    // The level's progress in percent from the bar in the bottom-left panel: the rows of its
    // groove that no longer show the panel as it is drawn.
    int progress(const screenshot &s) const {
        const int panel_top = screen_h - panel.h, bar_top = screen_h - progress_h - 2;
        int covered = 0;
        for (int y = bar_top; y < bar_top + progress_h; ++y) {
            bool differs = false;
            for (int x = 2; x < 12 && !differs; ++x) {
                const size_t i = size_t(y - panel_top) * panel.w + x;
                differs = panel.opaque(i) && s.at(x, y) != (panel.px[i] & 0xFFFFFF);
            }
            covered += differs;
        }
        return progress_h ? covered * 100 / progress_h : 0;
    }
};

const demo_looks &looks() {
    static demo_looks d;
    return d;
}

// Writes a screenshot as PNG (through a PPM and ImageMagick).
class Playthrough : public demo_play_test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(looks().failure.empty()) << looks().failure;
        demo_play_test::SetUp();
        ASSERT_EQ(std::system(("mkdir -p '" + artifact_dir + "'").c_str()), 0);
    }
    void TearDown() override {
        for (const std::string &key : held) xdotool("keyup " + key);
        demo_play_test::TearDown();
    }

    static bool xdotool(const std::string &arguments) {
        return std::system(("xdotool " + arguments + " >/dev/null 2>&1").c_str()) == 0;
    }
    void key_down(const std::string &key) {
        if (held.insert(key).second) xdotool("keydown --delay 0 " + key);
    }
    void key_up(const std::string &key) {
        if (held.erase(key)) xdotool("keyup --delay 0 " + key);
    }

    // The stage's screenshot kept beside the others.
    void keep(const std::string &stage) {
        EXPECT_TRUE(save_png(last, artifact_dir + "/" + stage + ".png")) << stage;
    }

    std::set<std::string> held;
};

} // namespace

TEST_F(Playthrough, WithTheNoLifeLostCodeFromTheMenuToTheVictoryScreen) {
    const demo_looks &d = looks();
    start({"-benchmark"});

    // The loading screen shows the base pack's logo while the demo loads, then the intro's logos
    // pass and the main menu stands with its wallpaper and the game's logo.
    ASSERT_TRUE(wait_for([&](const screenshot &s) { return d.loading(s) || d.menu(s); }));
    if (d.loading(last)) keep("loading");
    EXPECT_TRUE(d.loading(last)) << "the loading screen was not seen";
    ASSERT_TRUE(wait_for([&](const screenshot &s) { return d.menu(s); })) << "no main menu";
    move_pointer(30, 440); // on no menu item
    ASSERT_TRUE(wait_for([&](const screenshot &s) { return d.menu(s); }));
    keep("menu");

    // The code entry box opens on c; the letters and Return come as key presses. Back spaces first
    // clear whatever the box took before the code (the c itself, if it was typed into it).
    bool box = false;
    hold_key_until(
        server.display(), "c",
        [&] {
            last = grab_window(display, window);
            return box = d.code_entry(last);
        },
        patience_seconds);
    ASSERT_TRUE(box) << "the code entry box did not open";
    keep("code-entry");
    ASSERT_TRUE(xdotool("key --delay 40 BackSpace BackSpace BackSpace"));
    ASSERT_TRUE(xdotool("type --delay 40 quibblemark"));
    ASSERT_TRUE(xdotool("key Return"));
    ASSERT_TRUE(wait_for([&](const screenshot &s) { return !d.code_entry(s) && d.menu(s); }))
        << "the code entry box did not close";

    // NEW GAME, the first item, with Return: level 1 over the coast, and the code's sprite stands
    // in place of the score.
    bool playing = false;
    hold_key_until(
        server.display(), "Return",
        [&] {
            last = grab_window(display, window);
            return playing = d.ship_seen(last) && demo_looks::share(last, d.coast) > 0.3;
        },
        patience_seconds);
    ASSERT_TRUE(playing) << "level 1 did not start";
    EXPECT_TRUE(d.cheat_shown(last)) << "the no-life-lost code is not in force";

    // Fire held, the ship swept from side to side above the bottom panels. Level 1's fight: the
    // ship, its shots and (once the pack has them) enemies over the coast.
    key_down("space");
    int sweep = 0;
    auto next_turn = std::chrono::steady_clock::now();
    auto steer = [&](const screenshot &) {
        static const int xs[] = {120, 400, 680, 400};
        if (std::chrono::steady_clock::now() < next_turn) return;
        move_pointer(xs[sweep++ % 4], 440);
        next_turn = std::chrono::steady_clock::now() + std::chrono::milliseconds(150);
    };
    auto fighting = [&](const screenshot &s) {
        return d.ship_seen(s) && d.shots_seen(s) && demo_looks::share(s, d.coast) > 0.2 &&
               (!d.has_enemies || d.enemies_seen(s));
    };
    // Watched until the fight or the next level's terrain comes.
    wait_for([&](const screenshot &s) { return fighting(s) || demo_looks::share(s, d.land) > 0.3; },
             4 * patience_seconds, steer);
    keep("level1");
    ASSERT_TRUE(fighting(last)) << "no fight seen in level 1";
    EXPECT_TRUE(d.cheat_shown(last));

    // On to the end of the last level. Fire is let go near its end (the end screen would take the
    // held key as "go on"), and held again while a boss is on the screen.
    bool boss_kept = false, on_last_level = false;
    const bool won = wait_for([&](const screenshot &s) { return d.victory(s); }, 10 * patience_seconds,
                              [&](const screenshot &s) {
                                  const bool boss = d.boss_seen(s);
                                  if (boss && !boss_kept) {
                                      keep("boss");
                                      boss_kept = true;
                                  }
                                  if (demo_looks::share(s, d.base) > 0.3) on_last_level = true;
                                  if (on_last_level && !boss && d.progress(s) >= 94)
                                      key_up("space");
                                  else if (boss || !on_last_level)
                                      key_down("space");
                                  steer(s);
                              });
    key_up("space");
    if (won) keep("victory");
    EXPECT_TRUE(on_last_level) << "the last level's terrain was not seen";
    EXPECT_EQ(boss_kept, d.has_boss) << "the boss was not seen";
    ASSERT_TRUE(won) << "no victory screen";

    EXPECT_EQ(quit(), 0) << process->wait(1).err;
    EXPECT_TRUE(folder.exists("highscore.txt"));
}
