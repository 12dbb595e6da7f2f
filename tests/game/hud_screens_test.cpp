// The top scores with the name entry, the key bindings screen with its key capture, and the code
// entry box, with the key-press events the platform hands them.
#include "tests/game/hud_fixture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

struct scores_fixture : menu_fixture {
    scores_fixture() {
        g.transition.start(mode_top_scores);
        g.transition.fade_state = fade_steady;
    }
    void press(int direction) {
        g.hud.clear_key_delay();
        g.hud.menu_key(g, direction);
    }
};

TEST(TopScores, FiveBoxesNamesRightAlignedScoresInNineDigits) {
    scores_fixture f;
    f.g.high_scores.scores[4] = 42;
    f.g.hud.draw(f.g);
    const auto boxes = f.drawn("draw_sprite", f.box);
    ASSERT_EQ(boxes.size(), 5u);
    // boxes 200 x 40 centred: x0 = 300, y_i = ((600 - 200 - 10) >> 1) + 42 i
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(boxes[i].args[0], 300);
        EXPECT_EQ(boxes[i].args[1], 195 + 42 * i);
        EXPECT_EQ(boxes[i].phase, 0); // no entry being named: every box plain
    }
    const auto texts = texts_drawn(*f.screen, *f.g.font);
    ASSERT_EQ(texts.size(), 10u);
    EXPECT_EQ(texts[0].text, "VORK");
    EXPECT_EQ(texts[0].x, 300 + 180 - 40);
    EXPECT_EQ(texts[0].y, 195 + 20 - 6);
    EXPECT_EQ(texts[1].text, "000100000");
    EXPECT_EQ(texts[1].x, 320);
    EXPECT_EQ(texts[9].text, "000000042");
    EXPECT_TRUE(f.screen->of("fill_rect").empty());
}

TEST(TopScores, TheNewEntryIsHighlightedWithItsCursor) {
    scores_fixture f;
    f.g.player.lives = 1; // after a game won: the victory wallpaper
    f.g.high_scores.enter_score(90000, &f.g.hud.name_cursor);
    std::memcpy(f.g.high_scores.names[1], "AB  ", 4);
    f.g.hud.name_cursor = 1;
    f.g.hud.draw(f.g);
    EXPECT_EQ(f.drawn("draw_sprite", f.wall)[0].phase, 1);
    const auto boxes = f.drawn("draw_sprite", f.box);
    EXPECT_EQ(boxes[1].phase, 1);
    EXPECT_EQ(boxes[0].phase, 0);
    // "AB  " is 10 + 10 + 10 + 10 wide, right-aligned to x0 + 180: it starts at 440; the cursor
    // covers its second character
    const auto cursor = f.screen->of("fill_rect");
    ASSERT_EQ(cursor.size(), 1u);
    EXPECT_EQ(cursor[0].args, (std::vector<int64_t>{450, 237 + 20 - 6, 10, 12, 0x80404040}));
}

// A charset whose only glyphs besides the blank are the capital letters.
void capitals_only(hud_fixture &f) {
    for (int code = 33; code < 127; ++code)
        if (code < 'A' || code > 'Z') f.g.font->phases[code - 32].release();
}

TEST(NameEntry, LettersStepThroughTheCharsGlyphsAndTheBlank) {
    const struct {
        char start;
        int direction;
        char result;
    } cases[] = {
        {'Z', menu_up, ' '},   {' ', menu_up, 'A'},     {'A', menu_down, ' '},
        {' ', menu_down, 'Z'}, {'B', menu_up, 'C'},     {'C', menu_down, 'B'},
        {'a', menu_up, ' '},   {char(0), menu_up, ' '}, {char(200), menu_down, 'Z'},
    };
    for (const auto &c : cases) {
        scores_fixture f;
        capitals_only(f);
        f.g.high_scores.enter_score(90000, &f.g.hud.name_cursor);
        f.g.high_scores.names[1][0] = c.start;
        f.press(c.direction);
        EXPECT_EQ(f.g.high_scores.names[1][0], c.result) << int(c.start) << " " << c.direction;
    }
}

