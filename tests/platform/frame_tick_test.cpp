// One frame tick against a real X server: keys held through xdotool are read from the server's
// key map and turned into the game's actions by mode, as the game would see them, only while the
// keyboard focus sends the keys to the game's window, and only once seen up there; the pointer is
// held only as long as the keys come. The window's focus events are taken before each tick as the
// program's loop takes them. The program's own call-backs (quit and the menu switches) are
// recorded here instead of main.cpp's.
#include <gtest/gtest.h>

#include "platform/linux/linux_program.h"

#include "game/platform.h"
#include "platform/linux/key_index.h"
#include "game/charset.h"
#include "game/high_scores.h"
#include "tests/render/image_fixtures.h"
#include "tests/e2e/x_server.h"
#include "tests/support/x_window.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

game the_game;
display_manager_linux the_display_manager;
Display *x_display = nullptr;
Window x_window = 0;
int x_screen_number = 0;
GC x_gc = nullptr;
int return_keycode = 0, escape_keycode = 0, c_keycode = 0;
int window_destroyed = 0;
volatile sig_atomic_t frame_due = 0;
int running = 1;

static int quit_requests = 0;
void request_quit() {
    ++quit_requests;
    running = 0;
}
void restart_game_data() {}
int switch_full_screen(int) {
    return 0;
}
void switch_hardware_render(int) {}

