// The demo game played through by the real program under Xvfb, driven with xdotool as a player
// would: the loading screen, the intro and the main menu, the no-life-lost code typed into the
// code entry box, a new game flown with the fire key held and the ship swept from side to side,
// every level (and the boss, once the pack has one) up to the victory screen, then the boss key.
// Ticks run back to back (-benchmark), so the three levels take seconds, not minutes (a minute or
// two through Mesa's software OpenGL). The same
// play-through runs twice: drawn by the software renderer, and with hardware_render yes through
// OpenGL (Mesa's software GLX on the Xvfb), which filters and blends its sprites a little
// differently and places plain images a row or two higher.
//
// Each stage is recognised from the pack's own pictures (demo_looks.h): a picture drawn at a known
// place must show its opaque pixels there, within the small differences OpenGL makes, and things
// that move (the ship, its shots, the terrain, a boss) are counted by the colours that only they
// have among all the pack's sprites. At each stage the detectors of the other stages must not take
// the screenshot for theirs. The screenshots of every stage are kept as PNG files in the build's
// test-artifacts/playthrough/software and .../opengl folders.
#include <gtest/gtest.h>

#include "tests/e2e/demo_looks.h"
#include "tests/e2e/demo_play.h"
#include "tests/e2e/demo_run.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

const std::string artifact_dir = QUVANE_ARTIFACT_DIR;

// What each stage detector makes of a screenshot: the names of those that take it for theirs.
std::set<std::string> seen_in(const demo_looks &d, const screenshot &s) {
    const std::pair<const char *, std::function<bool()>> detectors[] = {
        {"loading", [&] { return d.loading(s); }},
        {"menu", [&] { return d.menu(s); }},
        {"code_entry", [&] { return d.code_entry(s); }},
        {"cheat", [&] { return d.cheat_shown(s); }},
        {"victory", [&] { return d.victory(s); }},
        {"ship", [&] { return d.ship_seen(s); }},
        {"shots", [&] { return d.shots_seen(s); }},
        {"enemies", [&] { return d.enemies_seen(s); }},
        {"boss", [&] { return d.boss_seen(s); }},
        {"explosions", [&] { return d.explosions_seen(s); }},
        {"coast", [&] { return demo_looks::share(s, d.coast) > 0.3; }},
        {"land", [&] { return demo_looks::share(s, d.land) > 0.3; }},
        {"base", [&] { return demo_looks::share(s, d.base) > 0.3; }},
        {"progress", [&] { return d.progress(s) > 0; }},
    };
    std::set<std::string> out;
    for (const auto &detector : detectors)
        if (detector.second()) out.insert(detector.first);
    return out;
}

// The sum of the colour channels over the loader's logo in its place: lower in every step of a fade.
int64_t logo_light(const demo_looks &d, const screenshot &s) {
    const int x0 = (s.width - d.loader_logo.w) >> 1, y0 = (s.height - d.loader_logo.h) >> 1;
    int64_t light = 0;
    for (int y = std::max(y0, 0); y < std::min(y0 + d.loader_logo.h, s.height); ++y)
        for (int x = std::max(x0, 0); x < std::min(x0 + d.loader_logo.w, s.width); ++x) {
            const uint32_t c = s.at(x, y);
            light += (c >> 16 & 0xFF) + (c >> 8 & 0xFF) + (c & 0xFF);
        }
    return light;
}

std::string listed(const std::set<std::string> &names) {
    std::string out;
    for (const std::string &n : names) out += (out.empty() ? "" : " ") + n;
    return "{" + out + "}";
}

// The renderer of a play-through: hardware_render in config.txt, and the folder of its screenshots.
struct renderer {
    const char *name;
    bool opengl;
};

void PrintTo(const renderer &r, std::ostream *out) {
    *out << r.name;
}

class Playthrough : public demo_play_test, public ::testing::WithParamInterface<renderer> {
  protected:
    void SetUp() override {
        ASSERT_TRUE(looks().failure.empty()) << looks().failure;
        demo_play_test::SetUp();
        if (GetParam().opengl) {
            std::string config = play_config;
            const size_t at = config.find("hardware_render no");
            ASSERT_NE(at, std::string::npos);
            folder.write_file("config.txt", config.replace(at, 18, "hardware_render yes"));
        }
        shots_dir = artifact_dir + "/" + GetParam().name;
        ASSERT_EQ(std::system(("rm -rf '" + shots_dir + "' && mkdir -p '" + shots_dir + "'").c_str()), 0);
    }
    void TearDown() override {
        // The screenshot a failed wait ended on, for a look at what the window showed instead.
        if (HasFailure() && !last.rgb.empty()) keep("last-seen");
        demo_play_test::TearDown();
    }

    // The stage's screenshot kept beside the others.
    void keep(const std::string &stage) {
        EXPECT_TRUE(save_png(last, shots_dir + "/" + stage + ".png")) << stage;
    }

    // The stage's screenshot shows what must be seen there and none of what must not; the
    // detectors left out of both may go either way (a ship among the menu's pictures).
    void shows(const std::string &stage, const std::set<std::string> &must,
               const std::set<std::string> &must_not) {
        const std::set<std::string> seen = seen_in(looks(), last);
        std::set<std::string> missing, wrong;
        for (const std::string &n : must)
            if (!seen.count(n)) missing.insert(n);
        for (const std::string &n : must_not)
            if (seen.count(n)) wrong.insert(n);
        EXPECT_TRUE(missing.empty() && wrong.empty())
            << stage << " (" << shots_dir << "/" << stage << ".png): not seen " << listed(missing)
            << ", wrongly seen " << listed(wrong) << "; all seen " << listed(seen);
    }

