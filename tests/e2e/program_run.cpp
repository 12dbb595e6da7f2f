/*
 * Makes a temporary folder holding the program, runs the program from it as a child process on a
 * given X display, looks at its windows and presses keys for it, through Xlib, XTest and command
 * line tools. A run goes from folder to start, then to finding the window, to screenshots and
 * keys, and ends in wait or stop. The child's pid, its done flag and its exit status tie the
 * process methods together, so start comes before wait, which also reads the output paths set
 * there. Code that expects X errors swaps Xlib's process-wide error handler for a moment and
 * compares file-level counters before and after.
 */
#include "tests/e2e/program_run.h"
#include "tests/support/test_files.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// The environment variable is looked up at each call and wins over the folder compiled in.
std::string dist_path(const std::string &name) {
    const char *dist = getenv("QUVANE_DIST_DIR");
    return std::string(dist ? dist : QUVANE_DIST_DIR) + "/" + name;
}

// A constructor has no result to return, so a failed set-up shows as an empty folder string. With
// copy false the folder gets a symbolic link, so the program's file stays in the dist folder.
program_folder_fixture::program_folder_fixture(const std::string &program_name, bool copy)
    : name(program_name) {
    // mkdtemp writes the chosen letters over the six X's in place, which is why this is a local
    // array and not a pointer to a literal.
    char pattern[] = "/tmp/quvane-e2e-XXXXXX";
    if (!mkdtemp(pattern)) return;
    folder = pattern;
    if (copy) {
        copy_dist_file(name);
        // The copy is written through an ofstream, which creates files without the execute bit,
        // and exec would refuse it.
        chmod(program().c_str(), 0755);
        if (!exists(name)) folder.clear();
    } else if (symlink(dist_path(name).c_str(), program().c_str()) != 0) {
        folder.clear();
    }
}

program_folder_fixture::~program_folder_fixture() {
    // Setting the variable to any value, even an empty one, keeps the folder for inspection.
    if (!folder.empty() && !getenv("QUVANE_KEEP_TEST_FOLDERS"))
        std::system(("rm -rf '" + folder + "'").c_str());
}

void program_folder_fixture::copy_dist_file(const std::string &name, const std::string &as) const {
    // The leading :: picks the global read_file, since the member of the same name hides it here.
    write_file(as.empty() ? name : as, ::read_file(dist_path(name)));
}

void program_folder_fixture::write_file(const std::string &name, const std::string &bytes) const {
    // The unnamed stream is destroyed at the end of this statement, so the bytes are flushed and
    // the file closed before the method returns.
    std::ofstream(folder + "/" + name, std::ios::binary) << bytes;
}

void program_folder_fixture::write_file(const std::string &name,
                                        const std::vector<unsigned char> &bytes) const {
    write_file(name, std::string(bytes.begin(), bytes.end()));
}

bool program_folder_fixture::exists(const std::string &name) const {
    return file_exists(folder + "/" + name);
}

std::vector<unsigned char> program_folder_fixture::read_file(const std::string &name) const {
    const std::string bytes = ::read_file(folder + "/" + name);
    return std::vector<unsigned char>(bytes.begin(), bytes.end());
}

program_process::~program_process() {
    // Once the child has been reaped its pid may belong to another process, so no signal is sent
    // when done is set.
    if (child > 0 && !done) stop();
}

