// The particle, debris, weapon, enemy, boss and bonus blocks through the master loader: a member that uses
// every keyword loads, and each damaged block fails with its own message followed by the line
// the loader adds for its kind. Images, a sound and the blocks above come from a small pack.
#include "game/game.h"

#include "core/error_text.h"
#include "core/ptrlist.h"
#include "game/bigboss.h"
#include "game/bonus.h"
#include "game/enemy.h"
#include "game/particle.h"
#include "game/weapon.h"
#include "tests/game/pack_fixtures.h"
#include "tests/support/platform_stub.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The content every case stands on: two sprites, a sound, a particle type, a debris type and a
// weapon type.
const std::string prefix =
    "start_game_data\n"
    "start_sprite name puff size 2 start_phases phase a.img phase a.img end_phases end_sprite\n"
    "start_sprite name bolt size 1 start_phases phase b.img end_phases end_sprite\n"
    "start_sound name beep file beep.raw end_sound\n"
    "start_particle_type name spark start_animation sprite puff length 2 seq 0 1 2 end_animation\n"
    "end_particle_type\n"
    "start_debris_type name chunk particle spark 2\n"
    "start_animation sprite bolt length 1 seq 0 0 9 end_animation end_debris_type\n"
    "start_weapon_type name gun sprite 0 10 bolt 0 hud_sprite puff 1 sound 0 beep sound 1 beep\n"
    "replacement cannon recharge_period 4 max_charge 20 hit_points 30 flags aiming speed 3 max_age 9\n"
    "start_projectiles projectile 0 10 0 1024 bolt particle 0 -4 0 0 spark 2 blur 2 128 160 end_projectiles\n"
    "end_weapon_type\n";

// Loads one game file made of the shared prefix, the caller's blocks and a closing end_game_data
// line, and keeps the outcome for the test to inspect. The prefix is complete by itself, so a
// failed load comes from the blocks passed in. A block given without its end word runs on into
// that closing line, which is how the cases about a file that ends too early are made.
struct loaded {
    // The loaded type lists are reached through this game, so a reference taken from it, such as a
    // weapon type, must not be used after the loaded object is gone.
    game g;
    std::string error;
    // 1 after a successful load and 0 after a failed one. It starts at 0, so it can't read as
    // success before the load has run.
    int result = 0;
    explicit loaded(const std::string &blocks) {
        reset_platform_record();
        setup_pools();
        // Every case passes the same file name, and the pack is written again on each
        // construction. The load below therefore has to follow make_pack directly, before another
        // loaded object replaces the contents.
        const std::string path = temp_path("combat-load.pak");
        const std::vector<unsigned char> sound = {5, 0, 0, 0, 0x40, 0x1F, 0, 0, 4, 0, 0, 0, 1, 2, 3, 4};
        // EXPECT is used because the ASSERT macros return from the function, which a constructor
        // does not allow. If the pack can't be made, the failure is recorded and the load is still
        // tried. The pack holds just the files that the prefix names: puff uses a.img for both of
        // its phases, bolt uses b.img, and beep uses beep.raw.
        EXPECT_TRUE(
            make_pack(path, {member("gamefile.txt", prefix + blocks + "\nend_game_data\n"),
                             member("a.img", solid_image(6, 4, 0x00AA3300)),
                             member("b.img", solid_image(3, 3, 0x00334455)), member("beep.raw", sound)}));
        // Starts null so that a load that reports nothing can be told from one that sets a
        // message.
        char *text = nullptr;
        result = g.load_game_file(path.c_str(), &text);
        // A std::string must not be built from a null pointer, so a missing message becomes an
        // empty string. The text is copied here because the next line releases the loader's
        // buffer.
        error = text ? text : "";
        free_error(&text);
    }
};

} // namespace

