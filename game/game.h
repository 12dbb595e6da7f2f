// The one object that holds the running game: content, options, high scores, the pack set, the
// sound engine, the current renderer, the mode machine and the small state of pause and
// on-screen messages. The platform layer owns the one global instance and reaches it directly;
// every other part of the game receives a reference to it.
//
// Members the platform layer reads or writes directly: options (full_screen, hardware_render,
// bindings), hud.code_text / code_length / bindings_shown / capturing, pack_set.file_names /
// selected / count (or selected_file()), program_folder (a new[] string the game frees),
// scale and tile_size, current_screen, and sound (set_device before setup_sound).
#pragma once

#include "core/packfile.h"
#include "game/held_inputs.h"
#include "game/high_scores.h"
#include "game/hud.h"
#include "game/mode_transition.h"
#include "game/options.h"
#include "game/pack_set.h"
#include "game/player.h"
#include "game/slot_table.h"
#include "render/scroll_layer.h"

#include <cstdint>

class screen;
class sound_engine;
class pack_istream;
struct sprite;
struct charset;
class game_sound;
class game_music;
struct weapon_type;
struct enemy_type;
struct bigboss_part_type;
struct bigboss_type;
struct attack_wave_type;
struct bonus_type;
struct particle_type;
struct debris_type;
struct level;
struct bonus;
struct enemy;
struct projectile;
struct particle;
struct debris;
struct particle_explosion;
struct bigboss;

constexpr int message_size = 128; // on-screen message, at most 127 characters
constexpr int message_ticks = 100;
constexpr int music_role_count = 3;
enum music_role { music_main_title = 0, music_lose = 1, music_victory = 2 };

constexpr int design_width = 800; // every size is given for 800x600 and scaled at load time
constexpr int design_height = 600;
constexpr int design_tile_size = 128;

// The world's slot tables and the pools their elements come from (bosses are not pooled).
constexpr int bonus_slots = 16, enemy_slots = 128, projectile_slots = 256, particle_slots = 512,
              debris_slots = 128, explosion_slots = 128, bigboss_slots = 4;

// Sizes the six global object pools, each element the size of the record it holds; 1 when all
// of them could be sized. Called once by the entry point before anything is loaded.
int setup_pools();

struct game {
    sprite **sprites;      // content lists: null-terminated, owned
    charset *font;         // the game data's charset (start_charset of gamefile.txt), owned
    ::scroll_layer scroll; // the background strip; sized for every new screen
    game_sound **sounds;
    game_music **music;
    int tile_size = design_tile_size; // trunc(128 x scale), set by create_screen
    double scale = 1.0;               // 1.0, 0.8, 0.64 or 0.5, set by options::load_config
    weapon_type **weapon_types;
    enemy_type **enemy_types;
    bigboss_part_type **bigboss_part_types;
    bigboss_type **bigboss_types;
    attack_wave_type **wave_types;
    bonus_type **bonus_types;
    particle_type **particle_types;
    debris_type **debris_types;
    level **levels;
    screen *current_screen = nullptr; // owned; null between delete_screen and create_screen
    sound_engine *sound;              // owned; holds the platform's device by a pointer
    ::player player;
    ::hud hud;
    int current_level = 0;
    int scroll_position = 0; // 8 fraction bits
    mode_transition transition;
    ::options options;
    high_score_table high_scores;
    ::pack_set pack_set;
    char *program_folder = nullptr; // new[], owned
    packfile game_pack;             // open only while load_game_file runs
    int scroll_speed = 256;         // 8 fraction bits per tick
    int boss_present = 0;           // a boss is on the field: the view stands still
    slot_table<::bonus, bonus_slots> bonuses;
    slot_table<::enemy, enemy_slots> enemies;
    slot_table<::projectile, projectile_slots> projectiles;
    slot_table<::particle, particle_slots> particles;
    slot_table<::debris, debris_slots> debris_pieces;
    slot_table<particle_explosion, explosion_slots> explosions;
    slot_table<::bigboss, bigboss_slots> bosses;
    int music_roles[music_role_count]; // music list index per music_role, -1 none
    int title_music_pending = 1;
    int paused = 0;
    held_inputs held; // fire, Return and the button, and which were held over the last change of mode
    char message[message_size] = {};
    int message_timer = 0;

    game();
    ~game();
    game(const game &) = delete;
    game &operator=(const game &) = delete;

