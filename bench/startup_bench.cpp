// Start-up and idle cost of the Linux program under Xvfb, on the demo packs:
//   FirstFrame/quvane   time from fork to the first frame on the window (the white window
//                       background turns into the black first frame of the loading fade-in)
//   FirstFrame/bare     the same for a bare Xlib client that maps a window and puts one black
//                       frame: the floor of any X program here
//   WaitingCpu/loading  processor time used while the loading screen is shown
//   WaitingCpu/choice   processor time used over 10 s on the pack choice screen
//   PackLoad/demo       loading build/dist/demo.pak's gamefile.txt into a new game object at
//                       scale 1, as the program does when the loading screen has faded in
//   PackLoad/base       opening base.pak (charset and loader logo), as the program does
//                       before its first frame
// Goals: the first frame within 300 ms, the demo pack loaded within 500 ms. Counter cpu_ms: the
// processor time the program (or the load) took, apart from waiting for a processor.
// Run: build/bin/startup_bench (it starts its own Xvfb; the program and packs come from build/dist).
#include "core/error_text.h"
#include "game/game.h"
#include "tests/e2e/program_run.h"
#include "tests/e2e/x_server.h"
#include "tools/pak/pack_writer.h"

#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <csignal>
#include <cstring>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using clock_type = std::chrono::steady_clock;

std::string self_path;

x_server &server() {
    static x_server s;
    static bool started = s.start_xvfb(1024, 768, 24);
    if (!started) fprintf(stderr, "startup_bench: %s\n", s.failure().c_str());
    return s;
}

int ignore_x_error(Display *, XErrorEvent *) {
    return 0;
}

// Waits for a top-level window to be mapped and then for its pixel (8, 8) to leave the white
// background. Returns the seconds from start, or -1.
double time_to_first_frame(Display *display, clock_type::time_point start, double limit) {
    const auto deadline = start + std::chrono::duration<double>(limit);
    Window window = 0;
    while (!window && clock_type::now() < deadline) {
        while (XPending(display)) {
            XEvent e;
            XNextEvent(display, &e);
            if (e.type == MapNotify) window = e.xmap.window;
        }
        if (!window) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    if (!window) return -1;
    while (clock_type::now() < deadline) {
        XImage *pixel = XGetImage(display, window, 8, 8, 1, 1, AllPlanes, ZPixmap);
        if (pixel) {
            const unsigned long value = XGetPixel(pixel, 0, 0) & 0xFFFFFF;
            XDestroyImage(pixel);
            if (value != 0xFFFFFF) return std::chrono::duration<double>(clock_type::now() - start).count();
        }
    }
    return -1;
}

void set_up_folder(program_folder_fixture &folder, bool two_packs) {
    folder.copy_dist_file("base.pak");
    folder.copy_dist_file("demo.pak");
    folder.write_file("config.txt", "full_screen no\nhardware_render no\n");
    if (two_packs) {
        std::vector<unsigned char> description(80, 0), out;
        memcpy(description.data(), "QUVANE", 6);
        memcpy(description.data() + 16, "Second Sector", 13);
        std::string error;
        build_pack(
            {{"description.txt", description}, {"gamefile.txt", pack_bytes("start_game_data end_game_data")}},
            5, out, error);
        folder.write_file("second.pak", out);
    }
}

double cpu_seconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
    }
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

void first_frame(benchmark::State &state, bool bare) {
    if (server().display().empty()) return state.SkipWithError("no Xvfb");
    Display *display = XOpenDisplay(server().display().c_str());
    XSetErrorHandler(ignore_x_error);
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    double cpu_total = 0;
    int rounds = 0;
    for (auto _ : state) {
        program_folder_fixture folder;
        set_up_folder(folder, false);
        program_process process;
        XSync(display, True); // drop the events of earlier rounds
        const auto start = clock_type::now();
        if (bare)
            process.start(self_path, {"--bare-window"}, server().display(), {}, folder.path());
        else
            process.start(folder.program(), {}, server().display());
        const double seconds = time_to_first_frame(display, start, 10);
        if (seconds < 0) {
            state.SkipWithError("no first frame");
            break;
        }
        state.SetIterationTime(seconds);
        // The machine is shared: the processor time the process took up to its first frame
        // tells its own cost apart from the wait for a processor.
        cpu_total += cpu_seconds(process.pid());
        ++rounds;
        kill(process.pid(), SIGKILL);
        process.wait(5);
    }
    if (rounds) state.counters["cpu_ms"] = 1000.0 * cpu_total / rounds;
    XCloseDisplay(display);
}

