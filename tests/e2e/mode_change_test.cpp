// The real program under Xvfb across the changes of mode where a player's input used to carry
// over: a game abandoned with the ship parked in the bottom-right corner, where the pointer that
// follows the ship stands on QUIT GAME, brings back the menu with NEW GAME still selected, and
// Return starts a game instead of ending the program; the pause key pressed while the abandoned
// game fades out leaves the menu its direction keys; fire held from play into the game over
// screen keeps that screen up until fire is let go and pressed again. The screens are compared
// with the frames the engine draws for the same state, and play is recognised from the pack's
// own pictures.
#include <gtest/gtest.h>

#include "game/game.h"
#include "tests/e2e/demo_looks.h"
#include "tests/e2e/demo_play.h"
#include "tests/e2e/reference_game.h"

#include <X11/Xlib.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

class ModeChanges : public demo_play_test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(looks().failure.empty()) << looks().failure;
        demo_play_test::SetUp();
    }

    // The pointer in the game window's coordinates.
    bool pointer(int &x, int &y) {
        Window root = 0, child = 0;
        int root_x = 0, root_y = 0;
        unsigned int mask = 0;
        return XQueryPointer(display, window, &root, &child, &root_x, &root_y, &x, &y, &mask);
    }

    bool shows(const std::vector<uint32_t> &frame) {
        last = grab_window(display, window);
        return last.width == demo_screen_w && last.height == demo_screen_h && last.rgb == frame;
    }
    // Waits until the window shows the frame; "" or how what it showed differs.
    std::string wait_for_frame(const std::vector<uint32_t> &frame) {
        if (wait_for([&](const screenshot &s) { return s.rgb == frame; })) return "";
        return process->running() ? pixel_difference(last, frame) : "the program ended";
    }

    // Level 1 in play: the ship over the coast.
    static bool in_play(const screenshot &s) {
        return looks().ship_seen(s) && demo_looks::share(s, looks().coast) > 0.3;
    }
    // NEW GAME from the main menu with Return, held until level 1 shows.
    bool new_game() {
        bool playing = false;
        hold_key_until(
            server.display(), "Return",
            [&] {
                if (!process->running()) return true;
                last = grab_window(display, window);
                return playing = in_play(last);
            },
            patience_seconds);
        return playing;
    }

    // The program, its ticks back to back, from its start through the main menu to level 1.
    void start_to_level_one() {
        start({"-benchmark"});
        if (HasFatalFailure()) return;
        ASSERT_TRUE(wait_for([&](const screenshot &s) { return looks().menu(s); })) << "no main menu";
        ASSERT_TRUE(new_game()) << "level 1 did not start";
    }
    // The menu at rest with `selected`, the pointer drawn at x, y.
    static std::vector<uint32_t> menu_at(reference_game &ref, int selected, int x, int y) {
        return ref.menu(selected, [&](game &m) {
            m.hud.pointer_x = x;
            m.hud.pointer_y = y;
        });
    }
};