namespace {

// A second client with a window beside the game's (which the client may give the focus, or take
// it from); its windows go when it closes.
struct second_client {
    explicit second_client(const std::string &name) : display(XOpenDisplay(name.c_str())) {
        if (!display) return;
        root = RootWindow(display, DefaultScreen(display));
        beside = XCreateSimpleWindow(display, root, 850, 50, 100, 100, 0, 0, 0);
        XMapWindow(display, beside);
        XSync(display, False);
    }
    ~second_client() { close(); }
    second_client(const second_client &) = delete;
    second_client &operator=(const second_client &) = delete;
    bool ok() const { return display != nullptr; }
    void focus(Window w) const {
        XSetInputFocus(display, w, RevertToPointerRoot, CurrentTime);
        XSync(display, False);
    }
    void close() {
        if (display) XCloseDisplay(display);
        display = nullptr;
    }
    Display *display = nullptr;
    Window root = None, beside = None;
};

class FrameTick : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        server = new x_server;
        ASSERT_TRUE(server->start_xvfb(1024, 768, 24)) << server->failure();
        ASSERT_TRUE(open_x_window(server->display(), x_display, x_window, x_screen_number, x_gc));
        // The events the program selects for its keys.
        XSelectInput(x_display, x_window, KeyPressMask | FocusChangeMask | KeymapStateMask);
        // The keys the cases hold are typed into the window, wherever the pointer is.
        XSetInputFocus(x_display, x_window, RevertToPointerRoot, CurrentTime);
        XSync(x_display, False);
        return_keycode = XKeysymToKeycode(x_display, XK_Return);
        escape_keycode = XKeysymToKeycode(x_display, XK_Escape);
        c_keycode = XKeysymToKeycode(x_display, XK_c);
        the_display_manager.attach(x_display, x_window, x_screen_number);
        the_display_manager.set_size(800, 600);
        the_game.options.hardware_render = 0;
        the_game.delete_screen();
        the_game.create_screen(the_display_manager.frame_pixels());
        refresh_binding_keys();
        // The window has had the keyboard with no key down before a case holds its keys: a key
        // down at the first tick that finds the keyboard was pressed before it came.
        set_mode(mode_menu, fade_steady);
        tick_with({});
    }
    static void TearDownTestSuite() {
        the_game.delete_screen();
        the_display_manager.close();
        XFreeGC(x_display, x_gc);
        XCloseDisplay(x_display);
        x_display = nullptr;
        delete server;
    }

    // Holds the keys (X keysym names), waits until the server's key map shows them, runs one tick
    // and lets them go again.
    static void tick_with(const std::vector<std::string> &keys) {
        keys_down(keys);
        take_events();
        frame_tick();
        keys_up(keys);
    }
    // The keys down (xdotool keydown), once the server's key map shows them.
    static void keys_down(const std::vector<std::string> &keys) {
        setenv("DISPLAY", server->display().c_str(), 1);
        for (const std::string &k : keys) ASSERT_EQ(std::system(("xdotool keydown " + k).c_str()), 0) << k;
        for (const std::string &k : keys) {
            const int code = XKeysymToKeycode(x_display, XStringToKeysym(k.c_str()));
            char map[32];
            bool down = false;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (!down) {
                XQueryKeymap(x_display, map);
                down = key_down_in_map(code, map);
                if (down || std::chrono::steady_clock::now() >= deadline) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            ASSERT_TRUE(down) << k;
        }
    }
    // The window's focus events and key presses so far, taken as the program's loop takes them;
    // the number of key presses the key-press path would have taken.
    static int take_events() {
        XSync(x_display, False);
        XEvent event;
        int taken = 0;
        while (const int kind = take_keyboard_event(&event))
            if (kind == 1 && the_focus_keys.takes_press(int(event.xkey.keycode))) ++taken;
        // What they led to (the pointer let go) is done before another client looks: the server
        // takes the requests of two clients in no fixed order.
        XSync(x_display, False);
        return taken;
    }
    static void keys_up(const std::vector<std::string> &keys) {
        for (const std::string &k : keys) ASSERT_EQ(std::system(("xdotool keyup " + k).c_str()), 0) << k;
        // The next case must start with no key down: wait until the server's map is clear.
        char map[32];
        bool any = true;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (any) {
            XQueryKeymap(x_display, map);
            any = false;
            for (char byte : map) any = any || byte;
            if (!any || std::chrono::steady_clock::now() >= deadline) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_FALSE(any) << "keys still down after their release";
    }

    static void set_mode(int mode, int fade_state) {
        the_game.transition.start(mode);
        the_game.transition.fade_state = fade_state;
        the_game.transition.counter = fade_state == fade_steady ? 0 : 3;
        the_game.hud.code_length = -1;
        the_game.hud.bindings_shown = 0;
        the_game.paused = 0;
        quit_requests = 0;
    }

    static x_server *server;
};
x_server *FrameTick::server = nullptr;

TEST_F(FrameTick, BindingKeyCodesComeFromTheKeyIndex) {
    for (const key_binding &b : the_game.options.bindings)
        EXPECT_EQ(b.platform_key, keycode_from_key_index(x_display, b.key)) << b.name;
    EXPECT_EQ(the_game.options.bindings[binding_boss].platform_key, int(XKeysymToKeycode(x_display, XK_q)));
}

TEST(KeyMap, BitOfEachKeyCode) {
    char map[32] = {};
    map[3] = 0x21; // key codes 24 and 29
    map[31] = char(0x80);
    for (int code = 0; code < 256; ++code)
        EXPECT_EQ(key_down_in_map(code, map), code == 24 || code == 29 || code == 255) << code;
    EXPECT_EQ(key_down_in_map(-1, map), 0);
    EXPECT_EQ(key_down_in_map(256, map), 0);
}

// The boss key: every mode, also during fades in play; not read during a fade outside play, nor
// while the code entry box is open or the key bindings screen is shown.
TEST_F(FrameTick, BossKeyByModeFadeAndScreen) {
    struct row {
        const char *what;
        int mode, fade_state, code_length, bindings_shown;
        int quits;
    };
    const row rows[] = {
        {"menu", mode_menu, fade_steady, -1, 0, 1},
        {"menu fading in", mode_menu, fading_in, -1, 0, 0},
        {"menu fading out", mode_menu, fading_out, -1, 0, 0},
        {"playing", mode_playing, fade_steady, -1, 0, 1},
        {"playing fading in", mode_playing, fading_in, -1, 0, 1},
        {"pack choice", mode_pack_choice, fade_steady, -1, 0, 1},
        {"top scores", mode_top_scores, fade_steady, -1, 0, 1},
        {"code entry box open", mode_menu, fade_steady, 0, 0, 0},
        {"key bindings screen", mode_menu, fade_steady, -1, 1, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        set_mode(r.mode, r.fade_state);
        the_game.hud.code_length = r.code_length;
        the_game.hud.bindings_shown = r.bindings_shown;
        tick_with({"q"});
        EXPECT_EQ(quit_requests, r.quits);
    }
    tick_with({});
    set_mode(mode_menu, fade_steady);
    tick_with({"w"}); // an unbound key quits nothing
    EXPECT_EQ(quit_requests, 0);
}

TEST_F(FrameTick, LetterCOpensTheCodeEntryBoxOnlyInTheMenu) {
    set_mode(mode_menu, fade_steady);
    strcpy(the_game.hud.code_text, "XYZ");
    tick_with({"c"});
    EXPECT_STREQ(the_game.hud.code_text, " ");
    EXPECT_EQ(the_game.hud.code_length, 0);

    // Open already: holding c changes nothing more.
    strcpy(the_game.hud.code_text, "AB ");
    the_game.hud.code_length = 2;
    tick_with({"c"});
    EXPECT_STREQ(the_game.hud.code_text, "AB ");
    EXPECT_EQ(the_game.hud.code_length, 2);

    for (int mode : {mode_playing, mode_top_scores}) {
        set_mode(mode, fade_steady);
        strcpy(the_game.hud.code_text, "XYZ");
        tick_with({"c"});
        EXPECT_EQ(the_game.hud.code_length, -1) << mode;
        EXPECT_STREQ(the_game.hud.code_text, "XYZ");
    }
    set_mode(mode_menu, fading_in);
    tick_with({"c"});
    EXPECT_EQ(the_game.hud.code_length, -1) << "no input during the menu's fade";
}

TEST_F(FrameTick, PauseBindingOnlyInPlay) {
    set_mode(mode_playing, fade_steady);
    tick_with({"p"});
    EXPECT_EQ(the_game.is_paused(), 1);
    set_mode(mode_menu, fade_steady);
    tick_with({"p"});
    EXPECT_EQ(the_game.is_paused(), 0);
}

// Releasing every key clears the menu's repeat delay so the next press acts at once; a held key,
// bound or not, keeps it running.
TEST_F(FrameTick, KeyDelayClearsOnlyWhenNoKeyIsDown) {
    set_mode(mode_menu, fade_steady);
    the_game.hud.key_delay = 7;
    tick_with({"w"});
    EXPECT_EQ(the_game.hud.key_delay, 7);
    tick_with({});
    EXPECT_EQ(the_game.hud.key_delay, 0);
}

// The name entry of the top-scores screen, key by key as a player types it: each key acts in the
// first tick that sees it down, once a tick has seen no key at all. A key pressed before such a
// tick (Up straight after Right, both let go and pressed between two ticks) shares the repeat
// delay the last key set, so the second letter stays blank until Up has been held ten ticks.
TEST_F(FrameTick, NameEntryKeysActAtOnceOnlyAfterATickWithNoKeyDown) {
    set_mode(mode_top_scores, fade_steady);
    the_game.font->clear(); // a font of the capitals only: up from the blank gives A, then B
    for (int code = 'A'; code <= 'Z'; ++code) {
        make_phase(the_game.font->phases[code - charset_first_code], 2, 2, std::vector<uint32_t>(4, 0));
        the_game.font->widths[code - charset_first_code] = 1;
    }
    the_game.high_scores = high_score_table();
    the_game.high_scores.enter_score(90000, &the_game.hud.name_cursor);
    const char *name = the_game.high_scores.names[1];
    tick_with({});
    tick_with({"Up"});
    EXPECT_STREQ(name, "A   ");
    tick_with({});
    tick_with({"Right"});
    EXPECT_EQ(the_game.hud.name_cursor, 1);
    for (int k = 1; k < 10; ++k) {
        tick_with({"Up"});
        EXPECT_STREQ(name, "A   ") << "tick " << k << " of the repeat delay";
    }
    tick_with({"Up"});
    EXPECT_STREQ(name, "AA  ");
    tick_with({});
    tick_with({"Up"});
    EXPECT_STREQ(name, "AB  ") << "after a tick with no key down";
    the_game.high_scores = high_score_table();
    the_game.font->clear();
}

// Escape goes back: from play it abandons the game towards the menu; not read during fades.
TEST_F(FrameTick, EscapeInPlayAbandonsTheGame) {
    set_mode(mode_playing, fading_in);
    the_game.player.lives = 3;
    tick_with({"Escape"});
    EXPECT_EQ(the_game.player.lives, 3) << "no back key while a fade runs";
    set_mode(mode_playing, fade_steady);
    the_game.player.lives = 3;
    tick_with({"Escape"});
    EXPECT_EQ(the_game.player.lives, -1);
    EXPECT_EQ(the_game.transition.fade_state, fading_out);
    EXPECT_EQ(the_game.transition.next_mode(), mode_menu);
}

// Fire held when play ends is read also in the fades, which take no input: held over into the
// end screen it does not leave it; let go during the fade-in and pressed again, it does at once.
TEST_F(FrameTick, FireHeldOverTheChangeIntoTheEndScreen) {
    auto fade_ends = [] { the_game.transition.counter = fade_duration - 1; };
    for (bool let_go_in_the_fade : {false, true}) {
        SCOPED_TRACE(let_go_in_the_fade ? "let go in the fade-in" : "held through the fade-in");
        set_mode(mode_playing, fade_steady);
        the_game.player.lives = 0;
        the_game.transition.switch_to(request_continue);
        fade_ends();
        tick_with({"space"});
        ASSERT_EQ(the_game.transition.mode(), mode_end_screen);
        if (let_go_in_the_fade) tick_with({});
        fade_ends();
        tick_with({"space"});
        ASSERT_EQ(the_game.transition.fade_state, fade_steady);
        tick_with({"space"});
        EXPECT_EQ(the_game.transition.fade_state, let_go_in_the_fade ? fading_out : fade_steady);
        if (let_go_in_the_fade) continue;
        tick_with({});
        tick_with({"space"});
        EXPECT_EQ(the_game.transition.fade_state, fading_out) << "let go and pressed again";
    }
    the_game.high_scores = high_score_table();
}

// Keys act only where the X server sends them to the game's window: the keyboard focus on it or
// inside it, or the focus following the pointer (PointerRoot, or the focus on a window around the
// game's) with the pointer in it. The other windows are a second client's: a window beside the
// game's, one stacked over it, one inside it, and a frame the game's window is put in as a
// window manager does. Down and the boss key are held through each tick.
TEST_F(FrameTick, KeysActOnlyWhereTheFocusSendsThem) {
    Display *other = XOpenDisplay(server->display().c_str());
    ASSERT_NE(other, nullptr);
    const Window root = RootWindow(other, DefaultScreen(other));
    auto make_window = [&](Window parent, int x, int y, int width, int height) {
        const Window w = XCreateSimpleWindow(other, parent, x, y, unsigned(width), unsigned(height), 0, 0, 0);
        XMapWindow(other, w);
        return w;
    };
    const Window beside = make_window(root, 850, 50, 100, 100);
    make_window(root, 300, 200, 100, 100); // over the game's window: mapped after it
    const Window inside = make_window(x_window, 700, 500, 50, 50);
    const Window frame = make_window(root, 0, 0, 1000, 700);
    XLowerWindow(other, frame);
    XSync(other, False);

    struct row {
        const char *what;
        Window focus;
        int pointer_x, pointer_y; // on the root window
        bool acts;
    };
    const row rows[] = {
        {"the window focused", x_window, 100, 100, true},
        {"the window focused, the pointer off it", x_window, 1010, 750, true},
        {"a window of another client focused", beside, 100, 100, false},
        {"no focus", None, 100, 100, false},
        {"focus follows the pointer, in the window", PointerRoot, 100, 100, true},
        {"focus follows the pointer, in a window inside it", PointerRoot, 720, 520, true},
        {"focus follows the pointer, on a window over it", PointerRoot, 350, 250, false},
        {"focus follows the pointer, on the root", PointerRoot, 1010, 750, false},
        {"the root focused, the pointer in the window", root, 100, 100, true},
        {"the root focused, the pointer on the root", root, 1010, 750, false},
        {"a window inside it focused", inside, 1010, 750, true},
    };
    // Each row starts with the focus on the window beside (the keys and the pointer another
    // window's), puts the focus and the pointer in place, runs a tick that finds them there, and
    // only then holds the keys.
    auto check = [&](const row &r) {
        SCOPED_TRACE(r.what);
        XSetInputFocus(other, beside, RevertToPointerRoot, CurrentTime);
        XSync(other, False);
        tick_with({});
        XSetInputFocus(other, r.focus, RevertToPointerRoot, CurrentTime);
        XWarpPointer(other, None, root, 0, 0, 0, 0, r.pointer_x, r.pointer_y);
        XSync(other, False);
        tick_with({});
        set_mode(mode_menu, fade_steady);
        the_game.hud.selected_item = item_new_game;
        the_game.hud.key_delay = 0;
        tick_with({"Down", "q"});
        EXPECT_EQ(the_game.hud.selected_item, r.acts ? item_difficulty : item_new_game);
        EXPECT_EQ(quit_requests, r.acts ? 1 : 0);
    };
    for (const row &r : rows) check(r);

    // In a frame, at 50, 50 in it: the focus on the frame sends the keys on to the window the
    // pointer is in.
    XReparentWindow(other, x_window, frame, 50, 50);
    XSync(other, False);
    check({"the frame focused, the pointer in the window", frame, 100, 100, true});
    check({"the frame focused, the pointer on the frame beside the window", frame, 20, 20, false});
    XReparentWindow(other, x_window, root, 0, 0);
    XSync(other, False);

    XSetInputFocus(x_display, x_window, RevertToPointerRoot, CurrentTime);
    XCloseDisplay(other); // its windows go with it
    XSync(x_display, False);
    set_mode(mode_menu, fade_steady);
    the_game.hud.selected_item = item_new_game;
}

// A key down when the keys come back to the window was pressed for another window: up for the
// game, for the tick's key map and for the key-press path alike, until it is let go; pressed
// again it acts. The keys come back as the focus returns from another client's window, and as
// another client's grab of the keyboard ends (a window manager's shortcut: FocusOut with
// NotifyGrab, FocusIn with NotifyUngrab). While that grab lasts every key is up, also one
// pressed after the window had the keyboard. Down is held through each tick.
TEST_F(FrameTick, KeysDownWhenTheKeyboardComesBackAreUpUntilLetGo) {
    second_client client(server->display());
    ASSERT_TRUE(client.ok());
    Display *other = client.display;
    const Window root = client.root, beside = client.beside;
    const int down_code = XKeysymToKeycode(x_display, XK_Down);
    auto focus = [&](Window w) { client.focus(w); };
    auto grab_keyboard = [&](bool on) {
        if (on)
            ASSERT_EQ(XGrabKeyboard(other, root, False, GrabModeAsync, GrabModeAsync, CurrentTime),
                      GrabSuccess);
        else
            XUngrabKeyboard(other, CurrentTime);
        XSync(other, False);
    };
    // The keys away and back with Down pressed in between: by the focus, or by a grab.
    struct row {
        const char *what;
        std::function<void()> away, back;
    };
    const row rows[] = {
        {"the focus on another window and back", [&] { focus(beside); }, [&] { focus(x_window); }},
        {"another client's grab of the keyboard", [&] { grab_keyboard(true); },
         [&] { grab_keyboard(false); }},
    };
    auto down_acts = [&] {
        set_mode(mode_menu, fade_steady);
        the_game.hud.selected_item = item_new_game;
        the_game.hud.key_delay = 0;
        take_events();
        frame_tick();
        return the_game.hud.selected_item == item_difficulty;
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        focus(x_window);
        tick_with({});
        r.away();
        keys_down({"Down"});
        EXPECT_FALSE(down_acts()) << "while the keys are away";
        r.back();
        for (int tick = 0; tick < 3; ++tick) EXPECT_FALSE(down_acts()) << "held since before they came back";
        EXPECT_FALSE(the_focus_keys.takes_press(down_code)) << "its repeats, for the code entry box";
        keys_up({"Down"});
        tick_with({});
        EXPECT_TRUE(the_focus_keys.takes_press(down_code));
        keys_down({"Down"});
        EXPECT_TRUE(down_acts()) << "pressed again";
        keys_up({"Down"});
    }

    // Pressed after the keys came back, before any tick found them back: the key map the server
    // sends after the FocusIn shows it up at that moment, so the first tick takes it.
    focus(beside);
    tick_with({});
    focus(x_window);
    keys_down({"Down"});
    EXPECT_TRUE(down_acts()) << "pressed after the focus came back, before a tick";
    keys_up({"Down"});

    // Pressed while the window had the keyboard, held into another client's grab: up while the
    // grab lasts, and still up after it, since it was down when the keys came back.
    focus(x_window);
    tick_with({});
    keys_down({"Down"});
    EXPECT_TRUE(down_acts());
    grab_keyboard(true);
    EXPECT_FALSE(down_acts()) << "during the grab";
    grab_keyboard(false);
    EXPECT_FALSE(down_acts()) << "after the grab";
    keys_up({"Down"});
    client.close();
    tick_with({});
}

// The pointer is the game's (grabbed and confined to the window, the invisible cursor, the ship's
// warps) while the keys come to the window, and free while they go elsewhere: the focus on
// another window, or another client's grab of the keyboard, which the window's FocusOut lets go
// at once, before any tick. A grab refused because another client holds the pointer is asked
// for again by the next tick. Another client's XGrabPointer tells whether the game holds it.
TEST_F(FrameTick, ThePointerIsHeldOnlyWhileTheKeysComeToTheWindow) {
    second_client client(server->display());
    ASSERT_TRUE(client.ok());
    Display *other = client.display;
    const Window root = client.root, beside = client.beside;
    auto held_by_the_game = [&] {
        const int result =
            XGrabPointer(other, root, False, 0, GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
        if (result == GrabSuccess) XUngrabPointer(other, CurrentTime);
        XSync(other, False);
        return result == AlreadyGrabbed;
    };
    auto focus = [&](Window w) { client.focus(w); };
    auto pointer = [&] {
        Window r = None, child = None;
        int root_x = 0, root_y = 0, wx = 0, wy = 0;
        unsigned int mask = 0;
        XQueryPointer(other, root, &r, &child, &root_x, &root_y, &wx, &wy, &mask);
        return std::make_pair(root_x, root_y);
    };
    // Where the pointer is after another client put it at x, y on the root window.
    auto pointer_on_root = [&](int x, int y) {
        XWarpPointer(other, None, root, 0, 0, 0, 0, x, y);
        XSync(other, False);
        return pointer();
    };
    // Whether the game's warp to x, y in its window (which lies at 0, 0) moved the pointer.
    auto game_warp_lands = [&](int x, int y) {
        warp_pointer(x, y);
        XSync(x_display, False);
        return pointer() == std::make_pair(x, y);
    };

    // Confinement first: the server lets a pointer go unconfined once another client's grab was
    // refused, as the look of held_by_the_game is.
    focus(x_window);
    tick_with({});
    EXPECT_NE(pointer_on_root(1010, 750), std::make_pair(1010, 750)) << "confined to the window";
    EXPECT_TRUE(game_warp_lands(300, 200));
    EXPECT_TRUE(held_by_the_game()) << "the window focused";

    focus(beside);
    tick_with({});
    EXPECT_FALSE(held_by_the_game()) << "another window focused";
    EXPECT_EQ(pointer_on_root(1010, 750), std::make_pair(1010, 750)) << "free to leave the window";
    EXPECT_FALSE(game_warp_lands(300, 200)) << "no warp while the pointer is another window's";

    // Another client holds the pointer as the focus comes back: refused, then taken.
    ASSERT_EQ(XGrabPointer(other, root, False, 0, GrabModeAsync, GrabModeAsync, None, None, CurrentTime),
              GrabSuccess);
    XSync(other, False);
    focus(x_window);
    tick_with({});
    EXPECT_FALSE(game_warp_lands(310, 210)) << "the grab refused";
    XUngrabPointer(other, CurrentTime);
    XSync(other, False);
    tick_with({});
    EXPECT_TRUE(held_by_the_game()) << "asked for again by the next tick";

    // Another client's grab of the keyboard: let go as its FocusOut is taken, no tick needed.
    ASSERT_EQ(XGrabKeyboard(other, root, False, GrabModeAsync, GrabModeAsync, CurrentTime), GrabSuccess);
    XSync(other, False);
    take_events();
    EXPECT_FALSE(held_by_the_game()) << "the keyboard grabbed by another client";
    tick_with({});
    EXPECT_FALSE(held_by_the_game()) << "the keyboard still grabbed";
    XUngrabKeyboard(other, CurrentTime);
    XSync(other, False);
    tick_with({});
    EXPECT_TRUE(held_by_the_game()) << "the keyboard back";
}

} // namespace
