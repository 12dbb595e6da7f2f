// The player's ship: its block and the damaged forms of it, placing and clamping at each edge
// and scale, coming back, shield then body damage, invulnerability, dying and the lives count,
// the hand-over between weapons of one group, and what it draws.
#include "game/player.h"

#include "game/explosion.h"
#include "game/mode_transition.h"
#include "game/weapon.h"
#include "tests/game/ship_fixture.h"

#include <gtest/gtest.h>

namespace {

// Checks the player's ship by loading small text blocks into a fixture game, driving it one frame
// or one shot at a time, and comparing its fields, recorded sounds, pointer warps and draw calls
// with worked numbers. Content is added first because a block's names are looked up while it is
// read; then the block is loaded, and reset or respawn places and arms the ship. Positions are
// 24.8 fixed point with y growing upwards, so a screen row is (scroll position - y) >> 8. A
// respawn also starts invulnerability, so tests that measure damage clear it or wait it out.
struct loaded_ship : ship_fixture {
    explicit loaded_ship(double scale = 1.0, const std::string &extra = "") : ship_fixture(scale) {
        add_ship_content(*this);
        std::string error;
        // EXPECT rather than ASSERT, because gtest's fatal assertions return from the function and
        // cannot be used in a constructor. A failed load is reported here but does not stop the
        // test that built the fixture.
        EXPECT_EQ(load(g.player, ship_block(extra), &error), 1) << error;
    }
    // A new game in play at scroll position 0.
    void start_game() {
        g.transition.start(mode_playing);
        g.scroll_position = 0;
        // Reset comes after the scroll position is set, since the ship is placed relative to it:
        // at 0 on an 800 x 600 screen the centre lands at row 528.
        g.player.reset(g);
    }
};

} // namespace

TEST(PlayerBlock, ReadsEveryKeyword) {
    ship_fixture f;
    add_ship_content(f);
    // Indices follow the order of adding. The ship's own sprite already holds 0, so this one is 1,
    // and likewise the laser below becomes weapon type 1 behind the gun. The particle types start
    // at 0.
    f.add_sprite("shield", 80, 80, 2);
    f.add_particle_type("spark");
    f.add_particle_type("glow");
    f.add_weapon_type("laser", "beam", 40);
    std::string error;
    // The extra keywords join a block that already lists the gun, which is how this block comes to
    // hold two weapon lists.
    ASSERT_EQ(f.load(f.g.player,
                     ship_block("lives 5 body 900 shield 300 invulnerable 40\n"
                                "hit_particle spark shield_hit_particle glow\n"
                                "shield_sprite shield 1\n"
                                "sound 0 back sound 1 dies sound 2 hit\n"
                                "start_weapons type laser # a plain word, not a comment\n"
                                "type gun end_weapons\n"),
                     &error),
              1)
        << error;
    const player &p = f.g.player;
    EXPECT_EQ(p.start_lives, 5);
    EXPECT_EQ(p.max_body, 900);
    EXPECT_EQ(p.max_shield, 300);
    EXPECT_EQ(p.invulnerable_period, 40);
    EXPECT_EQ(p.hit_particle.type, 0);
    EXPECT_EQ(p.shield_hit_particle.type, 1);
    EXPECT_EQ(p.shield_sprite, 1);
    EXPECT_EQ(p.shield_phase, 1);
    EXPECT_EQ(p.sounds[0], 0);
    EXPECT_EQ(p.sounds[2], 2);
    // The second start_weapons appends: gun, laser, gun; each with its type's full charge.
    ASSERT_EQ(p.weapon_count(), 3);
    // Slot and type are different numbers: slot 1 holds type 1 here, while slots 0 and 2 both hold
    // the gun, type 0. Charge belongs to the slot's weapon, not to its type.
    EXPECT_EQ(p.weapons[1]->type, 1);
    EXPECT_EQ(p.weapons[1]->charge, 40);
    EXPECT_EQ(p.weapons[0]->charge, weapon_charge_unlimited);
    // Nothing is armed before the first respawn, so firing in the intro fires nothing.
    for (int i = 0; i < 3; i++) EXPECT_EQ(p.slot_flags[i], 0);
}

TEST(PlayerBlock, DefaultsWithoutTheirKeywords) {
    loaded_ship s;
    const player &p = s.g.player;
    EXPECT_EQ(p.start_lives, 3);
    EXPECT_EQ(p.max_body, 2000);
    EXPECT_EQ(p.max_shield, 500);
    EXPECT_EQ(p.invulnerable_period, 100);
    // For the particle fields -1 stands for no type, as 0 is a valid index. The shield picture
    // below differs: without its keyword it reads 0.
    EXPECT_EQ(p.hit_particle.type, -1);
    EXPECT_EQ(p.explosion.particle_type, -1);
    EXPECT_EQ(p.smoke.particle_type, -1);
    EXPECT_EQ(p.shield_sprite, 0);
}

