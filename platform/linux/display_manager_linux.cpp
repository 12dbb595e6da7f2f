// Presents the software frame with XPutImage (converted to RGB565 on 16-bit displays), switches
// XFree86 video modes for full screen, and makes or drops the GLX context for OpenGL rendering.
#include "platform/linux/display_manager_linux.h"

#include <GL/gl.h>
#include <GL/glx.h>

#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <link.h>

#if defined(__SANITIZE_ADDRESS__)
constexpr bool leak_checked_build = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool leak_checked_build = true;
#else
constexpr bool leak_checked_build = false;
#endif
#else
constexpr bool leak_checked_build = false;
#endif

static_assert(sizeof(uint32_t) == 4, "frame words are 32 bits");

// The frame starts on a 32-byte boundary 1 to 32 bytes into its block; the block has 64 spare bytes.
constexpr int frame_alignment = 32;
constexpr int frame_block_spare = 64;

// Largest frame side this manager makes an image for (the game asks for at most 800 x 600).
constexpr int max_frame_side = 8192;

bool image_format_supported(int depth, int bits_per_pixel, unsigned long red_mask, unsigned long green_mask,
                            unsigned long blue_mask) {
    if (depth == 16)
        return bits_per_pixel == 16 && red_mask == 0xF800 && green_mask == 0x07E0 && blue_mask == 0x001F;
    if (depth == 24 || depth == 32)
        return bits_per_pixel == 32 && red_mask == 0xFF0000 && green_mask == 0x00FF00 &&
               blue_mask == 0x0000FF;
    return false;
}

void convert_to_rgb565(uint32_t *pixels, int64_t count) {
    uint16_t *out = reinterpret_cast<uint16_t *>(pixels);
    for (int64_t i = 0; i < count; ++i) {
        const uint32_t p = pixels[i];
        out[i] = uint16_t(((p >> 19) & 0x1F) << 11 | ((p >> 10) & 0x3F) << 5 | ((p >> 3) & 0x1F));
    }
}

// X errors of the GLX calls (a visual that does not fit the window gives BadMatch) are caught
// here and turned into a failed switch instead of the default handler ending the program.
static int x_error_seen = 0;
static int note_x_error(Display *, XErrorEvent *) {
    x_error_seen = 1;
    return 0;
}

static int keep_loaded(dl_phdr_info *info, size_t, void *) {
    if (info->dlpi_name && info->dlpi_name[0]) {
        // A library already loaded gets the no-unload flag; the extra reference goes again.
        if (void *handle = dlopen(info->dlpi_name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE)) dlclose(handle);
    }
    return 0;
}

void keep_loaded_libraries() {
    dl_iterate_phdr(keep_loaded, nullptr);
}

display_manager_linux::display_manager_linux() {
    memset(&image, 0, sizeof image);
}

display_manager_linux::~display_manager_linux() {}

int display_manager_linux::attach(Display *x_display, Window x_window, int x_screen) {
    display = x_display;
    window = x_window;
    screen_number = x_screen;
    int event_base = 0, error_base = 0;
    if (XF86VidModeQueryExtension(display, &event_base, &error_base)) {
        int count = 0;
        XF86VidModeModeInfo **lines = nullptr;
        if (XF86VidModeGetAllModeLines(display, screen_number, &count, &lines) && lines) {
            mode_count = count;
            mode_lines = lines;
        }
    }
    return 1;
}

void display_manager_linux::close() {
    if (!display) return;
    set_opengl(0);
    set_full_screen(0);
    free_image();
    if (mode_lines) XFree(mode_lines);
    mode_lines = nullptr;
    mode_count = 0;
    XFlush(display);
}

int display_manager_linux::set_size(int width, int height) {
    // The size is held only while the image exists: after close() the next set_size makes it again.
    if (image.data && image.width == width && image.height == height) return 1;
    const int had_opengl = opengl;
    if (had_opengl) set_opengl(0);
    if (current_mode != 0) {
        if (!switch_to_mode(width, height)) {
            set_full_screen(0);
            resize_window(width, height);
        }
    } else {
        resize_window(width, height);
    }
    if (had_opengl) set_opengl(1);
    return 1;
}

int display_manager_linux::set_full_screen(int on) {
    if (on) {
        if (current_mode != 0) return 1;
        return switch_to_mode(image.width, image.height);
    }
    if (current_mode != 0) {
        current_mode = 0;
        XF86VidModeSwitchToMode(display, screen_number, mode_lines[0]);
        XFlush(display);
    }
    return 1;
}

