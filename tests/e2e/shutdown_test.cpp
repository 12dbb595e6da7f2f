// How the real program ends when it is told to from outside, under Xvfb: SIGTERM, SIGINT and
// SIGHUP (a kill, Ctrl-C, a closed terminal or logout) go through the normal shutdown, and a killed
// X server or the window destroyed by another client (`xdotool windowclose`) still leaves both
// files saved. Each run changes a setting in the menu (difficulty normal) and makes a new top
// score whose name is being typed, then ends one of these ways: config.txt and highscore.txt must
// hold both, and the status must be the one of a quit (or, for the lost server and the destroyed
// window, of an X failure with its message). The game is the demo pack with levels one
// pixel long, flown through to the victory in a few seconds with no enemy met: its score is 0,
// and highscore.txt starts with negative scores, so it enters at the top. SIGINT comes again and
// again until the program has ended, so that some fall into the shutdown. With ticks back to back
// (-benchmark) the loop never waits, and SIGTERM must end it all the same.
#include <gtest/gtest.h>

#include "core/packfile.h"
#include "game/game.h"
#include "game/high_scores.h"
#include "game/hud.h"
#include "tests/e2e/demo_play.h"
#include "tests/e2e/reference_game.h"
#include "tests/support/test_files.h"
#include "tools/pak/pack_writer.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// demo.pak with every level's length cut to one pixel: each level is over once it has faded in.
// Built once; empty with the reason in failure when it could not be.
struct short_levels_pack {
    std::vector<unsigned char> bytes;
    std::string failure;

    short_levels_pack() {
        packfile demo;
        const std::string path = dist_path("demo.pak");
        if (!demo.open(path.c_str())) {
            failure = "cannot open " + path;
            return;
        }
        std::vector<pack_member> members;
        for (int i = 0; i < demo.entry_count(); ++i) {
            pack_member m;
            m.name = demo.entry(i)->name;
            const int size = demo.member_size(m.name.c_str()) - pack_seed_header_size;
            const int slot = demo.open_member(m.name.c_str());
            m.data.resize(size_t(size > 0 ? size : 0));
            if (size < 0 || slot < 0 || !demo.read(m.data.data(), size, slot)) {
                failure = "cannot read " + m.name + " of " + path;
                return;
            }
            demo.close_member(slot);
            if (m.name == "gamefile.txt" && !cut_level_lengths(m.data)) return;
            members.push_back(m);
        }
        if (!build_pack(members, 7, bytes, failure)) bytes.clear();
    }

    // The number after "length" in each start_level ... end_level block becomes 1.
    bool cut_level_lengths(std::vector<unsigned char> &data) {
        std::string text(data.begin(), data.end());
        int levels = 0;
        for (size_t at = text.find("\nstart_level\n"); at != std::string::npos;
             at = text.find("\nstart_level\n", at + 1)) {
            const size_t end = text.find("\nend_level", at);
            const size_t length = text.find("\n  length ", at);
            if (length == std::string::npos || length > end) continue;
            const size_t digits = length + 10, after = text.find('\n', digits);
            text.replace(digits, after - digits, "1");
            ++levels;
        }
        if (levels == 0) {
            failure = "no level length in gamefile.txt";
            return false;
        }
        data.assign(text.begin(), text.end());
        return true;
    }
};

const short_levels_pack &short_levels() {
    static const short_levels_pack pack;
    return pack;
}

// The table before the run: every score below the 0 of a game with nothing shot down.
high_score_table low_table() {
    high_score_table t;
    const char *const names[high_score_count] = {"SIGA", "SIGB", "SIGC", "SIGD", "SIGE"};
    for (int i = 0; i < high_score_count; ++i) {
        std::memcpy(t.names[i], names[i], high_score_name_size);
        t.scores[i] = -10 * (i + 1);
    }
    return t;
}

std::string entries(const high_score_table &t) {
    std::string out;
    for (int i = 0; i < high_score_count; ++i)
        out += "\"" + std::string(t.names[i], 4) + "\" " + std::to_string(t.scores[i]) + "\n";
    return out;
}

