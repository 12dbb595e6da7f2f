// Levels own their attack waves, bonus generators and tile array.
#include "game/level.h"

#include "game/attack_wave.h"
#include "game/bonus.h"

level::level() : attack_waves(new attack_wave *[1]()), bonus_generators(new bonus_generator *[1]()) {}

level::~level() {
    for (int i = 0; attack_waves && attack_waves[i]; ++i) delete attack_waves[i];
    for (int i = 0; bonus_generators && bonus_generators[i]; ++i) delete bonus_generators[i];
    delete[] attack_waves;
    delete[] bonus_generators;
}

tiles::~tiles() {
    clear();
}

void tiles::clear() {
    delete[] entries;
    entries = nullptr;
    number_count = 0;
}
