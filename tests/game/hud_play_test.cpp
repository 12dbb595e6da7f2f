// The in-play display by hud_level, the score line, lives, charge and strength bars, the intro
// logos, the end screen and the pointer; and looks that name missing sprites or frames.
#include "game/level.h"
#include "game/weapon.h"
#include "tests/game/hud_fixture.h"

#include <gtest/gtest.h>

namespace {

struct play_fixture : menu_fixture {
    play_fixture() {
        g.transition.start(mode_playing);
        g.transition.fade_state = fade_steady;
        g.player.lives = 3;
        g.player.score = 1234;
        g.player.body = g.player.max_body = 2000;
        g.player.shield = g.player.max_shield = 500;
    }
    void draw_at(int level) {
        screen->calls.clear();
        g.hud.hud_level = level;
        g.hud.draw(g);
    }
};

TEST(HudLevels, EachLevelAddsItsParts) {
    play_fixture f;
    const struct {
        int level;
        size_t backgrounds, lives, bars;
    } cases[] = {{0, 0, 0, 0}, {1, 0, 3, 0}, {2, 0, 3, 2}, {3, 0, 3, 2}, {4, 1, 3, 2}};
    for (const auto &c : cases) {
        f.draw_at(c.level);
        EXPECT_EQ(f.drawn("draw_sprite", f.bg).size(), c.backgrounds) << c.level;
        EXPECT_EQ(f.drawn("draw_sprite", f.life).size(), c.lives) << c.level;
        EXPECT_EQ(f.drawn("draw_sprite_partial", f.bar).size(), c.bars) << c.level;
        EXPECT_EQ(text_list(*f.screen, *f.g.font), std::vector<std::string>{"0000001234"}) << c.level;
    }
    // the background pieces come first, under everything
    f.draw_at(4);
    EXPECT_EQ(f.screen->calls.front().s, f.g.sprites[f.bg]);
}

TEST(HudLevels, NextLevelCyclesThroughFive) {
    hud h;
    std::vector<int> seen;
    for (int k = 0; k < 6; ++k) {
        h.next_hud_level();
        seen.push_back(h.hud_level);
    }
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3, 4, 0}));
    h.hud_level = 77;
    h.next_hud_level();
    EXPECT_EQ(h.hud_level, 0);
}

TEST(HudScore, TenDigitsCentredOrTheCheatSprite) {
    play_fixture f;
    f.draw_at(0);
    const auto texts = texts_drawn(*f.screen, *f.g.font);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, "0000001234");
    EXPECT_EQ(texts[0].x, (800 - 100) >> 1);
    EXPECT_EQ(texts[0].y, 0);
    // any cheat flag: the cheat sprite replaces the score
    f.g.options.cheat_flags = cheat_no_body_damage;
    f.g.hud.cheat = sprite_ref{f.logo, 0};
    f.draw_at(0);
    EXPECT_TRUE(text_list(*f.screen, *f.g.font).empty());
    ASSERT_EQ(f.drawn("draw_sprite", f.logo).size(), 1u);
    EXPECT_EQ(f.drawn("draw_sprite", f.logo)[0].args, (std::vector<int64_t>{250, 0, 0}));
    f.g.hud.cheat = sprite_ref{-1, 0}; // no cheat sprite: nothing
    f.draw_at(0);
    EXPECT_TRUE(f.screen->calls.empty());
}

TEST(HudLives, OneSpritePerLifeAlongItsDirection) {
    play_fixture f;
    f.draw_at(1);
    auto lives = f.drawn("draw_sprite", f.life);
    ASSERT_EQ(lives.size(), 3u);
    // 20 wide, laid horizontally from the element's place (10, 5)
    for (int i = 0; i < 3; ++i) EXPECT_EQ(lives[i].args, (std::vector<int64_t>{10 + 21 * i, 5, 0}));
    f.g.hud.hud_flags |= hud_lives_vertical;
    f.draw_at(1);
    lives = f.drawn("draw_sprite", f.life);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(lives[i].args[1], 5 + 17 * i);
    f.g.player.lives = 0;
    f.draw_at(1);
    EXPECT_TRUE(f.drawn("draw_sprite", f.life).empty());
    // a huge count draws what fits on the screen
    f.g.player.lives = 2000000000;
    f.draw_at(1);
    EXPECT_EQ(f.drawn("draw_sprite", f.life).size(), size_t((600 - 5 + 16) / 17));
}

