// The Linux program end to end, under X servers the tests start themselves: the loading screen
// and the pack choice compared pixel for pixel with what the software renderer draws, the start
// failures and their statuses, the boss key with both files written, the configured resolution,
// benchmark mode without a frame timer, depths 24, 16 and 30, and full screen on Xvfb and on
// Xorg's dummy driver.
#include <gtest/gtest.h>

#include "game/game.h"
#include "render/opengl_screen.h"
#include "render/screen.h"
#include "tests/e2e/pack_screens.h"
#include "tests/e2e/program_run.h"
#include "tests/e2e/x_server.h"
#include "tests/support/frame_compare.h"
#include "tests/support/test_files.h"
#include "tools/pak/pack_writer.h"

#include <X11/Xlib.h>
#include <X11/extensions/xf86vmode.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr const char *no_window_config = "full_screen no\nhardware_render no\n";

class Program : public ::testing::Test {
  protected:
    void start_server(int depth = 24, bool glx = true) {
        ASSERT_TRUE(server.start_xvfb(1024, 768, depth, glx)) << server.failure();
        display = XOpenDisplay(server.display().c_str());
        ASSERT_NE(display, nullptr);
    }
    void TearDown() override {
        process.reset();
        if (display) XCloseDisplay(display);
    }
    void one_pack_folder() {
        folder.copy_dist_file("base.pak");
        folder.copy_dist_file("demo.pak");
    }
    void start(const std::vector<std::string> &arguments = {}, const std::vector<std::string> &wrapper = {}) {
        process.reset(new program_process);
        ASSERT_TRUE(process->start(folder.program(), arguments, server.display(), wrapper));
    }
    // Holds the boss key until the program ends (it reads keys only outside fades).
    run_result quit_with_boss_key(double seconds = patience_seconds) {
        hold_key_until(
            server.display(), "q", [&] { return !process->running(); }, seconds);
        return process->wait(5);
    }
    screenshot shot(unsigned long window) { return take_screenshot(server.display(), window, folder.path()); }
    // Runs the program to its end on base.pak and one game pack whose gamefile.txt holds text
    // (not exited when it could not be started).
    run_result run_with_gamefile(const std::string &text) {
        start_server();
        if (HasFatalFailure()) return run_result();
        folder.copy_dist_file("base.pak");
        std::vector<unsigned char> pack;
        std::string error;
        EXPECT_TRUE(build_pack(
            {{"description.txt", description("QUVANE", "Broken Sector")}, {"gamefile.txt", pack_bytes(text)}},
            11, pack, error))
            << error;
        folder.write_file("broken.pak", pack);
        folder.write_file("config.txt", no_window_config);
        start();
        return HasFatalFailure() ? run_result() : process->wait(patience_seconds);
    }
    // Both packs and hardware_render yes on a server with or without GLX; the program's window
    // (0 when none came).
    unsigned long start_with_hardware_rendering(bool glx) {
        start_server(24, glx);
        if (HasFatalFailure()) return 0ul;
        one_pack_folder();
        folder.write_file("second.pak", second_game_pack());
        folder.write_file("config.txt", "full_screen no\nhardware_render yes\n");
        start();
        return HasFatalFailure() ? 0ul : find_game_window(display, patience_seconds);
    }

    x_server server;
    Display *display = nullptr;
    program_folder_fixture folder;
    std::unique_ptr<program_process> process;
};

std::string file_text(const program_folder_fixture &f, const std::string &name) {
    const std::vector<unsigned char> bytes = f.read_file(name);
    return std::string(bytes.begin(), bytes.end());
}

TEST_F(Program, OneGamePackShowsTheLoadingScreenAsTheRendererDrawsIt) {
    start_server();
    one_pack_folder();
    folder.write_file("config.txt", no_window_config);
    game expected_game;
    reference_frames expected;
    ASSERT_TRUE(expected.build(expected_game, folder.path(), {"demo.pak"}, mode_loading));

    start();
    const unsigned long window = find_game_window(display, patience_seconds);
    ASSERT_NE(window, 0ul) << process->wait(1).err;
    int best_level = -1, shots = 0, matched = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(patience_seconds);
    while (best_level < 128 && std::chrono::steady_clock::now() < deadline && process->running()) {
        const screenshot s = grab_window(display, window);
        ASSERT_EQ(s.width, 800);
        ASSERT_EQ(s.height, 600);
        ++shots;
        const int k = expected.match(s, false);
        if (k >= 0) {
            ++matched;
            best_level = std::max(best_level, expected.states[size_t(k)].level);
        }
    }
    EXPECT_GE(best_level, 128) << shots << " screenshots, " << matched << " showed the loading screen";
    // The same screen through xwd and ImageMagick, as a person would grab it.
    if (best_level >= 128 && process->running()) {
        const screenshot s = shot(window);
        EXPECT_EQ(s.width, 800);
        EXPECT_EQ(s.height, 600);
    }
    const run_result r = quit_with_boss_key();
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
}

