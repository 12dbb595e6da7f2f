// Attack waves: the wave type block with its path or formation and its damaged forms, the wave's
// start position by scale, making an enemy for a wave, path waves releasing one enemy every
// startup frequency frames, formations placed at once, boss waves stopping the scroll, and every
// pool full again after a level has been played and its world cleared.
#include "game/attack_wave.h"

#include "core/object_pool.h"
#include "game/bigboss.h"
#include "game/enemy.h"
#include "game/level.h"
#include "game/mode_transition.h"
#include "game/path.h"
#include "tests/game/combat_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// A straight path 300 pixels down the screen.
const char *const straight_path = "start_path bezier 0 0 0 -100 0 -200 0 -300 end_path";

// The tests name types by index, so the order of the constructor's calls counts: "scout" is enemy
// type 0, "dart" is enemy type 1 and "warden" is boss type 0. A type added in between would shift
// the numbers they compare with.
struct wave_fixture : combat_fixture {
    int dart_sprite, hull_sprite;

    // The sprites come first because the animation blocks below look them up by name. Both enemy
    // types fly the "dart" sprite, and the boss uses phase 0 of "hull" for its animation 0 and
    // phase 1 for its animation 1.
    explicit wave_fixture(double scale = 1.0) : combat_fixture(scale) {
        dart_sprite = add_sprite("dart", 16, 16, 4);
        hull_sprite = add_sprite("hull", 120, 60, 2);
        enemy_type_of("scout", 40);
        enemy_type_of("dart", 50);
        std::string error;
        EXPECT_NE(read(g.bigboss_types,
                       "start_bigboss_type name warden strength 100\n"
                       "start_animation 0 sprite hull length 1 seq 0 0 5 end_animation\n"
                       "start_animation 1 sprite hull length 1 seq 1 1 6 end_animation end_bigboss_type",
                       &error),
                  nullptr)
            << error;
    }
    // An enemy type of that strength flying the four phases of "dart", one per state.
    int enemy_type_of(const char *name, int strength) {
        // The length before the append is the index of the new type. The type is filled in by hand
        // rather than read from a block, so these tests do not depend on the enemy type reader.
        const int n = ptrlist_length(g.enemy_types);
        enemy_type *t = append_to(g.enemy_types);
        std::snprintf(t->name, sizeof t->name, "%s", name);
        t->strength = strength;
        t->flags = enemy_flag_air;
        // Slot k shows phase k alone ("seq k k 4"), so the sprite needs a phase for every slot;
        // "dart" is added with four.
        for (int slot = 0; slot < enemy_animation_count; ++slot) {
            t->animations[slot] = new animation;
            content_pack pack("start_animation sprite dart length 1 seq " + std::to_string(slot) + " " +
                                  std::to_string(slot) + " 4 end_animation",
                              {});
            error_text error;
            EXPECT_TRUE(pack.ok() && t->animations[slot]->load(g.sprites, *pack.stream, &error.text) == 1)
                << error.str();
        }
        return n;
    }
    // A wave type from the body of its block; its index, or -1 with the message in error.
    int wave_type_of(const std::string &body, std::string *error = nullptr) {
        // Taken before the read, since the new type goes to the end of the list: with two types
        // there already, the next one gets index 2. The index holds only when the read succeeds,
        // hence the -1 otherwise.
        const int n = ptrlist_length(g.wave_types);
        return read(g.wave_types, "start_wave_type " + body + " end_wave_type", error) ? n : -1;
    }
    // The enemies come in slot order, which need not be the order of release, so tests that
    // compare places sort them first. The pointers stay owned by the game and must not be kept
    // past clear_world.
    std::vector<enemy *> live_enemies() const {
        std::vector<enemy *> out;
        for (enemy *e : g.enemies.slots)
            if (e) out.push_back(e);
        return out;
    }
    int live_bosses() const {
        int n = 0;
        for (bigboss *b : g.bosses.slots) n += b != nullptr;
        return n;
    }
    // A level of the given waves, the game playing it from its start.
    level *play(const std::string &waves) {
        // The wave tests with a trigger need only a few dozen pixels of scroll, so a length of
        // 5000 keeps the level's end far away from all of them.
        std::string error;
        // EXPECT_NE only records a failure and goes on, so each caller checks the returned level
        // again with ASSERT_NE before it uses it.
        level *lv = add_level("start_level length 5000 " + waves + " end_level", &error);
        EXPECT_NE(lv, nullptr) << error;
        // The mode, the finished fade, the title music and the lives are set by hand, so that
        // update_frame plays the level from its first call instead of working through a
        // transition. begin_level comes last and takes the index of the level just appended.
        g.transition.start(mode_playing);
        g.transition.fade_state = fade_steady;
        g.title_music_pending = 0;
        g.player.lives = 3;
        g.begin_level(ptrlist_length(g.levels) - 1);
        return lv;
    }
};