void program_process::stop() {
    if (gentle_stop) {
        kill(child, SIGTERM);
        // At most 500 waits of 20 ms, about ten seconds, for the program to end by itself after
        // SIGTERM. running() does the reaping and sets done, which the next line relies on.
        for (int i = 0; i < 500 && running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (done) return;
    }
    // SIGKILL cannot be caught, so the blocking waitpid after it gets its answer and leaves no
    // zombie. exit_status is not set on this path.
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    done = true;
}

// True means that the fork worked, not that the program runs: a failed exec shows later as exit
// status 127, a failed chdir as 126. Words of the wrapper go in front of the program, so with a
// wrapper its first word is what gets executed.
bool program_process::start(const std::string &program, const std::vector<std::string> &arguments,
                            const std::string &display, const std::vector<std::string> &wrapper,
                            const std::string &output_folder) {
    // By default the output lands beside the program: /tmp/x/game gives /tmp/x/program.out and
    // /tmp/x/program.err.
    const std::string folder = output_folder.empty() ? program.substr(0, program.rfind('/')) : output_folder;
    out_path = folder + "/program.out";
    err_path = folder + "/program.err";
    std::vector<std::string> all = wrapper;
    all.push_back(program);
    all.insert(all.end(), arguments.begin(), arguments.end());
    child = fork();
    if (child < 0) return false;
    if (child == 0) {
        // Set after the fork, so the test's own environment is left as it was.
        setenv("DISPLAY", display.c_str(), 1);
        const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int in = open("/dev/null", O_RDONLY);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        // The pointers lead into the strings of all, which must stay unchanged until exec. execvp
        // wants writable char pointers and a null at the end.
        std::vector<char *> argv;
        for (std::string &a : all) argv.push_back(&a[0]);
        argv.push_back(nullptr);
        // Run from another folder: the program must find its own folder from argv[0].
        if (chdir("/") != 0) _exit(126);
        execvp(argv[0], argv.data());
        // _exit and not exit: the child is still a copy of the test program and must not run its
        // exit handlers or flush its buffered output a second time.
        _exit(127);
    }
    return true;
}

// More than a query: the call that finds the child ended also reaps it and stores the status. The
// kernel hands that out once, so later calls answer from done.
bool program_process::running() {
    if (done || child <= 0) return false;
    int status = 0;
    if (waitpid(child, &status, WNOHANG) == child) {
        done = true;
        // A death by signal is told as shells do it, 128 plus the signal number: SIGKILL, 9, gives
        // 137.
        exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return false;
    }
    return true;
}

// Can be called again after the end: it then returns at once with the stored status and the output
// files. A child still running at the deadline is stopped and reported with exited false, even if
// it obeyed SIGTERM.
run_result program_process::wait(double seconds) {
    run_result r;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (running() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!done && child > 0) {
        stop();
        r.exited = false;
    } else {
        r.exited = true;
        r.status = exit_status;
    }
    // Read after the child has ended, so that its last output is included.
    r.out = ::read_file(out_path);
    r.err = ::read_file(err_path);
    return r;
}

// Searches depth first below parent, without testing parent itself. The descent matters under a
// window manager, which may put the program's window inside a frame of its own. Gives 0 when no
// title matches exactly.
static Window find_named(Display *display, Window parent, const char *title) {
    Window root = 0, up = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, parent, &root, &up, &children, &count)) return 0;
    Window found = 0;
    for (unsigned int i = 0; i < count && !found; ++i) {
        char *name = nullptr;
        if (XFetchName(display, children[i], &name) && name) {
            if (strcmp(name, title) == 0) found = children[i];
            XFree(name);
        }
        if (!found) found = find_named(display, children[i], title);
    }
    if (children) XFree(children);
    return found;
}

