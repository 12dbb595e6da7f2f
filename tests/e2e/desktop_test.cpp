// The real program on a desktop: Xvfb with openbox (Debian's, its own configuration: click to
// focus, the focus to each new window, Alt+Space for the window menu) and the windows of a second
// client beside and over the game's, an xterm and windows of the test's own. Keys and clicks go
// through the server's own input path (XTest, xdotool), so the window manager sees them as a
// user's. A key held as the keyboard comes back to the game (the focus given back, the manager's
// keyboard grab ended) does nothing; a click in another window does nothing in the game; the
// pointer is free while another window has the focus, and a click into the game's window gives it
// the focus back and the game the pointer; after minimise and restore the game holds the pointer
// again, and does not move it while minimised; in a window the manager made smaller, OpenGL shows
// the frame's top-left as the software renderer does, and the pointer agrees with both.
#include <gtest/gtest.h>

#include "game/game.h"
#include "tests/e2e/menu_play.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// The processor time the process has used so far, in seconds (user and system).
double processor_seconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t end_of_name = text.rfind(')');
    if (end_of_name == std::string::npos) return 0;
    unsigned long user = 0, system = 0;
    // After the name: state, then fields 4 to 13, then utime and stime (proc(5)).
    if (std::sscanf(text.c_str() + end_of_name + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu",
                    &user, &system) != 2)
        return 0;
    return double(user + system) / double(sysconf(_SC_CLK_TCK));
}

