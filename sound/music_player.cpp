// music_player: the ring sample shared by every module player.
#include "sound/music_player.h"

music_player::music_player() : module(nullptr) {}

music_player::~music_player() {
    mixer.release();
    sound_sample::release();
}