// Compares the whole message, so the order of its lines counts: the innermost reason comes first
// and the caller's line follows it. Faults in a keyword are reported as it is read, which is why
// many rows can leave out weapons and animations and still get only their own message. Missing
// parts are found once end_player is reached.
TEST(PlayerBlock, DamagedBlocksFailWithTheirMessages) {
    // These three pieces together make a complete block, so a row built from them fails only
    // through what it adds or leaves out. "sound 3 hit", for example, names a known sound and is
    // wrong only in its index, while "sound 2 boom" is wrong only in its name.
    const std::string flying =
        "start_animation 0 sprite ship length 1 seq 0 0 2 end_animation\n";
    const std::string dying =
        "start_animation 3 sprite ship length 1 seq 3 3 2 end_animation\n";
    const std::string gun = "start_weapons type gun end_weapons\n";
    const struct {
        std::string block;
        const char *message;
    } cases[] = {
        {"start_player " + flying + dying + "end_player", "No weapon defined for player\n"},
        {"start_player " + flying + dying + "start_weapons end_weapons end_player",
         "No weapon defined for player\n"},
        {"start_player " + flying + dying + gun + "sound 3 hit end_player",
         "Wrong sound index in player's definition.\n"},
        {"start_player " + flying + dying + gun + "sound -1 hit end_player",
         "Wrong sound index in player's definition.\n"},
        {"start_player " + flying + dying + gun + "sound 2 boom end_player", "Unknown sound name: boom\n"},
        {"start_player start_animation 4 sprite ship length 1 seq 0 0 2 end_animation " +
             gun + "end_player",
         "Animation slot 4 is outside 0..3 for player.\n"},
        {"start_player start_animation -1 end_animation end_player",
         "Animation slot -1 is outside 0..3 for player.\n"},
        {"start_player start_animation 0 sprite hull end_animation end_player",
         "Unknown sprite name: hull\nInvalid animation for player.\n"},
        {"start_player hit_particle smoke end_player",
         "Unknown particle name: smoke\nInvalid hit particle type for player.\n"},
        {"start_player shield_hit_particle smoke end_player",
         "Unknown particle name: smoke\nInvalid shield hit particle type for player.\n"},
        {"start_player smoking smoke 0 1 4 10 end_player",
         "Unknown particle name: smoke\nCan not load particle type smoke for smoke emitter\n"
         "Smoke emitter load failed for player.\n"},
        {"start_player explosion fire 1 1 bits 0 ring 0 end_player",
         "Unknown particle name: fire\nCan not load particle type fire for particle explosion\n"
         "Invalid explosion for player.\n"},
        {"start_player shield_sprite bubble 0 end_player", "Unknown sprite name: bubble\n"},
        {"start_player start_weapons type cannon end_weapons end_player",
         "Invalid weapon type name: cannon\n"},
        {"start_player " + gun + dying + "end_player", "Animation 0 is missing from player.\n"},
        {"start_player " + gun + flying + "end_player", "Animation 3 is missing from player.\n"},
        {"start_player lives 3", "gamefile.txt ends inside start_player.\n"},
        {"start_player start_weapons type gun", "gamefile.txt ends inside start_weapons.\n"},
    };
    for (const auto &c : cases) {
        // A fresh game for each row, so that weapons or animations taken in before one row failed
        // cannot satisfy the checks of the next.
        ship_fixture f;
        add_ship_content(f);
        std::string error;
        EXPECT_EQ(f.load(f.g.player, c.block, &error), 0) << c.block;
        EXPECT_EQ(error, c.message) << c.block;
    }
}

TEST(PlayerBlock, TheMasterLoaderNamesTheFailedBlock) {
    ship_fixture f;
    add_ship_content(f);
    content_pack pack("start_game_data start_player end_player end_game_data", {});
    ASSERT_TRUE(pack.ok());
    // The pack's first word went; load_game_data searches for start_game_data again from here,
    // so hand it a stream that starts at the beginning.
    pack_istream in(&pack.pack);
    ASSERT_TRUE(in.open("gamefile.txt"));
    error_text error;
    EXPECT_EQ(f.g.load_game_data(in, &error.text), 0);
    // The empty block lacks its animations as well, yet only the weapon is named: that check comes
    // first and loading stops at the first failure. The master loader then adds its own line
    // behind the reason.
    EXPECT_EQ(error.str(), "No weapon defined for player\nPlayer data load failed.\n");
}

