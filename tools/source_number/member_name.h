// Names that the content tools' sources give to what ends up in a pack: a sprite, a sound effect
// or an instrument patch, the sprite of a map, a file beside a song. Each becomes a member name
// (NAME.wav, NAME_0.png) or a word of gamefile.txt, which the game reads up to the first blank
// and keeps 63 bytes of, so a name is one plain word: 1 to 63 letters, digits, '_', '-' and '.',
// not beginning with '.'. Such a name can never climb out of the folder it is written into, and
// the game reads it as the build wrote it. scripts/make-pack.sh and data/game_pack.cmake keep
// the same rule for the names they read from file names and art/sprites.txt.
#pragma once

#include <string>

constexpr size_t max_member_name = 63;

// True when name is such a name; otherwise false, with "WHAT 'NAME' is not a plain name (...)" in
// error (the name's control bytes are escaped where the message is printed).
bool check_member_name(const std::string &name, const std::string &what, std::string &error);
