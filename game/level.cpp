// Level and tile blocks, and the per-frame level step that releases attack waves and runs the
// bonus generators.
#include "game/level.h"

#include "core/error_text.h"
#include "core/numeric.h"
#include "core/pack_istream.h"
#include "core/ptrlist.h"
#include "game/attack_wave.h"
#include "game/bonus.h"
#include "game/game.h"

#include <cstring>
#include <new>

namespace {

// Parses level blocks into objects the level owns, then drives them frame by frame. level::load
// reads keywords and hands nested blocks to tiles::load or to a new wave or generator, which
// consume the same stream up to their own end. The wave and generator lists end in a null pointer,
// which every loop here relies on. Once loaded, the update methods compare the scroll position
// with the waves' triggers and step the generators.
constexpr int tile_growth = 256; // numbers (64 tiles) the gathering buffer grows by

// Both tests are needed: a last word that touches the end of the stream still has text and must be
// handled before the end is reported.
bool at_end(const char *word, const pack_istream &in) {
    return word[0] == 0 && in.eof();
}

} // namespace

tiles::~tiles() {
    clear();
}

// Leaves a null array and a zero count, so it can run again on an empty list, as load and the
// destructor do.
void tiles::clear() {
    delete[] entries;
    entries = nullptr;
    number_count = 0;
}

int tiles::load(game &g, pack_istream &in, char **error) {
    clear();
    // Gathered in a buffer that grows by 64 tiles, then copied into an array of their size.
    tile_entry *buffer = nullptr;
    int capacity = 0, n = 0;
    char word[token_buffer_size];
    int ok = 1;
    for (;;) {
        read_token(word, in);
        if (at_end(word, in)) {
            ok = append_error(error, "gamefile.txt ends inside start_tiles.\n");
            break;
        }
        if (std::strcmp(word, "end_tiles") == 0) break;
        // Unknown words are skipped one at a time until a known one turns up.
        if (std::strcmp(word, "tile") != 0) continue;
        tile_entry t{0, 0, 0, 0};
        in >> t.x >> t.y >> word >> t.frame;
        t.sprite = g.find_sprite(word, error);
        if (t.sprite < 0) {
            ok = 0;
            break;
        }
        // Capacity counts tiles, not numbers: it goes 0, 64, 128, so the 65th tile copies 64
        // entries into a buffer of 128.
        if (n == capacity) {
            tile_entry *grown = new (std::nothrow) tile_entry[capacity + tile_growth / 4];
            if (!grown) {
                ok = append_error(error, "Out of memory for %d tiles.\n", n + 1);
                break;
            }
            if (n) std::memcpy(grown, buffer, sizeof(tile_entry) * n);
            delete[] buffer;
            buffer = grown;
            capacity += tile_growth / 4;
        }
        buffer[n++] = t;
    }
    if (ok && n > 0) {
        entries = new (std::nothrow) tile_entry[n];
        if (entries) {
            std::memcpy(entries, buffer, sizeof(tile_entry) * n);
            // Counts single numbers, four to a tile: 3 tiles give 12.
            number_count = 4 * n;
        } else {
            ok = append_error(error, "Out of memory for %d tiles.\n", n);
        }
    }
    // Failures leave the loop by break rather than return, so the buffer is freed on every path;
    // the list then stays empty, as cleared at the start.
    delete[] buffer;
    return ok;
}

// Each list starts as one null pointer, an empty list that the loops can walk at once.
level::level() : attack_waves(new attack_wave *[1]()), bonus_generators(new bonus_generator *[1]()) {}

level::~level() {
    for (int i = 0; attack_waves[i]; i++) delete attack_waves[i];
    for (int i = 0; bonus_generators[i]; i++) delete bonus_generators[i];
    delete[] attack_waves;
    delete[] bonus_generators;
}

int level::load(game &g, pack_istream &in, char **error) {
    char word[token_buffer_size];
    for (;;) {
        read_token(word, in);
        if (at_end(word, in)) return append_error(error, "gamefile.txt ends inside start_level.\n");
        if (std::strcmp(word, "end_level") == 0) return 1;
        if (std::strcmp(word, "sound") == 0) {
            in >> word;
            sound = g.find_sound(word, error);
            if (sound < 0) return 0;
        } else if (std::strcmp(word, "music") == 0) {
            in >> word;
            music = g.find_music(word, error);
            if (music < 0) return 0;
        } else if (std::strcmp(word, "start_attack_wave") == 0) {
            attack_wave *w = new attack_wave;
            const int slot = ptrlist_append_index(attack_waves);
            // Stored before loading, so that a wave whose load fails is still freed by the
            // destructor.
            attack_waves[slot] = w;
            if (!w->load(g, in, error)) return append_error(error, "Attack wave load failed.\n");
        } else if (std::strcmp(word, "start_bonus_generator") == 0) {
            bonus_generator *b = new bonus_generator;
            const int slot = ptrlist_append_index(bonus_generators);
            bonus_generators[slot] = b;
            if (!b->load(g, in, error)) return append_error(error, "Bonus generator load failed.\n");
        } else if (std::strcmp(word, "start_tiles") == 0) {
            // A second tile block replaces the first, since tiles::load clears the list, whereas
            // waves and generators accumulate.
            if (!tiles.load(g, in, error))
                return append_error(error, "Can not load tiled background for level.\n");
        } else if (std::strcmp(word, "background") == 0) {
            in >> word;
            background = g.find_sprite(word, error);
            if (background < 0) return 0;
        } else if (std::strcmp(word, "length") == 0) {
            int n = 0;
            in >> n;
            const int32_t scaled = saturate_int32(n * g.scale);
            // Only the upper end is capped; a zero or negative length is kept and progress_percent
            // reports it as 100.
            length = scaled > max_level_length ? max_level_length : scaled;
        }
    }
}

int level::progress_percent(int scroll) const {
    // A length that scaled below one pixel has no progress to show: the level is over at once.
    if (length < 1) return 100;
    // With length 500, a scroll of 64000 is pixel 250 and gives 50. The result is not capped:
    // pixel 600 gives 120.
    return int(int64_t(scroll >> 8) * 100 / length);
}

void level::update_waves(game &g) {
    const int p = g.scroll_position >> 8;
    for (int i = 0; attack_waves[i]; i++) {
        attack_wave &w = *attack_waves[i];
        if (w.state & wave_done) continue;
        w.release_step(g);
        // Tested after release_step, so a wave triggered now gets its next release step in a later
        // frame. Comparing with <= still fires a trigger at 100 when the scroll jumps from 99 to
        // 102.
        if ((w.state & wave_waiting) && w.trigger_position <= p) w.trigger(g);
    }
}

void level::update_bonus_generators(game &g) {
    for (int i = 0; bonus_generators[i]; i++) bonus_generators[i]->update(g);
}

void level::reset(game &g) {
    for (int i = 0; attack_waves[i]; i++) attack_waves[i]->reset();
    for (int i = 0; bonus_generators[i]; i++) bonus_generators[i]->reset(g);
}
