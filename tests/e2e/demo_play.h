// What the tests that play the demo pack share: the program in a folder of its own with both
// demo packs and a config.txt, on an Xvfb of its own; waiting for what the window shows; the
// pointer moved with xdotool; the boss key at the end. Also a sprite phase's pixels, to compare
// the window with the pack's own pictures.
#pragma once

#include <gtest/gtest.h>

#include "tests/e2e/demo_looks.h"
#include "tests/e2e/program_run.h"
#include "tests/e2e/x_server.h"

#include <X11/Xlib.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

class demo_play_test : public ::testing::Test {
  protected:
    // Windowed, software, no smoothing: whole pixels where the game draws them.
    static constexpr const char *play_config =
        "full_screen no\nhardware_render no\nsmooth_scroll no\nresolution 800x600\n";

    // Whether the server offers GLX (Mesa's OpenGL).
    virtual bool glx() const { return true; }

    void SetUp() override {
        ASSERT_TRUE(server.start_xvfb(1024, 768, 24, glx())) << server.failure();
        display = XOpenDisplay(server.display().c_str());
        ASSERT_NE(display, nullptr);
        setenv("DISPLAY", server.display().c_str(), 1);
        folder.copy_dist_file("base.pak");
        folder.copy_dist_file("demo.pak");
        folder.write_file("config.txt", play_config);
    }
    void TearDown() override {
        for (const std::string &key : held) xdotool("keyup " + key);
        if (process && process->running()) quit();
        process.reset();
        if (display) XCloseDisplay(display);
    }

    void start(const std::vector<std::string> &arguments) {
        process.reset(new program_process);
        ASSERT_TRUE(process->start(folder.program(), arguments, server.display()));
        window = find_game_window(display, patience_seconds);
        ASSERT_NE(window, 0ul) << process->wait(1).err;
    }

