// The menu tree: navigation through the lists, the actions of the leaves on the options, the
// sound, the display and the modes, the key repeat, the pointer, and what draw_menu draws.
#include "game/level.h"
#include "sound/sound_engine.h"
#include "tests/game/hud_fixture.h"

#include <gtest/gtest.h>

namespace {

TEST(MenuNavigate, WalksTheTreeWithPreselectedItems) {
    const struct {
        const char *name;
        int start;
        void (*setup)(options &);
        std::vector<int> keys;
        int selected;
    } cases[] = {
        {"up on the first item", item_new_game, nullptr, {menu_up}, item_new_game},
        {"down on the last item", item_quit_game, nullptr, {menu_down}, item_quit_game},
        {"down the top level", item_new_game, nullptr, {menu_down, menu_down}, item_top_scores},
        {"back at the top level", item_options, nullptr, {menu_back}, item_options},
        {"difficulty 2 selects NORMAL",
         item_difficulty,
         [](options &o) { o.difficulty = 2; },
         {menu_select},
         item_normal},
        {"difficulty 4 selects HARD",
         item_difficulty,
         [](options &o) { o.difficulty = 4; },
         {menu_select},
         item_hard},
        {"an unknown difficulty stays",
         item_difficulty,
         [](options &o) { o.difficulty = 9; },
         {menu_select},
         item_difficulty},
        {"a plain leaf returns to its parent", item_easy, nullptr, {menu_select}, item_difficulty},
        {"options opens its first child", item_options, nullptr, {menu_select}, item_audio_options},
        {"audio opens on the volume", item_audio_options, nullptr, {menu_select}, item_volume},
        {"22050 Hz preselected",
         item_mixing_frequency,
         [](options &o) { o.mix_freq = 22050; },
         {menu_select},
         item_22050_hz},
        {"an unknown frequency stays",
         item_mixing_frequency,
         [](options &o) { o.mix_freq = 12345; },
         {menu_select},
         item_mixing_frequency},
        {"8 bit preselected",
         item_mixing_quality,
         [](options &o) { o.mix_quality = 0; },
         {menu_select},
         item_8_bit},
        {"resolution 1 preselected",
         item_resolution,
         [](options &o) { o.resolution = 1; },
         {menu_select},
         item_512x384},
        {"the frequency list has no BACK: back leaves it",
         item_44100_hz,
         nullptr,
         {menu_back},
         item_mixing_frequency},
        {"the frequency list ends at 44100", item_44100_hz, nullptr, {menu_down}, item_44100_hz},
        {"BACK returns to the parent list", item_options_back, nullptr, {menu_select}, item_options},
        {"BACK of the details", item_details_back, nullptr, {menu_select}, item_details},
        {"a checkbox keeps the selection", item_smoke, nullptr, {menu_select}, item_smoke},
        {"the slider keeps the selection", item_volume, nullptr, {menu_select}, item_volume},
        {"CONTROLS leaves the selection on OPTIONS", item_controls, nullptr, {menu_select}, item_options},
        {"NEW GAME stays selected", item_new_game, nullptr, {menu_select}, item_new_game},
        {"lists do not wrap", item_details, nullptr, {menu_down, menu_down}, item_video_back},
    };
    for (const auto &c : cases) {
        menu_fixture f;
        if (c.setup) c.setup(f.g.options);
        f.g.hud.selected_item = c.start;
        for (int k : c.keys) f.press(k);
        EXPECT_EQ(f.g.hud.selected_item, c.selected) << c.name;
    }
}

TEST(MenuNavigate, HeldKeysRepeatEveryTenTicks) {
    menu_fixture f;
    int moves = 0, last = f.g.hud.selected_item;
    for (int tick = 0; tick < 25; ++tick) {
        f.g.hud.menu_key(f.g, menu_down); // held: no frame without a key clears the delay
        if (f.g.hud.selected_item != last) {
            ++moves;
            last = f.g.hud.selected_item;
            EXPECT_EQ(tick % 10, 0) << tick;
        }
    }
    EXPECT_EQ(moves, 3);
    // one frame with no key down, and the next press acts at once
    f.g.clear_key_delay();
    f.g.hud.menu_key(f.g, menu_up);
    EXPECT_EQ(f.g.hud.selected_item, item_top_scores);
}

TEST(MenuNavigate, VolumeStepsStopAtBothEnds) {
    const struct {
        int volume, direction, expected;
    } cases[] = {
        {250, menu_right, 256}, {256, menu_right, 256}, {255, menu_right, 256}, {100, menu_right, 108},
        {5, menu_left, 0},      {0, menu_left, 0},      {8, menu_left, 0},      {100, menu_left, 92},
    };
    for (const auto &c : cases) {
        menu_fixture f;
        f.g.options.volume = c.volume;
        f.g.hud.selected_item = item_volume;
        f.press(c.direction);
        EXPECT_EQ(f.g.options.volume, c.expected) << c.volume << " " << c.direction;
        EXPECT_EQ(f.g.sound->mixer.master_volume, c.expected);
        EXPECT_EQ(f.g.hud.item_state[item_volume].value, c.expected * 65535 >> 8);
    }
    // left and right act only on the volume
    menu_fixture f;
    f.g.hud.selected_item = item_stereo;
    f.press(menu_left);
    f.press(menu_right);
    EXPECT_EQ(f.g.options.volume, 256);
    EXPECT_EQ(f.g.hud.selected_item, item_stereo);
}

TEST(MenuAction, LeavesChangeTheOptionsAndRequestModes) {
    menu_fixture f;
    options &o = f.g.options;
    auto select = [&](int item) {
        f.g.hud.selected_item = item;
        f.press(menu_select);
    };
    select(item_hard);
    EXPECT_EQ(o.difficulty, 4);
    select(item_beginner);
    EXPECT_EQ(o.difficulty, 0);

    // every sound change restarts the sound, and with it the title music
    f.g.title_music_pending = 0;
    select(item_stereo);
    EXPECT_EQ(o.stereo, 0);
    EXPECT_EQ(f.g.hud.item_state[item_stereo].value, 0);
    EXPECT_EQ(f.g.title_music_pending, 1);
    f.g.title_music_pending = 0;
    select(item_flip_stereo);
    EXPECT_EQ(o.swap_stereo, 1);
    EXPECT_EQ(f.g.title_music_pending, 1);
    EXPECT_EQ(f.g.sound->swap_stereo, 1);
    f.g.title_music_pending = 0;
    select(item_11025_hz);
    EXPECT_EQ(o.mix_freq, 11025);
    EXPECT_EQ(f.g.title_music_pending, 1);
    f.g.title_music_pending = 0;
    select(item_8_bit);
    EXPECT_EQ(o.mix_quality, 0);
    EXPECT_EQ(f.g.title_music_pending, 1);

    select(item_fine_scroll);
    EXPECT_EQ(o.smooth_scroll, 0);

    // the display switches go through the platform with the new value
    select(item_full_screen);
    EXPECT_EQ(o.full_screen, 0);
    EXPECT_EQ(platform_record.switch_full_screen, 1);
    select(item_use_opengl);
    EXPECT_EQ(o.hardware_render, 0);
    EXPECT_EQ(platform_record.switch_hardware_render, 1);

    select(item_controls);
    EXPECT_EQ(f.g.hud.bindings_shown, 1);
    EXPECT_EQ(f.g.hud.bindings_row, 0);
    f.g.hud.bindings_shown = 0;

    const struct {
        int item, mode;
    } requests[] = {
        {item_new_game, mode_playing}, {item_top_scores, mode_top_scores}, {item_quit_game, mode_quit}};
    for (const auto &r : requests) {
        f.g.transition.start(mode_menu);
        select(r.item);
        EXPECT_EQ(f.g.transition.fade_state, fading_out) << r.item;
        EXPECT_EQ(f.g.transition.next_mode(), r.mode) << r.item;
    }
}

TEST(MenuAction, ResolutionItemsReloadThroughTheLoadingScreen) {
    const struct {
        int item, resolution;
        double scale;
    } cases[] = {
        {item_400x300, 0, 0.5}, {item_512x384, 1, 0.64}, {item_640x480, 2, 0.8}, {item_800x600, 3, 1.0}};
    for (const auto &c : cases) {
        menu_fixture f;
        f.g.options.resolution = 3; // 800x600 already: the same item still reloads
        f.g.scale = 1.0;
        f.g.hud.selected_item = c.item;
        f.press(menu_select);
        EXPECT_EQ(f.g.options.resolution, c.resolution);
        EXPECT_DOUBLE_EQ(f.g.scale, c.scale);
        EXPECT_EQ(f.g.transition.fade_state, fading_out);
        EXPECT_EQ(f.g.transition.next_mode(), mode_loading);
        EXPECT_EQ(f.g.hud.selected_item, item_resolution);
    }
}

TEST(MenuAction, FlamesDependOnDebris) {
    menu_fixture f;
    options &o = f.g.options;
    auto select = [&](int item) {
        f.g.hud.selected_item = item;
        f.press(menu_select);
    };
    o.detail_flags = 31;
    select(item_debris); // off: the flames go with it
    EXPECT_EQ(o.detail_flags, 31 & ~(detail_debris | detail_flames));
    EXPECT_EQ(f.g.hud.item_state[item_flames].value, 0);
    select(item_flames); // ignored while debris is off
    EXPECT_EQ(o.detail_flags & detail_flames, 0);
    select(item_debris); // on again: the flames stay off
    EXPECT_EQ(o.detail_flags & (detail_debris | detail_flames), detail_debris);
    select(item_flames);
    EXPECT_EQ(o.detail_flags & detail_flames, detail_flames);
    const struct {
        int item, flag;
    } toggles[] = {{item_smoke, detail_smoke},
                   {item_shockwaves, detail_shockwave},
                   {item_projectiles, detail_projectiles}};
    for (const auto &t : toggles) {
        const int before = o.detail_flags;
        select(t.item);
        EXPECT_EQ(o.detail_flags, before ^ t.flag) << t.item;
        EXPECT_EQ(f.g.hud.item_state[t.item].value, (o.detail_flags & t.flag) ? 1 : 0);
    }
}

TEST(MenuGeometry, TheListStandsInTheBottomRightCorner) {
    menu_fixture f;
    f.g.hud.selected_item = item_audio_options; // the four items of OPTIONS
    f.g.hud.draw_menu(f.g);
    const auto boxes = f.drawn("draw_sprite", f.box);
    ASSERT_EQ(boxes.size(), 4u);
    // 4 items, boxes 40 high: the list's top is H - 168, rows 42 apart, 10 from the right edge
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(boxes[k].args[0], 590);
        EXPECT_EQ(boxes[k].args[1], 432 + 42 * k);
        EXPECT_EQ(boxes[k].phase, k == 0 ? 1 : 0) << "the selected item's box is menuact";
    }
    const std::vector<std::string> labels = {"AUDIO OPTIONS", "VIDEO OPTIONS", "CONTROLS", "BACK"};
    EXPECT_EQ(text_list(*f.screen, *f.g.font), labels);
    // each label centred in the text area: "BACK" is 4 glyphs of 10, 40 wide
    const auto texts = texts_drawn(*f.screen, *f.g.font);
    EXPECT_EQ(texts[3].x, 590 + 100 - 20);
    EXPECT_EQ(texts[3].y, 558 + 20 - 6);
}

