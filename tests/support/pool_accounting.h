// Pool accounting for tests and fuzz targets: the free elements of a pool, and one update of the
// world's effects (projectiles, explosions, debris, particles) in the order of the frame pass, so
// a test can run effects to their end and check that every pool is full again.
#pragma once

#include "core/object_pool.h"
#include "game/explosion.h"
#include "game/game.h"
#include "game/particle.h"
#include "game/weapon.h"

#include <vector>

// The six pools sized once for the whole test program, as the program's start-up sizes them. A
// game kept in a static (demo data loaded once and shared by the tests) holds pool elements:
// sizing the pools again would release them under it, and its destructor at exit would read them.
inline int pools_sized_once() {
    static const int ready = setup_pools();
    return ready;
}

// Free elements of a pool, counted by taking them all and giving them back.
inline int free_elements(object_pool &pool) {
    std::vector<void *> taken;
    while (void *p = pool.alloc()) taken.push_back(p);
    for (void *p : taken) pool.free(p);
    return int(taken.size());
}

inline void update_effects(game &g) {
    for (projectile *p : g.projectiles.slots)
        if (p) p->update(g);
    for (particle_explosion *e : g.explosions.slots)
        if (e) e->update(g);
    for (debris *d : g.debris_pieces.slots)
        if (d) d->update(g);
    for (particle *p : g.particles.slots)
        if (p) p->update(g);
}