TEST(NameEntry, CursorBoundsAndLeaving) {
    scores_fixture f;
    f.g.high_scores.enter_score(90000, &f.g.hud.name_cursor);
    hud &h = f.g.hud;
    f.press(menu_left);
    EXPECT_EQ(h.name_cursor, 0);
    for (int k = 0; k < 5; ++k) f.press(menu_right);
    EXPECT_EQ(h.name_cursor, 3);
    f.press(menu_up);
    EXPECT_EQ(f.g.high_scores.names[1][3], '!');
    EXPECT_EQ(f.g.high_scores.names[1][4], 0) << "four letters and the terminator";
    // select ends the naming and the screen stays; a second select returns to the menu
    f.press(menu_select);
    EXPECT_EQ(f.g.high_scores.last_inserted, -1);
    EXPECT_EQ(f.g.transition.fade_state, fade_steady);
    f.press(menu_up); // nothing is being named: the letters stay
    EXPECT_EQ(f.g.high_scores.names[1][3], '!');
    f.press(menu_back);
    EXPECT_EQ(f.g.transition.fade_state, fading_out);
    EXPECT_EQ(f.g.transition.next_mode(), mode_menu);
}

TEST(NameEntry, TheGameRoutesTheTopScoresKeys) {
    scores_fixture f;
    f.g.high_scores.enter_score(90000, &f.g.hud.name_cursor);
    f.g.on_right();
    EXPECT_EQ(f.g.hud.name_cursor, 1);
    f.g.clear_key_delay();
    f.g.on_up();
    EXPECT_EQ(f.g.high_scores.names[1][1], '!');
    f.g.clear_key_delay();
    f.g.on_back_key();
    EXPECT_EQ(f.g.high_scores.last_inserted, -1);
    f.g.clear_key_delay();
    f.g.on_fire();
    EXPECT_EQ(f.g.transition.next_mode(), mode_menu);
}

struct bindings_fixture : menu_fixture {
    bindings_fixture() {
        g.hud.selected_item = item_controls;
        menu_fixture::press(menu_select);
    }
};

TEST(BindingsScreen, NavigationAndLeavingThroughBack) {
    bindings_fixture f;
    hud &h = f.g.hud;
    ASSERT_EQ(h.bindings_shown, 1);
    EXPECT_EQ(h.bindings_row, 0);
    f.press(menu_up);
    EXPECT_EQ(h.bindings_row, 0);
    for (int k = 0; k < 12; ++k) f.press(menu_down);
    EXPECT_EQ(h.bindings_row, bindings_back_row);
    // left, right and back do nothing; the screen is left only through BACK
    for (int k : {menu_left, menu_right, menu_back}) f.press(k);
    EXPECT_EQ(h.bindings_shown, 1);
    EXPECT_EQ(h.bindings_row, bindings_back_row);
    f.g.on_back_key();
    EXPECT_EQ(h.bindings_shown, 1);
    f.press(menu_select);
    EXPECT_EQ(h.bindings_shown, 0);
    EXPECT_EQ(h.selected_item, item_controls);
    // with no row selected select does nothing
    h.bindings_shown = 1;
    h.bindings_row = -1;
    f.press(menu_select);
    EXPECT_EQ(h.capturing, 0);
    EXPECT_EQ(h.bindings_shown, 1);
}

