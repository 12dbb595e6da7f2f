// The settings record: difficulty, sound, display, detail bits, cheat bits and the eight key
// bindings, with config.txt read at start-up and written at shutdown, the display names of the
// bindings' keys and the cheat codes typed into the main menu's code entry box.
#pragma once

#include <cstdint>

constexpr int binding_count = 8;
constexpr int binding_name_size = 20;
constexpr int key_index_count = 60;      // key_index 0..59, the platform-neutral key codes
constexpr int key_name_buffer_size = 14; // longest display name "RIGHT BRACKET" and its zero
constexpr int difficulty_count = 5;
constexpr int resolution_count = 4;
constexpr int max_volume = 256; // the main mixer volume runs 0..256

// Binding numbers, in config.txt and bindings-screen order.
enum binding_number {
    binding_left,
    binding_right,
    binding_up,
    binding_down,
    binding_fire,
    binding_pause,
    binding_hud,
    binding_boss
};

// detail_flags bits (the "particles" line of config.txt).
constexpr int detail_smoke = 1, detail_flames = 2, detail_debris = 4, detail_shockwave = 8,
              detail_projectiles = 16;

// cheat_flags bits; all are cleared when a game ends and never stored.
constexpr int cheat_no_life_lost = 1, cheat_no_body_damage = 2, cheat_enemies_hold_fire = 4,
              cheat_one_hit_kills = 8;

struct key_binding {
    char name[binding_name_size]; // shown on the key bindings screen
    int key;                      // key_index 0..59; config.txt cannot set one outside the table
    int platform_key;             // filled by the platform's refresh_binding_keys
};

// The resolution factor of each resolution index 0..3 (400x300 .. 800x600).
extern const double resolution_scales[resolution_count];

struct options {
    int difficulty = 1;                                          // 0 beginner .. 4 hard
    int multipliers[difficulty_count] = {56, 96, 136, 176, 216}; // 1/256 units, by difficulty
    int mix_freq = 44100;
    int mix_quality = 1; // 0 8-bit, 1 16-bit
    int stereo = 1;
    int swap_stereo = 0;
    int volume = max_volume; // main mixer volume 0..256, 256 full
    int resolution = 3;
    int smooth_scroll = 1;
    int full_screen = 1;
    int hardware_render = 1;
    int cheat_flags = 0;
    key_binding bindings[binding_count];
    int detail_flags = detail_smoke | detail_flames | detail_debris | detail_shockwave | detail_projectiles;

    options();

    // Reads config.txt when it can be opened; sets *scale from a resolution line (scale may be
    // null); always ends with refresh_binding_keys. Returns 1 when the file was read to its end,
    // 0 when it was missing or the reading stopped early (what was read before stays); in the
    // second case one line saying where and why is appended to *error (error may be null). A
    // volume outside 0..256 or a key outside 0..59 is ignored like an unknown value word.
    int load_config(const char *path, double *scale, char **error = nullptr);
    // Writes every stored field, whole or not at all (core/replacing_file.h): 1 when the file
    // holds them, else 0 with "Can not save PATH: REASON" appended to *error (error may be
    // null) and the old file as it was. A volume or key out of range is written in range.
    int save_config(const char *path, char **error) const;
    // Display name of binding's key into buffer (at least key_name_buffer_size bytes); "" for
    // a key outside 0..59 or a binding number outside 0..7.
    void binding_key_name(char *buffer, int binding) const;
    // Compares typed text with the cheat codes and changes cheat_flags.
    void apply_cheat_code(const char *text);

    // The multiplier of the current difficulty (1/256 units): scales enemy health, kill points
    // and the recharge of enemy weapons.
    int multiplier() const {
        const int d = difficulty < 0 ? 0 : difficulty >= difficulty_count ? difficulty_count - 1 : difficulty;
        return multipliers[d];
    }
    // What a kill worth `points` adds to the score: (points x multiplier) >> 8, and nothing while
    // any cheat flag is set.
    int kill_points(int points) const {
        if (cheat_flags) return 0;
        return int((int64_t(points) * multiplier()) >> 8);
    }
};

// The display name of one key_index ("" outside 0..59).
const char *key_index_name(int key);