// A damaged wave type block and the message it fails with.
struct damaged_case {
    const char *body; // between start_wave_type and end_wave_type, or a whole cut block
    const char *message;
    bool whole = false;
};

} // namespace

// The scale of 0.8 makes scaled and unscaled values tell themselves apart: the speed 100 must come
// out as 80, while counts and frame numbers such as enemy_size 3 and startup_frequency 10 must
// stay as written.
TEST(WaveTypeBlock, ReadsAPathTypeWithEveryKeyword) {
    wave_fixture f(0.8);
    std::string error;
    // The path comes after the shutdown age here and is resampled when it is read.
    const int n = f.wave_type_of("name arrow # enemy_size 99 is a comment\n"
                                 "enemy_type dart enemy_size 3 startup_frequency 10 speed 100\n"
                                 "shutdown_age 100 " +
                                     std::string(straight_path),
                                 &error);
    ASSERT_GE(n, 0) << error;
    const attack_wave_type &t = *f.g.wave_types[n];
    EXPECT_STREQ(t.name, "arrow");
    EXPECT_EQ(t.enemy_type, 1);
    EXPECT_EQ(t.enemy_size, 3);
    EXPECT_EQ(t.startup_frequency, 10);
    EXPECT_EQ(t.speed, 80);
    // -1 stands for a wave type without a boss; 0 would already name the first boss type.
    EXPECT_EQ(t.bigboss_type, -1);
    ASSERT_NE(t.route, nullptr);
    ASSERT_EQ(t.route->sample_count, 100);
    // Resampled at the scale: 296.94 pixels x 0.8 for the last sample.
    int x = 0, y = 0;
    // The 100 samples are numbered 0 to 99, so 99 is the last. It lies at 296.94 pixels, a little
    // short of the curve's end at 300; 296.94 x 0.8 = 237.55 pixels, times 256 gives 60813,
    // negative because the path runs towards smaller y.
    t.route->position_at(99, x, y);
    EXPECT_EQ(y, -60813);

    // A shutdown age after the path resamples it again; the last one counts.
    const int m =
        f.wave_type_of(std::string(straight_path) + " shutdown_age 10 shutdown_age 50 name late", &error);
    ASSERT_GE(m, 0) << error;
    EXPECT_EQ(f.g.wave_types[m]->route->sample_count, 50);
    EXPECT_EQ(f.g.wave_types[m]->enemy_size, 8) << "default";
    EXPECT_EQ(f.g.wave_types[m]->startup_frequency, 50) << "default";
}

// At scale 0.5 the speed -300 becomes -150. The shutdown age stays a number of frames and needs no
// path beside it, since a formation has no samples to make from it.
TEST(WaveTypeBlock, ReadsFormationsAndBossTypes) {
    wave_fixture f(0.5);
    std::string error;
    const int n = f.wave_type_of("name wall enemy_type scout speed -300 shutdown_age 200\n"
                                 "start_formation size 3 # is no comment here\n"
                                 "  position -100 0 position 0 0 position 101 -40 end_formation",
                                 &error);
    ASSERT_GE(n, 0) << error;
    const attack_wave_type &t = *f.g.wave_types[n];
    // For a formation enemy_size holds a marker instead of a number of enemies; the real number is
    // in formation_size. Code that counts enemies must look at the marker first.
    EXPECT_EQ(t.enemy_size, wave_formation_size);
    EXPECT_EQ(t.route, nullptr);
    EXPECT_EQ(t.speed, -150);
    ASSERT_EQ(t.formation_size, 3);
    // "#" is a plain word inside a formation; positions are 24.8 at the scale.
    EXPECT_EQ(std::vector<int32_t>(t.formation, t.formation + 6),
              (std::vector<int32_t>{-50 * 256, 0, 0, 0, int(50.5 * 256), -20 * 256}));

    // The second name is unknown but passes because a boss is already set. With no boss set
    // before, the same name is an error, as case l of the damaged blocks shows.
    const int boss = f.wave_type_of("name guard bigboss_type warden bigboss_type nobody", &error);
    ASSERT_GE(boss, 0) << error << " (an unknown name keeps the boss set before)";
    EXPECT_EQ(f.g.wave_types[boss]->bigboss_type, 0);
    EXPECT_EQ(f.g.wave_types[boss]->route, nullptr) << "boss waves need no path";
    // A boss wave may keep a path that was never resampled: it releases no path enemies.
    EXPECT_GE(
        f.wave_type_of("name drift bigboss_type warden start_path bezier 0 0 1 1 2 2 3 3 end_path", &error),
        0)
        << error;

    // A path after a formation is taken, and resampled once the shutdown age is known.
    const int both = f.wave_type_of("name pair start_formation size 1 position 0 0 end_formation\n" +
                                        std::string(straight_path) + " shutdown_age 20",
                                    &error);
    // Only this order works: a formation may be followed by a path, but once a path is set, a
    // second path or a formation is refused (cases h and i below). The marker in enemy_size stays,
    // so the type still counts as a formation although it has a route.
    ASSERT_GE(both, 0) << error;
    EXPECT_EQ(f.g.wave_types[both]->enemy_size, wave_formation_size);
    EXPECT_EQ(f.g.wave_types[both]->route->sample_count, 20);
}