TEST(KeyCapture, AFreeKeyIsStoredAndATakenOneRefused) {
    bindings_fixture f;
    hud &h = f.g.hud;
    f.press(menu_down); // MOVE RIGHT
    f.press(menu_select);
    ASSERT_EQ(h.capturing, 1);
    f.press(menu_down); // no navigation while capturing
    EXPECT_EQ(h.bindings_row, binding_right);
    // the fire key (space, 51) is taken by another binding: refused, still waiting
    h.clear_key_delay();
    h.capture_key_event(f.g, 51);
    EXPECT_EQ(h.capturing, 1);
    EXPECT_EQ(f.g.options.bindings[binding_right].key, 47);
    EXPECT_EQ(platform_record.refresh_binding_keys, 0);
    // the row's own key is accepted
    h.clear_key_delay();
    h.capture_key_event(f.g, 47);
    EXPECT_EQ(h.capturing, 0);
    EXPECT_EQ(platform_record.refresh_binding_keys, 1);
    // a free key: stored, and the platform's key codes follow
    f.press(menu_select);
    h.clear_key_delay();
    h.capture_key_event(f.g, 3); // D
    EXPECT_EQ(f.g.options.bindings[binding_right].key, 3);
    EXPECT_EQ(h.capturing, 0);
    EXPECT_EQ(platform_record.refresh_binding_keys, 2);
    // keys outside the table and events while not capturing are dropped
    f.press(menu_select);
    h.clear_key_delay();
    h.capture_key_event(f.g, 60);
    h.clear_key_delay();
    h.capture_key_event(f.g, -1);
    EXPECT_EQ(h.capturing, 1);
    h.capturing = 0;
    h.clear_key_delay();
    h.capture_key_event(f.g, 4);
    EXPECT_EQ(f.g.options.bindings[binding_right].key, 3);
}

TEST(KeyCapture, AHeldKeyNeedsTenEventsAFreshPressOne) {
    bindings_fixture f;
    hud &h = f.g.hud;
    f.press(menu_select); // the select that starts the capture sets the delay to 10
    for (int event = 1; event <= 9; ++event) {
        h.capture_key_event(f.g, 3);
        EXPECT_EQ(h.capturing, 1) << event;
    }
    h.capture_key_event(f.g, 3);
    EXPECT_EQ(h.capturing, 0);
    EXPECT_EQ(f.g.options.bindings[binding_left].key, 3);
    f.press(menu_select);
    f.g.clear_key_delay(); // a frame with no key down
    h.capture_key_event(f.g, 4);
    EXPECT_EQ(f.g.options.bindings[binding_left].key, 4);
}

TEST(KeyCapture, EventsReachTheScreenOnlyOnTheMenuWhileItIsShown) {
    bindings_fixture f;
    hud &h = f.g.hud;
    f.press(menu_select);
    f.g.transition.start(mode_playing);
    h.clear_key_delay();
    h.capture_key_event(f.g, 3);
    EXPECT_EQ(h.capturing, 1);
    f.g.transition.start(mode_menu);
    h.bindings_shown = 0;
    h.capture_key_event(f.g, 3);
    EXPECT_EQ(h.capturing, 1);
    h.bindings_shown = 1;
    h.capture_key_event(f.g, 3);
    EXPECT_EQ(h.capturing, 0);
}