TEST_F(Program, TwoGamePacksShowThePackChoice) {
    start_server();
    one_pack_folder();
    folder.write_file("second.pak", second_game_pack());
    folder.write_file("other-game.pak", [] {
        std::vector<unsigned char> out;
        std::string error;
        build_pack({{"description.txt", description("ELSEWHERE", "Not This Game")}}, 9, out, error);
        return out;
    }());
    folder.write_file("config.txt", no_window_config);
    start();
    const unsigned long window = find_game_window(display, patience_seconds);
    ASSERT_NE(window, 0ul) << process->wait(1).err;

    game expected_game;
    reference_frames expected;
    const std::vector<std::string> packs = packs_in_program_order(folder.path());
    ASSERT_TRUE(expected.build(expected_game, folder.path(), packs, mode_pack_choice, 0, true));
    EXPECT_EQ(expected_game.pack_set.count, 2);

    // The choice stays on screen: after its fade-in the frame is the steady one.
    int k = -1;
    screenshot last;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(patience_seconds);
    while (k < 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        last = shot(window);
        const int found = expected.match(last, false);
        if (found >= 0 && expected.states[size_t(found)].fade_state == fade_steady) k = found;
    }
    EXPECT_GE(k, 0) << "the pack choice screen was not shown: " << expected.difference(last);
    const run_result r = quit_with_boss_key();
    EXPECT_EQ(r.status, 0) << r.out << r.err;
}

// The pack choice answers the keys: Down moves the highlight to the second pack, Return chooses it
// and the loading screen follows.
TEST_F(Program, PackChoiceKeysMoveTheHighlightAndChoose) {
    start_server();
    one_pack_folder();
    folder.write_file("second.pak", second_game_pack());
    folder.write_file("config.txt", no_window_config);
    start();
    const unsigned long window = find_game_window(display, patience_seconds);
    ASSERT_NE(window, 0ul) << process->wait(1).err;
    const std::vector<std::string> packs = packs_in_program_order(folder.path());
    game first_game, second_game, loading_game;
    reference_frames first, second, loading;
    ASSERT_TRUE(first.build(first_game, folder.path(), packs, mode_pack_choice, 0, true));
    ASSERT_TRUE(second.build(second_game, folder.path(), packs, mode_pack_choice, 1, true));
    ASSERT_TRUE(loading.build(loading_game, folder.path(), packs, mode_loading, 1));

    auto steady = [&](const reference_frames &expected, screenshot &last) {
        last = grab_window(display, window);
        const int k = expected.match(last, false);
        return k >= 0 && expected.states[size_t(k)].fade_state == fade_steady;
    };
    auto wait_for_steady = [&](const reference_frames &expected) {
        screenshot last;
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(patience_seconds);
        do {
            if (steady(expected, last)) return std::string();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        } while (std::chrono::steady_clock::now() < deadline);
        return expected.difference(last);
    };
    EXPECT_EQ(wait_for_steady(first), "");
    // Each key is held until the screen shows the program took it: Down until the second pack is
    // highlighted, Return until the steady choice gives way to the fade.
    screenshot seen;
    ASSERT_TRUE(hold_key_until(
        server.display(), "Down", [&] { return steady(second, seen); }, patience_seconds));
    EXPECT_EQ(wait_for_steady(second), "");
    ASSERT_TRUE(hold_key_until(
        server.display(), "Return", [&] { return !process->running() || !steady(second, seen); },
        patience_seconds));
    int best_level = -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(patience_seconds);
    while (best_level < 128 && process->running() && std::chrono::steady_clock::now() < deadline) {
        const int k = loading.match(grab_window(display, window), false);
        if (k >= 0) best_level = std::max(best_level, loading.states[size_t(k)].level);
    }
    EXPECT_GE(best_level, 128) << "no loading screen after the choice";
    EXPECT_EQ(quit_with_boss_key().status, 0);
}

// A game pack whose gamefile.txt does not load: the loader's text once on standard output, the
// normal shutdown with both files written, status 1.
TEST_F(Program, GameDataLoadErrorShutsDownNormallyWithStatusOne) {
    const run_result r = run_with_gamefile("no game data in here\n");
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    const std::string message = "No start_game_data token found.\n";
    const size_t at = r.out.find(message);
    ASSERT_NE(at, std::string::npos) << r.out;
    EXPECT_EQ(r.out.find(message, at + 1), std::string::npos) << "printed twice: " << r.out;
    EXPECT_EQ(folder.read_file("highscore.txt").size(), 45u);
    EXPECT_TRUE(folder.exists("config.txt"));
}

