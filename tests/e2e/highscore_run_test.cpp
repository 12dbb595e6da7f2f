// A game without any code, played by the real program under Xvfb and driven with real key presses
// and pointer moves (XTest, xdotool) as a player would, up to a new top score with its name:
// highscore.txt holds low scores under one high one; NEW GAME, fire held and the ship swept over
// level 1 until the score in the display has risen, then fire let go and the ship left in the
// enemies' fire until its last life is lost; on the top-scores screen a name is typed letter by
// letter with the direction keys, and after the boss key highscore.txt holds that name with the
// run's score in its place. A second run starts without highscore.txt, from the program's default
// table: at easy the ship fights on with fire held until the score has passed the table's lowest
// entry (into level 2; a game lost before is followed by another, as a player would play on),
// then is flown up into the waves without firing until it is lost, and the name is entered and
// saved in the place the score earns.
//
// The numbers and names are read from the screen against the game's own charset (the glyphs of
// the pack, only their opaque pixels), and the top-scores screen is compared with the frame the
// engine draws for the state read, which also tells where the name's cursor stands. Ticks run
// back to back (-benchmark), as fast as the machine allows, so the ship's sweep follows the
// level's progress as its bar shows it, not the wall clock. A key held for a few milliseconds
// already spans several ticks: the names' keys are short taps timed by the X server, each
// lengthened only when the program did not see it, and the next one goes only once the screen
// shows what the last one did (a key still down, or pressed again before a tick has seen no key
// at all, waits out the menus' key repeat instead of acting). Select leaves the end screen held
// down until the screen has gone, since a key held over a change of screen does not act on the
// next one. The screenshots of every stage are kept in the build's test-artifacts/highscore-run
// folder.
#include <gtest/gtest.h>

#include "game/charset.h"
#include "game/game.h"
#include "game/hud.h"
#include "platform/linux/key_index.h"
#include "tests/e2e/demo_looks.h"
#include "tests/e2e/demo_play.h"
#include "tests/e2e/reference_game.h"
#include "tests/e2e/screen_text.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

const std::string artifact_dir = QUVANE_ARTIFACT_DIR;

struct score_entry {
    std::string name; // four characters
    int32_t score = 0;
    bool operator==(const score_entry &o) const { return name == o.name && score == o.score; }
    bool operator!=(const score_entry &o) const { return !(*this == o); }
};

std::ostream &operator<<(std::ostream &out, const score_entry &e) {
    return out << '"' << e.name << "\" " << e.score;
}

// highscore.txt as the game keeps it: five records of a 32-bit little-endian score and a name of
// four characters with a zero byte.
std::vector<unsigned char> table_file(const std::vector<score_entry> &entries) {
    std::vector<unsigned char> bytes;
    for (const score_entry &e : entries) {
        for (int b = 0; b < 4; ++b) bytes.push_back(static_cast<unsigned char>(uint32_t(e.score) >> (8 * b)));
        for (int c = 0; c < 4; ++c) bytes.push_back(c < int(e.name.size()) ? e.name[c] : 0);
        bytes.push_back(0);
    }
    return bytes;
}

std::vector<score_entry> table_of_file(const std::vector<unsigned char> &bytes) {
    std::vector<score_entry> out;
    for (size_t at = 0; at + 9 <= bytes.size(); at += 9) {
        score_entry e;
        e.score = int32_t(uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
                          uint32_t(bytes[at + 3]) << 24);
        e.name.assign(reinterpret_cast<const char *>(&bytes[at + 4]), 4);
        out.push_back(e);
    }
    return out;
}

// What the top-scores screen shows: the five entries, the one being named (-1 when none) and the
// place of the name's cursor.
struct top_scores_view {
    std::vector<score_entry> entries;
    int named = -1, cursor = 0;
    bool operator==(const top_scores_view &o) const {
        return entries == o.entries && named == o.named && (named < 0 || cursor == o.cursor);
    }
    bool operator!=(const top_scores_view &o) const { return !(*this == o); }
};

