// Levels and tiles: the level block with its nested waves, generators and tiles, the damaged
// forms of them, the tile row lookup, the level step and reset, and what beginning a level sets
// up (the ship, the background strip, the level's sound).
#include "game/level.h"

#include "game/attack_wave.h"
#include "game/bonus.h"
#include "game/mode_transition.h"
#include "tests/game/ship_fixture.h"

#include <gtest/gtest.h>

namespace {

// Gives every test one sprite and one sound that a level block can name. Both are the first of
// their lists here, so "rock" and "horn" resolve to index 0, which the tests below check as plain
// zeros. The rock is 128 pixels square with four phases, enough for the tile frames 0 to 3, and
// its colour is the one looked for in the drawn strip.
struct level_fixture : ship_fixture {
    explicit level_fixture(double scale = 1.0) : ship_fixture(scale) {
        add_sprite("rock", 128, 128, 4, 0x00AA5500);
        add_sound("horn");
    }
    // Returns the index the new type will have. The length has to be read before append_to,
    // because afterwards it would be one too high. The types must be added before the level block
    // that names them is loaded.
    int add_wave_type(const char *name) {
        const int n = ptrlist_length(g.wave_types);
        attack_wave_type *t = append_to(g.wave_types);
        std::snprintf(t->name, sizeof t->name, "%s", name);
        return n;
    }
    // Works like add_wave_type. An extra_modulo of 0 means the type has no score step, while a
    // nonzero one takes part in the generator's threshold when the level is reset.
    int add_bonus_type(const char *name, int kind = bonus_additional_points, int extra_modulo = 0) {
        const int n = ptrlist_length(g.bonus_types);
        bonus_type *t = append_to(g.bonus_types);
        std::snprintf(t->name, sizeof t->name, "%s", name);
        t->kind = kind;
        t->extra_modulo = extra_modulo;
        return n;
    }
};

// Copies the tiles so that they can be compared by index. It goes by count(), which is in tiles,
// and not by number_count, which is in stored numbers and four times as large.
std::vector<tile_entry> entries_of(const level &lv) {
    return std::vector<tile_entry>(lv.tiles.entries, lv.tiles.entries + lv.tiles.count());
}

} // namespace

TEST(LevelBlock, ReadsEveryKeywordAndItsNestedBlocks) {
    // At scale 0.8 the scaled values differ from those in the block, so a keyword that misses its
    // scaling shows up: 1000 becomes 800 and 250 becomes 200.
    level_fixture f(0.8);
    f.add_wave_type("swarm");
    f.add_wave_type("arrow");
    f.add_wave_type("arrow"); // the first of a name is found
    f.add_bonus_type("coins");
    std::string error;
    level *lv =
        f.add_level("start_level\n"
                    "  sound horn background rock length 1000\n"
                    "  start_attack_wave type arrow start_x 400 start_y 100 trigger_pos 250 end_attack_wave\n"
                    "  start_attack_wave type swarm end_attack_wave\n"
                    "  start_bonus_generator type coins trigger_pos 1001 end_bonus_generator\n"
                    "  start_tiles tile 0 0 rock 1 # tile 9 9 rock 9 is a comment\n"
                    "    tile 1 0 rock 2 tile -3 -4 rock 3 end_tiles\n"
                    "end_level\n",
                    &error);
    ASSERT_NE(lv, nullptr) << error;
    EXPECT_EQ(lv->sound, 0);
    EXPECT_EQ(lv->music, -1);
    EXPECT_EQ(lv->background, 0);
    EXPECT_EQ(lv->length, 800) << "1000 at scale 0.8";
    ASSERT_EQ(ptrlist_length(lv->attack_waves), 2);
    const attack_wave &w = *lv->attack_waves[0];
    // The scale is first cut to 128ths: 0.8 * 128 = 102.4 gives 102. Then 400 * 102 / 128 =
    // 318.75, and x keeps that fraction.
    EXPECT_EQ(w.type, 1);
    // 24.8 start positions in steps of 1/128 of the scale: 318.75 pixels, then 79 whole pixels.
    EXPECT_EQ(w.start_x, int(318.75 * 256));
    // 100 * 102 / 128 = 79.6875, but y drops the fraction where x keeps it, so the two must not
    // share one conversion.
    EXPECT_EQ(w.start_y, 79 << 8);
    EXPECT_EQ(w.trigger_position, 200);
    EXPECT_EQ(w.state, wave_waiting);
    EXPECT_EQ(lv->attack_waves[1]->type, 0);
    ASSERT_EQ(ptrlist_length(lv->bonus_generators), 1);
    // 1001 * 0.8 = 800.8, cut down and not rounded.
    EXPECT_EQ(lv->bonus_generators[0]->trigger, 800);
    EXPECT_EQ(lv->bonus_generators[0]->state, bonus_generator_armed);
    const std::vector<tile_entry> tiles = entries_of(*lv);
    ASSERT_EQ(tiles.size(), 3u);
    // Three tiles of four numbers each: x, y, sprite and frame. The tile after the # would have
    // made it 16.
    EXPECT_EQ(lv->tiles.number_count, 12);
    EXPECT_EQ(tiles[1].x, 1);
    EXPECT_EQ(tiles[1].frame, 2);
    EXPECT_EQ(tiles[2].x, -3);
    EXPECT_EQ(tiles[2].y, -4);
    EXPECT_EQ(tiles[2].sprite, 0);
}

