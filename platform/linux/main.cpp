// The Linux program: start-up in a fixed order (switches, display and colour depth, pools,
// program folder, config.txt, highscore.txt, window, display manager, screen, sound, packs, mode
// machine, frame clock), the frame loop, and the orderly shutdown that writes highscore.txt and
// config.txt back, also after SIGTERM, SIGINT or SIGHUP; a lost X connection or the window
// destroyed by another client still saves both files. The call-backs the game makes are in
// platform_services.cpp.
#include "platform/linux/linux_program.h"

#include "core/error_text.h"
#include "core/fps_stats.h"
#include "core/numeric.h"
#include "game/display_manager.h"
#include "game/platform.h"
#include "game/program_files.h"
#include "platform/linux/directory_scan.h"
#include "platform/linux/key_index.h"
#include "platform/linux/program_folder.h"
#include "render/software_screen.h"
#include "platform/linux/linux_sound_device.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <sys/time.h>
#include <unistd.h>

// The three global objects, built in this order and destroyed in the reverse order.
game the_game;
display_manager_linux the_display_manager;
static linux_sound_device the_sound_device;

Display *x_display = nullptr;
Window x_window = 0;
int x_screen_number = 0;
GC x_gc = nullptr;
int return_keycode = 0, escape_keycode = 0, c_keycode = 0;
int window_destroyed = 0;

static const char *program_name = "quvane-linux";
static XFontStruct *x_font = nullptr;
static Atom wm_delete_window = None;
static program_paths paths; // built once at start-up, all empty without a program folder
constexpr int min_window_width = 400, min_window_height = 300;
constexpr int failure_status = 1;
constexpr int x_failure_status = -1; // X connection, window properties, font, packs

static const char *const window_title = "Quvane: Project Brennic";
static const char *const icon_title = "Quvane";
static const char *const no_folder_text = "(no program folder)";

// The root depth must be one the image code writes and the window's visual must have its layout;
// a 15-bit, 30-bit or palette display would otherwise fail at the first XPutImage.
static bool display_depth_usable(Display *display, int screen_number) {
    const int depth = DefaultDepth(display, screen_number);
    if (depth < 16) return false;
    int format_count = 0;
    XPixmapFormatValues *formats = XListPixmapFormats(display, &format_count);
    int bits_per_pixel = 0;
    for (int i = 0; formats && i < format_count; ++i)
        if (formats[i].depth == depth) bits_per_pixel = formats[i].bits_per_pixel;
    if (formats) XFree(formats);
    const Visual *visual = DefaultVisual(display, screen_number);
    if (!visual || visual->c_class != TrueColor) return false;
    return image_format_supported(depth, bits_per_pixel, visual->red_mask, visual->green_mask,
                                  visual->blue_mask);
}

static void print_depth_warning() {
    printf("%s\n", "\n\tDisplay's color depth WARNING:\n");
    printf("%s\n",
           "Your display's current color depth is 8 bit (256 colors) or lower. This game needs at least "
           "16 bit color depth.");
    printf("%s\n",
           "Please set the color depth in your display settings at least 16 bit (thousands of colors).");
    printf("%s\n", "The game runs *significantly* faster in 24 bit mode (millions of colors)\n");
    fflush(stdout);
}

static int load_font(XFontStruct **font) {
    *font = XLoadQueryFont(x_display, "*-r-normal--14*");
    return *font != nullptr;
}

static void create_gc(Window window, GC *gc, XFontStruct *font) {
    XGCValues values;
    memset(&values, 0, sizeof values);
    *gc = XCreateGC(x_display, window, 0, &values);
    XSetFont(x_display, *gc, font->fid);
    XSetForeground(x_display, *gc, BlackPixel(x_display, x_screen_number));
}

// Writes highscore.txt and config.txt once, for the normal shutdown or for a lost X connection,
// whichever comes first. 1 when both were saved (or there is no folder to save them in).
static int save_program_files_once() {
    static int saved = -1;
    if (saved == -1) saved = the_game.program_folder ? save_program_files(the_game, paths) : 1;
    return saved;
}