    std::string shots_dir;
};

} // namespace

TEST_P(Playthrough, WithTheNoLifeLostCodeFromTheMenuToTheVictoryScreen) {
    const demo_looks &d = looks();
    start({"-benchmark"});

    // The loading screen shows the base pack's logo while the demo loads, then the intro's logos
    // pass and the main menu stands with its wallpaper and the game's logo.
    ASSERT_TRUE(wait_for([&](const screenshot &s) { return d.loading(s) || d.menu(s); }));
    const bool loading_seen = d.loading(last);
    if (loading_seen) {
        // The loading screen fades in and out, and a step of a fade darkens every colour of the
        // logo a little: the logo still reads, but its darkened colours may be the enemies' own.
        // The stage's screenshot is the loading screen's brightest, the logo at rest.
        screenshot at_rest = last;
        int64_t brightest = logo_light(d, last);
        wait_for([&](const screenshot &s) {
            if (!d.loading(s)) return true;
            const int64_t light = logo_light(d, s);
            if (light > brightest) brightest = light, at_rest = s;
            return false;
        });
        last = at_rest;
        keep("loading");
        shows("loading", {"loading"},
              {"menu", "code_entry", "cheat", "victory", "ship", "shots", "enemies", "boss", "explosions",
               "coast", "land", "base", "progress"});
    }
    EXPECT_TRUE(loading_seen) << "the loading screen was not seen";
    ASSERT_TRUE(wait_for([&](const screenshot &s) { return d.menu(s); })) << "no main menu";
    move_pointer(30, 440); // on no menu item
    ASSERT_TRUE(wait_for([&](const screenshot &s) { return d.menu(s); }));
    keep("menu");
    // (Among the menu's pictures are ships like the player's and the enemies.)
    shows("menu", {"menu"},
          {"loading", "code_entry", "cheat", "victory", "shots", "boss", "explosions", "coast", "land",
           "base", "progress"});

    // The no-life-lost code through the code entry box.
    ASSERT_EQ(enter_code("quibblemark",
                         [&] {
                             keep("code-entry");
                             shows("code-entry", {"menu", "code_entry"},
                                   {"loading", "cheat", "victory", "shots", "boss", "explosions", "coast",
                                    "land", "base", "progress"});
                         }),
              "");

    // NEW GAME, the first item, with Return: level 1 over the coast, and the code's sprite stands
    // in place of the score.
    ASSERT_TRUE(new_game_to_level_one()) << "level 1 did not start";
    EXPECT_TRUE(d.cheat_shown(last)) << "the no-life-lost code is not in force";

    // Fire held, the ship swept from side to side low on the screen. Level 1's fight: the
    // ship, its shots, enemies and their explosions over the coast.
    key_down("space");
    pointer_sweep sweep(std::chrono::milliseconds(150));
    auto steer = [&](const screenshot &) {
        const int x = sweep.step();
        if (x >= 0) move_pointer(x, pointer_sweep::y);
    };
    // Watched until the fight or the next level's terrain comes.
    wait_for([&](const screenshot &s) { return fight_seen(d, s) || demo_looks::share(s, d.land) > 0.3; },
             4 * patience_seconds, steer);
    keep("level1");
    ASSERT_TRUE(fight_seen(d, last)) << "no fight seen in level 1";
    shows("level1", {"cheat", "ship", "shots", "coast"},
          {"loading", "menu", "code_entry", "victory", "boss", "land", "base"});

    // On to the end of the last level, the boss fought (demo_run_watch: fire held or let go, the
    // scroll standing while the boss is there); the level only ends (and the game is won) once the
    // boss has been brought down.
    demo_run_watch watch;
    const bool won = wait_for([&](const screenshot &s) { return d.victory(s); }, 15 * patience_seconds,
                              [&](const screenshot &s) {
                                  const int fire = watch.look(d, s, [&](const std::string &stage) {
                                      if (stage != "boss") return;
                                      keep("boss");
                                      shows("boss", {"cheat", "boss"},
                                            {"loading", "menu", "code_entry", "victory", "coast", "land"});
                                  });
                                  if (fire == 1) key_down("space");
                                  if (fire == 0) key_up("space");
                                  steer(s);
                              });
    key_up("space");
    if (won) {
        keep("victory");
        // (Its picture has ships like the player's and a sunset; while it fades in, and through
        // OpenGL's filtering, some of its pixels take the ship's, the enemies' and the explosions'
        // own colours.)
        shows(
            "victory", {"victory"},
            {"loading", "menu", "code_entry", "cheat", "shots", "boss", "coast", "land", "base", "progress"});
    }
    EXPECT_EQ(watch.missing(d), "");
    if (watch.boss_progress_moved > 2) {
        EXPECT_TRUE(save_png(watch.boss_moved_shot, shots_dir + "/boss-scroll-went-on.png"));
    }
    ASSERT_TRUE(won) << "no victory screen";

    EXPECT_EQ(quit(), 0) << process->wait(1).err;
    EXPECT_TRUE(folder.exists("highscore.txt"));
}

INSTANTIATE_TEST_SUITE_P(Renderers, Playthrough,
                         ::testing::Values(renderer{"software", false}, renderer{"opengl", true}),
                         [](const ::testing::TestParamInfo<renderer> &i) {
                             return std::string(i.param.opengl ? "OpenGL" : "Software");
                         });
