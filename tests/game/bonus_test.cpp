// Bonuses: the bonus type block and its damaged forms, what each kind does to the ship, the
// generators that release them by scroll position or score step, falling and bouncing, being
// picked up, and a shot bonus counting as the first points bonus for 20 frames.
#include "game/bonus.h"

#include "game/enemy.h"
#include "game/mode_transition.h"
#include "tests/game/combat_fixture.h"

#include <gtest/gtest.h>

namespace {

// A ship (64 x 72) with three weapons: gun and spread of the group "cannon", rocket of "missile".
struct bonus_fixture : combat_fixture {
    // Indexes into g.weapon_types, not slots of the ship. The ship's slots, as the tests below use
    // them, are 0 gun, 1 spread, 2 rocket and 3 spread again.
    int gun, spread, rocket, other;
    explicit bonus_fixture(double scale = 1.0) : combat_fixture(scale) {
        add_ship_content(*this);
        gun = 0;
        g.weapon_types[gun]->max_charge = weapon_charge_unlimited;
        // Puts the gun in the same group as "spread" and "other", so that gaining the spread has
        // an active weapon to push back.
        std::snprintf(g.weapon_types[gun]->replacement, replacement_name_size, "cannon");
        spread = add_weapon_type("spread", "cannon", 50);
        rocket = add_weapon_type("rocket", "missile", 10);
        other = add_weapon_type("other", "cannon", 5); // not in the player block
        add_sprite("gem", 20, 20, 4);
        add_sprite("coin", 20, 20, 2);
        add_sound("appear");
        add_sound("taken");
        add_sound("shot");
        std::string error;
        // The weapon types are added before this because the player block names them. Spread
        // stands in it twice on purpose: two slots of one type let the tests tell "the first of
        // its type" from "each of its type".
        EXPECT_EQ(load(g.player,
                       ship_block("start_weapons type spread type rocket type spread end_weapons\n"), &error),
                  1)
            << error;
        g.transition.start(mode_playing);
        g.player.reset(g);
    }
    // A bonus type from its block; its index, or -1.
    int bonus_type_of(const std::string &body, std::string *error = nullptr) {
        // A block that loads is appended to the list, so the length before the read is the index
        // of the new type.
        const int n = ptrlist_length(g.bonus_types);
        return read(g.bonus_types, "start_bonus_type " + body + " end_bonus_type", error) ? n : -1;
    }
    // `kind` serves as both the name and the kind word, and `extra` goes in before the animation.
    // The animation shows phases 0 to 3 for 2 frames each, 8 frames in all.
    int kind_type(const char *kind, const std::string &extra = "") {
        return bonus_type_of(std::string("name ") + kind + " type " + kind + " " + extra +
                             " start_animation sprite gem length 4 seq 0 3 2 end_animation sound 1 taken");
    }
    // A live bonus of that type released by a generator.
    bonus *release(int type) {
        bonus_generator gen;
        gen.type = type;
        // Calls spawn directly instead of update, so a test needs no scroll position or score that
        // would trigger the generator.
        gen.spawn(g);
        // Takes the first live bonus of this type in slot order. If an older one of the same type
        // is still in play, that one may come back instead of the new one, so tests release a type
        // once per fixture. The result is null when nothing was released.
        for (bonus *b : g.bonuses.slots)
            if (b && b->type == type) return b;
        return nullptr;
    }
    // The sound list ends with a null pointer. A name that is not in it gives -1.
    int sound(const char *name) const {
        for (int i = 0; g.sounds[i]; ++i)
            if (std::strcmp(g.sounds[i]->name, name) == 0) return i;
        return -1;
    }
    ::player &ship() { return g.player; }
};

} // namespace