// Reads the numbers and names of the demo's screens, with the engine's data loaded in process.
class screen_reader {
  public:
    screen_reader() : ref(1.0) {
        if (!ref.ok || !ref.g.font) return;
        text.reset(new screen_text(*ref.g.font));
        const hud &h = ref.g.hud;
        int mw = 0;
        frame_size(ref.g, h.menu, &mw, &box_h);
        x0 = (ref.width() - mw) >> 1;
        line_h = ref.g.font->height();
        if (const sprite_ref *w = h.wallpaper(h.lose_wallpaper))
            lose = unpack(ref_sprite(ref.g, *w), w->frame);
    }
    bool ok() const { return text && box_h > 0 && !lose.px.empty(); }
    const screen_text &font() const { return *text; }
    const options &defaults() const { return ref.g.options; }

    // The score at the top of the in-play display (ten digits, centred), -1 when it does not read.
    int64_t score_in_play(const screenshot &s) const {
        const std::string digits = text->read_centred(s, 0, 10, "0123456789");
        return digits.empty() ? -1 : std::stoll(digits);
    }

    // The end screen after the last life: the lose wallpaper over the whole screen.
    bool game_over(const screenshot &s) const { return shown_at(s, lose, 0, 0) > 0.99; }

    // The top-scores screen at rest: every entry reads, and the whole frame is the one the engine
    // draws with these entries, this one named and the cursor there (after a game: the player's
    // lives are not below 0).
    bool top_scores(const screenshot &s, top_scores_view &view) {
        top_scores_view v;
        const hud &h = ref.g.hud;
        for (int i = 0; i < high_score_count; ++i) {
            const int top = ((ref.height() - high_score_count * box_h - 10) >> 1) + (box_h + 2) * i;
            const int y = int(top + hud_mid(h.menu_ymin, h.menu_ymax) - (line_h >> 1));
            score_entry e;
            e.name = text->read_to(s, x0 + h.menu_xmax, y, 4, text->drawable());
            const std::string digits = text->read_from(s, x0 + h.menu_xmin, y, 9, "0123456789");
            if (e.name.empty() || digits.empty()) return false;
            e.score = int32_t(std::stol(digits));
            v.entries.push_back(e);
        }
        // The states to try, the last one read first.
        std::vector<std::pair<int, int>> tries = {{view.named, view.cursor}, {-1, 0}};
        for (int i = 0; i < high_score_count; ++i)
            for (int k = 0; k < 4; ++k) tries.push_back({i, k});
        for (const auto &t : tries) {
            if (t.first < -1 || t.first >= high_score_count) continue;
            v.named = t.first;
            v.cursor = t.first < 0 ? 0 : t.second;
            if (s.width == ref.width() && s.height == ref.height() && frame_of(v) == s.rgb) {
                view = v;
                return true;
            }
        }
        return false;
    }

    // The frame the engine draws for the top-scores screen in that state.
    std::vector<uint32_t> frame_of(const top_scores_view &v) {
        return ref.frame(mode_top_scores, [&](game &g) {
            g.player.lives = 0;
            for (int i = 0; i < high_score_count && i < int(v.entries.size()); ++i) {
                std::memcpy(g.high_scores.names[i], v.entries[i].name.data(), 4);
                g.high_scores.scores[i] = v.entries[i].score;
            }
            g.high_scores.last_inserted = v.named;
            g.hud.name_cursor = v.cursor;
        });
    }

  private:
    reference_game ref;
    std::unique_ptr<screen_text> text;
    picture lose;
    int x0 = 0, box_h = 0, line_h = 0;
};

// The demo's reader, loaded once.
screen_reader &reader() {
    static screen_reader r;
    return r;
}