// Lengths and trigger positions are multiplied by the scale and cut to whole pixels, while start_x
// goes through the 128ths. At 0.64 the trigger 1001 gives 640.64, so 640, and start_x uses 81
// because 0.64 * 128 = 81.92.
TEST(LevelBlock, LengthAndPositionsAtEachScale) {
    const struct {
        double scale;
        const char *length_line;
        int length, start_x, trigger;
    } cases[] = {
        {1.0, "length 1000", 1000, 400 << 8, 1001},
        {0.5, "length 1000", 500, 200 << 8, 500},
        {0.5, "", 500, 200 << 8, 500}, // no length line: 500 at every scale
        {0.8, "", 500, int(318.75 * 256), 800},
        {0.64, "length 1000", 640, 400 * 2 * 81, 640},
        // the longest level: its scroll (24.8 in 32 bits) passes the end long before overflowing
        {1.0, "length 2147483647", max_level_length, 400 << 8, 1001},
        {0.5, "length 2147483647", max_level_length, 200 << 8, 500},
        {1.0, "length -2147483648", INT32_MIN, 400 << 8, 1001},
    };
    // The scale is set when the fixture is built, so each case needs a fixture of its own.
    for (const auto &c : cases) {
        level_fixture f(c.scale);
        f.add_wave_type("w");
        std::string error;
        level *lv = f.add_level(
            std::string("start_level ") + c.length_line +
                " start_attack_wave type w start_x 400 trigger_pos 1001 end_attack_wave end_level",
            &error);
        ASSERT_NE(lv, nullptr) << error;
        // The upper limit applies after scaling: half of 2147483647 is still above
        // max_level_length and ends there. The lowest negative length comes through unchanged.
        EXPECT_EQ(lv->length, c.length) << c.scale;
        EXPECT_EQ(lv->attack_waves[0]->start_x, c.start_x) << c.scale;
        EXPECT_EQ(lv->attack_waves[0]->trigger_position, c.trigger) << c.scale;
    }
}