// Adds two bonus types to the prefix, then checks that references given by name were stored as
// list positions. The prefix defines puff before bolt, so puff is sprite 0 and bolt is sprite 1;
// spark, gun and beep are the first of their kinds, so each is 0.
TEST(CombatBlocks, EveryKeywordLoadsThroughTheMasterLoader) {
    loaded l("start_bonus_type name gift type weapon_charger weapon_type gun points 5 sound 2 beep\n"
             "start_animation sprite puff length 1 seq 1 1 4 end_animation end_bonus_type\n"
             "start_bonus_type name life type extra_life extra_modulo 5000\n"
             "start_animation sprite bolt length 1 seq 0 0 1 end_animation end_bonus_type\n");
    // A failed load ends the test here and prints the loader's own message. The checks below index
    // into lists that may be empty after a failure.
    ASSERT_EQ(l.result, 1) << l.error;
    const game &g = l.g;
    ASSERT_EQ(ptrlist_length(g.particle_types), 1);
    ASSERT_EQ(ptrlist_length(g.debris_types), 1);
    ASSERT_EQ(ptrlist_length(g.weapon_types), 1);
    ASSERT_EQ(ptrlist_length(g.bonus_types), 2);
    // The debris block says "particle spark 2", and spark is the first particle type, so the trail
    // refers to index 0.
    EXPECT_EQ(g.debris_types[0]->trail.type, 0);
    const weapon_type &w = *g.weapon_types[0];
    EXPECT_EQ(w.sprite, 1);
    // From "hud_sprite puff 1": the number after the sprite name is the phase, and puff has phases
    // 0 and 1.
    EXPECT_EQ(w.hud_sprite_phase, 1);
    EXPECT_EQ(w.flags, weapon_flag_aiming);
    // The pointer is checked with ASSERT because the next line reads through it.
    ASSERT_NE(w.templates[0], nullptr);
    // The last number of "blur 2 128 160". A blur line belongs to the projectile before it, so the
    // value lands in the first template; a blur with no projectile before it is one of the failing
    // cases further down.
    EXPECT_EQ(w.templates[0]->blur_fade, 160);
    EXPECT_EQ(g.bonus_types[0]->weapon_type, 0);
    // Slot 2 holds the position of beep in the sound list. It is the highest slot a bonus type
    // takes, as "sound 3" is refused in the failing cases.
    EXPECT_EQ(g.bonus_types[0]->sounds[2], 0);
    EXPECT_EQ(g.bonus_types[1]->extra_modulo, 5000);
}

// A boss part type with both animations, and the same two animations for a boss type.
const std::string two_slots = " start_animation 0 sprite puff length 1 seq 0 0 1 end_animation"
                              " start_animation 1 sprite puff length 1 seq 1 1 3 end_animation ";
// Built from two_slots when the program starts, so it must stay below it: objects in one source
// file are initialised in the order they are defined. two_slots begins and ends with a space,
// which keeps its words apart from the text joined on either side.
const std::string plate = "start_bigboss_part_type name plate" + two_slots + "end_bigboss_part_type\n";

// Loads part types gun and plate, in that order, then a boss that lists plate first and gun
// second. The reversed order shows that each part stores the position of its type and not the
// order of mention. The name gun is also used by a weapon type, and each keyword finds the one of
// its own kind.
TEST(CombatBlocks, BossBlocksThroughTheMasterLoader) {
    loaded l("start_bigboss_part_type name gun strength 80 points 300 dying_length 20 sound 0 beep\n"
             "weapon_type gun weapon_type gun hit_particle spark smoking spark 0 1 3 8\n"
             "explosion spark 2 10 chunk 2 spark 6" +
             two_slots + "end_bigboss_part_type\n" + plate +
             "start_bigboss_type name lord strength 900 points 5000 sound 0 beep sound 1 beep\n"
             "part_type plate 10 -20 part_type gun -30 40 weapon_type gun hit_particle spark\n"
             "smoking spark 1 1 2 4 explosion spark 4 32 chunk 3 spark 12" +
             two_slots + "end_bigboss_type\n");
    ASSERT_EQ(l.result, 1) << l.error;
    ASSERT_EQ(ptrlist_length(l.g.bigboss_part_types), 2);
    ASSERT_EQ(ptrlist_length(l.g.bigboss_types), 1);
    const bigboss_part_type &p = *l.g.bigboss_part_types[0];
    EXPECT_EQ(p.strength, 80);
    EXPECT_EQ(p.points, 300);
    EXPECT_EQ(p.dying_length, 20);
    EXPECT_EQ(p.sound, 0);
    // The block names the same weapon type twice, and both entries are kept: repeats are counted,
    // not merged.
    EXPECT_EQ(p.weapon_type_count, 2);
    // The last of the four numbers in "smoking spark 0 1 3 8".
    EXPECT_EQ(p.smoke.period, 8);
    EXPECT_EQ(p.explosion.duration, 10);
    // Slot 1 is "seq 1 1 3", which plays phases 1 to 1 for 3 frames each, so its total is 1 x 3 =
    // 3.
    EXPECT_EQ(p.animations[1]->total_length(), 3);
    const bigboss_type &b = *l.g.bigboss_types[0];
    EXPECT_STREQ(b.name, "lord");
    EXPECT_EQ(b.strength, 900);
    EXPECT_EQ(b.points, 5000);
    ASSERT_EQ(b.part_count, 2);
    // plate was the second part type loaded, so the boss's first part has type 1; gun was the
    // first, so the second part has type 0.
    EXPECT_EQ(b.parts[0].part_type, 1);
    EXPECT_EQ(b.parts[1].part_type, 0);
    // Part offsets keep their sign and are stored as written, with no scaling.
    EXPECT_EQ(b.parts[1].x, -30);
    EXPECT_EQ(b.parts[1].y, 40);
    EXPECT_EQ(b.weapon_type_count, 1);
    EXPECT_EQ(b.hit_particle.type, 0);
    // The last number of "explosion spark 4 32 chunk 3 spark 12", the one that follows the second
    // particle name.
    EXPECT_EQ(b.explosion.shockwave_count, 12);
}