class HighScoreRun : public demo_play_test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(looks().failure.empty()) << looks().failure;
        ASSERT_TRUE(reader().ok()) << "the demo's charset, menu box or lose wallpaper did not load";
        demo_play_test::SetUp();
        // At this difficulty the enemies shoot a ship that does not fight back down within level 1.
        folder.write_file("config.txt", std::string(play_config) + "difficulty hard\n");
        ASSERT_EQ(std::system(("mkdir -p '" + artifact_dir + "'").c_str()), 0);
    }
    void TearDown() override {
        demo_play_test::TearDown();
        for (const auto &k : kept)
            EXPECT_TRUE(save_png(k.second, artifact_dir + "/" + k.first + ".png")) << k.first;
    }

    // The X key name of a binding as the game's options have it (config.txt binds nothing, so
    // the program uses the same).
    static std::string binding_key(int binding) {
        const char *name = XKeysymToString(keysym_from_key_index(reader().defaults().bindings[binding].key));
        return name ? name : "";
    }

    // Taps key until the screen shows the state changed, at most for seconds; the server times
    // each tap, so it is down for just its hold. A tap counts as unseen by the program when
    // nothing changed within unseen_after seconds (by default a quarter of a second and a little
    // more for a longer tap); the next one is held twice as long. Under load one screenshot and
    // its reading can take a second, so the window may hold a single screenshot taken before the
    // program's next tick: a key whose second press would do something else waits longer before
    // it taps again.
    bool tap_until(const std::string &key, const std::function<bool(const screenshot &)> &changed,
                   double seconds, double unseen_after = 0) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < deadline && process->running()) {
            if (!tap_key_timed(display, key, hold)) {
                ADD_FAILURE() << "the server did not take the tap on " << key;
                return false;
            }
            if (wait_for(changed, unseen_after > 0 ? unseen_after : 0.25 + hold / 250.0)) return true;
            hold = std::min(hold * 2, 200);
        }
        return false;
    }

    // Steps through the top-scores screen's name with the direction keys until it reads target:
    // the cursor to the first place that is not yet right, then up or down, whichever way round
    // the font's letters is shorter. A key that acted more than once (it was held over the key
    // repeat) is corrected by the next ones, and makes the taps shorter.
    bool type_name(const std::string &target, top_scores_view &view, double seconds) {
        const std::string &cycle = reader().font().drawable();
        const int n = int(cycle.size());
        auto place_in_cycle = [&](char c) { return int(cycle.find(c)); };
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < deadline && process->running()) {
            if (view.named < 0) return false; // the naming has ended
            const std::string name = view.entries[view.named].name;
            if (name == target) {
                // A tap that spanned the key repeat acts twice, and under load the second step
                // may show only after the screenshot that read the name: it must still read so a
                // moment on.
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
                top_scores_view now = view;
                if (!wait_for([&](const screenshot &s) { return reader().top_scores(s, now); })) return false;
                if (now == view) return true;
                view = now;
                continue;
            }
            int place = 0;
            while (name[place] == target[place]) ++place;
            std::string key;
            if (place != view.cursor) {
                key = binding_key(place < view.cursor ? binding_left : binding_right);
            } else {
                const int from = place_in_cycle(name[place]), to = place_in_cycle(target[place]);
                if (from < 0 || to < 0) return false;
                const int up = (to - from + n) % n;
                key = binding_key(up <= n - up ? binding_up : binding_down);
            }
            const top_scores_view before = view;
            ++taps;
            if (!tap_until(
                    key, [&](const screenshot &s) { return reader().top_scores(s, view) && view != before; },
                    patience_seconds))
                return false;
            // More than one step of the cursor or of a letter: the tap outlasted the key repeat.
            bool over = std::abs(view.cursor - before.cursor) > 1;
            if (view.named == before.named)
                for (int k = 0; k < 4; ++k) {
                    const int a = place_in_cycle(view.entries[view.named].name[k]),
                              b = place_in_cycle(name[k]);
                    const int d = (a - b + n) % n;
                    over = over || (d > 1 && d < n - 1);
                }
            if (over) {
                ++overshoots;
                hold = std::max(hold / 2, 1);
            } else if (once_hold == 0 || hold < once_hold) {
                once_hold = hold; // the tap that was seen acted once
            }
        }
        return false;
    }

    // The stage's screenshot, written beside the others when the test ends: writing takes longer
    // than a good part of a level lasts with ticks back to back.
    void keep(const std::string &stage) { kept.push_back({stage_prefix + stage, last}); }

    // From the main menu, NEW GAME, the first item, with no code typed: level 1 over the coast
    // with the score, zero, in place of the code's plate.
    void new_game_from_the_menu() {
        const demo_looks &d = looks();
        ASSERT_TRUE(wait_for([&](const screenshot &s) { return d.menu(s); })) << "no main menu";
        move_pointer(30, 440); // on no menu item
        ASSERT_TRUE(wait_for([&](const screenshot &s) { return d.menu(s); }));
        keep("menu");
        ASSERT_TRUE(new_game_to_level_one()) << "level 1 did not start";
        keep("level1-start");
        EXPECT_FALSE(d.cheat_shown(last)) << "a code is in force";
        // The score is read on the first frame of the level seen where it can be: with ticks back to
        // back on a loaded machine a later frame may already hold the first kills.
        if (reader().score_in_play(last) < 0) {
            ASSERT_TRUE(wait_for([&](const screenshot &s) { return reader().score_in_play(s) >= 0; }))
                << "the display shows no score";
        }
        EXPECT_EQ(reader().score_in_play(last), 0) << "the score at the start";
        scores = {0};
        land_seen = false;
    }

    // The score in the display, noted as it rises (it never falls), and whether land (level 2)
    // has been seen.
    void watch(const screenshot &s) {
        const int64_t score = reader().score_in_play(s);
        if (score > scores.back()) {
            if (scores.size() == 1) keep("level1-first-kill");
            scores.push_back(score);
        }
        if (score >= 0 && score < scores.back())
            ADD_FAILURE() << "the score fell from " << scores.back() << " to " << score;
        land_seen = land_seen || demo_looks::share(s, looks().land) > 0.3;
    }

    // Fire held, the ship swept from side to side low on the screen, until the score has
    // risen twice and passed `past`, at most for seconds; a game lost first fails at once,
    // unless it may be lost: it then returns true, the game over on the screen.
    // The sweep keeps the game's own time, not the wall clock's (the ticks run back to back, as
    // fast as the machine allows): the pointer's column follows the level's progress as its bar
    // shows it (the scroll, which runs at one pace through levels 1 and 2), from side to side and
    // back every `sweep_percent` of the level, so that a slow or busy machine plays the same sweep
    // as far as its screenshots keep up with the ticks. A screenshot that comes late finds the
    // pointer's place for the progress it shows, whatever it missed in between.
    bool fight_until_past(int64_t past, double seconds, bool may_be_lost = false) {
        constexpr int sweep_percent = 8, left = 120, right = 680;
        key_down(binding_key(binding_fire));
        int level = 0, furthest = 0, column = -1, moves = 0, missed = 0, shots = 0;
        auto steer = [&](const screenshot &s) {
            ++shots;
            if (land_seen && level == 0) level = 1, furthest = 0;
            // Sprites passing over the bar hide some of its rows: it reads low, never high.
            const int before = furthest;
            furthest = std::max(furthest, looks().progress(s));
            if (shots > 1 && furthest > before + 1) missed += furthest - before - 1;
            const int phase = (100 * level + furthest) % sweep_percent, half = sweep_percent / 2;
            const int x = left + (right - left) * std::min(phase, sweep_percent - phase) / half;
            if (x == column) return;
            column = x;
            ++moves;
            move_pointer(x, 440);
        };
        bool lost = false;
        wait_for(
            [&](const screenshot &s) {
                watch(s);
                lost = reader().game_over(s);
                return lost || (scores.size() >= 3 && scores.back() > past);
            },
            seconds, steer);
        std::printf("the pointer moved %d times in %d screenshots, up to %d %% of level %d; %d steps of 1 %% "
                    "passed between two screenshots\n",
                    moves, shots, furthest, level + 1, missed);
        keep("scored");
        if (lost && may_be_lost) {
            std::printf("the game was lost at %lld points, before it passed %lld\n",
                        static_cast<long long>(scores.back()), static_cast<long long>(past));
            return true;
        }
        EXPECT_FALSE(lost) << "the game was lost at " << scores.back() << " points, before it passed "
                           << past;
        EXPECT_GE(scores.size(), 3u) << "the score in the display did not rise twice";
        EXPECT_GT(scores.back(), past) << "the score did not pass " << past;
        return lost;
    }

    // Select held on the end screen until it has gone: a key held over the change of screen does
    // not act on the next one. False when the end screen stayed.
    bool leave_the_end_screen() {
        bool left = false;
        hold_key_until(
            server.display(), select,
            [&] {
                last = grab_window(display, window);
                return left = last.width == 800 && last.height == 600 && !reader().game_over(last);
            },
            patience_seconds);
        return left;
    }

    // From the end screen of a game whose score the table did not take, fire let go and the end
    // screen left: the main menu.
    void back_to_the_menu() {
        key_up(binding_key(binding_fire));
        ASSERT_TRUE(leave_the_end_screen()) << "select did not end the end screen";
        ASSERT_TRUE(wait_for([&](const screenshot &s) { return looks().menu(s); }))
            << "the end screen of a score the table did not take led to no main menu";
    }

    // Fire let go and the ship steered to the middle of the screen at `row`: the enemies shoot it
    // down, life after life.
    void lose_the_game(int row = 450) {
        const int64_t fire_off = scores.back();
        key_up(binding_key(binding_fire));
        move_pointer(400, row);
        const bool over = wait_for(
            [&](const screenshot &s) {
                watch(s);
                return reader().game_over(s);
            },
            4 * patience_seconds);
        if (over) keep("game-over");
        ASSERT_TRUE(over) << "no game over; the score was " << scores.back();
        std::printf("fire let go at %lld points, the game over came at %lld\n",
                    static_cast<long long>(fire_off), static_cast<long long>(scores.back()));
    }

    // The end screen goes on to the top scores on select, where the finished game's score stands
    // unnamed with the cursor on its first letter; view is what that screen shows. Select is held
    // until the end screen has gone: a key held over the change of screen does not act on the
    // next one, where a second press would end the naming before it began.
    void on_to_the_new_entry(top_scores_view &view) {
        ASSERT_TRUE(leave_the_end_screen()) << "select did not end the end screen";
        const bool named =
            wait_for([&](const screenshot &s) { return reader().top_scores(s, view) && view.named >= 0; });
        if (!named) keep("no-new-entry");
        ASSERT_TRUE(named) << "no top-scores screen with a new entry";
        keep("top-scores");
        EXPECT_EQ(view.cursor, 0);
        EXPECT_EQ(view.entries[view.named].name, "    ");
        EXPECT_GE(view.entries[view.named].score, scores.back())
            << "the table has less than the display showed";
    }

    // The name typed letter by letter, select to end the naming (the screen stays), then the boss
    // key, which ends the program and has it write the table back: the screen and highscore.txt
    // hold `expected`.
    void name_typed_and_saved(const std::string &name, top_scores_view &view,
                              const std::vector<score_entry> &expected) {
        const int entry = view.named;
        const bool typed = type_name(name, view, 4 * patience_seconds);
        keep("name-typed");
        ASSERT_TRUE(typed) << "the name reads \"" << view.entries[entry].name << "\" after " << taps
                           << " taps";
        std::printf("%d taps typed \"%s\", %d of them acted more than once\n", taps, name.c_str(),
                    overshoots);
        // Select is tapped as long as the shortest tap of the name that acted once. A second
        // select leaves the top scores for the menu, and so does one select that outlasts the key
        // repeat, whose length in time is as short as the ticks are, back to back, on a machine
        // whose load changes: the menu is then the end of the naming too, and the table is
        // checked in highscore.txt alone. Any further tap would act on the menu.
        if (once_hold > 0) hold = once_hold;
        bool on_menu = false;
        ASSERT_TRUE(tap_until(
            select,
            [&](const screenshot &s) {
                on_menu = looks().menu(s);
                return on_menu || (reader().top_scores(s, view) && view.named < 0);
            },
            patience_seconds, 5))
            << "select did not end the naming";
        keep("name-entered");
        if (on_menu) {
            std::printf("select, held %d ms, acted twice: the main menu\n", hold);
        } else {
            for (int i = 0; i < high_score_count; ++i)
                EXPECT_EQ(view.entries[i], expected[i]) << "entry " << i;
        }

        EXPECT_EQ(quit(), 0) << process->wait(1).err;
        const std::vector<unsigned char> file = folder.read_file("highscore.txt");
        ASSERT_EQ(file.size(), 45u);
        const std::vector<score_entry> saved = table_of_file(file);
        for (int i = 0; i < high_score_count; ++i) EXPECT_EQ(saved[i], expected[i]) << "entry " << i;
        for (size_t at = 8; at < file.size(); at += 9)
            EXPECT_EQ(file[at], 0) << "the zero byte after each name";
    }

    const std::string select = "Return";
    std::string stage_prefix; // before the names of the kept screenshots
    std::vector<int64_t> scores;
    bool land_seen = false;

    std::vector<std::pair<std::string, screenshot>> kept;
    int hold = 4;      // milliseconds of the next tap
    int once_hold = 0; // the shortest tap of the name that was seen acting once, 0 before one
    int taps = 0, overshoots = 0;
};

} // namespace

