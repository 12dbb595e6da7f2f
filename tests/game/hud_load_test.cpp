// The start_hud block: keywords and their fields, the placement of background pieces along the
// screen edges, the elements' screen positions, and damaged blocks.
#include "tests/game/hud_fixture.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

namespace {

// Nothing has been loaded into this hud, so these are the values of construction alone. The two
// starting sprite values differ in meaning: 0 is an index that a sprite list can hold, while -1
// can name no entry.
TEST(HudDefaults, ConstructionAndReloadDefaults) {
    hud h;
    EXPECT_EQ(h.lives.look.sprite, 0);
    EXPECT_EQ(h.menu.sprite, 0);
    EXPECT_EQ(h.mouse.sprite, 0);
    EXPECT_EQ(h.weapons.look.sprite, -1);
    EXPECT_EQ(h.logo.sprite, -1);
    EXPECT_EQ(h.length.sprite, -1);
    EXPECT_EQ(h.control_long.sprite, -1);
    EXPECT_EQ(h.publisher_logo.sprite, -1);
    EXPECT_EQ(h.hud_level, 4);
    EXPECT_EQ(h.highscore_cursor, 0x80404040u);
    EXPECT_EQ(h.code_length, -1);
    EXPECT_EQ(h.menu_wallpaper, -1);
    EXPECT_EQ(h.wallpaper_count(), 0);
    EXPECT_EQ(h.background_count(), 0);
    // An item's parent and its kind are kept in separate arrays, both indexed by the item's
    // constant, so a new menu item needs a matching entry in each.
    EXPECT_EQ(h.item_parent[item_volume], item_audio_options);
    EXPECT_EQ(h.item_state[item_volume].kind, item_slider);
    EXPECT_EQ(h.item_state[item_stereo].kind, item_checkbox);
    EXPECT_STREQ(menu_item_label(item_mixing_frequency), "MIXING FREQUENCY");
    EXPECT_STREQ(menu_item_label(item_details_back), "BACK");
}

TEST(HudLoad, KeywordsSetTheirFields) {
    // Sprites have to be in the game before the load, because the block names them as text and the
    // hud stores the index found for each name. A name with no sprite makes the load fail.
    hud_fixture f;
    f.add_sprite("bg", 100, 40);
    const int box = f.add_sprite("box", 200, 40, 2);
    const int wall = f.add_sprite("wall", 800, 600, 3);
    const int logo = f.add_sprite("logo", 300, 100);
    std::string error;
    // Line breaks carry no meaning between keywords: several share a line here. The load must
    // still return 1 after unknown_word 5, so a word it does not know is passed over and is not an
    // error.
    ASSERT_EQ(
        f.load(minimal_hud_elements() +
                   "menu box 0  menuact box 1  check box 1  uncheck box 0  slider box 0\n"
                   "menu_xmin 20 menu_xmax 180 menu_ymin 5 menu_ymax 35\n"
                   "draw_menu_area\n"
                   "wallpaper wall 0  wallpaper wall 2\n"
                   "menu_wallpaper 1 victory_wallpaper 0 lose_wallpaper 7\n"
                   "logo logo 0 250 50\n"
                   "mouse box 1 length box 0 cheat box 1\n"
                   "control_short box 0 control_short_act box 1 control_long box 1 control_long_act box 0\n"
                   "control_xmin 8 control_ymin 4 control_ymax 30\n"
                   "publisher_logo logo 0 developer_logo wall 1\n"
                   "# a comment holding keywords: menu_xmin 99 end_hud\n"
                   "unknown_word 5\n"
                   "end_hud\n",
               &error),
        1)
        << error;
    const hud &h = f.g.hud;
    EXPECT_EQ(h.menu.sprite, box);
    EXPECT_EQ(h.menuact.frame, 1);
    EXPECT_EQ(h.check.frame, 1);
    // This also proves that the comment line was skipped: had its words been read, menu_xmin would
    // be 99 and its end_hud would have closed the block early.
    EXPECT_EQ(h.menu_xmin, 20);
    EXPECT_EQ(h.menu_xmax, 180);
    EXPECT_EQ(h.menu_ymax, 35);
    EXPECT_NE(h.hud_flags & hud_draw_menu_area, 0u);
    // a second wallpaper keyword gives index 1, which menu_wallpaper 1 selects
    ASSERT_EQ(h.wallpaper_count(), 2);
    EXPECT_EQ(h.wallpapers[1].sprite, wall);
    EXPECT_EQ(h.wallpapers[1].frame, 2);
    EXPECT_EQ(h.menu_wallpaper, 1);
    EXPECT_EQ(h.lose_wallpaper, 7); // stored as read; drawing skips an index that names nothing
    // Index 7 in a list of two gives null, so a caller has to test the pointer before using it.
    EXPECT_EQ(h.wallpaper(7), nullptr);
    EXPECT_EQ(h.logo.sprite, logo);
    EXPECT_EQ(h.logo_x, 250);
    EXPECT_EQ(h.logo_y, 50);
    EXPECT_EQ(h.control_long.frame, 1);
    EXPECT_EQ(h.control_ymax, 30);
    EXPECT_EQ(h.publisher_logo.sprite, logo);
    EXPECT_EQ(h.developer_logo.sprite, wall);
    EXPECT_EQ(h.developer_logo.frame, 1);
}

// One word can carry two settings. In the weapons word, vertical_show_charge sets both bits,
// show_charge alone sets only the charge bit, and vertical+no_charge only the direction bit. A
// word such as x is no error; it leaves the icons horizontal.
TEST(HudLoad, DirectionAndModeWordsSetTheFlags) {
    const struct {
        const char *lives_word, *weapons_word;
        uint32_t flags;
    } cases[] = {
        {"horizontal", "horizontal", 0},
        {"vertical", "vertical", hud_lives_vertical | hud_weapons_vertical},
        {"horizontal", "vertical_show_charge", hud_weapons_vertical | hud_show_charge},
        {"x", "show_charge", hud_show_charge}, // charge shown, icons laid horizontally
        {"x", "vertical+no_charge", hud_weapons_vertical},
    };
    for (const auto &c : cases) {
        hud_fixture f;
        f.add_sprite("bg", 100, 40);
        std::string error;
        ASSERT_EQ(f.load(std::string("background top_left bg 0\n") + "lives 0 0 0 bg 0 " + c.lives_word +
                             "\nweapons 0 0 0 " + c.weapons_word +
                             "\nbody 0 0 0 bg 0\nshield 0 0 0 bg 0\nend_hud\n",
                         &error),
                  1)
            << error;
        // The whole flag word is compared, not single bits, so a stray bit fails the test too,
        // such as hud_draw_menu_area, which this block never asks for.
        EXPECT_EQ(f.g.hud.hud_flags, c.flags) << c.lives_word << " " << c.weapons_word;
    }
}

// Values above the signed maximum are clamped, not wrapped: 80FF0000 becomes 7FFFFFFF, and so does
// 0x80404040, although that is the colour a new hud starts with. A minus sign does reach the top
// bit, as -1 gives FFFFFFFF. Reading stops at the first character that is not a hex digit, so 12zz
// gives 0x12 and zz gives 0, and the load still succeeds.
TEST(HudLoad, HighscoreCursorIsASigned32BitHexNumber) {
    const struct {
        const char *word;
        uint32_t colour;
    } cases[] = {
        {"FF0000", 0x00FF0000},   {"0x80404040", 0x7FFFFFFF}, {"80FF0000", 0x7FFFFFFF},
        {"7fffffff", 0x7FFFFFFF}, {"-1", 0xFFFFFFFF},         {"zz", 0},
        {"12zz", 0x12},
    };
    for (const auto &c : cases) {
        hud_fixture f;
        f.add_sprite("bg", 10, 10);
        std::string error;
        ASSERT_EQ(f.load(minimal_hud_elements() + "highscore_cursor " + c.word + "\nend_hud\n", &error), 1)
            << error;
        EXPECT_EQ(f.g.hud.highscore_cursor, c.colour) << c.word;
    }
}

TEST(HudLoad, PositionsAreScaledWallpaperIndicesAreNot) {
    hud_fixture f(512, 384);
    // The scale must be set before the load, since the stored positions are already scaled.
    // Fractions are dropped, not rounded: 40 * 0.64 = 25.6 is kept as 25, and 10 * 0.64 = 6.4 as
    // 6. An index must stay as written, or menu_wallpaper 3 would select entry 1.
    f.g.scale = 0.64;
    f.add_sprite("bg", 64, 26);
    std::string error;
    ASSERT_EQ(f.load("background top_left bg 0\nlives 100 50 0 bg 0 h\nweapons 10 10 0 h\nbody 0 0 0 bg 0\n"
                     "shield 0 0 0 bg 0\nmenu_xmin 25 menu_ymax 40 menu_wallpaper 3 logo bg 0 100 200\n"
                     "control_xmin 25\nend_hud\n",
                     &error),
              1)
        << error;
    EXPECT_EQ(f.g.hud.menu_xmin, 16);
    EXPECT_EQ(f.g.hud.menu_ymax, 25);
    EXPECT_EQ(f.g.hud.control_xmin, 16);
    EXPECT_EQ(f.g.hud.menu_wallpaper, 3);
    EXPECT_EQ(f.g.hud.lives.x, 64);
    EXPECT_EQ(f.g.hud.lives.y, 32);
    EXPECT_EQ(f.g.hud.weapons.x, 6);
    EXPECT_EQ(f.g.hud.logo_x, 64);
    EXPECT_EQ(f.g.hud.logo_y, 128);
}

// Loads pieces (placement word, sprite) and returns their placed positions.
struct placed {
    int x, y;
    // Comparing two vectors with EXPECT_EQ needs this operator for their elements.
    bool operator==(const placed &o) const { return x == o.x && y == o.y; }
};
// The caller must have added a sprite named a, which the appended elements use, and must give at
// least one piece, because all four elements refer to piece 0. The text of the pieces has to end
// in white space so that its last word does not run into lives.
std::vector<placed> place(hud_fixture &f, const std::string &pieces) {
    std::string error;
    const int result =
        f.load(pieces + "lives 0 0 0 a 0 h\nweapons 0 0 0 h\nbody 0 0 0 a 0\nshield 0 0 0 a 0\n"
                        "end_hud\n",
               &error);
    // An ASSERT macro returns without a value and so cannot be used in a function that returns a
    // vector. After a failed load the positions are still collected, and the caller's comparison
    // reports them as well.
    EXPECT_EQ(result, 1) << error;
    std::vector<placed> out;
    for (int i = 0; i < f.g.hud.background_count(); ++i)
        out.push_back({f.g.hud.backgrounds[i].x, f.g.hud.backgrounds[i].y});
    return out;
}

TEST(HudPlacement, PiecesStackAlongTheEdgesAndShareCorners) {
    hud_fixture f(800, 600);
    f.add_sprite("a", 100, 30);
    // This piece stands at x = 100, away from the corner, so its 20 pixels of height must not
    // count for the left edge: the third piece goes to y = 30, not 50.
    f.add_sprite("b", 50, 20);
    f.add_sprite("c", 60, 40);
    // two pieces along the top from the left, then one along the left edge from the top: the
    // first top piece took the corner, so the left piece sits below its 30 pixels
    EXPECT_EQ(place(f, "background top_left a 0\nbackground topleft b 0\nbackground left_top c 0\n"),
              (std::vector<placed>{{0, 0}, {100, 0}, {0, 30}}));
}

// The order of the two sides in the word chooses the direction. top_left and left_top put the
// first piece in the same corner, but the second goes to x = 100 along the top or to y = 30 down
// the left edge. From the far sides the size is taken off first: 800 - 100 = 700, then 600, and
// 600 - 30 = 570, then 540.
TEST(HudPlacement, EveryEdgeAndCorner) {
    const struct {
        const char *word;
        placed first, second;
    } cases[] = {
        // a is 100 x 30, both pieces a
        {"top_left", {0, 0}, {100, 0}},
        {"left_top", {0, 0}, {0, 30}},
        {"top_right", {700, 0}, {600, 0}},
        {"right_top", {700, 0}, {700, 30}},
        {"bottom_left", {0, 570}, {100, 570}},
        {"left_bottom", {0, 570}, {0, 540}},
        {"bottom_right", {700, 570}, {600, 570}},
        {"right_bottom", {700, 570}, {700, 540}},
        {"right", {0, 0}, {100, 0}}, // neither top nor bottom: along the top from the left
        {"middle", {0, 0}, {100, 0}},
        {"topbottomright", {700, 0}, {600, 0}}, // "top" before "bottom"
    };
    for (const auto &c : cases) {
        // A new game for each case keeps the sprites and pieces of one word out of the next.
        hud_fixture f(800, 600);
        f.add_sprite("a", 100, 30);
        const std::string w = c.word;
        EXPECT_EQ(place(f, "background " + w + " a 0\nbackground " + w + " a 0\n"),
                  (std::vector<placed>{c.first, c.second}))
            << c.word;
    }
}

TEST(HudPlacement, CornerPiecesMoveTheOtherEdgesCursor) {
    // The second piece is placed by its own height above the first: 600 - 30 - 40 = 530.
    hud_fixture f(800, 600);
    f.add_sprite("a", 100, 30);
    f.add_sprite("c", 60, 40);
    // the first piece at the bottom-left corner moves the left edge's bottom cursor up by 30
    EXPECT_EQ(place(f, "background bottom_left a 0\nbackground left_bottom c 0\n"),
              (std::vector<placed>{{0, 570}, {0, 530}}));
    // The corner piece is 60 wide, so the next one starts at 800 - 60 - 100 = 640. Its y comes
    // from its own height alone, 600 - 30 = 570, and not from the 40 of its neighbour.
    hud_fixture g(800, 600);
    g.add_sprite("a", 100, 30);
    g.add_sprite("c", 60, 40);
    // along the right edge from the bottom first: the bottom edge from the right starts 60 in
    EXPECT_EQ(place(g, "background right_bottom c 0\nbackground bottom_right a 0\n"),
              (std::vector<placed>{{740, 560}, {640, 570}}));
    // Two pieces follow the corner here, to show that the shared cursor goes on moving: 30 after
    // the first piece, then 30 + 40 = 70.
    hud_fixture h(800, 600);
    h.add_sprite("a", 100, 30);
    h.add_sprite("c", 60, 40);
    // a top-right piece moves the right edge's top cursor; right-top then sits below it
    EXPECT_EQ(place(h, "background top_right a 0\nbackground right_top c 0\nbackground right_top c 0\n"),
              (std::vector<placed>{{700, 0}, {740, 30}, {740, 70}}));
}

TEST(HudPlacement, ElementsBecomeScreenPositionsOverTheirPiece) {
    // The third number of an element is the index of a background piece, counted in block order.
    // Piece 1 lies at 800 - 60 = 740, 600 - 40 = 560, so lives 5 6 becomes 745, 566. Offsets may
    // be negative: the shield's -4 gives 556. Piece 0 lies at the origin and leaves the weapons at
    // 7, 8.
    hud_fixture f(800, 600);
    f.add_sprite("a", 100, 30);
    f.add_sprite("c", 60, 40);
    std::string error;
    ASSERT_EQ(f.load("background top_left a 0\nbackground bottom_right c 0\n"
                     "lives 5 6 1 a 0 h\nweapons 7 8 0 h\nbody 1 2 1 c 0\nshield -3 -4 1 c 0\nend_hud\n",
                     &error),
              1)
        << error;
    EXPECT_EQ(f.g.hud.lives.x, 745);
    EXPECT_EQ(f.g.hud.lives.y, 566);
    EXPECT_EQ(f.g.hud.weapons.x, 7);
    EXPECT_EQ(f.g.hud.weapons.y, 8);
    EXPECT_EQ(f.g.hud.body.x, 741);
    EXPECT_EQ(f.g.hud.shield.y, 556);
}

// Damaged blocks: each fails with its message, or loads and is drawn safely (the draw tests).
TEST(HudLoadErrors, DamagedBlocksFailWithTheirMessage) {
    // Valid lines from which each case leaves one out or replaces one, so that a single fault
    // decides the message.
    const std::string lives = "lives 0 0 0 a 0 h\n", weapons = "weapons 0 0 0 h\n", body = "body 0 0 0 a 0\n",
                      shield = "shield 0 0 0 a 0\n", bg = "background top_left a 0\n";
    // Missing elements are looked for once end_hud is reached, in the order lives, weapons, body,
    // shield, and the first one ends the load. A bad sprite name or placement fails at once, so
    // those cases report no missing element although their blocks are incomplete. A piece index
    // outside the list counts as a missing background. Text that runs out before end_hud has its
    // own message, even when all elements were read.
    const struct {
        const char *name;
        std::string text, message;
    } cases[] = {
        {"no lives", bg + weapons + body + shield + "end_hud", "No hud background defined for lives.\n"},
        {"no weapons", bg + lives + body + shield + "end_hud", "No hud background defined for weapons.\n"},
        {"no body", bg + lives + weapons + shield + "end_hud", "No hud background defined for body.\n"},
        {"no shield", bg + lives + weapons + body + "end_hud", "No hud background defined for shield.\n"},
        {"only the first is reported", bg + shield + "end_hud", "No hud background defined for lives.\n"},
        {"no piece at all", lives + weapons + body + shield + "end_hud",
         "No hud background defined for lives.\n"},
        {"piece index past the list", bg + "lives 0 0 1 a 0 h\n" + weapons + body + shield + "end_hud",
         "No hud background defined for lives.\n"},
        {"negative piece index", bg + lives + "weapons 0 0 -2 h\n" + body + shield + "end_hud",
         "No hud background defined for weapons.\n"},
        {"unknown sprite", bg + "menu nothing 0\n" + lives + weapons + body + shield + "end_hud",
         "Unknown sprite name: nothing\n"},
        {"unknown element sprite", bg + "lives 0 0 0 ghost 0 h\nend_hud", "Unknown sprite name: ghost\n"},
        {"unknown logo", bg + "logo ghost 0 1 2\nend_hud",
         "Unknown sprite name: ghost\nSprite ghost for main logo does not exist.\n"},
        {"placement without side", "background top a 0\nend_hud", "Invalid hud part positioning: top\n"},
        {"bottom without side", "background bottommost a 0\nend_hud",
         "Invalid hud part positioning: bottommost\n"},
        {"unknown background sprite", "background top_left ghost 0\nend_hud", "Unknown sprite name: ghost\n"},
        {"block without end", bg + lives + weapons + body + shield, "gamefile.txt ends inside start_hud.\n"},
        {"empty block", "", "gamefile.txt ends inside start_hud.\n"},
    };
    for (const auto &c : cases) {
        hud_fixture f;
        f.add_sprite("a", 100, 30);
        std::string error;
        // The fixture returns -1 when its pack cannot be built, so 0 shows that hud::load itself
        // ran and refused the block.
        EXPECT_EQ(f.load(c.text, &error), 0) << c.name;
        EXPECT_EQ(error, c.message) << c.name;
    }
}

// A second load replaces what the block describes but must not disturb what the player is doing,
// such as the selected item or the position in a name being typed.
TEST(HudLoad, ReloadKeepsTheMenuStateAndTheIntroPhase) {
    hud_fixture f;
    f.add_sprite("bg", 100, 40);
    const int logo = f.add_sprite("logo", 10, 10, 3);
    ASSERT_EQ(f.load(minimal_hud_elements() + "logo logo 2 30 40\nwallpaper bg 0\nend_hud\n"), 1);
    // Each value set here differs from the one a load would give it, so the checks below can tell
    // a field that was kept from one that was reset.
    f.g.hud.selected_item = item_volume;
    f.g.hud.intro_phase = 3;
    f.g.hud.name_cursor = 2;
    f.g.hud.hud_level = 1;
    f.g.hud.code_length = 3;
    std::snprintf(f.g.hud.code_text, sizeof f.g.hud.code_text, "AB");
    // the next load names no logo: the logo goes, its frame and position stay
    ASSERT_EQ(f.load(minimal_hud_elements() + "end_hud\n"), 1);
    EXPECT_EQ(f.g.hud.selected_item, item_volume);
    EXPECT_EQ(f.g.hud.intro_phase, 3);
    EXPECT_EQ(f.g.hud.name_cursor, 2);
    EXPECT_EQ(f.g.hud.hud_level, 4);
    // Only the length goes back to -1; the characters stay in code_text, so the text alone does
    // not tell whether a code is being entered.
    EXPECT_EQ(f.g.hud.code_length, -1);
    EXPECT_STREQ(f.g.hud.code_text, "AB");
    EXPECT_EQ(f.g.hud.logo.sprite, -1);
    EXPECT_EQ(f.g.hud.logo.frame, 2);
    EXPECT_EQ(f.g.hud.logo_x, 30);
    // The first block added one wallpaper. A count of 0 shows that a load empties the list before
    // filling it, instead of adding to it.
    EXPECT_EQ(f.g.hud.wallpaper_count(), 0);
    (void)logo;
}

TEST(HudLoad, ManyPiecesAndWallpapers) {
    hud_fixture f;
    f.add_sprite("a", 1, 1);
    std::string text;
    // Each piece is one pixel high, so piece i lies at y = i. The last is at 2999, far below the
    // 600 pixel screen, which shows that positions are not clamped to the screen and that the
    // lists grow as needed.
    for (int i = 0; i < 3000; ++i) text += "background left_top a 0 wallpaper a 0\n";
    std::string error;
    ASSERT_EQ(
        f.load(text + "lives 0 0 2999 a 0 h\nweapons 0 0 0 h\nbody 0 0 0 a 0\nshield 0 0 0 a 0\nend_hud\n",
               &error),
        1)
        << error;
    EXPECT_EQ(f.g.hud.background_count(), 3000);
    EXPECT_EQ(f.g.hud.wallpaper_count(), 3000);
    EXPECT_EQ(f.g.hud.lives.y, 2999);
}

} // namespace

