// The demo's combat content through the engine: the fortress boss is fought down headless with
// the ship's own weapon (its parts in the order the level designer meant, every destroyed part
// showing its wreck, the hull last), every bonus kind is there and named by the levels, and the
// pools are full again once the world is cleared.
#include "core/error_text.h"
#include "core/object_pool.h"
#include "core/ptrlist.h"
#include "game/bigboss.h"
#include "game/bonus.h"
#include "game/game.h"
#include "game/level.h"
#include "game/weapon.h"
#include "tests/support/platform_stub.h"
#include "tests/support/recording_screen.h"
#include "tests/support/pool_accounting.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

const std::string dist_dir = QUVANE_DIST_DIR;

struct demo_game {
    game g;
    std::string error;
    int loaded = 0;
    demo_game() {
        reset_platform_record();
        setup_pools();
        g.delete_screen();
        g.current_screen = new recording_screen(800, 600);
        char *text = nullptr;
        loaded = g.load_game_file((dist_dir + "/demo.pak").c_str(), &text);
        error = text ? text : "";
        free_error(&text);
    }
    template <class T> int find(T *const *list, const char *name) const {
        for (int i = 0; list && list[i]; ++i)
            if (std::strcmp(list[i]->name, name) == 0) return i;
        return -1;
    }
};

} // namespace

TEST(DemoCombat, TheFortressFallsPartByPartToTheShipsGun) {
    demo_game d;
    ASSERT_EQ(d.loaded, 1) << d.error;
    game &g = d.g;
    const int pools[] = {free_elements(projectile_pool), free_elements(particle_pool),
                         free_elements(explosion_pool), free_elements(debris_pool)};
    const int fortress = d.find(g.bigboss_types, "fortress");
    ASSERT_GE(fortress, 0);
    const bigboss_type &t = *g.bigboss_types[fortress];
    ASSERT_GE(t.part_count, 3);
    const int gun = find_weapon_type(g, "pulse_laser");
    ASSERT_GE(gun, 0);
    g.options.detail_flags = 31;
    g.scroll_position = 5000 << 8;
    g.player.lives = 3;
    bigboss *b = bigboss::create(g, fortress, 400 << 8, g.scroll_position + (150 << 8));
    ASSERT_NE(b, nullptr);
    g.add_bigboss(b);
    std::vector<int> fallen;
    int frame = 0;
    bool entered = false;
    for (; frame < 20000 && g.bosses.used(); ++frame) {
        entered = entered || b->roam_step >= 0;
        // Once it is in view the ship's shot strikes what can be hit: the last living part, or
        // the hull once none is left.
        if (entered && frame % 6 == 0 && b->player.slot == 0) {
            int target = -1;
            for (int i = b->part_count - 1; i >= 0 && target < 0; --i)
                if (b->parts[i].state == 0) target = i;
            projectile shot;
            shot.type = gun;
            shot.sprite = g.weapon_types[gun]->templates[0]->sprite;
            shot.owner = projectile_owner_player;
            shot.x = b->x;
            shot.y = b->y;
            if (target >= 0) b->parts[target].position(*b, shot.x, shot.y);
            EXPECT_EQ(b->hit_by_shot(g, shot), 1) << "frame " << frame << " part " << target;
            if (target >= 0 && b->parts[target].state == 1) fallen.push_back(target);
        }
        b->update(g);
        for (projectile *p : g.projectiles.slots)
            if (p) p->update(g);
        for (particle_explosion *e : g.explosions.slots)
            if (e) e->update(g);
        for (debris *piece : g.debris_pieces.slots)
            if (piece) piece->update(g);
        for (particle *p : g.particles.slots)
            if (p) p->update(g);
        if (g.bosses.used() && b->player.slot == 1) {
            // Every part reached its wreck before the hull died.
            for (int i = 0; i < b->part_count; ++i) EXPECT_EQ(b->parts[i].state, 2) << i;
        }
    }
    EXPECT_EQ(g.bosses.used(), 0) << "the fortress was destroyed within " << frame << " frames";
    std::vector<int> order;
    for (int i = t.part_count - 1; i >= 0; --i) order.push_back(i);
    EXPECT_EQ(fallen, order) << "the last listed part falls first";
    int points = g.options.kill_points(t.points);
    for (int i = 0; i < t.part_count; ++i)
        points += g.options.kill_points(g.bigboss_part_types[t.parts[i].part_type]->points);
    EXPECT_EQ(g.player.score, points) << "every kill scored";
    g.clear_world();
    const int after[] = {free_elements(projectile_pool), free_elements(particle_pool),
                         free_elements(explosion_pool), free_elements(debris_pool)};
    for (int k = 0; k < 4; ++k) EXPECT_EQ(after[k], pools[k]) << k;
}

TEST(DemoCombat, EveryBonusKindIsThereAndTheLevelsReleaseThem) {
    demo_game d;
    ASSERT_EQ(d.loaded, 1) << d.error;
    const game &g = d.g;
    for (int kind : {bonus_additional_weapon, bonus_body_charger, bonus_shield_charger, bonus_weapon_charger,
                     bonus_additional_points, bonus_extra_life, bonus_all_enemy_kill, bonus_death}) {
        bool found = false;
        for (int i = 0; g.bonus_types[i]; ++i) found = found || g.bonus_types[i]->kind == kind;
        EXPECT_TRUE(found) << "kind " << kind;
    }
    // A weapon bonus can only hand out a weapon the ship carries.
    for (int i = 0; g.bonus_types[i]; ++i) {
        const bonus_type &b = *g.bonus_types[i];
        if (b.kind != bonus_additional_weapon && b.kind != bonus_weapon_charger) continue;
        bool carried = false;
        for (int w = 0; w < g.player.weapon_count(); ++w)
            carried = carried || g.player.weapons[w]->type == b.weapon_type;
        EXPECT_TRUE(carried) << b.name;
    }
    ASSERT_GE(ptrlist_length(g.levels), 3);
    for (int n = 0; g.levels[n]; ++n) {
        const level &lv = *g.levels[n];
        int positioned = 0;
        for (int i = 0; lv.bonus_generators[i]; ++i) {
            const bonus_generator &gen = *lv.bonus_generators[i];
            ASSERT_NE(ptrlist_at(g.bonus_types, gen.type), nullptr);
            if (g.bonus_types[gen.type]->kind == bonus_extra_life) continue;
            ++positioned;
            EXPECT_LT(gen.trigger, lv.length) << "level " << n << " generator " << i;
        }
        EXPECT_GE(positioned, 3) << "level " << n;
    }
}
