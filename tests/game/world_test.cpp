// The world's slot tables and the pools behind them: element sizes taken from the records,
// disposal when a table is full, unique enemy draw keys, the boss-present flag, the removal of
// homing projectiles and of everything when play ends.
#include "game/game.h"

#include "core/object_pool.h"
#include "core/ptrlist.h"
#include "game/bigboss.h"
#include "game/bonus.h"
#include "game/enemy.h"
#include "game/explosion.h"
#include "game/particle.h"
#include "game/weapon.h"
#include "tests/support/pool_accounting.h"

#include <gtest/gtest.h>

namespace {

struct pool_sizes {
    object_pool &pool;
    size_t record_size;
    int count;
};

TEST(WorldPools, EachPoolHoldsItsRecordWhole) {
    ASSERT_EQ(setup_pools(), 1);
    const pool_sizes pools[] = {{particle_pool, sizeof(particle), particle_slots},
                                {debris_pool, sizeof(debris), debris_slots},
                                {explosion_pool, sizeof(particle_explosion), explosion_slots},
                                {projectile_pool, sizeof(projectile), projectile_slots},
                                {enemy_pool, sizeof(enemy), enemy_slots},
                                {bonus_pool, sizeof(bonus), bonus_slots}};
    for (const pool_sizes &p : pools) {
        EXPECT_GE(size_t(p.pool.element_size), p.record_size) << p.record_size;
        EXPECT_EQ(p.pool.element_count, p.count);
        EXPECT_EQ(free_elements(p.pool), p.count);
    }
    // The records the pools were first laid out for grew on 64-bit builds (pointers); the
    // pools follow them rather than overrun.
    EXPECT_GE(sizeof(enemy), 64u);
    EXPECT_GE(sizeof(projectile), 56u);
}

TEST(WorldPools, NewTakesFromThePoolAndGivesNullWhenEmpty) {
    ASSERT_EQ(setup_pools(), 1);
    bonus *made[bonus_slots + 1] = {};
    for (int i = 0; i < bonus_slots; ++i) {
        made[i] = new bonus;
        ASSERT_NE(made[i], nullptr);
        const auto *at = reinterpret_cast<unsigned char *>(made[i]);
        EXPECT_TRUE(at >= bonus_pool.block &&
                    at < bonus_pool.block + size_t(bonus_pool.element_size) * bonus_slots);
        EXPECT_EQ(made[i]->player.frames_left, 1); // constructed with the record's defaults
    }
    made[bonus_slots] = new bonus;
    EXPECT_EQ(made[bonus_slots], nullptr);
    for (bonus *b : made) delete b;
    EXPECT_EQ(free_elements(bonus_pool), bonus_slots);

    // A pool sized for something smaller than the record never hands it out.
    ASSERT_EQ(debris_pool.init(8, 4), 1);
    EXPECT_EQ(new debris, nullptr);
    ASSERT_EQ(setup_pools(), 1);
}

// A game with one enemy type per layer value given.
struct world_game {
    game g;
    explicit world_game(std::initializer_list<int> layers = {}) {
        EXPECT_EQ(setup_pools(), 1);
        for (int layer : layers) {
            const int n = ptrlist_length(g.enemy_types);
            ptrlist_append(g.enemy_types);
            g.enemy_types[n] = new enemy_type;
            g.enemy_types[n]->layer = layer * layer_key_step;
        }
    }
    enemy *make_enemy(int type, int weapons = 0) {
        enemy *e = new enemy;
        e->type = type;
        e->health = 77;
        if (weapons) {
            e->weapons = new weapon[weapons];
            e->weapon_count = weapons;
        }
        return e;
    }
};

TEST(WorldTables, EnemyDrawKeysAreUniqueWithinTheirLayer) {
    world_game w({0, 2});
    enemy *a = w.make_enemy(1), *b = w.make_enemy(1), *c = w.make_enemy(1);
    w.g.add_enemy(a);
    w.g.add_enemy(b);
    w.g.add_enemy(c);
    EXPECT_EQ(a->draw_key, 512);
    EXPECT_EQ(b->draw_key, 513);
    EXPECT_EQ(c->draw_key, 514);
    w.g.remove_enemy(a);
    enemy *d = w.make_enemy(1);
    w.g.add_enemy(d);
    EXPECT_EQ(d->draw_key, 512);
    enemy *e = w.make_enemy(0);
    w.g.add_enemy(e);
    EXPECT_EQ(e->draw_key, 0);
    EXPECT_EQ(w.g.enemies.find(d), 0); // the lowest free slot
    w.g.clear_world();
    EXPECT_EQ(free_elements(enemy_pool), enemy_slots);
}

TEST(WorldTables, FullEnemyTableDisposesOfTheNewcomer) {
    world_game w({0});
    // One more pool element than table slots, so the 129th enemy can be made at all; its weapon
    // array is freed with it (the sanitizer build reports a leak otherwise).
    ASSERT_EQ(enemy_pool.init(int(sizeof(enemy)), enemy_slots + 1), 1);
    for (int i = 0; i < enemy_slots; ++i) w.g.add_enemy(w.make_enemy(0, 1));
    EXPECT_EQ(w.g.enemies.used(), enemy_slots);
    enemy *extra = w.make_enemy(0, 2);
    ASSERT_NE(extra, nullptr);
    w.g.add_enemy(extra);
    EXPECT_EQ(w.g.enemies.find(extra), -1);
    EXPECT_EQ(free_elements(enemy_pool), 1);
    for (int i = 0; i < enemy_slots; ++i) EXPECT_EQ(w.g.enemies[i]->health, 77);
    w.g.clear_world();
    EXPECT_EQ(free_elements(enemy_pool), enemy_slots + 1);
    ASSERT_EQ(setup_pools(), 1);
}

TEST(WorldTables, KillAllEnemiesSparesNonPlayerCharacters) {
    world_game w({0, 0});
    w.g.enemy_types[1]->flags = enemy_flag_air | enemy_flag_npc;
    enemy *foe = w.make_enemy(0), *npc = w.make_enemy(1);
    w.g.add_enemy(foe);
    w.g.add_enemy(npc);
    w.g.kill_all_enemies();
    EXPECT_EQ(foe->health, 0);
    EXPECT_EQ(npc->health, 77);
    EXPECT_EQ(w.g.enemies.used(), 2); // killed enemies stay, as dying ones
    w.g.clear_world();
}

TEST(WorldTables, BossesAndTheirFlag) {
    world_game w;
    bigboss *b[5];
    for (bigboss *&boss : b) {
        boss = new bigboss;
        boss->parts = new bigboss_part[2];
        boss->part_count = 2;
        boss->parts[1].weapons = new weapon[3];
    }
    EXPECT_EQ(w.g.bigboss_present(), 0);
    for (int i = 0; i < 4; ++i) w.g.add_bigboss(b[i]);
    EXPECT_EQ(w.g.boss_present, 1);
    w.g.set_bigboss_flag(0);
    w.g.add_bigboss(b[4]); // a fifth: destroyed, the table and the flag as they were
    EXPECT_EQ(w.g.boss_present, 0);
    EXPECT_EQ(w.g.bosses.used(), 4);
    w.g.set_bigboss_flag(1);
    for (int i = 0; i < 4; ++i) w.g.remove_bigboss(b[i]);
    EXPECT_EQ(w.g.bigboss_present(), 0);
    EXPECT_EQ(w.g.boss_present, 1); // only the update pass clears it
}

TEST(WorldTables, RespawnRemovesEveryHomingProjectile) {
    world_game w;
    for (int flags : {0, weapon_flag_homing | weapon_flag_aiming}) {
        const int n = ptrlist_length(w.g.weapon_types);
        ptrlist_append(w.g.weapon_types);
        w.g.weapon_types[n] = new weapon_type;
        w.g.weapon_types[n]->flags = flags;
    }
    projectile *shots[4];
    for (int i = 0; i < 4; ++i) {
        shots[i] = new projectile;
        shots[i]->type = i & 1;
        shots[i]->owner = i >> 1;
        shots[i]->trail = new particle;
        w.g.add_projectile(shots[i]);
    }
    EXPECT_EQ(free_elements(particle_pool), particle_slots - 4);
    w.g.remove_homing_projectiles();
    EXPECT_EQ(w.g.projectiles.find(shots[0]), 0);
    EXPECT_EQ(w.g.projectiles.find(shots[2]), 2);
    EXPECT_EQ(w.g.projectiles.used(), 2); // the player's homing shot went too
    EXPECT_EQ(free_elements(particle_pool), particle_slots - 2);
    w.g.clear_world();
    EXPECT_EQ(free_elements(projectile_pool), projectile_slots);
    EXPECT_EQ(free_elements(particle_pool), particle_slots);
}

TEST(WorldTables, ClearWorldEmptiesEveryTableIntoItsPool) {
    world_game w({0});
    for (int round = 0; round < 3; ++round) {
        w.g.add_bonus(new bonus);
        w.g.add_enemy(w.make_enemy(0, 2));
        projectile *p = new projectile;
        p->trail = new particle;
        w.g.add_projectile(p);
        w.g.add_particle(new particle);
        w.g.add_debris(new debris);
        w.g.add_explosion(new particle_explosion);
        w.g.add_bigboss(new bigboss);
    }
    // Removing an object twice gives it back only once.
    particle_explosion *e = w.g.explosions[0];
    w.g.remove_explosion(e);
    w.g.remove_explosion(e);
    EXPECT_EQ(free_elements(explosion_pool), explosion_slots - 2);

    w.g.clear_world();
    EXPECT_EQ(w.g.bonuses.used() + w.g.enemies.used() + w.g.projectiles.used() + w.g.particles.used() +
                  w.g.debris_pieces.used() + w.g.explosions.used() + w.g.bosses.used(),
              0);
    const pool_sizes pools[] = {{particle_pool, 0, particle_slots},   {debris_pool, 0, debris_slots},
                                {explosion_pool, 0, explosion_slots}, {projectile_pool, 0, projectile_slots},
                                {enemy_pool, 0, enemy_slots},         {bonus_pool, 0, bonus_slots}};
    for (const pool_sizes &p : pools) EXPECT_EQ(free_elements(p.pool), p.count);
}

TEST(WorldTables, FullTablesGiveTheirObjectsBack) {
    world_game w;
    // Pools one larger than their tables, so that a full table meets one more object.
    ASSERT_EQ(bonus_pool.init(int(sizeof(bonus)), bonus_slots + 1), 1);
    ASSERT_EQ(projectile_pool.init(int(sizeof(projectile)), projectile_slots + 1), 1);
    for (int i = 0; i <= bonus_slots; ++i) w.g.add_bonus(new bonus);
    EXPECT_EQ(w.g.bonuses.used(), bonus_slots);
    EXPECT_EQ(free_elements(bonus_pool), 1);
    for (int i = 0; i <= projectile_slots; ++i) {
        projectile *p = new projectile;
        p->trail = new particle; // the 257th's trail goes back with it
        w.g.add_projectile(p);
    }
    EXPECT_EQ(free_elements(projectile_pool), 1);
    EXPECT_EQ(free_elements(particle_pool), particle_slots - projectile_slots);
    w.g.clear_world();
    EXPECT_EQ(free_elements(particle_pool), particle_slots);
    ASSERT_EQ(setup_pools(), 1);
}

} // namespace
