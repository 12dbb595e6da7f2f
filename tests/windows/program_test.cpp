// The Windows program's own pieces on a real Wine window over an Xvfb of 1024 x 768 (room for an
// 800 x 600 client area with its caption): the window
// class and title, the window procedure's messages (activation and the cursor, paint, character
// and key-down messages, Alt+F4, destroy), the frame tick's input rules, the call-backs the game
// makes, and the start-up helpers (switches, program folder, colour depth). Keys are pressed
// through SendInput, which sets the asynchronous key state the tick reads.
#include "platform/windows/windows_program.h"

#include "core/fps_stats.h"
#include "game/platform.h"
#include "platform/windows/key_index.h"
#include "platform/windows/windows_sound_device.h"
#include "render/screen.h"
#include "tests/windows/wine_messages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

game the_game;
display_manager_windows the_display_manager;
windows_sound_device the_sound_device;

namespace {

constexpr int screen_width = 800, screen_height = 600;    // the game's screen at scale 1
constexpr int display_width = 1024, display_height = 768; // the SCREEN of this program's test

// The quit message, if one is queued (taken off the queue).
bool quit_posted() {
    MSG message;
    return PeekMessageA(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != 0;
}

void press(int vkey, bool down) {
    INPUT input = {};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = WORD(vkey);
    input.ki.wScan = WORD(MapVirtualKeyA(UINT(vkey), MAPVK_VK_TO_VSC));
    input.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
    if (vkey == VK_RCONTROL || vkey == VK_RMENU) input.ki.dwFlags |= KEYEVENTF_EXTENDEDKEY;
    SendInput(1, &input, sizeof input);
}

// Holds a key for the life of the object.
struct held_key {
    int vkey;
    explicit held_key(int k) : vkey(k) {
        press(vkey, true);
        pump_messages(10);
    }
    ~held_key() {
        press(vkey, false);
        pump_messages(10);
    }
};

bool rect_equal(const RECT &a, const RECT &b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

RECT clip_rect() {
    RECT r = {};
    GetClipCursor(&r);
    return r;
}

RECT client_on_screen() {
    RECT client;
    GetClientRect(game_window, &client);
    POINT a = {client.left, client.top}, b = {client.right, client.bottom};
    ClientToScreen(game_window, &a);
    ClientToScreen(game_window, &b);
    return {a.x, a.y, b.x, b.y};
}

class WindowsProgram : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        program_instance = GetModuleHandleA(nullptr);
        ASSERT_NE(register_window_class(program_instance), 0);
        game_window = create_game_window(program_instance);
        ASSERT_NE(game_window, nullptr);
        setup_pools();
        the_game.options.full_screen = 0;
        the_game.options.hardware_render = 0;
        refresh_binding_keys();
        size_window_client(game_window, screen_width, screen_height);
        the_display_manager.attach(game_window);
        the_display_manager.set_size(screen_width, screen_height);
        the_game.delete_screen();
        ASSERT_EQ(make_screen(the_game, the_display_manager), 1);
        ShowWindow(game_window, SW_SHOW);
        pump_messages(200);
    }
    static void TearDownTestSuite() {
        the_game.delete_screen();
        the_display_manager.close();
        confine_cursor(0);
        DestroyWindow(game_window);
    }
    void SetUp() override {
        while (quit_posted()) {
        }
        in_mode(mode_menu);
        the_game.hud.code_length = -1;
        the_game.hud.bindings_shown = 0;
        the_game.hud.capturing = 0;
        the_game.hud.key_delay = 0;
        the_game.message[0] = 0;
    }
    static void in_mode(int mode, bool fading = false) {
        the_game.transition.start(mode);
        if (!fading) the_game.transition.fade_state = fade_steady;
    }
};

TEST_F(WindowsProgram, WindowClassAndTitle) {
    char text[64] = {};
    GetClassNameA(game_window, text, sizeof text);
    EXPECT_STREQ(text, "QuvaneClass");
    GetWindowTextA(game_window, text, sizeof text);
    EXPECT_STREQ(text, "QUVANE: Project Brennic");
    EXPECT_EQ(GetClassLongPtrA(game_window, GCL_STYLE), ULONG_PTR(CS_VREDRAW | CS_HREDRAW | CS_OWNDC));
    EXPECT_EQ(GetMenu(game_window), nullptr);
    RECT client;
    GetClientRect(game_window, &client);
    EXPECT_EQ(client.right, screen_width);
    EXPECT_EQ(client.bottom, screen_height);
}

TEST_F(WindowsProgram, ActivationStartsAndStopsTicksAndTheCursorClip) {
    SendMessageA(game_window, WM_ACTIVATE, WA_INACTIVE, 0);
    EXPECT_EQ(running, 0);
    RECT desktop;
    GetWindowRect(GetDesktopWindow(), &desktop);
    EXPECT_TRUE(rect_equal(clip_rect(), desktop));

    SendMessageA(game_window, WM_ACTIVATE, WA_CLICKACTIVE, 0);
    EXPECT_EQ(running, 1);
    EXPECT_TRUE(rect_equal(clip_rect(), client_on_screen()));

    SendMessageA(game_window, WM_ACTIVATE, WA_INACTIVE, 0);
    SendMessageA(game_window, WM_ACTIVATE, MAKEWPARAM(7, 0), 0); // no activation state: nothing
    EXPECT_EQ(running, 0);
    SendMessageA(game_window, WM_ACTIVATE, WA_ACTIVE, 0);
    EXPECT_EQ(running, 1);
}

TEST_F(WindowsProgram, AMovedWindowIsConfinedAgainOnceDropped) {
    SendMessageA(game_window, WM_ACTIVATE, WA_ACTIVE, 0);
    window_moved = 0;
    SetWindowPos(game_window, nullptr, 30, 20, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    pump_messages(30);
    EXPECT_EQ(window_moved, 1);
    in_mode(mode_menu, true); // a fade: the tick reads no input but still confines
    frame_tick();
    EXPECT_EQ(window_moved, 0);
    EXPECT_TRUE(rect_equal(clip_rect(), client_on_screen()));
    SetWindowPos(game_window, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    pump_messages(30);
    frame_tick();
}

TEST_F(WindowsProgram, PaintRedrawsWithoutAdvancing) {
    in_mode(mode_menu, true);
    the_game.transition.counter = 5;
    // A frame the window cannot have yet: the paint must present the screen's frame again.
    HDC dc = GetDC(game_window);
    HBRUSH white = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    const RECT all = {0, 0, screen_width, screen_height};
    FillRect(dc, &all, white);
    GdiFlush();
    ASSERT_EQ(GetPixel(dc, 400, 300), RGB(255, 255, 255));
    InvalidateRect(game_window, nullptr, FALSE);
    UpdateWindow(game_window);
    EXPECT_EQ(the_game.transition.counter, 5); // not stepped
    const uint32_t drawn = the_game.current_screen->frame.pixels[300 * screen_width + 400];
    EXPECT_EQ(GetPixel(dc, 400, 300), RGB((drawn >> 16) & 0xFF, (drawn >> 8) & 0xFF, drawn & 0xFF));
    ReleaseDC(game_window, dc);
    RECT update;
    EXPECT_FALSE(GetUpdateRect(game_window, &update, FALSE)); // validated
}

TEST_F(WindowsProgram, CharactersReachTheOpenCodeEntryBoxOnly) {
    hud &h = the_game.hud;
    h.open_code_entry(the_game);
    ASSERT_EQ(h.code_length, 0);
    for (char c : std::string("ab"))
        SendMessageA(game_window, WM_CHAR, WPARAM(static_cast<unsigned char>(c)), 0);
    SendMessageA(game_window, WM_CHAR, 'C', 0); // upper case: dropped
    SendMessageA(game_window, WM_CHAR, '1', 0); // not a letter: dropped
    SendMessageA(game_window, WM_CHAR, ' ', 0); // a blank as it is
    SendMessageA(game_window, WM_CHAR, 'z', 0);
    SendMessageA(game_window, WM_CHAR, 8, 0); // backspace takes the z back
    EXPECT_EQ(h.code_length, 3);
    EXPECT_EQ(std::string(h.code_text, 3), "AB ");

    in_mode(mode_menu, true); // a fade: dropped
    SendMessageA(game_window, WM_CHAR, 'x', 0);
    EXPECT_EQ(h.code_length, 3);
    in_mode(mode_playing); // another mode: dropped
    SendMessageA(game_window, WM_CHAR, 'x', 0);
    EXPECT_EQ(h.code_length, 3);

    in_mode(mode_menu);
    SendMessageA(game_window, WM_CHAR, 13, 0); // carriage return is the box's Return: it closes
    EXPECT_EQ(h.code_length, -1);
    SendMessageA(game_window, WM_CHAR, 'q', 0); // closed: dropped
    EXPECT_EQ(h.code_length, -1);
}

TEST_F(WindowsProgram, KeyDownsReachTheKeyCaptureWithTheSideOfTheModifier) {
    hud &h = the_game.hud;
    h.bindings_shown = 1;
    h.bindings_row = binding_fire;
    auto capture = [&](int vkey) {
        h.capturing = 1;
        h.key_delay = 0;
        EXPECT_EQ(SendMessageA(game_window, WM_KEYDOWN, WPARAM(vkey), 0), 0);
        return the_game.options.bindings[binding_fire].key;
    };
    EXPECT_EQ(capture('X'), 23);
    EXPECT_EQ(the_game.options.bindings[binding_fire].platform_key, 'X'); // refreshed
    {
        held_key right(VK_RCONTROL);
        EXPECT_EQ(capture(VK_CONTROL), 59);
    }
    {
        held_key left(VK_LCONTROL);
        EXPECT_EQ(capture(VK_CONTROL), 58);
    }
    {
        held_key left(VK_LSHIFT);
        EXPECT_EQ(capture(VK_SHIFT), 54);
    }
    EXPECT_EQ(capture(VK_SHIFT), 55); // neither held: the right one
    {
        held_key left(VK_LMENU);
        h.capturing = 1;
        h.key_delay = 0;
        EXPECT_EQ(SendMessageA(game_window, WM_SYSKEYDOWN, VK_MENU, 1 << 29), 0);
        EXPECT_EQ(the_game.options.bindings[binding_fire].key, 56);
    }
    EXPECT_EQ(capture(VK_F1), 56); // no key index: nothing taken
    EXPECT_EQ(h.capturing, 1);

    h.bindings_shown = 0; // the bindings screen is not shown: nothing
    EXPECT_EQ(capture(VK_SPACE), 56);
    the_game.options.bindings[binding_fire].key = 51;
    refresh_binding_keys();
}

TEST_F(WindowsProgram, AltF4DoesNotCloseTheGame) {
    const LPARAM alt_held = LPARAM(1) << 29;
    EXPECT_EQ(SendMessageA(game_window, WM_SYSKEYDOWN, VK_F4, alt_held), 0);
    PostMessageA(game_window, WM_SYSKEYDOWN, VK_F4, alt_held);
    pump_messages(30);
    EXPECT_TRUE(IsWindow(game_window));
    EXPECT_FALSE(quit_posted());
}

TEST_F(WindowsProgram, DestroyAndRequestQuitPostTheQuitMessage) {
    SendMessageA(game_window, WM_DESTROY, 0, 0);
    EXPECT_TRUE(quit_posted());
    request_quit();
    EXPECT_TRUE(quit_posted());
    EXPECT_TRUE(IsWindow(game_window)); // the loop ends; the window itself stays until the end
}

TEST_F(WindowsProgram, DuringAFadeOutsidePlayNoInputActsButTheGameIsUpdated) {
    in_mode(mode_menu, true);
    const int counter = the_game.transition.counter;
    held_key boss(the_game.options.bindings[binding_boss].platform_key);
    frame_tick();
    EXPECT_FALSE(quit_posted());
    EXPECT_EQ(the_game.transition.counter, counter + 1);
}

// Fire held when play ends is read also in the fades, which take no input: held over into the
// end screen it does not leave it; let go during the fade-in and pressed again, it does at once.
TEST_F(WindowsProgram, FireHeldOverTheChangeIntoTheEndScreen) {
    const int fire = the_game.options.bindings[binding_fire].platform_key;
    auto hold = [&](bool down) {
        press(fire, down);
        pump_messages(10);
    };
    auto fade_ends = [] { the_game.transition.counter = fade_duration - 1; };
    for (bool let_go_in_the_fade : {false, true}) {
        SCOPED_TRACE(let_go_in_the_fade ? "let go in the fade-in" : "held through the fade-in");
        in_mode(mode_playing);
        the_game.player.lives = 0;
        the_game.transition.switch_to(request_continue);
        fade_ends();
        hold(true);
        frame_tick();
        ASSERT_EQ(the_game.transition.mode(), mode_end_screen);
        if (let_go_in_the_fade) {
            hold(false);
            frame_tick();
            hold(true);
        }
        fade_ends();
        frame_tick();
        ASSERT_EQ(the_game.transition.fade_state, fade_steady);
        frame_tick();
        EXPECT_EQ(the_game.transition.fade_state, let_go_in_the_fade ? fading_out : fade_steady);
        hold(false);
        if (let_go_in_the_fade) continue;
        frame_tick();
        hold(true);
        frame_tick();
        EXPECT_EQ(the_game.transition.fade_state, fading_out) << "let go and pressed again";
        hold(false);
    }
    the_game.high_scores = high_score_table();
}

// Escape and the pause key held as play fades out: the tick that takes Escape clears the pause
// and starts the fade, the next takes the pause key in the fade; the pause ends with play, and
// the menu that follows takes Down.
TEST_F(WindowsProgram, APauseTakenAsPlayFadesOutEndsWithIt) {
    auto fade_ends = [] { the_game.transition.counter = fade_duration - 1; };
    in_mode(mode_playing);
    the_game.player.lives = 3;
    the_game.hud.selected_item = item_new_game;
    {
        held_key escape(VK_ESCAPE);
        held_key pause(the_game.options.bindings[binding_pause].platform_key);
        frame_tick();
        ASSERT_EQ(the_game.transition.fade_state, fading_out);
        frame_tick();
        EXPECT_EQ(the_game.is_paused(), 1) << "the pause key is taken in play's fade-out";
        fade_ends();
        frame_tick();
        ASSERT_EQ(the_game.transition.mode(), mode_menu);
    }
    fade_ends();
    frame_tick();
    ASSERT_EQ(the_game.transition.fade_state, fade_steady);
    held_key down(the_game.options.bindings[binding_down].platform_key);
    frame_tick();
    EXPECT_EQ(the_game.hud.selected_item, item_difficulty) << "Down on the menu after play";
    the_game.paused = 0;
}

TEST_F(WindowsProgram, TheBossKeyQuitsUnlessTheBoxOrTheBindingsScreenIsOpen) {
    held_key boss(the_game.options.bindings[binding_boss].platform_key);
    the_game.hud.bindings_shown = 1;
    frame_tick();
    EXPECT_FALSE(quit_posted());
    the_game.hud.bindings_shown = 0;
    the_game.hud.open_code_entry(the_game);
    frame_tick();
    EXPECT_FALSE(quit_posted());
    the_game.hud.code_length = -1;
    frame_tick();
    EXPECT_TRUE(quit_posted());
}

TEST_F(WindowsProgram, TheLetterCOpensTheCodeEntryBoxExceptWhileAKeyIsCaptured) {
    held_key c('C');
    the_game.hud.bindings_shown = 1;
    frame_tick();
    EXPECT_EQ(the_game.hud.code_length, -1);
    the_game.hud.bindings_shown = 0;
    frame_tick();
    EXPECT_EQ(the_game.hud.code_length, 0);
    EXPECT_STREQ(the_game.hud.code_text, " ");
}

// The tick that sees C down may come before the character message of the same press: that C is
// not typed into the box it opened; a C typed once the key was let go is.
TEST_F(WindowsProgram, TheCThatOpensTheBoxIsNotTypedIntoIt) {
    {
        held_key c('C');
        frame_tick();
        ASSERT_EQ(the_game.hud.code_length, 0);
        SendMessageA(game_window, WM_CHAR, 'c', 0);
        SendMessageA(game_window, WM_CHAR, 'c', 0); // the key's repeat
        EXPECT_EQ(the_game.hud.code_length, 0);
        EXPECT_STREQ(the_game.hud.code_text, " ");
    }
    frame_tick();
    SendMessageA(game_window, WM_CHAR, 'c', 0);
    EXPECT_EQ(the_game.hud.code_length, 1);
    EXPECT_STREQ(the_game.hud.code_text, "C ");
}

TEST_F(WindowsProgram, TheKeyDelayClearsUnlessAKeyActed) {
    the_game.hud.key_delay = 5;
    frame_tick(); // nothing held
    EXPECT_EQ(the_game.hud.key_delay, 0);
    {
        held_key unbound('Z'); // held, but bound to nothing and acting in no mode
        the_game.hud.key_delay = 5;
        frame_tick();
        EXPECT_EQ(the_game.hud.key_delay, 0);
    }
    {
        held_key down(the_game.options.bindings[binding_down].platform_key);
        the_game.hud.key_delay = 5;
        frame_tick(); // the menu takes Down: the delay runs on
        EXPECT_NE(the_game.hud.key_delay, 0);
    }
}

TEST_F(WindowsProgram, FullScreenFromTheMenu) {
    the_display_manager.set_size(display_width, display_height); // the Xvfb's own mode
    the_game.options.full_screen = 1;
    EXPECT_EQ(switch_full_screen(1), 1);
    EXPECT_EQ(the_display_manager.is_full_screen(), 1);
    EXPECT_EQ(the_game.options.full_screen, 1);
    EXPECT_STREQ(the_game.message, "");
    ASSERT_NE(the_game.current_screen, nullptr); // made again after the switch
    switch_full_screen(0);
    EXPECT_EQ(the_display_manager.is_full_screen(), 0);

    the_display_manager.set_size(screen_width, screen_height); // a mode Xvfb lacks
    EXPECT_EQ(switch_full_screen(1), 0);
    EXPECT_EQ(the_game.options.full_screen, 0);
    EXPECT_STREQ(the_game.message, "FULL SCREEN MODE CAN NOT BE INITIALIZED");
    EXPECT_EQ(the_display_manager.is_full_screen(), 0);
    the_game.delete_screen();
    make_screen(the_game, the_display_manager);
}

TEST_F(WindowsProgram, PresentHandsOverOnlyAFrameOfTheManagersSize) {
    the_display_manager.set_size(640, 480); // the screen is still 800 x 600
    pump_messages(30);
    // Filled after the resize: a resized window's surface starts afresh.
    HDC dc = GetDC(game_window);
    HBRUSH white = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    const RECT all = {0, 0, screen_width, screen_height};
    FillRect(dc, &all, white);
    GdiFlush();
    present_current_screen();
    EXPECT_EQ(GetPixel(dc, 10, 10), RGB(255, 255, 255));
    the_display_manager.set_size(screen_width, screen_height);
    present_current_screen();
    const uint32_t drawn = the_game.current_screen->frame.pixels[10 * screen_width + 10];
    EXPECT_EQ(GetPixel(dc, 10, 10), RGB((drawn >> 16) & 0xFF, (drawn >> 8) & 0xFF, drawn & 0xFF));
    ReleaseDC(game_window, dc);
}

TEST_F(WindowsProgram, RestartWithAMissingPackPrintsTheTextAndQuits) {
    the_game.pack_set.count = 0;
    testing::internal::CaptureStdout();
    restart_game_data();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "No valid pack files found.\n");
    EXPECT_TRUE(quit_posted());
    ASSERT_NE(the_game.current_screen, nullptr);
    EXPECT_EQ(the_game.current_screen->frame.width, screen_width);
    EXPECT_EQ(the_game.tile_size, 128);
}

TEST(StartUp, SwitchesAreFoundAnywhereInTheCommandLine) {
    struct row {
        const char *command_line;
        int fps, benchmark;
    };
    const row rows[] = {
        {"", 0, 0},
        {"-fps", 1, 0},
        {"-benchmark", 1, 1},
        {"x-fpsy", 1, 0},      // inside a longer word
        {"--benchmark", 1, 1}, // a second leading dash
        {"somewhere -benchmarking", 1, 1},
        {"-fps -benchmark", 1, 1},
        {"-FPS -Benchmark", 0, 0}, // letter case matters
        {"-fp s -bench mark", 0, 0},
    };
    for (const row &r : rows) {
        read_switches(r.command_line);
        EXPECT_EQ(fps_statistics, r.fps) << r.command_line;
        EXPECT_EQ(benchmark_mode, r.benchmark) << r.command_line;
    }
    read_switches(nullptr);
    EXPECT_EQ(fps_statistics, 0);
    EXPECT_EQ(benchmark_mode, 0);
}

TEST(StartUp, FolderFromTheModuleName) {
    struct row {
        const char *module_name, *folder;
    };
    const row rows[] = {
        {"C:\\games\\quvane\\quvane-windows.exe", "C:\\games\\quvane"},
        {"Z:\\a\\b\\c.exe", "Z:\\a\\b"},
        {"C:\\quvane.exe", "C:"},
        {"quvane-windows.exe", "."}, // no backslash
        {"\\quvane.exe", ""},
        {"a/b/c.exe", "."}, // only a backslash separates here
    };
    for (const row &r : rows) {
        char *folder = folder_of_module_name(r.module_name);
        EXPECT_STREQ(folder, r.folder) << r.module_name;
        delete[] folder;
    }
}

// The loop sleeps between ticks rather than polling: a wait until the next tick is due, none when
// it is due or with -benchmark, and until a message while the window is inactive.
TEST(MessageLoop, SleepsUntilTheNextTickIsDue) {
    struct row {
        DWORD now, last;
        int running, benchmark;
        DWORD wait;
    };
    const row rows[] = {
        {1000, 1000, 1, 0, 25}, // just ticked: the next tick once more than 24 ms passed
        {1010, 1000, 1, 0, 15},       {1024, 1000, 1, 0, 1}, // 24 ms is not more than 24
        {1025, 1000, 1, 0, 0},                               // due
        {1500, 1000, 1, 0, 0},                               // late
        {5, 0xFFFFFFF0u, 1, 0, 4},                           // 21 ms across the timer's wrap
        {1000, 1000, 1, 1, 0},                               // -benchmark: ticks back to back
        {1000, 1000, 0, 0, INFINITE},                        // inactive: nothing runs until a message comes
        {1000, 1000, 0, 1, INFINITE},
    };
    for (const row &r : rows)
        EXPECT_EQ(idle_wait_ms(r.now, r.last, r.running, r.benchmark), r.wait)
            << r.now << " " << r.last << " " << r.running << r.benchmark;
}

TEST(StartUp, ColourDepthsOf15BitsAndMoreAreAccepted) {
    for (int bits : {1, 4, 8, 14}) EXPECT_EQ(colour_depth_accepted(bits), 0) << bits;
    for (int bits : {15, 16, 24, 32}) EXPECT_EQ(colour_depth_accepted(bits), 1) << bits;
}

} // namespace