TEST(PlayerPlace, StartPositionAndRespawn) {
    const struct {
        double scale;
        // The screen is 800 x 600 times the scale, so 0.8 gives 640 x 480. The view is a scroll
        // position in 24.8 units; values other than 0 show that the ship is placed on the visible
        // part of the level and not at its start.
        int w, h, view;
    } cases[] = {
        {1.0, 800, 600, 0}, {1.0, 800, 600, 5000 << 8}, {0.5, 400, 300, 77 << 8}, {0.8, 640, 480, 0}};
    for (const auto &c : cases) {
        loaded_ship s(c.scale);
        s.start_game();
        s.g.scroll_position = c.view;
        player &p = s.g.player;
        // Values a respawn must overwrite: the shield drops from 123 to 0 and the body rises from
        // 1 to its maximum of 2000.
        p.shield = 123;
        p.body = 1;
        p.respawn(s.g);
        // Centred, its 72-pixel phase standing on the bottom edge.
        EXPECT_EQ(p.x, (c.w / 2) << 8) << c.scale;
        EXPECT_EQ(p.y, (72 - c.h) * 256 + c.view) << c.scale;
        // The same position read back as a screen row. At scale 0.5 the centre is at y = (72 -
        // 300) x 256 + view, so the row is 228 whatever the view.
        EXPECT_EQ((c.view - p.y) >> 8, c.h - 72);
        EXPECT_EQ(platform_record.warp_x, c.w / 2);
        EXPECT_EQ(platform_record.warp_y, c.h - 72);
        EXPECT_EQ(p.shield, 0) << "only a shield bonus raises it";
        EXPECT_EQ(p.body, 2000);
        EXPECT_EQ(p.invulnerable, 100);
        EXPECT_EQ(p.anim.slot, player_slot_flying);
        EXPECT_EQ(s.playing(0), 2) << "sound 0 at the reset's respawn and at this one";
    }
}

TEST(PlayerPlace, RespawnKeepsOnlyTheFirstWeaponArmed) {
    ship_fixture f;
    add_ship_content(f);
    f.add_weapon_type("laser", "beam", 40);
    ASSERT_EQ(f.load(f.g.player, ship_block("start_weapons type laser end_weapons\n")), 1);
    player &p = f.g.player;
    // No reset has run, so the laser is armed by hand to give the respawn something to take away.
    // The gun's charge is set to 7 to show that arming a weapon does not refill it.
    p.slot_flags[1] = weapon_owned | weapon_active;
    p.weapons[0]->charge = 7;
    p.respawn(f.g);
    EXPECT_EQ(p.slot_flags[0], weapon_owned | weapon_active);
    EXPECT_EQ(p.slot_flags[1], 0);
    EXPECT_EQ(p.weapons[0]->charge, 7) << "with the charge it had";
}

// The centre is kept from 32 to width - 33 and from 36 to height - 36: 32..767 by 36..564 on the
// full screen, 32..367 by 36..264 at scale 0.5. The margins are the same at both scales because
// the test's ship picture is not scaled. Rows on either side of a limit, such as 31 and 32 or 767
// and 768, pin the exact boundary.
TEST(PlayerPlace, ClampingAtEachEdge) {
    // Phase 64 x 72 at scale 1 (half sizes 32 and 36) and at scale 0.5 on a 400 x 300 screen.
    const struct {
        double scale;
        int column, row;           // ship centre before
        int want_column, want_row; // after
    } cases[] = {
        {1.0, 400, 300, 400, 300}, {1.0, 10, 300, 32, 300},   {1.0, 31, 300, 32, 300},
        {1.0, 32, 300, 32, 300},   {1.0, 767, 300, 767, 300}, {1.0, 768, 300, 767, 300},
        {1.0, 900, 300, 767, 300}, {1.0, 400, 35, 400, 36},   {1.0, 400, -50, 400, 36},
        {1.0, 400, 563, 400, 563}, {1.0, 400, 564, 400, 564}, {1.0, 400, 700, 400, 564},
        {1.0, -5, -5, 32, 36},     {0.5, 399, 299, 367, 264}, {0.5, 0, 0, 32, 36},
    };
    for (const auto &c : cases) {
        loaded_ship s(c.scale);
        s.start_game();
        // A scroll position away from 0 makes the vertical limits fail if they are taken from the
        // level's start instead of from the view.
        const int view = 3000 << 8;
        s.g.scroll_position = view;
        player &p = s.g.player;
        p.x = c.column * 256;
        // Rows count downwards and y upwards, hence the subtraction: row 300 at this view is y =
        // 2700 x 256. The check below reverses it.
        p.y = view - c.row * 256;
        p.clamp_to_screen(s.g);
        EXPECT_EQ(p.x >> 8, c.want_column) << c.scale << " " << c.column << "," << c.row;
        EXPECT_EQ((view - p.y) >> 8, c.want_row) << c.scale << " " << c.column << "," << c.row;
        // The pointer is warped to the clamped position in whole pixels, so that it stays with the
        // ship and does not remain beyond the edge.
        EXPECT_EQ(platform_record.warp_x, c.want_column);
        EXPECT_EQ(platform_record.warp_y, c.want_row);
    }
    // The lowest pixel row reaches the last screen row; the rightmost column stops one short.
    loaded_ship s;
    s.start_game();
    player &p = s.g.player;
    // Far past the right and bottom edges, so both upper limits apply. The centre stops at column
    // 767 and row 564, which puts the phase's top-left at column 735 and row 528; 735 + 64 - 1 is
    // 798 and 528 + 72 - 1 is 599.
    p.x = 5000 << 8;
    p.y = -(5000 << 8);
    p.clamp_to_screen(s.g);
    int left = 0, top = 0;
    const bitmap *phase = p.top_left(s.g, left, top);
    ASSERT_NE(phase, nullptr);
    EXPECT_EQ((left >> 8) + phase->width - 1, 798);
    EXPECT_EQ((-top >> 8) + phase->height - 1, 599);
}