TEST(BonusTypeBlock, ReadsEveryKeyword) {
    bonus_fixture f;
    std::string error;
    const int t =
        f.bonus_type_of("name wp type additional_weapon weapon_type rocket points 7 extra_modulo 9\n"
                        "type no_such_kind # an unknown kind word changes nothing\n"
                        "start_animation sprite gem length 1 seq 2 2 5 end_animation\n"
                        "sound 0 appear sound 1 taken sound 2 shot",
                        &error);
    // Stops the test here on failure, because t would be -1 and is used as an index on the next
    // line.
    ASSERT_GE(t, 0) << error;
    const bonus_type &b = *f.g.bonus_types[t];
    EXPECT_STREQ(b.name, "wp");
    EXPECT_EQ(b.kind, bonus_additional_weapon);
    EXPECT_EQ(b.weapon_type, f.rocket);
    EXPECT_EQ(b.points, 7);
    EXPECT_EQ(b.extra_modulo, 9);
    // The three sounds belong to different moments: 0 plays when a generator releases the bonus, 1
    // when its effect is applied, 2 when a shot converts it.
    EXPECT_EQ(b.sounds[0], f.sound("appear"));
    EXPECT_EQ(b.sounds[2], f.sound("shot"));
    // One phase held for 5 frames. In the same way "seq 0 3 2" is four phases of 2 frames, a total
    // of 8.
    EXPECT_EQ(b.anim->total_length(), 5);
    // Left out, the weapon type is none and the points 0.
    const int p =
        f.bonus_type_of("name pts type additional_points start_animation sprite gem length 1 seq 0 0 1 "
                        "end_animation");
    ASSERT_GE(p, 0);
    EXPECT_EQ(f.g.bonus_types[p]->weapon_type, -1);
    EXPECT_EQ(f.g.bonus_types[p]->points, 0);
}

TEST(BonusTypeBlock, DamagedBlocksFailWithTheirMessages) {
    // A valid animation, so that a block using it fails for the one fault its row is about and not
    // for a missing picture.
    const std::string anim = " start_animation sprite gem length 1 seq 0 0 1 end_animation ";
    const struct {
        std::string block;
        const char *message;
    } cases[] = {
        {"start_bonus_type name b weapon_type laser" + anim + "end_bonus_type",
         "Invalid weapon type: laser\n"},
        {"start_bonus_type name b start_animation sprite jewel length 1 seq 0 0 1 end_animation "
         "end_bonus_type",
         "Unknown sprite name: jewel\nInvalid animation for bonus type b.\n"},
        {"start_bonus_type name b sound 3 taken" + anim + "end_bonus_type",
         "Wrong sound index in bonus type: b.\n"},
        {"start_bonus_type name b sound -1 taken" + anim + "end_bonus_type",
         "Wrong sound index in bonus type: b.\n"},
        {"start_bonus_type name b sound 2 boom" + anim + "end_bonus_type", "Unknown sound name: boom\n"},
        {"start_bonus_type name b type additional_weapon" + anim + "end_bonus_type",
         "Weapon type is missing from bonus type b.\n"},
        {"start_bonus_type name b type weapon_charger" + anim + "end_bonus_type",
         "Weapon type is missing from bonus type b.\n"},
        {"start_bonus_type name b type extra_life" + anim + "end_bonus_type",
         "Extra modulo must be above 0 for bonus type b.\n"},
        {"start_bonus_type name b type extra_life extra_modulo -5" + anim + "end_bonus_type",
         "Extra modulo must be above 0 for bonus type b.\n"},
        {"start_bonus_type name b" + anim, "gamefile.txt ends inside start_bonus_type.\n"},
    };
    // A new fixture per row keeps the error text and type list of one row from reaching the next.
    // The whole text is compared, so the order of joined messages counts too, as with the unknown
    // sprite followed by the invalid animation.
    for (const auto &c : cases) {
        bonus_fixture f;
        std::string error;
        EXPECT_EQ(f.read(f.g.bonus_types, c.block, &error), nullptr) << c.block;
        EXPECT_EQ(error, c.message) << c.block;
    }
}