// The cases also mark the edges of the accepted ranges: a formation size from 0 to 4096 and a
// shutdown age from 1 to 1048576 when a path is there. A size of 0 is valid and used by other
// tests, whereas a formation that never gives its size is not. Case o has a good age of 20 and
// then -5, so the check must run again for each later age.
TEST(WaveTypeBlock, DamagedBlocksFailWithTheirMessages) {
    const damaged_case cases[] = {
        {"name a start_formation size 2 position 0 0 position 1 1 end_formation enemy_size 4",
         "Enemy size definition can not be used in formations.Error load attack wave type a.\n"},
        {"name b start_formation size 2 size 3 end_formation",
         "Multiple definition of formation size in attack wave type b.\n"},
        {"name c start_formation size 1 position 0 0 position 1 1 end_formation",
         "Too many formation positions in attack wave type c.\n"},
        {"name d start_formation position 0 0 size 1 end_formation",
         "Formation position before its size in attack wave type d.\n"},
        {"name e start_formation end_formation", "Formation without a size in attack wave type e.\n"},
        {"name f start_formation size -2 end_formation",
         "Formation size -2 is outside 0..4096 in attack wave type f.\n"},
        {"name h shutdown_age 10 start_path bezier 0 0 0 0 0 0 1 1 end_path start_path end_path",
         "A path or formation is already defined for attack wave type h.\n"},
        {"name i shutdown_age 10 start_path bezier 0 0 0 0 0 0 1 1 end_path start_formation size 0 "
         "end_formation",
         "A path or formation is already defined for attack wave type i.\n"},
        {"name j shutdown_age 10 start_path end_path", "Ill-defined path for attack wave type j.\n"},
        {"name k enemy_type ghost", "Enemy type not found: ghost\n"},
        {"name l bigboss_type nobody", "Invalid bigboss name for attack wave type l.\n"},
        {"name n start_path bezier 0 0 0 0 0 0 1 1 end_path",
         "Shutdown age 0 is below 1 for the path of attack wave type n.\n"},
        {"name o shutdown_age 20 start_path bezier 0 0 0 0 0 0 1 1 end_path shutdown_age -5",
         "Shutdown age -5 is below 1 for the path of attack wave type o.\n"},
        {"name p start_path bezier 0 0 0 0 0 0 1 1 end_path shutdown_age 2000000",
         "Shutdown age 2000000 is more than 1048576 frames for attack wave type p.\n"},
        // Blocks cut short by the end of the member.
        {"start_wave_type name q shutdown_age 20",
         "Unexpected end of file. Last token readed: shutdown_age\n", true},
        {"start_wave_type name r enemy_type dart", "Unexpected end of file. Last token readed: dart\n", true},
        {"start_wave_type name s start_path bezier 0 0 0 0", "Ill-defined path for attack wave type s.\n",
         true},
        {"start_wave_type name t start_formation size 1 position 1",
         "Unexpected end of file. Last token readed: start_formation\n", true},
        {"start_wave_type", "Unexpected end of file. Last token readed: \n", true},
    };
    for (const damaged_case &c : cases) {
        // A fresh fixture for each case keeps a half-read type and its name out of the next one,
        // and keeps enemy type indices the same throughout.
        wave_fixture f;
        std::string error;
        // The block is loaded straight into a type, without the master loader, so the text
        // compared is the block's own message and nothing is added behind it.
        attack_wave_type *t = append_to(f.g.wave_types);
        // The cut blocks are passed as they stand, because adding end_wave_type would close them.
        // Their messages quote the last word read, not the last number: after "shutdown_age 20"
        // the text names shutdown_age, but after "enemy_type dart" it names dart.
        const std::string block =
            c.whole ? c.body : std::string("start_wave_type ") + c.body + " end_wave_type";
        EXPECT_EQ(f.load(*t, block, &error), 0) << c.body;
        EXPECT_EQ(error, c.message) << c.body;
    }
    // Through the master loader the block's failure line follows.
    wave_fixture f;
    content_pack pack("start_game_data start_wave_type name x enemy_type ghost end_wave_type end_game_data",
                      {});
    pack_istream in(&pack.pack);
    ASSERT_TRUE(in.open("gamefile.txt"));
    error_text error;
    EXPECT_EQ(f.g.load_game_data(in, &error.text), 0);
    EXPECT_EQ(error.str(), "Enemy type not found: ghost\nAttack wave type load failed.\n");
}