// One step is 20 pixels, 5120 units, times the scale with the fraction cut off: 5120 x 0.64 is
// 3276.8 and becomes 3276. The respawn position is clear of the left and top limits, so the first
// step each way is not shortened by clamping.
TEST(PlayerPlace, MovementStepAtEachScaleStaysOnScreen) {
    const struct {
        double scale;
        int step; // 24.8 units per tick
    } cases[] = {{1.0, 5120}, {0.8, 4096}, {0.64, 3276}, {0.5, 2560}};
    for (const auto &c : cases) {
        loaded_ship s(c.scale);
        s.start_game();
        player &p = s.g.player;
        const int x0 = p.x, y0 = p.y;
        s.g.on_left();
        EXPECT_EQ(p.x, x0 - c.step) << c.scale;
        s.g.on_up();
        EXPECT_EQ(p.y, y0 + c.step) << c.scale;
        // Held against each edge for longer than the screen is wide, the ship stays inside it.
        for (int k = 0; k < 200; k++) s.g.on_right();
        for (int k = 0; k < 200; k++) s.g.on_down();
        int left = 0, top = 0;
        const bitmap *phase = p.top_left(s.g, left, top);
        ASSERT_NE(phase, nullptr);
        EXPECT_LT((left >> 8) + phase->width, s.g.screen_width() + 1) << c.scale;
        EXPECT_LE(((s.g.scroll_position - top) >> 8) + phase->height, s.g.screen_height()) << c.scale;
        for (int k = 0; k < 200; k++) s.g.on_left();
        for (int k = 0; k < 200; k++) s.g.on_up();
        p.top_left(s.g, left, top);
        EXPECT_GE(left >> 8, 0) << c.scale;
        EXPECT_GE((s.g.scroll_position - top) >> 8, 0) << c.scale;
    }
}

