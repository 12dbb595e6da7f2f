// The Windows program end to end: quvane-windows.exe copied into a folder of its own and run from
// there under Wine (cmake/wine-run.sh, a prefix of its own per run) on an X server this test
// starts, its window found by its title, looked at with XGetImage and driven with xdotool (no
// window manager runs, so a Wine window's X window is its client area). What it shows is compared
// with what the engine's software renderer draws, built here by the Linux engine from the same
// packs; highscore.txt and config.txt are compared with what the Linux build writes.
//
// A Linux program of the Linux build, run by the Windows build's CTest, which passes the Windows
// program folder (QUVANE_WINDOWS_DIST_DIR), the harness (QUVANE_WINE_RUN) and its prefix
// (QUVANE_WINE_PREFIX). Every test is one program run or a few, each a Wine start of some seconds.
#include <gtest/gtest.h>

#include "game/game.h"
#include "game/high_scores.h"
#include "game/options.h"
#include "render/screen.h"
#include "render/software_screen.h"
#include "tests/e2e/demo_looks.h"
#include "tests/e2e/demo_run.h"
#include "tests/e2e/pack_screens.h"
#include "tests/e2e/program_run.h"
#include "tests/e2e/reference_game.h"
#include "tests/e2e/x_server.h"
#include "tests/support/frame_compare.h"
#include "tests/support/test_files.h"
#include "tools/pak/pack_writer.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr const char *windows_window_title = "QUVANE: Project Brennic";
constexpr const char *program_name = "quvane-windows.exe";
// Windowed, software, whole pixels: what the reference frames are drawn with.
constexpr const char *window_config = "full_screen no\nhardware_render no\nsmooth_scroll no\n";
// How long the play-through may wait from level 1's fight to the victory screen: with ticks back
// to back (-benchmark) the three levels, the boss fight and the screens between them take under a
// minute here (at the game's tick rate, 24 ms a tick, they would take eight); this leaves room for
// a loaded machine (the CTest time limit of the case, in tests/windows/CMakeLists.txt, is above it).
constexpr double victory_seconds = 600;

std::string environment(const char *name) {
    const char *value = getenv(name);
    return value ? value : "";
}