// The game data is read in one pass and a wave looks its type up at the moment it is read. With
// the level first, the lookup fails and each enclosing loader adds its own line, innermost first:
// the wave type's name, the attack wave, then the level.
TEST(AttackWaveBlock, AWaveNamesOnlyWaveTypesDefinedAboveIt) {
    wave_fixture f;
    const std::string types =
        "start_wave_type name wall start_formation size 0 end_formation end_wave_type\n";
    const std::string level = "start_level start_attack_wave type wall end_attack_wave end_level\n";
    // Both orders use the same two blocks, so the order alone decides between success and failure.
    // The formation of size 0 makes a complete wave type that needs neither a path nor an enemy.
    for (bool type_first : {true, false}) {
        content_pack pack(
            "start_game_data " + (type_first ? types + level : level + types) + " end_game_data", {});
        pack_istream in(&pack.pack);
        ASSERT_TRUE(in.open("gamefile.txt"));
        error_text error;
        EXPECT_EQ(f.g.load_game_data(in, &error.text), type_first ? 1 : 0);
        EXPECT_EQ(error.str(), type_first ? ""
                                          : "Invalid attack wave type name: wall\nAttack wave load failed.\n"
                                            "Level load failed.\n");
    }
}

TEST(AttackWaveBlock, StartPositionAndTriggerTakeTheScale) {
    const struct {
        double scale;
        int start_x, start_y, trigger;
    } cases[] = {
        {1.0, 400 << 8, 100 << 8, 1001},
        // trunc(0.8 x 128) = 102: 318.75 pixels, and 79.6875 cut to 79 whole pixels.
        {0.8, int(318.75 * 256), 79 << 8, 800},
        {0.5, 200 << 8, 50 << 8, 500},
    };
    for (const auto &c : cases) {
        wave_fixture f(c.scale);
        // The wave needs an existing type to load, but its content plays no part here; the level
        // below is only read and never started, which is why the state is still wave_waiting at
        // the end.
        ASSERT_GE(f.wave_type_of("name w start_formation size 0 end_formation"), 0);
        std::string error;
        level *lv = f.add_level("start_level start_attack_wave type w start_x 400 start_y 100 trigger_pos "
                                "1001 end_attack_wave end_level",
                                &error);
        ASSERT_NE(lv, nullptr) << error;
        const attack_wave &w = *lv->attack_waves[0];
        // start_x keeps its fraction in 24.8 while start_y is cut to whole pixels: at 0.8, 400 x
        // 102 / 128 = 318.75 stays 318.75, but 100 x 102 / 128 = 79.6875 becomes 79.
        EXPECT_EQ(w.start_x, c.start_x) << c.scale;
        EXPECT_EQ(w.start_y, c.start_y) << c.scale;
        // The trigger is scaled by the factor itself and not by 102/128: 1001 x 0.8 = 800.8 is cut
        // to 800, where the rounded factor would give 797. The odd 1001 also shows the cut at 0.5,
        // where 500.5 becomes 500.
        EXPECT_EQ(w.trigger_position, c.trigger) << c.scale;
        EXPECT_EQ(w.state, wave_waiting);
    }
}