TEST(PlayerHits, ShieldThenBody) {
    // A shot of 50 on a shield of 30 leaves it at 0 and the body untouched; the next one hits
    // the body.
    ship_fixture f;
    add_ship_content(f);
    f.add_sprite("bullet", 8, 8);
    f.add_sprite("bubble", 80, 80);
    ASSERT_EQ(f.load(f.g.player, ship_block("shield_sprite bubble 0\n")), 1);
    const int bullets = f.add_weapon_type("bullets");
    f.g.weapon_types[bullets]->hit_points = 50;
    f.g.transition.start(mode_playing);
    player &p = f.g.player;
    p.reset(f.g);
    // The reset has just started 100 frames of invulnerability, under which a shot does no damage.
    p.invulnerable = 0;
    p.shield = 30;
    projectile shot;
    shot.type = bullets;
    // Sprite 1 is the bullet, as the ship's own sprite is 0 and the bubble added after it is 2.
    shot.sprite = 1;
    shot.x = p.x;
    shot.y = p.y;
    const int hit_sounds = f.playing(2);
    EXPECT_EQ(p.hit_by_shot(f.g, shot), 1);
    // The shield loses 30 of the shot's 50 points and the other 20 are dropped, not carried over
    // to the body.
    EXPECT_EQ(p.shield, 0);
    EXPECT_EQ(p.body, 2000);
    EXPECT_EQ(f.playing(2), hit_sounds) << "a shield hit is silent";
    EXPECT_EQ(p.hit_by_shot(f.g, shot), 1);
    EXPECT_EQ(p.body, 1950);
    EXPECT_EQ(f.playing(2), hit_sounds + 1);
    // A shot beside the ship misses.
    shot.x += 200 << 8;
    EXPECT_EQ(p.hit_by_shot(f.g, shot), 0);
    EXPECT_EQ(p.body, 1950);
    // With the no-body-damage cheat the body keeps its strength, the shot still counts.
    shot.x = p.x;
    f.g.options.cheat_flags = cheat_no_body_damage;
    EXPECT_EQ(p.hit_by_shot(f.g, shot), 1);
    EXPECT_EQ(p.body, 1950);
    // Hit points at the ends of the range a block may give: the damage is saturated.
    f.g.options.cheat_flags = 0;
    // 1950 minus INT32_MIN does not fit in 32 bits, so the body stops at INT32_MAX. The next shot
    // takes exactly that much away, leaving 0, and a body of exactly 0 already counts as dying.
    f.g.weapon_types[bullets]->hit_points = INT32_MIN;
    EXPECT_EQ(p.hit_by_shot(f.g, shot), 1);
    EXPECT_EQ(p.body, INT32_MAX);
    f.g.weapon_types[bullets]->hit_points = INT32_MAX;
    EXPECT_EQ(p.hit_by_shot(f.g, shot), 1);
    EXPECT_EQ(p.body, 0);
    EXPECT_TRUE(p.dying());
}

TEST(PlayerHits, InvulnerabilityTakesTheShotWithoutDamage) {
    ship_fixture f;
    add_ship_content(f);
    f.add_sprite("bullet", 8, 8);
    ASSERT_EQ(f.load(f.g.player, ship_block("invulnerable 5\n")), 1);
    const int bullets = f.add_weapon_type("bullets");
    f.g.weapon_types[bullets]->hit_points = 50;
    f.g.transition.start(mode_playing);
    player &p = f.g.player;
    p.reset(f.g);
    projectile shot;
    shot.type = bullets;
    shot.sprite = 1;
    shot.x = p.x;
    shot.y = p.y;
    // Five frames of invulnerability: each shot is taken (removed, sound 2) and does nothing.
    for (int frame = 0; frame < 5; frame++) {
        // The count goes down once per animation update and not per shot: it reads 5, 4, 3, 2, 1
        // before the five shots and 0 after the last update. The sixth shot is then the first to
        // do damage, 2000 - 50.
        EXPECT_EQ(p.invulnerable, 5 - frame);
        const int before = f.playing(2);
        EXPECT_EQ(p.hit_by_shot(f.g, shot), 1) << frame;
        EXPECT_EQ(p.body, 2000) << frame;
        EXPECT_EQ(f.playing(2), before + 1) << frame;
        p.update_animation(f.g);
    }
    EXPECT_EQ(p.invulnerable, 0);
    EXPECT_EQ(p.hit_by_shot(f.g, shot), 1);
    EXPECT_EQ(p.body, 1950);
}

// A refused shot returns 0, unlike one taken during invulnerability, which returns 1. The caller
// can therefore tell a shot that should fly on from one that was used up.
TEST(PlayerHits, NoHitsOutOfPlayOrWhileDying) {
    ship_fixture f;
    add_ship_content(f);
    f.add_sprite("bullet", 8, 8);
    ASSERT_EQ(f.load(f.g.player, ship_block()), 1);
    const int bullets = f.add_weapon_type("bullets");
    player &p = f.g.player;
    p.reset(f.g);
    p.invulnerable = 0;
    projectile shot;
    shot.type = bullets;
    shot.sprite = 1;
    shot.x = p.x;
    shot.y = p.y;
    p.die(f.g);
    EXPECT_EQ(p.hit_by_shot(f.g, shot), 0);
    p.respawn(f.g);
    // The respawn started invulnerability again. Clearing it leaves the lives count of 0 as the
    // reason the shot is refused and the body stays at 2000.
    p.invulnerable = 0;
    p.lives = 0;
    EXPECT_EQ(p.hit_by_shot(f.g, shot), 0);
    EXPECT_EQ(p.body, 2000);
}