// Xlib calls this when the connection to the X server is lost (the server ended, the link broke)
// and ends the program when it returns. No X call can be made any more: the table and the options
// as they stand are saved as the normal shutdown saves them, then the program ends. A game still
// in play has not entered the table, as with a quit at that moment.
static int on_x_connection_lost(Display *display) {
    fprintf(stderr, "%s: lost the connection to X server %s\n", program_name, DisplayString(display));
    save_program_files_once();
    fflush(nullptr);
    // No exit handlers or destructors: they would free the screen through the dead connection.
    _exit(x_failure_status);
}

// Xlib's own handler, which prints the error and ends the program with status 1.
static XErrorHandler xlib_error_handler = nullptr;

// Xlib calls this for an X error once the loop runs. An error that names the game's window as a
// window or drawable the server does not have means another client destroyed it (xdotool
// windowclose, any client's XDestroyWindow): the loop ends as for a lost connection, with both
// files saved. The tick's pointer query meets it first, or Mesa's look at the window's size, or
// the frame's XPutImage. No X call is made here; the loop reads the flag. Every other error goes
// to Xlib's handler as before.
static int on_x_error(Display *display, XErrorEvent *event) {
    if (event->resourceid == x_window &&
        (event->error_code == BadWindow || event->error_code == BadDrawable)) {
        window_destroyed = 1;
        return 0;
    }
    return xlib_error_handler(display, event);
}

// Everything start-up made, in shutdown order, without writing any file.
static void release_platform() {
    the_game.delete_screen();
    the_display_manager.close();
    if (x_window) release_pointer();
}

static void close_display() {
    if (x_font) XFreeFont(x_display, x_font);
    x_font = nullptr;
    if (x_gc) XFreeGC(x_display, x_gc);
    x_gc = nullptr;
    XCloseDisplay(x_display);
    x_display = nullptr;
}

// Key presses matter only on the main menu: as text for the code entry box while it is open
// (letters as capitals, the blank, Return as 10, BackSpace as 8) and as the new key while the key
// bindings screen waits for one. The hud checks the mode and its screens itself. A key held since
// before the keyboard came to the window, whose repeats the server sends on to it, is another
// window's.
static void handle_key_press(XKeyEvent *event) {
    if (!the_focus_keys.takes_press(int(event->keycode))) return;
    char text[16];
    KeySym keysym = 0;
    XLookupString(event, text, sizeof text, &keysym, nullptr);
    hud &h = the_game.hud;
    const int character = code_entry_character(keysym);
    if (character != -1) h.code_entry_character(the_game, character);
    h.capture_key_event(the_game, key_index_from_keysym(keysym));
}

