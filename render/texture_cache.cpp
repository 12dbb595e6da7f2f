// Sprite phases as GL textures: made on the first request, kept while requested, aged once per
// frame, freed after max_age idle frames or, oldest first, when the byte budget runs short.
#include "render/texture_cache.h"

#include "game/sprite.h"

#include <GL/gl.h>

#include <cstring>

int swap_rgba_upload = 1;

static_assert(gl_format_rgba == GL_RGBA && gl_internal_rgba8 == GL_RGBA8 && gl_internal_alpha8 == GL_ALPHA8 &&
                  gl_filter_linear == GL_LINEAR,
              "the cache's GL enums are those of the GL headers");

namespace {

void gl_enable_texturing() {
    glEnable(GL_TEXTURE_2D);
}
void gl_gen_texture(uint32_t *name) {
    GLuint made = 0;
    glGenTextures(1, &made);
    *name = made;
}
void gl_bind_texture(uint32_t name) {
    glBindTexture(GL_TEXTURE_2D, name);
}
void gl_set_filters(int filter) {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
}
void gl_delete_texture(const uint32_t *name) {
    const GLuint doomed = *name;
    glDeleteTextures(1, &doomed);
}
void gl_tex_image(int internal_format, int width, int height, int format, const void *pixels) {
    glTexImage2D(GL_TEXTURE_2D, 0, internal_format, width, height, 0, GLenum(format), GL_UNSIGNED_BYTE,
                 pixels);
}

// The texel that shows nothing, before the kind's own conversion: the engine's fully
// transparent pixel. It becomes inverted alpha 255 (plain), alpha 0 (standard alpha) and 255
// (alpha only), each of which leaves the frame under it as it is in its blend.
constexpr uint32_t clear_texel = transparent_pixel;

// Filtering mixes a texel's colour with its neighbours' whatever their alpha, so a transparent
// texel's colour shows at the edges of what is drawn: black there would put a dark fringe
// around every sprite. Each transparent texel takes the colour of a neighbour that is not
// transparent (left, right, above, below, then the corners), which filtering can reach.
void bleed_colours(uint32_t *t, int pw, int ph) {
    static const int steps[8][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}, {-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    for (int y = 0; y < ph; ++y)
        for (int x = 0; x < pw; ++x) {
            uint32_t &texel = t[int64_t(y) * pw + x];
            if (!is_transparent(texel)) continue;
            for (const auto &step : steps) {
                const int nx = x + step[0], ny = y + step[1];
                if (nx < 0 || ny < 0 || nx >= pw || ny >= ph) continue;
                const uint32_t n = t[int64_t(ny) * pw + nx];
                if (is_transparent(n)) continue;
                texel = transparent_pixel | (n & 0x00FFFFFFu);
                break;
            }
        }
}

} // namespace

const texture_gl_calls gl_texture_calls = {gl_enable_texturing, gl_gen_texture,    gl_bind_texture,
                                           gl_set_filters,      gl_delete_texture, gl_tex_image};

int next_pow2(int n) {
    if (n < 2) return 1;
    int p = 1;
    while (p < n && p < (1 << 30)) p <<= 1;
    return p;
}

void swap_red_blue(uint32_t *pixels, int64_t count) {
    for (int64_t i = 0; i < count; ++i) {
        const uint32_t p = pixels[i];
        pixels[i] = (p & 0xFF00FF00u) | ((p >> 16) & 0xFFu) | ((p & 0xFFu) << 16);
    }
}

void texture_entry::reset() {
    sprite = nullptr;
    phase = 0;
    age = 0;
    plain_texture = standard_alpha_texture = alpha_only_texture = no_texture;
    pow2_width = pow2_height = 0;
}

void texture_entry::set_key(const struct sprite *s, int phase_number, int width, int height) {
    sprite = s;
    phase = phase_number;
    age = 0;
    pow2_width = next_pow2(width);
    pow2_height = next_pow2(height);
}

int64_t texture_entry::byte_size() const {
    const int64_t texels = int64_t(pow2_width) * pow2_height;
    int64_t bytes = 0;
    if (plain_texture != no_texture) bytes += texels * 4;
    if (standard_alpha_texture != no_texture) bytes += texels * 4;
    if (alpha_only_texture != no_texture) bytes += texels;
    return bytes;
}

void texture_entry::free(const texture_gl_calls &gl) {
    if (sprite) {
        if (plain_texture != no_texture) gl.delete_texture(&plain_texture);
        if (standard_alpha_texture != no_texture) gl.delete_texture(&standard_alpha_texture);
        if (alpha_only_texture != no_texture) gl.delete_texture(&alpha_only_texture);
    }
    reset();
}

uint32_t &texture_entry::texture(texture_kind kind) {
    if (kind == texture_standard_alpha) return standard_alpha_texture;
    if (kind == texture_alpha_only) return alpha_only_texture;
    return plain_texture;
}

int texture_entry::make_plain(const bitmap &b, bitmap &scratch, const texture_gl_calls &gl) {
    return make(texture_plain, b, scratch, gl, 0);
}
int texture_entry::make_standard_alpha(const bitmap &b, bitmap &scratch, const texture_gl_calls &gl) {
    return make(texture_standard_alpha, b, scratch, gl, 0);
}
int texture_entry::make_alpha_only(const bitmap &b, bitmap &scratch, const texture_gl_calls &gl, int extra) {
    return make(texture_alpha_only, b, scratch, gl, extra);
}

int texture_entry::make(texture_kind kind, const bitmap &b, bitmap &scratch, const texture_gl_calls &gl,
                        int extra) {
    const int w = b.width, h = b.height, pw = pow2_width, ph = pow2_height;
    // The texture holds the phase at its origin: an entry keyed for another size cannot take it.
    if (!b.pixels || w < 1 || h < 1 || pw != next_pow2(w) || ph != next_pow2(h)) return 0;
    const int64_t texels = int64_t(pw) * ph;
    if (int64_t(scratch.width) * scratch.height < texels || !scratch.pixels) {
        scratch.release();
        if (!scratch.create(pw, ph, 1)) return 0;
    }
    // The phase's rows at the texture's row length, the texels beside and below it cleared, so
    // that filtering at the phase's edges never picks up what a texture held before.
    uint32_t *t = scratch.pixels;
    b.unpack_runs(t);
    for (int r = h - 1; r >= 0; --r) {
        if (r > 0 && pw != w) std::memmove(t + int64_t(r) * pw, t + int64_t(r) * w, size_t(w) * 4);
        for (int c = w; c < pw; ++c) t[int64_t(r) * pw + c] = clear_texel;
    }
    for (int64_t i = int64_t(h) * pw; i < texels; ++i) t[i] = clear_texel;

    int internal_format = gl_internal_rgba8;
    int format = swap_rgba_upload ? gl_format_rgba : gl_format_bgra;
    if (kind == texture_alpha_only) {
        // The alpha comes from the fourth byte of each word, the engine's top byte.
        internal_format = gl_internal_alpha8;
        format = gl_format_rgba;
        for (int64_t i = 0; i < texels; ++i) {
            int a = int(t[i] >> 24) + extra;
            a = a < 0 ? 0 : a > 255 ? 255 : a;
            t[i] = (t[i] & 0x00FFFFFFu) | uint32_t(a) << 24;
        }
    } else {
        bleed_colours(t, pw, ph);
        if (swap_rgba_upload) swap_red_blue(t, texels);
        if (kind == texture_standard_alpha)
            for (int64_t i = 0; i < texels; ++i) t[i] ^= 0xFF000000u;
    }

    uint32_t &name = texture(kind);
    gl.enable_texturing();
    gl.gen_texture(&name);
    gl.bind_texture(name);
    gl.set_filters(gl_filter_linear);
    gl.tex_image(internal_format, pw, ph, format, t);
    return 1;
}

texture_cache::~texture_cache() {
    free_entries();
}

texture_entry *texture_cache::get_plain(const sprite *s, int phase) {
    return get(texture_plain, s, phase, 0);
}
texture_entry *texture_cache::get_standard_alpha(const sprite *s, int phase) {
    return get(texture_standard_alpha, s, phase, 0);
}
texture_entry *texture_cache::get_alpha_only(const sprite *s, int phase, int extra) {
    return get(texture_alpha_only, s, phase, extra);
}

texture_entry *texture_cache::get(texture_kind kind, const sprite *s, int phase, int extra) {
    const bitmap *b = sprite_phase(s, phase);
    if (!b) return nullptr;
    int i = find(s, phase);
    if (i >= 0 &&
        (entries[i].pow2_width != next_pow2(b->width) || entries[i].pow2_height != next_pow2(b->height))) {
        // The key's phase changed size (content reloaded at the same address): its textures
        // no longer fit it.
        used_bytes -= entries[i].byte_size();
        entries[i].free(*gl);
        i = -1;
    }
    if (i < 0) {
        const int64_t need = int64_t(next_pow2(b->width)) * next_pow2(b->height) * 4;
        make_room(s, phase, need);
        const int j = find_free();
        if (j < 0) return nullptr;
        texture_entry &e = entries[j];
        e.set_key(s, phase, b->width, b->height);
        if (!e.make(kind, *b, scratch, *gl, extra)) {
            e.reset();
            return nullptr;
        }
        used_bytes += e.byte_size();
        return &e;
    }
    texture_entry &e = entries[i];
    e.age = 0;
    if (e.texture(kind) != no_texture) return &e;
    const int64_t before = e.byte_size();
    if (!e.make(kind, *b, scratch, *gl, extra)) return nullptr;
    used_bytes += e.byte_size() - before;
    return &e;
}

void texture_cache::age_entries() {
    for (int i = 0; i < entry_count; ++i) {
        texture_entry &e = entries[i];
        if (!e.sprite) continue;
        if (++e.age >= max_age) {
            used_bytes -= e.byte_size();
            e.free(*gl);
        }
    }
}

void texture_cache::free_all() {
    for (int i = 0; i < entry_count; ++i)
        if (entries[i].sprite) entries[i].free(*gl);
    used_bytes = 0;
}

void texture_cache::free_entries() {
    for (int i = entry_count - 1; i >= 0; --i) entries[i].free(*gl);
    delete[] entries;
    entries = nullptr;
    entry_count = 0;
    used_bytes = 0;
}

void texture_cache::resize(int n, int64_t budget) {
    if (entries) free_entries();
    entry_count = 0;
    used_bytes = 0;
    if (n > 0) {
        entries = new texture_entry[n];
        entry_count = n;
    }
    byte_budget = budget;
}

int texture_cache::find(const sprite *s, int phase) const {
    for (int i = 0; i < entry_count; ++i)
        if (entries[i].sprite && entries[i].sprite == s && entries[i].phase == phase) return i;
    return -1;
}

int texture_cache::find_free() const {
    for (int i = 0; i < entry_count; ++i)
        if (!entries[i].sprite) return i;
    return -1;
}

void texture_cache::make_room(const sprite *s, int phase, int64_t need) {
    while (byte_budget - used_bytes < need)
        if (!evict_oldest(s, phase)) break;
}

int texture_cache::evict_oldest(const sprite *s, int phase) {
    int oldest = -1;
    for (int i = 0; i < entry_count; ++i) {
        const texture_entry &e = entries[i];
        if (!e.sprite || (e.sprite == s && e.phase == phase)) continue;
        if (oldest < 0 || e.age > entries[oldest].age) oldest = i;
    }
    if (oldest < 0) return 0;
    used_bytes -= entries[oldest].byte_size();
    entries[oldest].free(*gl);
    return 1;
}