TEST(HudWeapons, ChargeBarColoursAndLengths) {
    const uint32_t green = 0x80FF80, yellow = 0xFFFF80, red = 0xFF8080;
    const struct {
        int charge, max_charge;
        int length; // of the 40-pixel icon
        uint32_t colour;
    } cases[] = {
        {-2, 100, 40, green}, {100, 100, 40, green}, {60, 100, 24, green},
        {50, 100, 20, green}, {30, 100, 12, yellow}, {25, 100, 10, yellow},
        {20, 100, 8, red},    {0, 100, 0, red},      {-1, 100, 0, red}, // an empty weapon
        {-2, 0, 40, green},                                             // unlimited needs no maximum
    };
    for (const auto &c : cases) {
        play_fixture f;
        int x = 5, y = 40;
        f.g.hud.draw_weapon_icon(f.g, sprite_ref{f.icon, 0}, c.charge, c.max_charge, x, y);
        const auto icon = f.drawn("draw_sprite_translucent", f.icon);
        ASSERT_EQ(icon.size(), 1u);
        EXPECT_EQ(icon[0].args, (std::vector<int64_t>{5, 40, 32}));
        const auto bars = f.screen->of("fill_rect");
        ASSERT_EQ(bars.size(), 2u) << c.charge;
        // 3 pixels high, 3 below the 20-pixel icon; the rest in the colour with alpha 0xA0
        EXPECT_EQ(bars[0].args, (std::vector<int64_t>{5, 63, c.length, 3, int64_t(c.colour)})) << c.charge;
        EXPECT_EQ(bars[1].args,
                  (std::vector<int64_t>{5 + c.length, 63, 40 - c.length, 3, int64_t(c.colour | 0xA0000000)}))
            << c.charge;
        EXPECT_EQ(x, 5);
        EXPECT_EQ(y, 40 + 20 + 9);
    }
}

TEST(HudWeapons, BarsOnlyForVerticalIconsWithChargeShown) {
    const struct {
        uint32_t flags;
        int max_charge;
        size_t bars;
        int x, y;
    } cases[] = {
        {hud_show_charge, 100, 0, 5 + 49, 40},                 // horizontal icons never show charge bars
        {hud_weapons_vertical, 100, 0, 5, 40 + 29},            // no_charge
        {hud_weapons_vertical | hud_show_charge, 0, 0, 5, 69}, // max charge 0: nothing to divide by
        {hud_weapons_vertical | hud_show_charge, -5, 0, 5, 69},
    };
    for (const auto &c : cases) {
        play_fixture f;
        f.g.hud.hud_flags = c.flags;
        int x = 5, y = 40;
        f.g.hud.draw_weapon_icon(f.g, sprite_ref{f.icon, 0}, 10, c.max_charge, x, y);
        EXPECT_EQ(f.screen->of("fill_rect").size(), c.bars) << c.flags;
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, c.y);
    }
    play_fixture f;
    int x = 5, y = 40;
    f.g.hud.draw_weapon_icon(f.g, sprite_ref{f.icon, 3}, 10, 100, x, y); // no such frame
    EXPECT_TRUE(f.screen->calls.empty());
    EXPECT_EQ(y, 40);
}

