// The demo game played through by the real program under Xvfb, driven with xdotool as a player
// would: the loading screen, the intro and the main menu, the no-life-lost code typed into the
// code entry box, a new game flown with the fire key held and the ship swept from side to side,
// every level (and the boss, once the pack has one) up to the victory screen, then the boss key.
// Ticks run back to back (-benchmark), so the three levels take seconds, not minutes.
//
// Each stage is recognised from the pack's own pictures (demo_looks.h): a picture drawn at a known place must
// show its opaque pixels there, and things that move (the ship, its shots, the terrain, a boss)
// are counted by the colours that only they have among all the pack's sprites. The screenshots of
// every stage are kept as PNG files in the build's test-artifacts/playthrough folder.
#include <gtest/gtest.h>

#include "tests/e2e/demo_looks.h"
#include "tests/e2e/demo_play.h"

#include <algorithm>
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

const std::string artifact_dir = QUVANE_ARTIFACT_DIR;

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

    // The no-life-lost code through the code entry box.
    ASSERT_EQ(enter_code("quibblemark", [&] { keep("code-entry"); }), "");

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
    EXPECT_TRUE(d.cheat_shown(last));

    // On to the end of the last level. Fire is let go near its end (the end screen would take the
    // held key as "go on"), and held again while a boss is on the screen. While the boss is there
    // the scroll stands: the progress bar shows the same rows; the level only ends (and the game
    // is won) once the boss has been brought down.
    bool boss_kept = false, on_last_level = false;
    int boss_progress = -1, boss_progress_moved = 0, boss_frames = 0;
    const bool won = wait_for([&](const screenshot &s) { return d.victory(s); }, 15 * patience_seconds,
                              [&](const screenshot &s) {
                                  const bool boss = d.boss_seen(s);
                                  if (boss && !boss_kept) {
                                      keep("boss");
                                      boss_kept = true;
                                      boss_progress = d.progress(s);
                                  }
                                  if (boss) {
                                      ++boss_frames;
                                      boss_progress_moved = std::max(boss_progress_moved,
                                                                     std::abs(d.progress(s) - boss_progress));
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
    EXPECT_GE(boss_frames, 3) << "the boss was fought for a while";
    EXPECT_LE(boss_progress_moved, 2)
        << "the scroll went on with the boss on the screen (progress " << boss_progress << "%)";
    ASSERT_TRUE(won) << "no victory screen";

    EXPECT_EQ(quit(), 0) << process->wait(1).err;
    EXPECT_TRUE(folder.exists("highscore.txt"));
}