// Names in gamefile.txt may hold any bytes but white space. The loader's text shows their
// control bytes escaped, so the terminal the program was started from is neither retitled nor
// cleared; the messages' own line ends stay.
TEST_F(Program, NamesInTheLoadErrorArePrintedWithControlBytesEscaped) {
    const run_result r = run_with_gamefile("start_game_data\n"
                                           "start_particle_type\n"
                                           "name spark\x1b[2J\n"
                                           "start_animation sprite \x1b]0;pwned\x07\x1b[2J\t"
                                           "length 1 seq 0 0 1 end_animation\n"
                                           "end_particle_type\n"
                                           "end_game_data\n");
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("Unknown sprite name: \\x1b]0;pwned\\x07\\x1b[2J\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("spark\\x1b[2J"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Particle type load failed.\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << r.out;
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << r.err;
}

// Start failures: the message on standard output, status -1 (255), no window left and nothing
// written to the folder.
TEST_F(Program, StartFailuresEndWithTheMessageAndWriteNothing) {
    start_server();
    struct row {
        const char *what;
        std::vector<std::pair<std::string, std::string>> files; // name, dist file or "" for bytes below
        std::vector<std::pair<std::string, std::vector<unsigned char>>> made;
        std::string message; // with FOLDER for the folder path
    };
    std::vector<unsigned char> no_description, damaged(300, 0xA5);
    std::string error;
    build_pack({{"gamefile.txt", pack_bytes("start_game_data\nend_game_data\n")}}, 3, no_description, error);
    const std::vector<unsigned char> truncated = [] {
        std::vector<unsigned char> bytes = read_file_bytes(dist_path("base.pak"));
        bytes.resize(bytes.size() / 2);
        return bytes;
    }();
    const row rows[] = {
        {"no base.pak", {{"demo.pak", "demo.pak"}}, {}, "Can not open basic packfile FOLDER/base.pak\n"},
        {"base.pak alone", {{"base.pak", "base.pak"}}, {}, "No valid pack files found.\n"},
        {"damaged base.pak",
         {{"demo.pak", "demo.pak"}},
         {{"base.pak", damaged}},
         "Can not open basic packfile FOLDER/base.pak\n"},
        {"a game pack without description.txt",
         {{"base.pak", "base.pak"}},
         {{"broken.pak", no_description}},
         "Can not open descriptor from packfile FOLDER/broken.pak\n"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        program_folder_fixture f;
        for (const auto &file : r.files) f.copy_dist_file(file.second, file.first);
        for (const auto &file : r.made) f.write_file(file.first, file.second);
        window_watch windows(server.display());
        ASSERT_TRUE(windows.ok());
        program_process p;
        ASSERT_TRUE(p.start(f.program(), {}, server.display()));
        const run_result result = p.wait(patience_seconds);
        ASSERT_TRUE(result.exited);
        EXPECT_EQ(result.status, 255);
        std::string message = r.message;
        const size_t at = message.find("FOLDER");
        if (at != std::string::npos) message.replace(at, 6, f.path());
        EXPECT_NE(result.out.find(message), std::string::npos) << result.out;
        EXPECT_FALSE(f.exists("config.txt"));
        EXPECT_FALSE(f.exists("highscore.txt"));
        // The window is made before the packs are read; it goes with the program.
        EXPECT_FALSE(windows.made().empty()) << "the program's window";
        EXPECT_TRUE(windows.left().empty()) << "a window left after the program ended";
    }
    // A damaged half of base.pak gives a message too, never a crash.
    program_folder_fixture f;
    f.copy_dist_file("demo.pak");
    f.write_file("base.pak", truncated);
    program_process p;
    ASSERT_TRUE(p.start(f.program(), {}, server.display()));
    const run_result result = p.wait(patience_seconds);
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.status, 255) << result.out << result.err;
    // The archive opens; the members of its lost half do not, and the message says which.
    EXPECT_NE(result.out.find("from base pak file"), std::string::npos) << result.out;
    EXPECT_FALSE(f.exists("config.txt"));
}

// Started by a bare name (argv[0] without a "/") from a PATH that does not hold it: there is no
// program folder, so neither file is read or written and the base pack cannot be found.
TEST_F(Program, NoProgramFolderEndsWithTheBasePackMessage) {
    start_server();
    one_pack_folder();
    program_process p;
    const std::string script = "PATH=/nonexistent exec -a quvane-linux '" + folder.program() + "'";
    ASSERT_TRUE(p.start("/bin/bash", {"-c", script}, server.display(), {}, folder.path()));
    const run_result result = p.wait(patience_seconds);
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.status, 255) << result.out << result.err;
    EXPECT_NE(result.out.find("Can not open basic packfile (no program folder)/base.pak\n"),
              std::string::npos)
        << result.out;
    EXPECT_FALSE(folder.exists("config.txt"));
    EXPECT_FALSE(folder.exists("highscore.txt"));
}

// The boss key in a fresh folder: both files written with their defaults, except full screen,
// which Xvfb cannot give.
TEST_F(Program, BossKeyQuitsAndWritesBothFiles) {
    start_server();
    one_pack_folder(); // a fresh folder: no config.txt, no highscore.txt
    // Started by its bare name: the folder comes from PATH.
    process.reset(new program_process);
    const std::string script =
        "PATH='/nonexistent:" + folder.path() + "' exec -a quvane-linux '" + folder.program() + "'";
    ASSERT_TRUE(process->start("/bin/bash", {"-c", script}, server.display(), {}, folder.path()));
    ASSERT_NE(find_game_window(display, patience_seconds), 0ul) << process->wait(1).out;
    const run_result r = quit_with_boss_key();
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 0) << r.out << r.err;

    const std::vector<unsigned char> scores = folder.read_file("highscore.txt");
    ASSERT_EQ(scores.size(), 45u);
    const int32_t defaults[5] = {100000, 80000, 60000, 40000, 20000};
    for (int i = 0; i < 5; ++i) {
        const unsigned char *record = scores.data() + i * 9;
        const int32_t score =
            int32_t(record[0] | record[1] << 8 | record[2] << 16 | uint32_t(record[3]) << 24);
        EXPECT_EQ(score, defaults[i]) << i;
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(record + 4), 5), std::string("VORK\0", 5)) << i;
    }
    // Full screen cannot be had on Xvfb, so that option is cleared; OpenGL (Mesa's GLX) can, so
    // the default hardware rendering survives the run. config.txt says so.
    const std::string config = file_text(folder, "config.txt");
    EXPECT_NE(config.find("full_screen no"), std::string::npos) << config;
    EXPECT_NE(config.find("hardware_render yes"), std::string::npos) << config;
    EXPECT_NE(config.find("resolution 800x600"), std::string::npos) << config;
}