TEST(MenuDraw, MarksSliderAreaAndPointer) {
    menu_fixture f(800, 600, "draw_menu_area\n");
    f.g.hud.selected_item = item_stereo;
    f.g.options.stereo = 1;
    f.g.options.swap_stereo = 0;
    f.g.options.volume = 128;
    f.g.hud.pointer_x = 100, f.g.hud.pointer_y = 100;
    f.g.hud.draw_menu(f.g);
    // six items, so the list starts at 600 - 42 * 6 = 348; STEREO is row 3, FLIP STEREO row 4
    const auto marks = f.drawn("draw_sprite_translucent", f.mark);
    ASSERT_EQ(marks.size(), 2u);
    EXPECT_EQ(marks[0].phase, 0); // STEREO on: the check mark
    EXPECT_EQ(marks[0].args, (std::vector<int64_t>{610, 348 + 42 * 3 + 12, 0}));
    EXPECT_EQ(marks[1].phase, 1); // FLIP STEREO off, not selected: translucent 160
    EXPECT_EQ(marks[1].args[2], 160);
    // volume 128: value 32767, (160 * 32767 >> 16) / 8 = 9 segments along the area's bottom
    const auto segments = f.drawn("draw_sprite_translucent", f.seg);
    ASSERT_EQ(segments.size(), 9u);
    for (int j = 0; j < 9; ++j) {
        EXPECT_EQ(segments[j].args[0], 610 + 8 * j);
        EXPECT_EQ(segments[j].args[1], 348 + 35 - 10);
        EXPECT_EQ(segments[j].args[2], 160);
    }
    const auto areas = f.screen->of("fill_rect");
    ASSERT_EQ(areas.size(), 6u);
    EXPECT_EQ(areas[0].args, (std::vector<int64_t>{610, 353, 160, 30, 0x80FF0000}));
    // the wallpaper first, then the logo, the pointer last, centred on the pointer
    EXPECT_EQ(f.screen->calls.front().s, f.g.sprites[f.wall]);
    EXPECT_EQ(f.screen->calls[1].s, f.g.sprites[f.logo]);
    EXPECT_EQ(f.screen->calls[1].args[0], 100);
    EXPECT_EQ(f.screen->calls.back().s, f.g.sprites[f.ptr]);
    EXPECT_EQ(f.screen->calls.back().args[0], 92);
    EXPECT_EQ(f.screen->calls.back().args[1], 92);
}

