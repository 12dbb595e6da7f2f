// Placeholders for functions the game calls whose owners have not landed them yet. Each says
// whose it is; whoever lands the real definition deletes the placeholder in the same commit.
#include "game/attack_wave.h"
#include "game/bonus.h"
#include "game/enemy.h"
#include "game/explosion.h"
#include "game/game.h"
#include "game/particle.h"
#include "game/weapon.h"

// combat issue: the dying animation, explosion, death sound and points.
void enemy::kill(game &) {
    health = 0;
}

// combat issue: the projectile templates copied into the projectile table, recharge and charge.
int weapon::fire(game &, int, int, int) {
    return 0;
}

// combat issue: a particle of the template's type at (x, y), its animation started.
void particle::spawn(game &, int, int) const {}

// combat issue: smoke particles around the owner's frame, more as its health falls.
void smoke_emitter::emit(game &, const bitmap *, int, int, int) {}

// combat issue: formations placed at once, path waves released one enemy at a time, bosses.
void attack_wave::trigger(game &) {
    state &= ~wave_waiting;
}
void attack_wave::release_step(game &) {}

// combat issue: one bonus when the scroll passes the trigger, extra lives by score steps.
void bonus_generator::update(game &) {}
