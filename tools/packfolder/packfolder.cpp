// packfolder: scripts/make-pack.sh's two looks at an author's pack folder, before and after the
// build.
//
//   packfolder mirror SOURCE MIRROR   the folder the build reads (folder_mirror.h)
//   packfolder game PACK FRAGMENTS    whether the built pack holds a game; FRAGMENTS (the author's
//                                     gamefile.d) is what the message names
//
// Messages are the command's own ("make-pack: SOURCE/art/smoke.svg: can not be read (Permission
// denied)"), control bytes escaped. Status 0, 1 when the folder or the pack is refused, 2 for a
// wrong call.
#include "core/pack_istream.h"
#include "core/packfile.h"
#include "tools/packfolder/folder_mirror.h"
#include "tools/source_number/source_text.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The blocks without which a pack holds no game the game can show: the game loads a gamefile.txt
// of no block at all, and then has no font to write its menu with (a black screen), no ship, and
// no level to start.
const struct {
    const char *start_word;
    const char *what;
} game_blocks[] = {
    {"start_charset", "the font every screen is written in"},
    {"start_player", "the player's ship"},
    {"start_level", "a level to play"},
};

// Reads the pack's gamefile.txt with the game's own reader and comment rule, from its
// start_game_data to its end_game_data, and names the blocks of game_blocks it never starts.
bool holds_a_game(const char *pack_path, const std::string &fragments, std::string &error) {
    packfile pack;
    if (!pack.open(pack_path)) return error = std::string(pack_path) + ": is no pack the game opens", false;
    pack_istream in(&pack);
    if (!in.open("gamefile.txt")) return error = std::string(pack_path) + ": holds no gamefile.txt", false;
    bool found[sizeof game_blocks / sizeof game_blocks[0]] = {};
    char word[token_buffer_size] = "";
    while (std::strcmp(word, "start_game_data") != 0 && !in.eof()) in >> word;
    for (;;) {
        read_token(word, in);
        if (std::strcmp(word, "end_game_data") == 0 || (word[0] == 0 && in.eof())) break;
        for (size_t k = 0; k < sizeof game_blocks / sizeof game_blocks[0]; ++k)
            found[k] = found[k] || std::strcmp(word, game_blocks[k].start_word) == 0;
    }
    std::string missing;
    for (size_t k = 0; k < sizeof game_blocks / sizeof game_blocks[0]; ++k)
        if (!found[k])
            missing += std::string(missing.empty() ? "" : ", ") + "no " + game_blocks[k].start_word +
                       " block (" + game_blocks[k].what + ")";
    if (missing.empty()) return true;
    error = fragments + ": the fragments hold no game the game can show: " + missing;
    return false;
}

} // namespace

int main(int argc, char **argv) {
    const std::string command = argc == 4 ? argv[1] : "";
    if (command != "mirror" && command != "game") {
        fprintf(stderr, "usage: packfolder mirror SOURCE MIRROR | game PACK FRAGMENTS\n");
        return 2;
    }
    std::string error;
    const bool done = command == "mirror" ? mirror_pack_folder(argv[2], argv[3], error)
                                          : holds_a_game(argv[2], argv[3], error);
    if (done) return 0;
    print_tool_error("make-pack", error);
    return 1;
}
