// A sprite: a named list of phase images, each a bitmap in the row-run form with its collision
// mask, loaded from packed image members and scaled once to the resolution. Shared by the game
// and the renderers, so this header needs nothing but core/bitmap.h.
#pragma once

#include "core/bitmap.h"

#include <cstdint>

class packfile;
class pack_istream;
struct game;

constexpr int sprite_name_size = 64;       // 63 characters and the terminator
constexpr int max_sprite_phases = 1 << 20; // the largest `size` a sprite block may give (memory bound)
// What the phases of one sprite may keep together (row-run words and masks): phase lines that
// name one small member of a large image again and again each load it anew.
constexpr int64_t max_sprite_kept_bytes = int64_t(256) << 20;

// What the sprite loader needs from the game: the chosen pack, the resolution scale and the
// pack set's loaded-bytes counter (may be null).
struct sprite_load_env {
    packfile *pack = nullptr;
    double scale = 1.0;
    int64_t *loaded_bytes = nullptr;
};

struct sprite {
    char name[sprite_name_size] = {};
    bitmap *phases = nullptr; // owned array of phase_count images
    int32_t phase_count = 0;

    sprite() = default;
    ~sprite() { free_phases(); }
    sprite(const sprite &) = delete;
    sprite &operator=(const sprite &) = delete;

    // Reads one block after `start_sprite` up to `end_sprite`; 1, or 0 after appending a message.
    int load(const sprite_load_env &env, pack_istream &in, char **error);
    // The same from the game's pack, at its scale, counting into its loading progress.
    int load(game &g, pack_istream &in, char **error);
    // Rescales every phase that holds pixels; 1 when all succeeded (also with no phases).
    int scale(double factor);
    // n empty phases (0 when n is out of 0..max_sprite_phases or memory runs out).
    int allocate_phases(int n);
    void free_phases();
    // 24.8 centre -> 24.8 top-left corner of the phase; returns the phase image (null when the
    // phase is not a loaded one, and x, y are then left unchanged).
    const bitmap *top_left(int &x, int &y, int phase) const;
};

// The checked phase accessor every draw and hit-test path uses: the phase image when the sprite
// exists, phase is in 0..phase_count-1 and the phase holds pixels, else null.
inline const bitmap *sprite_phase(const sprite *s, int phase) {
    if (!s || !s->phases || phase < 0 || phase >= s->phase_count) return nullptr;
    const bitmap *b = &s->phases[phase];
    return b->pixels && b->width > 0 && b->height > 0 ? b : nullptr;
}

// The same from a sprite index into the null-terminated sprite list: null also for an index
// outside the list. Loaders that store a (sprite index, phase) pair check it with this.
const bitmap *sprite_list_phase(sprite *const *list, int index, int phase);

// True when the sprite of that index exists and phase is below its phase count (compared
// unsigned: negative phases fail too). Loaders check a (sprite, phase) pair they store with it.
bool sprite_list_has_phase(sprite *const *list, int index, int phase);

// Index of the first sprite of the null-terminated list whose name equals name exactly, or -1
// after appending "Unknown sprite name: %s\n".
int find_sprite_index(sprite *const *list, const char *name, char **error);