// Each row compares all four values, so a kind that changed something besides its own value would
// fail. Two rows reach a limit: body 1500 + 800 = 2300 ends at 2000, and shield 400 + 200 = 600
// ends at 500.
TEST(BonusApply, EachKindsEffectOnTheShip) {
    const struct {
        const char *kind;
        int points;
        int body, shield, score, lives; // before
        int body_after, shield_after, score_after, lives_after;
    } cases[] = {
        {"body_charger", 300, 1500, 0, 0, 3, 1800, 0, 0, 3},
        {"body_charger", 800, 1500, 0, 0, 3, 2000, 0, 0, 3}, // at most max body
        {"shield_charger", 200, 2000, 400, 0, 3, 2000, 500, 0, 3},
        {"additional_points", 250, 2000, 0, 1000, 3, 2000, 0, 1250, 3},
        {"extra_life", 0, 2000, 0, 0, 2, 2000, 0, 0, 3},
    };
    for (const auto &c : cases) {
        bonus_fixture f;
        // An extra_life type does not load without an extra_modulo above 0. The value 10 is there
        // just for that, since apply adds one life whatever it is.
        const int t =
            f.kind_type(c.kind, "points " + std::to_string(c.points) +
                                    (std::string(c.kind) == "extra_life" ? " extra_modulo 10" : ""));
        ASSERT_GE(t, 0) << c.kind;
        f.ship().body = c.body;
        f.ship().shield = c.shield;
        f.ship().score = c.score;
        f.ship().lives = c.lives;
        f.g.options.cheat_flags = cheat_no_life_lost; // bonus points count whatever the cheats
        f.g.bonus_types[t]->apply(f.g);
        EXPECT_EQ(f.ship().body, c.body_after) << c.kind;
        EXPECT_EQ(f.ship().shield, c.shield_after) << c.kind;
        EXPECT_EQ(f.ship().score, c.score_after) << c.kind;
        EXPECT_EQ(f.ship().lives, c.lives_after) << c.kind;
        EXPECT_EQ(f.playing(f.sound("taken")), 1) << c.kind;
    }
}

TEST(BonusApply, DeathAndAllEnemyKill) {
    bonus_fixture f;
    // These are the first two types loaded into a new fixture, so the code below reaches them as
    // indexes 0 and 1.
    f.kind_type("death");
    f.kind_type("all_enemy_kill");
    f.g.bonus_types[0]->apply(f.g);
    EXPECT_TRUE(f.ship().dying());
    // Every enemy but the npcs is killed.
    enemy_type *plain = append_to(f.g.enemy_types);
    enemy_type *npc = append_to(f.g.enemy_types);
    plain->flags = enemy_flag_air;
    // Both types are air enemies and differ in the npc flag alone, so that flag must be what
    // spares the second one.
    npc->flags = enemy_flag_air | enemy_flag_npc;
    enemy *a = new enemy, *b = new enemy;
    a->type = 0;
    b->type = 1;
    a->health = b->health = 40;
    f.g.add_enemy(a);
    f.g.add_enemy(b);
    f.g.bonus_types[1]->apply(f.g);
    // The kill brings health to 0 but leaves the enemy object in place, which is why it can still
    // be read here.
    EXPECT_EQ(a->health, 0);
    EXPECT_EQ(b->health, 40);
    f.g.clear_world();
}

