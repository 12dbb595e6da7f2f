// The OpenGL renderer's textures of sprite phases: a phase becomes a texture the first time it is
// drawn, stays while it goes on being drawn, and is freed after max_age frames without a request
// or when the byte budget runs short (oldest first). A phase has up to three textures, one per
// way of drawing it. Every GL call goes through a small table of functions, so that the
// bookkeeping runs (and is tested) without a GL context; the renderer hands in the real table.
#pragma once

#include "core/bitmap.h"

#include <cstdint>

struct sprite;

// Chooses the source format of every colour upload: 1 uploads GL_RGBA after red and blue have
// been swapped (what every OpenGL takes), 0 uploads GL_BGRA (OpenGL 1.2 and later). The OpenGL
// renderer sets it from the GL version when it starts.
extern int swap_rgba_upload;

// The GL enums the cache hands to its table (the values of the GL headers).
constexpr int gl_format_rgba = 0x1908;
constexpr int gl_format_bgra = 0x80E1;
constexpr int gl_internal_rgba8 = 0x8058;
constexpr int gl_internal_alpha8 = 0x803C;
constexpr int gl_filter_linear = 0x2601;

constexpr uint32_t no_texture = 0xFFFFFFFFu;

// The GL calls of the cache, one function each.
struct texture_gl_calls {
    void (*enable_texturing)();                   // glEnable (GL_TEXTURE_2D)
    void (*gen_texture)(uint32_t *name);          // glGenTextures (1, name)
    void (*bind_texture)(uint32_t name);          // glBindTexture (GL_TEXTURE_2D, name)
    void (*set_filters)(int filter);              // minification and magnification filter
    void (*delete_texture)(const uint32_t *name); // glDeleteTextures (1, name)
    // glTexImage2D of level 0: width x height texels of format (GL_UNSIGNED_BYTE) from pixels.
    void (*tex_image)(int internal_format, int width, int height, int format, const void *pixels);
};

// The table that calls OpenGL; its calls need the renderer's context to be current.
extern const texture_gl_calls gl_texture_calls;

// 1 for n < 2, else the smallest power of two >= n (n up to 2^30).
int next_pow2(int n);
// Swaps bytes 0 and 2 (blue and red) of count words in place.
void swap_red_blue(uint32_t *pixels, int64_t count);

enum texture_kind {
    texture_plain = 0,          // the engine's inverted alpha as it is (draw, rotated)
    texture_standard_alpha = 1, // alpha 255 - inverted alpha (translucent, partial)
    texture_alpha_only = 2,     // GL_ALPHA8 of min (255, inverted alpha + extra) (tint, shadows)
};

// One cached phase. A free entry has a null sprite; a texture name of all ones means none.
struct texture_entry {
    const struct sprite *sprite = nullptr;
    int32_t phase = 0;
    int32_t age = 0; // frames since the last request
    uint32_t plain_texture = no_texture;
    uint32_t standard_alpha_texture = no_texture;
    uint32_t alpha_only_texture = no_texture;
    int32_t pow2_width = 0;
    int32_t pow2_height = 0;

    texture_entry() = default;
    texture_entry(const texture_entry &) = delete;
    texture_entry &operator=(const texture_entry &) = delete;

    void reset();
    // Takes the key (sprite, phase) and the texture size for a phase of width x height.
    void set_key(const struct sprite *s, int phase_number, int width, int height);
    // Pixels of the textures held: 4 bytes a texel for the two colour kinds, 1 for alpha only.
    int64_t byte_size() const;
    // Deletes the textures held (when in use) and resets the entry.
    void free(const texture_gl_calls &gl);
    uint32_t &texture(texture_kind kind);

    // Make the texture of one kind from the phase, unpacked into scratch (grown to the texture's
    // size when smaller); 1, or 0 when scratch cannot be had (no texture is made).
    int make_plain(const bitmap &phase, bitmap &scratch, const texture_gl_calls &gl);
    int make_standard_alpha(const bitmap &phase, bitmap &scratch, const texture_gl_calls &gl);
    int make_alpha_only(const bitmap &phase, bitmap &scratch, const texture_gl_calls &gl, int extra);
    int make(texture_kind kind, const bitmap &phase, bitmap &scratch, const texture_gl_calls &gl, int extra);
};

class texture_cache {
  public:
    bitmap scratch; // one unpacked phase, padded to its texture's size
    texture_entry *entries = nullptr;
    int32_t entry_count = 0;
    int32_t max_age = 200;
    int64_t used_bytes = 0;  // byte_size summed over the entries in use
    int64_t byte_budget = 0; // bytes held before the oldest entries are evicted

    explicit texture_cache(const texture_gl_calls *calls = &gl_texture_calls) : gl(calls) {}
    ~texture_cache();
    texture_cache(const texture_cache &) = delete;
    texture_cache &operator=(const texture_cache &) = delete;

    // The entry holding the texture of that kind for the phase, made on the first request; null
    // when the phase holds no pixels or no entry is free (the caller then draws nothing). The
    // entry stays valid until the next request, age_entries or flush.
    texture_entry *get_plain(const sprite *s, int phase);
    texture_entry *get_standard_alpha(const sprite *s, int phase);
    // extra is added to every alpha when the texture is made; a texture made earlier with
    // another extra is returned as it is (extra is not part of the key).
    texture_entry *get_alpha_only(const sprite *s, int phase, int extra);

    void age_entries(); // once per frame
    void free_all();    // every texture; the table stays
    // Frees everything, then n reset entries and a byte budget.
    void resize(int n, int64_t budget);
    void free_entries(); // every texture and the table

    int find(const sprite *s, int phase) const;
    int find_free() const;
    void make_room(const sprite *s, int phase, int64_t need);
    int evict_oldest(const sprite *s, int phase);

  private:
    texture_entry *get(texture_kind kind, const sprite *s, int phase, int extra);
    const texture_gl_calls *gl;
};
