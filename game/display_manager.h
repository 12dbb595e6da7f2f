// What the game needs of a platform's display manager (display_manager_linux over X11 and GLX,
// display_manager_windows over GDI and WGL), and the renderer choices written once over it: the
// start-up of display and sound, the screen made for the options, the menu's switches.
#pragma once

#include <cstdint>

struct game;
class sound_device;

class display_manager {
  public:
    virtual ~display_manager() = default;
    // The size of what is presented (and what full screen switches to). 1 on success.
    virtual int set_size(int width, int height) = 0;
    // 1 on success (also when already as asked); 0 when the display cannot do it.
    virtual int set_full_screen(int on) = 0;
    // 1 on success (also when already as asked); 0 with OpenGL off when no context can be had.
    virtual int set_opengl(int on) = 0;
    // The pixels the software screen draws straight into, lent by the manager; null where the
    // software screen owns its frame and present copies it.
    virtual uint32_t *frame_pixels() const = 0;
};

// Start-up after the window exists: the display at width x height, then full screen and OpenGL as
// the options ask (each option cleared when its switch fails), the screen for them, then sound on
// device. The order matters: the screen is made over the GL context only OpenGL's switch gives.
void start_display_and_sound(game &g, display_manager &display, int width, int height, sound_device &device);

// The renderer for the options on the display's frame. When hardware rendering is asked for but
// the screen made is the software one (no context was current), a context would only swap
// buffers nobody drew: OpenGL is turned off and the option cleared, as for any OpenGL failure.
// 1 when the screen asked for was made; 0 after that fallback or when no screen could be made.
int make_screen(game &g, display_manager &display);

// The menu's switches. Full screen: the display's result; a failed switch on clears the option
// and says so on screen. The screen is left alone: a platform whose switch drops the GL context
// deletes the screen before and makes it again after. OpenGL: the screen deleted first (the
// switch drops the context it draws through) and made again for the new state; when OpenGL
// cannot be had the option is cleared and the message says so.
int switch_full_screen(game &g, display_manager &display, int on);
void switch_hardware_render(game &g, display_manager &display, int on);