// The program's signal dispositions as the kernel reports them (/proc/PID/status): the masks of
// the signals ignored and caught.
struct dispositions {
    unsigned long long ignored = 0, caught = 0;
    static bool has(unsigned long long mask, int signal_number) { return (mask >> (signal_number - 1)) & 1; }
};

dispositions dispositions_of(pid_t pid) {
    dispositions d;
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.compare(0, 7, "SigIgn:") == 0) d.ignored = std::stoull(line.substr(7), nullptr, 16);
        if (line.compare(0, 7, "SigCgt:") == 0) d.caught = std::stoull(line.substr(7), nullptr, 16);
    }
    return d;
}

class Endings : public demo_play_test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(short_levels().failure.empty()) << short_levels().failure;
        demo_play_test::SetUp();
        folder.write_file("demo.pak", short_levels().bytes);
        char *error = nullptr;
        ASSERT_TRUE(low_table().write((folder.path() + "/highscore.txt").c_str(), &error)) << error;
    }

    // The program as a shell would start it: the three signals at their default action (SIGHUP
    // ignored as nohup leaves it, when asked) and none of them blocked.
    void start_program(const std::vector<std::string> &arguments, bool hangup_ignored = false) {
        sigset_t quit_signals;
        sigemptyset(&quit_signals);
        for (const int s : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&quit_signals, s);
        sigprocmask(SIG_UNBLOCK, &quit_signals, nullptr);
        signal(SIGTERM, SIG_DFL);
        signal(SIGINT, SIG_DFL);
        signal(SIGHUP, hangup_ignored ? SIG_IGN : SIG_DFL);
        start(arguments);
        signal(SIGHUP, SIG_DFL);
    }
    void rest_pointer() {
        XWarpPointer(display, None, window, 0, 0, 0, 0, rest_x, rest_y);
        XSync(display, False);
    }

    // Waits until the window shows the frame; "" or what it showed instead.
    std::string shows(const std::vector<uint32_t> &frame) {
        if (wait_for([&](const screenshot &s) { return s.rgb == frame; })) return "";
        return process->running() ? pixel_difference(last, frame) : "the program ended";
    }
    // A tap of key, short enough for the menus to act on it once, made again while the window
    // stays as it was (a loaded machine may run no tick within a tap); then the frame it leads to.
    std::string step(const std::string &key, const std::vector<uint32_t> &frame) {
        const std::vector<uint32_t> before = grab_window(display, window).rgb;
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(patience_seconds);
        while (std::chrono::steady_clock::now() < deadline && process->running()) {
            EXPECT_TRUE(tap_key(server.display(), key)) << key;
            if (wait_for([&](const screenshot &s) { return s.rgb != before; }, 3)) return shows(frame);
        }
        return key + " changed nothing";
    }

    std::string config() const {
        const std::vector<unsigned char> bytes = folder.read_file("config.txt");
        return std::string(bytes.begin(), bytes.end());
    }
    high_score_table saved_table() const {
        high_score_table t;
        EXPECT_EQ(t.read((folder.path() + "/highscore.txt").c_str()), high_score_count);
        return t;
    }
};

struct ending {
    const char *name;
    int signal_number; // 0: the X server is killed, or the window destroyed
    bool repeated;     // sent again and again until the program has ended, as a held Ctrl-C
    bool window_closed = false;
};

void PrintTo(const ending &e, std::ostream *out) {
    *out << e.name;
}

class EndedFromOutside : public Endings, public ::testing::WithParamInterface<ending> {
  protected:
    // A server killed outright leaves its lock file and socket behind.
    void TearDown() override {
        Endings::TearDown();
        if (killed_server.empty()) return;
        server.stop();
        unlink(("/tmp/.X" + killed_server + "-lock").c_str());
        unlink(("/tmp/.X11-unix/X" + killed_server).c_str());
    }
    std::string killed_server; // its display number
};