TEST(LevelBlock, ManyTilesKeepTheirOrder) {
    level_fixture f;
    std::string block = "start_level start_tiles\n";
    // Position and frame both follow from k, so a lost or swapped tile is noticed. The last one, k
    // = 199, is x 3, y 28, frame 3.
    for (int k = 0; k < 200; k++)
        block += "tile " + std::to_string(k % 7) + " " + std::to_string(k / 7) + " rock " +
                 std::to_string(k % 4) + "\n";
    block += "end_tiles end_level";
    level *lv = f.add_level(block);
    ASSERT_NE(lv, nullptr);
    const std::vector<tile_entry> tiles = entries_of(*lv);
    ASSERT_EQ(tiles.size(), 200u);
    for (int k = 0; k < 200; k++) {
        EXPECT_EQ(tiles[k].x, k % 7);
        EXPECT_EQ(tiles[k].y, k / 7);
        EXPECT_EQ(tiles[k].frame, k % 4);
    }
    // A second tile block replaces the first; an empty one leaves no array.
    ASSERT_EQ(f.load(lv->tiles, "start_tiles end_tiles"), 1);
    EXPECT_EQ(lv->tiles.entries, nullptr);
    EXPECT_EQ(lv->tiles.number_count, 0);
}

// An error text grows from the inside out: the nested block writes its own line first, then the
// level adds which part failed. A bad name read by the level itself, such as a sound, gives a
// single line. Changing the order or the line ends breaks these exact comparisons.
TEST(LevelBlock, DamagedBlocksFailWithTheirMessages) {
    const struct {
        const char *block;
        const char *message;
    } cases[] = {
        {"start_level sound siren end_level", "Unknown sound name: siren\n"},
        {"start_level music theme end_level", "Unknown music name: theme\n"},
        {"start_level background sky end_level", "Unknown sprite name: sky\n"},
        {"start_level start_tiles tile 0 0 stone 0 end_tiles end_level",
         "Unknown sprite name: stone\nCan not load tiled background for level.\n"},
        {"start_level start_tiles tile 0 0 rock 0", "gamefile.txt ends inside start_tiles.\n"
                                                    "Can not load tiled background for level.\n"},
        {"start_level start_attack_wave type later end_attack_wave end_level",
         "Invalid attack wave type name: later\nAttack wave load failed.\n"},
        {"start_level start_attack_wave start_x 3", "gamefile.txt ends inside start_attack_wave.\n"
                                                    "Attack wave load failed.\n"},
        {"start_level start_bonus_generator type gems end_bonus_generator end_level",
         "Invalid bonus type name: gems\nBonus generator load failed.\n"},
        {"start_level start_bonus_generator", "gamefile.txt ends inside start_bonus_generator.\n"
                                              "Bonus generator load failed.\n"},
        {"start_level length 100", "gamefile.txt ends inside start_level.\n"},
    };
    for (const auto &c : cases) {
        // A fresh fixture keeps a half-read level from one case out of the next. It has no wave or
        // bonus types, so "later" and "gems" can't be found.
        level_fixture f;
        std::string error;
        EXPECT_EQ(f.add_level(c.block, &error), nullptr) << c.block;
        EXPECT_EQ(error, c.message) << c.block;
    }
    // Through the master loader the failure names the level block.
    level_fixture f;
    content_pack pack(
        "start_game_data start_level start_tiles tile 0 0 stone 0 end_tiles end_level end_game_data", {});
    pack_istream in(&pack.pack);
    ASSERT_TRUE(in.open("gamefile.txt"));
    error_text error;
    EXPECT_EQ(f.g.load_game_data(in, &error.text), 0);
    EXPECT_EQ(error.str(),
              "Unknown sprite name: stone\nCan not load tiled background for level.\nLevel load failed.\n");
}

TEST(Tiles, ARowIsFoundWhereItsTilesStandTogether) {
    level_fixture f;
    level *lv =
        f.add_level("start_level start_tiles tile 0 3 rock 0 tile 1 3 rock 1 tile 0 4 rock 2 tile 2 3 rock 3 "
                    "end_tiles end_level");
    ASSERT_NE(lv, nullptr);
    int first = -1;
    // find_row returns the length of the first unbroken run of the row and puts the index of its
    // first tile in the second argument. The stored rows are 3, 3, 4, 3, so row 3 gives 2. Tiles
    // of one row must therefore stand next to each other in the level block.
    EXPECT_EQ(lv->tiles.find_row(3, &first), 2) << "the third tile of row 3 stands apart";
    EXPECT_EQ(first, 0);
    EXPECT_EQ(lv->tiles.find_row(4, &first), 1);
    EXPECT_EQ(first, 2);
    // Only the count of 0 is checked for an absent row, so callers should not rely on the index
    // then.
    EXPECT_EQ(lv->tiles.find_row(5, &first), 0);
}