namespace {

// The block as the master loader meets it in gamefile.txt, after the sprites it names.
TEST(HudLoad, TheMasterLoaderReadsTheBlock) {
    // The sprite block comes first in the file because start_hud looks its names up while it is
    // read.
    const std::string sprites =
        "start_sprite name bg size 1 start_phases phase bg.img end_phases end_sprite\n";
    // The hud writes its own message first and the master loader adds its line after it. That
    // second line is absent in the tests above, which call hud::load directly.
    const struct {
        std::string hud;
        int result;
        std::string error;
    } cases[] = {
        {minimal_hud_elements() + "end_hud", 1, ""},
        {"end_hud", 0, "No hud background defined for lives.\nHud load failed.\n"},
        {"menu nothing 0 end_hud", 0, "Unknown sprite name: nothing\nHud load failed.\n"},
    };
    for (const auto &c : cases) {
        hud_fixture f;
        const std::string path = temp_path("hud.pak");
        std::string written;
        ASSERT_TRUE(write_pack(path,
                               {{"gamefile.txt", pack_bytes("start_game_data\n" + sprites + "start_hud\n" +
                                                            c.hud + "\nend_game_data\n")},
                                {"bg.img", solid_image(100, 30)}},
                               3, written));
        error_text e;
        EXPECT_EQ(f.g.load_game_file(path.c_str(), &e.text), c.result) << c.hud;
        EXPECT_EQ(e.str(), c.error);
        // The piece count is checked only after a successful load; for a refused block the result
        // and the messages are what counts.
        if (c.result) {
            EXPECT_EQ(f.g.hud.background_count(), 1);
        }
    }
}

} // namespace
