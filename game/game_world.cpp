// The world's seven slot tables: putting an object in, taking it out, and giving it back to the
// pool it came from (bosses are deleted). An add operation owns the object from the call on;
// when its table is full the object is disposed of at once and the caller never learns it.
#include "game/game.h"

#include "core/numeric.h"
#include "core/ptrlist.h"
#include "game/bigboss.h"
#include "game/bonus.h"
#include "game/enemy.h"
#include "game/explosion.h"
#include "game/particle.h"
#include "game/weapon.h"

namespace {

// Stores object in the lowest free slot; 0 when the table is full (the caller disposes of it).
template <class T, int N> int store(slot_table<T, N> &table, T *object) {
    const int slot = table.first_free();
    if (slot < 0) return 0;
    table.slots[slot] = object;
    return 1;
}

// Clears the lowest slot holding object; 0 when it is in none (then nothing is given back, so an
// object removed twice is not returned to its pool twice).
template <class T, int N> int unstore(slot_table<T, N> &table, const T *object) {
    const int slot = table.find(object);
    if (slot < 0 || !object) return 0;
    table.slots[slot] = nullptr;
    return 1;
}

void release_enemy(enemy *e) {
    delete[] e->weapons;
    e->weapons = nullptr;
    delete e;
}

int enemy_type_flags(const game &g, const enemy *e) {
    const int count = ptrlist_length(g.enemy_types);
    return e->type >= 0 && e->type < count ? g.enemy_types[e->type]->flags : 0;
}

int key_taken(const game &g, int key) {
    for (const enemy *other : g.enemies.slots)
        if (other && other->draw_key == key) return 1;
    return 0;
}

} // namespace

void game::add_bonus(bonus *b) {
    if (b && !store(bonuses, b)) delete b;
}

void game::remove_bonus(bonus *b) {
    if (unstore(bonuses, b)) delete b;
}

void game::add_enemy(enemy *e) {
    if (!e) return;
    const int slot = enemies.first_free();
    if (slot < 0) {
        release_enemy(e);
        return;
    }
    const int count = ptrlist_length(enemy_types);
    e->draw_key = e->type >= 0 && e->type < count ? enemy_types[e->type]->layer : 0;
    // At most 256 tries: a layer crowded past that shares its last key.
    for (int tries = 0; tries < layer_key_step && key_taken(*this, e->draw_key); ++tries) ++e->draw_key;
    enemies.slots[slot] = e;
}

void game::remove_enemy(enemy *e) {
    if (unstore(enemies, e)) release_enemy(e);
}

void game::kill_all_enemies() {
    for (enemy *e : enemies.slots)
        if (e && !(enemy_type_flags(*this, e) & enemy_flag_npc)) e->kill(*this);
}

void game::add_projectile(projectile *p) {
    if (p && !store(projectiles, p)) release_projectile(p);
}

void game::remove_projectile(projectile *p) {
    if (unstore(projectiles, p)) release_projectile(p);
}

void game::remove_homing_projectiles() {
    const int count = ptrlist_length(weapon_types);
    for (projectile *&p : projectiles.slots) {
        if (!p || p->type < 0 || p->type >= count) continue;
        if (!(weapon_types[p->type]->flags & weapon_flag_homing)) continue;
        release_projectile(p);
        p = nullptr;
    }
}

void game::add_particle(particle *p) {
    if (p && !store(particles, p)) delete p;
}

void game::remove_particle(particle *p) {
    if (unstore(particles, p)) delete p;
}

void game::add_debris(debris *d) {
    if (d && !store(debris_pieces, d)) delete d;
}

void game::remove_debris(debris *d) {
    if (unstore(debris_pieces, d)) delete d;
}

void game::add_explosion(particle_explosion *e) {
    if (e && !store(explosions, e)) delete e;
}

void game::remove_explosion(particle_explosion *e) {
    if (unstore(explosions, e)) delete e;
}

void game::add_bigboss(bigboss *b) {
    if (!b) return;
    if (!store(bosses, b)) {
        delete b;
        return;
    }
    boss_present = 1;
}

void game::remove_bigboss(bigboss *b) {
    if (unstore(bosses, b)) delete b;
}

void game::score_kill(int points) {
    player.score = saturate_int32(double(player.score) + options.kill_points(points));
}

int game::bigboss_present() const {
    return bosses.used() > 0;
}

void game::clear_world() {
    for (enemy *e : enemies.slots)
        if (e) remove_enemy(e);
    for (bigboss *b : bosses.slots)
        if (b) remove_bigboss(b);
    for (projectile *p : projectiles.slots)
        if (p) remove_projectile(p);
    for (bonus *b : bonuses.slots)
        if (b) remove_bonus(b);
    for (particle *p : particles.slots)
        if (p) remove_particle(p);
    for (debris *d : debris_pieces.slots)
        if (d) remove_debris(d);
    for (particle_explosion *e : explosions.slots)
        if (e) remove_explosion(e);
}