// The player's weapons as the player block leaves them: the list, the slot flags and the types.
struct armed_fixture : play_fixture {
    armed_fixture() {
        const struct {
            int hud_sprite, max_charge;
        } types[] = {{icon, 100}, {-1, 100}, {icon, weapon_charge_unlimited}};
        for (const auto &t : types) {
            const int n = ptrlist_length(g.weapon_types);
            ptrlist_append(g.weapon_types);
            g.weapon_types[n] = new weapon_type;
            g.weapon_types[n]->hud_sprite = t.hud_sprite;
            g.weapon_types[n]->max_charge = t.max_charge;
        }
        // type 0 active at 30 of 100, type 0 owned only, type 1 (no icon) active, type 2 active
        // and unlimited, a type past the list active
        const struct {
            int type, charge, flags;
        } held[] = {{0, 30, weapon_owned | weapon_active},
                    {0, 100, weapon_owned},
                    {1, 50, weapon_owned | weapon_active},
                    {2, weapon_charge_unlimited, weapon_owned | weapon_active},
                    {9, 5, weapon_owned | weapon_active}};
        const int count = int(sizeof held / sizeof held[0]);
        // The player owns the lists from here on, as it owns those its block builds.
        g.player.clear_weapons();
        delete[] g.player.weapons;
        g.player.weapons = new weapon *[count + 1]();
        g.player.slot_flags = new int32_t[count]();
        for (int k = 0; k < count; ++k) {
            g.player.weapons[k] = new weapon;
            g.player.weapons[k]->type = held[k].type;
            g.player.weapons[k]->charge = held[k].charge;
            g.player.slot_flags[k] = held[k].flags;
        }
    }
};

TEST(HudWeapons, TheActiveWeaponsWithIconsInListOrder) {
    armed_fixture f;
    f.draw_at(3);
    const auto icons = f.drawn("draw_sprite_translucent", f.icon);
    ASSERT_EQ(icons.size(), 2u);
    // stacked down from the weapons element (0, 40): 20 high, then 9 apart
    EXPECT_EQ(icons[0].args, (std::vector<int64_t>{0, 40, 32}));
    EXPECT_EQ(icons[1].args, (std::vector<int64_t>{0, 69, 32}));
    const auto bars = f.screen->of("fill_rect");
    ASSERT_GE(bars.size(), 4u);
    EXPECT_EQ(bars[0].args, (std::vector<int64_t>{0, 63, 12, 3, 0xFFFF80})); // 30 of 100: yellow
    EXPECT_EQ(bars[2].args, (std::vector<int64_t>{0, 92, 40, 3, 0x80FF80})); // unlimited: full green
    f.draw_at(2);
    EXPECT_TRUE(f.drawn("draw_sprite_translucent", f.icon).empty());
}

TEST(HudProgress, TheLevelsProgressFromTheBottomLeftCorner) {
    play_fixture f;
    f.g.hud.length = sprite_ref{f.bar, 0};
    const int n = ptrlist_length(f.g.levels);
    ptrlist_append(f.g.levels);
    f.g.levels[n] = new level;
    f.g.levels[n]->length = 500;
    f.g.current_level = n;
    f.g.scroll_position = 250 << 8;
    f.draw_at(0);
    auto bars = f.drawn("draw_sprite_partial", f.bar);
    ASSERT_EQ(bars.size(), 1u);
    EXPECT_EQ(bars[0].args, (std::vector<int64_t>{2, 600 - 100 - 2, 176, 50}));
    // a level of length 0, or no current level, has no progress to show
    f.g.levels[n]->length = 0;
    f.draw_at(0);
    EXPECT_TRUE(f.drawn("draw_sprite_partial", f.bar).empty());
    f.g.levels[n]->length = 500;
    f.g.current_level = 3;
    f.draw_at(0);
    EXPECT_TRUE(f.drawn("draw_sprite_partial", f.bar).empty());
}