int main(int argc, char **argv) {
    program_name = argc > 0 && argv[0] ? argv[0] : "quvane-linux";
    // Past a file-size limit a write then fails with EFBIG and is reported like a full disk,
    // instead of the signal ending the program in the middle of saving.
    signal(SIGXFSZ, SIG_IGN);
    // A write to an X server that has gone fails with EPIPE, which Xlib reports as a lost
    // connection, instead of the signal ending the program before anything is saved.
    signal(SIGPIPE, SIG_IGN);
    // A quit signal during start-up is taken by the loop's first pass (or dropped when start-up
    // fails, which writes nothing anyway).
    catch_quit_signals();
    fps_statistics = 0;
    benchmark_mode = 0;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "-fps") == 0) fps_statistics = 1;
        if (strcmp(argv[i], "-benchmark") == 0) benchmark_mode = 1;
    }

    XSizeHints *size_hints = XAllocSizeHints();
    XWMHints *wm_hints = XAllocWMHints();
    XClassHint *class_hint = XAllocClassHint();
    auto free_hints = [&]() {
        if (size_hints) XFree(size_hints);
        if (wm_hints) XFree(wm_hints);
        if (class_hint) XFree(class_hint);
        size_hints = nullptr;
        wm_hints = nullptr;
        class_hint = nullptr;
    };
    if (!size_hints || !wm_hints || !class_hint) {
        fprintf(stderr, "%s: failure allocating memory", program_name);
        free_hints();
        return failure_status;
    }

    x_display = XOpenDisplay(nullptr);
    if (!x_display) {
        fprintf(stderr, "%s: cannot connect to X server %s\n", program_name, XDisplayName(nullptr));
        free_hints();
        return x_failure_status;
    }
    x_screen_number = DefaultScreen(x_display);
    if (!display_depth_usable(x_display, x_screen_number)) {
        print_depth_warning();
        XCloseDisplay(x_display);
        free_hints();
        return failure_status;
    }

    if (!setup_pools()) {
        fprintf(stderr, "%s: failure allocating memory\n", program_name);
        XCloseDisplay(x_display);
        free_hints();
        return failure_status;
    }

    // Every path is built whole or not at all: a folder too long for one of them counts as none.
    the_game.program_folder = find_program_folder(program_name);
    const char *folder = the_game.program_folder;
    if (!build_program_paths(paths, folder, '/')) {
        delete[] the_game.program_folder;
        the_game.program_folder = nullptr;
        folder = nullptr;
    }
    if (folder)
        read_config_file(the_game, paths.config);
    else
        refresh_binding_keys();

    int width = design_width, height = design_height, tile_size = design_tile_size;
    scale_int(tile_size, the_game.scale);
    scale_int(width, the_game.scale);
    scale_int(height, the_game.scale);
    the_game.tile_size = tile_size;

    if (folder) the_game.high_scores.read(paths.high_scores);

    x_window = XCreateSimpleWindow(x_display, RootWindow(x_display, x_screen_number), 0, 0, unsigned(width),
                                   unsigned(height), 0, BlackPixel(x_display, x_screen_number),
                                   WhitePixel(x_display, x_screen_number));

    size_hints->flags = USPosition | PSize | PMinSize | PMaxSize;
    size_hints->x = -20;
    size_hints->y = -20;
    size_hints->width = width;
    size_hints->height = height;
    size_hints->min_width = min_window_width;
    size_hints->min_height = min_window_height;
    size_hints->max_width = design_width;
    size_hints->max_height = design_height;
    wm_hints->flags = InputHint | StateHint;
    wm_hints->input = True;
    wm_hints->initial_state = NormalState;
    char resource_class[] = "QUVANE";
    class_hint->res_name = argv[0];
    class_hint->res_class = resource_class;
    XTextProperty window_name, icon_name;
    char *title = const_cast<char *>(window_title), *icon = const_cast<char *>(icon_title);
    if (!XStringListToTextProperty(&title, 1, &window_name)) {
        fprintf(stderr, "%s: structure allocation for windowName failed.\n", program_name);
        XCloseDisplay(x_display);
        free_hints();
        return x_failure_status;
    }
    if (!XStringListToTextProperty(&icon, 1, &icon_name)) {
        fprintf(stderr, "%s: structure allocation for iconName failed.\n", program_name);
        XFree(window_name.value);
        XCloseDisplay(x_display);
        free_hints();
        return x_failure_status;
    }
    XSetWMProperties(x_display, x_window, &window_name, &icon_name, argv, argc, size_hints, wm_hints,
                     class_hint);
    XFree(window_name.value);
    XFree(icon_name.value);
    free_hints();

    // The structure events bring DestroyNotify when another client destroys the window, its
    // unmapping and its size; the focus events and the key map that follows each FocusIn say
    // which keys down are the game's and when it holds the pointer.
    XSelectInput(x_display, x_window, KeyPressMask | StructureNotifyMask | FocusChangeMask | KeymapStateMask);
    // Closing the window through the window manager asks the program to quit (a client message
    // that needs no event mask) instead of having the connection killed, so the normal shutdown
    // still writes both files.
    wm_delete_window = XInternAtom(x_display, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(x_display, x_window, &wm_delete_window, 1);
    if (!load_font(&x_font)) {
        fprintf(stderr, "%s: Cannot open 9x15 font\n", program_name);
        XCloseDisplay(x_display);
        return x_failure_status;
    }
    create_gc(x_window, &x_gc, x_font);
    return_keycode = XKeysymToKeycode(x_display, XK_Return) % 256;
    escape_keycode = XKeysymToKeycode(x_display, XK_Escape) % 256;
    c_keycode = XKeysymToKeycode(x_display, XK_c) % 256;
    XMapWindow(x_display, x_window);
    XSync(x_display, False);

    the_display_manager.attach(x_display, x_window, x_screen_number);
    start_display_and_sound(the_game, the_display_manager, width, height, the_sound_device);

    char *error = nullptr;
    int packs_ready = 0;
    if (folder) {
        packs_ready = the_game.pack_set.load_base_pack(the_game, paths.base_pack, &error);
    } else {
        char shown[64];
        snprintf(shown, sizeof shown, "%s/base.pak", no_folder_text);
        append_error(&error, "Can not open basic packfile %s\n", shown);
    }
    if (folder && (!error || !error[0])) {
        char **list = nullptr;
        scan_directory(folder, "pak", list, 0);
        remove_base_pack(list, folder);
        packs_ready = the_game.pack_set.scan_packs(list, "QUVANE", &error);
        free_path_list(list);
    }
    if (!packs_ready || (error && error[0])) {
        if (error) fputs(error, stdout);
        fflush(stdout);
        free_error(&error);
        release_platform();
        close_display();
        return x_failure_status; // nothing is written
    }
    free_error(&error);

    the_game.transition.start(the_game.pack_set.count == 1 ? mode_loading : mode_pack_choice);
    // The pointer is grabbed by the first tick, when the window has the keyboard, and by every
    // tick after the keyboard came back.
    frame_due = 0;
    // Between ticks the loop sleeps in ppoll until the alarm, a quit signal or data from the X
    // server comes, rather than spinning on a processor. These signals stay blocked everywhere
    // else, so they are taken only inside the wait and can never fall between the test of the
    // flags and the wait. With ticks back to back there is no wait, and the quit signals stay
    // open. A second quit signal (Ctrl-C pressed twice, SIGHUP and SIGTERM at logout) does not
    // cut the shutdown short: it stays blocked or only sets the flag again, so both files are
    // always written; SIGQUIT (Ctrl-\) and SIGKILL still end the program at once.
    sigset_t wait_blocked, wait_open;
    sigemptyset(&wait_blocked);
    sigaddset(&wait_blocked, SIGALRM);
    if (!benchmark_mode) add_quit_signals(&wait_blocked);
    sigprocmask(SIG_BLOCK, &wait_blocked, &wait_open);
    sigdelset(&wait_open, SIGALRM);
    remove_quit_signals(&wait_open);
    // From here on the session may change the table and the options; a lost connection before
    // this point leaves both files as they were, as a start-up failure does.
    XSetIOErrorHandler(on_x_connection_lost);
    xlib_error_handler = XSetErrorHandler(on_x_error);
    if (benchmark_mode)
        running = 1;
    else
        start_frame_timer();

    do {
        XEvent event;
        int handled = 0;
        if (const int kind = take_keyboard_event(&event)) {
            if (kind == 1) handle_key_press(&event.xkey);
            handled = 1;
        }
        if (XCheckTypedWindowEvent(x_display, x_window, ClientMessage, &event)) {
            if (event.xclient.format == 32 && Atom(event.xclient.data.l[0]) == wm_delete_window)
                request_quit();
            handled = 1;
        }
        // Of the window's structure events its end, its unmapping (minimised: the grab ends) and
        // its size matter; the others are dropped as they come.
        if (XCheckWindowEvent(x_display, x_window, StructureNotifyMask, &event)) {
            if (event.type == DestroyNotify) window_destroyed = 1;
            if (event.type == UnmapNotify) window_unmapped();
            if (event.type == ConfigureNotify)
                the_display_manager.window_resized(event.xconfigure.width, event.xconfigure.height);
            handled = 1;
        }
        if (window_destroyed) break;
        if (frame_due || benchmark_mode) {
            frame_due = 0;
            frame_tick();
        } else if (!handled && running && !quit_signal) {
            // Nothing queued and no tick due: the requests made so far go out, then the wait.
            XFlush(x_display);
            pollfd x_input = {ConnectionNumber(x_display), POLLIN, 0};
            ppoll(&x_input, 1, nullptr, &wait_open);
        }
        // A quit signal ends the loop as the boss key does: the normal shutdown follows.
        if (quit_signal) request_quit();
    } while (running && !window_destroyed);

    // With the window gone the shutdown is the same: the requests on it fail, and on_x_error takes
    // their errors; the video mode is set back and the grab released all the same.
    if (window_destroyed) {
        if (running) request_quit();
        fprintf(stderr, "%s: the window was destroyed on X server %s\n", program_name,
                DisplayString(x_display));
    }
    the_game.delete_screen();
    the_display_manager.close();
    release_pointer();
    // A file that cannot be saved keeps its old bytes; each failure is one line naming the file
    // and the reason, and the program then ends with the failure status.
    if (!save_program_files_once()) exit_status = failure_status;
    // The window destroyed ends the program as a lost connection does, whatever the saves gave.
    if (window_destroyed) exit_status = x_failure_status;
    close_display();
    return exit_status;
}