TEST(BindingsScreen, DrawsTwoColumnsHeadingsAndBack) {
    bindings_fixture f;
    hud &h = f.g.hud;
    h.bindings_row = 2;
    h.capturing = 1;
    f.g.hud.draw(f.g);
    // names 240 x 32, keys 160 wide: x0 = (800 - 410) >> 1 = 195, y0 = (600 - 336) >> 1 = 132
    const auto names = f.drawn("draw_sprite", f.cell);
    const auto keys = f.drawn("draw_sprite", f.key);
    ASSERT_EQ(names.size(), 8u);
    ASSERT_EQ(keys.size(), 8u);
    for (int r = 0; r < 8; ++r) {
        EXPECT_EQ(names[r].args[0], 195);
        EXPECT_EQ(names[r].args[1], 132 + 42 * r);
        EXPECT_EQ(names[r].phase, r == 2 ? 1 : 0);
        EXPECT_EQ(keys[r].args[0], 445);
        EXPECT_EQ(keys[r].phase, r == 2 ? 1 : 0);
    }
    const auto texts = texts_drawn(*f.screen, *f.g.font);
    std::vector<std::string> list;
    for (const auto &t : texts) list.push_back(t.text);
    // the waiting row shows no key
    EXPECT_EQ(list, (std::vector<std::string>{"MOVE LEFT", "LEFT ARROW", "MOVE RIGHT", "RIGHT ARROW",
                                              "MOVE UP", "MOVE DOWN", "DOWN ARROW", "FIRE WEAPONS", "SPACE",
                                              "PAUSE GAME", "P", "TOGGLE INGAME HUD", "H", "BOSS KEY", "Q",
                                              "FUNCTION", "BINDING", "BACK"}));
    EXPECT_EQ(texts[0].x, 201);
    EXPECT_EQ(texts[0].y, 132 + 16 - 6);
    EXPECT_EQ(texts[1].x, 451);
    EXPECT_EQ(texts[15].x, 195 + 120 - 40); // "FUNCTION", 80 wide, centred over the names
    EXPECT_EQ(texts[15].y, 132 - 12 - 10);
    // BACK in the bottom-right corner, its box plain while row 8 is not selected
    const auto back = f.drawn("draw_sprite", f.box);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].args, (std::vector<int64_t>{599, 559, 0}));
    EXPECT_EQ(texts[17].x, 599 + 100 - 20);
    EXPECT_EQ(f.screen->calls.back().s, f.g.sprites[f.ptr]);
    // no logo on this screen
    EXPECT_TRUE(f.drawn("draw_sprite", f.logo).empty());
}

TEST(BindingsScreen, PointerHighlightsRowsAndClicksSelect) {
    bindings_fixture f;
    hud &h = f.g.hud;
    const struct {
        int x, y, row;
    } hits[] = {{195, 132, 0},
                {435, 164, 0},
                {436, 140, -1},
                {300, 165, -1},
                {300, 174, 1},
                {300, 426, 7},
                {700, 580, bindings_back_row},
                {10, 10, -1}};
    for (const auto &c : hits) {
        h.menu_mouse(f.g, c.x, c.y, 0);
        EXPECT_EQ(h.bindings_row, c.row) << c.x << "," << c.y;
    }
    // off every row: select does nothing until a row is chosen again
    f.press(menu_select);
    EXPECT_EQ(h.capturing, 0);
    h.clear_key_delay();
    h.menu_mouse(f.g, 300, 180, 1);
    EXPECT_EQ(h.bindings_row, 1);
    EXPECT_EQ(h.capturing, 1);
    // while capturing the pointer changes nothing
    h.menu_mouse(f.g, 300, 300, 1);
    EXPECT_EQ(h.bindings_row, 1);
    h.capturing = 0;
    h.clear_key_delay();
    h.menu_mouse(f.g, 700, 580, 1);
    EXPECT_EQ(h.bindings_shown, 0);
}

struct code_fixture : menu_fixture {
    code_fixture() { g.hud.open_code_entry(g); }
    void type(const char *text) {
        for (const char *p = text; *p; ++p) g.hud.code_entry_character(g, *p);
    }
};

TEST(CodeEntry, TheBoxKeepsFourteenCharacters) {
    code_fixture f;
    hud &h = f.g.hud;
    EXPECT_STREQ(h.code_text, " ");
    EXPECT_EQ(h.code_length, 0);
    f.type("ABCDEFGHIJKLMNOP");
    EXPECT_STREQ(h.code_text, "ABCDEFGHIJKLMN ");
    EXPECT_EQ(h.code_length, 14);
    f.type("\b\b");
    EXPECT_STREQ(h.code_text, "ABCDEFGHIJKL ");
    EXPECT_EQ(h.code_length, 12);
    // a closed box takes nothing; opening it again starts empty
    h.open_code_entry(f.g); // already open: nothing
    EXPECT_EQ(h.code_length, 12);
}

