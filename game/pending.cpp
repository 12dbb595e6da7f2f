// Placeholders for functions the game calls whose owners have not landed them yet. Each says
// whose it is; whoever lands the real definition deletes the placeholder in the same commit.
#include "game/enemy.h"
#include "game/game.h"
#include "game/weapon.h"

// combat issue: the dying animation, explosion, death sound and points.
void enemy::kill(game &) {
    health = 0;
}

// combat issue: the projectile templates copied into the projectile table, recharge and charge.
int weapon::fire(game &, int, int, int) {
    return 0;
}