TEST(PlayerLife, DyingCostsALifeAndComesBack) {
    loaded_ship s;
    s.start_game();
    player &p = s.g.player;
    ASSERT_EQ(p.lives, 3);
    p.slot_flags[0] = weapon_owned | weapon_active;
    p.body = -5;
    // Dying only switches the animation, disarms the ship and plays sound 1. The life is taken
    // later, by the animation update that finishes the sequence, which also respawns the ship.
    p.die(s.g);
    EXPECT_EQ(p.anim.slot, player_slot_dying);
    EXPECT_EQ(p.slot_flags[0], 0) << "unarmed while it dies";
    EXPECT_EQ(s.playing(1), 1);
    // The dying sequence: phases 3 and 4, three frames each.
    int frames = 0;
    // The bound of 100 ends the loop if the dying sequence never finishes, so the test fails on
    // the frame count instead of hanging.
    while (p.anim.slot == player_slot_dying && frames < 100) {
        p.update_animation(s.g);
        frames++;
    }
    EXPECT_EQ(frames, 6);
    EXPECT_EQ(p.lives, 2);
    EXPECT_EQ(p.body, 2000);
    EXPECT_EQ(p.slot_flags[0], weapon_owned | weapon_active);
    EXPECT_EQ(p.x, 400 << 8);
    EXPECT_NE(s.g.transition.fade_state, fading_out) << "play goes on";
}

TEST(PlayerLife, TheNoLifeLostCheatKeepsTheCount) {
    loaded_ship s;
    s.start_game();
    player &p = s.g.player;
    s.g.options.cheat_flags = cheat_no_life_lost;
    // With one life left, the same death would end play if the cheat did not hold the count.
    p.lives = 1;
    p.die(s.g);
    // Six updates run the dying sequence to its end, two phases of three frames, and the sixth
    // brings the ship back.
    for (int k = 0; k < 6; k++) p.update_animation(s.g);
    EXPECT_EQ(p.lives, 1);
    EXPECT_EQ(p.anim.slot, player_slot_flying);
}

TEST(PlayerLife, TheLastLifeEndsPlayOnceAndTheShipStaysGone) {
    loaded_ship s;
    s.start_game();
    player &p = s.g.player;
    p.lives = 1;
    p.die(s.g);
    for (int k = 0; k < 6; k++) p.update_animation(s.g);
    EXPECT_EQ(p.lives, 0);
    ASSERT_EQ(s.g.transition.fade_state, fading_out);
    EXPECT_EQ(s.g.transition.next_mode(), mode_pack_choice);
    // Through the fade-out the sequence stays ended: no second life is taken, the ship does not
    // come back unseen, and the fade-out is not restarted.
    for (int k = 0; k < 20; k++) {
        // The counter is given a new value each time, so a request that started the fade again
        // would show as a counter that no longer equals k.
        s.g.transition.counter = k;
        p.update_animation(s.g);
        EXPECT_EQ(p.lives, 0);
        EXPECT_EQ(p.anim.slot, player_slot_dying);
        EXPECT_EQ(s.g.transition.counter, k) << "no new request";
    }
    EXPECT_EQ(s.playing(0), 1) << "no respawn sound after the start";
}

TEST(PlayerLife, TheFlyingAnimationLoops) {
    loaded_ship s;
    s.start_game();
    player &p = s.g.player;
    std::vector<int> phases;
    for (int k = 0; k < 12; k++) {
        // The phase is noted before the update, so the list is what each frame shows: three phases
        // of four frames. The twelfth update wraps back to phase 0.
        phases.push_back(p.anim.phase);
        p.update_animation(s.g);
    }
    EXPECT_EQ(phases, (std::vector<int>{0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2}));
    EXPECT_EQ(p.anim.phase, 0);
}