// The reader on frames the engine draws in process: names with blanks anywhere and the narrow
// glyphs that could hide in wider ones, the cursor on each place, no entry named.
TEST(HighScoreScreenReader, ReadsTheTopScoresTheEngineDraws) {
    screen_reader &read = reader();
    ASSERT_TRUE(read.ok());
    top_scores_view shown;
    shown.entries = {{"    ", 123456789}, {"A!  ", 1}, {" .,'", 42}, {"WWWW", 0}, {"i|l1", 999999999}};
    for (int named = -1; named < high_score_count; ++named)
        for (int cursor = 0; cursor < 4; ++cursor) {
            if (named < 0 && cursor > 0) continue;
            shown.named = named;
            shown.cursor = cursor;
            screenshot s;
            s.width = 800;
            s.height = 600;
            s.rgb = read.frame_of(shown);
            top_scores_view view;
            ASSERT_TRUE(read.top_scores(s, view)) << "named " << named << ", cursor " << cursor;
            EXPECT_EQ(view.entries, shown.entries);
            EXPECT_EQ(view.named, named);
            EXPECT_EQ(view.cursor, cursor);
        }
}

TEST_F(HighScoreRun, NoCodeLevel1FoughtAndLostTheNameTypedOnTheTopScoresIsSaved) {
    const std::vector<score_entry> before = {
        {"ACES", 1000000}, {"LOWA", 40}, {"LOWB", 30}, {"LOWC", 20}, {"LOWD", 10}};
    folder.write_file("highscore.txt", table_file(before));
    start({"-benchmark"});
    new_game_from_the_menu();
    if (HasFatalFailure()) return;
    // A few of the first waves shot down.
    if (fight_until_past(before[1].score, 4 * patience_seconds) || HasFailure()) return;
    lose_the_game();
    if (HasFatalFailure()) return;
    EXPECT_FALSE(land_seen) << "the game went on to level 2";
    // The finished game's score stands in the second place.
    top_scores_view view;
    on_to_the_new_entry(view);
    if (HasFatalFailure()) return;
    ASSERT_EQ(view.named, 1);
    const score_entry made = view.entries[1];
    const std::vector<score_entry> expected = {
        before[0], {"NOVA", made.score}, before[1], before[2], before[3]};
    for (int i : {0, 2, 3, 4}) EXPECT_EQ(view.entries[i], expected[i]) << "entry " << i;
    name_typed_and_saved("NOVA", view, expected);
}

