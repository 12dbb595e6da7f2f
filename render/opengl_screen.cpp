// The OpenGL renderer. The projection puts GL (0, 0) at the frame's centre with y upward, so the
// frame pixel (px, py) has its top-left corner at GL (px - W/2, H/2 - py). Blending follows the
// engine's inverted alpha: a texel or colour alpha A keeps A of what lies under it
// (GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA); the translucent kinds use standard-alpha textures with
// the usual blend so that a colour alpha can fade them further.
#include "render/opengl_screen.h"

#include "game/sprite.h"

#include <GL/gl.h>

#include <cmath>
#include <cstring>

namespace {

constexpr GLenum gl_bgra = 0x80E1; // GL_BGRA (OpenGL 1.2), GL_BGRA_EXT in 1.1 headers
constexpr float quad_depth = -2.0f;

struct textured_vertex {
    float s, t, x, y, z;
};
struct plain_vertex {
    float x, y, z;
};

GLenum colour_format() {
    return swap_rgba_upload ? GLenum(GL_RGBA) : gl_bgra;
}

// One quad from x0..x1 (left to right) and y0..y1 (bottom to top), texture columns s0..s1, with
// t_top at its top edge and t_bottom at its bottom edge. Vertices bottom-left, bottom-right,
// top-right, top-left.
void textured_quad(float x0, float x1, float y0, float y1, float s0, float s1, float t_top, float t_bottom) {
    const textured_vertex quad[4] = {{s0, t_bottom, x0, y0, 0.0f},
                                     {s1, t_bottom, x1, y0, 0.0f},
                                     {s1, t_top, x1, y1, 0.0f},
                                     {s0, t_top, x0, y1, 0.0f}};
    glInterleavedArrays(GL_T2F_V3F, 0, quad);
    glDrawArrays(GL_QUADS, 0, 4);
}

void bind_texture(GLuint name, GLint filter) {
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
}

void place(float tx, float ty, float degrees) {
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(tx, ty, quad_depth);
    if (degrees != 0.0f) glRotatef(degrees, 0.0f, 0.0f, 1.0f);
}

float unit(int value) {
    const float v = float(value) / 255.0f;
    return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v;
}

// The texels of one phase in its texture, inset by half a texel on every side.
struct phase_texels {
    float s0, s1, t_top, t_bottom;
    phase_texels(const bitmap &b, const texture_entry &e)
        : s0(0.5f / float(e.pow2_width)), s1((float(b.width) - 0.5f) / float(e.pow2_width)),
          t_top(0.5f / float(e.pow2_height)), t_bottom((float(b.height) - 0.5f) / float(e.pow2_height)) {}
};

// The upright quad of slots 8 to 11 about its placement point: w >> 1 to the left and h >> 1 up,
// so that the translations below put its top-left corner on the phase's position whatever the
// parity of the phase's sides.
void upright_quad(const bitmap &b, const texture_entry &e) {
    const phase_texels p(b, e);
    const int w = b.width, h = b.height;
    textured_quad(float(-(w >> 1)), float(w - (w >> 1)), float(-(h - (h >> 1))), float(h >> 1), p.s0, p.s1,
                  p.t_top, p.t_bottom);
}

// The quad of the rotated slots, centred on the point it turns about.
void centred_quad(const bitmap &b, const texture_entry &e) {
    const phase_texels p(b, e);
    const int w = b.width, h = b.height;
    textured_quad(float(-(w >> 1)), float(w >> 1), float(-(h >> 1)), float(h >> 1), p.s0, p.s1, p.t_top,
                  p.t_bottom);
}

// How one phase is drawn: the blend (by default the engine's inverted alpha), where the quad's
// placement point goes, its turn, the colour that multiplies the texels, and its shape.
struct quad_draw {
    GLenum source_factor = GL_ONE_MINUS_SRC_ALPHA, destination_factor = GL_SRC_ALPHA;
    float tx = 0.0f, ty = 0.0f, degrees = 0.0f;
    float rgba[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    bool centred = false;

    void colour(float r, float g, float b, float a) {
        rgba[0] = r;
        rgba[1] = g;
        rgba[2] = b;
        rgba[3] = a;
    }
    // A standard-alpha texture: the usual blend, faded further by alpha (0 to 255).
    void standard_alpha(int alpha) {
        source_factor = GL_SRC_ALPHA;
        destination_factor = GL_ONE_MINUS_SRC_ALPHA;
        rgba[3] = 1.0f - unit(alpha);
    }
};

// Slots 8 to 11: the upright quad's placement point for a phase whose top-left pixel is (x, y).
quad_draw upright_at(const bitmap &frame, const bitmap &b, int x, int y) {
    quad_draw q;
    q.tx = float(int64_t(b.width >> 1) + x - (frame.width >> 1));
    q.ty = float(int64_t(frame.height >> 1) - ((b.height >> 1) + int64_t(y)));
    return q;
}

// Slots 12, 14 and 15: the centred quad about the corner at (x, y), turned towards (dx, dy).
quad_draw turned_at(const bitmap &frame, int x, int y, int dx, int dy) {
    quad_draw q;
    q.tx = float(int64_t(x) - (frame.width >> 1));
    q.ty = float(int64_t(frame.height >> 1) - y);
    q.degrees = rotation_degrees(dx, dy);
    q.centred = true;
    return q;
}

void set_state(const quad_draw &q, GLuint texture) {
    glEnable(GL_BLEND);
    glBlendFunc(q.source_factor, q.destination_factor);
    bind_texture(texture, GL_LINEAR);
    place(q.tx, q.ty, q.degrees);
    glColor4fv(q.rgba);
}

// One phase's quad, upright or centred, then the colour back to white.
void draw_phase(const bitmap &b, const texture_entry &e, GLuint texture, const quad_draw &q) {
    set_state(q, texture);
    if (q.centred)
        centred_quad(b, e);
    else
        upright_quad(b, e);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
}

} // namespace

int swap_rgba_for_version(const char *version, int current) {
    if (!version) return current;
    // "1.1.2 ..." is read as "1.1", "1.3 Mesa" as "1.3"; the copy stays inside its buffer.
    char copy[16] = {};
    int n = 0;
    bool dot = false;
    for (const char *c = version; *c && n < int(sizeof copy) - 1; ++c) {
        const bool digit = *c >= '0' && *c <= '9';
        if (dot && !digit) break;
        if (*c == '.') dot = true;
        copy[n++] = *c;
    }
    if (!dot) return 1;
    return std::memcmp(copy, "1.2", 4) < 0 ? 1 : 0;
}

float rotation_degrees(int dx, int dy) {
    const long double fx = dx, fy = dy;
    const long double len = std::sqrt(fx * fx + fy * fy);
    float theta = 0.0f;
    if (len > 0) {
        theta = float(std::acos(fx / len));
        if (fy / len > 0) theta = 6.28f - theta;
    }
    return theta * 180.0f / 3.14f + 90.0f;
}

opengl_screen::~opengl_screen() {
    release();
}

void opengl_screen::init(int width, int height) {
    frame.release();
    frame.width = width;
    frame.height = height;
    // Without a current context GL answers nothing, and nothing drawn here could be seen.
    const GLubyte *version = glGetString(GL_VERSION);
    gl_found = version != nullptr;
    if (!gl_found) return;

    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glEnable(GL_TEXTURE_2D);
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-(width >> 1), width >> 1, -(height >> 1), height >> 1, double(0.1f), 100.0);
    swap_rgba_upload = swap_rgba_for_version(reinterpret_cast<const char *>(version), swap_rgba_upload);

