// Runs the built program in a folder of its own under a real X server, and looks at its window:
// the process with its exit status and output, the window found by its title, screenshots taken
// with xwd and converted by ImageMagick, key presses through xdotool, and taps through XTest
// timed by the server.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

typedef struct _XDisplay Display;

// A fresh folder with the program of the dist folder in it (a symbolic link, or a copy when the
// program must find the folder it runs from in its own path, as under Wine); removed with the
// object.
class program_folder_fixture {
  public:
    explicit program_folder_fixture(const std::string &program_name = "quvane-linux", bool copy = false);
    ~program_folder_fixture();
    const std::string &path() const { return folder; }
    std::string program() const { return folder + "/" + name; }
    void copy_dist_file(const std::string &name, const std::string &as = "") const;
    void write_file(const std::string &name, const std::string &bytes) const;
    void write_file(const std::string &name, const std::vector<unsigned char> &bytes) const;
    bool exists(const std::string &name) const;
    std::vector<unsigned char> read_file(const std::string &name) const;

  private:
    std::string folder, name;
};

struct run_result {
    bool exited = false; // false: still running at the deadline (then killed)
    int status = -1;     // exit status 0..255
    std::string out, err;
};

class program_process {
  public:
    ~program_process();
    // Starts program with the given arguments on display, behind the wrapper command when one is
    // given; standard output and error go to files in output_folder (default: the program's).
    bool start(const std::string &program, const std::vector<std::string> &arguments,
               const std::string &display, const std::vector<std::string> &wrapper = {},
               const std::string &output_folder = "");
    run_result wait(double seconds);
    bool running();
    pid_t pid() const { return child; }
    // How a program still running at its deadline (or when the object goes) is stopped: SIGKILL
    // by default. A wrapper that must clean up after its program (cmake/wine-run.sh) gets SIGTERM
    // and a few seconds before SIGKILL follows.
    void stop_gently() { gentle_stop = true; }

  private:
    void stop();
    bool gentle_stop = false;
    pid_t child = -1;
    std::string out_path, err_path;
    int exit_status = -1;
    bool done = false;
};

// The game window (by its title), or 0 when it has not appeared within seconds.
constexpr const char *linux_window_title = "Quvane: Project Brennic";
unsigned long find_game_window(Display *display, double seconds, const char *title = linux_window_title);

// The top-level windows made on a display from the watch's start, seen through the root window's
// CreateNotify events on a connection of the watch's own (so a window that came and went between
// two looks counts as well), and which of them still exist. For what a program leaves behind
// when it has ended: its windows are gone when the server answers a look at each with BadWindow.
class window_watch {
  public:
    explicit window_watch(const std::string &display_name);
    ~window_watch();
    bool ok() const { return display != nullptr; }
    // Every window made since the watch began, in the order made.
    const std::vector<unsigned long> &made();
    // Those of them that the server still has.
    std::vector<unsigned long> left();

  private:
    Display *display = nullptr;
    std::vector<unsigned long> windows;
};

// The window's pixels as 0xRRGGBB, through xwd and convert; empty on failure.
struct screenshot {
    int width = 0, height = 0;
    std::vector<uint32_t> rgb;
    uint32_t at(int x, int y) const { return rgb[size_t(y) * width + x]; }
};
screenshot take_screenshot(const std::string &display, unsigned long window, const std::string &work_folder);

// For a failure message: how the screenshot differs from the frame it should show, "the window is
// W x H" when their sizes differ, else the count of pixels that differ and the first of them.
std::string pixel_difference(const screenshot &shown, const std::vector<uint32_t> &expected);

// Writes the screenshot as a PNG file (through a PPM and ImageMagick); false on failure.
bool save_png(const screenshot &s, const std::string &path);

// The same pixels read straight from the server with XGetImage (a 24-bit window), fast enough to
// catch each frame of a fade.
screenshot grab_window(Display *display, unsigned long window);

// Holds key (an X keysym name such as "q") down for about 100 ms.
bool press_key(const std::string &display, const std::string &key);

// The key down and up again within one xdotool run, hold_ms apart: by default 100 ms, shorter than
// the menus' key repeat (10 ticks), so one tap acts once. With ticks back to back (-benchmark) ten
// ticks pass in a few milliseconds, and a tap must be that short. True when xdotool succeeded.
bool tap_key(const std::string &display, const std::string &key, int hold_ms = 100);

// The key down and up again hold_ms apart as the X server times them (XTest with a delay on the
// release, sent together): however late this process or xdotool would run, the key is down for
// just that long, so a tap shorter than ten ticks can not act twice through the key repeat. True
// when the server took both.
bool tap_key_timed(Display *display, const std::string &key, int hold_ms);

// Holds key down until taken() is true or seconds have passed, then lets it go. The program reads
// the key map once per tick, and a loaded machine may run no tick within a short press; holding
// until the program shows it saw the key makes the press as long as it needs to be. True when
// both xdotool calls succeeded (the caller checks what the key did).
bool hold_key_until(const std::string &display, const std::string &key, const std::function<bool()> &taken,
                    double seconds);

// How long a test waits for something that normally takes a fraction of a second: a window, a
// frame, an exit. The waits end as soon as the condition holds, so this only matters on a machine
// so busy that the program barely runs.
constexpr double patience_seconds = 60;

std::string dist_path(const std::string &name);