TEST(LevelStep, WavesTriggerWhenTheScrollReachesThem) {
    level_fixture f;
    f.add_wave_type("w");
    level *lv = f.add_level("start_level\n"
                            "start_attack_wave type w trigger_pos 0 end_attack_wave\n"
                            "start_attack_wave type w trigger_pos 10 end_attack_wave\n"
                            "start_attack_wave type w trigger_pos 10 end_attack_wave\n"
                            "start_attack_wave type w trigger_pos 11 end_attack_wave\n"
                            "end_level");
    ASSERT_NE(lv, nullptr);
    // Tests the waiting bit alone, so it doesn't matter which state a triggered wave has moved on
    // to. The list ends with a null pointer.
    auto waiting = [&]() {
        std::vector<int> out;
        for (int i = 0; lv->attack_waves[i]; i++)
            out.push_back(lv->attack_waves[i]->state & wave_waiting ? 1 : 0);
        return out;
    };
    f.g.scroll_position = 0;
    lv->update_waves(f.g);
    EXPECT_EQ(waiting(), (std::vector<int>{0, 1, 1, 1})) << "trigger 0 in the first frame";
    // The scroll is 24.8 and the triggers are whole pixels. This is 2559, 1/256 of a pixel short
    // of 10, so the waves at 10 must still wait.
    f.g.scroll_position = (10 << 8) - 1;
    lv->update_waves(f.g);
    EXPECT_EQ(waiting(), (std::vector<int>{0, 1, 1, 1}));
    f.g.scroll_position = 10 << 8;
    lv->update_waves(f.g);
    EXPECT_EQ(waiting(), (std::vector<int>{0, 0, 0, 1})) << "equal triggers in the same frame";
    // A done wave is passed over, and reset sets every wave waiting again.
    lv->attack_waves[3]->state = wave_done;
    f.g.scroll_position = 50 << 8;
    lv->update_waves(f.g);
    // The scroll of 50 is well past this wave's trigger of 11, so only its done state keeps it
    // from starting.
    EXPECT_EQ(lv->attack_waves[3]->state, wave_done);
    lv->reset(f.g);
    EXPECT_EQ(waiting(), (std::vector<int>{1, 1, 1, 1}));
}

TEST(LevelStep, ResetReArmsTheBonusGenerators) {
    level_fixture f;
    f.add_bonus_type("coins");
    f.add_bonus_type("life", bonus_extra_life, 10000);
    level *lv = f.add_level("start_level\n"
                            "start_bonus_generator type coins trigger_pos 5 end_bonus_generator\n"
                            "start_bonus_generator type life end_bonus_generator\n"
                            "end_level");
    ASSERT_NE(lv, nullptr);
    lv->bonus_generators[0]->state = bonus_generator_fired;
    // Difficulty 2 makes the step of the extra life 3 * 10000 points, so 65000 points count as two
    // steps already passed.
    f.g.options.difficulty = 2;
    f.g.player.score = 65000;
    lv->reset(f.g);
    EXPECT_EQ(lv->bonus_generators[0]->state, bonus_generator_armed);
    EXPECT_EQ(lv->bonus_generators[1]->threshold, 65000 / (3 * 10000)) << "the score so far releases nothing";
    // This type has an extra_modulo of 0, so its threshold must stay 0 without a division by it.
    EXPECT_EQ(lv->bonus_generators[0]->threshold, 0);
}

