// Attack waves: the `start_wave_type` block (a path or a formation, the enemy type, an optional
// boss) and the `start_attack_wave` block of a level; making an enemy for a wave, and the wave's
// states: waiting until the scroll reaches its trigger position, then releasing one enemy along
// its path every startup frequency frames, or done at once after placing a formation or a boss.
#include "game/attack_wave.h"

#include "core/error_text.h"
#include "core/numeric.h"
#include "core/pack_istream.h"
#include "core/ptrlist.h"
#include "game/bigboss.h"
#include "game/enemy.h"
#include "game/game.h"
#include "game/path.h"

#include <cstring>
#include <new>

namespace {

attack_wave_type *wave_type_at(const game &g, int index) {
    return index >= 0 && index < ptrlist_length(g.wave_types) ? g.wave_types[index] : nullptr;
}

template <class T> int first_named(T *const *list, const char *name) {
    for (int i = 0; list && list[i]; ++i)
        if (names_record(list[i]->name, name)) return i;
    return -1;
}

// The type's path resampled to one sample per frame of an enemy's flight, at the game's scale.
// A shutdown age below 1 leaves the path without samples (the end of the block refuses that).
int resample_route(attack_wave_type &t, const game &g, char **error) {
    if (t.shutdown_age < 1) {
        t.route->clear_samples();
        return 1;
    }
    if (t.shutdown_age > max_path_samples)
        return append_error(error, "Shutdown age %d is more than %d frames for attack wave type %s.\n",
                            t.shutdown_age, max_path_samples, t.name);
    if (!t.route->resample(t.shutdown_age, g.scale))
        return append_error(error, "Ill-defined path for attack wave type %s.\n", t.name);
    return 1;
}

// The lines after `start_formation` up to `end_formation`, read plainly. The size must come
// before the positions, which it makes room for: a position not given stays (0, 0).
int load_formation(attack_wave_type &t, const game &g, pack_istream &in, char **error) {
    char word[token_buffer_size];
    int read = 0;
    for (;;) {
        in >> word;
        if (std::strcmp(word, "end_formation") == 0) break;
        if (word[0] == 0 && in.eof()) return 1; // the block's end-of-file test reports it
        if (std::strcmp(word, "size") == 0) {
            int n = 0;
            in >> n;
            if (t.formation_size != 0)
                return append_error(error, "Multiple definition of formation size in attack wave type %s.\n",
                                    t.name);
            if (n < 0 || n > max_formation_positions)
                return append_error(error, "Formation size %d is outside 0..%d in attack wave type %s.\n", n,
                                    max_formation_positions, t.name);
            int32_t *room = new (std::nothrow) int32_t[size_t(n) * 2]();
            if (!room)
                return append_error(error, "Out of memory for the formation of attack wave type %s.\n",
                                    t.name);
            delete[] t.formation;
            t.formation = room;
            t.formation_size = n;
        } else if (std::strcmp(word, "position") == 0) {
            int x = 0, y = 0;
            in >> x >> y;
            if (!t.formation)
                return append_error(error, "Formation position before its size in attack wave type %s.\n",
                                    t.name);
            if (read >= t.formation_size)
                return append_error(error, "Too many formation positions in attack wave type %s.\n", t.name);
            t.formation[2 * read] = saturate_int32(double(x) * 256 * g.scale);
            t.formation[2 * read + 1] = saturate_int32(double(y) * 256 * g.scale);
            read += 1;
        }
    }
    if (!t.formation)
        return append_error(error, "Formation without a size in attack wave type %s.\n", t.name);
    return 1;
}

// What the enemies of a finished block could not follow: a path without samples. Boss waves
// release no enemies and need none. A type with neither path nor formation loads: its enemies
// move as a formation's do, by its speed from where they are released.
int check_complete(const attack_wave_type &t, char **error) {
    if (t.bigboss_type >= 0) return 1;
    if (t.route && t.route->sample_count < 1)
        return append_error(error, "Shutdown age %d is below 1 for the path of attack wave type %s.\n",
                            t.shutdown_age, t.name);
    return 1;
}

} // namespace

attack_wave_type::~attack_wave_type() {
    delete route;
    delete[] formation;
}

