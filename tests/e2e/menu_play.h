// What the tests that drive the real program's menus share: the program under Xvfb with the
// settings the reference frames are drawn with, the pointer at rest on nothing, its window
// compared with the frames the engine draws for the same state (pixel for pixel, or within
// OpenGL's placement and filtering), menu steps taken with key taps short enough for the key
// repeat, keys held through XTest, and the evidence that the program has read the keys held (the
// pointer's round trip).
#pragma once

#include <gtest/gtest.h>

#include "tests/e2e/demo_play.h"
#include "tests/e2e/reference_game.h"
#include "tests/support/frame_compare.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

class menu_play_test : public demo_play_test {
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
