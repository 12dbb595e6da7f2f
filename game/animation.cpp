// Animation blocks and the animation player.
#include "game/animation.h"

#include "core/error_text.h"
#include "core/numeric.h"
#include "core/pack_istream.h"
#include "game/sprite.h"

#include <cstring>
#include <new>

int animation::total_length() const {
    if (!data) return 0;
    int64_t total = 0; // at most 2^20 durations of 32 bits each
    for (int k = 1; data[k] != -1; k += 2) total += data[k + 1];
    return clamp_int32(total);
}

bool shows_a_frame(const animation *a, sprite *const *sprites) {
    if (!has_sequence(a)) return false;
    for (int k = 1; a->data[k] != -1; k += 2)
        if (sprite_list_phase(sprites, a->data[0], a->data[k])) return true;
    return false;
}

int animation::load(sprite *const *sprites, pack_istream &in, char **error) {
    char word[token_buffer_size];
    int sprite_index = -1, length = -1, filled = 0;
    for (;;) {
        read_token(word, in);
        if (word[0] == 0 && in.eof()) return append_error(error, "Animation block has no end_animation.\n");
        if (std::strcmp(word, "sprite") == 0) {
            char name[token_buffer_size];
            in >> name;
            sprite_index = find_sprite_index(sprites, name, error);
            if (sprite_index < 0) return 0;
            if (data) data[0] = sprite_index;
        } else if (std::strcmp(word, "length") == 0) {
            int n = 0;
            in >> n;
            if (n < 0 || n > max_animation_length)
                return append_error(error, "Invalid animation length %d\n", n);
            delete[] data;
            data = new (std::nothrow) int32_t[2 * n + 2]();
            if (!data) return append_error(error, "Invalid animation length %d\n", n);
            data[0] = sprite_index;
            data[2 * n + 1] = -1;
            length = n;
            filled = 0;
        } else if (std::strcmp(word, "seq") == 0) {
            int from = 0, to = 0, duration = 0;
            in >> from >> to >> duration;
            const int64_t step = to >= from ? 1 : -1;
            for (int64_t phase = from;; phase += step) {
                if (filled >= length) return append_error(error, "Too many animation phases.\n");
                data[1 + 2 * filled] = int32_t(phase);
                data[2 + 2 * filled] = duration;
                filled++;
                if (phase == to) break;
            }
        } else if (std::strcmp(word, "end_animation") == 0) {
            break;
        }
    }
    // A block without `length` leaves the owner without an animation (a `seq` before it has
    // failed above); a sequence filled short of its length ends after its last filled pair, so
    // one with no pair at all is empty and its owner's player stays where it is. A missing
    // `sprite` line (index -1) and phases outside the sprite load: every use reads the frame
    // through sprite_list_phase, which gives none for them.
    if (data) data[1 + 2 * filled] = -1;
    return 1;
}

int load_animation_slot(animation **table, int count, sprite *const *sprites, pack_istream &in, char **error,
                        const char *kind, const char *name) {
    int slot = -1;
    in >> slot;
    if (slot < 0 || slot >= count)
        return append_error(error, "Animation slot %d is outside 0..%d for %s %s.\n", slot, count - 1, kind,
                            name);
    delete table[slot];
    table[slot] = new animation;
    return table[slot]->load(sprites, in, error);
}

static const int32_t *sequence(const animation *table, int count, int slot) {
    if (!table || slot < 0 || slot >= count) return nullptr;
    return table[slot].data;
}

static const int32_t *sequence(animation *const *table, int count, int slot) {
    if (!table || slot < 0 || slot >= count || !table[slot]) return nullptr;
    return table[slot]->data;
}

int animation_player::start(const animation *table, int count, int s) {
    if (s < 0 || s >= count) return 0;
    return start_sequence(sequence(table, count, s), s);
}

int animation_player::start(animation *const *table, int count, int s) {
    if (s < 0 || s >= count) return 0;
    return start_sequence(sequence(table, count, s), s);
}

int animation_player::tick(const animation *table, int count) {
    return tick_sequence(sequence(table, count, slot));
}

int animation_player::tick(animation *const *table, int count) {
    return tick_sequence(sequence(table, count, slot));
}

int animation_player::start_sequence(const int32_t *seq, int s) {
    slot = s;
    if (!seq || seq[1] == -1) {
        sprite = -1;
        phase = 0;
        position = 1;
        frames_left = -1;
        return 0;
    }
    sprite = seq[0];
    position = 1;
    phase = seq[1];
    frames_left = seq[2];
    return frames_left;
}

int animation_player::tick_sequence(const int32_t *seq) {
    // An empty sequence (a block with no pair) was never started: it has nothing to step to.
    if (!seq || seq[1] == -1) return 1;
    // A duration of INT32_MIN from a block is shown for one frame, as every duration below 2.
    if (frames_left > INT32_MIN) frames_left -= 1;
    if (frames_left > 0) return 0;
    if (seq[position + 2] == -1) {
        frames_left = -1;
        return 1;
    }
    position += 2;
    phase = seq[position];
    frames_left = seq[position + 1];
    return 0;
}

int animation_player::progress(const animation *table, int count) const {
    const int32_t *seq = sequence(table, count, slot);
    if (!seq || seq[1] == -1) return 0;
    // a pair of duration 0 or below is shown for one frame; count it as 1 here
    const int duration = seq[position + 1] > 0 ? seq[position + 1] : 1;
    // in 64 bits: a duration from the file may be large enough to overflow frames_left * 1024
    return int(1024 - (int64_t(frames_left) * 1024) / duration);
}