TEST(MenuDraw, CheckboxesFollowOptionsChangedElsewhere) {
    menu_fixture f;
    f.g.hud.selected_item = item_full_screen;
    f.g.options.full_screen = 1;
    f.g.hud.draw_menu(f.g);
    EXPECT_EQ(f.drawn("draw_sprite_translucent", f.mark)[1].phase, 0);
    f.g.options.full_screen = 0; // a failed switch cleared it
    f.screen->calls.clear();
    f.g.hud.draw_menu(f.g);
    EXPECT_EQ(f.drawn("draw_sprite_translucent", f.mark)[1].phase, 1);
    EXPECT_EQ(f.g.hud.item_state[item_full_screen].value, 0);
}

TEST(MenuDraw, WallpaperByGameStateAndLogoOnlyOnTheMenu) {
    menu_fixture f;
    f.g.player.lives = -1;
    f.g.hud.draw_menu_background(f.g);
    ASSERT_EQ(f.drawn("draw_sprite", f.wall).size(), 1u);
    EXPECT_EQ(f.drawn("draw_sprite", f.wall)[0].phase, 0);
    EXPECT_EQ(f.drawn("draw_sprite", f.logo).size(), 1u);
    // the top scores after a game: the victory wallpaper and no logo
    f.screen->calls.clear();
    f.g.player.lives = 2;
    f.g.transition.start(mode_top_scores);
    f.g.hud.draw_menu_background(f.g);
    EXPECT_EQ(f.drawn("draw_sprite", f.wall)[0].phase, 1);
    EXPECT_EQ(f.drawn("draw_sprite", f.logo).size(), 0u);
    // a victory index that names no wallpaper draws nothing
    f.screen->calls.clear();
    f.g.hud.victory_wallpaper = 5;
    f.g.hud.draw_menu_background(f.g);
    EXPECT_TRUE(f.screen->calls.empty());
    // no menu wallpaper: nothing at all, whatever the victory index
    f.g.hud.menu_wallpaper = -1;
    f.g.hud.victory_wallpaper = 1;
    f.g.hud.draw_menu_background(f.g);
    EXPECT_TRUE(f.screen->calls.empty());
}

