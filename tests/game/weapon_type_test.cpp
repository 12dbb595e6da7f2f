// The weapon type block the player's weapon list names: its keywords, the projectile list with
// trails and blur, scaling, and the damaged forms with their messages and pool accounting.
#include "game/weapon.h"

#include "core/object_pool.h"
#include "tests/game/ship_fixture.h"
#include "tests/support/pool_accounting.h"

#include <gtest/gtest.h>

namespace {

// Supplies the names the blocks refer to. The order of the calls fixes the indexes the tests
// expect: sprite 0 is shot and 1 is icon, sound 0 is pew, particle type 0 is spark. Adding another
// sprite, sound or particle type ahead of these shifts those numbers.
struct weapon_fixture : ship_fixture {
    explicit weapon_fixture(double scale = 1.0) : ship_fixture(scale) {
        // Comes before any read(), because templates and their trails are taken from the pools.
        EXPECT_EQ(setup_pools(), 1);
        add_sprite("shot", 8, 16);
        add_sprite("icon", 20, 20, 2);
        add_sound("pew");
        add_particle_type("spark");
    }
    // The new type joins the game's list before it is loaded, so a block that fails still leaves
    // its entry with the game, which frees it. The null result only tells the test that loading
    // failed.
    weapon_type *read(const std::string &block, std::string *error = nullptr) {
        weapon_type *t = append_to(g.weapon_types);
        return load(*t, block, error) == 1 ? t : nullptr;
    }
};

} // namespace

TEST(WeaponTypeBlock, ReadsEveryKeywordAndItsProjectiles) {
    weapon_fixture f(0.5);
    std::string error;
    const weapon_type *t =
        f.read("start_weapon_type name twin sprite 10 -6 icon 1 hud_sprite icon 0\n"
               "sound 0 pew sound 1 pew replacement cannons recharge_period 6 max_charge 90\n"
               "hit_points 40 flags homing,directional speed 3.0 max_age 70\n"
               "start_projectiles\n"
               "  projectile 0 16 0 2048 shot\n"
               "  particle 0 -4 0 -256 spark 3\n"
               "  blur 3 128 200\n"
               "  projectile -8 0 -100 1000 shot\n"
               "end_projectiles\n"
               "end_weapon_type",
               &error);
    ASSERT_NE(t, nullptr) << error;
    EXPECT_STREQ(t->name, "twin");
    EXPECT_EQ(t->sprite, 1);
    EXPECT_EQ(t->sprite_phase, 1);
    // Offsets are scaled like positions: 10 x 0.5 = 5 and -6 x 0.5 = -3.
    EXPECT_EQ(t->offset_x, 5);
    EXPECT_EQ(t->offset_y, -3);
    EXPECT_EQ(t->hud_sprite, 1);
    // The index of pew in the sound list, not the slot number 1 written before it in the block.
    EXPECT_EQ(t->sounds[1], 0);
    EXPECT_STREQ(t->replacement, "cannons");
    EXPECT_EQ(t->recharge_period, 6);
    EXPECT_EQ(t->max_charge, 90);
    EXPECT_EQ(t->hit_points, 40);
    EXPECT_EQ(t->flags, weapon_flag_homing | weapon_flag_directional);
    // The speed is scaled as well, 3.0 x 0.5, while the recharge period, charge, hit points and
    // age above and below stay as written.
    EXPECT_DOUBLE_EQ(t->speed, 1.5);
    EXPECT_EQ(t->max_age, 70);
    ASSERT_EQ(ptrlist_length(t->templates), 2);
    // 16 pixels up at scale 0.5: 8 pixels above the shooter, moving 4 pixels up a frame.
    const projectile &p = *t->templates[0];
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.y, 8 << 8);
    EXPECT_EQ(p.dy, 1024);
    EXPECT_EQ(p.sprite, 0);
    ASSERT_NE(p.trail, nullptr);
    EXPECT_EQ(p.trail->type, 0);
    // The trail's offset is in whole pixels in the block and 24.8 in the record: -4 x 0.5 = -2
    // pixels, stored as -512. Its velocity is already 24.8 in the block, so it is only halved,
    // from -256 to -128.
    EXPECT_EQ(p.trail->y, -(2 << 8));
    EXPECT_EQ(p.trail->dy, -128);
    EXPECT_EQ(p.trail_period, 3);
    EXPECT_EQ(p.blur_count, 3);
    EXPECT_EQ(p.blur_spacing, 128);
    EXPECT_EQ(p.blur_fade, 200);
    // Particle and blur lines belong to the projectile line before them, so the second template
    // has neither.
    EXPECT_EQ(t->templates[1]->trail, nullptr);
    EXPECT_EQ(t->templates[1]->blur_fade, 192) << "the template defaults";
    EXPECT_EQ(t->templates[1]->dx, -50);
}

// The block sets only a name and one flag, so the other values checked are those a new type starts
// with. Leaving out the projectile list is no error and gives a type with no templates.
TEST(WeaponTypeBlock, DefaultsAndSeveralFlagsInOneWord) {
    weapon_fixture f;
    const weapon_type *t = f.read("start_weapon_type name plain flags aiming end_weapon_type");
    ASSERT_NE(t, nullptr);
    // Sprite indexes start at 0, so -1 cannot be mistaken for a sprite.
    EXPECT_EQ(t->sprite, -1);
    EXPECT_EQ(t->max_charge, weapon_charge_unlimited);
    EXPECT_EQ(t->hit_points, 25);
    EXPECT_DOUBLE_EQ(t->speed, 2.0);
    EXPECT_EQ(t->flags, weapon_flag_aiming);
    EXPECT_EQ(ptrlist_length(t->templates), 0);
}

