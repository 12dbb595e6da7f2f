// The Linux program playing the demo pack under Xvfb: a new game from the menu, the ship where a
// level starts it, steered by the pointer and the arrow keys and kept inside the screen, the
// background scrolling under it, and level 1 ending into level 2. What the window shows is
// checked against the demo's own pictures loaded here: the ship's opaque pixels must stand
// exactly where it should be, the terrain must slide down, and each level shows its own tiles.
#include <gtest/gtest.h>

#include "core/error_text.h"
#include "game/game.h"
#include "game/sprite.h"
#include "render/screen.h"
#include "tests/e2e/demo_play.h"
#include "tests/support/pool_accounting.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// One pixel of the drawn ship, relative to its centre, that comes out the same over any
// background (the ship's and its weapon pods' opaque pixels).
struct ship_pixel {
    int dx, dy;
    uint32_t rgb;
};

// The demo's pictures: the ship as the game draws it in each flying phase, and the colours of
// each level's tiles.
struct demo_pictures {
    std::vector<std::vector<ship_pixel>> ship; // one list per flying phase
    std::set<uint32_t> coast, land;            // 0xRRGGBB of every opaque pixel of the tile sets
    std::vector<uint8_t> hud_cover;            // 1 where the in-play display draws, row by row
    int hud_width = 0;
    std::string failure;

    demo_pictures() {
        if (!pools_sized_once()) {
            failure = "pools";
            return;
        }
        game g;
        char *error = nullptr;
        if (!g.load_game_file(dist_path("demo.pak").c_str(), &error)) {
            failure = error ? error : "demo.pak did not load";
            free_error(&error);
            return;
        }
        const int coast_tiles = g.find_sprite("tiles_coast", &error);
        const int land_tiles = g.find_sprite("tiles_land", &error);
        if (coast_tiles < 0 || land_tiles < 0) {
            failure = error ? error : "sprite";
            free_error(&error);
            return;
        }
        colours(*g.sprites[coast_tiles], coast);
        colours(*g.sprites[land_tiles], land);
        // The ship in play, drawn by the game over black and over white at the screen's centre.
        g.delete_screen();
        if (!g.create_screen(nullptr)) {
            failure = "screen";
            return;
        }
        g.player.reset(g);
        g.player.invulnerable = 0;
        g.scroll_position = 0;
        g.player.x = 400 << 8;
        g.player.y = -(300 << 8);
        const bitmap &frame = g.current_screen->frame;
        const size_t n = size_t(frame.width) * size_t(frame.height);
        // Only the pixels the ship shows whatever weapons it carries: the pods of the weapons that
        // bonuses hand out are drawn over its wings.
        const int weapons = g.player.weapon_count();
        const std::vector<int32_t> flags(g.player.slot_flags, g.player.slot_flags + weapons);
        for (int phase = 0; phase < 7; phase++) { // level flight and banking
            g.player.anim.phase = phase;
            std::vector<ship_pixel> pixels;
            for (int active = -1; active < weapons; active++) {
                for (int i = 0; i < weapons; i++)
                    g.player.slot_flags[i] = i == active ? weapon_owned | weapon_active : 0;
                std::fill(frame.pixels, frame.pixels + n, 0u);
                g.player.draw(g, g.scroll_position);
                const std::vector<uint32_t> over_black(frame.pixels, frame.pixels + n);
                std::fill(frame.pixels, frame.pixels + n, 0x00FFFFFFu);
                g.player.draw(g, g.scroll_position);
                std::vector<ship_pixel> now;
                for (size_t i = 0; i < n; i++)
                    if ((over_black[i] & 0xFFFFFF) == (frame.pixels[i] & 0xFFFFFF))
                        now.push_back({int(i % 800) - 400, int(i / 800) - 300, frame.pixels[i] & 0xFFFFFF});
                if (active < 0) {
                    pixels = std::move(now);
                    continue;
                }
                std::vector<ship_pixel> kept;
                size_t j = 0;
                for (const ship_pixel &p : pixels) {
                    while (j < now.size() && (now[j].dy < p.dy || (now[j].dy == p.dy && now[j].dx < p.dx)))
                        j++;
                    if (j < now.size() && now[j].dx == p.dx && now[j].dy == p.dy && now[j].rgb == p.rgb)
                        kept.push_back(p);
                }
                pixels = std::move(kept);
            }
            std::copy(flags.begin(), flags.end(), g.player.slot_flags);
            if (pixels.size() < 500) failure = "the ship draws almost nothing";
            ship.push_back(std::move(pixels));
        }
        // The places the in-play display covers (its rails, gauges, labels and bars, drawn over
        // black and over white): the ship flown along an edge passes under its side rails, where
        // its pixels are not drawn plainly.
        hud_width = frame.width;
        hud_cover.assign(n, 0);
        std::fill(frame.pixels, frame.pixels + n, 0u);
        g.hud.draw_ingame(g);
        const std::vector<uint32_t> hud_over_black(frame.pixels, frame.pixels + n);
        std::fill(frame.pixels, frame.pixels + n, 0x00FFFFFFu);
        g.hud.draw_ingame(g);
        for (size_t i = 0; i < n; i++)
            hud_cover[i] = (hud_over_black[i] & 0xFFFFFF) != 0 || (frame.pixels[i] & 0xFFFFFF) != 0xFFFFFF;
    }