TEST(HudBars, BodyAndShieldFillFromTheBottom) {
    const uint32_t green = 0x80FF80, yellow = 0xFFFF80, red = 0xFF8080;
    const struct {
        int body, max_body, percent;
        uint32_t colour;
    } cases[] = {
        {2000, 2000, 100, green}, {1020, 2000, 51, green}, {1000, 2000, 50, yellow}, {510, 2000, 25, red},
        {500, 2000, 25, red},     {0, 2000, 0, red},       {5, 0, 0, red}, // no maximum: an empty bar
        {4000, 2000, 100, green},                                          // over the maximum: full
    };
    for (const auto &c : cases) {
        play_fixture f;
        f.g.player.body = c.body;
        f.g.player.max_body = c.max_body;
        f.draw_at(2);
        const auto body = f.drawn("draw_sprite_partial", f.bar);
        ASSERT_EQ(body.size(), 2u);
        EXPECT_EQ(body[0].args, (std::vector<int64_t>{0, 50, 160, c.percent})) << c.body;
        // the 4-pixel strip at the body frame's right edge (30 x 100)
        const auto rects = f.screen->of("fill_rect");
        ASSERT_EQ(rects.size(), 4u);
        const int empty = (100 - c.percent) * 100 / 100;
        EXPECT_EQ(rects[0].args, (std::vector<int64_t>{26, 50, 4, 100, int64_t(c.colour | 0xD0000000)}));
        EXPECT_EQ(rects[1].args,
                  (std::vector<int64_t>{26, 50 + empty, 4, 100 - empty, int64_t(c.colour | 0x60000000)}));
    }
    play_fixture f;
    f.g.player.shield = 125;
    f.draw_at(2);
    const auto shield = f.drawn("draw_sprite_partial", f.bar);
    EXPECT_EQ(shield[1].args, (std::vector<int64_t>{40, 50, 208, 25}));
    const auto rects = f.screen->of("fill_rect");
    EXPECT_EQ(rects[2].args, (std::vector<int64_t>{40, 50, 4, 100, 0xD0AAEBFF}));
    EXPECT_EQ(rects[3].args, (std::vector<int64_t>{40, 125, 4, 25, 0x60AAEBFF}));
    f.g.player.max_shield = 0; // no shield at all: an empty bar, no division
    f.draw_at(2);
    EXPECT_EQ(f.drawn("draw_sprite_partial", f.bar)[1].args[3], 0);
}

TEST(HudIntro, EachLogoCentredThenTheNextStepIsRequested) {
    menu_fixture f(800, 600, "publisher_logo logo 0 developer_logo box 1\n");
    f.g.transition.start(mode_intro);
    f.g.transition.fade_state = fade_steady;
    f.g.hud.intro_phase = 1;
    for (int tick = 1; tick <= 119; ++tick) f.g.hud.draw(f.g);
    EXPECT_EQ(f.g.transition.fade_state, fade_steady);
    f.screen->calls.clear();
    f.g.hud.draw(f.g);
    EXPECT_EQ(f.g.transition.fade_state, fading_out);
    EXPECT_EQ(f.g.transition.next_mode(), mode_intro);
    // black first, then the logo centred
    ASSERT_EQ(f.screen->calls.size(), 2u);
    EXPECT_EQ(f.screen->calls[0].args, (std::vector<int64_t>{0, 0, 800, 600, 0}));
    EXPECT_EQ(f.screen->calls[1].s, f.g.sprites[f.logo]);
    EXPECT_EQ(f.screen->calls[1].args, (std::vector<int64_t>{250, 250, 0}));
    // the counter runs on through the fade-out without a second request
    f.g.transition.counter = 5;
    for (int tick = 0; tick < 40; ++tick) f.g.hud.draw(f.g);
    EXPECT_EQ(f.g.transition.counter, 5);
    EXPECT_EQ(f.g.hud.intro_counter, 160);
    // the developer logo asks for the menu
    f.g.hud.intro_phase = 2;
    f.g.hud.intro_counter = 119;
    f.screen->calls.clear();
    f.g.hud.draw(f.g);
    EXPECT_EQ(f.g.transition.next_mode(), mode_menu);
    EXPECT_EQ(f.screen->calls[1].s, f.g.sprites[f.box]);
    EXPECT_EQ(f.screen->calls[1].phase, 1);
    EXPECT_EQ(f.screen->calls[1].args, (std::vector<int64_t>{300, 280, 0}));
}