// The Windows path Wine gives a Linux path (drive Z: is the Linux root).
std::string windows_path(const std::string &linux_path) {
    std::string path = "Z:" + linux_path;
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

std::string text_of(const std::vector<unsigned char> &bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// Line feeds as a Windows program's text files end their lines.
std::string with_crlf(const std::string &text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

class WindowsProgram : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // Wine makes and drops X windows of its own while the tests walk the window tree: a
        // request about a window that has just gone fails, and is not fatal here.
        XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
        // dist_path() and the reference frames read the Windows build's program folder.
        const std::string dist = environment("QUVANE_WINDOWS_DIST_DIR");
        if (!dist.empty()) setenv("QUVANE_DIST_DIR", dist.c_str(), 1);
    }
    void SetUp() override {
        ASSERT_FALSE(environment("QUVANE_WINDOWS_DIST_DIR").empty()) << "run by the Windows build's CTest";
        ASSERT_FALSE(environment("QUVANE_WINE_RUN").empty());
        ASSERT_FALSE(environment("QUVANE_WINE_PREFIX").empty());
        ASSERT_FALSE(folder.path().empty()) << "no program folder with " << program_name;
        ASSERT_FALSE(output.path.empty());
    }
    void TearDown() override {
        for (const std::string &key : held) xdotool("keyup --delay 0 " + key);
        if (process && process->running()) quit();
        process.reset();
        if (display) XCloseDisplay(display);
    }

    void start_xvfb(int width = 1024, int height = 768, int depth = 24) {
        ASSERT_TRUE(server.start_xvfb(width, height, depth)) << server.failure();
        open_display();
    }
    void open_display() {
        display = XOpenDisplay(server.display().c_str());
        ASSERT_NE(display, nullptr);
    }
    void one_pack_folder(const std::string &config = window_config) {
        folder.copy_dist_file("base.pak");
        folder.copy_dist_file("demo.pak");
        folder.write_file("config.txt", config);
    }

    // Runs the program of f under Wine on this test's X server.
    void run(const program_folder_fixture &f, program_process &p,
             const std::vector<std::string> &arguments = {}) {
        setenv("QUVANE_WINE_DISPLAY", server.display().c_str(), 1);
        p.stop_gently();
        ASSERT_TRUE(p.start(f.program(), arguments, server.display(),
                            {environment("QUVANE_WINE_RUN"), environment("QUVANE_WINE_PREFIX")},
                            output.path));
    }
    // Starts the program of the test's folder and waits for its window.
    void start(const std::vector<std::string> &arguments = {}) {
        process.reset(new program_process);
        run(folder, *process, arguments);
        if (HasFatalFailure()) return;
        window = find_game_window(display, patience_seconds, windows_window_title);
        ASSERT_NE(window, 0ul) << "no window: " << process->wait(1).out;
        // The keys go to the window that has the input focus; with no window manager nobody else
        // gives it.
        XSetInputFocus(display, window, RevertToParent, CurrentTime);
        XSync(display, False);
    }
    // The boss key, held until the program has ended; its exit status (-1 when it did not end).
    int quit() {
        hold_key_until(
            server.display(), "q", [&] { return !process->running(); }, patience_seconds);
        result = process->wait(10);
        return result.exited ? result.status : -1;
    }

    screenshot grab() { return grab_window(display, window); }
    // Screenshots until one satisfies holds (true), the program ends or seconds pass (false); the
    // last one stays in `last`. step, when given, runs after each screenshot that does not
    // satisfy holds (to steer, press keys).
    bool wait_for(const std::function<bool(const screenshot &)> &holds, double seconds = patience_seconds,
                  const std::function<void(const screenshot &)> &step = nullptr) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        do {
            last = grab();
            if (holds(last)) return true;
            if (step) step(last);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        } while (std::chrono::steady_clock::now() < deadline && process->running());
        return false;
    }
    // Waits until the window shows exactly the frame; "" or how the last screenshot differs.
    std::string wait_for_frame(const std::vector<uint32_t> &expected, int width = 800, int height = 600) {
        if (wait_for([&](const screenshot &s) {
                return s.width == width && s.height == height && s.rgb == expected;
            }))
            return "";
        return difference(expected);
    }
    // The screenshot and the frame it should have been, kept in the artifact folder.
    void keep(const screenshot &got, const std::vector<uint32_t> &expected, const std::string &what) const {
        const std::string folder = std::string(QUVANE_ARTIFACT_DIR) + "/" +
                                   ::testing::UnitTest::GetInstance()->current_test_info()->name();
        if (std::system(("mkdir -p '" + folder + "'").c_str()) != 0) return;
        save_png(got, folder + "/" + what + ".png");
        screenshot want;
        want.width = 800;
        want.height = int(expected.size() / 800);
        want.rgb = expected;
        save_png(want, folder + "/" + what + "-expected.png");
    }
    std::string difference(const std::vector<uint32_t> &expected) const {
        static int failures = 0;
        keep(last, expected, "mismatch-" + std::to_string(++failures));
        return pixel_difference(last, expected);
    }
    void tap(const std::string &key) { EXPECT_TRUE(tap_key(server.display(), key)) << key; }
    // One step of a menu: a press short enough that the key repeat (10 ticks) cannot act twice,
    // then the frame it leads to. A press the program did not see (a loaded machine may run no
    // tick within it) leaves the window unchanged and is made again.
    std::string step(const std::string &key, const std::vector<uint32_t> &expected) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(patience_seconds);
        while (std::chrono::steady_clock::now() < deadline && process->running()) {
            const screenshot before = grab();
            tap(key);
            const auto settle = std::chrono::steady_clock::now() + std::chrono::seconds(3);
            while (std::chrono::steady_clock::now() < settle) {
                last = grab();
                if (last.rgb == expected) return "";
                if (last.rgb != before.rgb) return wait_for_frame(expected);
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
        return wait_for_frame(expected);
    }
    // Holds key until the window no longer shows the frame (the key has been taken).
    void leave(const std::string &key, const std::vector<uint32_t> &shown) {
        hold_key_until(
            server.display(), key,
            [&] {
                last = grab();
                return !process->running() || last.rgb != shown;
            },
            patience_seconds);
    }
    // Puts the pointer where it rests on nothing; the menus read its position every tick.
    void rest_pointer() { move_pointer(rest_x, rest_y); }
    void move_pointer(int x, int y) {
        XWarpPointer(display, None, window, 0, 0, 0, 0, x, y);
        XSync(display, False);
    }

    // xdotool on this test's X server; true when it succeeded.
    bool xdotool(const std::string &arguments) const {
        return std::system(
                   ("DISPLAY=" + server.display() + " xdotool " + arguments + " >/dev/null 2>&1").c_str()) ==
               0;
    }
    // Keys held down until key_up (or the end of the test).
    void key_down(const std::string &key) {
        if (held.insert(key).second) xdotool("keydown --delay 0 " + key);
    }
    void key_up(const std::string &key) {
        if (held.erase(key)) xdotool("keyup --delay 0 " + key);
    }

    x_server server;
    Display *display = nullptr;
    unsigned long window = 0;
    program_folder_fixture folder{program_name, true};
    scratch_folder output{"quvane-wine-output"};
    std::unique_ptr<program_process> process;
    run_result result;
    screenshot last;
    std::set<std::string> held;
};

// The loading screen's frames (every fade step) seen in the window; the highest fade level shown.
int loading_screen_level(Display *display, unsigned long window, program_process &p,
                         const reference_frames &expected) {
    int best_level = -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(patience_seconds);
    while (best_level < 128 && std::chrono::steady_clock::now() < deadline && p.running()) {
        const int k = expected.match(grab_window(display, window), false);
        if (k >= 0) best_level = std::max(best_level, expected.states[size_t(k)].level);
    }
    return best_level;
}

// A high score table of its own (not the defaults), as highscore.txt bytes.
std::string high_scores_of_our_own() {
    high_score_table table;
    const char *names[high_score_count] = {"ANNA", "BO", "CLEM", "DE", "EVE"};
    for (int i = 0; i < high_score_count; ++i) {
        table.scores[i] = 99000 - 1000 * i;
        std::memset(table.names[i], 0, high_score_name_size);
        std::memcpy(table.names[i], names[i], std::strlen(names[i]));
    }
    scratch_folder scratch("quvane-scores");
    const std::string path = scratch.path + "/highscore.txt";
    char *error = nullptr;
    EXPECT_EQ(table.write(path.c_str(), &error), 1) << (error ? error : "");
    delete[] error;
    return read_file(path);
}

// What the Linux build writes at shutdown for a folder holding these files, having read them:
// highscore.txt and config.txt; the options as changed by adjust (as the run changes them).
struct linux_files {
    std::string high_scores, config;
};
linux_files written_by_linux(const std::string &high_scores, const std::string &config,
                             const std::function<void(options &)> &adjust = nullptr) {
    linux_files out;
    scratch_folder scratch("quvane-linux-files");
    const std::string scores_path = scratch.path + "/highscore.txt",
                      config_path = scratch.path + "/config.txt";
    std::ofstream(scores_path, std::ios::binary) << high_scores;
    std::ofstream(config_path, std::ios::binary) << config;
    high_score_table table;
    table.read(scores_path.c_str());
    options o;
    double scale = 1;
    char *error = nullptr;
    o.load_config(config_path.c_str(), &scale, &error);
    if (adjust) adjust(o);
    const std::string scores_out = scratch.path + "/out-highscore.txt",
                      config_out = scratch.path + "/out-config.txt";
    EXPECT_EQ(table.write(scores_out.c_str(), &error), 1);
    EXPECT_EQ(o.save_config(config_out.c_str(), &error), 1);
    EXPECT_EQ(error, nullptr) << error;
    delete[] error;
    out.high_scores = read_file(scores_out);
    out.config = read_file(config_out);
    return out;
}

// One game pack, and no audio driver: the wave-out device cannot be opened, the game says it runs
// in silence and goes on. The loading screen as the software renderer draws it, at every fade
// level up to the whole picture. full_screen yes on an Xvfb that has no 800x600 mode: the switch fails,
// the game runs in its window and the option is cleared. The boss key then ends the program with
// status 0, and the files are what the Linux build writes: highscore.txt byte for byte,
// config.txt the same text with CR LF line ends.
TEST_F(WindowsProgram, LoadingScreenThenTheBossKeyWritesTheFilesAsLinuxDoes) {
    start_xvfb();
    const std::string config = "full_screen yes\nhardware_render no\nvolume 200\n";
    one_pack_folder(config);
    const std::string scores = high_scores_of_our_own();
    folder.write_file("highscore.txt", scores);
    game expected_game;
    reference_frames expected;
    ASSERT_TRUE(expected.build(expected_game, folder.path(), {"demo.pak"}, mode_loading));

    setenv("QUVANE_WINE_SILENT", "1", 1); // no wave-out device: the game runs in silence
    start();
    unsetenv("QUVANE_WINE_SILENT");
    XWindowAttributes a;
    ASSERT_TRUE(XGetWindowAttributes(display, window, &a));
    EXPECT_EQ(a.width, 800) << "windowed: the client area";
    EXPECT_EQ(a.height, 600);
    EXPECT_GE(loading_screen_level(display, window, *process, expected), 128)
        << "the loading screen: " << expected.difference(grab());
    EXPECT_EQ(quit(), 0) << result.out << result.err;
    EXPECT_NE(result.out.find("Sound engine could not be initialized...\nRunning in silence...\n"),
              std::string::npos)
        << result.out;

    const linux_files linux = written_by_linux(scores, config, [](options &o) { o.full_screen = 0; });
    EXPECT_EQ(text_of(folder.read_file("highscore.txt")), linux.high_scores);
    EXPECT_EQ(text_of(folder.read_file("config.txt")), with_crlf(linux.config));
    EXPECT_NE(linux.config.find("full_screen no\n"), std::string::npos);
}

// A file that cannot be saved at shutdown (highscore.txt read-only, as Windows sees a file with
// no write bits) keeps its bytes and is named on standard error with the reason; config.txt is
// still saved, and the status is 1.
TEST_F(WindowsProgram, AFileThatCannotBeSavedIsReportedAndEndsWithStatusOne) {
    start_xvfb();
    one_pack_folder();
    const std::string scores(45, 'S');
    folder.write_file("highscore.txt", scores);
    ASSERT_EQ(chmod((folder.path() + "/highscore.txt").c_str(), 0444), 0);
    start();
    EXPECT_EQ(quit(), 1) << result.out << result.err;
    EXPECT_NE(result.err.find("Can not save " + windows_path(folder.path()) +
                              "/highscore.txt: Permission denied\n"),
              std::string::npos)
        << result.err;
    EXPECT_EQ(text_of(folder.read_file("highscore.txt")), scores);
    EXPECT_EQ(temporaries_beside(folder.path(), "highscore.txt"), "");
    EXPECT_NE(text_of(folder.read_file("config.txt")).find("\r\n# Particle options\r\n"), std::string::npos);
    EXPECT_EQ(temporaries_beside(folder.path(), "config.txt"), "");
}

// Start failures end at once with the message on standard output and status -1, writing
// nothing; a game pack whose data do not load prints the loader's text as it is (a percent sign
// stays) and shuts down normally, writing both files, with status 0.
TEST_F(WindowsProgram, StartFailuresAndALoadErrorEndAsTheyShould) {
    start_xvfb();
    std::vector<unsigned char> percent_pack;
    std::string error;
    ASSERT_TRUE(build_pack(
        {{"description.txt", description("QUVANE", "Broken Sector")},
         {"gamefile.txt", pack_bytes("start_game_data\nmusic 100%d%s_title\x1b[2J x\nend_game_data\n")}},
        11, percent_pack, error))
        << error;
    struct row {
        const char *what;
        std::vector<std::string> dist_files;
        std::vector<std::pair<std::string, std::vector<unsigned char>>> made;
        std::string message; // FOLDER stands for the folder's Windows path
        int status;
        bool writes;
        bool deep; // the program in a folder whose path is too long for the paths of its files
    };
    const row rows[] = {
        {"no base.pak",
         {"demo.pak"},
         {},
         "Can not open basic packfile FOLDER\\base.pak\n",
         255,
         false,
         false},
        {"base.pak alone", {"base.pak"}, {}, "No valid pack files found.\n", 255, false, false},
        {"a folder too long for the paths",
         {"base.pak", "demo.pak"},
         {},
         "Can not open basic packfile (no program folder)\\base.pak\n",
         255,
         false,
         true},
        {"a load error with percent signs and an escape",
         {"base.pak"},
         {{"broken.pak", percent_pack}},
         "Invalid music type: 100%d%s_title\\x1b[2J.\n",
         0,
         true,
         false},
    };
    // The runs side by side: each has a Wine prefix of its own.
    struct run_of_row {
        program_folder_fixture f{program_name, true};
        std::string folder; // where the program runs: the fixture's folder or one deep inside it
        scratch_folder out{"quvane-wine-output"};
        program_process p;
        run_result r;
    };
    std::vector<std::unique_ptr<run_of_row>> runs;
    for (const row &r : rows) {
        runs.emplace_back(new run_of_row);
        run_of_row &one = *runs.back();
        ASSERT_FALSE(one.f.path().empty());
        one.folder = one.f.path();
        if (r.deep) {
            // Five levels of 220 characters: some 1150 in all, more than the base pack's path
            // holds, well within what Linux and Wine take.
            for (int level = 0; level < 5; ++level) {
                one.folder += "/" + std::string(220, char('a' + level));
                ASSERT_EQ(mkdir(one.folder.c_str(), 0755), 0) << one.folder;
            }
            write_file(one.folder + "/" + program_name, read_file(dist_path(program_name)));
            chmod((one.folder + "/" + program_name).c_str(), 0755);
        }
        for (const std::string &name : r.dist_files)
            write_file(one.folder + "/" + name, read_file(dist_path(name)));
        for (const auto &file : r.made)
            write_file(one.folder + "/" + file.first, std::string(file.second.begin(), file.second.end()));
        setenv("QUVANE_WINE_DISPLAY", server.display().c_str(), 1);
        one.p.stop_gently();
        ASSERT_TRUE(one.p.start(one.folder + "/" + program_name, {}, server.display(),
                                {environment("QUVANE_WINE_RUN"), environment("QUVANE_WINE_PREFIX")},
                                one.out.path));
    }
    for (size_t i = 0; i < runs.size(); ++i) {
        const row &r = rows[i];
        SCOPED_TRACE(r.what);
        run_of_row &one = *runs[i];
        one.r = one.p.wait(patience_seconds * 2);
        ASSERT_TRUE(one.r.exited);
        EXPECT_EQ(one.r.status, r.status) << one.r.out << one.r.err;
        std::string message = r.message;
        const size_t at = message.find("FOLDER");
        if (at != std::string::npos) message.replace(at, 6, windows_path(one.folder));
        const size_t found = one.r.out.find(message);
        EXPECT_NE(found, std::string::npos) << one.r.out;
        if (found != std::string::npos) {
            EXPECT_EQ(one.r.out.find(message, found + 1), std::string::npos)
                << "printed twice: " << one.r.out;
        }
        EXPECT_EQ(one.r.out.find('\x1b'), std::string::npos) << one.r.out;
        EXPECT_EQ(file_exists(one.folder + "/config.txt"), r.writes);
        EXPECT_EQ(file_exists(one.folder + "/highscore.txt"), r.writes);
        if (r.writes) {
            EXPECT_EQ(read_file(one.folder + "/highscore.txt").size(), 45u);
        }
    }
}

// Two game packs: the pack choice as the software renderer draws it; Down highlights the second
// pack and Return chooses it, and its loading screen follows.
TEST_F(WindowsProgram, TwoPacksShowTheChoiceAndDownReturnChooses) {
    start_xvfb();
    one_pack_folder();
    folder.write_file("second.pak", second_game_pack());
    start();
    // The order the program lists the packs in is its folder scan's: both are tried.
    std::vector<std::string> order = {"demo.pak", "second.pak"};
    game first_game, second_game, reversed_game;
    reference_frames first, second, reversed;
    ASSERT_TRUE(first.build(first_game, folder.path(), order, mode_pack_choice, 0, true));
    ASSERT_TRUE(
        reversed.build(reversed_game, folder.path(), {order[1], order[0]}, mode_pack_choice, 0, true));
    auto steady = [](const reference_frames &expected, const screenshot &shot) {
        const int k = expected.match(shot, false);
        return k >= 0 && expected.states[size_t(k)].fade_state == fade_steady;
    };
    ASSERT_TRUE(wait_for([&](const screenshot &shot) {
        return steady(first, shot) || steady(reversed, shot);
    })) << "the pack choice: "
        << first.difference(last);
    if (steady(reversed, last)) std::swap(order[0], order[1]);
    ASSERT_TRUE(second.build(second_game, folder.path(), order, mode_pack_choice, 1, true));
    game loading_game;
    reference_frames loading;
    ASSERT_TRUE(loading.build(loading_game, folder.path(), order, mode_loading, 1));

    ASSERT_TRUE(hold_key_until(
        server.display(), "Down", [&] { return steady(second, grab()); }, patience_seconds));
    EXPECT_TRUE(wait_for([&](const screenshot &shot) { return steady(second, shot); }))
        << "the second pack highlighted: " << second.difference(last);
    ASSERT_TRUE(hold_key_until(
        server.display(), "Return", [&] { return !process->running() || !steady(second, grab()); },
        patience_seconds));
    EXPECT_GE(loading_screen_level(display, window, *process, loading), 128)
        << "the chosen pack's loading screen: " << loading.difference(grab());
    EXPECT_EQ(quit(), 0) << result.out << result.err;
}

// The menu of the demo pack answers the keys; text typed while the code entry box is open
// reaches it (as capitals), and Return closes it and sets the code's cheat; a new game starts,
// showing the cheat plate, and the ship flies: the terrain scrolls under it.
TEST_F(WindowsProgram, TheMenuAnswersKeysTypedTextReachesTheBoxAndANewGameFlies) {
    start_xvfb();
    one_pack_folder();
    reference_game ref(1.0);
    ASSERT_TRUE(ref.ok);
    const plate_pixels plate = cheat_plate(ref);
    ASSERT_GT(plate.at.size(), 500u) << "the demo's cheat plate";
    start();
    rest_pointer();
    const auto new_game = ref.menu(item_new_game);
    ASSERT_EQ(wait_for_frame(new_game), "") << "the main menu";
    ASSERT_EQ(step("Down", ref.menu(item_difficulty)), "");
    ASSERT_EQ(step("Up", new_game), "");

    auto box = [&](const char *text, int length) {
        return ref.frame(mode_menu, [=](game &m) {
            std::snprintf(m.hud.code_text, sizeof m.hud.code_text, "%s", text);
            m.hud.code_length = length;
        });
    };
    ASSERT_EQ(step("c", box(" ", 0)), "") << "c opens the code entry box";
    const std::string code = "quibblemark";
    std::string typed;
    for (char letter : code) {
        typed += char(letter - 'a' + 'A');
        ASSERT_EQ(step(std::string(1, letter), box((typed + " ").c_str(), int(typed.size()))), "") << typed;
    }
    ASSERT_EQ(step("Return", new_game), "") << "Return closes the box";

    leave("Return", new_game);
    auto plate_shown = [&](const screenshot &shot) {
        if (shot.width != 800 || shot.height != 600) return false;
        for (size_t k = 0; k < plate.at.size(); ++k)
            if (shot.rgb[plate.at[k]] != plate.rgb[k]) return false;
        return true;
    };
    EXPECT_TRUE(wait_for(plate_shown)) << "the cheat plate in play";
    // In play the picture below the plate changes from tick to tick: the background scrolls.
    const screenshot flying = last;
    auto rows_changed = [&](const screenshot &shot) {
        int changed = 0;
        for (int y = 100; y < 600; ++y)
            for (int x = 0; x < 800; ++x) changed += shot.at(x, y) != flying.at(x, y);
        return changed > 20000;
    };
    EXPECT_TRUE(wait_for(rows_changed, 10)) << "nothing moves in play";
    EXPECT_TRUE(plate_shown(last)) << "still in play";
    // Two seconds of the level flown with the fire key held; the last picture is kept in the
    // artifact folder.
    const std::string hold = "DISPLAY=" + server.display() + " xdotool keydown space sleep 2 keyup space";
    EXPECT_EQ(std::system(hold.c_str()), 0);
    last = grab();
    EXPECT_TRUE(plate_shown(last)) << "still in play after firing";
    const std::string artifacts = std::string(QUVANE_ARTIFACT_DIR);
    EXPECT_EQ(std::system(("mkdir -p '" + artifacts + "'").c_str()), 0);
    EXPECT_TRUE(save_png(last, artifacts + "/windows-in-play.png"));
    EXPECT_EQ(quit(), 0) << result.out << result.err;
}

// The demo played through as a player would, ticks back to back (-benchmark): the main menu, the
// no-life-lost code typed into the code entry box, a new game flown with the fire key held and the
// ship swept from side to side by the pointer, the three levels (the last one ends with the
// fortress boss, which stops the scroll until it is destroyed) up to the victory screen, then the
// boss key. Each stage is recognised as the Linux play-through recognises it (demo_looks.h); its
// screenshot is kept in the artifact folder.
TEST_F(WindowsProgram, PlayedThroughWithTheNoLifeLostCodeFromTheMenuToTheVictoryScreen) {
    const demo_looks &d = looks();
    ASSERT_TRUE(d.failure.empty()) << d.failure;
    start_xvfb();
    one_pack_folder();
    reference_game ref(1.0);
    ASSERT_TRUE(ref.ok);
    start({"-benchmark"});
    const std::string artifacts = std::string(QUVANE_ARTIFACT_DIR) + "/" +
                                  ::testing::UnitTest::GetInstance()->current_test_info()->name();
    ASSERT_EQ(std::system(("mkdir -p '" + artifacts + "'").c_str()), 0);
    auto keep_stage = [&](const std::string &stage) {
        EXPECT_TRUE(save_png(last, artifacts + "/" + stage + ".png")) << stage;
    };
    // Only whole 800x600 screenshots are looked at (the detectors read fixed places).
    auto whole = [](const std::function<bool(const screenshot &)> &holds) {
        return [holds](const screenshot &s) { return s.width == 800 && s.height == 600 && holds(s); };
    };

    ASSERT_TRUE(wait_for(whole([&](const screenshot &s) { return d.menu(s); }))) << "no main menu";
    rest_pointer();
    keep_stage("menu");

    // c opens the code entry box; the box then shows the code as it is typed (in capitals), and
    // Return closes it. Back spaces first clear whatever the box took before the code.
    bool box = false;
    hold_key_until(
        server.display(), "c",
        [&] {
            last = grab();
            return box = last.width == 800 && last.height == 600 && d.code_entry(last);
        },
        patience_seconds);
    ASSERT_TRUE(box) << "the code entry box did not open";
    keep_stage("code-entry");
    ASSERT_TRUE(xdotool("key --delay 60 BackSpace BackSpace BackSpace"));
    ASSERT_TRUE(xdotool("type --delay 60 quibblemark"));
    const auto typed = ref.frame(mode_menu, [](game &m) {
        std::snprintf(m.hud.code_text, sizeof m.hud.code_text, "%s", "QUIBBLEMARK ");
        m.hud.code_length = 11;
    });
    ASSERT_EQ(wait_for_frame(typed), "") << "the code in the box";
    keep_stage("code-typed");
    ASSERT_TRUE(xdotool("key Return"));
    ASSERT_TRUE(wait_for(whole([&](const screenshot &s) { return !d.code_entry(s) && d.menu(s); })))
        << "the code entry box did not close";

    // NEW GAME, the first item, with Return: level 1 over the coast, and the code's sprite stands
    // in place of the score.
    bool playing = false;
    hold_key_until(
        server.display(), "Return",
        [&] {
            last = grab();
            return playing = last.width == 800 && last.height == 600 && d.ship_seen(last) &&
                             demo_looks::share(last, d.coast) > 0.3;
        },
        patience_seconds);
    ASSERT_TRUE(playing) << "level 1 did not start";
    keep_stage("level1-start");
    ASSERT_TRUE(d.cheat_shown(last)) << "the no-life-lost code is not in force";

    // Fire held, the ship swept from side to side low on the screen by the pointer. Level
    // 1's fight: the ship, its shots, enemies and their explosions over the coast.
    key_down("space");
    pointer_sweep sweep(std::chrono::milliseconds(250));
    auto steer = [&](const screenshot &) {
        const int x = sweep.step();
        if (x >= 0) move_pointer(x, pointer_sweep::y);
    };
    // Watched until the fight or the next level's terrain comes.
    wait_for(
        whole([&](const screenshot &s) { return fight_seen(d, s) || demo_looks::share(s, d.land) > 0.3; }),
        4 * patience_seconds, steer);
    keep_stage("level1");
    ASSERT_TRUE(last.width == 800 && last.height == 600 && fight_seen(d, last)) << "no fight seen in level 1";
    EXPECT_TRUE(d.cheat_shown(last));

    // On to the end of the last level: some 15000 ticks, and the boss fight (demo_run_watch: fire
    // held or let go, the scroll standing while the boss is there); the level only ends (and the
    // game is won) once the boss is down.
    demo_run_watch watch;
    const bool won = wait_for(whole([&](const screenshot &s) { return d.victory(s); }), victory_seconds,
                              [&](const screenshot &s) {
                                  const int fire = watch.look(d, s, keep_stage);
                                  if (fire == 1) key_down("space");
                                  if (fire == 0) key_up("space");
                                  steer(s);
                              });
    key_up("space");
    if (won) keep_stage("victory");
    EXPECT_EQ(watch.missing(d), "");
    ASSERT_TRUE(won) << "no victory screen";

    EXPECT_EQ(quit(), 0) << result.out << result.err;
    EXPECT_TRUE(folder.exists("highscore.txt"));
}

// hardware_render yes: the frames come through WGL (Mesa's llvmpipe behind Wine's GLX), close to
// the software renderer's picture but not a copy of it, and the option is kept.
TEST_F(WindowsProgram, HardwareRenderingDrawsThroughWglAndKeepsTheOption) {
    start_xvfb();
    one_pack_folder("full_screen no\nhardware_render yes\n");
    folder.write_file("second.pak", second_game_pack());
    start();
    game normal_game, reversed_game;
    reference_frames normal, reversed;
    ASSERT_TRUE(
        normal.build(normal_game, folder.path(), {"demo.pak", "second.pak"}, mode_pack_choice, 0, true));
    ASSERT_TRUE(
        reversed.build(reversed_game, folder.path(), {"second.pak", "demo.pak"}, mode_pack_choice, 0, true));
    // Every pixel within 24 of the software frame's neighbourhood, all but one in a thousand
    // within 4, for the pack choice in either listing order.
    const int allowed = normal.width * normal.height / 1000;
    auto close_to = [&](const reference_frames &expected, const screenshot &shot) {
        const std::vector<uint32_t> &frame = steady_frame(expected);
        return pixels_off_neighbourhood(shot.rgb, frame, expected.width, expected.height, 24) == 0 &&
               pixels_off_neighbourhood(shot.rgb, frame, expected.width, expected.height, 4) <= allowed;
    };
    EXPECT_TRUE(wait_for([&](const screenshot &shot) {
        return close_to(normal, shot) || close_to(reversed, shot);
    })) << "the pack choice through OpenGL";
    EXPECT_LT(normal.match(last, false), 0) << "identical to the software frame: not drawn by OpenGL";
    EXPECT_LT(reversed.match(last, false), 0) << "identical to the software frame: not drawn by OpenGL";
    EXPECT_EQ(quit(), 0) << result.out << result.err;
    EXPECT_NE(text_of(folder.read_file("config.txt")).find("hardware_render yes\r\n"), std::string::npos);
}

// The size of an X server's screen ("?" when it cannot be read): Wine changes the display mode
// through RandR, which sets the screen to the mode's size.
std::string screen_size(Display *display) {
    XWindowAttributes root;
    if (!XGetWindowAttributes(display, DefaultRootWindow(display), &root)) return "?";
    return std::to_string(root.width) + "x" + std::to_string(root.height);
}

// Full screen where the X server offers the game's mode (Xorg's dummy driver: 800x600 and
// 640x480, the desktop at 800x600): the game at 640x480 switches the display to that mode, covers
// it, and gives the desktop's mode back at the end; the option is kept.
TEST_F(WindowsProgram, FullScreenSwitchesTheDisplayModeAndBack) {
    if (!xorg_dummy_available()) GTEST_SKIP() << "needs root and Xorg's dummy driver";
    ASSERT_TRUE(server.start_xorg_dummy(output.path)) << server.failure();
    open_display();
    ASSERT_EQ(screen_size(display), "800x600");
    one_pack_folder("full_screen yes\nhardware_render no\nresolution 640x480\n");
    start();
    std::string during;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(patience_seconds);
    while (during != "640x480" && std::chrono::steady_clock::now() < deadline && process->running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        during = screen_size(display);
    }
    EXPECT_EQ(during, "640x480");
    XWindowAttributes a;
    ASSERT_TRUE(XGetWindowAttributes(display, window, &a));
    EXPECT_EQ(a.width, 640);
    EXPECT_EQ(a.height, 480);
    int x = -1, y = -1;
    Window child;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
    EXPECT_EQ(x, 0) << "the window covers the screen";
    EXPECT_EQ(y, 0);
    EXPECT_EQ(quit(), 0) << result.out << result.err;
    std::string after = screen_size(display);
    for (int i = 0; i < 400 && after != "800x600"; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        after = screen_size(display);
    }
    EXPECT_EQ(after, "800x600") << "the desktop's mode back";
    EXPECT_NE(text_of(folder.read_file("config.txt")).find("full_screen yes\r\n"), std::string::npos);
}

} // namespace