TEST(LevelStep, ProgressNeverDividesByAZeroLength) {
    level lv;
    lv.length = 800;
    // The scroll is 24.8 and the length is in whole pixels: 400 of 800 is 50 percent.
    EXPECT_EQ(lv.progress_percent(400 << 8), 50);
    lv.length = 0; // length 1 at scale 0.5
    // A level without length counts as finished even before any scrolling.
    EXPECT_EQ(lv.progress_percent(0), 100);
    EXPECT_EQ(lv.progress_percent(5 << 8), 100);
}

TEST(BeginLevel, PlacesTheShipRedrawsTheStripAndPlaysTheSound) {
    level_fixture f;
    add_ship_content(f);
    ASSERT_EQ(f.load(f.g.player, ship_block()), 1);
    f.g.scroll.init(*f.g.current_screen, f.g.tile_size, f.g.scale);
    // Takes index 0, so that begin_level(1) below has to pick the second level and not merely the
    // first.
    ASSERT_NE(f.add_level("start_level length 300 end_level"), nullptr);
    level *lv = f.add_level("start_level sound horn start_tiles tile 0 0 rock 0 end_tiles end_level");
    ASSERT_NE(lv, nullptr);
    // Stale values as an earlier level might leave them. Without them the zeros expected below
    // would prove nothing.
    f.g.scroll_position = 9999 << 8;
    f.g.scroll.position = 1234;
    f.g.boss_present = 1;
    f.g.player.reset(f.g); // a new game: the ship flies its own phases
    // Drops the calls recorded during setup, so the counts below belong to begin_level alone.
    f.screen->calls.clear();
    f.g.begin_level(1);
    EXPECT_EQ(f.g.current_level, 1);
    EXPECT_EQ(f.g.scroll_position, 0);
    EXPECT_EQ(f.g.scroll.position, 0);
    EXPECT_EQ(f.g.boss_present, 0);
    EXPECT_EQ(f.g.player.x, 400 << 8);
    // This is -528 pixels in 24.8. It is multiplied because shifting a negative number left is
    // undefined before C++20.
    EXPECT_EQ(f.g.player.y, (72 - 600) * 256);
    EXPECT_EQ(f.screen->of("upload_background_rows").size(), 6u);
    EXPECT_EQ(f.screen->of("flush_textures").size(), 1u);
    // The flush has to come after all the row uploads, so it must be the last call recorded.
    EXPECT_EQ(f.screen->calls.back().op, "flush_textures");
    // The level sound at the screen's centre: full on both sides.
    const int horn = 0;
    // Stops the test if the horn is not playing. The loop below would otherwise find no voice and
    // pass without checking a volume.
    ASSERT_EQ(f.playing(horn), 1);
    for (int v = 1; v < f.g.sound->mixer.voice_count; v++)
        if (f.g.sound->mixer.voices[v].sample == f.g.sounds[horn]) {
            EXPECT_EQ(f.g.sound->mixer.voices[v].left_volume, 64);
            EXPECT_EQ(f.g.sound->mixer.voices[v].right_volume, 64);
        }
    // The strip holds the level's tile at row 0: the top-left of the first window.
    software_screen target;
    // A screen with real pixels, since the fixture's own screen is only asked for its recorded
    // calls.
    target.init(800, 600);
    f.g.scroll.draw(target, 0);
    EXPECT_EQ(target.frame.pixels[0], 0x00AA5500u);
    EXPECT_EQ(target.frame.pixels[128], 0u) << "no tile in column 1";
    // The background points at the level's own tiles and holds no copy, so the level must stay
    // alive while it is drawn.
    EXPECT_EQ(f.g.background_tiles().tiles, &lv->tiles);
    // Past the list there is no level and nothing to draw, but the ship is still placed.
    f.g.begin_level(7);
    EXPECT_EQ(f.g.background_tiles().tiles, nullptr);
    EXPECT_EQ(f.g.player.x, 400 << 8);
}
