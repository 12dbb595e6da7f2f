// The mode machine: fade arithmetic, music volume, and every row of the transition table with
// its next mode, music, lives, cheats and statistics line.
#include "game/game.h"

#include "core/fps_stats.h"
#include "core/ptrlist.h"
#include "game/game_sound.h"
#include "sound/music_player.h"
#include "sound/sound_engine.h"
#include "tests/game/pack_fixtures.h"
#include "tests/support/memory_sound_device.h"
#include "tests/support/platform_stub.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ctime>

#include <sys/stat.h>
#include <string>

namespace {

// Steps through a whole fade-in and a whole fade-out and checks the level before each step. A fade
// takes 32 steps: step() moves the counter on, and the step that reaches the end changes the
// state.
TEST(ModeTransition, FadeLevels) {
    game g;
    mode_transition &t = g.transition;
    t.start(mode_menu);
    EXPECT_EQ(t.fade_state, fading_in);
    EXPECT_EQ(t.counter, 0);
    for (int counter = 0; counter < fade_duration; ++counter) {
        // The product is formed before the integer division, so levels round down: counter 1 gives
        // 255 / 32 = 7, counter 31 gives 7905 / 32 = 247. The fade-in therefore never shows 255
        // itself; that level comes with fade_steady.
        EXPECT_EQ(t.fade_level(), counter * 255 / 32) << counter;
        EXPECT_EQ(t.is_fading(), 1);
        t.step(g);
    }
    EXPECT_EQ(t.fade_state, fade_steady);
    EXPECT_EQ(t.fade_level(), 255);
    EXPECT_EQ(t.is_fading(), 0);

    t.switch_to(request_top_scores);
    EXPECT_EQ(t.mode(), mode_menu); // the mode changes only when the fade-out ends
    int first = -1, last = -1;
    for (int counter = 0; counter < fade_duration; ++counter) {
        if (counter == 0) first = t.fade_level();
        last = t.fade_level();
        EXPECT_EQ(t.fade_level(), 255 - counter * 255 / 32);
        t.step(g);
    }
    EXPECT_EQ(first, 255);
    // At counter 31 the level is 255 - 247 = 8, so the fade-out never reaches 0. The black frame
    // is the first one of the next mode's fade-in.
    EXPECT_EQ(last, 8);
    EXPECT_EQ(t.mode(), mode_top_scores);
    EXPECT_EQ(t.fade_state, fading_in);
    // A fade-in's first levels: 0, 7, 15.
    EXPECT_EQ(t.fade_level(), 0);
    t.step(g);
    EXPECT_EQ(t.fade_level(), 7);
    t.step(g);
    EXPECT_EQ(t.fade_level(), 15);
}

// Volume follows the fade only on the way out; a fade-in and the steady state both play at the
// full 32.
TEST(ModeTransition, MusicVolume) {
    game g;
    mode_transition &t = g.transition;
    // The intro logos are silent in every fade state.
    t.start(mode_intro);
    for (int state : {fading_in, fade_steady, fading_out})
        for (int counter = 0; counter < fade_duration; ++counter) {
            // State and counter are set directly instead of stepping, so all 96 combinations are
            // tried while the mode stays mode_intro.
            t.fade_state = state;
            t.counter = counter;
            EXPECT_EQ(t.music_volume(), 0) << state << " " << counter;
        }
    t.start(mode_menu);
    EXPECT_EQ(t.music_volume(), 32); // a new mode starts at full volume
    t.fade_state = fade_steady;
    EXPECT_EQ(t.music_volume(), 32);
    t.switch_to(request_top_scores);
    for (int counter = 0; counter < fade_duration; ++counter) {
        // Falls from 32 to 1 over the 32 steps. The last step enters the next mode, which is back
        // at 32 in the check after the loop.
        EXPECT_EQ(t.music_volume(), 32 - counter);
        t.step(g);
    }
    EXPECT_EQ(t.music_volume(), 32);
}

// A second request during a fade-out replaces the first and starts the count again. The 20 steps
// already made do not count: 31 more still leave the menu in place, and only the 32nd completes
// the change.
TEST(ModeTransition, RequestDuringFadeOutRestartsIt) {
    game g;
    g.transition.start(mode_menu);
    g.transition.fade_state = fade_steady;
    g.transition.switch_to(request_top_scores);
    for (int i = 0; i < 20; ++i) g.transition.step(g);
    g.transition.switch_to(request_new_game);
    EXPECT_EQ(g.transition.counter, 0);
    EXPECT_EQ(g.transition.next_mode(), request_new_game);
    for (int i = 0; i < 31; ++i) g.transition.step(g);
    EXPECT_EQ(g.transition.mode(), mode_menu);
    g.transition.step(g);
    // No level is loaded, so the new game falls back to the menu and the mode alone could not show
    // that the change took place. The fade state can, as it has left fading_out.
    EXPECT_NE(g.transition.fade_state, fading_out);
}

// A game with a silent engine (the mixer has its voices, no device), three music entries for
// the three roles, statistics into a fresh folder, and the mode machine steady in `mode`.
struct mode_game {
    game g;
    std::string folder;
    explicit mode_game(int mode, bool with_music = true) {
        reset_platform_record();
        g.setup_sound();
        // Without music the list stays empty and the roles keep the values the game was
        // constructed with.
        if (with_music) {
            for (const char *name : {"title", "lose", "victory"}) {
                const int index = ptrlist_length(g.music);
                ptrlist_append(g.music);
                g.music[index] = new game_music;
                std::snprintf(g.music[index]->name, sizeof g.music[index]->name, "%s", name);
            }
            // Role r points at entry r. playing_role() depends on this match between role numbers
            // and list positions, so the names above must stay as many as the roles.
            for (int r = 0; r < music_role_count; ++r) g.music_roles[r] = r;
        }
        // The counter gives every mode_game in the process a folder name of its own, so statistics
        // lines written by one game are not counted for another.
        static int serial = 0;
        folder = temp_path("stats" + std::to_string(++serial));
        mkdir(folder.c_str(), 0700);
        g.program_folder = new char[folder.size() + 1];
        std::memcpy(g.program_folder, folder.c_str(), folder.size() + 1);
        g.transition.start(mode);
        // start() begins a fade-in. Going straight to steady skips it, which matters most for
        // mode_loading, where the end of the fade-in would load game data.
        g.transition.fade_state = fade_steady;
        g.title_music_pending = 0;
    }
    // Requests `request` and runs the fade-out to its end.
    void request(int request) {
        g.transition.switch_to(request);
        // Exactly one fade-out long: the last step makes the transition, so callers see the new
        // mode at counter 0 of its fade-in. A further step would already move that counter.
        for (int i = 0; i < fade_duration; ++i) g.transition.step(g);
    }
    // Role whose entry is playing, or -1 when no music runs.
    int playing_role() const {
        // Compares module addresses in the music list and does not read music_roles, so an entry
        // that plays although its role is unset would still be noticed.
        const music_player *p = g.sound->current_player;
        if (!p) return -1;
        for (int r = 0; r < music_role_count; ++r)
            if (p->module == &g.music[r]->module) return r;
        // Some module is playing that belongs to none of the role entries; kept apart from -1 so
        // that it cannot pass for silence.
        return -2;
    }
    int statistics_lines() const {
        const std::string text = read_file(folder + "/fps_stats.txt");
        return int(std::count(text.begin(), text.end(), '\n'));
    }
};

// Switches the global frame statistics on for one scope. The start time lies two seconds back so
// that the 400 frames have a time span above zero, about 200 frames a second. The destructor
// switches them off again for the tests that follow.
struct statistics_on {
    statistics_on() {
        fps_statistics = 1;
        fps_start_time = std::time(nullptr) - 2;
        fps_frame_counter = 400;
    }
    ~statistics_on() { fps_statistics = 0; }
};

// One row of the table: the mode and request, what is set before, and what must follow.
struct transition_row {
    const char *name;
    int mode, request;
    // Runs after the mode_game constructor and before the request, so it can override what the
    // fixture set up.
    void (*before)(game &);
    int next_mode;
    int music_role; // role playing afterwards, -1 none
    // Rows that set no lives expect -1. Going to the menu from the end screen or the top scores
    // also turns 3 into -1, while abandoning a game keeps its 2 lives.
    int lives;      // lives afterwards
    int cheats;     // cheat_flags afterwards
    int statistics; // lines appended to fps_stats.txt
};

void nothing(game &) {}
// mode_game loads no sprites, so 4 and 5 serve only to mark the two logos as set.
void with_publisher_logo(game &g) {
    g.hud.publisher_logo.sprite = 4, g.hud.developer_logo.sprite = 5;
}
void with_developer_logo_only(game &g) {
    g.hud.developer_logo.sprite = 5;
}
// The logo stays set on purpose: it must be phase 3, not a missing logo, that sends loading
// straight to the menu.
void intro_already_shown(game &g) {
    g.hud.intro_phase = 3, g.hud.publisher_logo.sprite = 4;
}
// Lives above 0 make request_continue a victory. The score of 90000 would enter the high score
// table, which lets the abandoned game show that no entry is made.
void playing_with_cheats(game &g) {
    g.options.cheat_flags = 5, g.player.lives = 2, g.player.score = 90000;
}
void lost_last_life(game &g) {
    g.options.cheat_flags = 1, g.player.lives = 0, g.player.score = 20001;
}
void lost_low_score(game &g) {
    g.player.lives = 0, g.player.score = 100;
}
// An index other than -1 in last_inserted leads from the end screen to the top scores; -1 leads to
// the menu.
void made_the_table(game &g) {
    g.high_scores.last_inserted = 2, g.player.lives = 3;
}
void missed_the_table(game &g) {
    g.high_scores.last_inserted = -1, g.player.lives = 3;
}

// Rows with the same mode and request differ by their setup: mode_playing with request_continue
// ends with the lose music at 0 lives and with the victory music at 2. Loading goes to the intro
// when either logo is set, unless the intro has already been shown.
const transition_row transition_rows[] = {
    {"pack_choice_to_loading", mode_pack_choice, request_continue, nothing, mode_loading, -1, -1, 0, 0},
    {"loading_to_menu_without_logos", mode_loading, request_continue, nothing, mode_menu, -1, -1, 0, 0},
    {"loading_to_publisher_logo", mode_loading, request_continue, with_publisher_logo, mode_intro, -1, -1, 0,
     0},
    {"loading_to_developer_logo_alone", mode_loading, request_continue, with_developer_logo_only, mode_intro,
     -1, -1, 0, 0},
    {"loading_after_intro_shown", mode_loading, request_continue, intro_already_shown, mode_menu, -1, -1, 0,
     0},
    {"intro_to_second_logo", mode_intro, request_next_logo, with_publisher_logo, mode_intro, -1, -1, 0, 0},
    {"intro_second_request_without_developer", mode_intro, request_next_logo, nothing, mode_menu,
     music_main_title, -1, 0, 0},
    {"intro_to_menu", mode_intro, request_menu, with_publisher_logo, mode_menu, music_main_title, -1, 0, 0},
    {"menu_new_game_without_levels", mode_menu, request_new_game, nothing, mode_menu, music_main_title, -1, 0,
     0},
    {"menu_to_top_scores", mode_menu, request_top_scores, nothing, mode_top_scores, music_main_title, -1, 0,
     0},
    {"menu_resolution_change", mode_menu, request_reload, nothing, mode_loading, -1, -1, 0, 0},
    {"playing_abandoned", mode_playing, request_menu, playing_with_cheats, mode_menu, music_main_title, 2, 0,
     1},
    {"playing_game_over", mode_playing, request_continue, lost_last_life, mode_end_screen, music_lose, 0, 0,
     1},
    {"playing_victory", mode_playing, request_continue, playing_with_cheats, mode_end_screen, music_victory,
     2, 0, 1},
    {"end_screen_to_top_scores", mode_end_screen, request_continue, made_the_table, mode_top_scores,
     music_main_title, 3, 0, 0},
    {"end_screen_to_menu", mode_end_screen, request_continue, missed_the_table, mode_menu, music_main_title,
     -1, 0, 0},
    {"top_scores_to_menu", mode_top_scores, request_menu, made_the_table, mode_menu, music_main_title, -1, 0,
     0},
};

class TransitionTable : public ::testing::TestWithParam<transition_row> {};

TEST_P(TransitionTable, Row) {
    const transition_row &row = GetParam();
    // Statistics are on for every row, so a row that expects 0 lines shows that its change writes
    // none, not that the counting was off.
    statistics_on statistics;
    mode_game m(row.mode);
    row.before(m.g);
    m.g.sound->play_music(&m.g.music[music_victory]->module); // the mode's music, stopped by the change
    m.request(row.request);
    EXPECT_EQ(m.g.transition.mode(), row.next_mode);
    EXPECT_EQ(m.g.transition.fade_state, fading_in);
    EXPECT_EQ(m.g.transition.counter, 0);
    EXPECT_EQ(m.playing_role(), row.music_role);
    EXPECT_EQ(m.g.player.lives, row.lives);
    EXPECT_EQ(m.g.options.cheat_flags, row.cheats);
    EXPECT_EQ(m.statistics_lines(), row.statistics);
    EXPECT_EQ(platform_record.request_quit, 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, TransitionTable, ::testing::ValuesIn(transition_rows),
                         [](const ::testing::TestParamInfo<transition_row> &info) {
                             // googletest appends this to the test's name, so row names must be
                             // unique and hold only letters, digits and underscores.
                             return info.param.name;
                         });

// Phase 1 shows the publisher logo, 2 the developer logo, and 3 means the intro is over. Without a
// publisher logo loading starts at phase 2.
TEST(ModeDetails, IntroPhases) {
    mode_game publisher(mode_loading);
    with_publisher_logo(publisher.g);
    publisher.request(request_continue);
    EXPECT_EQ(publisher.g.hud.intro_phase, 1);
    EXPECT_EQ(publisher.g.hud.intro_counter, 0);
    // A counter left over from the first logo, so that the 0 expected below proves the second logo
    // starts its own count.
    publisher.g.hud.intro_counter = 120;
    publisher.g.transition.fade_state = fade_steady;
    publisher.request(request_next_logo);
    EXPECT_EQ(publisher.g.hud.intro_phase, 2);
    EXPECT_EQ(publisher.g.hud.intro_counter, 0);
    publisher.g.transition.fade_state = fade_steady;
    publisher.request(request_menu);
    EXPECT_EQ(publisher.g.hud.intro_phase, 3);
    // A later load (a resolution change) goes straight to the menu.
    publisher.g.transition.start(mode_loading);
    publisher.g.transition.fade_state = fade_steady;
    publisher.request(request_continue);
    EXPECT_EQ(publisher.g.transition.mode(), mode_menu);

    mode_game developer(mode_loading);
    with_developer_logo_only(developer.g);
    developer.request(request_continue);
    EXPECT_EQ(developer.g.hud.intro_phase, 2);
}

TEST(ModeDetails, MenuRowsResetState) {
    statistics_on statistics;
    mode_game m(mode_menu);
    m.g.paused = 1;
    m.request(request_new_game);
    EXPECT_EQ(m.g.paused, 0);
    EXPECT_EQ(m.g.current_level, -1); // no level 0 exists: the new game never starts
    EXPECT_STREQ(m.g.message, "THIS GAME PACK HAS NO LEVEL");
    EXPECT_EQ(m.g.message_timer, message_ticks);
    // statistics_on had set the counter to 400.
    EXPECT_EQ(fps_frame_counter, 0);  // statistics restarted for the game

    mode_game reload(mode_menu);
    reload.g.pack_set.loaded_bytes = 999;
    reload.request(request_reload);
    EXPECT_EQ(reload.g.pack_set.loaded_bytes, 0);
}

TEST(ModeDetails, GameEndEntersTheScore) {
    mode_game high(mode_playing);
    lost_last_life(high.g);
    high.g.hud.name_cursor = 3;
    high.request(request_continue);
    // The score 20001 takes index 4, and the name cursor moves from 3 back to 0 for typing the
    // name. A score of 100 misses the table below, and its cursor stays at 3.
    EXPECT_EQ(high.g.high_scores.last_inserted, 4);
    EXPECT_EQ(high.g.high_scores.scores[4], 20001);
    EXPECT_EQ(high.g.hud.name_cursor, 0);

    mode_game low(mode_playing);
    lost_low_score(low.g);
    low.g.hud.name_cursor = 3;
    low.request(request_continue);
    EXPECT_EQ(low.g.high_scores.last_inserted, -1);
    EXPECT_EQ(low.g.hud.name_cursor, 3);

    // Abandoning a game makes no entry.
    mode_game abandoned(mode_playing);
    playing_with_cheats(abandoned.g);
    abandoned.request(request_menu);
    EXPECT_EQ(abandoned.g.high_scores.last_inserted, -1);
    // Had 90000 been entered, it would rank above 80000 and push it down from index 1.
    EXPECT_EQ(abandoned.g.high_scores.scores[1], 80000);
}

// A role no music entry was given plays nothing where it is due, while the roles that were given
// play; so does every role of a game pack without a music list.
TEST(ModeDetails, RolesWithoutMusicPlayNothing) {
    // The title unset: back to the menu in silence (the music before stopped by the change).
    mode_game menu(mode_top_scores);
    // The title entry stays in the list; only the role's reference to it is removed.
    menu.g.music_roles[music_main_title] = -1;
    menu.g.sound->play_music(&menu.g.music[music_victory]->module);
    menu.request(request_menu);
    EXPECT_EQ(menu.g.transition.mode(), mode_menu);
    EXPECT_EQ(menu.playing_role(), -1);

    // The victory unset: a won game ends in silence, a lost one with the lose music.
    const struct {
        void (*before)(game &);
        int role;
    } endings[] = {{playing_with_cheats, -1}, {lost_last_life, music_lose}};
    // The first setup has 2 lives left and so reaches the victory ending, whose role is unset; the
    // second has 0 lives and reaches the lose ending, whose role is still set.
    for (const auto &ending : endings) {
        mode_game m(mode_playing);
        m.g.music_roles[music_victory] = -1;
        ending.before(m.g);
        m.request(request_continue);
        EXPECT_EQ(m.g.transition.mode(), mode_end_screen);
        EXPECT_EQ(m.playing_role(), ending.role);
    }

    // No music list at all.
    mode_game none(mode_top_scores, false);
    none.request(request_menu);
    EXPECT_EQ(none.g.transition.mode(), mode_menu);
    EXPECT_EQ(none.g.sound->current_player, nullptr);
}

// A quit takes effect at the end of the fade-out like other requests, but leaves the mode as it
// was and starts no new music.
TEST(ModeDetails, QuitRequest) {
    mode_game m(mode_menu);
    m.g.sound->play_music(&m.g.music[0]->module);
    m.request(request_quit_game);
    EXPECT_EQ(platform_record.request_quit, 1);
    EXPECT_EQ(m.g.transition.mode(), mode_menu);
    EXPECT_EQ(m.g.sound->current_player, nullptr);
    // The frames drawn before the loop ends keep their levels in range.
    m.g.transition.step(m.g);
    EXPECT_EQ(platform_record.request_quit, 1);
    // The plain fade-out formulas would turn negative past the end of the fade: at counter 33 the
    // level would be 255 - 262 = -7 and the volume 32 - 33 = -1.
    EXPECT_GE(m.g.transition.fade_level(), 0);
    EXPECT_GE(m.g.transition.music_volume(), 0);
}

// An unmatched request still runs its fade-out, so the same mode has to fade in again or the
// screen would stay dark.
TEST(ModeDetails, RequestNoRowCoversFadesBackIn) {
    mode_game m(mode_pack_choice);
    m.request(request_menu);
    EXPECT_EQ(m.g.transition.mode(), mode_pack_choice);
    EXPECT_EQ(m.g.transition.fade_state, fading_in);
    for (int i = 0; i < fade_duration; ++i) m.g.transition.step(m.g);
    EXPECT_EQ(m.g.transition.fade_state, fade_steady);
    EXPECT_EQ(m.g.transition.fade_level(), 255);
}

TEST(ModeDetails, LoadingFadeInLoadsThenMovesOn) {
    const std::string path = temp_path("modes-load.pak");
    const std::string gamefile = "start_game_data end_game_data";
    ASSERT_TRUE(make_pack(
        path, {member("gamefile.txt", gamefile), member("description.txt", description("QUVANE", "M"))}));
    mode_game m(mode_loading);
    // scan_packs takes a list of char pointers ended by a null pointer, hence the cast and the
    // last element.
    std::vector<char *> list = {const_cast<char *>(path.c_str()), nullptr};
    char *error = nullptr;
    ASSERT_EQ(m.g.pack_set.scan_packs(list.data(), "QUVANE", &error), 1);
    m.g.pack_set.loaded_bytes = 12345; // the loaders' count from a previous load
    m.g.transition.start(mode_loading);
    // One step short of the full fade-in, to pin the load to the very last step.
    for (int i = 0; i < fade_duration - 1; ++i) m.g.transition.step(m.g);
    EXPECT_EQ(platform_record.restart_game_data, 0);
    m.g.transition.step(m.g);
    EXPECT_EQ(platform_record.restart_game_data, 1);
    // The game file has 29 characters, so the count is 29 + 20 = 49. The 12345 set above is not
    // part of it: a load starts the count again.
    EXPECT_EQ(m.g.pack_set.loaded_bytes, int(gamefile.size() + 20));
    // The step that loads also requests the next mode, so loading goes from its fade-in directly
    // into its fade-out without a steady frame.
    EXPECT_EQ(m.g.transition.fade_state, fading_out);
    EXPECT_EQ(m.g.transition.next_mode(), request_continue);

    // Other modes load nothing when their fade-in ends.
    mode_game menu(mode_menu);
    menu.g.transition.start(mode_menu);
    for (int i = 0; i < fade_duration; ++i) menu.g.transition.step(menu.g);
    // Constructing the second mode_game reset the platform record, so the restart counted for the
    // load above is gone and 0 speaks for the menu alone.
    EXPECT_EQ(platform_record.restart_game_data, 0);
    EXPECT_EQ(menu.g.transition.fade_state, fade_steady);
}

} // namespace
