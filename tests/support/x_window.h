// A mapped 800 x 600 window on a running X server, with a graphics context, for tests that
// draw on a real display or hand the window to the program's display manager.
#pragma once

#include <X11/Xlib.h>

#include <string>

// Opens the display called name and maps the window on its default screen (black border, white
// background). False, with nothing opened, when the display cannot be reached.
inline bool open_x_window(const std::string &name, Display *&display, Window &window, int &screen, GC &gc) {
    display = XOpenDisplay(name.c_str());
    if (!display) return false;
    screen = DefaultScreen(display);
    window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, 800, 600, 0,
                                 BlackPixel(display, screen), WhitePixel(display, screen));
    XMapWindow(display, window);
    gc = XCreateGC(display, window, 0, nullptr);
    XSync(display, False);
    return true;
}
