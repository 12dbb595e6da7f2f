// Sprite blocks: a name, a phase count and the packed image members of the phases, scaled once
// to the resolution at the end of the block.
#include "game/sprite.h"

#include "core/error_text.h"
#include "core/numeric.h"
#include "core/pack_istream.h"
#include "core/ptrlist.h"
#include "core/packfile.h"
#include "game/content_name.h"
#include "game/game.h"

#include <cstring>
#include <new>

int sprite::allocate_phases(int n) {
    free_phases();
    if (n < 0 || n > max_sprite_phases) return 0;
    if (n == 0) return 1;
    phases = new (std::nothrow) bitmap[n];
    if (!phases) return 0;
    phase_count = n;
    return 1;
}

void sprite::free_phases() {
    delete[] phases; // each bitmap releases itself
    phases = nullptr;
    phase_count = 0;
}

int sprite::scale(double factor) {
    for (int k = 0; k < phase_count; k++) {
        if (!phases[k].pixels) continue; // a phase never loaded has nothing to resample
        if (!phases[k].scale(factor)) return 0;
    }
    return 1;
}

const bitmap *sprite::top_left(int &x, int &y, int phase) const {
    const bitmap *image = sprite_phase(this, phase);
    if (!image) return nullptr;
    // Wrapping, as every 24.8 position moves: a centre near either end of the range (a damaged
    // offset from a block) has a defined corner.
    x = add_wrapping(x, -((image->width >> 1) << 8));
    y = add_wrapping(y, (image->height >> 1) << 8);
    return image;
}

const bitmap *sprite_list_phase(sprite *const *list, int index, int phase) {
    if (!list || index < 0) return nullptr;
    for (int k = 0; k < index; k++)
        if (!list[k]) return nullptr;
    return sprite_phase(list[index], phase);
}

bool sprite_list_has_phase(sprite *const *list, int index, int phase) {
    const sprite *s = ptrlist_at(list, index);
    return s && uint32_t(phase) < uint32_t(s->phase_count);
}

int find_sprite_index(sprite *const *list, const char *name, char **error) {
    for (int k = 0; list && list[k]; k++)
        if (names_record(list[k]->name, name)) return k;
    append_error(error, "Unknown sprite name: %s\n", name);
    return -1;
}

// The phase lines between `start_phases` and `end_phases`; `loaded` counts the phases filled.
static int load_phase_list(sprite &s, const sprite_load_env &env, pack_istream &in, char **error) {
    char word[token_buffer_size];
    int loaded = 0;
    int64_t kept = 0; // bytes the phases loaded so far hold
    for (;;) {
        read_token(word, in);
        if (word[0] == 0 && in.eof())
            return append_error(error, "Sprite block has no end_phases. Sprite name: %s\n", s.name);
        if (std::strcmp(word, "end_phases") == 0) break;
        if (std::strcmp(word, "phase") != 0) continue;
        char member[token_buffer_size];
        in >> member;
        if (loaded >= s.phase_count)
            return append_error(error, "Too many sprite phases for sprite %s\n", s.name);
        if (!env.pack || !s.phases[loaded].load_packed(*env.pack, member, error))
            return append_error(error, "Sprite animation loading failed. Sprite name: %s\n", s.name);
        kept += s.phases[loaded].kept_bytes();
        if (kept > max_sprite_kept_bytes) {
            s.phases[loaded].release();
            append_error(error, "Sprite phases of sprite %s take more than %d MiB.\n", s.name,
                         int(max_sprite_kept_bytes >> 20));
            return append_error(error, "Sprite animation loading failed. Sprite name: %s\n", s.name);
        }
        if (env.loaded_bytes) *env.loaded_bytes += env.pack->member_size(member);
        loaded++;
    }
    if (loaded < s.phase_count)
        return append_error(error, "Sprite has not enough animation phases. Sprite name: %s\n", s.name);
    return 1;
}

int sprite::load(const sprite_load_env &env, pack_istream &in, char **error) {
    char word[token_buffer_size];
    bool sized = false, phases_read = false; // `size` seen; its phase list read
    for (;;) {
        read_token(word, in);
        if (word[0] == 0 && in.eof())
            return append_error(error, "Sprite block has no end_sprite. Sprite name: %s\n", name);
        if (std::strcmp(word, "name") == 0) {
            in >> name; // a longer name is cut to 63 characters
        } else if (std::strcmp(word, "size") == 0) {
            int n = 0;
            in >> n;
            if (phases_read)
                return append_error(error, "Sprite size given after its phases. Sprite name: %s\n", name);
            if (n < 1 || n > max_sprite_phases) return append_error(error, "Invalid sprite size %d\n", n);
            if (!allocate_phases(n)) return append_error(error, "Invalid sprite size %d\n", n);
            sized = true;
        } else if (std::strcmp(word, "start_phases") == 0) {
            if (!sized) return append_error(error, "Size of sprite animation not defined. Sprite name:\n");
            if (phases_read) return append_error(error, "Too many sprite phases for sprite %s\n", name);
            if (!load_phase_list(*this, env, in, error)) return 0;
            phases_read = true;
        } else if (std::strcmp(word, "end_sprite") == 0) {
            break;
        }
    }
    // A size without its phase list loads with empty phases: every draw and hit test reads
    // phases through sprite_phase, which gives none for them.
    if (env.scale == 1.0) return 1;
    return scale(env.scale);
}

int sprite::load(game &g, pack_istream &in, char **error) {
    sprite_load_env env;
    env.pack = &g.game_pack;
    env.scale = g.scale;
    env.loaded_bytes = &g.pack_set.loaded_bytes;
    return load(env, in, error);
}