// The four animations of an enemy type.
const std::string four_slots = " start_animation 0 sprite puff length 1 seq 0 0 1 end_animation"
                               " start_animation 1 sprite puff length 1 seq 1 1 2 end_animation"
                               " start_animation 2 sprite bolt length 1 seq 0 0 3 end_animation"
                               " start_animation 3 sprite puff length 2 seq 0 1 4 end_animation ";

// The first enemy type sets many of the optional keywords. The second gives a name, flags and the
// four animations, which shows that strength, sounds, weapons, smoke and the rest may be left out.
// The two flag lists also use different separators, a comma and a plus sign, and both are
// accepted.
TEST(CombatBlocks, EnemyTypeThroughTheMasterLoader) {
    loaded l("start_enemy_type name tank layer 2 strength 80 points 300 flags ground,targeting\n"
             "base_sprite puff 1 delta_x 5 delta_y -5 sound 0 beep sound 1 beep weapon_type gun\n"
             "hit_particle spark smoking spark 0 1 3 8 explosion spark 2 10 chunk 2 spark 6" +
             four_slots +
             "end_enemy_type\n"
             "start_enemy_type name ship flags air+directional" +
             four_slots + "end_enemy_type\n");
    ASSERT_EQ(l.result, 1) << l.error;
    ASSERT_EQ(ptrlist_length(l.g.enemy_types), 2);
    const enemy_type &t = *l.g.enemy_types[0];
    EXPECT_STREQ(t.name, "tank");
    // The file gives layer 2 and the type holds 2 x 256 = 512, so the layer is scaled on loading,
    // while delta_x and delta_y below are kept as written.
    EXPECT_EQ(t.layer, 512);
    EXPECT_EQ(t.strength, 80);
    EXPECT_EQ(t.points, 300);
    EXPECT_EQ(t.flags, enemy_flag_ground | enemy_flag_targeting);
    EXPECT_EQ(t.base_sprite, 0);
    // Phase 1 is the last one puff has. The failing cases try 2 and -1, just outside the range at
    // each end.
    EXPECT_EQ(t.base_sprite_phase, 1);
    EXPECT_EQ(t.delta_x, 5);
    EXPECT_EQ(t.delta_y, -5);
    EXPECT_EQ(t.sounds[1], 0);
    ASSERT_EQ(t.weapon_type_count, 1);
    EXPECT_EQ(t.weapon_types[0], 0);
    EXPECT_EQ(t.hit_particle.type, 0);
    EXPECT_EQ(t.smoke.period, 8);
    EXPECT_EQ(t.explosion.duration, 10);
    // Slot 3 is "seq 0 1 4": two phases of 4 frames each, 2 x 4 = 8.
    EXPECT_EQ(t.animations[3]->total_length(), 8);
    EXPECT_EQ(l.g.enemy_types[1]->flags, enemy_flag_air | enemy_flag_directional);
}

