// The master loader: reads gamefile.txt from its start_game_data word to its end_game_data word
// and hands each block to its content type's loader through one table, plus the name lookups
// that every block loader uses.
//
// A content type plugs in with one row of content_blocks (start word, loader, failure line,
// progress redraw) and its own file pair. Its loader has the one signature
//     int T::load(game &g, pack_istream &in, char **error);
// is called right after the start word, reads up to and including its own end word, and returns
// 1, or 0 after appending its messages. list_row makes a new record at the end of one of the
// game's lists first; member_row reads into a record of the game object.
#include "game/game.h"

#include "core/error_text.h"
#include "core/pack_istream.h"
#include "core/ptrlist.h"
#include "game/attack_wave.h"
#include "game/bigboss.h"
#include "game/bonus.h"
#include "game/charset.h"
#include "game/content_name.h"
#include "game/enemy.h"
#include "game/explosion.h"
#include "game/game_sound.h"
#include "game/level.h"
#include "game/weapon.h"
#include "game/particle.h"
#include "game/platform.h"
#include "game/sprite.h"

#include <cstring>

namespace {

using block_loader = int (*)(game &g, pack_istream &in, char **error);

struct content_block {
    const char *start_word;
    block_loader load;
    const char *failure_line; // appended when the loader fails; null: its own messages suffice
    int redraw;               // present_now after the block has loaded (the progress bar)
};

template <class T> using record_loader = int (T::*)(game &g, pack_istream &in, char **error);

// A new record with its kind's defaults at the end of a list of the game, then its block. A
// record whose block fails stays in the list until the next free_game_data.
template <class T, T **game::*list, record_loader<T> load>
int list_row(game &g, pack_istream &in, char **error) {
    T **&records = g.*list;
    const int n = ptrlist_length(records);
    ptrlist_append(records);
    records[n] = new T;
    return (records[n]->*load)(g, in, error);
}

// A block read into the one record of its kind in the game object; a second block of the same
// kind reads into it again.
template <class T, T game::*member, record_loader<T> load>
int member_row(game &g, pack_istream &in, char **error) {
    return ((g.*member).*load)(g, in, error);
}

int charset_row(game &g, pack_istream &in, char **error) {
    return g.font->load(g, g.game_pack, in, error);
}

const char *const music_role_words[music_role_count] = {"main_title", "lose", "victory"};

// `music` role name: the music entry, which a start_music block above must define, for a role.
int music_line(game &g, pack_istream &in, char **error) {
    char word[token_buffer_size];
    in >> word;
    int role = -1;
    for (int r = 0; r < music_role_count; ++r)
        if (std::strcmp(word, music_role_words[r]) == 0) role = r;
    if (role < 0) return append_error(error, "Invalid music type: %s.\n", word);
    in >> word;
    const int index = g.find_music(word, error);
    if (index < 0) return 0;
    g.music_roles[role] = index;
    return 1;
}

// The blocks of gamefile.txt, compared with each word in this order.
const content_block content_blocks[] = {
    {"start_sprite", list_row<sprite, &game::sprites, &sprite::load>, "Sprite load failed.\n", 1},
    {"start_sound", list_row<game_sound, &game::sounds, &game_sound::load>, "Sound sample load failed.\n", 1},
    {"start_music", list_row<game_music, &game::music, &game_music::load>, "Game music load failed.\n", 1},
    {"start_particle_type", list_row<particle_type, &game::particle_types, &particle_type::load>,
     "Particle type load failed.\n", 0},
    {"start_debris_type", list_row<debris_type, &game::debris_types, &debris_type::load>,
     "Debris type load failed.\n", 0},
    {"start_weapon_type", list_row<weapon_type, &game::weapon_types, &weapon_type::load>,
     "Weapon type load failed.\n", 0},
    {"start_enemy_type", list_row<enemy_type, &game::enemy_types, &enemy_type::load>,
     "Enemy type load failed.\n", 0},
    {"start_bigboss_part_type",
     list_row<bigboss_part_type, &game::bigboss_part_types, &bigboss_part_type::load>,
     "Bigboss part type load failed.\n", 0},
    {"start_bigboss_type", list_row<bigboss_type, &game::bigboss_types, &bigboss_type::load>,
     "Bigboss type load failed.\n", 0},
    {"start_bonus_type", list_row<bonus_type, &game::bonus_types, &bonus_type::load>,
     "Bonus type load failed.\n", 0},
    {"start_wave_type", list_row<attack_wave_type, &game::wave_types, &attack_wave_type::load>,
     "Attack wave type load failed.\n", 0},
    {"start_level", list_row<level, &game::levels, &level::load>, "Level load failed.\n", 0},
    {"start_player", member_row<::player, &game::player, &player::load>, "Player data load failed.\n", 0},
    {"music", music_line, nullptr, 0},
    {"start_charset", charset_row, "Could not load character set.\n", 0},
    {"start_hud", member_row<hud, &game::hud, &hud::load>, "Hud load failed.\n", 0},
};

// The first record of a list whose name is name; -1 after appending message.
template <class T> int find_named(T *const *list, const char *name, const char *message, char **error) {
    for (int i = 0; list && list[i]; ++i)
        if (names_record(list[i]->name, name)) return i;
    append_error(error, message, name);
    return -1;
}

// A word over the readers' bound (cut where it was read) is an error of the member: one line
// naming its start, then the line of the block it stood in (none outside a block).
int long_word_error(pack_istream &in, const char *failure_line, char **error) {
    append_error(error, "Word of more than 1023 characters in gamefile.txt: %s...\n", in.long_word());
    in.clear_long_word();
    return failure_line ? append_error_text(error, failure_line) : 0;
}

} // namespace

int game::find_sprite(const char *name, char **error) const {
    return find_sprite_index(sprites, name, error);
}

int game::find_sound(const char *name, char **error) const {
    return find_named(sounds, name, "Unknown sound name: %s\n", error);
}

int game::find_music(const char *name, char **error) const {
    return find_named(music, name, "Unknown music name: %s\n", error);
}

int game::find_particle_type(const char *name, char **error) const {
    return find_named(particle_types, name, "Unknown particle name: %s\n", error);
}

int game::find_debris_type(const char *name, char **error) const {
    return find_named(debris_types, name, "Unknown debris name: %s\n", error);
}

int game::load_game_data(pack_istream &in, char **error) {
    free_game_data();
    init_game_data();

    // Words before start_game_data are skipped one by one, without the comment rule.
    char word[token_buffer_size] = "";
    while (std::strcmp(word, "start_game_data") != 0) {
        in >> word;
        if (in.long_word()) return long_word_error(in, nullptr, error);
        if (in.eof() && std::strcmp(word, "start_game_data") != 0)
            return append_error(error, "No start_game_data token found.\n");
    }
    for (;;) {
        read_token(word, in);
        if (in.long_word()) return long_word_error(in, nullptr, error);
        if (std::strcmp(word, "end_game_data") == 0) return 1;
        if (word[0] == 0 && in.eof()) return append_error(error, "gamefile.txt ends before end_game_data.\n");

        // Any other word is passed over.
        for (const content_block &row : content_blocks) {
            if (std::strcmp(word, row.start_word) != 0) continue;
            const int loaded = row.load(*this, in, error);
            if (in.long_word()) return long_word_error(in, row.failure_line, error);
            if (!loaded) return row.failure_line ? append_error_text(error, row.failure_line) : 0;
            if (row.redraw) present_now();
            break;
        }
    }
}
