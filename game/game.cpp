// The game object's set-up and tear-down: pools, renderer, sound, content lists, the pack load
// and the screenshot writer.
#include "game/game.h"

#include "core/bitmap.h"
#include "core/object_pool.h"
#include "core/pack_istream.h"
#include "core/ptrlist.h"
#include "game/attack_wave.h"
#include "game/bigboss.h"
#include "game/bonus.h"
#include "game/charset.h"
#include "game/enemy.h"
#include "game/explosion.h"
#include "game/game_sound.h"
#include "game/level.h"
#include "game/particle.h"
#include "game/path.h"
#include "game/sprite.h"
#include "game/weapon.h"
#include "render/opengl_screen.h"
#include "render/screen.h"
#include "render/software_screen.h"
#include "sound/sound_engine.h"
#include "sound/sound_mixer.h"
#include "sound/sound_sample.h"

#include <cstdio>
#include <cstring>

int setup_pools() {
    int ok = 1;
    ok &= debris_pool.init(int(sizeof(debris)), debris_slots);
    ok &= particle_pool.init(int(sizeof(particle)), particle_slots);
    ok &= projectile_pool.init(int(sizeof(projectile)), projectile_slots);
    ok &= enemy_pool.init(int(sizeof(enemy)), enemy_slots);
    ok &= explosion_pool.init(int(sizeof(particle_explosion)), explosion_slots);
    ok &= bonus_pool.init(int(sizeof(bonus)), bonus_slots);
    return ok;
}

template <class T> static T **empty_list() {
    return new T *[1]();
}

// Deletes every record of a list through its destructor, then the list array itself.
template <class T> static void delete_list(T **&list) {
    if (!list) return;
    for (int i = 0; list[i]; ++i) delete list[i];
    delete[] list;
    list = nullptr;
}

game::game()
    : sprites(nullptr), font(new charset), sounds(nullptr), music(nullptr), weapon_types(nullptr),
      enemy_types(nullptr), bigboss_part_types(nullptr), bigboss_types(nullptr), wave_types(nullptr),
      bonus_types(nullptr), particle_types(nullptr), debris_types(nullptr), levels(nullptr),
      sound(new sound_engine) {
    init_game_data();
    // A valid renderer object before start-up makes the real one.
    current_screen = new software_screen;
}

game::~game() {
    free_game_data();
    delete[] program_folder;
    program_folder = nullptr;
    delete_screen();
    game_pack.close();
    delete sound;
    delete font;
}

int game::screen_width() const {
    return current_screen ? current_screen->frame.width : 0;
}
int game::screen_height() const {
    return current_screen ? current_screen->frame.height : 0;
}

int game::create_screen(uint32_t *pixels) {
    const int w = int(design_width * scale), h = int(design_height * scale);
    tile_size = int(design_tile_size * scale);
    // A caller that skipped delete_screen would leak the old renderer; it goes first.
    delete_screen();
    if (options.hardware_render) {
        opengl_screen *gl = new opengl_screen;
        gl->init(w, h);
        if (gl->context_found())
            current_screen = gl;
        else
            delete gl; // no GL context is current: the software renderer draws instead
    }
    int made = 1;
    if (!current_screen) {
        software_screen *drawn = new software_screen;
        if (pixels) {
            drawn->frame.release();
            drawn->frame.wrap(pixels, w, h);
        } else {
            drawn->init(w, h);
        }
        current_screen = drawn;
        made = drawn->frame.pixels != nullptr;
    }
    scroll.init(*current_screen, tile_size, scale);
    return made;
}

void game::delete_screen() {
    delete current_screen;
    current_screen = nullptr;
}

int game::load_game_file(const char *path, char **error) {
    game_pack.open(path ? path : "");
    pack_istream in(&game_pack);
    in.open("gamefile.txt"); // a pack that cannot be opened gives a stream that reads nothing
    const int result = load_game_data(in, error);
    in.close();
    game_pack.close();
    return result;
}

void game::setup_sound() {
    const uint32_t format = (options.stereo ? sample_stereo : sample_mono) |
                            (options.mix_quality == 1 ? sample_16bit : sample_8bit);
    sound->mixer.stop_all();
    sound->stop_music();
    if (!sound->init(16, options.mix_freq, format, options.mix_freq)) {
        std::printf("Sound engine could not be initialized...\n");
        std::printf("Running in silence...\n");
    }
    sound->swap_stereo = options.swap_stereo;
    title_music_pending = 1;
}