TEST(BonusApply, AdditionalWeaponBecomesTheActiveWeaponOfItsGroup) {
    bonus_fixture f;
    const int t = f.kind_type("additional_weapon", "weapon_type spread");
    // "other" belongs to the group of the gun and the spread, but the ship has no slot for it. The
    // test thereby shows that sharing a group is not enough to change the slots.
    const int unknown = f.kind_type("additional_weapon", "weapon_type other");
    ::player &s = f.ship();
    // After respawn only the first weapon (gun, unlimited) is armed; rocket owned by hand.
    s.slot_flags[2] = weapon_owned | weapon_active;
    s.weapons[1]->charge = 3; // the first spread, run low
    f.g.bonus_types[t]->apply(f.g);
    EXPECT_EQ(s.slot_flags[0], weapon_owned) << "the gun of the same group steps back";
    EXPECT_EQ(s.slot_flags[1], weapon_owned | weapon_active) << "the first spread in the list takes over";
    EXPECT_EQ(s.weapons[1]->charge, 50) << "fully charged";
    EXPECT_EQ(s.slot_flags[2], weapon_owned | weapon_active) << "another group is left alone";
    EXPECT_EQ(s.slot_flags[3], 0) << "the second spread is not handed out";
    // A weapon the player block does not list: only the sound.
    int flags[4];
    for (int i = 0; i < 4; ++i) flags[i] = s.slot_flags[i];
    f.g.bonus_types[unknown]->apply(f.g);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(s.slot_flags[i], flags[i]);
    // One sound for each apply, including the second one, which changed no slot.
    EXPECT_EQ(f.playing(f.sound("taken")), 2);
}

TEST(BonusApply, WeaponChargerRechargesEveryOwnedWeaponOfItsType) {
    bonus_fixture f;
    const int t = f.kind_type("weapon_charger", "weapon_type spread points 30");
    const int unlimited = f.kind_type("weapon_charger", "weapon_type gun points 30");
    ::player &s = f.ship();
    s.slot_flags[1] = weapon_owned;                 // empty and inactive
    s.slot_flags[3] = weapon_owned | weapon_active; // owned twice: both recharge
    s.weapons[1]->charge = weapon_charge_empty;
    s.weapons[3]->charge = 40;
    s.weapons[2]->charge = 1; // rocket: another type
    f.g.bonus_types[t]->apply(f.g);
    // The points are added to the stored charge, and an empty weapon counts from one below zero:
    // 30 points bring it to 29, not 30.
    EXPECT_EQ(s.weapons[1]->charge, 29);
    EXPECT_EQ(s.slot_flags[1], weapon_owned) << "it gets its charge back but stays inactive";
    // 40 + 30 would be 70, so the charge stops at the spread's maximum of 50.
    EXPECT_EQ(s.weapons[3]->charge, 50) << "at most the type's max charge";
    EXPECT_EQ(s.weapons[2]->charge, 1);
    // An unowned weapon of the type is not charged; an unlimited one stays unlimited.
    s.slot_flags[3] = 0;
    s.weapons[3]->charge = 5;
    f.g.bonus_types[t]->apply(f.g);
    EXPECT_EQ(s.weapons[3]->charge, 5);
    f.g.bonus_types[unlimited]->apply(f.g);
    // Unlimited is a special charge value, so adding the 30 points to it would turn it into an
    // ordinary count.
    EXPECT_EQ(s.weapons[0]->charge, weapon_charge_unlimited);
}

TEST(BonusGenerator, PositionKindsReleaseOneBonusCentredOnTheTopEdge) {
    for (double scale : {1.0, 0.5}) {
        bonus_fixture f(scale);
        const int t = f.kind_type("body_charger", "sound 0 appear");
        bonus_generator gen;
        gen.type = t;
        gen.trigger = 100;
        // Scroll positions are in 1/256 pixel. This is a single unit short of pixel 100, so the
        // generator must still wait; at exactly 100 << 8 it fires.
        f.g.scroll_position = (99 << 8) + 255;
        gen.update(f.g);
        EXPECT_EQ(f.g.bonuses.used(), 0);
        f.g.scroll_position = 100 << 8;
        gen.update(f.g);
        ASSERT_EQ(f.g.bonuses.used(), 1);
        EXPECT_EQ(gen.state, bonus_generator_fired);
        const bonus &b = *f.g.bonuses.slots[0];
        EXPECT_EQ(b.x, (f.g.screen_width() >> 1) << 8);
        // World y grows upwards and the scroll position is the top edge of the screen, so the
        // bonus is centred on that edge. That is also why falling is a negative dy.
        EXPECT_EQ(b.y, 100 << 8);
        EXPECT_EQ(b.dx, int(1024 * scale)) << "4 pixels right a frame at scale 1";
        EXPECT_EQ(b.sideways_speed, int(1024 * scale));
        EXPECT_EQ(b.dy, int(-256 * scale));
        EXPECT_EQ(b.player.sprite, f.g.find_sprite("gem", nullptr)) << "its animation started";
        EXPECT_EQ(f.playing(f.sound("appear")), 1);
        // Once per level run.
        f.g.scroll_position = 500 << 8;
        gen.update(f.g);
        EXPECT_EQ(f.g.bonuses.used(), 1);
        // Reset arms the generator again. The position, now 500, is already past the trigger of
        // 100, so the next update releases at once.
        gen.reset(f.g);
        gen.update(f.g);
        EXPECT_EQ(f.g.bonuses.used(), 2);
        f.g.clear_world();
    }
}