// A config.txt no menu could have written: the boss key on a key that does not exist, a volume
// far out of range, and a value that ends the reading. The boss key still quits, the file
// written back holds the defaults for both, and the early stop is reported on standard error.
TEST_F(Program, HostileConfigCannotLockThePlayerIn) {
    start_server();
    one_pack_folder();
    folder.write_file("config.txt", std::string(no_window_config) +
                                        "start_bindings\n\tboss 9999\n\tfire -7\nend_bindings\n"
                                        "volume -2147483648\ndifficulty hard\nstereo maybe\nvolume loud\n");
    start();
    ASSERT_NE(find_game_window(display, patience_seconds), 0ul);
    const run_result r = quit_with_boss_key();
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.err, folder.path() + "/config.txt line 10: \"volume\" needs a number, not \"loud\"; the "
                                     "settings after it keep their values\n");
    const std::string config = file_text(folder, "config.txt");
    EXPECT_NE(config.find("\tboss 16\n"), std::string::npos) << config;
    EXPECT_NE(config.find("\tfire 51\n"), std::string::npos) << config;
    EXPECT_NE(config.find("\nvolume 256\n"), std::string::npos) << config;
    EXPECT_NE(config.find("\ndifficulty hard\n"), std::string::npos) << config;
}

// What a window manager does when the player closes the window: it finds WM_DELETE_WINDOW in
// the window's WM_PROTOCOLS (else it would kill the connection) and sends that client message.
// The program then ends through its normal shutdown and writes both files.
TEST_F(Program, ClosingTheWindowEndsThroughTheNormalShutdown) {
    start_server();
    one_pack_folder();
    folder.write_file("config.txt", std::string(no_window_config) + "difficulty hard\n");
    start();
    const Window window = find_game_window(display, patience_seconds);
    ASSERT_NE(window, 0ul);
    const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    const Atom delete_window = XInternAtom(display, "WM_DELETE_WINDOW", False);
    // The property is set before the window is mapped; wait for it all the same on a busy machine.
    bool offered = false;
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(int(patience_seconds));
         !offered && std::chrono::steady_clock::now() < until;) {
        Atom *atoms = nullptr;
        int count = 0;
        if (XGetWMProtocols(display, window, &atoms, &count)) {
            for (int i = 0; i < count; ++i) offered = offered || atoms[i] == delete_window;
            XFree(atoms);
        }
        if (!offered) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(offered) << "no WM_DELETE_WINDOW in WM_PROTOCOLS";
    XEvent event;
    memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(delete_window);
    event.xclient.data.l[1] = CurrentTime;
    ASSERT_NE(XSendEvent(display, window, False, NoEventMask, &event), 0);
    XFlush(display);
    const run_result r = process->wait(patience_seconds);
    ASSERT_TRUE(r.exited) << "still running after the close";
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(folder.read_file("highscore.txt").size(), 45u);
    EXPECT_NE(file_text(folder, "config.txt").find("\ndifficulty hard\n"), std::string::npos);
}