// No highscore.txt: the program starts from its default table, whose lowest entry is 20000. At
// easy a game fought with fire held through level 1 and into level 2 passes it, and once the
// ship is shot down the name entry comes up in the place the score earns; the name is saved.
TEST_F(HighScoreRun, FromTheDefaultTableAGameFoughtAtEasyEntersItsName) {
    stage_prefix = "default-table-";
    folder.write_file("config.txt", std::string(play_config) + "difficulty easy\n");
    ASSERT_TRUE(folder.read_file("highscore.txt").empty()) << "a table of scores is there already";
    const high_score_table defaults;
    std::vector<score_entry> before;
    for (int i = 0; i < high_score_count; ++i)
        before.push_back({std::string(defaults.names[i], 4), defaults.scores[i]});
    start({"-benchmark"});
    new_game_from_the_menu();
    if (HasFatalFailure()) return;
    // Level 1 and part of level 2 at the speed the program runs its ticks back to back. In the
    // sanitizer build under load the screenshots come few and late and the sweep lags the level:
    // now and then (a game in ten, with ten of these runs at once on 16 cores) the ship is lost
    // before 20000 points, and the player starts another game, at most three in all.
    for (int game = 1;; ++game) {
        const bool lost = fight_until_past(before.back().score, 8 * patience_seconds, game < 3);
        if (HasFailure()) return;
        if (!lost) break;
        stage_prefix = "default-table-game" + std::to_string(game + 1) + "-";
        back_to_the_menu();
        if (HasFatalFailure()) return;
        new_game_from_the_menu();
        if (HasFatalFailure()) return;
    }
    // Up among the waves as they come in, where the enemies easy sends bring it down sooner.
    lose_the_game(150);
    if (HasFatalFailure()) return;
    top_scores_view view;
    on_to_the_new_entry(view);
    if (HasFatalFailure()) return;
    const score_entry made = view.entries[view.named];
    high_score_table table;
    const int place = table.insert(made.score);
    ASSERT_EQ(view.named, place) << made.score << " stands in the wrong place";
    std::vector<score_entry> expected = before;
    expected.insert(expected.begin() + place, {"NOVA", made.score});
    expected.pop_back();
    for (int i = 0; i < high_score_count; ++i)
        if (i != place) {
            EXPECT_EQ(view.entries[i], expected[i]) << "entry " << i;
        }
    name_typed_and_saved("NOVA", view, expected);
}