TEST_P(EndedFromOutside, TheNewScoreAndTheChangedSettingAreSaved) {
    reference_game ref(1.0);
    ASSERT_TRUE(ref.ok);
    start_program({});
    rest_pointer();
    ASSERT_EQ(shows(ref.menu(item_new_game)), "") << "the main menu";
    // Difficulty: the list opens on easy, normal is the next.
    EXPECT_EQ(step("Down", ref.menu(item_difficulty)), "");
    EXPECT_EQ(step("Return", ref.menu(item_easy)), "");
    EXPECT_EQ(step("Down", ref.menu(item_normal)), "");
    EXPECT_EQ(step("Return", ref.menu(item_difficulty)), "");
    EXPECT_EQ(step("Up", ref.menu(item_new_game)), "");

    // NEW GAME: three levels over as soon as they have faded in, the victory with all lives.
    const auto won = [](game &g) { g.player.lives = 3; };
    const auto victory = ref.frame(mode_end_screen, won);
    ASSERT_EQ(step("Return", victory), "") << "the victory screen";

    // The top scores with the game's 0 on top, unnamed; Up gives its first letter.
    high_score_table made = low_table();
    int cursor = -1;
    made.enter_score(0, &cursor);
    ASSERT_EQ(made.last_inserted, 0);
    const auto naming = [&](game &g) {
        won(g);
        g.high_scores = made;
        g.hud.name_cursor = 0;
    };
    rest_pointer();
    ASSERT_EQ(step("Return", ref.frame(mode_top_scores, naming)), "") << "the new entry on the top scores";
    const auto first_letter = ref.frame(mode_top_scores, [&](game &g) {
        naming(g);
        g.hud.key_delay = 1;
        g.hud.name_entry_key(g, menu_up);
    });
    const high_score_table typed = ref.g.high_scores;
    ASSERT_NE(std::string(typed.names[0], 4), "    ");
    ASSERT_EQ(step("Up", first_letter), "") << "the first letter";

    const ending e = GetParam();
    if (e.signal_number) {
        ASSERT_EQ(kill(process->pid(), e.signal_number), 0);
        // The later ones fall into the shutdown, which must still run to its end.
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(patience_seconds);
        while (e.repeated && process->running() && std::chrono::steady_clock::now() < deadline) {
            kill(process->pid(), e.signal_number);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    } else if (e.window_closed) {
        ASSERT_TRUE(xdotool("windowclose " + std::to_string(window)));
    } else {
        // This test's own connection goes first: Xlib would end the test when its server dies.
        XCloseDisplay(display);
        display = nullptr;
        ASSERT_EQ(kill(server.pid(), SIGKILL), 0);
        killed_server = server.display().substr(1);
    }
    const run_result r = process->wait(patience_seconds);
    ASSERT_TRUE(r.exited) << "still running";
    if (e.signal_number) {
        EXPECT_EQ(r.status, 0) << r.out << r.err;
    } else if (e.window_closed) {
        EXPECT_EQ(r.status, 255) << r.out << r.err;
        EXPECT_NE(r.err.find(": the window was destroyed on X server " + server.display() + "\n"),
                  std::string::npos)
            << r.err;
    } else {
        EXPECT_EQ(r.status, 255) << r.out << r.err;
        EXPECT_NE(r.err.find(": lost the connection to X server " + server.display() + "\n"),
                  std::string::npos)
            << r.err;
    }
    EXPECT_NE(config().find("\ndifficulty normal\n"), std::string::npos) << config();
    EXPECT_EQ(entries(saved_table()), entries(typed));
}

INSTANTIATE_TEST_SUITE_P(Endings, EndedFromOutside,
                         ::testing::Values(ending{"SIGTERM", SIGTERM, false},
                                           ending{"SIGINTAgainAndAgain", SIGINT, true},
                                           ending{"SIGHUP", SIGHUP, false}, ending{"XServerKilled", 0, false},
                                           ending{"WindowDestroyed", 0, false, true}),
                         [](const ::testing::TestParamInfo<ending> &info) {
                             return std::string(info.param.name);
                         });

// With ticks back to back the loop has no wait for a signal to break into: SIGTERM still ends
// it through the normal shutdown. SIGHUP, ignored when the program started (as under nohup), stays
// ignored while the other two are caught.
TEST_F(Endings, BenchmarkTicksEndOnSigtermAndAnIgnoredHangupStaysIgnored) {
    ASSERT_EQ(unlink((folder.path() + "/highscore.txt").c_str()), 0);
    start_program({"-benchmark"}, true);
    const demo_looks &d = looks();
    ASSERT_TRUE(d.failure.empty()) << d.failure;
    ASSERT_TRUE(wait_for([&](const screenshot &s) { return d.menu(s); })) << "no main menu";
    const dispositions now = dispositions_of(process->pid());
    EXPECT_TRUE(dispositions::has(now.ignored, SIGHUP));
    EXPECT_FALSE(dispositions::has(now.caught, SIGHUP));
    EXPECT_TRUE(dispositions::has(now.caught, SIGTERM));
    EXPECT_TRUE(dispositions::has(now.caught, SIGINT));
    ASSERT_EQ(kill(process->pid(), SIGTERM), 0);
    const run_result r = process->wait(patience_seconds);
    ASSERT_TRUE(r.exited) << "still running";
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    // Both files written: config.txt in full, the default table.
    EXPECT_EQ(config().compare(0, 19, "# Difficulty level\n"), 0) << config();
    EXPECT_EQ(entries(saved_table()), entries(high_score_table()));
}

// The mapped top-level windows that show the game's title.
std::vector<Window> game_windows(Display *display) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    std::vector<Window> found;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return found;
    for (unsigned int i = 0; i < count; ++i) {
        char *name = nullptr;
        XWindowAttributes a;
        if (XFetchName(display, children[i], &name) && name) {
            if (std::strcmp(name, linux_window_title) == 0 &&
                XGetWindowAttributes(display, children[i], &a) && a.map_state == IsViewable)
                found.push_back(children[i]);
            XFree(name);
        }
    }
    if (children) XFree(children);
    return found;
}

