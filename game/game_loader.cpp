// The master loader: reads gamefile.txt from start_game_data to end_game_data and hands each
// block to its content type's loader, plus the name lookups every block loader uses.
#include "game/game.h"

#include "core/error_text.h"
#include "core/pack_istream.h"
#include "core/ptrlist.h"
#include "game/charset.h"
#include "game/game_sound.h"
#include "game/platform.h"
#include "game/sprite.h"

#include <cstring>

namespace {

// Blocks of content types this build does not load yet: each is passed over whole, up to its
// end word, so none of its inner words is taken for a keyword of the game data.
const char *const deferred_blocks[][2] = {
    {"start_weapon_type", "end_weapon_type"},
    {"start_enemy_type", "end_enemy_type"},
    {"start_bigboss_part_type", "end_bigboss_part_type"},
    {"start_bigboss_type", "end_bigboss_type"},
    {"start_wave_type", "end_wave_type"},
    {"start_bonus_type", "end_bonus_type"},
    {"start_particle_type", "end_particle_type"},
    {"start_debris_type", "end_debris_type"},
    {"start_level", "end_level"},
    {"start_player", "end_player"},
    {"start_hud", "end_hud"},
};

const char *const music_role_words[music_role_count] = {"main_title", "lose", "victory"};

template <class T> int find_named(T *const *list, const char *name) {
    if (!list) return -1;
    for (int i = 0; list[i]; ++i)
        if (std::strcmp(list[i]->name, name) == 0) return i;
    return -1;
}

// Appends a new record to list and returns it.
template <class T> T *append_record(T **&list) {
    const int index = ptrlist_length(list);
    ptrlist_append(list);
    list[index] = new T;
    return list[index];
}

} // namespace

int game::find_sprite(const char *name, char **error) const {
    return find_sprite_index(sprites, name, error);
}

int game::find_sound(const char *name, char **error) const {
    const int index = find_named(sounds, name);
    if (index < 0) append_error(error, "Unknown sound name: %s\n", name);
    return index;
}

int game::find_music(const char *name, char **error) const {
    const int index = find_named(music, name);
    if (index < 0) append_error(error, "Unknown music name: %s\n", name);
    return index;
}

int game::load_game_data(pack_istream &in, char **error) {
    free_game_data();
    init_game_data();

    char word[token_buffer_size] = "";
    while (std::strcmp(word, "start_game_data") != 0) {
        in >> word;
        if (in.eof() && std::strcmp(word, "start_game_data") != 0)
            return append_error(error, "No start_game_data token found.\n");
    }
    for (;;) {
        read_token(word, in);
        if (std::strcmp(word, "end_game_data") == 0) return 1;
        if (word[0] == 0 && in.eof()) return append_error(error, "gamefile.txt ends before end_game_data.\n");

        if (std::strcmp(word, "start_sprite") == 0) {
            sprite *s = append_record(sprites);
            sprite_load_env env;
            env.pack = &game_pack;
            env.scale = scale;
            env.loaded_bytes = &pack_set.loaded_bytes;
            if (!s->load(env, in, error)) return append_error(error, "Sprite load failed.\n");
            present_now();
        } else if (std::strcmp(word, "start_sound") == 0) {
            game_sound *s = append_record(sounds);
            if (!s->load(*this, in, error)) return append_error(error, "Sound sample load failed.\n");
            present_now();
        } else if (std::strcmp(word, "start_music") == 0) {
            game_music *m = append_record(music);
            if (!m->load(*this, in, error)) return append_error(error, "Game music load failed.\n");
            present_now();
        } else if (std::strcmp(word, "start_charset") == 0) {
            if (!font->load(scale, game_pack, in, error))
                return append_error(error, "Could not load character set.\n");
        } else if (std::strcmp(word, "music") == 0) {
            in >> word;
            int role = -1;
            for (int r = 0; r < music_role_count; ++r)
                if (std::strcmp(word, music_role_words[r]) == 0) role = r;
            if (role < 0) return append_error(error, "Invalid music type: %s.\n", word);
            in >> word;
            const int index = find_music(word, error);
            if (index < 0) return 0;
            music_roles[role] = index;
        } else {
            for (const auto &block : deferred_blocks) {
                if (std::strcmp(word, block[0]) != 0) continue;
                do {
                    read_token(word, in);
                    if (word[0] == 0 && in.eof())
                        return append_error(error, "gamefile.txt ends inside %s.\n", block[0]);
                } while (std::strcmp(word, block[1]) != 0);
                break;
            }
        }
    }
}