TEST(PlayerWeapons, AnEmptyWeaponHandsOverToAnOwnedOneOfItsGroup) {
    ship_fixture f;
    add_ship_content(f);
    f.add_weapon_type("laser", "beam", 40);
    f.add_weapon_type("maser", "beam", 40);
    f.add_weapon_type("flak", "other", 40);
    // The whole block is written out because the usual one begins with the gun. Here slot 0 is the
    // laser, which the reset arms; slots 0, 2 and 3 are of group "beam" and slot 1 of "other".
    ASSERT_EQ(f.load(f.g.player,
                     "start_player\n"
                     "start_animation 0 sprite ship length 1 seq 0 0 2 end_animation\n"
                     "start_animation 3 sprite ship length 1 seq 3 3 2 end_animation\n"
                     "start_weapons type laser type flak type maser type laser end_weapons end_player"),
              1);
    player &p = f.g.player;
    p.reset(f.g);
    p.slot_flags[1] = weapon_owned;
    p.slot_flags[2] = weapon_owned;
    p.slot_flags[3] = weapon_owned;
    p.weapons[3]->charge = -1; // an owned partner that is empty itself is passed over
    p.weapons[0]->charge = -1;
    // Firing the drained slot 0 searches for a replacement. Slot 1 is charged but of another group
    // and slot 3 is drained, so slot 2 with its 40 becomes active. Slot 0 stays owned and loses
    // only its active flag.
    p.fire(f.g);
    EXPECT_EQ(p.slot_flags[0], weapon_owned);
    EXPECT_EQ(p.slot_flags[1], weapon_owned) << "another group";
    EXPECT_EQ(p.slot_flags[2], weapon_owned | weapon_active);
    EXPECT_EQ(p.slot_flags[3], weapon_owned);
    // An empty weapon without an owned partner stays silent: nothing is active afterwards.
    p.weapons[2]->charge = -1;
    p.fire(f.g);
    for (int i = 0; i < 4; i++) EXPECT_FALSE(p.slot_flags[i] & weapon_active) << i;
}

TEST(PlayerDraw, ShipWeaponsShieldAndShadow) {
    const struct {
        double scale;
        int shadow;
    } cases[] = {{1.0, 24}, {0.8, 19}, {0.64, 15}, {0.5, 12}};
    for (const auto &c : cases) {
        ship_fixture f(c.scale);
        add_ship_content(f);
        f.add_sprite("bubble", 80, 80);
        f.add_sprite("barrel", 10, 20);
        ASSERT_EQ(f.load(f.g.player, ship_block("shield_sprite bubble 0\n")), 1);
        weapon_type &gun = *f.g.weapon_types[0];
        // Sprite 2 is the barrel, after the ship and the bubble. The type is changed after the
        // player's block was loaded, so drawing must read the picture and offsets from the type
        // itself.
        gun.sprite = 2;
        gun.offset_x = 20;
        gun.offset_y = 10;
        f.g.transition.start(mode_playing);
        player &p = f.g.player;
        p.reset(f.g);
        f.g.scroll_position = 1000 << 8;
        p.x = 300 << 8;
        p.y = (1000 - 200) << 8; // centre at row 200
        // A quarter of the 100 invulnerable frames and half of the 500 shield points, chosen so
        // that both translucency values below depend on the fraction left.
        p.invulnerable = 25;
        p.shield = 250;
        // Empties the record so that the count of four covers only the two draw calls that follow.
        f.screen->calls.clear();
        p.draw_shadow(f.g, f.g.scroll_position);
        p.draw(f.g, f.g.scroll_position);
        const auto &calls = f.screen->calls;
        ASSERT_EQ(calls.size(), 4u) << c.scale;
        // The ship's 64 x 72 phase has its top-left at (268, 164) at every scale (the test
        // sprites are not scaled); the shadow lies trunc(24 x scale) right of and below it.
        EXPECT_EQ(calls[0].op, "draw_sprite_shadow");
        // The offset is cut to whole pixels: 24 x 0.8 is 19.2 and gives 19, 24 x 0.64 is 15.36 and
        // gives 15.
        EXPECT_EQ(calls[0].args, (std::vector<int64_t>{268 + c.shadow, 164 + c.shadow, 128}));
        EXPECT_EQ(calls[1].op, "draw_sprite_translucent");
        // The value follows the invulnerability left: 25 of 100 frames gives 32, and it falls to 0
        // as the count runs out.
        EXPECT_EQ(calls[1].args, (std::vector<int64_t>{268, 164, 25 * 128 / 100}));
        EXPECT_EQ(calls[2].op, "draw_sprite") << "the weapon, centred on its offset, plain";
        // A positive offset_y lifts the weapon, so its centre is at column 320 and row 190. Half
        // of the 10 x 20 barrel is then taken off, giving 315 and 180.
        EXPECT_EQ(calls[2].args, (std::vector<int64_t>{300 + 20 - 5, 200 - 10 - 10, 0}));
        EXPECT_EQ(calls[3].op, "draw_sprite_translucent");
        // The 80 x 80 bubble is centred on the ship, hence 300 - 40 and 200 - 40. Its last value
        // falls as the shield fills: half a shield gives 224 - 32 = 192 and a full one would give
        // 160.
        EXPECT_EQ(calls[3].args, (std::vector<int64_t>{260, 160, 224 - 250 * 64 / 500}));
    }
    // Out of play nothing at all is drawn.
    ship_fixture f;
    add_ship_content(f);
    ASSERT_EQ(f.load(f.g.player, ship_block()), 1);
    f.g.player.lives = 0;
    f.g.player.draw(f.g, 0);
    f.g.player.draw_shadow(f.g, 0);
    EXPECT_TRUE(f.screen->calls.empty());
}

