// Boss part types and boss types own their animations and arrays; a live boss owns its parts,
// their weapon arrays, its own weapon array and its roaming path.
#include "game/bigboss.h"

#include "game/weapon.h"

bigboss_part_type::~bigboss_part_type() {
    for (animation *a : animations) delete a;
    delete[] weapon_types;
}

bigboss_type::~bigboss_type() {
    for (animation *a : animations) delete a;
    delete[] parts;
    delete[] weapon_types;
}

bigboss::~bigboss() {
    for (int i = 0; parts && i < part_count; ++i) delete[] parts[i].weapons;
    delete[] parts;
    delete[] weapons;
}
