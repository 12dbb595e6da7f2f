// Weapon types own their projectile templates, and projectiles the trail particle they carry;
// both go back to their pools here.
#include "game/weapon.h"

#include "game/particle.h"

void release_projectile(projectile *p) {
    if (!p) return;
    delete p->trail;
    p->trail = nullptr;
    delete p;
}

weapon_type::weapon_type() : templates(new projectile *[1]()) {}

weapon_type::~weapon_type() {
    for (int i = 0; templates[i]; ++i) release_projectile(templates[i]);
    delete[] templates;
}
