// Animations: a sequence of (phase, duration) pairs over one sprite, and the player that steps
// through one animation of its owner's table frame by frame.
#pragma once

#include <cstdint>

struct sprite;
class pack_istream;

constexpr int max_animation_length = 1 << 20; // pairs (memory bound)

struct animation {
    // data[0] the sprite index, then phase and duration pairs, then the phase -1; or none.
    int32_t *data = nullptr;

    animation() = default;
    ~animation() { delete[] data; }
    animation(const animation &) = delete;
    animation &operator=(const animation &) = delete;

    // Reads one block after `start_animation` up to `end_animation`, looking sprite names up in
    // the null-terminated sprite list; 1, or 0 after appending a message.
    int load(sprite *const *sprites, pack_istream &in, char **error);
    int total_length() const; // sum of the durations, 0 for none
};

// `start_animation` n of a block whose owner keeps a table of count owned animation pointers:
// slot n read from the block after it, replacing an earlier one. A slot outside the table is
// refused before anything is read into it, with "Animation slot %d is outside 0..%d for %s %s.\n"
// (kind and name of the owner). 1, or 0 after a message.
int load_animation_slot(animation **table, int count, sprite *const *sprites, pack_istream &in, char **error,
                        const char *kind, const char *name);

// True when the animation exists and holds at least one (phase, duration) pair.
inline bool has_sequence(const animation *a) {
    return a && a->data && a->data[1] != -1;
}

// True when some pair of the sequence shows a frame that exists: its phase is a loaded phase of
// the animation's sprite in the null-terminated list. An animation whose every phase lies beyond
// its sprite plays, but nothing of it is ever drawn or hit.
bool shows_a_frame(const animation *a, sprite *const *sprites);

struct animation_player {
    int32_t slot = 0;
    int32_t sprite = 0;
    int32_t phase = 0;
    int32_t position = 1;    // index in the animation array of the current phase number
    int32_t frames_left = 1; // frames until the next pair; -1 once the sequence has ended

    // table is the owner's animation table of count entries. A slot outside it leaves the player
    // as it is (start returns 0, tick 1). A slot whose animation holds no sequence (none loaded,
    // no table, or length 0) is started as one that has already ended with nothing to show: the
    // slot is taken, the sprite is -1 (no frame: nothing is drawn or hit), start returns 0 and
    // tick 1, so its owner moves on as at the end of any animation.
    int start(const animation *table, int count, int slot);
    int tick(const animation *table, int count);
    int progress(const animation *table, int count) const; // 0..1024 of the current pair shown
    // The same over a table of count animation pointers (owned by types that load only some
    // slots); a null entry counts as an animation without a sequence.
    int start(animation *const *table, int count, int slot);
    int tick(animation *const *table, int count);

    template <int N> int start(const animation (&table)[N], int s) { return start(table, N, s); }
    template <int N> int tick(const animation (&table)[N]) { return tick(table, N); }
    template <int N> int progress(const animation (&table)[N]) const { return progress(table, N); }

  private:
    int start_sequence(const int32_t *seq, int slot);
    int tick_sequence(const int32_t *seq);
};