// Until holds() is true, the program ended (when one is given) or patience ran out.
bool wait_until(const std::function<bool()> &holds, program_process *program = nullptr) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(patience_seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        if (holds()) return true;
        if (program && !program->running()) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// A window of the test's own, on a connection of its own (a second client): managed by the window
// manager like any other (the focus given to it as it appears), placed where asked, and keeping
// the key presses and clicks it gets.
class other_window {
  public:
    other_window(const std::string &display_name, int x, int y, int width, int height)
        : display(XOpenDisplay(display_name.c_str())) {
        if (!display) return;
        const int screen = DefaultScreen(display);
        window =
            XCreateSimpleWindow(display, RootWindow(display, screen), x, y, unsigned(width), unsigned(height),
                                0, BlackPixel(display, screen), BlackPixel(display, screen));
        XSizeHints *hints = XAllocSizeHints();
        hints->flags = USPosition | USSize;
        hints->x = x;
        hints->y = y;
        hints->width = width;
        hints->height = height;
        XSetWMNormalHints(display, window, hints);
        XFree(hints);
        XStoreName(display, window, "other client");
        XSelectInput(display, window, KeyPressMask | ButtonPressMask);
        XMapWindow(display, window);
        XSync(display, False);
    }
    ~other_window() {
        if (display) XCloseDisplay(display);
    }
    other_window(const other_window &) = delete;
    other_window &operator=(const other_window &) = delete;

    bool ok() const { return display != nullptr; }
    Window id() const { return window; }
    // The key presses of key code and the clicks of the first button it has had so far.
    int presses(int keycode) {
        take_events();
        return keys[keycode & 255];
    }
    int clicks() {
        take_events();
        return buttons;
    }
    void destroy() {
        XDestroyWindow(display, window);
        XSync(display, False);
    }

  private:
    void take_events() {
        XSync(display, False);
        while (XPending(display)) {
            XEvent e;
            XNextEvent(display, &e);
            if (e.type == KeyPress) ++keys[e.xkey.keycode & 255];
            if (e.type == ButtonPress && e.xbutton.button == Button1) ++buttons;
        }
    }
    Display *display = nullptr;
    Window window = 0;
    int keys[256] = {};
    int buttons = 0;
};

class Desktop : public menu_play_test {
  protected:
    void SetUp() override {
        menu_play_test::SetUp();
        if (HasFatalFailure()) return;
        // The windows looked at come and go (the game's as the program ends, the other client's):
        // a look at one gone fails quietly, and the test goes on to say what it found.
        handler_before = XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
        // openbox with the configuration Debian installs, none of the user's: its folder of
        // settings is one of the test's own, empty.
        const std::string wm_folder = folder.path() + "/window-manager";
        ASSERT_EQ(mkdir(wm_folder.c_str(), 0755), 0);
        ASSERT_TRUE(manager.start("openbox", {"--sm-disable"}, server.display(),
                                  {"env", "XDG_CONFIG_HOME=" + wm_folder}, wm_folder));
        const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
        ASSERT_TRUE(wait_until(
            [&] {
                Atom type = None;
                int format = 0;
                unsigned long count = 0, after = 0;
                unsigned char *data = nullptr;
                XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type,
                                   &format, &count, &after, &data);
                if (data) XFree(data);
                return count == 1;
            },
            &manager))
            << "openbox did not start";
    }
    void TearDown() override {
        menu_play_test::TearDown();
        terminal.reset();
        XSetErrorHandler(handler_before);
    }

    // The game started and at rest on its main menu, its window focused by the manager and the
    // pointer the game's.
    void start_on_the_menu(reference_game &ref, const std::vector<std::string> &arguments = {}) {
        demo_play_test::start(arguments);
        if (HasFatalFailure()) return;
        ASSERT_TRUE(wait_until([&] { return focus() == window && pointer_confined(); }, process.get()))
            << "the game's window did not get the focus and the pointer";
        rest_pointer();
        ASSERT_EQ(wait_for(ref.menu(item_new_game)), "");
    }

    Window focus() const {
        Window focused = None;
        int revert = 0;
        XGetInputFocus(display, &focused, &revert);
        return focused;
    }
    // Another client's grab of the pointer is refused while the game holds it. A refused grab
    // lets the server forget the game's confinement, so confinement is looked at before this.
    bool game_holds_pointer() {
        const int result = XGrabPointer(display, DefaultRootWindow(display), False, 0, GrabModeAsync,
                                        GrabModeAsync, None, None, CurrentTime);
        if (result == GrabSuccess) XUngrabPointer(display, CurrentTime);
        XSync(display, False);
        return result == AlreadyGrabbed;
    }
    // Whether the pointer is kept in the game's window: put on the root window outside it (in the
    // screen's bottom-right corner, where no other window of the tests lies), it does not stay.
    bool pointer_confined() { return !pointer_reaches(outside.first, outside.second); }
    const std::pair<int, int> outside = {1000, 740};
    // Whether the pointer, put on the root window at x, y, stays there.
    bool pointer_reaches(int x, int y) {
        XWarpPointer(display, None, DefaultRootWindow(display), 0, 0, 0, 0, x, y);
        XSync(display, False);
        return pointer_on_root() == std::make_pair(x, y);
    }
    std::pair<int, int> pointer_on_root() {
        Window root = None, child = None;
        int root_x = 0, root_y = 0, x = 0, y = 0;
        unsigned int mask = 0;
        XQueryPointer(display, DefaultRootWindow(display), &root, &child, &root_x, &root_y, &x, &y, &mask);
        return {root_x, root_y};
    }
    // A point of the game's window on the root window.
    std::pair<int, int> on_root(int x, int y) {
        Window child = None;
        int root_x = 0, root_y = 0;
        XTranslateCoordinates(display, window, DefaultRootWindow(display), x, y, &root_x, &root_y, &child);
        return {root_x, root_y};
    }
    // The pointer moved to x, y of the game's window as a user moves it.
    bool user_moves_pointer(int x, int y) {
        const std::pair<int, int> at = on_root(x, y);
        return xdotool("mousemove --sync " + std::to_string(at.first) + " " + std::to_string(at.second));
    }
    // The middle of a menu item of the main menu as the reference game lays it out.
    static std::pair<int, int> item_point(reference_game &ref, int item) {
        int first = -1, last = -1;
        for (int y = 0; y < ref.height(); ++y)
            if (ref.g.hud.item_hit(ref.g, ref.width() / 2, y) == item) {
                if (first < 0) first = y;
                last = y;
            }
        return {ref.width() / 2, (first + last) / 2};
    }
    // The manager's placement done and its focus given: the window is viewable and focused.
    bool focused_and_viewable(Window w) {
        XWindowAttributes a;
        return focus() == w && XGetWindowAttributes(display, w, &a) && a.map_state == IsViewable;
    }
    // An xterm running a shell, beside the game's window; the manager gives it the focus.
    bool start_terminal() {
        terminal.reset(new program_process);
        const std::string out = folder.path() + "/window-manager";
        return terminal->start("xterm", {"-geometry", "30x6+830+300", "-e", "/bin/sh"}, server.display(), {},
                               out);
    }

    program_process manager;
    std::unique_ptr<program_process> terminal;
    XErrorHandler handler_before = nullptr;
};

