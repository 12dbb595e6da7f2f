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
#include "tests/e2e/demo_play.h"
#include "tests/e2e/reference_game.h"
#include "tests/support/frame_compare.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <functional>
#include <initializer_list>
#include <sstream>
#include <thread>

namespace {

class Menus : public demo_play_test {
  protected:
    // The settings the reference game draws with: fine scroll on, as by default.
    void SetUp() override {
        demo_play_test::SetUp();
        folder.write_file("config.txt", "full_screen no\nhardware_render no\n");
    }
    void start() {
        demo_play_test::start({});
        rest_pointer();
    }
    // Puts the pointer where it rests on nothing; the menus read its position every frame.
    void rest_pointer() { warp(rest_x, rest_y); }
    void warp(int x, int y) {
        XWarpPointer(display, None, window, 0, 0, 0, 0, x, y);
        XSync(display, False);
    }
    // A second place on nothing, below the resting place.
    static constexpr int away_x = rest_x, away_y = rest_y + 100;
    static void pointer_away(game &m) {
        m.hud.pointer_x = away_x;
        m.hud.pointer_y = away_y;
    }
    // Evidence that the program has read the keys held down: the pointer moved away and back, the
    // window waited for with it at each place, showing away and then back. A tick reads the
    // pointer first and the key map after it, so the frame with the pointer away is drawn by a
    // tick that read the key map with the keys held down before the move. "" or what the window
    // showed instead.
    std::string pointer_round_trip(const std::vector<uint32_t> &away, const std::vector<uint32_t> &back) {
        warp(away_x, away_y);
        const std::string moved = wait_for(away);
        rest_pointer();
        if (!moved.empty()) return "with the pointer away: " + moved;
        const std::string returned = wait_for(back);
        return returned.empty() ? "" : "with the pointer back: " + returned;
    }
    // A key pressed and let go through XTest on this connection: the server has taken both when
    // it returns, before anything sent after on it.
    void press(const std::string &key, bool down) {
        const KeyCode code = XKeysymToKeycode(display, XStringToKeysym(key.c_str()));
        ASSERT_NE(code, 0) << key;
        ASSERT_TRUE(XTestFakeKeyEvent(display, code, down ? True : False, 0)) << key;
        XSync(display, False);
    }

    // While the program draws through OpenGL a frame is shown when next to no pixel lies far
    // outside the software frame's neighbourhood and all but one in a thousand close to it:
    // linear filtering, the plain images a row higher (two for a phase of odd height) and so
    // the last row left black (frame_compare.h). Else pixel for pixel.
    bool through_opengl = false;
    static int off_at(const screenshot &s, const std::vector<uint32_t> &expected, int tolerance) {
        const size_t n = size_t(s.width) * size_t(s.height - 1);
        if (s.width < 1 || s.height < 2 || expected.size() != s.rgb.size()) return int(s.rgb.size()) + 1;
        const std::vector<uint32_t> got(s.rgb.begin(), s.rgb.begin() + long(n)),
            want(expected.begin(), expected.begin() + long(n));
        return pixels_off_neighbourhood(got, want, s.width, s.height - 1, tolerance, 2);
    }
    static int far_off(const screenshot &s, const std::vector<uint32_t> &expected) {
        return off_at(s, expected, 24);
    }
    static int near_off(const screenshot &s, const std::vector<uint32_t> &expected) {
        return off_at(s, expected, 4);
    }
    static int far_allowed(const screenshot &s) { return s.width * s.height / 10000; }
    bool shows(const std::vector<uint32_t> &expected, int width, int height) {
        last = grab_window(display, window);
        if (last.width != width || last.height != height) return false;
        if (!through_opengl) return last.rgb == expected;
        return last.rgb != expected && far_off(last, expected) <= far_allowed(last) &&
               near_off(last, expected) <= width * height / 1000;
    }
    // Waits until the window shows the frame; "" or what it showed instead.
    std::string wait_for(const std::vector<uint32_t> &expected, int width = 800, int height = 600) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(patience_seconds);
        do {
            if (shows(expected, width, height)) return "";
            if (!process->running()) return "the program ended";
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        } while (std::chrono::steady_clock::now() < deadline);
        return difference(expected);
    }
    // One step of the menu: a press of key short enough that the menu's key repeat (10 frames)
    // cannot act twice, then the frame it leads to. A press the program did not see (a loaded
    // machine may run no frame in it) leaves the window unchanged and is made again.
    std::string step(const std::string &key, const std::vector<uint32_t> &expected, int width = 800,
                     int height = 600) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(patience_seconds);
        while (std::chrono::steady_clock::now() < deadline && process->running()) {
            const screenshot before = grab_window(display, window);
            tap(key);
            // The frame from before the key never counts: after a switch of renderer it can stay
            // on the window a while, and differs from the next too little for the comparison.
            const auto settle = std::chrono::steady_clock::now() + std::chrono::seconds(3);
            while (std::chrono::steady_clock::now() < settle) {
                const bool matches = shows(expected, width, height);
                if (last.rgb != before.rgb) return matches ? "" : wait_for(expected, width, height);
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
        return wait_for(expected, width, height);
    }
    // Menu steps in a row: each key, then the menu with that item selected (and more's state).
    struct menu_step {
        const char *key;
        int item;
    };
    void walk(reference_game &ref, std::initializer_list<menu_step> steps,
              const std::function<void(game &)> &more = nullptr) {
        for (const menu_step &s : steps)
            EXPECT_EQ(step(s.key, ref.menu(s.item, more)), "") << s.key << " to item " << s.item;
    }
    void tap(const std::string &key) { EXPECT_TRUE(tap_key(server.display(), key)) << key; }
    // Holds key until the steady frame gives way (a fade has begun), for keys that change mode.
    void leave(const std::string &key, const std::vector<uint32_t> &steady) {
        hold_key_until(
            server.display(), key, [&] { return !process->running() || !shows(steady, 800, 600); },
            patience_seconds);
    }
    // Whether the window shows the frame now (no waiting).
    bool wait_for_quick(const std::vector<uint32_t> &expected) { return shows(expected, 800, 600); }
    std::string difference(const std::vector<uint32_t> &expected) const {
        if (!through_opengl || last.rgb.size() != expected.size()) return pixel_difference(last, expected);
        std::ostringstream text;
        text << far_off(last, expected) << " pixels far from the software frame, " << near_off(last, expected)
             << " not close to it";
        return text.str();
    }
    std::string config() const {
        const std::vector<unsigned char> bytes = folder.read_file("config.txt");
        return std::string(bytes.begin(), bytes.end());
    }
};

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