// Health is the type's strength times a factor in 1/256 that grows with the difficulty, cut and
// not rounded: for strength 50, 50 x 56 = 2800 and 2800 >> 8 = 10 (10.9 before the cut), 6800 >> 8
// = 26 and 10800 >> 8 = 42.
TEST(WaveEnemy, MadeFromTheEnemyPoolWithHealthByDifficulty) {
    const struct {
        int difficulty, health;
    } cases[] = {{0, 10}, {2, 26}, {4, 42}}; // (50 x 56, 136, 216) >> 8
    for (const auto &c : cases) {
        wave_fixture f;
        f.g.options.difficulty = c.difficulty;
        const int n = f.wave_type_of("name w enemy_type dart start_formation size 0 end_formation");
        ASSERT_GE(n, 0);
        // Measured after the type is loaded and just before the enemy is made, so the difference
        // of one belongs to create_enemy alone.
        const int free_before = free_elements(enemy_pool);
        enemy *e = f.g.wave_types[n]->create_enemy(f.g);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(free_elements(enemy_pool), free_before - 1);
        EXPECT_EQ(e->type, 1);
        EXPECT_EQ(e->health, c.health) << c.difficulty;
        EXPECT_EQ(e->player.slot, 0);
        EXPECT_EQ(e->player.sprite, f.dart_sprite);
        EXPECT_EQ(e->x, 0);
        EXPECT_EQ(e->age, 0);
        // create_enemy hands back an enemy that no slot holds yet. Adding it to the game gives
        // clear_world something to find; without this step the element would stay taken and the
        // count below would be one short.
        f.g.add_enemy(e);
        f.g.clear_world();
        EXPECT_EQ(free_elements(enemy_pool), free_before);
    }
    // An enemy type index that names no type makes no enemy.
    wave_fixture f;
    // The fixture has only the enemy types 0 and 1, so 7 lies past the end of the list. The pool
    // count must stay the same too: the refusal may not cost an element.
    attack_wave_type stray;
    stray.enemy_type = 7;
    const int free_before = free_elements(enemy_pool);
    EXPECT_EQ(stray.create_enemy(f.g), nullptr);
    EXPECT_EQ(free_elements(enemy_pool), free_before);
}

// The trigger frame only changes the state, the first enemy leaves in the next frame and the
// others follow every 10 frames: 1, 11, 21. The loop runs 40 frames so that a fourth enemy, due in
// frame 31, would be noticed.
TEST(WaveRelease, PathEnemiesLeaveOneByOneAtTheStartupFrequency) {
    wave_fixture f;
    std::string error;
    ASSERT_GE(
        f.wave_type_of("name arrow enemy_type dart enemy_size 3 startup_frequency 10 shutdown_age 100 " +
                           std::string(straight_path),
                       &error),
        0)
        << error;
    level *lv = f.play("start_attack_wave type arrow start_x 300 start_y 500 trigger_pos 0 end_attack_wave");
    ASSERT_NE(lv, nullptr);
    const attack_wave &w = *lv->attack_waves[0];
    std::vector<int> release_frames;
    size_t live = 0;
    for (int frame = 0; frame < 40; ++frame) {
        // Only the waves are updated, not the whole frame, so no enemy moves or dies. That is why
        // a larger count always means a release, and why all three still stand at the start
        // position after the loop.
        lv->update_waves(f.g);
        if (frame == 0) {
            EXPECT_EQ(w.state, wave_releasing) << "triggered in frame 0, nothing released yet";
        }
        const std::vector<enemy *> now = f.live_enemies();
        if (now.size() > live) release_frames.push_back(frame);
        live = now.size();
    }
    EXPECT_EQ(release_frames, (std::vector<int>{1, 11, 21}));
    EXPECT_EQ(w.released, 3);
    EXPECT_EQ(w.state, wave_releasing) << "a wave that has released all stays releasing";
    for (enemy *e : f.live_enemies()) {
        EXPECT_EQ(e->wave_type, 0);
        EXPECT_EQ(e->type, 1);
        EXPECT_EQ(e->x, 300 << 8);
        EXPECT_EQ(e->y, 500 << 8);
        // The offset is the point the path's samples are added to, so it must equal the wave's
        // start even before the enemy has moved.
        EXPECT_EQ(e->offset_x, 300 << 8);
        EXPECT_EQ(e->offset_y, 500 << 8);
    }
    // Reset sets the wave waiting again; the next trigger starts the count from the beginning.
    lv->reset(f.g);
    EXPECT_EQ(w.state, wave_waiting);
    lv->update_waves(f.g);
    lv->update_waves(f.g);
    EXPECT_EQ(w.released, 1);
    EXPECT_EQ(f.live_enemies().size(), 4u);
}

// A release that finds the pool empty is lost, not put off: the wave of 2 ends with both counted
// and a single enemy alive. If failed releases did not count, a full pool of enemies would hold
// the wave back and shift its timing.
TEST(WaveRelease, AnEmptyEnemyPoolStillCountsTheRelease) {
    wave_fixture f;
    ASSERT_GE(f.wave_type_of("name arrow enemy_type dart enemy_size 2 startup_frequency 1 shutdown_age 10 " +
                             std::string(straight_path)),
              0);
    level *lv = f.play("start_attack_wave type arrow end_attack_wave");
    ASSERT_NE(lv, nullptr);
    {
        // The drain takes every element and gives them back at the end of this block, so the
        // release after it finds an enemy again. The level is started before it, so only the two
        // updates inside run without free enemies.
        pool_drain drain(enemy_pool, 0);
        lv->update_waves(f.g); // trigger
        lv->update_waves(f.g); // the first release finds no enemy
    }
    EXPECT_EQ(lv->attack_waves[0]->released, 1);
    EXPECT_TRUE(f.live_enemies().empty());
    lv->update_waves(f.g);
    EXPECT_EQ(lv->attack_waves[0]->released, 2);
    EXPECT_EQ(f.live_enemies().size(), 1u);
}

