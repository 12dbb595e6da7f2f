// Placeholders for functions the game calls whose owners have not landed them yet. Each says
// whose it is; whoever lands the real definition deletes the placeholder in the same commit.
#include "game/bigboss.h"
#include "game/bonus.h"
#include "game/enemy.h"
#include "game/explosion.h"
#include "game/game.h"
#include "game/particle.h"
#include "game/weapon.h"
#include "core/ptrlist.h"
#include "game/collision.h"
#include "game/sprite.h"
#include "render/screen.h"

// What the hit placeholders share: the pixel test of a target's frame at its centre against
// phase 0 of the shot's sprite, and the shot's damage.
static int shot_overlaps(const game &g, int sprite, int phase, int x, int y, const projectile &shot) {
    return bitmap_collide(sprite_list_phase(g.sprites, sprite, phase), x, y, 0, 0, 0,
                          sprite_list_phase(g.sprites, shot.sprite, 0), shot.x, shot.y, 0, 0, 0);
}
static int shot_damage(const game &g, const projectile &shot) {
    return shot.type >= 0 && shot.type < ptrlist_length(g.weapon_types)
               ? g.weapon_types[shot.type]->hit_points
               : 0;
}

// combat issue: the world records' behaviour.
void enemy::kill(game &) {
    health = 0;
}
void enemy::update(game &) {}
// combat issue: weapons from the enemy type.
void enemy::init_weapons(game &) {}
// combat issue: until then the current frame, plain and upright.
void enemy::draw(game &g, int view) {
    draw_centred_frame(g, player.sprite, player.phase, x, y, view);
}
void enemy::draw_shadow(game &, int) {}
// combat issue: until then a hit is the pixel test and the damage (no screen test, turning,
// kill or hit particle).
int enemy::hit_by_shot(game &g, projectile &shot) {
    if (!shot_overlaps(g, player.sprite, player.phase, x, y, shot)) return 0;
    health -= shot_damage(g, shot);
    return 1;
}