TEST(BonusGenerator, AnEmptyPoolStillFiresTheGenerator) {
    bonus_fixture f;
    bonus_generator gen;
    gen.type = f.kind_type("additional_points");
    // Keeps the pool without a free bonus for the rest of the test. The generator still counts as
    // fired, so a bonus that found no room is dropped and not tried again on a later frame.
    pool_drain drain(bonus_pool, 0);
    gen.update(f.g);
    EXPECT_EQ(gen.state, bonus_generator_fired);
    EXPECT_EQ(f.g.bonuses.used(), 0);
}

// A type without a sequence (no animation, or one of length 0) loads; its generator fires but
// releases nothing, since such a bonus could never be seen, picked up or shot. A shot turning a
// bonus into such a points type leaves it undrawn and out of reach until it is its own again.
TEST(BonusGenerator, ATypeWithoutASequenceReleasesNothing) {
    for (const char *anim : {"", "start_animation sprite coin length 0 end_animation"}) {
        SCOPED_TRACE(anim);
        bonus_fixture f;
        std::string error;
        // Loaded before the other types and the one points type here, so it is what a shot turns
        // the gem into further down.
        const int blank = f.bonus_type_of(
            std::string("name blank type additional_points points 500 sound 0 appear ") + anim, &error);
        ASSERT_GE(blank, 0) << error;
        bonus_generator gen;
        gen.type = blank;
        gen.update(f.g);
        EXPECT_EQ(gen.state, bonus_generator_fired);
        EXPECT_EQ(f.g.bonuses.used(), 0);
        EXPECT_EQ(f.playing(f.sound("appear")), 0);

        const int gem = f.kind_type("shield_charger", "points 100");
        const int pea =
            f.weapon_type_of("start_weapon_type name pea start_projectiles projectile 0 0 0 0 shot "
                             "end_projectiles end_weapon_type");
        bonus *b = f.release(gem);
        ASSERT_NE(b, nullptr);
        // With the top edge at 600, a bonus at y 300 is on the screen; one off the screen cannot
        // be shot.
        f.g.scroll_position = 600 << 8;
        b->x = 400 << 8;
        b->y = 300 << 8;
        projectile shot;
        shot.type = pea;
        shot.sprite = f.shot_sprite;
        shot.x = b->x;
        shot.y = b->y;
        ASSERT_EQ(b->hit_by_shot(f.g, shot), 1);
        EXPECT_EQ(b->effective_type(f.g), blank);
        // The shot's effect lasts 20 updates. These are the first 19, each checked before the
        // bonus moves on; the one after the loop ends it.
        for (int k = 0; k < 19; ++k) {
            f.screen->calls.clear();
            b->draw(f.g, f.g.scroll_position);
            EXPECT_TRUE(f.screen->calls.empty()) << k;
            // The bonus moves 4 pixels sideways and 1 down in each update, so the ship is put on
            // it again every time. A refused pickup then comes from the missing picture and not
            // from distance.
            f.place_player(b->x >> 8, b->y >> 8);
            EXPECT_EQ(b->pickup(f.g), 0) << k;
            b->update(f.g);
        }
        b->update(f.g);
        EXPECT_EQ(b->effective_type(f.g), gem);
        f.screen->calls.clear();
        b->draw(f.g, f.g.scroll_position);
        EXPECT_EQ(f.screen->of("draw_sprite").size(), 1u) << "its own picture again";
        f.g.clear_world();
    }
}