// A formation skips the releasing state: it goes from waiting to done within one update, with all
// its enemies placed in that update.
TEST(WaveRelease, AFormationIsPlacedWholeInTheTriggerFrame) {
    wave_fixture f;
    std::string error;
    ASSERT_GE(f.wave_type_of("name wall enemy_type scout speed -256 start_formation size 5\n"
                             "position -100 0 position -50 20 position 0 40 position 50 20 position 100 0\n"
                             "end_formation",
                             &error),
              0)
        << error;
    level *lv = f.play("start_attack_wave type wall start_x 400 start_y 700 trigger_pos 3 end_attack_wave");
    ASSERT_NE(lv, nullptr);
    // The scroll is set by hand in 24.8 so that the edge can be hit exactly: at pixel 2 a trigger
    // of 3 must not fire, at pixel 3 it must, so reaching the position is enough.
    f.g.scroll_position = 2 << 8;
    lv->update_waves(f.g);
    EXPECT_TRUE(f.live_enemies().empty());
    f.g.scroll_position = 3 << 8;
    lv->update_waves(f.g);
    EXPECT_EQ(lv->attack_waves[0]->state, wave_done);
    std::vector<std::pair<int, int>> places;
    for (enemy *e : f.live_enemies()) {
        EXPECT_EQ(e->type, 0);
        EXPECT_EQ(e->wave_type, 0);
        // Strength 40 times the factor of whatever difficulty the options hold by default, so the
        // test does not depend on that default.
        EXPECT_EQ(e->health, (40 * f.g.options.multiplier()) >> 8);
        places.push_back({e->x >> 8, e->y >> 8});
    }
    // Sorted because slot order is no promise. The expected places are the start (400, 700) plus
    // each position, for example 400 - 100 = 300 and 700 + 0 = 700 for the first.
    std::sort(places.begin(), places.end());
    EXPECT_EQ(places,
              (std::vector<std::pair<int, int>>{{300, 700}, {350, 720}, {400, 740}, {450, 720}, {500, 700}}));
    // A done wave does nothing more.
    for (int i = 0; i < 10; ++i) lv->update_waves(f.g);
    EXPECT_EQ(f.live_enemies().size(), 5u);
}

TEST(WaveRelease, ABossWaveMakesTheBossAndStopsTheScroll) {
    wave_fixture f;
    std::string error;
    // The boss wave's path enemies are never released.
    ASSERT_GE(f.wave_type_of("name guard enemy_type dart enemy_size 4 bigboss_type warden", &error), 0)
        << error;
    level *lv = f.play("start_attack_wave type guard start_x 400 start_y 900 trigger_pos 2 end_attack_wave");
    ASSERT_NE(lv, nullptr);
    int frames = 0;
    // The limit of 50 frames keeps a boss that never comes from hanging the test; the assertion
    // after the loop then reports it.
    while (!f.g.boss_present && frames < 50) {
        f.g.update_frame();
        ++frames;
    }
    ASSERT_EQ(f.live_bosses(), 1);
    // Tested as a bit here, while the formation test compares the whole state, so a boss wave's
    // state may carry more than wave_done.
    EXPECT_TRUE(lv->attack_waves[0]->state & wave_done);
    const bigboss *b = nullptr;
    for (bigboss *s : f.g.bosses.slots)
        if (s) b = s;
    EXPECT_EQ(b->type, 0);
    EXPECT_EQ(b->x, 400 << 8);
    const int stopped_at = f.g.scroll_position;
    // The scroll stands at the very pixel of the trigger: the boss stops it in the frame in which
    // the wave fires, and the 20 further frames must not move it by even a fraction.
    EXPECT_EQ(stopped_at >> 8, 2);
    for (int i = 0; i < 20; ++i) f.g.update_frame();
    EXPECT_EQ(f.g.scroll_position, stopped_at);
    EXPECT_TRUE(f.live_enemies().empty());
    EXPECT_EQ(f.live_bosses(), 1);
}