    // The ring starts black rather than with whatever the new textures held.
    const int band_texture_height = next_pow2(background_band_height(height));
    const bool cleared = scratch.create(background_texture_width, band_texture_height, 1) != 0;
    if (cleared) std::memset(scratch.pixels, 0, size_t(background_texture_width) * band_texture_height * 4);
    glGenTextures(background_ring_size, background_ring);
    for (const GLuint name : background_ring) {
        bind_texture(name, GL_NEAREST);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, background_texture_width, band_texture_height, 0,
                     colour_format(), GL_UNSIGNED_BYTE, cleared ? scratch.pixels : nullptr);
    }
    ring_made = 1;
    cache.resize(texture_cache_entries, texture_cache_budget);
}

void opengl_screen::release() {
    if (ring_made) {
        glDeleteTextures(background_ring_size, background_ring);
        ring_made = 0;
    }
    cache.free_entries();
}

void opengl_screen::begin_frame() {
    if (!gl_found) return;
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA);
    glDisable(GL_DEPTH_TEST);
    cache.age_entries();
    fill_rect(0, frame.height - 2, frame.width, 2, 0);
}

void opengl_screen::flush_textures() {
    cache.free_all();
}

void opengl_screen::upload_background_rows(const uint32_t *pixels, int width, int rows) {
    if (!ring_made || !pixels || width < 1 || rows < 1) return;
    const GLuint oldest = background_ring[background_ring_size - 1];
    for (int k = background_ring_size - 1; k > 0; --k) background_ring[k] = background_ring[k - 1];
    background_ring[0] = oldest;
    bind_texture(background_ring[0], GL_NEAREST);

    // A band larger than the texture is cut to it. Swapped words go to a copy: the caller's rows
    // (the scroll layer's strip) are left as they are.
    const int band_texture_height = next_pow2(background_band_height(frame.height));
    const int w = width < background_texture_width ? width : background_texture_width;
    const int r = rows < band_texture_height ? rows : band_texture_height;
    const uint32_t *source = pixels;
    if (swap_rgba_upload || w != width) {
        if (int64_t(scratch.width) * scratch.height < int64_t(w) * r || !scratch.pixels) {
            scratch.release();
            if (!scratch.create(w, r, 1)) return;
        }
        for (int k = 0; k < r; ++k)
            std::memcpy(scratch.pixels + int64_t(k) * w, pixels + int64_t(k) * width, size_t(w) * 4);
        if (swap_rgba_upload) swap_red_blue(scratch.pixels, int64_t(w) * r);
        source = scratch.pixels;
    }
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, r, colour_format(), GL_UNSIGNED_BYTE, source);
}