// A key still down as the keyboard comes back to the game's window was pressed for the window that
// had it: `exit` typed into an xterm, whose Return closes it and the manager gives the focus back
// to the game with Return down (QUIT GAME selected, so Return would end the game); the boss key
// held in another client's window as it is destroyed; a letter held into the code entry box, the
// server repeating it to the game once the game has the focus. Each is held through ticks with
// the focus on the game and does nothing; let go, the same keys act again.
TEST_F(Desktop, KeysHeldAsTheFocusComesBackDoNothing) {
    reference_game ref(1.0);
    ASSERT_TRUE(ref.ok);
    auto box = [&](const char *text, int length) {
        return ref.frame(mode_menu, [=](game &m) {
            std::snprintf(m.hud.code_text, sizeof m.hud.code_text, "%s", text);
            m.hud.code_length = length;
        });
    };
    typedef std::vector<std::pair<const char *, std::vector<uint32_t>>> steps;
    struct row {
        const char *what;
        const char *key;
        bool terminal; // an xterm closed by `exit`, else a window of the test's own destroyed
        steps before;  // the menu keys that lead to the state the key is held in, and their frames
        steps after;   // keys that act once it has been let go
    };
    const row rows[] = {
        {"Return of exit, the xterm closed",
         "Return",
         true,
         {{"Down", ref.menu(item_difficulty)},
          {"Down", ref.menu(item_top_scores)},
          {"Down", ref.menu(item_options)},
          {"Down", ref.menu(item_quit_game)}},
         {{"Up", ref.menu(item_options)}}},
        {"the boss key, the other window destroyed", "q", false, {}, {{"Down", ref.menu(item_difficulty)}}},
        {"a letter repeated into the code entry box",
         "a",
         false,
         {{"c", box(" ", 0)}},
         {{"a", box("A ", 1)}, {"Return", ref.menu(item_new_game)}}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        start_on_the_menu(ref);
        if (HasFatalFailure()) return;
        std::vector<uint32_t> state = ref.menu(item_new_game);
        for (const auto &s : r.before) {
            ASSERT_EQ(step(s.first, s.second), "") << s.first;
            state = s.second;
        }
        std::unique_ptr<other_window> other;
        if (r.terminal) {
            ASSERT_TRUE(start_terminal());
        } else {
            other.reset(new other_window(server.display(), 830, 300, 150, 100));
            ASSERT_TRUE(other->ok());
        }
        ASSERT_TRUE(wait_until([&] { return focus() != window; }, process.get()))
            << "the other window did not take the focus";
        if (r.terminal) {
            ASSERT_TRUE(xdotool("type --delay 40 exit"));
        }
        press(r.key, true);
        unsigned int delay_ms = 0, interval_ms = 0;
        if (other) {
            // Held until the server repeats it: the repeats go on to the game once it has the focus.
            const int code = XKeysymToKeycode(display, XStringToKeysym(r.key));
            ASSERT_TRUE(wait_until([&] { return other->presses(code) >= 2; })) << "no key repeat";
            XkbGetAutoRepeatRate(display, XkbUseCoreKbd, &delay_ms, &interval_ms);
            other->destroy();
        }
        ASSERT_TRUE(wait_until([&] { return focused_and_viewable(window); }, process.get()))
            << (process->running() ? "the focus did not come back to the game" : "the program ended");
        // Ten of the server's repeats, if the key repeats, reach the game's window.
        std::this_thread::sleep_for(std::chrono::milliseconds(10 * interval_ms));
        EXPECT_TRUE(ticks_seen()) << "ticks with the key held: "
                                  << (process->running() ? "none" : "it ended");
        press(r.key, false);
        EXPECT_TRUE(ticks_seen()) << "ticks after the key was let go";
        EXPECT_TRUE(wait_for_quick(state)) << difference(state);
        for (const auto &s : r.after)
            EXPECT_EQ(step(s.first, s.second), "") << "the keys act again: " << s.first;
        if (r.terminal) {
            EXPECT_TRUE(terminal->wait(patience_seconds).exited) << "the xterm did not close";
        }
        EXPECT_EQ(quit(), 0);
    }
}

// openbox's Alt+Space, its window menu, from the game's OPTIONS with AUDIO OPTIONS selected: Space
// (fire, which would open AUDIO OPTIONS) goes down as the manager grabs the keyboard, and is held
// through the grab and after it; when the menu opened (the manager still holds the keyboard once
// Space is let go), Escape closes it and is held as the keys come back (Escape would go back to
// the main menu). Neither acts in the game; then Down does.
TEST_F(Desktop, KeysHeldAcrossTheManagersKeyboardGrabDoNothing) {
    reference_game ref(1.0);
    ASSERT_TRUE(ref.ok);
    start_on_the_menu(ref);
    if (HasFatalFailure()) return;
    walk(ref, {{"Down", item_difficulty},
               {"Down", item_top_scores},
               {"Down", item_options},
               {"Return", item_audio_options}});
    const auto audio_selected = ref.menu(item_audio_options);
    auto keyboard_grabbed_elsewhere = [&] {
        const int result = XGrabKeyboard(display, DefaultRootWindow(display), False, GrabModeAsync,
                                         GrabModeAsync, CurrentTime);
        if (result == GrabSuccess) XUngrabKeyboard(display, CurrentTime);
        XSync(display, False);
        return result == AlreadyGrabbed;
    };
    // Ticks with no key down clear the menu's key repeat delay that the last step set: Space
    // would act at once.
    ASSERT_TRUE(ticks_seen());
    press("Alt_L", true);
    press("space", true);
    EXPECT_TRUE(ticks_seen()) << "ticks with Alt+Space held";
    press("space", false);
    EXPECT_TRUE(ticks_seen()) << "ticks with Space let go";
    const bool menu_open = keyboard_grabbed_elsewhere();
    if (menu_open) {
        press("Escape", true);
        ASSERT_TRUE(wait_until([&] { return !keyboard_grabbed_elsewhere(); })) << "the window menu stayed";
        ASSERT_TRUE(wait_until([&] { return focus() == window; })) << "the focus did not come back";
        EXPECT_TRUE(ticks_seen()) << "ticks with Escape held";
        press("Escape", false);
    }
    press("Alt_L", false);
    EXPECT_TRUE(ticks_seen()) << "ticks after";
    EXPECT_TRUE(wait_for_quick(audio_selected))
        << (menu_open ? "with the window menu: " : "without the window menu: ") << difference(audio_selected);
    EXPECT_EQ(step("Down", ref.menu(item_video_options)), "") << "the keys act again";
    EXPECT_EQ(quit(), 0);
}

// With another window focused (a window of the test's own, which the manager focuses as it
// appears), the pointer is free: it leaves the game's window, and a click reaches the other
// window; over the game's QUIT GAME it selects nothing. A click into the game's window gives the
// game the focus again (click to focus) and the pointer; the press that focused it does nothing in
// the game, though it is held over QUIT GAME, which the pointer then selects.
TEST_F(Desktop, ThePointerIsFreeWhileAnotherWindowHasTheFocusAndAClickIntoTheGameFocusesIt) {
    reference_game ref(1.0);
    ASSERT_TRUE(ref.ok);
    start_on_the_menu(ref);
    if (HasFatalFailure()) return;
    rest_pointer();
    other_window other(server.display(), 830, 100, 150, 100);
    ASSERT_TRUE(other.ok());
    ASSERT_TRUE(wait_until([&] { return focus() == other.id(); }, process.get())) << "no focus for the other";
    EXPECT_TRUE(wait_until([&] { return !game_holds_pointer(); }, process.get()))
        << "the game holds the pointer while another window has the focus";
    EXPECT_FALSE(pointer_confined()) << "the pointer kept in the game's window";
    const std::pair<int, int> over_other = {905, 170};
    ASSERT_TRUE(xdotool("mousemove --sync " + std::to_string(over_other.first) + " " +
                        std::to_string(over_other.second) + " click 1"));
    EXPECT_TRUE(wait_until([&] { return other.clicks() >= 1; }))
        << "the click did not reach the other window";

    const std::pair<int, int> quit_at = item_point(ref, item_quit_game);
    ASSERT_TRUE(user_moves_pointer(quit_at.first, quit_at.second));
    EXPECT_TRUE(ticks_seen());
    EXPECT_TRUE(wait_for_quick(ref.menu(item_new_game)))
        << "over QUIT GAME: " << difference(ref.menu(item_new_game));

    ASSERT_TRUE(xdotool("mousedown 1"));
    EXPECT_TRUE(wait_until([&] { return focus() == window; }, process.get()))
        << "the click did not focus the game";
    EXPECT_TRUE(ticks_seen()) << "ticks with the focusing press held: "
                              << (process->running() ? "" : "it ended");
    ASSERT_TRUE(xdotool("mouseup 1"));
    EXPECT_TRUE(wait_until([&] { return game_holds_pointer(); }, process.get()))
        << "the pointer not taken back";
    const auto hovered = ref.menu(item_quit_game, [&](game &m) {
        m.hud.pointer_x = quit_at.first;
        m.hud.pointer_y = quit_at.second;
    });
    EXPECT_EQ(wait_for(hovered), "") << "QUIT GAME under the pointer, the focusing press not taken";
    EXPECT_EQ(quit(), 0);
}

// A click into a window of another client that lies over the game's QUIT GAME, that window having
// the focus: the click is the other window's, and the game neither selects QUIT GAME under the
// pointer nor takes the click.
TEST_F(Desktop, AClickInAnotherWindowDoesNothingInTheGame) {
    reference_game ref(1.0);
    ASSERT_TRUE(ref.ok);
    start_on_the_menu(ref);
    if (HasFatalFailure()) return;
    const std::pair<int, int> quit_at = item_point(ref, item_quit_game);
    const std::pair<int, int> at = on_root(quit_at.first, quit_at.second);
    other_window other(server.display(), at.first - 100, at.second - 60, 200, 120);
    ASSERT_TRUE(other.ok());
    ASSERT_TRUE(wait_until([&] { return focus() == other.id(); }, process.get())) << "no focus for the other";
    ASSERT_TRUE(xdotool("mousemove --sync " + std::to_string(at.first) + " " + std::to_string(at.second)));
    ASSERT_TRUE(xdotool("click 1"));
    EXPECT_TRUE(wait_until([&] { return other.clicks() >= 1 || !process->running(); }));
    EXPECT_EQ(other.clicks(), 1) << "the click did not reach the window under the pointer";
    // The other window moved off the game's, still focused, so that the whole frame shows.
    ASSERT_TRUE(xdotool("windowmove --sync " + std::to_string(other.id()) + " 830 100"));
    EXPECT_TRUE(ticks_seen()) << (process->running() ? "no ticks" : "the program ended");
    EXPECT_TRUE(wait_for_quick(ref.menu(item_new_game))) << difference(ref.menu(item_new_game));
    ASSERT_TRUE(xdotool("windowactivate --sync " + std::to_string(window)));
    EXPECT_EQ(quit(), 0);
}

// The game minimised in play (ticks back to back): the pointer is free, and the game, which plays
// on, leaves it where it was put; restored, the game's window has the focus and the game the
// pointer again, confined to its window.
TEST_F(Desktop, AfterMinimiseAndRestoreTheGameHoldsThePointerAgain) {
    reference_game ref(1.0);
    ASSERT_TRUE(ref.ok);
    start_on_the_menu(ref, {"-benchmark"});
    if (HasFatalFailure()) return;
    ASSERT_TRUE(new_game_to_level_one()) << "level 1 did not start";
    ASSERT_TRUE(xdotool("windowminimize --sync " + std::to_string(window)));
    auto unmapped = [&] {
        XWindowAttributes a;
        return XGetWindowAttributes(display, window, &a) && a.map_state == IsUnmapped;
    };
    ASSERT_TRUE(wait_until(unmapped, process.get())) << "not minimised";
    EXPECT_TRUE(wait_until([&] { return !game_holds_pointer(); }, process.get())) << "held while minimised";
    const std::pair<int, int> put = outside;
    EXPECT_TRUE(pointer_reaches(put.first, put.second));
    // The processor time of ticks back to back: hundreds of ticks after the pointer was put.
    const double spent = processor_seconds(process->pid());
    EXPECT_TRUE(wait_until([&] { return processor_seconds(process->pid()) > spent + 0.5; }, process.get()));
    EXPECT_EQ(pointer_on_root(), put) << "the minimised game moved the pointer";

    ASSERT_TRUE(xdotool("windowactivate " + std::to_string(window)));
    EXPECT_TRUE(wait_until([&] { return focused_and_viewable(window); }, process.get())) << "not restored";
    EXPECT_TRUE(wait_until([&] { return pointer_confined(); }, process.get()))
        << "the pointer not confined to the restored window";
    EXPECT_TRUE(game_holds_pointer());
    EXPECT_EQ(quit(), 0);
}

// The window made 600 x 450 by the window manager (within the size hints), the picture not
// scaled: drawn in software and through OpenGL, the window shows the top-left 600 x 450 of the
// frame, and the pointer on DIFFICULTY as shown selects DIFFICULTY.
TEST_F(Desktop, OpenGLShowsTheTopLeftOfTheFrameAsSoftwareDoesInASmallerWindow) {
    reference_game ref(1.0);
    ASSERT_TRUE(ref.ok);
    const int width = 600, height = 450;
    const std::pair<int, int> point = item_point(ref, item_difficulty);
    ASSERT_LT(point.second, height) << "DIFFICULTY lies below the smaller window";
    const auto full = ref.menu(item_difficulty, [&](game &m) {
        m.hud.pointer_x = point.first;
        m.hud.pointer_y = point.second;
    });
    std::vector<uint32_t> top_left;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) top_left.push_back(full[size_t(y) * ref.width() + x]);
    for (const bool opengl : {false, true}) {
        SCOPED_TRACE(opengl ? "OpenGL" : "software");
        folder.write_file("config.txt",
                          std::string("full_screen no\nhardware_render ") + (opengl ? "yes" : "no") + "\n");
        through_opengl = opengl;
        start_on_the_menu(ref);
        if (HasFatalFailure()) return;
        ASSERT_TRUE(xdotool("windowsize --sync " + std::to_string(window) + " " + std::to_string(width) +
                            " " + std::to_string(height)));
        ASSERT_TRUE(wait_until([&] {
            XWindowAttributes a;
            return XGetWindowAttributes(display, window, &a) && a.width == width && a.height == height;
        })) << "the window keeps its size";
        warp(point.first, point.second);
        EXPECT_EQ(wait_for(top_left, width, height), "");
        const std::string artifacts = QUVANE_ARTIFACT_DIR;
        EXPECT_EQ(std::system(("mkdir -p '" + artifacts + "'").c_str()), 0);
        EXPECT_TRUE(save_png(last, artifacts + (opengl ? "/smaller-opengl.png" : "/smaller-software.png")));
        EXPECT_EQ(quit(), 0);
    }
}

} // namespace
