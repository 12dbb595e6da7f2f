// What the demo looks like at each stage of a game, read from the built packs, for the tests
// that play it through the real program (Linux or Windows): each stage is recognised from the
// pack's own pictures. A picture drawn at a known place must show its opaque pixels there, and
// things that move (the ship, its shots, the terrain, a boss) are counted by the colours that only
// they have among all the pack's sprites. The same detectors serve the software renderer's frames
// and OpenGL's: a picture counts as shown within the few rows and the small colour differences
// that OpenGL's placement, linear filtering and blending make, and a group's own colours stay
// exact where OpenGL draws without filtering (the terrain) and in the flat parts of its sprites,
// so the thresholds ask for a share of them that OpenGL keeps while other screens stay far below.
#pragma once

#include "game/sprite.h"
#include "tests/e2e/program_run.h"

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

// The game's screen in the play-throughs (resolution 800x600 in config.txt).
constexpr int demo_screen_w = 800, demo_screen_h = 600;

// One phase's pixels, 0xAARRGGBB with the inverted alpha (0 opaque); empty for a phase the
// sprite does not have.
struct picture {
    int w = 0, h = 0;
    std::vector<uint32_t> px;
    bool opaque(size_t i) const { return (px[i] >> 24) == 0; }
    // Opaque, or so nearly that what lies under it hardly shows.
    bool solid(size_t i) const { return (px[i] >> 24) <= 0x20; }

    // Per pixel, the lowest and the highest value of each channel among it and its eight
    // neighbours that are not wholly transparent (0x00RRGGBB): what linear filtering can make of
    // the pixel. Empty until find_ranges.
    std::vector<uint32_t> low, high;
    void find_ranges();
};

picture unpack(const sprite *s, int phase);

// The share of the picture's solid pixels that the screenshot shows with the picture's top-left
// corner at (left, top), or up to two rows higher, where OpenGL may put a plain image; pixels
// outside the screenshot count as not shown. A pixel counts as shown when each channel lies within
// the range of the picture's neighbourhood there, widened by a small tolerance (and for a pixel not
// wholly opaque by what may show through it): that takes in OpenGL's linear filtering and blending,
// while other pictures and other places stay far apart. Pictures without ranges get them here
// (slowly: the stage pictures of demo_looks have theirs).
double shown_at(const screenshot &shot, const picture &p, int left, int top);

// Whether the picture stands somewhere on the screenshot with (nearly) all its solid pixels
// shown as above (for small things whose colours other pictures share, such as a shot's
// white-hot core).
bool shown_anywhere(const screenshot &shot, const picture &p);

// The colours that a group of sprites has and no other sprite of the pack has: a pixel of one of
// them on the screen can only be that group's.
struct signature {
    std::set<uint32_t> colours;
    size_t per_picture = 0; // pixels of such colours in the group's first phase
    // Whether a pixel counts only beside another of the group's colours (one of its eight
    // neighbours): through OpenGL, filtering and blending now and then make a lone pixel of such
    // a colour out of other sprites' colours, while the group's own sprites show them side by side.
    bool in_pairs = false;
    size_t count(const screenshot &shot, int top = 0, int bottom = demo_screen_h) const;
    // The most pixels that count in any window_w x window_h place of the screenshot, and that
    // place's top-left corner into left, top when they are given (the first such place).
    size_t densest(const screenshot &shot, int window_w, int window_h, int *left = nullptr,
                   int *top = nullptr) const;

  private:
    // 1 for each pixel of rows top to bottom that counts (its colour the group's, and paired when
    // in_pairs), row by row.
    std::vector<uint8_t> counted(const screenshot &shot, int top, int bottom) const;
};

// Everything a test knows of the demo: the pictures of each stage, read from base.pak and
// demo.pak of the dist folder (dist_path). failure is empty when they were read.
struct demo_looks {
    std::string failure;
    picture loader_logo, menu_wallpaper, victory_wallpaper, main_logo, code_box, cheat, panel, shot;
    picture progress_bar;
    int main_logo_x = 24, main_logo_y = 20;
    int progress_h = 0;
    signature ship, coast, land, base, boss, enemies, explosions;
    // The bonuses that are not mines (a bonus type of kind death): the phases their types show,
    // whose colours no mine phase and no other sprite has.
    signature bonuses;
    int boss_w = 0, boss_h = 0;   // the size of the boss's first picture
    int bonus_w = 0, bonus_h = 0; // the size of a bonus's first phase
    bool has_boss = false, has_enemies = false;

    demo_looks();

    bool loading(const screenshot &s) const;
    bool menu(const screenshot &s) const;
    bool code_entry(const screenshot &s) const;
    bool cheat_shown(const screenshot &s) const;
    bool victory(const screenshot &s) const;

    // The terrain under the top bar: the share of the band's pixels in a tile set's own colours.
    static double share(const screenshot &s, const signature &tiles);
    bool ship_seen(const screenshot &s) const;
    bool shots_seen(const screenshot &s) const;
    // The boss in the picture of play (not in a fade, whose darkened terrain may take its colours).
    bool boss_seen(const screenshot &s) const;
    bool enemies_seen(const screenshot &s) const;
    // Pixels of the explosions' own colours: a burst of fire on the screen.
    bool explosions_seen(const screenshot &s) const;
    // A bonus that is not a mine in the picture of play: the centre of the place the size of a
    // bonus that shows most of their colours, into x, y; false when no place shows a third of a
    // bonus's own.
    bool bonus_seen(const screenshot &s, int &x, int &y) const;

    // The bottom-left panel as it is drawn in play: not a fade, not another screen.
    bool panel_shown(const screenshot &s) const;
    // The level's progress in percent from the bar in the bottom-left panel: the bar is drawn
    // whole, its lowest rows (the level's share flown) as the picture and those above translucent,
    // so the progress is the share of its rows that show the picture (within the
    // differences shown_at allows).
    int progress(const screenshot &s) const;
};

// The demo's looks, read once (on first use, so after a test has set the dist folder).
const demo_looks &looks();
