// Attack waves: the wave type (a path or a formation, the enemy type, an optional boss) read from
// a start_wave_type block, and the attack wave of a level that triggers it at a scroll position.
#pragma once

#include "game/content_name.h"

#include <cstdint>

struct game;
struct enemy;
struct path;
class pack_istream;

constexpr int wave_waiting = 1;
constexpr int wave_releasing = 2;
constexpr int wave_done = 4;
constexpr int wave_formation_size = -1; // enemy size of a formation type
// Positions of one formation: far more than the enemy table holds, and a bound on what a size
// read from a file may allocate.
constexpr int max_formation_positions = 4096;

struct attack_wave_type {
    path *route = nullptr;        // owned, or none
    int32_t *formation = nullptr; // owned (x, y) pairs, 24.8, scaled
    int32_t formation_size = 0;   // positions
    int32_t enemy_type = 0;
    int32_t bigboss_type = -1;
    int32_t enemy_size = 8;         // enemies released along the path; -1 marks a formation
    int32_t startup_frequency = 50; // frames between two released enemies
    int32_t shutdown_age = 0;       // age at which an enemy leaves; the path's sample count
    int32_t speed = 0;              // formation speed, 24.8 per frame, scaled
    char name[content_name_size] = {};

    attack_wave_type() = default;
    ~attack_wave_type();
    // The block after `start_wave_type` up to `end_wave_type`; 1, or 0 after a message. A path
    // must have a shutdown age of 1 or more (unless the type brings a boss); a formation must
    // give its size before its positions (those not given stay 0, 0).
    int load(game &g, pack_istream &in, char **error);
    // A new enemy of this type's enemy type from the enemy pool, started and armed, with its
    // health; none when the pool is empty. The caller places it and adds it to the world.
    ::enemy *create_enemy(game &g);
    attack_wave_type(const attack_wave_type &) = delete;
    attack_wave_type &operator=(const attack_wave_type &) = delete;
};

struct attack_wave {
    int32_t trigger_position = 0; // pixels, scaled
    int32_t type = 0;             // attack wave type index
    int32_t state = wave_waiting;
    int32_t released = 0;
    int32_t countdown = 0;
    int32_t start_x = 0, start_y = 0; // 24.8 world position

    // The block after `start_attack_wave` up to `end_attack_wave`; 1, or 0 after a message.
    int load(game &g, pack_istream &in, char **error);
    // The scroll has reached the trigger position of a waiting wave.
    void trigger(game &g);
    // Each frame while releasing: the next enemy when its countdown runs out.
    void release_step(game &g);
    void reset() { state = wave_waiting; }
};