int display_manager_linux::set_opengl(int on) {
    if (!on) {
        if (opengl) {
            glXMakeCurrent(display, None, nullptr);
            glXDestroyContext(display, context);
            glFlush();
            context = nullptr;
            opengl = 0;
        }
        return 1;
    }
    if (opengl) return 1;
    int attributes[] = {GLX_RGBA, GLX_DOUBLEBUFFER, None};
    XVisualInfo *visual = glXChooseVisual(display, screen_number, attributes);
    if (!visual) return 0;

    XSync(display, False);
    x_error_seen = 0;
    int (*previous)(Display *, XErrorEvent *) = XSetErrorHandler(note_x_error);
    GLXContext made = glXCreateContext(display, visual, nullptr, True);
    XFree(visual);
    int current = 0;
    if (made) {
        current = glXMakeCurrent(display, window, made);
        XSync(display, False);
        if (!current || x_error_seen) {
            glXMakeCurrent(display, None, nullptr);
            glXDestroyContext(display, made);
            XSync(display, False);
            current = 0;
        }
    }
    XSetErrorHandler(previous);
    if (!made || !current) return 0;
    context = made;
    glFlush();
    opengl = 1;
    if (leak_checked_build) keep_loaded_libraries();
    return 1;
}

void display_manager_linux::present(GC gc) {
    if (opengl) {
        glXSwapBuffers(display, window);
        return;
    }
    if (!image_valid) return; // XInitImage refused the image: nothing that the server would take
    if (image.depth == 16) to_rgb565();
    XPutImage(display, window, gc, &image, 0, 0, 0, 0, unsigned(image.width), unsigned(image.height));
}

void display_manager_linux::window_resized(int width, int height) {
    shown_width = width;
    shown_height = height;
}

void display_manager_linux::place_frame() {
    if (opengl) glViewport(0, shown_height - image.height, image.width, image.height);
}

int display_manager_linux::resize_window(int width, int height) {
    // Until the server's ConfigureNotify says otherwise, the window has the size asked for.
    window_resized(width, height);
    XResizeWindow(display, window, unsigned(width), unsigned(height));
    XMoveWindow(display, window, 0, 0);
    XFlush(display);
    ensure_image(width, height);
    return 1;
}

int display_manager_linux::switch_to_mode(int width, int height) {
    const int index = find_mode(width, height);
    if (index < 0) return 0;
    current_mode = index;
    XF86VidModeSwitchToMode(display, screen_number, mode_lines[index]);
    resize_window(width, height);
    XWarpPointer(display, None, window, 0, 0, 0, 0, 0, 0);
    Window root = 0, child = 0;
    int root_x = 0, root_y = 0, window_x = 0, window_y = 0;
    unsigned int buttons = 0;
    XQueryPointer(display, window, &root, &child, &root_x, &root_y, &window_x, &window_y, &buttons);
    XF86VidModeSetViewPort(display, screen_number, root_x, root_y);
    XFlush(display);
    return 1;
}

int display_manager_linux::find_mode(int width, int height) const {
    for (int i = 0; i < mode_count; ++i)
        if (mode_lines[i]->hdisplay == width && mode_lines[i]->vdisplay == height) return i;
    return -1;
}

int display_manager_linux::ensure_image(int width, int height) {
    if (image.data && image.width == width && image.height == height) return 1;
    free_image();
    create_image(width, height);
    return 1;
}

int display_manager_linux::create_image(int width, int height) {
    image_valid = false;
    if (width < 1 || height < 1 || width > max_frame_side || height > max_frame_side) {
        printf("Image buffer could not be initialized\n");
        return 0;
    }
    const int64_t block_size = int64_t(width) * height * 4 + frame_block_spare;
    pixel_block = new uint8_t[block_size]();
    const uintptr_t aligned =
        (reinterpret_cast<uintptr_t>(pixel_block) & ~uintptr_t(frame_alignment - 1)) + frame_alignment;
    image.width = width;
    image.height = height;
    image.xoffset = 0;
    image.format = ZPixmap;
    image.data = reinterpret_cast<char *>(aligned);
    image.byte_order = LSBFirst;
    image.bitmap_unit = 32;
    image.bitmap_bit_order = MSBFirst;
    image.bitmap_pad = 32;

    const int root_depth = DefaultDepth(display, screen_number);
    if (root_depth == 16) {
        image.depth = 16;
        image.bytes_per_line = width * 2;
        image.bits_per_pixel = 16;
        image.red_mask = 0xF800;
        image.green_mask = 0x07E0;
        image.blue_mask = 0x001F;
    } else if (root_depth == 24 || root_depth == 32) {
        // The image depth is the window's: a 32-bit window takes only 32-bit images.
        image.depth = root_depth;
        image.bytes_per_line = width * 4;
        image.bits_per_pixel = 32;
        image.red_mask = 0xFF0000;
        image.green_mask = 0x00FF00;
        image.blue_mask = 0x0000FF;
    } else {
        // No format for this depth: the image is refused below and never sent to the server.
        image.depth = root_depth;
        image.bytes_per_line = 0;
        image.bits_per_pixel = 0;
    }
    if ((root_depth != 16 && root_depth != 24 && root_depth != 32) || !XInitImage(&image)) {
        printf("Image buffer could not be initialized\n");
        return 0;
    }
    image_valid = true;
    return 1;
}

void display_manager_linux::free_image() {
    if (!image.data) return;
    delete[] pixel_block;
    pixel_block = nullptr;
    image.data = nullptr;
    image_valid = false;
}

void display_manager_linux::to_rgb565() {
    convert_to_rgb565(frame_pixels(), int64_t(image.width) * image.height);
}