    static void colours(const sprite &s, std::set<uint32_t> &into) {
        for (int p = 0; p < s.phase_count; p++)
            for (uint32_t v : unpack(&s, p).px)
                if ((v >> 24) == 0) into.insert(v & 0xFFFFFF);
    }

    // The ship in one of its flying phases with its centre at (column, row), drawn plainly:
    // its opaque pixels are in the screenshot as they are (from screen row from_row down: the
    // top bar covers what lies above it), but for those under the in-play display, which must be
    // fewer than half of them.
    bool ship_at(const screenshot &shot, int column, int row, int from_row = 0) const {
        if (shot.width < 1) return false;
        const bool masked = shot.width == hud_width && hud_cover.size() == size_t(shot.width) * shot.height;
        for (const std::vector<ship_pixel> &pixels : ship) {
            bool same = true;
            size_t covered = 0;
            for (size_t k = 0; k < pixels.size() && same; k++) {
                const int x = column + pixels[k].dx, y = row + pixels[k].dy;
                if (y < from_row) continue;
                same = x >= 0 && y >= 0 && x < shot.width && y < shot.height;
                if (same && masked && hud_cover[size_t(y) * shot.width + x]) {
                    covered++;
                    continue;
                }
                same = same && shot.at(x, y) == pixels[k].rgb;
            }
            if (same && covered * 2 < pixels.size()) return true;
        }
        return false;
    }

    // The share of the ship's pixels (best of its flying phases) that stand in the screenshot as
    // they are with its centre at (column, row): those under the in-play display, or above screen
    // row from_row, are not counted, and 0 when they are half of them or more.
    double ship_share(const screenshot &shot, int column, int row, int from_row = 0) const {
        if (shot.width < 1) return 0;
        const bool masked = shot.width == hud_width && hud_cover.size() == size_t(shot.width) * shot.height;
        double best = 0;
        for (const std::vector<ship_pixel> &pixels : ship) {
            size_t covered = 0, counted = 0, same = 0;
            for (const ship_pixel &p : pixels) {
                const int x = column + p.dx, y = row + p.dy;
                if (y < from_row) continue;
                const bool inside = x >= 0 && y >= 0 && x < shot.width && y < shot.height;
                if (inside && masked && hud_cover[size_t(y) * shot.width + x]) {
                    covered++;
                    continue;
                }
                counted++;
                same += inside && shot.at(x, y) == p.rgb;
            }
            if (counted && covered * 2 < pixels.size()) best = std::max(best, double(same) / double(counted));
        }
        return best;
    }