// The top scores after a lost game (no lives left) stand over the victory wallpaper too, as after
// a won one, even when the pack has a lose wallpaper: that one belongs to the end screen alone.
TEST(MenuDraw, TopScoresAfterALostGameStandOverTheVictoryWallpaper) {
    menu_fixture f;
    // the fixture has a lose wallpaper: index 0, the menu's (phase 0)
    f.g.transition.start(mode_top_scores);
    for (const int lives : {0, 2}) {
        f.screen->calls.clear();
        f.g.player.lives = lives;
        f.g.hud.draw_menu_background(f.g);
        const auto walls = f.drawn("draw_sprite", f.wall);
        ASSERT_EQ(walls.size(), 1u) << "lives " << lives;
        EXPECT_EQ(walls[0].phase, 1) << "lives " << lives; // the victory wallpaper
    }
    // lives below 0 (no game: the menu) still show the menu's wallpaper
    f.screen->calls.clear();
    f.g.player.lives = -1;
    f.g.hud.draw_menu_background(f.g);
    EXPECT_EQ(f.drawn("draw_sprite", f.wall)[0].phase, 0);
}

TEST(MenuPointer, ItemAndSliderHits) {
    menu_fixture f;
    hud &h = f.g.hud;
    h.selected_item = item_new_game; // five items from 600 - 210 = 390
    const struct {
        int x, y, item;
    } hits[] = {
        {590, 390, item_new_game},
        {790, 429, item_new_game},
        {589, 400, -1},
        {791, 400, -1},
        {700, 430, -1},
        {700, 431, -1},
        {700, 432, item_difficulty},
        {700, 599, -1},
        {700, 556, -1},
        {700, 558, item_quit_game},
    };
    for (const auto &c : hits) EXPECT_EQ(h.item_hit(f.g, c.x, c.y), c.item) << c.x << "," << c.y;
    const struct { int x, value; } slider[] = {{609, -1}, {610, 0}, {690, 32768}, {770, 65536}, {771, -1}};
    for (const auto &c : slider) EXPECT_EQ(h.slider_hit(f.g, c.x), c.value) << c.x;
    h.menu_xmax = h.menu_xmin;
    for (int x = 600; x < 640; ++x) EXPECT_EQ(h.slider_hit(f.g, x), -1) << "no x hits an empty slider";
}