    // The renderer for the current options and scale. pixels (may be null) are lent by the
    // display manager: the software screen then draws straight into them and never frees them.
    // With hardware_render on it is the OpenGL renderer, drawing through the GL context the
    // platform made current; when no context is current it is the software screen all the same
    // (the platform then turns OpenGL off and clears the option). The caller deletes the old
    // screen first (while the display's context still holds it); one left over is deleted here
    // rather than leaked. 1 on success.
    int create_screen(uint32_t *pixels);
    void delete_screen();
    // Opens the pack at path and loads its gamefile.txt. 1 on success; else the error text says why.
    int load_game_file(const char *path, char **error);
    // Reads a gamefile.txt stream: frees the old content first. 1 when end_game_data was reached.
    int load_game_data(pack_istream &in, char **error);
    // (Re)starts sound from the options; prints two lines and runs silent when that fails.
    void setup_sound();
    // Empty content lists and world; free_game_data must have run before (except at construction).
    void init_game_data();
    // Frees all content and returns every live world object (the list members then dangle until
    // init_game_data).
    void free_game_data();
    // The current frame as a 24-bit bitmap file; 1 only when created, fully written and closed.
    int save_screenshot(const char *path);

    // Content lookups by name (first whole, case-sensitive match among the records loaded so
    // far): the index, or -1 after appending "Unknown ... name: %s\n".
    int find_sprite(const char *name, char **error) const;
    int find_sound(const char *name, char **error) const;
    int find_music(const char *name, char **error) const;
    int find_particle_type(const char *name, char **error) const;
    int find_debris_type(const char *name, char **error) const;

    // The world's slot tables. An add operation takes the object over: it goes into the lowest
    // free slot, or, when the table is full, back to its pool (a boss: destroyed). A remove
    // operation clears the object's slot and gives it back the same way.
    void add_bonus(::bonus *b);
    void remove_bonus(::bonus *b);
    void add_enemy(::enemy *e); // also gives it a draw key no live enemy has
    void remove_enemy(::enemy *e);
    void kill_all_enemies(); // every enemy whose type is not an npc
    // A kill worth `points`: the score grows by options.kill_points (nothing while a cheat flag
    // is set), saturated.
    void score_kill(int points);
    void add_projectile(::projectile *p);
    void remove_projectile(::projectile *p);
    void remove_homing_projectiles(); // whoever fired them
    void add_particle(::particle *p);
    void remove_particle(::particle *p);
    void add_debris(::debris *d);
    void remove_debris(::debris *d);
    void add_explosion(particle_explosion *e);
    void remove_explosion(particle_explosion *e);
    void add_bigboss(::bigboss *b);    // sets the boss-present flag
    void remove_bigboss(::bigboss *b); // leaves the flag alone
    void set_bigboss_flag(int value) { boss_present = value; }
    int bigboss_present() const; // 1 when any boss slot is used
    void clear_world();          // every live object of every table goes back

    // Modes.
    void enter_mode();      // a fade-out has ended
    void on_fade_in_done(); // a fade-in has ended
    int next_level() const { return current_level + 1; }
    int level_count() const;
    void begin_level(int n);
    // The current level's tiles and the sprite list, as the scroll layer draws them (no tiles
    // when there is no current level).
    scroll_source background_tiles() const;
    level *level_at(int n) const; // null outside the level list
    void play_music_role(int role);

    // The frame: draw, then update (the platform presents in between).
    void render_frame();
    void update_frame();
    void draw_menu_frame();
    void draw_play();
    void draw_enemies_sorted(int mask); // enemies of these type flags, ascending draw key
    void collision_step();
    void draw_message();
    void show_message(const char *text);
    void set_paused(int value);
    int is_paused() const { return paused; }
    void on_back_key();
    void cycle_hud_mode();

    // Input actions, each at most once per tick.
    void on_left();
    void on_right();
    void on_up();
    void on_down();
    void on_fire();
    // The pointer in window pixels, button 1 while the first button is down. A button held over
    // the last change of mode does not click on a screen outside play.
    void on_pointer(int x, int y, int button);
    // The selecting inputs as the frame tick read them, first thing in every tick, fades included.
    void read_held_inputs(int fire_key, int return_key, int button) {
        held.read(fire_key, return_key, button);
    }
    // The fire binding, else Return outside play, as the frame tick read them: the fire action,
    // unless the code entry box is open (it takes Return as a typed key), the button has fired
    // already (on_pointer), or on a screen outside play the key was held over the last change of
    // mode. 1 when the fire action ran.
    int on_fire_keys(int fire_key, int return_key, int button);
    void clear_key_delay() { hud.key_delay = 0; }
    void play_sound_at(int sound_index, int x);
    int player_dying() const { return player.dying(); }
    int screen_width() const;
    int screen_height() const;
};