TEST(PlayerDraw, APhasePastItsSpriteDrawsAndHitsNothing) {
    ship_fixture f;
    add_ship_content(f);
    f.add_sprite("bubble", 80, 80);
    f.add_sprite("bullet", 8, 8);
    ASSERT_EQ(f.load(f.g.player, ship_block("shield_sprite bubble 7\n")), 1);
    player &p = f.g.player;
    p.reset(f.g);
    p.invulnerable = 0;
    p.shield = 100;
    projectile shot;
    shot.type = 0;
    shot.sprite = 2;
    shot.x = p.x;
    shot.y = p.y;
    // The bullet lies on the ship's own centre with the shield raised, and the expected result is
    // still nothing, because the bubble has one phase and the block asks for phase 7.
    EXPECT_EQ(p.collide(f.g, sprite_list_phase(f.g.sprites, 2, 0), p.x, p.y, 0, 0, 0), player_hit_nothing);
    EXPECT_EQ(p.hit_by_shot(f.g, shot), 0);
    // The screen is handed the phase number; the renderers take it through the checked accessor.
    software_screen canvas;
    canvas.init(800, 600);
    // One colour over the whole frame, so that the scan below finds any pixel the draw call
    // touched.
    std::fill(canvas.frame.pixels, canvas.frame.pixels + 800 * 600, 0x00123456u);
    canvas.draw_sprite_translucent(0, 0, f.g.sprites[1], 7, 0);
    for (int k = 0; k < 800 * 600; k++) ASSERT_EQ(canvas.frame.pixels[k], 0x00123456u);
}

// A weapon type whose pictures name phases its sprites lack loads; the ship then neither draws
// its weapon nor is hit through it, and the display shows no icon for it.
TEST(PlayerDraw, AWeaponPhasePastItsSpriteLoadsAndDrawsAndHitsNothing) {
    // The barrel has a single phase: 0 exists, 1 is just past the end and -1 lies before the
    // start.
    for (int phase : {0, 1, -1}) {
        ship_fixture f;
        add_ship_content(f);
        f.add_sprite("barrel", 10, 20);
        f.add_sprite("pellet", 8, 8);
        std::string error;
        const std::string block = "start_weapon_type name gun sprite 40 0 barrel " + std::to_string(phase) +
                                  " hud_sprite barrel " + std::to_string(phase) + " end_weapon_type";
        // The gun's type is read from this block before the player's block, so the ship is given a
        // weapon that already has the pictures under test.
        ASSERT_EQ(f.load(*f.g.weapon_types[0], block, &error), 1) << error;
        ASSERT_EQ(f.load(f.g.player, ship_block()), 1);
        f.g.transition.start(mode_playing);
        player &p = f.g.player;
        p.reset(f.g);
        p.shield = 0;
        f.screen->calls.clear();
        p.draw(f.g, f.g.scroll_position);
        f.g.hud.draw_weapons(f.g);
        const bool shown = phase == 0;
        EXPECT_EQ(f.screen->of("draw_sprite").size(), shown ? 1u : 0u) << "the weapon, phase " << phase;
        // The ship is counted here because a reset ship is still invulnerable and so is drawn
        // translucent. The icon is the second call and is missing when its phase does not exist.
        EXPECT_EQ(f.screen->of("draw_sprite_translucent").size(), shown ? 2u : 1u)
            << "the ship and the icon, phase " << phase;
        // A pellet over the weapon, clear of the ship's body.
        EXPECT_EQ(p.collide(f.g, sprite_list_phase(f.g.sprites, 2, 0), p.x + (40 << 8), p.y, 0, 0, 0),
                  shown ? player_hit_weapon : player_hit_nothing)
            << phase;
    }
}

TEST(PlayerBars, PercentagesWithAZeroMaximum) {
    player p;
    p.max_body = 2000;
    p.body = 1000;
    p.max_shield = 500;
    p.shield = 125;
    EXPECT_EQ(p.body_percent(), 50);
    EXPECT_EQ(p.shield_percent(), 25);
    // A block may set either maximum to 0, and neither percentage may then divide by it. The
    // results differ on purpose of the test: the body reads as full although body is 1000, and the
    // shield as empty although shield is 125.
    p.max_body = 0;
    p.max_shield = 0;
    EXPECT_EQ(p.body_percent(), 100);
    EXPECT_EQ(p.shield_percent(), 0);
}