TEST(MenuPointer, HoverSelectsAndClicksAct) {
    menu_fixture f;
    hud &h = f.g.hud;
    f.g.hud.selected_item = item_audio_options;
    f.press(menu_select); // VOLUME, in a list of six from 348
    ASSERT_EQ(h.selected_item, item_volume);
    // a click at the right end of the text area sets full volume, with no key delay
    f.g.options.volume = 0;
    h.key_delay = 7;
    h.menu_mouse(f.g, 770, 360, 1);
    EXPECT_EQ(f.g.options.volume, 256);
    EXPECT_EQ(f.g.sound->mixer.master_volume, 256);
    h.menu_mouse(f.g, 690, 360, 1); // dragging with the button held changes it every frame
    EXPECT_EQ(f.g.options.volume, 128);
    EXPECT_EQ(h.key_delay, 7);
    // left of the text area: a select, a no-op for the slider
    h.menu_mouse(f.g, 595, 360, 1);
    EXPECT_EQ(f.g.options.volume, 128);
    EXPECT_EQ(h.selected_item, item_volume);
    // hovering another item selects it; a resting pointer leaves a keyboard move alone
    h.menu_mouse(f.g, 700, 348 + 42 * 3 + 5, 0);
    EXPECT_EQ(h.selected_item, item_stereo);
    f.press(menu_down);
    h.menu_mouse(f.g, 700, 348 + 42 * 3 + 5, 0);
    EXPECT_EQ(h.selected_item, item_flip_stereo);
    // a click on a checkbox toggles it
    h.clear_key_delay();
    h.menu_mouse(f.g, 700, 348 + 42 * 4 + 5, 1);
    EXPECT_EQ(f.g.options.swap_stereo, 1);
    // the pointer on nothing selects nothing and clicks do nothing
    h.menu_mouse(f.g, 10, 10, 1);
    EXPECT_EQ(h.selected_item, item_flip_stereo);
    EXPECT_EQ(f.g.options.swap_stereo, 1);
}

TEST(MenuPointer, TheCodeEntryBoxHidesTheMenuFromClicks) {
    menu_fixture f;
    hud &h = f.g.hud;
    h.open_code_entry(f.g);
    h.menu_mouse(f.g, 700, 395, 1); // where NEW GAME stands
    EXPECT_EQ(f.g.transition.fade_state, fade_steady);
    h.menu_mouse(f.g, 700, 440, 0);
    EXPECT_EQ(h.selected_item, item_new_game);
}

