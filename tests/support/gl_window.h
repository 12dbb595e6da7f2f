// A window of the GLX visual the program asks for (RGBA, double-buffered) with a direct context
// made current on it, for tests that draw through OpenGL on a real X server (Mesa under Xvfb),
// and the back buffer read back with glReadPixels.
#pragma once

#include "platform/linux/display_manager_linux.h"

#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xlib.h>

#include <cstdint>
#include <string>
#include <vector>

class gl_window {
  public:
    Display *display = nullptr;
    Window window = 0;
    GLXContext context = nullptr;
    int width = 0, height = 0;

    gl_window() = default;
    gl_window(const gl_window &) = delete;
    gl_window &operator=(const gl_window &) = delete;
    ~gl_window() { close(); }

    // False, with what failed in why, when the display, the visual or the context cannot be had.
    bool open(const std::string &display_name, int w, int h) {
        width = w;
        height = h;
        display = XOpenDisplay(display_name.c_str());
        if (!display) return why = "no display " + display_name, false;
        const int screen = DefaultScreen(display);
        int attributes[] = {GLX_RGBA, GLX_DOUBLEBUFFER, None};
        XVisualInfo *visual = glXChooseVisual(display, screen, attributes);
        if (!visual) return why = "no GLX visual", false;
        XSetWindowAttributes wa{};
        colormap = XCreateColormap(display, RootWindow(display, screen), visual->visual, AllocNone);
        wa.colormap = colormap;
        window = XCreateWindow(display, RootWindow(display, screen), 0, 0, unsigned(w), unsigned(h), 0,
                               visual->depth, InputOutput, visual->visual, CWColormap, &wa);
        XMapWindow(display, window);
        context = glXCreateContext(display, visual, nullptr, True);
        XFree(visual);
        if (!context) return why = "no GLX context", false;
        if (!glXMakeCurrent(display, window, context)) return why = "context not current", false;
        XSync(display, False);
        keep_loaded_libraries(); // the driver stays when the display closes (see there)
        return true;
    }

    void close() {
        if (!display) return;
        glXMakeCurrent(display, None, nullptr);
        if (context) glXDestroyContext(display, context);
        if (window) XDestroyWindow(display, window);
        if (colormap) XFreeColormap(display, colormap);
        XCloseDisplay(display);
        display = nullptr;
        window = 0;
        context = nullptr;
        colormap = 0;
    }

    // The back buffer as 0x00RRGGBB words, top row first.
    std::vector<uint32_t> read_back() const {
        std::vector<uint32_t> bottom_up(size_t(width) * height);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glReadBuffer(GL_BACK);
        glFinish();
        glReadPixels(0, 0, width, height, 0x80E1 /* GL_BGRA */, GL_UNSIGNED_BYTE, bottom_up.data());
        std::vector<uint32_t> out(bottom_up.size());
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                out[size_t(y) * width + x] = bottom_up[size_t(height - 1 - y) * width + x] & 0xFFFFFF;
        return out;
    }

    const std::string &failure() const { return why; }

  private:
    Colormap colormap = 0;
    std::string why;
};