// Files that cannot be saved keep their old bytes; each failure is one line on standard error
// naming the file and the reason, and the exit status says the run did not end well.
TEST_F(Program, FilesThatCannotBeSavedAreKeptAndReported) {
    start_server();
    one_pack_folder();
    const std::string config = std::string(no_window_config) + "difficulty hard\n";
    const std::string scores(45, 'S');
    folder.write_file("config.txt", config);
    folder.write_file("highscore.txt", scores);
    // A file-size limit of 0 stands in for a full disk. It would stop the program's standard
    // error from reaching its file too, so that goes through a pipe to a shell without it.
    start({}, {"/bin/bash", "-c",
               "set -o pipefail; (ulimit -f 0 && exec \"$0\" \"$@\") 2>&1 >/dev/null | cat >&2"});
    ASSERT_NE(find_game_window(display, patience_seconds), 0ul);
    const run_result r = quit_with_boss_key();
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_EQ(r.err, "Can not save " + folder.path() + "/highscore.txt: File too large\n" + "Can not save " +
                         folder.path() + "/config.txt: File too large\n");
    EXPECT_EQ(file_text(folder, "config.txt"), config);
    EXPECT_EQ(file_text(folder, "highscore.txt"), scores);
    EXPECT_EQ(temporaries_beside(folder.path(), "config.txt"), "");
    EXPECT_EQ(temporaries_beside(folder.path(), "highscore.txt"), "");
}

// The shutdown's saves keep what the files were: config.txt, a link to a file elsewhere, is
// written through and stays a link; each file keeps its permission bits.
TEST_F(Program, TheSavesWriteThroughALinkAndKeepEachFilesMode) {
    start_server();
    one_pack_folder();
    ASSERT_EQ(mkdir((folder.path() + "/settings").c_str(), 0755), 0);
    folder.write_file("settings/config.txt", std::string(no_window_config) + "difficulty hard\n");
    ASSERT_EQ(symlink("settings/config.txt", (folder.path() + "/config.txt").c_str()), 0);
    folder.write_file("highscore.txt", std::string(45, 'S'));
    ASSERT_EQ(chmod((folder.path() + "/settings/config.txt").c_str(), 0600), 0);
    ASSERT_EQ(chmod((folder.path() + "/highscore.txt").c_str(), 0640), 0);
    start();
    ASSERT_NE(find_game_window(display, patience_seconds), 0ul);
    const run_result r = quit_with_boss_key();
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    char link[256];
    const ssize_t length = readlink((folder.path() + "/config.txt").c_str(), link, sizeof link);
    EXPECT_EQ(std::string(link, length > 0 ? size_t(length) : 0), "settings/config.txt");
    EXPECT_NE(file_text(folder, "settings/config.txt").find("# Difficulty level\ndifficulty hard\n"),
              std::string::npos);
    struct stat config, scores;
    ASSERT_EQ(stat((folder.path() + "/settings/config.txt").c_str(), &config), 0);
    ASSERT_EQ(stat((folder.path() + "/highscore.txt").c_str(), &scores), 0);
    EXPECT_EQ(config.st_mode & 07777, 0600u);
    EXPECT_EQ(scores.st_mode & 07777, 0640u);
    EXPECT_EQ(folder.read_file("highscore.txt").size(), 45u);
    EXPECT_EQ(temporaries_beside(folder.path(), "config.txt"), "");
    EXPECT_EQ(temporaries_beside(folder.path() + "/settings", "config.txt"), "");
    EXPECT_EQ(temporaries_beside(folder.path(), "highscore.txt"), "");
}