unsigned long find_game_window(Display *display, double seconds, const char *title) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // The test stands at the end, so there is one look even with zero seconds.
    do {
        const Window window = find_named(display, DefaultRootWindow(display), title);
        if (window) {
            XWindowAttributes a;
            // A window exists before it is mapped, and its pixels cannot be read until it is
            // viewable, so an unmapped match is polled again.
            if (XGetWindowAttributes(display, window, &a) && a.map_state == IsViewable) return window;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (std::chrono::steady_clock::now() < deadline);
    return 0;
}

window_watch::window_watch(const std::string &display_name) : display(XOpenDisplay(display_name.c_str())) {
    if (!display) return;
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    // The selection holds once the server has taken it: windows made from here on are reported.
    XSync(display, False);
}

window_watch::~window_watch() {
    if (display) XCloseDisplay(display);
}

// The list grows over the watch's life, and the caller gets a reference to it, not a snapshot.
// XSync with False brings in the events sent so far without discarding them, and XPending keeps
// XNextEvent from blocking.
const std::vector<unsigned long> &window_watch::made() {
    if (!display) return windows;
    XSync(display, False);
    while (XPending(display)) {
        XEvent e;
        XNextEvent(display, &e);
        // The same mask also reports mapping, moving and destruction; those events are taken off
        // the queue and dropped.
        if (e.type == CreateNotify && e.xcreatewindow.parent == DefaultRootWindow(display))
            windows.push_back(e.xcreatewindow.window);
    }
    return windows;
}

namespace {

// Xlib passes an error handler no pointer of the caller's, so the counts live at file level and
// are compared before and after a request.
int bad_windows_seen, other_errors_seen;
int note_bad_window(Display *, XErrorEvent *e) {
    ++(e->error_code == BadWindow ? bad_windows_seen : other_errors_seen);
    return 0;
}

} // namespace

std::vector<unsigned long> window_watch::left() {
    std::vector<unsigned long> found;
    if (!display) return found;
    // Takes in windows created since the last call, so that they are checked too.
    made();
    for (unsigned long w : windows) {
        // Errors of earlier requests arrive here, under the previous handler, and are not mistaken
        // for this window's.
        XSync(display, False);
        const int bad_before = bad_windows_seen, other_before = other_errors_seen;
        XErrorHandler previous = XSetErrorHandler(note_bad_window);
        XWindowAttributes a;
        const Status got = XGetWindowAttributes(display, w, &a);
        XSync(display, False);
        XSetErrorHandler(previous);
        // Only BadWindow says the window is gone; any other failure keeps it counted.
        if (!(got == 0 && bad_windows_seen != bad_before && other_errors_seen == other_before))
            found.push_back(w);
    }
    return found;
}

// Any failing step returns the shot still empty; its size and pixels are filled in after the raw
// file has proved complete.
screenshot take_screenshot(const std::string &display, unsigned long window, const std::string &work_folder) {
    screenshot shot;
    char id[32];
    snprintf(id, sizeof id, "0x%lx", window);
    const std::string xwd_file = work_folder + "/shot.xwd", rgb_file = work_folder + "/shot.rgb";
    const std::string convert = access("/usr/bin/convert", X_OK) == 0 ? "/usr/bin/convert" : "convert";
    const std::string grab =
        "xwd -silent -display " + display + " -id " + std::string(id) + " > '" + xwd_file + "'";
    if (std::system(grab.c_str()) != 0) return shot;
    // Raw RGB data has no header, so the size is asked for separately.
    const std::string size_cmd = convert + " '" + xwd_file + "' -format '%w %h' info:";
    FILE *pipe = popen(size_cmd.c_str(), "r");
    if (!pipe) return shot;
    int w = 0, h = 0;
    const int got = fscanf(pipe, "%d %d", &w, &h);
    pclose(pipe);
    if (got != 2 || w <= 0 || h <= 0) return shot;
    const std::string to_rgb = convert + " '" + xwd_file + "' -depth 8 'rgb:" + rgb_file + "'";
    if (std::system(to_rgb.c_str()) != 0) return shot;
    const std::string bytes = ::read_file(rgb_file);
    // Three bytes a pixel: 640x480 must give 921600. The size_t cast keeps the product out of int
    // arithmetic.
    if (bytes.size() != size_t(w) * h * 3) return shot;
    shot.width = w;
    shot.height = h;
    shot.rgb.resize(size_t(w) * h);
    for (size_t i = 0; i < shot.rgb.size(); ++i) {
        const unsigned char *p = reinterpret_cast<const unsigned char *>(bytes.data()) + i * 3;
        // Packed as 0xRRGGBB: the bytes 255, 128, 0 become 0xFF8000. grab_window masks its pixels
        // to 24 bits too.
        shot.rgb[i] = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }
    return shot;
}

namespace {

// The window can change size or go between reading its size and reading its pixels (a resolution
// change, the program ending): XGetImage then fails with BadMatch, which Xlib's default handler
// would turn into the end of the test program. Such a grab gives no screenshot instead.
int x_errors_seen;
int note_x_error(Display *, XErrorEvent *) {
    ++x_errors_seen;
    return 0;
}

} // namespace

// Reads the pixels over the caller's own connection, with no helper programs or files. The syncs
// on both sides of the request make sure that the errors counted are those of this grab.
screenshot grab_window(Display *display, unsigned long window) {
    screenshot shot;
    XSync(display, False);
    const int errors_before = x_errors_seen;
    XErrorHandler previous = XSetErrorHandler(note_x_error);
    XWindowAttributes a;
    XImage *image = nullptr;
    if (XGetWindowAttributes(display, window, &a))
        image = XGetImage(display, window, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
    XSync(display, False);
    XSetErrorHandler(previous);
    if (x_errors_seen != errors_before) {
        // An image may have been delivered although an error was counted, and it still has to be
        // freed.
        if (image) XDestroyImage(image);
        return shot;
    }
    if (!image) return shot;
    shot.width = a.width;
    shot.height = a.height;
    shot.rgb.resize(size_t(a.width) * a.height);
    // With this layout a row can be read as whole 32-bit words; others go through XGetPixel, which
    // unpacks one pixel at a time.
    const bool words = image->bits_per_pixel == 32 && image->byte_order == LSBFirst;
    for (int y = 0; y < a.height; ++y) {
        // Rows are stepped by bytes_per_line because they may be padded beyond the visible width.
        const uint32_t *row =
            reinterpret_cast<const uint32_t *>(image->data + size_t(y) * image->bytes_per_line);
        for (int x = 0; x < a.width; ++x)
            shot.rgb[size_t(y) * a.width + x] =
                (words ? row[x] : uint32_t(XGetPixel(image, x, y))) & 0xFFFFFF;
    }
    XDestroyImage(image);
    return shot;
}

// Compares pixel by pixel in row order, so expected must have the window's width. Equal pictures
// give "0 pixels differ", not an empty text.
std::string pixel_difference(const screenshot &shown, const std::vector<uint32_t> &expected) {
    std::ostringstream text;
    if (shown.rgb.size() != expected.size()) {
        text << "the window is " << shown.width << "x" << shown.height;
        return text.str();
    }
    int count = 0, first = -1;
    for (size_t i = 0; i < expected.size(); ++i)
        if (shown.rgb[i] != expected[i]) {
            // Kept as an index and turned into a place when printed: in a window 640 wide, 1290 is
            // 10,2.
            if (first < 0) first = int(i);
            ++count;
        }
    text << count << " pixels differ";
    if (first >= 0)
        text << ", first at " << first % shown.width << "," << first / shown.width << ": " << std::hex
             << shown.rgb[size_t(first)] << " instead of " << expected[size_t(first)];
    return text.str();
}

// Press, pause and release go into one xdotool command, so starting a second process does not
// lengthen the hold. A hold of 50 ms is passed as 0.050.
bool tap_key(const std::string &display, const std::string &key, int hold_ms) {
    char pause[32];
    std::snprintf(pause, sizeof pause, "%.3f", hold_ms / 1000.0);
    const std::string command = "DISPLAY=" + display + " xdotool keydown --delay 0 " + key + " sleep " +
                                pause + " keyup --delay 0 " + key + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// The server itself times the release, so a busy test process does not stretch the hold. The key
// is an X keysym name such as space or Return, and it is sent without modifiers.
bool tap_key_timed(Display *display, const std::string &key, int hold_ms) {
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    if (!display || !XTestQueryExtension(display, &event_base, &error_base, &major, &minor)) return false;
    const KeySym sym = XStringToKeysym(key.c_str());
    // Keycode 0 stands for no key, both for an unknown name and for a keysym missing from the
    // keyboard map.
    const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(display, sym);
    if (code == 0) return false;
    const bool sent =
        XTestFakeKeyEvent(display, code, True, 0) &&
        XTestFakeKeyEvent(display, code, False, static_cast<unsigned long>(hold_ms < 0 ? 0 : hold_ms));
    // The reply comes once the server has carried out the delayed release as well.
    XSync(display, False);
    return sent;
}

// The hold is 100 ms plus the time xdotool takes to start for the release. DISPLAY is set in the
// test's own environment and stays set for later children.
bool press_key(const std::string &display, const std::string &key) {
    const std::string down = "xdotool keydown --delay 0 " + key, up = "xdotool keyup --delay 0 " + key;
    setenv("DISPLAY", display.c_str(), 1);
    const bool pressed = std::system(down.c_str()) == 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const bool released = std::system(up.c_str()) == 0;
    return pressed && released;
}

// For a program that may be slow to read its keys: the key stays down until taken() says so or the
// time is up. The result tells whether xdotool worked, not whether the key was taken, so the
// caller must check that itself.
bool hold_key_until(const std::string &display, const std::string &key, const std::function<bool()> &taken,
                    double seconds) {
    const std::string down = "xdotool keydown --delay 0 " + key, up = "xdotool keyup --delay 0 " + key;
    setenv("DISPLAY", display.c_str(), 1);
    const bool pressed = std::system(down.c_str()) == 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (pressed && !taken() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Sent after a timeout as well, or the key would stay down for whatever comes next.
    const bool released = std::system(up.c_str()) == 0;
    return pressed && released;
}

bool save_png(const screenshot &s, const std::string &path) {
    if (s.width < 1) return false;
    // The pid in the name keeps test processes saving to the same path from sharing the
    // intermediate file.
    const std::string ppm = path + "." + std::to_string(getpid()) + ".ppm";
    FILE *f = std::fopen(ppm.c_str(), "wb");
    if (!f) return false;
    // The binary PPM header: width, height and highest channel value, then three bytes a pixel.
    // 0x112233 is written as 11, 22, 33 in hex, the casts dropping the higher bits.
    std::fprintf(f, "P6\n%d %d\n255\n", s.width, s.height);
    for (uint32_t v : s.rgb) {
        const unsigned char rgb[3] = {static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 8),
                                      static_cast<unsigned char>(v)};
        std::fwrite(rgb, 1, 3, f);
    }
    std::fclose(f);
    const bool ok = std::system(("convert '" + ppm + "' '" + path + "'").c_str()) == 0;
    std::remove(ppm.c_str());
    return ok;
}