int attack_wave_type::load(game &g, pack_istream &in, char **error) {
    char word[token_buffer_size];
    for (;;) {
        read_token(word, in);
        if (std::strcmp(word, "end_wave_type") == 0) return check_complete(*this, error);
        if (std::strcmp(word, "start_path") == 0) {
            if (route)
                return append_error(
                    error, "A path or formation is already defined for attack wave type %s.\n", name);
            route = new path;
            if (!route->load(g, in))
                return append_error(error, "Ill-defined path for attack wave type %s.\n", name);
            if (shutdown_age != 0 && !resample_route(*this, g, error)) return 0;
        } else if (std::strcmp(word, "bigboss_type") == 0) {
            in >> word;
            const int found = first_named(g.bigboss_types, word);
            if (found >= 0)
                bigboss_type = found;
            else if (bigboss_type < 0)
                return append_error(error, "Invalid bigboss name for attack wave type %s.\n", name);
        } else if (std::strcmp(word, "start_formation") == 0) {
            if (route)
                return append_error(
                    error, "A path or formation is already defined for attack wave type %s.\n", name);
            enemy_size = wave_formation_size;
            if (!load_formation(*this, g, in, error)) return 0;
        } else if (std::strcmp(word, "enemy_type") == 0) {
            in >> word;
            const int found = first_named(g.enemy_types, word);
            if (found < 0) return append_error(error, "Enemy type not found: %s\n", word);
            enemy_type = found;
        } else if (std::strcmp(word, "name") == 0) {
            in >> name;
        } else if (std::strcmp(word, "enemy_size") == 0) {
            int n = 0;
            in >> n;
            if (enemy_size == wave_formation_size)
                return append_error(error,
                                    "Enemy size definition can not be used in formations."
                                    "Error load attack wave type %s.\n",
                                    name);
            enemy_size = n;
        } else if (std::strcmp(word, "startup_frequency") == 0) {
            in >> startup_frequency;
        } else if (std::strcmp(word, "shutdown_age") == 0) {
            in >> shutdown_age;
            if (route && !resample_route(*this, g, error)) return 0;
        } else if (std::strcmp(word, "speed") == 0) {
            int value = 0;
            in >> value;
            speed = saturate_int32(value * g.scale);
        }
        if (in.eof()) return append_error(error, "Unexpected end of file. Last token readed: %s\n", word);
    }
}

enemy *attack_wave_type::create_enemy(game &g) {
    // An index that names no enemy type (a wave type without `enemy_type` in a pack without
    // enemy types) makes no enemy.
    if (enemy_type < 0 || enemy_type >= ptrlist_length(g.enemy_types)) return nullptr;
    const ::enemy_type &t = *g.enemy_types[enemy_type];
    enemy *e = new enemy;
    if (!e) return nullptr; // the enemy pool is empty
    e->type = enemy_type;
    e->player.start(t.animations, enemy_animation_count, 0);
    e->init_weapons(g);
    e->health = saturate_int32((double(t.strength) * g.options.multiplier()) / 256);
    return e;
}

int attack_wave::load(game &g, pack_istream &in, char **error) {
    // The start position takes the scale in steps of 1/128: value x 2 x trunc(scale x 128) is
    // already 24.8.
    const int64_t k = int64_t(g.scale * 128);
    char word[token_buffer_size];
    for (;;) {
        read_token(word, in);
        if (word[0] == 0 && in.eof())
            return append_error(error, "gamefile.txt ends inside start_attack_wave.\n");
        if (std::strcmp(word, "end_attack_wave") == 0) {
            // Without a `type` line the wave would name wave type 0, which may not exist.
            if (type < 0 || type >= ptrlist_length(g.wave_types))
                return append_error(error, "Attack wave without an attack wave type.\n");
            return 1;
        }
        if (std::strcmp(word, "start_x") == 0) {
            int value = 0;
            in >> value;
            start_x = saturate_int32(double(value) * 2 * k);
        } else if (std::strcmp(word, "start_y") == 0) {
            int value = 0;
            in >> value;
            start_y = saturate_int32(double(value) * 2 * k) & ~255; // a whole pixel
        } else if (std::strcmp(word, "trigger_pos") == 0) {
            int value = 0;
            in >> value;
            trigger_position = saturate_int32(value * g.scale);
        } else if (std::strcmp(word, "type") == 0) {
            in >> word;
            const int found = first_named(g.wave_types, word);
            if (found < 0) return append_error(error, "Invalid attack wave type name: %s\n", word);
            type = found;
        }
    }
}

void attack_wave::trigger(game &g) {
    state &= ~wave_waiting;
    attack_wave_type *t = wave_type_at(g, type);
    if (!t) {
        state |= wave_done;
        return;
    }
    if (t->enemy_size < 1) {
        // A formation: every position filled in this frame, and the wave is over.
        state |= wave_done;
        for (int i = 0; t->formation && i < t->formation_size; ++i) {
            enemy *e = t->create_enemy(g);
            if (!e) continue;
            e->wave_type = type;
            e->x = add_wrapping(start_x, t->formation[2 * i]);
            e->y = add_wrapping(start_y, t->formation[2 * i + 1]);
            g.add_enemy(e);
        }
    } else {
        released = 0;
        countdown = 1;
        state |= wave_releasing;
    }
    if (t->bigboss_type >= 0) {
        // The boss stops the scroll while it lives; its wave releases no path enemies.
        if (bigboss *b = bigboss::create(g, t->bigboss_type, start_x, start_y)) {
            b->type = t->bigboss_type;
            g.add_bigboss(b);
        }
        state |= wave_done;
    }
}

void attack_wave::release_step(game &g) {
    if (!(state & wave_releasing) || (state & wave_done)) return;
    attack_wave_type *t = wave_type_at(g, type);
    if (!t || released >= t->enemy_size) return;
    // A startup frequency of INT32_MIN from a block releases every frame, as any below 2.
    if (countdown > INT32_MIN) countdown -= 1;
    if (countdown >= 1) return;
    countdown = t->startup_frequency;
    released += 1; // counted also when the pool has no enemy to give
    enemy *e = t->create_enemy(g);
    if (!e) return;
    e->wave_type = type;
    e->x = e->offset_x = start_x;
    e->y = e->offset_y = start_y;
    g.add_enemy(e);
}