void game::init_game_data() {
    sprites = empty_list<sprite>();
    sounds = empty_list<game_sound>();
    music = empty_list<game_music>();
    weapon_types = empty_list<weapon_type>();
    enemy_types = empty_list<enemy_type>();
    bigboss_part_types = empty_list<bigboss_part_type>();
    bigboss_types = empty_list<bigboss_type>();
    wave_types = empty_list<attack_wave_type>();
    bonus_types = empty_list<bonus_type>();
    particle_types = empty_list<particle_type>();
    debris_types = empty_list<debris_type>();
    levels = empty_list<level>();
    // free_game_data has emptied the tables; the constructor's are empty already.
    bonuses = {};
    enemies = {};
    projectiles = {};
    particles = {};
    debris_pieces = {};
    explosions = {};
    bosses = {};
    for (int &role : music_roles) role = -1;
    hud.owner = &player;
    current_level = 0;
    scroll_position = 0;
    scroll_speed = int(256 * scale);
    boss_present = 0;
    title_music_pending = 1;
}

void game::free_game_data() {
    // Nothing may keep playing a sample that is about to go.
    if (sound) {
        sound->mixer.stop_all();
        sound->stop_music();
    }
    // The world first: its objects refer to the content by index only, but a live projectile's
    // trail and every enemy's weapons go back with it.
    clear_world();
    // Each record frees what it owns in its destructor: a sprite its phase bitmaps, a weapon
    // type its projectile templates (back to their pools), an attack wave type its path and
    // formation, bonus and particle types their animation, a level its waves, generators and
    // tiles.
    delete_list(sprites);
    delete_list(sounds);
    delete_list(music);
    delete_list(weapon_types);
    delete_list(enemy_types);
    delete_list(bigboss_part_types);
    delete_list(bigboss_types);
    delete_list(wave_types);
    delete_list(bonus_types);
    delete_list(particle_types);
    delete_list(debris_types);
    delete_list(levels);
}

int game::save_screenshot(const char *path) {
    if (!path || !current_screen) return 0;
    const bitmap &frame = current_screen->frame;
    const int w = frame.width, h = frame.height;
    // Only a raw frame can be written; the OpenGL renderer keeps no pixels here.
    if (!frame.pixels || frame.runs || w <= 0 || h <= 0) return 0;
    FILE *file = std::fopen(path, "wb");
    if (!file) return 0;
    const uint32_t data_size = uint32_t(w) * uint32_t(h) * 3;
    unsigned char header[54] = {};
    auto put32 = [&](int at, uint32_t v) {
        for (int b = 0; b < 4; ++b) header[at + b] = static_cast<unsigned char>(v >> (8 * b));
    };
    header[0] = 'B';
    header[1] = 'M';
    put32(2, 54 + data_size); // the whole file's size
    put32(10, 54);
    put32(14, 40);
    put32(18, uint32_t(w));
    put32(22, uint32_t(h));
    header[26] = 1;
    header[28] = 24;
    bool ok = std::fwrite(header, 1, sizeof header, file) == sizeof header;
    unsigned char *row = new unsigned char[size_t(w) * 3];
    for (int y = h - 1; y >= 0 && ok; --y) {
        const uint32_t *pixels = frame.pixels + size_t(y) * size_t(w);
        for (int x = 0; x < w; ++x) {
            row[3 * x] = static_cast<unsigned char>(pixels[x]);
            row[3 * x + 1] = static_cast<unsigned char>(pixels[x] >> 8);
            row[3 * x + 2] = static_cast<unsigned char>(pixels[x] >> 16);
        }
        ok = std::fwrite(row, 1, size_t(w) * 3, file) == size_t(w) * 3;
    }
    delete[] row;
    if (std::fclose(file) != 0) ok = false;
    return ok ? 1 : 0;
}

void game::play_music_role(int role) {
    if (role < 0 || role >= music_role_count) return;
    const int index = music_roles[role];
    if (index < 0 || !music || index >= ptrlist_length(music)) return;
    sound->play_music(&music[index]->module);
}