TEST(MenuInput, TheGameRoutesKeysAndPointerToTheHud) {
    menu_fixture f;
    f.g.on_down();
    EXPECT_EQ(f.g.hud.selected_item, item_difficulty);
    f.g.clear_key_delay();
    f.g.on_fire();
    EXPECT_EQ(f.g.hud.selected_item, item_easy); // difficulty 1 by default
    f.g.clear_key_delay();
    f.g.on_back_key();
    EXPECT_EQ(f.g.hud.selected_item, item_difficulty);
    f.g.on_pointer(10, 10, 0); // where the pointer rests as the menu finds it
    f.g.on_pointer(700, 395, 0);
    EXPECT_EQ(f.g.hud.selected_item, item_new_game);
    EXPECT_EQ(f.g.player.x, 0) << "the ship does not move in the menu";
}

// The first position the menu screens see after the mode began is where the pointer rests, not
// a move: it selects nothing until the player moves it from there. A click still acts.
TEST(MenuPointer, ThePositionFoundWhenTheModeBeginsIsNoMove) {
    menu_fixture f;
    hud &h = f.g.hud;
    ASSERT_EQ(h.selected_item, item_new_game);
    const int quit_y = 558 + 5; // the fifth row of the top-level list, from 390
    h.menu_mouse(f.g, 700, quit_y, 0);
    h.menu_mouse(f.g, 700, quit_y, 0);
    EXPECT_EQ(h.selected_item, item_new_game) << "the pointer resting on QUIT GAME";
    h.menu_mouse(f.g, 701, quit_y, 0);
    EXPECT_EQ(h.selected_item, item_quit_game) << "moved by the player";

    // A click where the menu finds the pointer, on the selected item, acts.
    h.pointer_seen = 0;
    h.selected_item = item_difficulty;
    h.menu_mouse(f.g, 700, 432 + 5, 1);
    EXPECT_EQ(h.selected_item, item_easy);

    // The key bindings screen alike: its rows follow only a moved pointer.
    h.bindings_shown = 1;
    h.bindings_row = 0;
    h.pointer_seen = 0;
    const int row_three = ((600 - (8 * 32 + 80)) >> 1) + 3 * 42 + 5; // x0 = (800 - 410) / 2 = 195
    h.menu_mouse(f.g, 300, row_three, 0);
    EXPECT_EQ(h.bindings_row, 0);
    h.menu_mouse(f.g, 300, row_three + 1, 0);
    EXPECT_EQ(h.bindings_row, 3);
}

// A game abandoned with the ship parked in the bottom-right corner: the pointer, warped with the
// ship, stands on QUIT GAME when the menu returns, and the menu keeps NEW GAME, the item it was
// left on; Return starts a new game. A move the player makes then still selects.
TEST(MenuPointer, TheShipsPointerDoesNotSelectWhenTheMenuReturns) {
    menu_fixture f;
    game &g = f.g;
    level *l = new level;
    l->length = 1000;
    ptrlist_append(g.levels);
    g.levels[0] = l;
    auto step_fades = [&](int ticks) {
        for (int i = 0; i < ticks; ++i) g.transition.step(g);
    };
    g.on_fire_keys(0, 1, 0); // NEW GAME
    step_fades(2 * fade_duration);
    ASSERT_EQ(g.transition.mode(), mode_playing);
    g.player.anim.sprite = f.icon; // 40 x 20
    for (int i = 0; i < 60; ++i) {
        g.on_right();
        g.on_down();
    }
    const int x = platform_record.warp_x, y = platform_record.warp_y;
    EXPECT_EQ(x, 800 - 20 - 1);
    EXPECT_EQ(y, 600 - 10);
    g.on_back_key();
    step_fades(2 * fade_duration);
    ASSERT_EQ(g.transition.mode(), mode_menu);
    ASSERT_EQ(g.hud.item_hit(g, x, y), item_quit_game);
    g.on_pointer(x, y, 0);
    EXPECT_EQ(g.hud.selected_item, item_new_game);
    g.on_pointer(x - 1, y, 0);
    EXPECT_EQ(g.hud.selected_item, item_quit_game);
    g.on_pointer(700, 395, 0);
    EXPECT_EQ(g.hud.selected_item, item_new_game);
    g.clear_key_delay();
    EXPECT_EQ(g.on_fire_keys(0, 1, 0), 1);
    step_fades(fade_duration);
    EXPECT_EQ(platform_record.request_quit, 0);
    EXPECT_EQ(g.transition.mode(), mode_playing);
}

} // namespace