TEST(CodeEntry, BackspaceReturnAndTheCharactersPassedOn) {
    code_fixture f;
    hud &h = f.g.hud;
    f.type("\b");
    EXPECT_STREQ(h.code_text, " ");
    EXPECT_EQ(h.code_length, 0);
    f.type("q1-U ibblemark"); // letters either case, the blank; digits and signs dropped
    EXPECT_STREQ(h.code_text, "QU IBBLEMARK ");
    f.type("\b\b\b\b\b\b\b\b\b\b\b\b");
    f.type("QUIBBLEMARK\n");
    EXPECT_EQ(h.code_length, -1);
    EXPECT_EQ(f.g.options.cheat_flags, cheat_no_life_lost);
    EXPECT_EQ(h.key_delay, 20) << "Return also selects in the menu: not while it is held";
    // closed: typed characters are dropped
    f.type("SNOWDRIFT\n");
    EXPECT_EQ(f.g.options.cheat_flags, cheat_no_life_lost);
    // Return with nothing typed closes the box and matches no code
    h.open_code_entry(f.g);
    f.type("\n");
    EXPECT_EQ(h.code_length, -1);
    EXPECT_EQ(f.g.options.cheat_flags, cheat_no_life_lost);
    // codes combine; a trailing blank matches nothing
    h.open_code_entry(f.g);
    f.type("SNOWDRIFT\n");
    EXPECT_EQ(f.g.options.cheat_flags, cheat_no_life_lost | cheat_no_body_damage);
    h.open_code_entry(f.g);
    f.type("MOONPARCEL \n");
    EXPECT_NE(f.g.options.cheat_flags, 0);
    // the box opens and takes text only on the menu
    f.g.transition.start(mode_playing);
    h.open_code_entry(f.g);
    EXPECT_EQ(h.code_length, -1);
    f.g.transition.start(mode_menu);
    h.open_code_entry(f.g);
    f.g.transition.start(mode_top_scores);
    f.type("AB");
    EXPECT_EQ(h.code_length, 0);
}

TEST(CodeEntry, TheKeyThatOpensTheBoxIsNotTypedIntoIt) {
    menu_fixture f;
    hud &h = f.g.hud;
    h.code_key(f.g, 1); // the frame tick sees c down: the box opens
    EXPECT_EQ(h.code_length, 0);
    h.code_entry_character(f.g, 'C'); // that press's own event, taken after the poll
    h.code_key(f.g, 1);               // still held: its repeats are not typed either
    h.code_entry_character(f.g, 'c');
    EXPECT_STREQ(h.code_text, " ");
    h.code_entry_character(f.g, 'A');
    h.code_key(f.g, 0); // released: a new press of c is a letter
    h.code_key(f.g, 1);
    h.code_entry_character(f.g, 'C');
    EXPECT_STREQ(h.code_text, "AC ");
    // only on the menu
    h.code_length = -1;
    h.code_key(f.g, 0);
    f.g.transition.start(mode_playing);
    h.code_key(f.g, 1);
    EXPECT_EQ(h.code_length, -1);
}

TEST(CodeEntry, DrawsTheBoxTextAndCursor) {
    code_fixture f;
    f.type("AB");
    f.g.hud.draw(f.g);
    // the menu is not drawn: the wallpaper, the logo, the box, the cursor and the text
    const auto boxes = f.drawn("draw_sprite", f.box);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].args, (std::vector<int64_t>{300, 280, 0}));
    EXPECT_EQ(boxes[0].phase, 1);
    EXPECT_EQ(f.drawn("draw_sprite", f.logo).size(), 1u);
    // "AB " is 30 wide, right-aligned to 300 + 180; the cursor covers the blank, as wide as "M"
    const auto cursor = f.screen->of("fill_rect");
    ASSERT_EQ(cursor.size(), 1u);
    EXPECT_EQ(cursor[0].args, (std::vector<int64_t>{470, 294, 10, 12, 0x80404040}));
    const auto texts = texts_drawn(*f.screen, *f.g.font);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, "AB");
    EXPECT_EQ(texts[0].x, 450);
}

} // namespace