void opengl_screen::draw_background(const uint32_t *, int scroll, int) {
    const int band = background_band_height(frame.height);
    if (!ring_made || band < 1) return;
    const int W = frame.width, H = frame.height;
    glDisable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
    const float th = float(band);
    const float sh = float(next_pow2(band));
    const float x0 = float(-(W >> 1)), x1 = float(W - (W >> 1));
    const float s1 = float(W) / float(background_texture_width);
    // The newest band sits at the top, th rows above the next; the remainder of the scroll
    // inside a band slides them all down until the next band comes in.
    const float y0 = float(H >> 1) + th / 2.0f - float((unsigned(scroll) >> 8) % unsigned(band));
    auto draw_ring = [&]() {
        for (int k = 0; k < background_ring_size; ++k) {
            const float centre = y0 - float(k) * th;
            bind_texture(background_ring[k], GL_NEAREST);
            textured_quad(x0, x1, centre - th / 2.0f, centre + th / 2.0f, 0.0f, s1, 0.0f, th / sh);
        }
    };
    place(0.0f, 0.0f, 0.0f);
    draw_ring();
    // Again one pixel higher with the scroll's fraction as alpha: each pixel becomes the row
    // below it times (1 - f / 256) plus its own row times f / 256.
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA);
    place(0.0f, 1.0f, 0.0f);
    glColor4f(1.0f, 1.0f, 1.0f, float(scroll & 255) / 256.0f);
    draw_ring();
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
}

void opengl_screen::draw_sprite(int x, int y, const sprite *s, int phase, int subpixel) {
    const bitmap *b = sprite_phase(s, phase);
    const texture_entry *e = cache.get_plain(s, phase);
    if (!b || !e) return;
    quad_draw q = upright_at(frame, *b, x, y);
    q.ty += 1.0f - float(subpixel) / 255.0f;
    draw_phase(*b, *e, e->plain_texture, q);
}

void opengl_screen::draw_sprite_tinted(int x, int y, const sprite *s, int phase, uint32_t rgb) {
    draw_sprite(x, y, s, phase, 0);
    const bitmap *b = sprite_phase(s, phase);
    const texture_entry *e = cache.get_alpha_only(s, phase, 128);
    if (!b || !e) return;
    // The colour added where the phase is opaque, weighted by what the alpha texture lets through.
    quad_draw q = upright_at(frame, *b, x, y);
    q.destination_factor = GL_ONE;
    q.colour(float((rgb >> 16) & 255) / 255.0f, float((rgb >> 8) & 255) / 255.0f, float(rgb & 255) / 255.0f,
             1.0f);
    draw_phase(*b, *e, e->alpha_only_texture, q);
}

void opengl_screen::draw_sprite_shadow(int x, int y, const sprite *s, int phase, int level) {
    const bitmap *b = sprite_phase(s, phase);
    const texture_entry *e = cache.get_alpha_only(s, phase, level);
    if (!b || !e) return;
    quad_draw q = upright_at(frame, *b, x, y);
    q.colour(0.0f, 0.0f, 0.0f, 1.0f);
    draw_phase(*b, *e, e->alpha_only_texture, q);
}

