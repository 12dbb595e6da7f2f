// stage_watch: looks at the game's window on the X display of DISPLAY and prints, for each look,
// the wall-clock time and the stages of the demo it shows, recognised from the pack's own pictures
// as the play-throughs recognise them (demo_looks.h): loading, menu, code_entry, cheat (the
// code's sprite in place of the score), victory, the terrain under the top bar (coast, land or
// base), boss, progress=N (the level's progress bar in percent) and bonus=X,Y (the centre of a
// bonus that is not a mine, in screen pixels). For the scripts that drive the real program and
// must know where it is (scripts/mix-measure.sh).
//
//   stage_watch [--once] [--every SECONDS]
//
// --once prints one look and ends; otherwise it looks every SECONDS (0.25 by default) until the
// window has gone. The packs are read from QUVANE_DIST_DIR (base.pak and demo.pak). A line:
//   1718000000.125 cheat base boss progress=93 bonus=412,230
// Exits 1 when the packs or the window can not be had.
#include "tests/e2e/demo_looks.h"
#include "tests/e2e/program_run.h"

#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

std::string stages(const demo_looks &d, const screenshot &s) {
    std::string out;
    auto add = [&](bool seen, const char *name) {
        if (seen) out += std::string(" ") + name;
    };
    if (s.width != demo_screen_w || s.height != demo_screen_h)
        return " size=" + std::to_string(s.width) + "x" + std::to_string(s.height);
    add(d.loading(s), "loading");
    add(d.menu(s), "menu");
    add(d.code_entry(s), "code_entry");
    add(d.cheat_shown(s), "cheat");
    add(d.victory(s), "victory");
    add(demo_looks::share(s, d.coast) > 0.3, "coast");
    add(demo_looks::share(s, d.land) > 0.3, "land");
    add(demo_looks::share(s, d.base) > 0.3, "base");
    add(d.boss_seen(s), "boss");
    if (d.panel_shown(s)) out += " progress=" + std::to_string(d.progress(s));
    int x = 0, y = 0;
    if (d.bonus_seen(s, x, y)) out += " bonus=" + std::to_string(x) + "," + std::to_string(y);
    return out;
}

} // namespace

int main(int argc, char **argv) {
    bool once = false;
    double every = 0.25;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--once") == 0) {
            once = true;
        } else if (std::strcmp(argv[i], "--every") == 0 && i + 1 < argc) {
            char *end = nullptr;
            every = std::strtod(argv[++i], &end);
            if (*end || !(every >= 0.01 && every <= 60)) {
                std::fprintf(stderr, "stage_watch: --every takes 0.01..60 seconds\n");
                return 2;
            }
        } else {
            std::fprintf(stderr, "usage: stage_watch [--once] [--every SECONDS]\n");
            return 2;
        }
    }
    const demo_looks &d = looks();
    if (!d.failure.empty()) {
        std::fprintf(stderr, "stage_watch: %s\n", d.failure.c_str());
        return 1;
    }
    Display *display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "stage_watch: no X display\n");
        return 1;
    }
    const unsigned long window = find_game_window(display, once ? 1 : patience_seconds);
    if (!window) {
        std::fprintf(stderr, "stage_watch: no game window\n");
        XCloseDisplay(display);
        return 1;
    }
    auto due = std::chrono::steady_clock::now();
    for (;;) {
        const screenshot s = grab_window(display, window);
        if (s.rgb.empty()) break; // the window has gone
        const double now =
            std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
        std::printf("%.3f%s\n", now, stages(d, s).c_str());
        std::fflush(stdout);
        if (once) break;
        due += std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(every));
        std::this_thread::sleep_until(due);
    }
    XCloseDisplay(display);
    return 0;
}
