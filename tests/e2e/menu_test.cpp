// The menus of the real program on the demo packs, driven with key presses under Xvfb: the intro
// logos, the main menu and the top scores compared pixel for pixel with what the software
// renderer draws for the same state; settings changed in the menu reaching config.txt at quit,
// with the resolution change reloading the game data at the new size; a binding changed on the
// key bindings screen saved and working after a restart; a code typed into the code entry box
// showing its cheat in play; "USE OPENGL" switching the renderer both ways, and where the server
// has no GLX, saying so; keys typed into another client's window doing nothing; the window
// destroyed by another client while OpenGL draws, the settings still saved.
#include <gtest/gtest.h>

#include "game/game.h"
#include "game/high_scores.h"
#include "render/screen.h"
#include "render/software_screen.h"
#include "tests/e2e/menu_play.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <functional>
#include <initializer_list>
#include <sstream>
#include <thread>

namespace {

class Menus : public menu_play_test {};

TEST_F(Menus, IntroLogosThenTheMenuAndTheTopScoresAsTheRendererDrawsThem) {
    reference_game ref(1.0);
    ASSERT_TRUE(ref.ok);
    const auto publisher = ref.frame(mode_intro);
    const auto developer = ref.frame(mode_intro, [](game &m) { m.hud.intro_phase = 2; });
    const auto new_game = ref.menu(item_new_game);
    start();
    EXPECT_EQ(wait_for(publisher), "") << "the publisher's logo";
    EXPECT_EQ(wait_for(developer), "") << "the developer's logo";
    EXPECT_EQ(wait_for(new_game), "") << "the main menu";
    EXPECT_EQ(step("Down", ref.menu(item_difficulty)), "");
    const auto top_scores_selected = ref.menu(item_top_scores);
    EXPECT_EQ(step("Down", top_scores_selected), "");
    leave("Return", top_scores_selected);
    EXPECT_EQ(wait_for(ref.frame(mode_top_scores)), "") << "the five default scores";
    // Leaving the top scores goes back to the menu where it was left.
    leave("Escape", ref.frame(mode_top_scores));
    EXPECT_EQ(wait_for(top_scores_selected), "");
    EXPECT_EQ(quit(), 0);
}

TEST_F(Menus, SettingsChangedInTheMenuAreWrittenAtQuit) {
    reference_game ref(1.0);
    ASSERT_TRUE(ref.ok);
    start();
    EXPECT_EQ(wait_for(ref.menu(item_new_game)), "");
    // Difficulty: the list opens on the current one (easy), hard is three further down.
    walk(ref, {{"Down", item_difficulty},
               {"Return", item_easy},
               {"Down", item_normal},
               {"Down", item_medium},
               {"Down", item_hard},
               {"Return", item_difficulty},
               // Volume: one step left from full.
               {"Down", item_top_scores},
               {"Down", item_options},
               {"Return", item_audio_options},
               {"Return", item_volume}});
    const auto volume_set = [](game &m) { m.options.volume = 248; };
    walk(ref,
         {{"Left", item_volume},
          {"Escape", item_audio_options},
          {"Down", item_video_options},
          {"Return", item_resolution},
          // Resolution: the list opens on 800x600; 640x480 reloads everything at the new size.
          {"Return", item_800x600}},
         volume_set);
    const auto at_640 = ref.menu(item_640x480, volume_set);
    EXPECT_EQ(step("Up", at_640), "");
    leave("Return", at_640);

    reference_game small(0.8);
    ASSERT_TRUE(small.ok);
    ASSERT_EQ(small.width(), 640);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(patience_seconds);
    while (process->running() && std::chrono::steady_clock::now() < deadline) {
        last = grab_window(display, window);
        if (last.width == 640 && last.height == 480) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_EQ(last.width, 640) << "the window keeps its size";
    rest_pointer();
    // No intro the second time: the menu where it was left, drawn from data loaded at 0.8.
    const auto reloaded = small.menu(item_resolution, [](game &m) {
        m.options.volume = 248;
        m.options.resolution = 2;
    });
    EXPECT_EQ(wait_for(reloaded, 640, 480), "");

    // Out through QUIT GAME: the normal shutdown writes the settings.
    const auto options_at_640 = small.menu(item_video_options, volume_set);
    EXPECT_EQ(step("Escape", options_at_640, 640, 480), "");
    EXPECT_EQ(step("Escape", small.menu(item_options, volume_set), 640, 480), "");
    const auto quit = small.menu(item_quit_game, volume_set);
    EXPECT_EQ(step("Down", quit, 640, 480), "");
    hold_key_until(
        server.display(), "Return", [&] { return !process->running(); }, patience_seconds);
    const run_result r = process->wait(10);
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    const std::string written = config();
    EXPECT_NE(written.find("\ndifficulty hard\n"), std::string::npos) << written;
    EXPECT_NE(written.find("\nvolume 248\n"), std::string::npos) << written;
    EXPECT_NE(written.find("\nresolution 640x480\n"), std::string::npos) << written;
}

// The key bindings screen as drawn with one binding's row waiting for a key, or not.
std::vector<uint32_t> bindings(reference_game &ref, int row, int capturing, int down_key = 49) {
    return ref.frame(mode_menu, [=](game &m) {
        m.hud.selected_item = item_options;
        m.hud.bindings_shown = 1;
        m.hud.bindings_row = row;
        m.hud.capturing = capturing;
        m.options.bindings[binding_down].key = down_key;
    });
}

TEST_F(Menus, ABindingChangedOnTheBindingsScreenIsSavedAndWorksAfterARestart) {
    reference_game ref(1.0);
    ASSERT_TRUE(ref.ok);
    start();
    EXPECT_EQ(wait_for(ref.menu(item_new_game)), "");
    walk(ref, {{"Down", item_difficulty},
               {"Down", item_top_scores},
               {"Down", item_options},
               {"Return", item_audio_options},
               {"Down", item_video_options},
               {"Down", item_controls}});
    EXPECT_EQ(step("Return", bindings(ref, 0, 0)), "");
    for (int row = 1; row <= binding_down; ++row) EXPECT_EQ(step("Down", bindings(ref, row, 0)), "") << row;
    EXPECT_EQ(step("Return", bindings(ref, binding_down, 1)), "");
    // The fire key is another binding's: refused, the row keeps waiting. S (key 18) is free. The
    // fire key's press has reached the program when the server has taken it, before S is pressed,
    // and the program handles key presses in the order they came: S taken after it shows that the
    // row was still waiting when the fire key came, and had the fire key been taken, the row would
    // show it and S would find no row waiting.
    press("space", true);
    press("space", false);
    EXPECT_EQ(step("s", bindings(ref, binding_down, 0, 18)), "");
    // Moving down is S now, at once: down to BACK, and back to the menu.
    for (int row = binding_down + 1; row <= bindings_back_row; ++row)
        EXPECT_EQ(step("s", bindings(ref, row, 0, 18)), "") << row;
    EXPECT_EQ(step("Return", ref.menu(item_controls)), "");
    EXPECT_EQ(quit(), 0);
    const std::string written = config();
    EXPECT_NE(written.find("\tdown 18\n"), std::string::npos) << written;

    // After a restart S moves down in the menu, and the arrow key no longer does: held down
    // through a tick that read it (the pointer round trip), it leaves NEW GAME selected.
    start();
    EXPECT_EQ(wait_for(ref.menu(item_new_game)), "");
    press("Down", true);
    EXPECT_EQ(pointer_round_trip(ref.menu(item_new_game, pointer_away), ref.menu(item_new_game)), "")
        << "the arrow key held";
    press("Down", false);
    EXPECT_EQ(step("s", ref.menu(item_difficulty)), "");
    EXPECT_EQ(quit(), 0);
}

TEST_F(Menus, ACodeTypedIntoTheCodeEntryBoxSetsItsCheat) {
    reference_game ref(1.0);
    ASSERT_TRUE(ref.ok);
    const plate_pixels plate = cheat_plate(ref);
    ASSERT_GT(plate.at.size(), 500u) << "the demo's cheat plate";
    auto plate_shown = [&] {
        last = grab_window(display, window);
        if (last.width != 800 || last.height != 600) return false;
        for (size_t k = 0; k < plate.at.size(); ++k)
            if (last.rgb[plate.at[k]] != plate.rgb[k]) return false;
        return true;
    };
    auto plate_within = [&](double seconds) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        do {
            if (plate_shown()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        } while (std::chrono::steady_clock::now() < until && process->running());
        return false;
    };
    start();
    const auto new_game = ref.menu(item_new_game);
    EXPECT_EQ(wait_for(new_game), "");
    // A game without a code shows the score, not the plate, through six seconds in play (the
    // bottom-left panel shown before and after them); Escape abandons it.
    leave("Return", new_game);
    const demo_looks &d = looks();
    ASSERT_EQ(d.failure, "");
    auto in_play = [&] {
        return demo_play_test::wait_for([&](const screenshot &s) { return d.panel_shown(s); });
    };
    EXPECT_TRUE(in_play()) << "the game in play";
    EXPECT_FALSE(plate_within(6)) << "the plate without a code";
    EXPECT_TRUE(in_play()) << "the game still in play";
    hold_key_until(
        server.display(), "Escape",
        [&] {
            rest_pointer(); // play moved the pointer with the ship
            return wait_for_quick(new_game);
        },
        patience_seconds);
    EXPECT_EQ(wait_for(new_game), "");

    // c opens the box; the letters go in as capitals; Return closes it and the code acts.
    auto box = [&](const char *text, int length) {
        return ref.frame(mode_menu, [=](game &m) {
            std::snprintf(m.hud.code_text, sizeof m.hud.code_text, "%s", text);
            m.hud.code_length = length;
        });
    };
    EXPECT_EQ(step("c", box(" ", 0)), "");
    const std::string code = "quibblemark";
    std::string typed;
    for (char letter : code) {
        typed += char(letter - 'a' + 'A');
        EXPECT_EQ(step(std::string(1, letter), box((typed + " ").c_str(), int(typed.size()))), "") << typed;
    }
    EXPECT_EQ(step("Return", new_game), "");
    leave("Return", new_game);
    EXPECT_TRUE(plate_within(patience_seconds)) << "the cheat plate in play";
    EXPECT_EQ(quit(), 0);
}

// "USE OPENGL" in the video options, chosen three times: the program draws through OpenGL, then
// in software again, then through OpenGL, the mark following the choice, the menu going on
// drawing after each switch, and config.txt holding the last choice at quit.
TEST_F(Menus, UseOpenGLSwitchesTheRendererBothWaysAndTheLastChoiceIsSaved) {
    reference_game ref(1.0);
    ASSERT_TRUE(ref.ok);
    start();
    EXPECT_EQ(wait_for(ref.menu(item_new_game)), "");
    walk(ref, {{"Down", item_difficulty},
               {"Down", item_top_scores},
               {"Down", item_options},
               {"Return", item_audio_options},
               {"Down", item_video_options},
               {"Return", item_resolution},
               {"Down", item_fine_scroll},
               {"Down", item_full_screen},
               {"Down", item_use_opengl}});
    // The reference keeps what a state set: each frame says which way the option stands.
    const auto on = [](game &m) { m.options.hardware_render = 1; };
    const auto off = [](game &m) { m.options.hardware_render = 0; };
    const auto unmarked = ref.menu(item_use_opengl, off);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        through_opengl = true;
        const auto marked = ref.menu(item_use_opengl, on);
        EXPECT_EQ(step("Return", marked), "") << "the menu through OpenGL, the option marked";
        EXPECT_GT(far_off(last, unmarked), far_allowed(last)) << "the comparison sees the mark";
        EXPECT_NE(last.rgb, marked) << "drawn by OpenGL: filtered, not the software frame itself";
        walk(ref, {{"Up", item_full_screen}, {"Down", item_use_opengl}}, on);
        if (round == 1) break;
        through_opengl = false;
        EXPECT_EQ(step("Return", unmarked), "") << "the software frame again, pixel for pixel";
        walk(ref, {{"Up", item_full_screen}, {"Down", item_use_opengl}}, off);
    }
    EXPECT_EQ(quit(), 0);
    const std::string written = config();
    EXPECT_NE(written.find("\nhardware_render yes\n"), std::string::npos) << written;
}

// Down and the boss key typed while another client's window has the keyboard focus (as after
// `xdotool windowfocus` on it): each held through ticks that read the key map (ticks_seen: the
// pointer is the other window's then, so the pointer's round trip shows nothing), the menu stays
// on NEW GAME and the program runs on. Each key is still held as the focus comes back to the
// game's window: held through ticks that read it there (the pointer round trip), it still does
// nothing, since it was pressed for the other window. Let go and pressed again, Down acts.
TEST_F(Menus, KeysTypedIntoAnotherWindowDoNothing) {
    reference_game ref(1.0);
    ASSERT_TRUE(ref.ok);
    start();
    const auto new_game = ref.menu(item_new_game);
    EXPECT_EQ(wait_for(new_game), "");
    const Window root = DefaultRootWindow(display);
    const Window editor = XCreateSimpleWindow(display, root, 850, 50, 150, 150, 0, 0, 0);
    XMapWindow(display, editor);
    XSync(display, False);
    // Had the boss key acted, the pointer's moves on the game's window would meet an X error,
    // which must not end the test.
    const XErrorHandler handler_before = XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
    for (const char *key : {"Down", "q"}) {
        XSetInputFocus(display, editor, RevertToPointerRoot, CurrentTime);
        XSync(display, False);
        press(key, true);
        EXPECT_TRUE(ticks_seen()) << key << " held in the other window";
        EXPECT_TRUE(wait_for_quick(new_game)) << key << " held in the other window: " << difference(new_game);
        XSetInputFocus(display, window, RevertToPointerRoot, CurrentTime);
        XSync(display, False);
        EXPECT_EQ(pointer_round_trip(ref.menu(item_new_game, pointer_away), new_game), "")
            << key << " still held as the focus came back";
        press(key, false);
    }
    XSync(display, False);
    XSetErrorHandler(handler_before);
    ASSERT_TRUE(process->running()) << "the boss key typed into the other window ended the game";

    EXPECT_EQ(step("Down", ref.menu(item_difficulty)), "");
    EXPECT_EQ(quit(), 0);
}

// The game's window destroyed by another client (XDestroyWindow, as `xdotool windowclose` does)
// while OpenGL draws: the program ends as when its X connection is lost, with difficulty normal,
// chosen in the menu, in config.txt and the table of scores written.
TEST_F(Menus, TheWindowDestroyedWhileOpenGLDrawsEndsWithTheSettingsSaved) {
    folder.write_file("config.txt", "full_screen no\nhardware_render yes\n");
    through_opengl = true;
    reference_game ref(1.0);
    ASSERT_TRUE(ref.ok);
    start();
    EXPECT_EQ(wait_for(ref.menu(item_new_game)), "");
    walk(ref, {{"Down", item_difficulty},
               {"Return", item_easy},
               {"Down", item_normal},
               {"Return", item_difficulty}});
    XDestroyWindow(display, window);
    XSync(display, False);
    const run_result r = process->wait(patience_seconds);
    ASSERT_TRUE(r.exited) << "still running";
    EXPECT_EQ(r.status, 255) << r.out << r.err;
    EXPECT_NE(r.err.find(": the window was destroyed on X server " + server.display() + "\n"),
              std::string::npos)
        << r.err;
    const std::string written = config();
    EXPECT_NE(written.find("\ndifficulty normal\n"), std::string::npos) << written;
    EXPECT_NE(written.find("\nhardware_render yes\n"), std::string::npos) << written;
    high_score_table table;
    EXPECT_EQ(table.read((folder.path() + "/highscore.txt").c_str()), high_score_count) << "no table written";
    for (int i = 0; i < high_score_count; ++i) EXPECT_EQ(table.scores[i], high_score_table().scores[i]) << i;
}

class MenusWithoutGlx : public Menus {
  protected:
    bool glx() const override { return false; }
};

// Where the server has no GLX, "USE OPENGL" leaves the software renderer drawing, the option
// unmarked, and the message on the screen; config.txt keeps no.
TEST_F(MenusWithoutGlx, UseOpenGLSaysThereIsNoOpenGLAndKeepsSoftware) {
    reference_game ref(1.0);
    ASSERT_TRUE(ref.ok);
    start();
    EXPECT_EQ(wait_for(ref.menu(item_new_game)), "");
    walk(ref, {{"Down", item_difficulty},
               {"Down", item_top_scores},
               {"Down", item_options},
               {"Return", item_audio_options},
               {"Down", item_video_options},
               {"Return", item_resolution},
               {"Down", item_fine_scroll},
               {"Down", item_full_screen},
               {"Down", item_use_opengl}});
    const auto refused =
        ref.menu(item_use_opengl, [](game &m) { m.show_message("NO OPENGL SUPPORT FOUND"); });
    EXPECT_EQ(step("Return", refused), "");
    EXPECT_EQ(quit(), 0);
    const std::string written = config();
    EXPECT_NE(written.find("\nhardware_render no\n"), std::string::npos) << written;
}

} // namespace