// Two copies of the program in one folder, ended by SIGTERM at the same instant, save the same two
// files at the same moment, as two windows of the game closed at logout do. Both end as a quit
// ends, with status 0 and nothing on standard error; both files are whole, and no temporary is
// left beside them. A save meets the other copy's only in some rounds, so pairs in folders of
// their own run side by side, round after round, until the rounds or the time are used up.
TEST(TwoCopiesOfOneFolder, EndedAtOnceBothSaveAndEndWithStatusZero) {
    constexpr int pairs = 4, rounds = 10;
    constexpr double seconds_for_rounds = 40; // no new round starts after this
    x_server server;
    ASSERT_TRUE(server.start_xvfb(4 * 800, 2 * 600, 24, false)) << server.failure();
    Display *display = XOpenDisplay(server.display().c_str());
    ASSERT_NE(display, nullptr);
    const std::string config = "full_screen no\nhardware_render no\n";
    std::vector<std::unique_ptr<program_folder_fixture>> folders;
    for (int p = 0; p < pairs; ++p) {
        folders.emplace_back(new program_folder_fixture);
        const program_folder_fixture &folder = *folders.back();
        ASSERT_FALSE(folder.path().empty());
        folder.copy_dist_file("base.pak");
        ASSERT_EQ(symlink(dist_path("demo.pak").c_str(), (folder.path() + "/demo.pak").c_str()), 0);
        folder.write_file("config.txt", config);
    }
    // What each save must leave: the settings read from that config.txt, and the default table.
    scratch_folder scratch("quvane-two-copies");
    ASSERT_FALSE(scratch.path.empty());
    options read_back;
    ASSERT_EQ(read_back.load_config((folders[0]->path() + "/config.txt").c_str(), nullptr), 1);
    ASSERT_EQ(read_back.save_config((scratch.path + "/config.txt").c_str(), nullptr), 1);
    ASSERT_EQ(high_score_table().write((scratch.path + "/highscore.txt").c_str(), nullptr), 1);
    const std::string saved_config = read_file(scratch.path + "/config.txt");
    const std::string saved_scores = read_file(scratch.path + "/highscore.txt");
    const std::string listing = "base.pak\nconfig.txt\ndemo.pak\nhighscore.txt\nquvane-linux\n";

    const auto started = std::chrono::steady_clock::now();
    int round = 0, failed_rounds = 0;
    for (; round < rounds && (round == 0 || std::chrono::steady_clock::now() - started <
                                                std::chrono::duration<double>(seconds_for_rounds));
         ++round) {
        SCOPED_TRACE("round " + std::to_string(round + 1));
        // Each copy's output in a folder of its own: the program folder holds only what the
        // program writes there.
        std::vector<std::unique_ptr<scratch_folder>> outputs;
        std::vector<std::unique_ptr<program_process>> copies;
        for (int c = 0; c < 2 * pairs; ++c) {
            outputs.emplace_back(new scratch_folder("quvane-copy"));
            copies.emplace_back(new program_process);
            ASSERT_TRUE(copies.back()->start(folders[size_t(c / 2)]->program(), {}, server.display(), {},
                                             outputs.back()->path));
        }
        // Every copy in its frame loop: its window, moved to a place of its own on the screen,
        // has drawn a frame that is not all black (the loading screen fading in).
        const auto running = [&] {
            return std::all_of(copies.begin(), copies.end(), [](auto &c) { return c->running(); });
        };
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(patience_seconds);
        std::vector<Window> windows;
        while ((windows = game_windows(display)).size() < copies.size() && running() &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_EQ(windows.size(), copies.size());
        std::vector<bool> drawn(windows.size());
        while (std::count(drawn.begin(), drawn.end(), true) < long(windows.size()) && running() &&
               std::chrono::steady_clock::now() < deadline) {
            for (size_t w = 0; w < windows.size(); ++w) {
                // The program puts its window at the corner when it sizes it: it is moved again
                // until it stays.
                const int x = int(w % 4) * 800, y = int(w / 4) * 600;
                XWindowAttributes a;
                if (drawn[w] || !XGetWindowAttributes(display, windows[w], &a)) continue;
                if (a.x != x || a.y != y) {
                    XMoveWindow(display, windows[w], x, y);
                    continue;
                }
                const screenshot shown = grab_window(display, windows[w]);
                drawn[w] = std::any_of(shown.rgb.begin(), shown.rgb.end(), [](uint32_t c) { return c != 0; });
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_EQ(std::count(drawn.begin(), drawn.end(), true), long(windows.size())) << "frames drawn";
        for (int p = 0; p < pairs; ++p) {
            ASSERT_EQ(kill(copies[size_t(2 * p)]->pid(), SIGTERM), 0);
            ASSERT_EQ(kill(copies[size_t(2 * p + 1)]->pid(), SIGTERM), 0);
        }
        bool round_failed = false;
        for (int c = 0; c < 2 * pairs; ++c) {
            const run_result r = copies[size_t(c)]->wait(patience_seconds);
            ASSERT_TRUE(r.exited) << "copy " << c << " still running";
            EXPECT_EQ(r.status, 0) << "copy " << c << ": " << r.err;
            EXPECT_EQ(r.err, "") << "copy " << c;
            round_failed = round_failed || r.status != 0 || !r.err.empty();
        }
        for (const auto &folder : folders) {
            EXPECT_EQ(read_file(folder->path() + "/config.txt"), saved_config) << folder->path();
            EXPECT_EQ(read_file(folder->path() + "/highscore.txt"), saved_scores) << folder->path();
            EXPECT_EQ(folder_listing(folder->path()), listing) << folder->path();
        }
        failed_rounds += round_failed;
        // The next round counts windows afresh once the server has let these go.
        while (!game_windows(display).empty() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(failed_rounds, 0) << "of " << round << " rounds";
    XCloseDisplay(display);
}

} // namespace