void waiting_cpu(benchmark::State &state, bool choice) {
    if (server().display().empty()) return state.SkipWithError("no Xvfb");
    Display *display = XOpenDisplay(server().display().c_str());
    for (auto _ : state) {
        program_folder_fixture folder;
        set_up_folder(folder, choice);
        program_process process;
        process.start(folder.program(), {}, server().display());
        if (!find_game_window(display, 10)) {
            state.SkipWithError("no window");
            break;
        }
        // The loading screen fades in over 32 ticks and out over 32 more; the pack choice stays.
        const double span = choice ? 10.0 : 1.5;
        const double before = cpu_seconds(process.pid());
        const auto start = clock_type::now();
        std::this_thread::sleep_for(std::chrono::duration<double>(span));
        const double used = cpu_seconds(process.pid()) - before;
        const double elapsed = std::chrono::duration<double>(clock_type::now() - start).count();
        state.SetIterationTime(elapsed);
        state.counters["cpu_percent"] = 100.0 * used / elapsed;
        kill(process.pid(), SIGKILL);
        process.wait(5);
    }
    XCloseDisplay(display);
}

// One load of a pack into a fresh game object with its screen, timed alone.
void pack_load(benchmark::State &state, bool base) {
    if (!setup_pools()) return state.SkipWithError("pools");
    const std::string path = std::string(QUVANE_DIST_DIR) + (base ? "/base.pak" : "/demo.pak");
    double cpu_total = 0;
    int rounds = 0;
    for (auto _ : state) {
        auto g = std::make_unique<game>();
        g->delete_screen();
        if (!g->create_screen(nullptr)) {
            state.SkipWithError("no screen");
            break;
        }
        char *error = nullptr;
        const std::clock_t cpu_start = std::clock();
        const auto start = clock_type::now();
        const int loaded = base ? g->pack_set.load_base_pack(*g, path.c_str(), &error)
                                : g->load_game_file(path.c_str(), &error);
        state.SetIterationTime(std::chrono::duration<double>(clock_type::now() - start).count());
        cpu_total += double(std::clock() - cpu_start) / CLOCKS_PER_SEC;
        ++rounds;
        const bool failed = !loaded || (error && error[0]);
        free_error(&error);
        if (failed) {
            state.SkipWithError((path + " did not load").c_str());
            break;
        }
        if (!base) state.counters["levels"] = g->level_count();
    }
    if (rounds) state.counters["cpu_ms"] = 1000.0 * cpu_total / rounds;
}

// The peer: what any Xlib program pays to show a first 800x600 frame.
int bare_window() {
    Display *display = XOpenDisplay(nullptr);
    if (!display) return 1;
    const int s = DefaultScreen(display);
    const Window w = XCreateSimpleWindow(display, RootWindow(display, s), 0, 0, 800, 600, 0,
                                         BlackPixel(display, s), WhitePixel(display, s));
    XMapWindow(display, w);
    GC gc = XCreateGC(display, w, 0, nullptr);
    static uint32_t frame[800 * 600];
    XImage *image = XCreateImage(display, DefaultVisual(display, s), unsigned(DefaultDepth(display, s)),
                                 ZPixmap, 0, reinterpret_cast<char *>(frame), 800, 600, 32, 0);
    XSync(display, False);
    XPutImage(display, w, gc, image, 0, 0, 0, 0, 800, 600);
    XSync(display, False);
    pause();
    return 0;
}

} // namespace

BENCHMARK_CAPTURE(first_frame, quvane, false)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_CAPTURE(first_frame, bare, true)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_CAPTURE(pack_load, demo, false)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_CAPTURE(pack_load, base, true)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_CAPTURE(waiting_cpu, loading, false)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(waiting_cpu, choice, true)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char **argv) {
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    self_path = length > 0 ? std::string(self, size_t(length)) : argv[0];
    if (argc > 1 && strcmp(argv[1], "--bare-window") == 0) return bare_window();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