// hardware_render yes on a server with GLX: the program draws through the OpenGL renderer, its
// pack choice looks like the software renderer's (and not like the choice of the other pack),
// and the option is still set when the program has ended.
TEST_F(Program, OpenGLDrawsThePackChoiceLikeTheSoftwareRenderer) {
    const unsigned long window = start_with_hardware_rendering(true);
    ASSERT_NE(window, 0ul) << (process ? process->wait(1).err : std::string());
    const std::vector<std::string> packs = packs_in_program_order(folder.path());
    game first_game, second_game;
    reference_frames first, second;
    ASSERT_TRUE(first.build(first_game, folder.path(), packs, mode_pack_choice, 0, true));
    ASSERT_TRUE(second.build(second_game, folder.path(), packs, mode_pack_choice, 1, true));
    ASSERT_EQ(dynamic_cast<opengl_screen *>(first_game.current_screen), nullptr)
        << "the references are drawn in software: this process has no GL context";

    // Every pixel within 24 of the software frame's neighbourhood, all but one in a thousand
    // within 4.
    int far = -1, near = -1;
    const int allowed = first.width * first.height / 1000;
    screenshot last;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(patience_seconds);
    while ((far != 0 || near > allowed) && std::chrono::steady_clock::now() < deadline &&
           process->running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        last = grab_window(display, window);
        far = pixels_off_neighbourhood(last.rgb, steady_frame(first), first.width, first.height, 24);
        near = pixels_off_neighbourhood(last.rgb, steady_frame(first), first.width, first.height, 4);
    }
    EXPECT_EQ(far, 0) << "pixels far outside the software frame's range";
    EXPECT_LE(near, allowed) << "pixels outside the software frame's range";
    EXPECT_GT(pixels_off_neighbourhood(last.rgb, steady_frame(second), second.width, second.height, 4), 100)
        << "the comparison tells the two choices apart";
    // Drawn by OpenGL, not copied from a software frame: some pixel differs from the software
    // picture (the text is filtered), which the lent-frame path would not do.
    EXPECT_NE(first.match(last, false), 0) << "identical to the software frame";

    const run_result r = quit_with_boss_key();
    ASSERT_TRUE(r.exited);
    EXPECT_NE(file_text(folder, "config.txt").find("hardware_render yes"), std::string::npos);
}

// Without GLX on the server, OpenGL cannot be had at start-up: the option is cleared without a
// message, the software renderer draws, and config.txt says no afterwards.
TEST_F(Program, HardwareRenderingIsClearedWhereTheServerHasNoGlx) {
    const unsigned long window = start_with_hardware_rendering(false);
    ASSERT_NE(window, 0ul) << (process ? process->wait(1).err : std::string());
    game expected_game;
    reference_frames expected;
    ASSERT_TRUE(expected.build(expected_game, folder.path(), packs_in_program_order(folder.path()),
                               mode_pack_choice, 0, true));
    int k = -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(patience_seconds);
    while (k < 0 && std::chrono::steady_clock::now() < deadline && process->running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        k = expected.match(grab_window(display, window), false);
    }
    EXPECT_GE(k, 0) << "the software renderer's frame, exactly";
    const run_result r = quit_with_boss_key();
    ASSERT_TRUE(r.exited);
    EXPECT_NE(file_text(folder, "config.txt").find("hardware_render no"), std::string::npos);
}

TEST_F(Program, ConfiguredResolutionSizesTheWindow) {
    start_server();
    one_pack_folder();
    folder.write_file("config.txt", std::string(no_window_config) + "resolution 640x480\n");
    start();
    const unsigned long window = find_game_window(display, patience_seconds);
    ASSERT_NE(window, 0ul);
    XWindowAttributes a;
    ASSERT_TRUE(XGetWindowAttributes(display, window, &a));
    EXPECT_EQ(a.width, 640);
    EXPECT_EQ(a.height, 480);
    const screenshot s = shot(window);
    EXPECT_EQ(s.width, 640);
    EXPECT_EQ(s.height, 480);
    const run_result r = quit_with_boss_key();
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(file_text(folder, "config.txt").find("resolution 640x480"), std::string::npos);
}

// The frame clock: an interval timer of 25 ms normally, none with -benchmark (ticks then run
// back to back; the program still fades, loads and reads the boss key).
TEST_F(Program, BenchmarkModeRunsWithoutTheFrameTimer) {
    start_server();
    one_pack_folder();
    folder.write_file("config.txt", no_window_config);
    struct row {
        std::vector<std::string> arguments;
        bool timer;
    };
    const row rows[] = {{{}, true}, {{"-benchmark"}, false}, {{"--benchmark", "-fpsx"}, true}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.arguments.empty() ? "no switch" : r.arguments[0]);
        const std::string trace = folder.path() + "/strace.txt";
        // The leak checker of a sanitizer build cannot run under ptrace; everything else stays on.
        const char *asan = getenv("ASAN_OPTIONS");
        const std::string no_leak_check = "ASAN_OPTIONS=" + std::string(asan ? asan : "") + ":detect_leaks=0";
        start(r.arguments, {"env", no_leak_check, "strace", "-f", "-qq", "-e", "trace=setitimer", "-e",
                            "signal=none", "-o", trace});
        ASSERT_NE(find_game_window(display, patience_seconds), 0ul);
        const run_result result = quit_with_boss_key();
        ASSERT_TRUE(result.exited);
        EXPECT_EQ(result.status, 0) << result.out << result.err;
        const std::string calls = file_text(folder, "strace.txt");
        const bool started = calls.find("it_interval={tv_sec=0, tv_usec=25000}") != std::string::npos;
        EXPECT_EQ(started, r.timer) << calls;
        if (!r.timer) {
            EXPECT_EQ(calls.find("setitimer"), std::string::npos) << calls;
        }
    }
}