void opengl_screen::draw_sprite_translucent(int x, int y, const sprite *s, int phase, int alpha) {
    const bitmap *b = sprite_phase(s, phase);
    const texture_entry *e = cache.get_standard_alpha(s, phase);
    if (!b || !e) return;
    quad_draw q = upright_at(frame, *b, x, y);
    q.standard_alpha(alpha);
    draw_phase(*b, *e, e->standard_alpha_texture, q);
}

void opengl_screen::draw_sprite_rotated_translucent(int x, int y, int, int, int dx, int dy, const sprite *s,
                                                    int phase, int alpha, int subpixel) {
    const bitmap *b = sprite_phase(s, phase);
    const texture_entry *e = cache.get_standard_alpha(s, phase);
    if (!b || !e) return;
    quad_draw q = turned_at(frame, x, y, dx, dy);
    q.ty -= float(subpixel) / 255.0f;
    q.standard_alpha(alpha);
    draw_phase(*b, *e, e->standard_alpha_texture, q);
}

void opengl_screen::draw_sprite_partial(int x, int y, const sprite *s, int phase, int alpha, int percent) {
    draw_sprite_translucent(x, y, s, phase, alpha);
    if (percent <= 0) return;
    const int p = percent > 100 ? 100 : percent;
    const bitmap *b = sprite_phase(s, phase);
    const texture_entry *e = cache.get_standard_alpha(s, phase);
    if (!b || !e) return;
    const int w = b->width, h = b->height;
    // The lower rows, from T down, drawn again over the translucent whole with their own alpha.
    const float T = float((100 - p) * h) / 100.0f;
    const phase_texels texels(*b, *e);
    quad_draw q = upright_at(frame, *b, x, y);
    q.standard_alpha(0);
    q.ty -= T / 2.0f;
    set_state(q, e->standard_alpha_texture);
    textured_quad(float(-(w >> 1)), float(w - (w >> 1)), -(float(h - (h >> 1)) - T / 2.0f),
                  float(h >> 1) - T / 2.0f, texels.s0, texels.s1, (T + 0.5f) / float(e->pow2_height),
                  texels.t_bottom);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
}

void opengl_screen::draw_sprite_rotated(int x, int y, int, int, int dx, int dy, const sprite *s, int phase,
                                        int subpixel) {
    const bitmap *b = sprite_phase(s, phase);
    const texture_entry *e = cache.get_plain(s, phase);
    if (!b || !e) return;
    quad_draw q = turned_at(frame, x, y, dx, dy);
    q.ty -= float(subpixel) / 255.0f;
    draw_phase(*b, *e, e->plain_texture, q);
}

void opengl_screen::draw_sprite_rotated_shadow(int x, int y, int, int, int dx, int dy, const sprite *s,
                                               int phase, int level) {
    const bitmap *b = sprite_phase(s, phase);
    const texture_entry *e = cache.get_alpha_only(s, phase, level);
    if (!b || !e) return;
    quad_draw q = turned_at(frame, x, y, dx, dy);
    q.colour(0.0f, 0.0f, 0.0f, 1.0f);
    draw_phase(*b, *e, e->alpha_only_texture, q);
}

void opengl_screen::fill_rect(int x, int y, int w, int h, uint32_t argb) {
    if (!gl_found || w <= 0 || h <= 0) return;
    const int W = frame.width, H = frame.height;
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA);
    glDisable(GL_TEXTURE_2D);
    place(float((w >> 1) + x - (W >> 1)), float((H >> 1) - ((h >> 1) + y)), 0.0f);
    glColor4f(float((argb >> 16) & 255) / 255.0f, float((argb >> 8) & 255) / 255.0f,
              float(argb & 255) / 255.0f, float(argb >> 24) / 255.0f);
    // Exactly w x h pixels from (x, y), odd sides included.
    const float x0 = float(-(w >> 1)), x1 = float(w - (w >> 1));
    const float y0 = float(-(h - (h >> 1))), y1 = float(h >> 1);
    const plain_vertex quad[4] = {{x0, y0, 0.0f}, {x1, y0, 0.0f}, {x1, y1, 0.0f}, {x0, y1, 0.0f}};
    glInterleavedArrays(GL_V3F, 0, quad);
    glDrawArrays(GL_QUADS, 0, 4);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
}

void opengl_screen::fade(int level) {
    if (level >= 255) return;
    if (level < 0) level = 0;
    fill_rect(0, 0, frame.width, frame.height, uint32_t(level) << 24);
}

void opengl_screen::blur(int) {}