// A type with neither path, formation nor boss releases its enemies one by one at the start,
// moving by the type's speed as a formation's do; a formation given fewer positions than its
// size places the rest at the start itself (their positions stay 0, 0).
TEST(WaveRelease, PathlessTypesAndFormationsShortOfPositionsReleaseFromTheStart) {
    wave_fixture f;
    std::string error;
    ASSERT_GE(
        f.wave_type_of("name drift enemy_type dart enemy_size 2 startup_frequency 3 speed -256", &error), 0)
        << error;
    ASSERT_GE(f.wave_type_of("name gap enemy_type scout start_formation size 3 position 40 20 end_formation",
                             &error),
              0)
        << error;
    level *lv = f.play("start_attack_wave type drift start_x 300 start_y 500 trigger_pos 0 end_attack_wave\n"
                       "start_attack_wave type gap start_x 100 start_y 600 trigger_pos 0 end_attack_wave");
    ASSERT_NE(lv, nullptr);
    // The formation gives one position for a size of 3: the first enemy stands at (100 + 40, 600 +
    // 20) and the other two both at (100, 600). The drifting wave is only triggered in this
    // update, so it adds nothing to the list yet.
    lv->update_waves(f.g); // both triggered: the formation placed whole
    std::vector<std::pair<int, int>> places;
    for (enemy *e : f.live_enemies()) places.push_back({e->x >> 8, e->y >> 8});
    std::sort(places.begin(), places.end());
    EXPECT_EQ(places, (std::vector<std::pair<int, int>>{{100, 600}, {100, 600}, {140, 620}}));
    for (enemy *e : f.live_enemies()) e->update(f.g);
    lv->update_waves(f.g); // the first drifting enemy
    enemy *first = nullptr;
    for (enemy *e : f.live_enemies())
        if (e->wave_type == 0) first = e;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->x, 300 << 8);
    EXPECT_EQ(first->y, 500 << 8);
    // A speed of -256 is one whole pixel in 24.8, added to y at each update while x stays: 499,
    // 498, 497 after three updates.
    for (int k = 1; k <= 3; ++k) {
        first->update(f.g);
        EXPECT_EQ(first->y, (500 - k) << 8) << "one pixel down a frame";
        EXPECT_EQ(first->x, 300 << 8);
    }
    // With a frequency of 3 the second enemy leaves three updates after the first, so five updates
    // are enough for it and would also show a third. The total is the formation's 3 plus these 2.
    for (int k = 0; k < 5; ++k) lv->update_waves(f.g);
    EXPECT_EQ(lv->attack_waves[0]->released, 2);
    EXPECT_EQ(f.live_enemies().size(), 5u);
    f.g.clear_world();
}

// A boss type without an alive animation loads and its wave is done when triggered, but no
// boss comes: the scroll goes on.
TEST(WaveRelease, ABossWithoutAnAliveAnimationIsNotBrought) {
    wave_fixture f;
    std::string error;
    ASSERT_NE(
        f.read(f.g.bigboss_types, "start_bigboss_type name phantom strength 50 end_bigboss_type", &error),
        nullptr)
        << error;
    ASSERT_GE(f.wave_type_of("name haunting bigboss_type phantom", &error), 0) << error;
    level *lv =
        f.play("start_attack_wave type haunting start_x 400 start_y 700 trigger_pos 2 end_attack_wave");
    ASSERT_NE(lv, nullptr);
    // The trigger at pixel 2 is passed early in these 20 frames. The scroll moves about a pixel a
    // frame, so a position of at least 19 at the end means that nothing held it.
    for (int i = 0; i < 20; ++i) f.g.update_frame();
    EXPECT_TRUE(lv->attack_waves[0]->state & wave_done);
    EXPECT_EQ(f.live_bosses(), 0);
    EXPECT_EQ(f.g.boss_present, 0);
    EXPECT_GE(f.g.scroll_position >> 8, 19) << "the scroll did not stop";
}

