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

#include <algorithm>
#include <chrono>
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
    std::set<std::string> held;
};

} // namespace

TEST_P(Playthrough, WithTheNoLifeLostCodeFromTheMenuToTheVictoryScreen) {
    const demo_looks &d = looks();
    start({"-benchmark"});

    // The loading screen shows the base pack's logo while the demo loads, then the intro's logos
    // pass and the main menu stands with its wallpaper and the game's logo.
    ASSERT_TRUE(wait_for([&](const screenshot &s) { return d.loading(s) || d.menu(s); }));
    if (d.loading(last)) {
        keep("loading");
        shows("loading", {"loading"},
              {"menu", "code_entry", "cheat", "victory", "ship", "shots", "enemies", "boss", "explosions",
               "coast", "land", "base", "progress"});
    }
    EXPECT_TRUE(d.loading(last)) << "the loading screen was not seen";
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
    // ship, its shots, enemies and their explosions over the coast.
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
               (!d.has_enemies || (d.enemies_seen(s) && d.explosions_seen(s)));
    };
    // Watched until the fight or the next level's terrain comes.
    wait_for([&](const screenshot &s) { return fighting(s) || demo_looks::share(s, d.land) > 0.3; },
             4 * patience_seconds, steer);
    keep("level1");
    ASSERT_TRUE(fighting(last)) << "no fight seen in level 1";
    shows("level1", {"cheat", "ship", "shots", "coast"},
          {"loading", "menu", "code_entry", "victory", "boss", "land", "base"});

    // On to the end of the last level. Fire is let go in the last fifth of it, and for good once
    // the boss has gone (the end screen would take the held key as "go on", and with ticks back
    // to back the level's last stretch passes between two screenshots), and held again while a
    // boss is on the screen. While the boss is there the scroll stands: the progress bar shows
    // the same rows; the level only ends (and the game is won) once the boss has been brought down.
    bool boss_kept = false, on_last_level = false;
    int last_level_progress = 0;
    int boss_progress = -1, boss_progress_moved = 0, boss_frames = 0;
    const bool won = wait_for([&](const screenshot &s) { return d.victory(s); }, 15 * patience_seconds,
                              [&](const screenshot &s) {
                                  if (demo_looks::share(s, d.base) > 0.3) on_last_level = true;
                                  // The boss on the last level in play, with the code's sprite
                                  // and the progress bar as drawn near the level's end (a fade,
                                  // which darkens the bar's bright rows first, also makes some of
                                  // the boss's own colours).
                                  const int progress = d.progress(s);
                                  const bool boss =
                                      on_last_level && d.boss_seen(s) && d.cheat_shown(s) && progress >= 80;
                                  if (boss && !boss_kept) {
                                      keep("boss");
                                      shows("boss", {"cheat", "boss"},
                                            {"loading", "menu", "code_entry", "victory", "coast", "land"});
                                      boss_kept = true;
                                      boss_progress = progress;
                                  }
                                  if (boss) {
                                      ++boss_frames;
                                      boss_progress_moved =
                                          std::max(boss_progress_moved, std::abs(progress - boss_progress));
                                  }
                                  if (on_last_level && progress > last_level_progress)
                                      last_level_progress = progress;
                                  if (boss || !on_last_level)
                                      key_down("space");
                                  else if (boss_kept || progress >= 80)
                                      key_up("space");
                                  steer(s);
                              });
    key_up("space");
    if (won) {
        keep("victory");
        // (Its picture has ships like the player's and a sunset, which OpenGL's filtering may show
        // in some of the ship's and the explosions' own colours.)
        shows("victory", {"victory"},
              {"loading", "menu", "code_entry", "cheat", "shots", "enemies", "boss", "coast", "land", "base",
               "progress"});
    }
    EXPECT_TRUE(on_last_level) << "the last level's terrain was not seen";
    EXPECT_GE(last_level_progress, 80) << "the progress bar did not come near the last level's end";
    EXPECT_EQ(boss_kept, d.has_boss) << "the boss was not seen";
    EXPECT_GE(boss_frames, 3) << "the boss was fought for a while";
    EXPECT_LE(boss_progress_moved, 2)
        << "the scroll went on with the boss on the screen (progress " << boss_progress << "%)";
    ASSERT_TRUE(won) << "no victory screen";

    EXPECT_EQ(quit(), 0) << process->wait(1).err;
    EXPECT_TRUE(folder.exists("highscore.txt"));
}

INSTANTIATE_TEST_SUITE_P(Renderers, Playthrough,
                         ::testing::Values(renderer{"software", false}, renderer{"opengl", true}),
                         [](const ::testing::TestParamInfo<renderer> &i) {
                             return std::string(i.param.opengl ? "OpenGL" : "Software");
                         });