// The ship parked in the bottom-right corner with the arrow keys, the game abandoned with
// Escape: the menu comes back as it was left, with NEW GAME selected, the pointer drawn on QUIT
// GAME where the ship left it; Return starts a new game, and the program goes on.
TEST_F(ModeChanges, TheShipParkedOnQuitGameThenEscapeAndReturnStartANewGame) {
    reference_game ref(1.0);
    ASSERT_TRUE(ref.ok);
    ASSERT_NO_FATAL_FAILURE(start_to_level_one());

    // Each step of the ship puts the pointer on it: the pointer tells where it stands. Once it
    // stays put with both keys down, the ship is in the corner.
    key_down("Right");
    key_down("Down");
    int x = -1, y = -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(patience_seconds);
    while (std::chrono::steady_clock::now() < deadline && process->running()) {
        int now_x = 0, now_y = 0;
        ASSERT_TRUE(pointer(now_x, now_y));
        if (now_x == x && now_y == y && x > demo_screen_w - 100 && y > demo_screen_h - 100) break;
        x = now_x, y = now_y;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    key_up("Right");
    key_up("Down");

    hold_key_until(
        server.display(), "Escape",
        [&] { return !process->running() || looks().menu(grab_window(display, window)); }, patience_seconds);
    ASSERT_TRUE(wait_for([&](const screenshot &s) { return looks().menu(s); })) << "no menu after Escape";
    ASSERT_TRUE(pointer(x, y));
    ASSERT_EQ(ref.g.hud.item_hit(ref.g, x, y), item_quit_game)
        << "the pointer at " << x << ", " << y << " is not on QUIT GAME";
    EXPECT_EQ(wait_for_frame(menu_at(ref, item_new_game, x, y)), "")
        << "the menu with NEW GAME selected, the pointer on QUIT GAME";

    ASSERT_TRUE(new_game()) << (process->running() ? "no new game" : "the program ended");
    EXPECT_EQ(quit(), 0);
}

// Escape, and the pause key straight after it while play fades out: the tick that takes Escape
// clears the pause and starts the fade, and the fade's ticks, which take input in play, take the
// pause key. The menu that follows takes the direction keys: Down moves the selection off NEW
// GAME. Both keys stay down until the menu is at rest, so the pause key is down through the
// whole fade however the ticks fall.
TEST_F(ModeChanges, PausePressedAsTheAbandonedGameFadesOutLeavesTheMenuItsDirectionKeys) {
    reference_game ref(1.0);
    ASSERT_TRUE(ref.ok);
    ASSERT_NO_FATAL_FAILURE(start_to_level_one());

    held.insert("Escape");
    held.insert("p");
    ASSERT_TRUE(xdotool("keydown --delay 0 Escape p"));
    ASSERT_TRUE(wait_for([&](const screenshot &s) { return looks().menu(s); })) << "no menu after Escape";
    int x = -1, y = -1;
    ASSERT_TRUE(pointer(x, y));
    EXPECT_EQ(wait_for_frame(menu_at(ref, item_new_game, x, y)), "") << "the menu at rest, NEW GAME selected";
    key_up("p");
    key_up("Escape");

    // Down held until another item of the top level shows selected (the key repeat moves it on).
    std::vector<std::vector<uint32_t>> moved;
    for (int item : {item_difficulty, item_top_scores, item_options, item_quit_game})
        moved.push_back(menu_at(ref, item, x, y));
    bool selection_moved = false;
    hold_key_until(
        server.display(), "Down",
        [&] {
            if (!process->running()) return true;
            last = grab_window(display, window);
            for (const std::vector<uint32_t> &frame : moved)
                if (last.rgb == frame) selection_moved = true;
            return selection_moved;
        },
        patience_seconds);
    EXPECT_TRUE(selection_moved) << "Down on the menu did not move the selection off NEW GAME: "
                                 << (process->running()
                                         ? pixel_difference(last, menu_at(ref, item_new_game, x, y))
                                         : "the program ended");
    EXPECT_EQ(quit(), 0);
}

// Fire held from play into the game over screen: the screen stays up as long as fire is held,
// and goes once fire has been let go and pressed again. The ticks run back to back, so the two
// seconds of holding are hundreds of ticks; a held fire key used to end the screen at the first
// tick that took input.
TEST_F(ModeChanges, FireHeldIntoTheGameOverScreenKeepsItUpUntilLetGo) {
    reference_game ref(1.0);
    ASSERT_TRUE(ref.ok);
    const std::vector<uint32_t> game_over = ref.frame(mode_end_screen, [](game &m) { m.player.lives = 0; });
    // At this difficulty the enemies shoot the ship down within level 1, fire held or not.
    folder.write_file("config.txt", std::string(play_config) + "difficulty hard\n");
    ASSERT_NO_FATAL_FAILURE(start_to_level_one());

    // Fire held from here on, the ship near the top where the enemies come in. A menu before the
    // game over screen at rest means the end screen went by.
    key_down("space");
    move_pointer(400, 100);
    bool menu_seen = false;
    ASSERT_TRUE(wait_for(
        [&](const screenshot &s) {
            menu_seen = looks().menu(s);
            return menu_seen || s.rgb == game_over;
        },
        6 * patience_seconds))
        << "no game over";
    ASSERT_FALSE(menu_seen) << "the game over screen did not stay with fire held";

    int shots = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < until) {
        ASSERT_TRUE(shows(game_over))
            << "fire still held, after " << shots << " screenshots of the game over "
            << "screen: " << (process->running() ? pixel_difference(last, game_over) : "the program ended");
        ++shots;
    }

    // Let go, then pressed: the screen goes. A release no tick saw is made longer.
    bool left = false;
    for (int release_ms = 20; !left && release_ms <= 2000 && process->running(); release_ms *= 2) {
        key_up("space");
        std::this_thread::sleep_for(std::chrono::milliseconds(release_ms));
        hold_key_until(
            server.display(), "space",
            [&] {
                if (!process->running()) return true;
                return left = !shows(game_over);
            },
            2);
    }
    EXPECT_TRUE(left) << "fire let go and pressed again did not leave the game over screen";
    EXPECT_EQ(quit(), 0);
}

} // namespace