    // Screenshots of the 800x600 window until one satisfies holds (true), the program ends or
    // seconds pass (false); `last` keeps the last one. step, when given, runs after each
    // screenshot that does not satisfy holds (to steer, press keys).
    bool wait_for(const std::function<bool(const screenshot &)> &holds, double seconds = patience_seconds,
                  const std::function<void(const screenshot &)> &step = nullptr) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < deadline && process->running()) {
            last = grab_window(display, window);
            if (last.width == 800 && last.height == 600) {
                if (holds(last)) return true;
                if (step) step(last);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

    // Evidence that the program has run ticks since the call, whatever window has the keyboard
    // and whatever the program does with the pointer: a window of the test's own laid over the
    // top-right corner of the game's window and taken away again leaves the server's white
    // background there (XCreateSimpleWindow's), until the program presents its next frame over
    // it. The corner drawn again twice over shows that a whole tick began after the call, so
    // its pointer and its keys were read after whatever the test did before. False when the
    // program ended, the corner stayed white past patience, or the frame there is white itself.
    bool ticks_seen(int rounds = 2) {
        // The game's window goes when the program ends: the looks at it then fail, quietly.
        XSync(display, False);
        const XErrorHandler handler_before = XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
        const bool seen = process->running() && corner_drawn_again(rounds);
        XSync(display, False);
        XSetErrorHandler(handler_before);
        return seen;
    }
    bool corner_drawn_again(int rounds) {
        XWindowAttributes a;
        if (!XGetWindowAttributes(display, window, &a) || a.width < 64 || a.height < 64) return false;
        const int corner_x = a.width - 40, corner_y = 8, side = 24;
        Window root_child = 0;
        int root_x = 0, root_y = 0;
        XTranslateCoordinates(display, window, DefaultRootWindow(display), corner_x, corner_y, &root_x,
                              &root_y, &root_child);
        auto white = [&] {
            const screenshot s = grab_window(display, window);
            if (s.width != a.width || s.height != a.height) return true;
            for (int y = corner_y; y < corner_y + side; ++y)
                for (int x = corner_x; x < corner_x + side; ++x)
                    if (s.at(x, y) != 0xFFFFFF) return false;
            return true;
        };
        if (white()) return false;
        XSetWindowAttributes attributes;
        attributes.override_redirect = True; // laid over the game's window, no manager's frame
        const Window cover =
            XCreateWindow(display, DefaultRootWindow(display), root_x, root_y, side, side, 0, CopyFromParent,
                          InputOutput, CopyFromParent, CWOverrideRedirect, &attributes);
        bool drawn = true;
        for (int round = 0; round < rounds && drawn; ++round) {
            XMapRaised(display, cover);
            XSync(display, False);
            XUnmapWindow(display, cover);
            XSync(display, False);
            drawn = false;
            const auto deadline =
                std::chrono::steady_clock::now() + std::chrono::duration<double>(patience_seconds);
            while (!drawn && process->running() && std::chrono::steady_clock::now() < deadline) {
                drawn = !white();
                if (!drawn) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
        XDestroyWindow(display, cover);
        XSync(display, False);
        return drawn;
    }

    bool move_pointer(int x, int y) {
        const std::string command = "xdotool mousemove --window " + std::to_string(window) + " " +
                                    std::to_string(x) + " " + std::to_string(y) + " >/dev/null 2>&1";
        return std::system(command.c_str()) == 0;
    }

    static bool xdotool(const std::string &arguments) {
        return std::system(("xdotool " + arguments + " >/dev/null 2>&1").c_str()) == 0;
    }
    // Keys held down until key_up (or the end of the test).
    void key_down(const std::string &key) {
        if (held.insert(key).second) xdotool("keydown --delay 0 " + key);
    }
    void key_up(const std::string &key) {
        if (held.erase(key)) xdotool("keyup --delay 0 " + key);
    }

    // A code typed into the main menu's code entry box: the menu waited for, the box opened with
    // c, back spaces clearing what it took before the code (the c itself, if it was typed into
    // it), the letters and Return as key presses; box_seen runs while `last` shows the opened
    // box. An empty string when the box closed again on the menu, else what went wrong.
    std::string enter_code(const std::string &code, const std::function<void()> &box_seen = nullptr) {
        const demo_looks &d = looks();
        if (!d.failure.empty()) return d.failure;
        if (!wait_for([&](const screenshot &s) { return d.menu(s); })) return "no main menu";
        bool box = false;
        hold_key_until(
            server.display(), "c",
            [&] {
                last = grab_window(display, window);
                return box = d.code_entry(last);
            },
            patience_seconds);
        if (!box) return "the code entry box did not open";
        if (box_seen) box_seen();
        const std::string keys =
            "xdotool key --delay 40 BackSpace BackSpace BackSpace && xdotool type --delay 40 '" + code +
            "' && xdotool key Return";
        if (std::system(("(" + keys + ") >/dev/null 2>&1").c_str()) != 0) return "xdotool failed";
        if (!wait_for([&](const screenshot &s) { return !d.code_entry(s) && d.menu(s); }))
            return "the code entry box did not close";
        return "";
    }

    // NEW GAME, the main menu's first item, with Return held until level 1 shows (the ship over
    // the coast); `last` keeps that screenshot. False when it did not show.
    bool new_game_to_level_one() {
        const demo_looks &d = looks();
        bool playing = false;
        hold_key_until(
            server.display(), "Return",
            [&] {
                last = grab_window(display, window);
                return playing = d.ship_seen(last) && demo_looks::share(last, d.coast) > 0.3;
            },
            patience_seconds);
        return playing;
    }

    // The boss key, held until the program has ended; its exit status (-1 when it did not end).
    int quit() {
        hold_key_until(
            server.display(), "q", [&] { return !process->running(); }, patience_seconds);
        const run_result r = process->wait(5);
        return r.exited ? r.status : -1;
    }

    x_server server;
    Display *display = nullptr;
    unsigned long window = 0;
    program_folder_fixture folder;
    std::unique_ptr<program_process> process;
    screenshot last;
    std::set<std::string> held;
};