// Runs one damaged block per case and compares the whole error text, so wording, line order and
// line ends all matter. The lines run from the innermost cause outwards. For the debris type with
// particle smoke, the failed name lookup comes first, then the invalid particle line, and last the
// line for the kind of block. A new step that adds its own line on the way out changes the
// expected text of each case that passes through it.
TEST(CombatBlocks, DamagedBlocksFailWithTheirMessageAndTheKindsLine) {
    // For the kinds with a single animation, where no slot number follows start_animation.
    const std::string anim = " start_animation sprite puff length 1 seq 0 0 1 end_animation ";
    // Fills slot 0 of a kind with numbered slots. A boss part also needs slot 1, so this alone
    // brings out the missing animation message.
    const std::string slot0 = " start_animation 0 sprite puff length 1 seq 0 0 1 end_animation ";
    const struct {
        // A std::string because many blocks are joined at run time from shared pieces. The boss
        // type cases put plate in front, a valid part type, so that the failure comes from the
        // boss block after it.
        std::string block;
        const char *message;
    } cases[] = {
        // Particle and debris types.
        {"start_particle_type name p",
         "gamefile.txt ends inside start_particle_type.\nParticle type load failed.\n"},
        {"start_debris_type name d particle smoke 3" + anim + "end_debris_type",
         "Unknown particle name: smoke\nInvalid particle type: smoke.\nDebris type load failed.\n"},
        {"start_debris_type name d start_animation sprite rock end_animation",
         "Unknown sprite name: rock\nInvalid animation for debris type d.\nDebris type load failed.\n"},
        // Weapon types.
        {"start_weapon_type name w sprite 0 0 rock 0 end_weapon_type",
         "Unknown sprite name: rock\nWeapon type load failed.\n"},
        {"start_weapon_type name w sound 5 beep end_weapon_type",
         "Wrong sound index in weapon type w.\nWeapon type load failed.\n"},
        {"start_weapon_type name w start_projectiles blur 1 1 1 end_projectiles end_weapon_type",
         "Projectile motion blur definition without projectile in weapon: w.\nWeapon type load failed.\n"},
        {"start_weapon_type name w start_projectiles projectile 0 0 0 0 bolt",
         "gamefile.txt ends inside start_projectiles.\nWeapon type load failed.\n"},
        // Enemy types.
        {"start_enemy_type name e start_animation 0 sprite puff length 1 seq 0 0 1 end_animation "
         "end_enemy_type",
         "Animation is missing from enemy type e.\nEnemy type load failed.\n"},
        {"start_enemy_type name e start_animation 4 sprite puff length 1 seq 0 0 1 end_animation",
         "Animation slot 4 is outside 0..3 for enemy type e.\nInvalid animation for enemy type e.\n"
         "Enemy type load failed.\n"},
        {"start_enemy_type name e start_animation -1 sprite puff length 1 seq 0 0 1 end_animation",
         "Animation slot -1 is outside 0..3 for enemy type e.\nInvalid animation for enemy type e.\n"
         "Enemy type load failed.\n"},
        {"start_enemy_type name e start_animation 1 sprite rock end_animation",
         "Unknown sprite name: rock\nInvalid animation for enemy type e.\nEnemy type load failed.\n"},
        {"start_enemy_type name e" + four_slots,
         "gamefile.txt ends inside start_enemy_type.\nEnemy type load failed.\n"},
        {"start_enemy_type name e base_sprite puff 2" + four_slots + "end_enemy_type",
         "Base sprite's phase is too large for enemy type e.\nEnemy type load failed.\n"},
        {"start_enemy_type name e base_sprite puff -1" + four_slots + "end_enemy_type",
         "Base sprite's phase is too large for enemy type e.\nEnemy type load failed.\n"},
        {"start_enemy_type name e base_sprite rock 0" + four_slots + "end_enemy_type",
         "Unknown sprite name: rock\nEnemy type load failed.\n"},
        {"start_enemy_type name e sound 2 beep" + four_slots + "end_enemy_type",
         "Wrong sound index in enemy type: e.\nEnemy type load failed.\n"},
        {"start_enemy_type name e sound -1 beep" + four_slots + "end_enemy_type",
         "Wrong sound index in enemy type: e.\nEnemy type load failed.\n"},
        {"start_enemy_type name e sound 1 boom" + four_slots + "end_enemy_type",
         "Unknown sound name: boom\nEnemy type load failed.\n"},
        {"start_enemy_type name e weapon_type laser" + four_slots + "end_enemy_type",
         "Weapon type not found: laser\nEnemy type load failed.\n"},
        {"start_enemy_type name e hit_particle fog" + four_slots + "end_enemy_type",
         "Unknown particle name: fog\nInvalid hit particle type for enemy type e.\nEnemy type load "
         "failed.\n"},
        {"start_enemy_type name e smoking fog 0 1 2 3" + four_slots + "end_enemy_type",
         "Unknown particle name: fog\nCan not load particle type fog for smoke emitter\n"
         "Smoke emitter load failed for enemy type e.\nEnemy type load failed.\n"},
        {"start_enemy_type name e explosion spark 1 4 chunk 1 fog 1" + four_slots + "end_enemy_type",
         "Unknown particle name: fog\nCan not load shockwave particle type fog for particle explosion\n"
         "Invalid explosion for enemy type e.\nEnemy type load failed.\n"},
        // Bonus types.
        {"start_bonus_type name b weapon_type laser" + anim + "end_bonus_type",
         "Invalid weapon type: laser\nBonus type load failed.\n"},
        {"start_bonus_type name b sound 3 beep" + anim + "end_bonus_type",
         "Wrong sound index in bonus type: b.\nBonus type load failed.\n"},
        {"start_bonus_type name b type additional_weapon" + anim + "end_bonus_type",
         "Weapon type is missing from bonus type b.\nBonus type load failed.\n"},
        {"start_bonus_type name b type extra_life extra_modulo 0" + anim + "end_bonus_type",
         "Extra modulo must be above 0 for bonus type b.\nBonus type load failed.\n"},
        {"start_bonus_type name b" + anim,
         "gamefile.txt ends inside start_bonus_type.\nBonus type load failed.\n"},
        // Boss part types.
        {"start_bigboss_part_type name t" + slot0 + "end_bigboss_part_type",
         "Animation is missing from bigboss part t.\nBigboss part type load failed.\n"},
        {"start_bigboss_part_type name t start_animation 2 sprite puff length 1 seq 0 0 1 end_animation",
         "Animation slot 2 is outside 0..1 for bigboss part type t.\nInvalid animation for bigboss part t.\n"
         "Bigboss part type load failed.\n"},
        {"start_bigboss_part_type name t hit_particle smoke" + two_slots + "end_bigboss_part_type",
         "Unknown particle name: smoke\nInvalid hit particle type for bigboss part type t.\n"
         "Bigboss part type load failed.\n"},
        {"start_bigboss_part_type name t sound 1 beep" + two_slots + "end_bigboss_part_type",
         "Wrong sound index in bigboss part type: t.\nBigboss part type load failed.\n"},
        {"start_bigboss_part_type name t weapon_type laser" + two_slots + "end_bigboss_part_type",
         "Weapon type not found: laser\nBigboss part type load failed.\n"},
        {"start_bigboss_part_type name t smoking fog 0 1 2 3" + two_slots + "end_bigboss_part_type",
         "Unknown particle name: fog\nCan not load particle type fog for smoke emitter\n"
         "Smoke emitter load failed for bigboss part type t.\nBigboss part type load failed.\n"},
        {"start_bigboss_part_type name t explosion spark 1 4 rock 1 spark 1" + two_slots +
             "end_bigboss_part_type",
         "Unknown debris name: rock\nInvalid debris type for particle explosion: rock\n"
         "Can not load explosion for bigboss part t.\nBigboss part type load failed.\n"},
        {"start_bigboss_part_type name t" + two_slots,
         "Unexpected end of file processing bigboss part type t\nBigboss part type load failed.\n"},
        // Boss types.
        {plate + "start_bigboss_type name b part_type hull 0 0" + two_slots + "end_bigboss_type",
         "Invalid bigboss part type for bigboss b.\nBigboss type load failed.\n"},
        {plate + "start_bigboss_type name b sound 2 beep" + two_slots + "end_bigboss_type",
         "Wrong sound index in bigboss type: b.\nBigboss type load failed.\n"},
        {plate + "start_bigboss_type name b sound -1 beep" + two_slots + "end_bigboss_type",
         "Wrong sound index in bigboss type: b.\nBigboss type load failed.\n"},
        // A failed explosion says why in its own lines; the boss type adds none.
        {plate + "start_bigboss_type name b explosion spark 1 4 rock 1 spark 1" + two_slots +
             "end_bigboss_type",
         "Unknown debris name: rock\nInvalid debris type for particle explosion: rock\n"
         "Bigboss type load failed.\n"},
        {plate + "start_bigboss_type name b start_animation -1 sprite puff length 1 seq 0 0 1 end_animation",
         "Animation slot -1 is outside 0..1 for bigboss type b.\nInvalid animation for bigboss type b.\n"
         "Bigboss type load failed.\n"},
        {plate + "start_bigboss_type name b hit_particle fog" + two_slots + "end_bigboss_type",
         "Unknown particle name: fog\nInvalid hit particle type for bigboss type b.\nBigboss type load "
         "failed.\n"},
        {plate + "start_bigboss_type name b weapon_type laser" + two_slots + "end_bigboss_type",
         "Weapon type not found: laser\nBigboss type load failed.\n"},
        {plate + "start_bigboss_type name b" + two_slots,
         "Unexpected end of file processing bigboss type b\nBigboss type load failed.\n"},
    };
    // Each case gets a new game and a new pack, so nothing left by one failed load can reach the
    // next. EXPECT lets the remaining cases run after a mismatch, and the block is printed to show
    // which case it was.
    for (const auto &c : cases) {
        loaded l(c.block);
        EXPECT_EQ(l.result, 0) << c.block;
        // Compares a std::string with a C string, so the contents are compared and not the
        // pointers.
        EXPECT_EQ(l.error, c.message) << c.block;
    }
}