    // Whether the ship stands at (column, row) though enemies flying over it, or the sparks of
    // their rams, hide some of it: at least 4 in 5 of its pixels are there as they are, and a
    // fifth fewer one pixel to either side, above or below (the drawn ship shows no flat runs that
    // would match one pixel off).
    bool ship_mostly_at(const screenshot &shot, int column, int row, int from_row = 0) const {
        const double here = ship_share(shot, column, row, from_row);
        if (here < 0.8) return false;
        const int around[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
        for (const auto &d : around)
            if (ship_share(shot, column + d[0], row + d[1], from_row) > here - 0.2) return false;
        return true;
    }

    // The row of the ship's centre when it stands (mostly) in that column, -1 when it does not;
    // and the column when it stands in that row. The edges are where the waves pass the ship
    // most, so these allow some of it hidden.
    int ship_row_in_column(const screenshot &shot, int column) const {
        for (int row = 0; row < shot.height; row++)
            if (ship_mostly_at(shot, column, row)) return row;
        return -1;
    }
    int ship_column_in_row(const screenshot &shot, int row, int from_row = 0) const {
        for (int column = 0; column < shot.width; column++)
            if (ship_mostly_at(shot, column, row, from_row)) return column;
        return -1;
    }

    // Of the background band (under the top bar, above the ship's start), the share of pixels
    // whose colour only the coast tiles have, and only the land tiles have.
    void terrain_shares(const screenshot &shot, double &coast_only, double &land_only) const {
        int c = 0, l = 0, n = 0;
        for (int y = 60; y < 400; y += 2)
            for (int x = 0; x < shot.width; x += 2) {
                const uint32_t v = shot.at(x, y);
                const bool in_coast = coast.count(v) != 0, in_land = land.count(v) != 0;
                c += in_coast && !in_land;
                l += in_land && !in_coast;
                n++;
            }
        coast_only = n ? double(c) / n : 0;
        land_only = n ? double(l) / n : 0;
    }
};

const demo_pictures &pictures() {
    static demo_pictures p;
    return p;
}

// The downward shift d (1..max) under which the band rows [top, bottom) of a reappear in b, d rows
// lower: the shift with the fewest differing pixels, when at most a third of them differ and fewer
// than half as many as with no shift; 0 otherwise (the terrain stood still). Pixels of moving
// things (enemies, their shots and shadows, explosions, of which the waves may bring many) are
// allowed to differ: under any other shift the terrain's own texture differs nearly everywhere.
int downward_shift(const screenshot &a, const screenshot &b, int top, int bottom, int max) {
    auto differing = [&](int d) {
        int differ = 0, n = 0;
        for (int y = top; y + d < bottom; y++)
            for (int x = 0; x < a.width; x += 3, n++) differ += a.at(x, y) != b.at(x, y + d);
        return n ? double(differ) / n : 1.0;
    };
    const double still = differing(0);
    int best = 0;
    double fewest = 1.0;
    for (int d = 1; d <= max; d++) {
        const double share = differing(d);
        if (share < fewest) fewest = share, best = d;
    }
    return best > 0 && fewest < 1.0 / 3 && fewest * 2 < still ? best : 0;
}

bool same_band(const screenshot &a, const screenshot &b, int top, int bottom) {
    for (int y = top; y < bottom; y++)
        for (int x = 0; x < a.width; x++)
            if (a.at(x, y) != b.at(x, y)) return false;
    return true;
}

class Play : public demo_play_test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(pictures().failure.empty()) << pictures().failure;
        demo_play_test::SetUp();
    }

    // Through the intro and the menu's first item ("NEW GAME") with Return, until the ship stands
    // at the start of the level (its centre its own height above the bottom edge), plainly drawn once its
    // invulnerability is over. Return fires only outside play, so holding it on is harmless.
    // The ship takes no damage (the SNOWDRIFT code) and the enemies hold their fire (PLUMBCOAST):
    // what is tested here is its flight, which the level's enemies must neither end nor hide
    // under the sparks of their hits.
    void new_game() {
        ASSERT_EQ(enter_code("snowdrift"), "");
        ASSERT_EQ(enter_code("plumbcoast"), "");
        bool started = false;
        hold_key_until(
            server.display(), "Return",
            [&] {
                started = pictures().ship_at(grab_window(display, window), 400, 600 - 72);
                return started;
            },
            patience_seconds);
        ASSERT_TRUE(started) << "the ship never stood at the start of level 1";
        EXPECT_TRUE(looks().cheat_shown(grab_window(display, window))) << "the codes are not in force";
    }

    // The window as it is now, kept as test-artifacts/play/NAME.png (when a check has failed).
    void keep_window(const std::string &name) {
        const std::string dir = QUVANE_ARTIFACT_DIR;
        EXPECT_EQ(std::system(("mkdir -p '" + dir + "'").c_str()), 0);
        EXPECT_TRUE(save_png(grab_window(display, window), dir + "/" + name + ".png")) << name;
    }

    // Points at (x, y) until the ship's centre stands at (to_x, to_y) (by default the same).
    bool steer_to(int x, int y, int to_x = -1, int to_y = -1) {
        if (to_x < 0) to_x = x, to_y = y;
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(patience_seconds);
        while (std::chrono::steady_clock::now() < deadline && process->running()) {
            if (!move_pointer(x, y)) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            if (pictures().ship_at(grab_window(display, window), to_x, to_y)) return true;
        }
        return false;
    }
};

} // namespace

