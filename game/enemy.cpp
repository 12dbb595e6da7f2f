// Enemy types own their animations and their weapon type array.
#include "game/enemy.h"

enemy_type::~enemy_type() {
    for (animation *a : animations) delete a;
    delete[] weapon_types;
}
