// WAV files (PCM, 8- or 16-bit, mono or stereo) turned into the game's raw sound members:
// the sample format word, the rate and the frame count (32-bit little-endian each), then the
// frames, 8-bit data signed.
#pragma once

#include <string>
#include <vector>

// From the bytes of a WAV file. False with a message when it is not a PCM WAV the game plays.
bool wav_to_sound_member(const std::vector<unsigned char> &wav, std::vector<unsigned char> &out,
                         std::string &error);
// The `pak create` converter: reads the file at path.
bool convert_wav_member(const char *path, std::vector<unsigned char> &out, std::string &error);