TEST_F(Play, TheShipFliesWithThePointerAndTheKeysAndStaysOnScreen) {
    start({});
    new_game();
    const demo_pictures &d = pictures();

    // The pointer steers the ship: each tick it moves up to 20 pixels towards the pointer, which
    // is then put back on the ship, so pointing at a place again and again brings it there.
    // The level's enemies come in from its first seconds and one that touches the ship pushes it
    // back (it takes no damage), so each edge is checked on its own axis: the ship stands in the
    // edge's column (or row) wherever a push has left it along the edge.
    EXPECT_TRUE(steer_to(150, 300));
    // Pointed past the left edge, it stops with its left edge on the screen's.
    EXPECT_TRUE(steer_to(0, 300, 32, 300));
    for (int k = 0; k < 10; k++) ASSERT_TRUE(move_pointer(0, 300));
    EXPECT_TRUE(wait_for([&](const screenshot &s) { return d.ship_row_in_column(s, 32) >= 0; }, 5));

    // The right arrow carries it to the right edge, one column short of it, and no further.
    ASSERT_TRUE(steer_to(400, 300));
    bool at_right = false;
    hold_key_until(
        server.display(), "Right",
        [&] {
            at_right = d.ship_row_in_column(grab_window(display, window), 767) >= 0;
            return at_right;
        },
        patience_seconds);
    EXPECT_TRUE(at_right);
    if (!at_right) keep_window("not-at-the-right-edge");
    hold_key_until(
        server.display(), "Right", [] { return false; }, 0.5);
    EXPECT_TRUE(wait_for([&](const screenshot &s) { return d.ship_row_in_column(s, 767) >= 0; }, 5));
    // And the up arrow to the top: its top row on the screen's (the top bar covers the upper
    // half of it there).
    bool at_top = false;
    hold_key_until(
        server.display(), "Up",
        [&] {
            at_top = d.ship_column_in_row(grab_window(display, window), 36, 36) >= 0;
            return at_top;
        },
        patience_seconds);
    EXPECT_TRUE(at_top);
    if (!at_top) keep_window("not-at-the-top");

    // The terrain slides down under the ship: two frames a moment apart show the band below the
    // top bar moved down by a few whole pixels. The window takes a frame in several bands (one
    // image is more than one X request), so a screenshot can fall between two of them and show
    // the lower rows one frame on; another pair is taken then.
    ASSERT_TRUE(steer_to(400, 500));
    int shift = 0;
    for (int attempt = 0; attempt < 5 && !shift; attempt++) {
        const screenshot first = grab_window(display, window);
        ASSERT_TRUE(wait_for([&](const screenshot &s) { return !same_band(first, s, 60, 380); }));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        shift = downward_shift(first, grab_window(display, window), 60, 380, 120);
    }
    EXPECT_GT(shift, 0) << "the background did not move down";
    if (!shift) keep_window("background-still");
}

TEST_F(Play, LevelOneEndsIntoLevelTwo) {
    // Back to back ticks: level 1 is 4000 ticks long.
    start({"-benchmark"});
    new_game();
    const demo_pictures &d = pictures();
    double coast = 0, land = 0;
    d.terrain_shares(grab_window(display, window), coast, land);
    EXPECT_GT(coast, 0.5) << "level 1 is the coast";
    EXPECT_LT(land, 0.05);
    const bool level_two = wait_for(
        [&](const screenshot &s) {
            double c = 0, l = 0;
            d.terrain_shares(s, c, l);
            return l > 0.5 && c < 0.05;
        },
        3 * patience_seconds);
    d.terrain_shares(last, coast, land);
    EXPECT_TRUE(level_two) << "coast " << coast << ", land " << land;
    // A new level puts the ship back at its start.
    EXPECT_TRUE(wait_for([&](const screenshot &s) { return d.ship_at(s, 400, 600 - 72); }));
}
