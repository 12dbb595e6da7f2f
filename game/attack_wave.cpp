// Attack wave types own their path and their formation positions.
#include "game/attack_wave.h"

#include "game/path.h"

attack_wave_type::~attack_wave_type() {
    delete route;
    delete[] formation;
}
