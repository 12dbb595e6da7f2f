// Song sources: the text form of music (data/demo/music/*.txt), turned into an XM module whose
// instruments the synthesizer renders from their patches (tools/synth/patch.h).
//
//   song NAME...                 the module's name (at most 20 characters)
//   speed 6                      ticks per row at the start (1-31)
//   bpm 125                      beats per minute at the start, 32-255 (one tick = 2.5 / bpm s)
//   volume V                     the music's overall volume, 0-64 (unset: full)
//   instruments FILE             the patches' file, beside the song source
//   instrument PATCH             instrument 1, 2, ... in order of these lines
//   rows 64                      rows of the patterns and tracks that follow (1-256, default 64)
//
//   track NAME INSTRUMENT [note C-4] [volume V] [panning P]   one channel's rows for a pattern
//     (panning 0-255, 128 the middle, set with every note that has no other effect):
//     tokens, one a row, on as many lines as wanted, then:
//   end
//   track NAME from OTHER [+N | -N]               another track's rows moved by N semitones (0-95)
//
//   pattern NAME [rows N]
//     TRACK TRACK - TRACK ...    the tracks of channels 1, 2, ... (at most 32); "-" leaves a channel
//                                silent; at most 256 patterns, 128 instruments, 256 in the order
//   end
//   order NAME NAME ...          the patterns in playing order (several lines add up)
//
// Row tokens: "." nothing; a note such as C-4, C#4 or Bb3 (octaves 0-7; C-4 plays a patch at its
// own pitch) at the track's volume (64 unless given); "x", "X" and "o" the track's note at its
// volume, at 64 and at half the track's volume (drums);
// "=" a key-off; a word made only of these (as "X..x") gives one row a character. A note may carry "@VV"
// (volume 0-64) and ":EPP" (an effect in hex, number then a two-digit parameter, e.g. :4A4 vibrato, :A0F
// slide). "|" is ignored (bars for the eye);
// "( ... )*N" repeats its tokens N times (1-256), groups nested at most 8 deep. Every track must fill
// its pattern's rows exactly.
// A word that begins with "#" starts a comment. Every number is whole and in its range; errors
// name the file and line (a track's, the line that opens it) and the word.
#pragma once

#include "tools/xmwriter/xm_file.h"

#include <functional>
#include <string>
#include <vector>

// Reads the song file, and the patches' file its instruments line names, beside it. With
// inputs, every file it read or tried to read (the song first) is added there, failed or not.
bool read_song(const std::string &path, xm_module_data &out, std::string &error,
               std::vector<std::string> *inputs = nullptr);

// Reads a file the song names (its patches): its whole text, or false with a message.
using song_file_reader = std::function<bool(const std::string &path, std::string &text, std::string &error)>;
// The same from the song's text in memory; `path` is the name its messages give and the folder
// the patches' file is looked for in, which read_file reads.
bool read_song_text(const std::string &path, const std::string &text, const song_file_reader &read_file,
                    xm_module_data &out, std::string &error);