TEST(WeaponTypeBlock, DamagedBlocksFailWithTheirMessages) {
    const struct {
        const char *block;
        // The whole error text, compared exactly: the unknown particle case expects two lines
        // because both the name lookup and the particle line report it.
        const char *message;
    } cases[] = {
        {"start_weapon_type name w sprite 0 0 gun 0 end_weapon_type", "Unknown sprite name: gun\n"},
        {"start_weapon_type name w hud_sprite gun 0 end_weapon_type", "Unknown sprite name: gun\n"},
        {"start_weapon_type name w sound 2 pew end_weapon_type", "Wrong sound index in weapon type w.\n"},
        {"start_weapon_type name w sound 0 boom end_weapon_type", "Unknown sound name: boom\n"},
        {"start_weapon_type name w start_projectiles particle 0 0 0 0 spark 2 end_projectiles "
         "end_weapon_type",
         "Particle definition without projectile in weapon: w.\n"},
        {"start_weapon_type name w start_projectiles blur 1 2 3 end_projectiles end_weapon_type",
         "Projectile motion blur definition without projectile in weapon: w.\n"},
        {"start_weapon_type name w start_projectiles projectile 0 0 0 0 bullet end_projectiles "
         "end_weapon_type",
         "Unknown sprite name: bullet\n"},
        {"start_weapon_type name w start_projectiles projectile 0 0 0 0 shot particle 0 0 0 0 smoke 2 "
         "end_projectiles end_weapon_type",
         "Unknown particle name: smoke\nInvalid particle type: smoke.\n"},
        {"start_weapon_type name w start_projectiles projectile 0 0 0 0 shot",
         "gamefile.txt ends inside start_projectiles.\n"},
        {"start_weapon_type name w", "gamefile.txt ends inside start_weapon_type.\n"},
    };
    for (const auto &c : cases) {
        // A fixture for each case, so that entries and pool elements taken before the damage was
        // met do not carry over to the next one.
        weapon_fixture f;
        std::string error;
        EXPECT_EQ(f.read(c.block, &error), nullptr) << c.block;
        EXPECT_EQ(error, c.message) << c.block;
    }
}

TEST(WeaponTypeBlock, TemplatesAndTrailsGoBackToTheirPools) {
    weapon_fixture f;
    // Counted after the fixture has set up the pools and before any block is read, as the baseline
    // for the checks below.
    const int particles = free_elements(particle_pool), projectiles = free_elements(projectile_pool);
    {
        // A second trail line replaces the first without keeping its element.
        const weapon_type *t =
            f.read("start_weapon_type name w start_projectiles projectile 0 0 0 0 shot\n"
                   "particle 0 0 0 0 spark 2 particle 0 0 0 0 spark 4 end_projectiles end_weapon_type");
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->templates[0]->trail_period, 4);
        // Two particle lines were read but only one element is out; the period of 4 above shows
        // that the later line is the one kept.
        EXPECT_EQ(free_elements(particle_pool), particles - 1);
        EXPECT_EQ(free_elements(projectile_pool), projectiles - 1);
    }
    // Freeing the game's data destroys the weapon type, and with it the template and its trail.
    // The game is then set up again because the same fixture reads another block below.
    f.g.free_game_data();
    f.g.init_game_data();
    EXPECT_EQ(free_elements(particle_pool), particles);
    EXPECT_EQ(free_elements(projectile_pool), projectiles);
    // With the projectile pool used up the block fails with its message.
    std::vector<void *> taken;
    while (void *p = projectile_pool.alloc()) taken.push_back(p);
    std::string error;
    EXPECT_EQ(f.read("start_weapon_type name full start_projectiles projectile 0 0 0 0 shot end_projectiles "
                     "end_weapon_type",
                     &error),
              nullptr);
    // The message can name the type because the name keyword comes before the projectile list in
    // the block.
    EXPECT_EQ(error, "Out of projectile slots during loading weapon type: full\n");
    // These are raw elements in which no projectile was constructed, so they go back through the
    // pool itself and not through delete.
    for (void *p : taken) projectile_pool.free(p);
}

TEST(WeaponTypeBlock, TheGameMayOutliveThePoolsAtExit) {
    // Weapon types freed after their pools were released must not read their templates from
    // the released block (the sanitizer build reports such a read).
    auto *f = new weapon_fixture;
    // The block has a projectile and a trail, so the type holds an element of each of the two
    // pools released next.
    ASSERT_NE(f->read("start_weapon_type name w start_projectiles projectile 0 0 0 0 shot "
                      "particle 0 0 0 0 spark 2 end_projectiles end_weapon_type"),
              nullptr);
    // The order is the point of the test: the pools go first, while the type still points into
    // them, and deleting the fixture then frees the type. That is why the fixture is on the heap
    // and not a local.
    projectile_pool.release();
    particle_pool.release();
    delete f;
    // The pools are shared by the whole test program, so they are set up again for the tests that
    // follow.
    EXPECT_EQ(setup_pools(), 1);
}