// Between ticks the loop sleeps: waiting on the pack choice screen (40 ticks a second), it waits
// in ppoll for the alarm or the X server, a few times a tick, rather than spinning through the
// loop (which would make no ppoll call at all, or, with a zero timeout, thousands a second).
TEST_F(Program, WaitsInPpollBetweenTicksInsteadOfSpinning) {
    start_server();
    one_pack_folder();
    folder.write_file("second.pak", second_game_pack());
    folder.write_file("config.txt", no_window_config);
    const char *asan = getenv("ASAN_OPTIONS");
    const std::string no_leak_check = "ASAN_OPTIONS=" + std::string(asan ? asan : "") + ":detect_leaks=0";
    const auto started = std::chrono::steady_clock::now();
    start({}, {"env", no_leak_check, "strace", "-qq", "-e", "trace=ppoll", "-e", "signal=none", "-o",
               folder.path() + "/strace.txt"});
    ASSERT_NE(find_game_window(display, patience_seconds), 0ul);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const run_result result = quit_with_boss_key();
    const double ran = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    std::istringstream calls(file_text(folder, "strace.txt"));
    int waits = 0;
    for (std::string line; std::getline(calls, line);) waits += line.compare(0, 6, "ppoll(") == 0;
    // At most a few waits a tick, however slow the start was (a spinning loop makes thousands of
    // calls). It does wait: the loop it replaced made none. How many waits there are depends on
    // how much of each tick the machine leaves over, which a loaded machine (a sanitizer build
    // beside other tests) makes small, so the count is not held to the tick rate.
    EXPECT_LE(waits, int(4 * 40 * ran) + 50);
    EXPECT_GE(waits, 1);
}

TEST_F(Program, SixteenBitDisplayShowsThePackChoiceInRgb565) {
    start_server(16);
    one_pack_folder();
    folder.write_file("second.pak", second_game_pack());
    folder.write_file("config.txt", no_window_config);
    start();
    const unsigned long window = find_game_window(display, patience_seconds);
    ASSERT_NE(window, 0ul) << process->wait(1).out;
    game expected_game;
    reference_frames expected;
    const std::vector<std::string> packs = packs_in_program_order(folder.path());
    ASSERT_TRUE(expected.build(expected_game, folder.path(), packs, mode_pack_choice, 0, true));
    int k = -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(patience_seconds);
    while (k < 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const int found = expected.match(shot(window), true);
        if (found >= 0 && expected.states[size_t(found)].fade_state == fade_steady) k = found;
    }
    EXPECT_GE(k, 0) << "the pack choice screen was not shown at depth 16";
    EXPECT_EQ(quit_with_boss_key().status, 0);
}

// Depths the image code cannot write (30 bits, 15 bits, an 8-bit palette) are refused before any
// window is made, with the colour-depth message and a failure status.
class ProgramAtDepth : public Program, public ::testing::WithParamInterface<int> {};

TEST_P(ProgramAtDepth, IsRefusedWithTheColourDepthMessage) {
    start_server(GetParam());
    one_pack_folder();
    window_watch windows(server.display());
    ASSERT_TRUE(windows.ok());
    start();
    const run_result r = process->wait(patience_seconds);
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("\n\tDisplay's color depth WARNING:\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("This game needs at least 16 bit color depth."), std::string::npos);
    EXPECT_NE(r.out.find("The game runs *significantly* faster in 24 bit mode (millions of colors)\n"),
              std::string::npos);
    EXPECT_TRUE(windows.made().empty()) << "a window made before the depth was refused";
    EXPECT_FALSE(folder.exists("config.txt"));
    EXPECT_FALSE(folder.exists("highscore.txt"));
}

INSTANTIATE_TEST_SUITE_P(Depths, ProgramAtDepth, ::testing::Values(30, 15, 8));

// A display number kept free while the object lives: its X lock file is made here (exclusively,
// with this process's id as X servers write it), so no server started meanwhile, such as another
// test's Xvfb picking a number, takes it.
struct reserved_display {
    std::string name, lock;
    reserved_display() {
        for (int n = 9999; n > 9000 && name.empty(); --n) {
            const std::string number = std::to_string(n);
            if (access(("/tmp/.X11-unix/X" + number).c_str(), F_OK) == 0) continue;
            const std::string path = "/tmp/.X" + number + "-lock";
            const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0444);
            if (fd < 0) continue;
            char text[16];
            const int length = snprintf(text, sizeof text, "%10d\n", int(getpid()));
            const bool written = write(fd, text, size_t(length)) == length;
            close(fd);
            if (!written) {
                unlink(path.c_str());
                continue;
            }
            lock = path;
            name = ":" + number;
        }
    }
    ~reserved_display() {
        if (!lock.empty()) unlink(lock.c_str());
    }
};