TEST(BonusGenerator, ExtraLivesAtEachScoreStepWhileALifeIsLost) {
    bonus_fixture f;
    // The step grows with difficulty: (2 + 1) x 10000 = 30000 points.
    f.g.options.difficulty = 2; // steps of 3 x 10000
    bonus_generator gen;
    gen.type = f.kind_type("extra_life", "extra_modulo 10000");
    f.ship().score = 45000;
    gen.reset(f.g);
    // 45000 / 30000 rounds down to 1, so the step at 30000 is taken as already passed and the next
    // one is at 60000.
    EXPECT_EQ(gen.threshold, 1) << "the score reached so far releases nothing";
    const struct {
        int score, lives;
        // A running total, since nothing removes the bonuses during the loop. Step 2 at 60000
        // releases one, and asking again at the same score does not. Step 3 at 90000 comes with
        // all lives, so it is used up without a bonus, and losing a life by 100000 does not bring
        // it back. Step 4 at 120000 releases the second.
        int released; // bonuses in play after the update
    } steps[] = {
        {59999, 2, 0},  {60000, 2, 1},  {60000, 2, 1},
        {89999, 2, 1},  {90000, 3, 1}, // at start lives the threshold only moves on
        {100000, 2, 1}, {120000, 2, 2},
    };
    for (const auto &s : steps) {
        f.ship().score = s.score;
        f.ship().lives = s.lives;
        gen.update(f.g);
        EXPECT_EQ(f.g.bonuses.used(), s.released) << s.score;
        // Unlike a generator triggered by position, this one stays armed, because further score
        // steps may follow.
        EXPECT_EQ(gen.state, bonus_generator_armed);
    }
    f.g.clear_world();
}

TEST(BonusUpdate, FallsBouncesLoopsItsAnimationAndLeavesBelowTheScreen) {
    bonus_fixture f;
    const int t = f.kind_type("body_charger");
    bonus *b = f.release(t);
    ASSERT_NE(b, nullptr);
    const int right = f.g.screen_width() << 8;
    // One update moves it 1024 units, which would carry it 924 past the edge. It is set on the
    // edge itself and its direction turns round; the left edge below works the same way.
    b->x = right - 100;
    b->update(f.g);
    EXPECT_EQ(b->x, right);
    EXPECT_EQ(b->dx, -1024);
    b->x = 100;
    b->update(f.g);
    EXPECT_EQ(b->x, 0);
    EXPECT_EQ(b->dx, 1024);
    // Phases 0..3, two frames each, looping: 8 updates later it shows phase 1 again.
    const int phase = b->player.phase;
    // A full round of the animation is 4 x 2 = 8 updates, so whatever phase it starts from must
    // show again.
    for (int k = 0; k < 8; ++k) b->update(f.g);
    EXPECT_EQ(b->player.phase, phase);
    // Its top edge (10 above its centre) passes the bottom of the screen.
    f.g.scroll_position = 1000 << 8;
    // After the update the centre is 1/256 pixel above 390 and the top edge the same above 400,
    // which still leaves a sliver on the last row. The next update takes it wholly below, and b
    // must not be used after that.
    b->y = ((1000 - 600 - 10) << 8) + 256 + 1; // moves 1 pixel down in the update: top at row 599.996
    b->update(f.g);
    EXPECT_EQ(f.g.bonuses.used(), 1);
    b->update(f.g);
    EXPECT_EQ(f.g.bonuses.used(), 0);
}