TEST(HudEndScreen, LoseOrVictoryWallpaper) {
    const struct {
        int lives, lose, victory, phase;
    } cases[] = {{0, 0, 1, 0}, {-1, 0, 1, 0}, {2, 0, 1, 1}, {2, 0, -1, -1}, {0, 9, 1, -1}};
    for (const auto &c : cases) {
        menu_fixture f;
        f.g.transition.start(mode_end_screen);
        f.g.player.lives = c.lives;
        f.g.hud.lose_wallpaper = c.lose;
        f.g.hud.victory_wallpaper = c.victory;
        f.g.hud.draw(f.g);
        if (c.phase < 0) {
            EXPECT_TRUE(f.screen->calls.empty()) << c.lives;
        } else {
            ASSERT_EQ(f.screen->calls.size(), 1u);
            EXPECT_EQ(f.screen->calls[0].phase, c.phase) << c.lives;
            EXPECT_EQ(f.screen->calls[0].args, (std::vector<int64_t>{0, 0, 0}));
        }
    }
}

TEST(HudPointer, CentredOnThePointer) {
    menu_fixture f;
    f.g.hud.pointer_x = 100, f.g.hud.pointer_y = 100;
    f.g.hud.draw_pointer(f.g);
    ASSERT_EQ(f.screen->calls.size(), 1u);
    EXPECT_EQ(f.screen->calls[0].args, (std::vector<int64_t>{92, 92, 0}));
}

// Looks whose references name no sprite, or frames past their sprite: every screen of every
// mode is drawn without touching them, and nothing divides by a zero size.
TEST(HudMissingLooks, EveryScreenDrawsSafely) {
    const char *const looks[] = {
        "", // every default: sprite 0 exists
        "menu box 7 menuact box 9 check mark 2 uncheck mark 5 slider seg 1 mouse ptr 3\n"
        "control_long cell 4 control_short key -1 control_short_act key 99 control_long_act cell 2\n"
        "logo logo 3 0 0 cheat logo 8 length logo 5 publisher_logo logo 1 developer_logo logo 2\n"
        "menu_wallpaper 3 victory_wallpaper -7 lose_wallpaper 100\n",
        "menu_xmin 50 menu_xmax 50 menu_ymin 0 menu_ymax 0\n", // an empty text area
        "menu_xmin -2000000000 menu_xmax 2000000000\n",        // a huge one
        "wallpaper wall 5 menu_wallpaper 2\n",
    };
    for (const char *look : looks) {
        menu_fixture f(800, 600, look);
        f.g.hud.intro_phase = 1;
        f.g.hud.publisher_logo.frame = 40; // past the logo's one frame
        f.g.player.lives = 2;
        f.g.player.max_body = 0;
        f.g.player.max_shield = 0;
        f.g.options.cheat_flags = 1;
        f.g.high_scores.last_inserted = 2;
        for (int mode : {mode_intro, mode_menu, mode_playing, mode_end_screen, mode_top_scores}) {
            f.g.transition.start(mode);
            for (int screen_kind = 0; screen_kind < 3; ++screen_kind) {
                f.g.hud.code_length = screen_kind == 1 ? 0 : -1;
                f.g.hud.bindings_shown = screen_kind == 2;
                f.g.hud.capturing = screen_kind == 2;
                f.g.hud.hud_level = 4;
                f.g.hud.draw(f.g);
                f.g.hud.menu_mouse(f.g, 700, 500, 1);
                f.g.hud.slider_hit(f.g, 700);
            }
        }
        for (const recorded_call &c : f.screen->calls) {
            if (!c.s) continue;
            EXPECT_NE(sprite_phase(c.s, c.phase), nullptr) << look << " " << c.op << " phase " << c.phase;
        }
    }
}

TEST(HudMissingLooks, NoSpritesAtAll) {
    hud_fixture f; // sprite 0 is the default of nine references, and there is no sprite 0
    f.g.player.lives = 3;
    for (int mode : {mode_intro, mode_menu, mode_playing, mode_end_screen, mode_top_scores}) {
        f.g.transition.start(mode);
        f.g.hud.draw(f.g);
        f.g.hud.menu_mouse(f.g, 10, 10, 1);
    }
    for (const recorded_call &c : f.screen->calls) EXPECT_TRUE(c.s == nullptr || c.s == f.g.font) << c.op;
}

} // namespace