TEST(ProgramWithoutDisplay, CannotConnectEndsWithStatusMinusOne) {
    program_folder_fixture f;
    f.copy_dist_file("base.pak");
    f.copy_dist_file("demo.pak");
    const reserved_display nowhere;
    ASSERT_FALSE(nowhere.name.empty()) << "no free display number";
    program_process p;
    ASSERT_TRUE(p.start(f.program(), {}, nowhere.name));
    const run_result r = p.wait(patience_seconds);
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 255);
    EXPECT_NE(r.err.find(": cannot connect to X server " + nowhere.name + "\n"), std::string::npos) << r.err;
    EXPECT_FALSE(f.exists("config.txt"));
}

// Full screen for real: Xorg's dummy driver has the video-mode extension. The desktop is
// 800x600; the game at 640x480 switches the mode to 640x480 and gives 800x600 back at the end,
// whether the boss key ends it or another client destroys its window.
class ProgramFullScreen : public ::testing::TestWithParam<bool> {};

TEST_P(ProgramFullScreen, SwitchesTheVideoModeAndBack) {
    const bool window_destroyed = GetParam();
    if (!xorg_dummy_available()) GTEST_SKIP() << "needs root and Xorg's dummy driver";
    program_folder_fixture f;
    x_server server;
    ASSERT_TRUE(server.start_xorg_dummy(f.path())) << server.failure();
    Display *display = XOpenDisplay(server.display().c_str());
    ASSERT_NE(display, nullptr);
    auto mode_size = [&] {
        int dot_clock = 0;
        XF86VidModeModeLine line;
        if (!XF86VidModeGetModeLine(display, DefaultScreen(display), &dot_clock, &line))
            return std::string("?");
        if (line.privsize > 0) XFree(line.c_private);
        return std::to_string(line.hdisplay) + "x" + std::to_string(line.vdisplay);
    };
    EXPECT_EQ(mode_size(), "800x600");
    f.copy_dist_file("base.pak");
    f.copy_dist_file("demo.pak");
    f.write_file("config.txt", "full_screen yes\nhardware_render no\nresolution 640x480\n");
    program_process p;
    ASSERT_TRUE(p.start(f.program(), {}, server.display()));
    const unsigned long window = find_game_window(display, patience_seconds);
    ASSERT_NE(window, 0ul);
    std::string during;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(patience_seconds);
    while (during != "640x480" && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        during = mode_size();
    }
    EXPECT_EQ(during, "640x480");
    XWindowAttributes a;
    XGetWindowAttributes(display, window, &a);
    EXPECT_EQ(a.x, 0);
    EXPECT_EQ(a.y, 0);
    EXPECT_EQ(a.width, 640);
    if (window_destroyed) {
        // Nothing is drawn before the frame loop runs: a frame over the window's white background
        // shows that the loop, which takes the window's end as an ending, has begun.
        auto drawn = [&] {
            const screenshot shown = grab_window(display, window);
            for (const uint32_t rgb : shown.rgb)
                if (rgb != 0xFFFFFF) return true;
            return false;
        };
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(patience_seconds);
        while (!drawn() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        XDestroyWindow(display, window);
        XSync(display, False);
    } else {
        hold_key_until(
            server.display(), "q", [&] { return !p.running(); }, patience_seconds);
    }
    const run_result r = p.wait(patience_seconds);
    EXPECT_EQ(r.status, window_destroyed ? 255 : 0) << r.out << r.err;
    EXPECT_EQ(mode_size(), "800x600");
    const std::vector<unsigned char> config = f.read_file("config.txt");
    EXPECT_NE(std::string(config.begin(), config.end()).find("full_screen yes"), std::string::npos);
    XCloseDisplay(display);
}

INSTANTIATE_TEST_SUITE_P(Endings, ProgramFullScreen, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return std::string(info.param ? "WindowDestroyed" : "BossKey");
                         });

} // namespace