TEST(BonusShot, TurnsIntoTheFirstPointsBonusForTwentyFrames) {
    bonus_fixture f;
    const int shield = f.kind_type("shield_charger", "points 100");
    // Deliberately not the first type in the list: the conversion has to look for the points kind
    // and not simply take index 0.
    const int points =
        f.bonus_type_of("name coins type additional_points points 500 sound 2 shot sound 1 taken "
                        "start_animation sprite coin length 2 seq 0 1 3 end_animation");
    const int death = f.kind_type("death");
    const int shot_type =
        f.weapon_type_of("start_weapon_type name pea start_projectiles projectile 0 0 0 0 shot "
                         "end_projectiles end_weapon_type");
    bonus *b = f.release(shield);
    b->y = 300 << 8;
    b->x = 400 << 8;
    f.g.scroll_position = 600 << 8;
    projectile shot;
    shot.type = shot_type;
    shot.sprite = f.shot_sprite;
    // 5 pixels right of and 5 below the bonus centre, well inside the 20 x 20 gem, so the pictures
    // overlap without being aligned.
    shot.x = 405 << 8;
    shot.y = 295 << 8;
    ASSERT_EQ(b->hit_by_shot(f.g, shot), 1);
    EXPECT_EQ(b->effective_type(f.g), points);
    EXPECT_EQ(b->player.sprite, f.g.find_sprite("coin", nullptr)) << "the coin animation";
    EXPECT_EQ(f.playing(f.sound("shot")), 1);
    EXPECT_EQ(b->hit_by_shot(f.g, shot), 0) << "a converted bonus is not shot again";
    // 19 updates leave it converted and the one after them restores it, which pins the length at
    // exactly 20.
    for (int k = 0; k < 19; ++k) b->update(f.g);
    EXPECT_EQ(b->effective_type(f.g), points);
    b->update(f.g);
    EXPECT_EQ(b->effective_type(f.g), shield) << "its own type again on the 20th frame";
    EXPECT_EQ(b->player.sprite, f.g.find_sprite("gem", nullptr));
    // Picked up while converted, it adds the points type's points instead of its own effect.
    b->x = 400 << 8;
    // The 20 updates moved the bonus 80 pixels right and 20 down. It goes back to its old place
    // because the shot has stayed where it was.
    b->y = 300 << 8;
    ASSERT_EQ(b->hit_by_shot(f.g, shot), 1);
    b->x = f.ship().x;
    b->y = f.ship().y;
    // With no shield, the 100 points of the bonus's own type would show up if its effect were
    // applied by mistake.
    f.ship().shield = 0;
    const int score = f.ship().score;
    EXPECT_EQ(b->pickup(f.g), 1);
    EXPECT_EQ(f.ship().score, score + 500);
    EXPECT_EQ(f.ship().shield, 0);
    // A death bonus cannot be shot, nor one off the screen.
    bonus *d = f.release(death);
    d->x = 400 << 8;
    d->y = 300 << 8;
    EXPECT_EQ(d->hit_by_shot(f.g, shot), 0);
    // As a shield bonus it could be shot, so the position is the one reason left for the refusal
    // that follows.
    d->type = shield;
    d->y = 2000 << 8;
    // The shot moves along with the bonus so that they still overlap. The screen's top edge is at
    // 600, far below 2000.
    shot.y = 2000 << 8;
    EXPECT_EQ(d->hit_by_shot(f.g, shot), 0) << "wholly above the screen";
    f.g.clear_world();
}

TEST(BonusPickup, OnlyWhenItsMaskTouchesTheShipsBody) {
    bonus_fixture f;
    const int t = f.kind_type("additional_points", "points 10");
    bonus *b = f.release(t);
    // The ship is 64 x 72 at its centre, the gem 20 x 20: apart by more than half the widths.
    b->x = f.ship().x + (43 << 8);
    b->y = f.ship().y;
    EXPECT_EQ(b->pickup(f.g), 0);
    b->x = f.ship().x + (40 << 8);
    EXPECT_EQ(b->pickup(f.g), 1);
    EXPECT_EQ(f.ship().score, 10);
    f.g.clear_world();
}