// Two of the four waves share the type "arrow", yet each counts its own releases. The boss wave
// has the last trigger, at 30, because it stops the scroll and a wave with a later trigger would
// never fire.
TEST(WaveRelease, PoolsAreFullAgainAfterALevelIsPlayedAndCleared) {
    wave_fixture f;
    ASSERT_GE(
        f.wave_type_of("name arrow enemy_type dart enemy_size 20 startup_frequency 2 shutdown_age 500 " +
                       std::string(straight_path)),
        0);
    ASSERT_GE(f.wave_type_of("name wall enemy_type scout start_formation size 3 position 0 0 position 40 0 "
                             "position 80 0 end_formation"),
              0);
    ASSERT_GE(f.wave_type_of("name guard bigboss_type warden"), 0);
    // Taken before the level starts, so that everything the play takes from the four pools must be
    // back after clear_world, including elements passed on between them, such as an explosion left
    // by an enemy.
    const int enemies_free = free_elements(enemy_pool), projectiles_free = free_elements(projectile_pool),
              particles_free = free_elements(particle_pool), explosions_free = free_elements(explosion_pool);
    level *lv = f.play("start_attack_wave type arrow start_x 200 start_y 600 trigger_pos 0 end_attack_wave\n"
                       "start_attack_wave type wall start_x 300 start_y 650 trigger_pos 5 end_attack_wave\n"
                       "start_attack_wave type arrow start_x 500 start_y 700 trigger_pos 10 end_attack_wave\n"
                       "start_attack_wave type guard start_x 400 start_y 900 trigger_pos 30 end_attack_wave");
    ASSERT_NE(lv, nullptr);
    for (int i = 0; i < 200; ++i) f.g.update_frame();
    // More than 3 means that the path waves have released enemies too, since the formation alone
    // brings three. Without this check the pool counts below could match simply because nothing
    // was ever taken.
    EXPECT_GT(f.live_enemies().size(), 3u);
    EXPECT_EQ(f.live_bosses(), 1);
    EXPECT_LT(free_elements(enemy_pool), enemies_free);
    f.g.clear_world();
    EXPECT_TRUE(f.live_enemies().empty());
    EXPECT_EQ(f.live_bosses(), 0);
    EXPECT_EQ(free_elements(enemy_pool), enemies_free);
    EXPECT_EQ(free_elements(projectile_pool), projectiles_free);
    EXPECT_EQ(free_elements(particle_pool), particles_free);
    EXPECT_EQ(free_elements(explosion_pool), explosions_free);
    // Played again from its start, the level's waves fire again.
    f.g.begin_level(0);
    // begin_level itself sets the waves waiting again; no separate reset is called. The wave with
    // trigger 0 then fires in the first frames, so five are enough to see an enemy.
    EXPECT_EQ(lv->attack_waves[0]->state, wave_waiting);
    for (int i = 0; i < 5; ++i) f.g.update_frame();
    EXPECT_FALSE(f.live_enemies().empty());
    f.g.clear_world();
    EXPECT_EQ(free_elements(enemy_pool), enemies_free);
}

// Both kinds of motion are compared in full 24.8 units. The speed -3 is only 3/256 of a pixel, so
// after ten frames the formation's enemy has moved 30/256 of a pixel, which whole pixels would not
// show.
TEST(WaveRelease, ReleasedEnemiesFlyTheirWavesPathAndFormationsTheirSpeed) {
    wave_fixture f;
    std::string error;
    ASSERT_GE(f.wave_type_of("name arrow enemy_type dart enemy_size 1 shutdown_age 100 " +
                                 std::string(straight_path),
                             &error),
              0)
        << error;
    ASSERT_GE(f.wave_type_of("name wall enemy_type scout speed -3 shutdown_age 100 start_formation size 1 "
                             "position 10 0 end_formation",
                             &error),
              0)
        << error;
    level *lv = f.play("start_attack_wave type arrow start_x 300 start_y 500 trigger_pos 0 end_attack_wave\n"
                       "start_attack_wave type wall start_x 100 start_y 400 trigger_pos 0 end_attack_wave");
    ASSERT_NE(lv, nullptr);
    lv->update_waves(f.g); // both triggered, the formation placed
    lv->update_waves(f.g); // the path enemy released
    const attack_wave_type &arrow = *f.g.wave_types[0];
    // The waves are not updated in this loop, so the two enemies stay the only ones. Frames count
    // from 1 because an enemy starts at age 0 and its first update takes it to sample 1; ten
    // frames stay well within the path's 100 samples.
    for (int frame = 1; frame <= 10; ++frame) {
        for (enemy *e : f.live_enemies()) e->update(f.g);
        for (enemy *e : f.live_enemies()) {
            if (e->wave_type == 0) {
                // Sample `age` of the path from the wave's start position.
                int px = 0, py = 0;
                arrow.route->position_at(e->age, px, py);
                EXPECT_EQ(e->age, frame);
                EXPECT_EQ(e->x, 300 * 256 + px);
                EXPECT_EQ(e->y, 500 * 256 + py);
                EXPECT_LT(py, 0);
            } else {
                // The wave's start 100 plus the formation position 10; the speed acts on y alone,
                // so x never changes.
                EXPECT_EQ(e->x, 110 * 256);
                EXPECT_EQ(e->y, 400 * 256 - 3 * frame);
            }
        }
    }
    EXPECT_EQ(f.live_enemies().size(), 2u);
}
