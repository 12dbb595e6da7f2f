// The in-play display never hides the player's ship: wherever the ship can fly, at least 60 % of
// its pixels show in the frame, at 800 x 600 and at 400 x 300.
//
// The measure: the demo pack is loaded and a game started; for each place on a grid over the area
// the ship can reach (every few pixels, its edges and corners included) and each of the ship's
// flying phases (level flight, full bank left and right), the play frame is drawn twice by the
// software renderer with the ship (and the weapon pod it carries) painted once pure white and once
// pure black, the same alpha as its own. Everything drawn before the ship is the same in both
// frames, so at each pixel the difference of the two frames is the share of the ship's colour
// that reaches the screen. The same two drawings onto an empty frame give the ship's own pixels
// (those at least half opaque) and its own share at each. A ship pixel shows when at least half
// of its own share reaches the frame: what is drawn over it (the display's pieces, gauges, icons,
// texts) lets through half of it or more. The worst place's frame and the bottom corners' are
// kept in test-artifacts/hud-ship of the build folder.
#include "game/game.h"
#include "game/player.h"
#include "game/sprite.h"
#include "render/software_screen.h"
#include "tests/data/demo_screens.h"
#include "tests/e2e/reference_game.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

const std::string artifact_dir = QUVANE_ARTIFACT_DIR;
constexpr double least_shown = 0.60;

// The software renderer painting some sprites in one flat colour: white (a saturating tint) or
// black (a shadow of level 0), keeping their alpha.
enum class paint { as_drawn, white, black };

class key_screen : public software_screen {
  public:
    std::vector<const sprite *> keyed;
    paint key = paint::as_drawn;

    void draw_sprite(int x, int y, const sprite *s, int phase, int subpixel) override {
        if (key == paint::as_drawn || std::find(keyed.begin(), keyed.end(), s) == keyed.end())
            return software_screen::draw_sprite(x, y, s, phase, subpixel);
        if (key == paint::white)
            software_screen::draw_sprite_tinted(x, y, s, phase, 0xFFFFFF);
        else
            software_screen::draw_sprite_shadow(x, y, s, phase, 0);
    }
};

// The share (0..255) of a colour that reaches a pixel, from the pixel with the colour painted
// white and painted black: the mean of the channels' differences.
int share_at(uint32_t white, uint32_t black) {
    int sum = 0;
    for (int shift : {0, 8, 16}) sum += int((white >> shift) & 255) - int((black >> shift) & 255);
    return std::max(0, sum / 3);
}

// A pixel of the ship, at an offset from its centre, and the share of its colour it inks alone.
struct ship_pixel {
    int dx, dy, own;
};

struct place_figure {
    int column = 0, row = 0, phase = 0;
    int ship_pixels = 0, shown = 0;
    double share() const { return ship_pixels ? double(shown) / ship_pixels : 0; }
};

class HudShip : public ::testing::TestWithParam<double> {};

TEST_P(HudShip, AtLeastSixtyPercentOfTheShipShowsEverywhereItFlies) {
    reference_game ref(GetParam());
    ASSERT_TRUE(ref.ok);
    game &g = ref.g;
    const int W = ref.width(), H = ref.height();
    key_screen *drawn = swap_in_screen<key_screen>(g);
    ASSERT_TRUE(into_play(g));
    player &p = g.player;
    ASSERT_GT(p.lives, 0);
    const sprite *ship = g.sprites[p.anim.sprite];
    ASSERT_NE(ship, nullptr);
    drawn->keyed.push_back(ship);
    for (int i = 0; g.sprites[i]; ++i) // the weapon pods ride on the hull: part of the ship
        if (std::string(g.sprites[i]->name) == "weapon_pods") drawn->keyed.push_back(g.sprites[i]);

    // A still scene: no enemies, shots or particles over the ship, no invulnerability flicker,
    // no shield bubble, the game not paused.
    g.clear_world();
    p.invulnerable = 0;
    p.shield = 0;
    g.message_timer = 0;
    g.transition.fade_state = fade_steady;

    // The reachable area: where the engine keeps the ship when pushed past each edge.
    auto clamp_at = [&](int c, int r) {
        p.x = c * 256;
        p.y = g.scroll_position - r * 256;
        p.clamp_to_screen(g);
        return std::make_pair(p.x >> 8, (g.scroll_position - p.y) >> 8);
    };
    const auto [c0, r0] = clamp_at(-1000, -1000);
    const auto [c1, r1] = clamp_at(W + 1000, H + 1000);
    ASSERT_LT(c0, c1);
    ASSERT_LT(r0, r1);
    const int step = std::max(2, int(8 * GetParam()));
    auto grid = [step](int from, int to) {
        std::vector<int> out;
        for (int v = from; v < to; v += step) out.push_back(v);
        out.push_back(to);
        return out;
    };

    // The ship's own pixels in each phase: drawn alone at the frame's centre.
    auto place = [&](int c, int r) {
        p.x = c * 256;
        p.y = g.scroll_position - r * 256;
    };
    key_screen alone;
    alone.keyed = drawn->keyed;
    alone.init(W, H);
    auto own_pixels = [&](int phase) {
        p.anim.phase = phase;
        place(W / 2, H / 2);
        screen *played = g.current_screen;
        g.current_screen = &alone;
        std::vector<uint32_t> painted[2];
        for (int k = 0; k < 2; ++k) {
            alone.key = k == 0 ? paint::white : paint::black;
            alone.fill_rect(0, 0, W, H, 0x808080);
            p.draw(g, g.scroll_position);
            painted[k].assign(alone.frame.pixels, alone.frame.pixels + size_t(W) * H);
        }
        g.current_screen = played;
        std::vector<ship_pixel> out;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const size_t i = size_t(y) * W + x;
                const int own = share_at(painted[0][i], painted[1][i]);
                if (own >= 128) out.push_back({x - W / 2, y - H / 2, own});
            }
        return out;
    };

    place_figure worst;
    worst.ship_pixels = 1;
    worst.shown = 1;
    int places = 0;
    std::vector<uint32_t> white(size_t(W) * H);
    for (int phase : {0, 4, 6}) {
        const std::vector<ship_pixel> pixels = own_pixels(phase);
        ASSERT_FALSE(pixels.empty());
        for (int r : grid(r0, r1))
            for (int c : grid(c0, c1)) {
                p.anim.phase = phase;
                place(c, r);
                drawn->key = paint::white;
                g.render_frame();
                std::copy(drawn->frame.pixels, drawn->frame.pixels + white.size(), white.begin());
                drawn->key = paint::black;
                g.render_frame();
                place_figure f{c, r, phase, int(pixels.size()), 0};
                for (const ship_pixel &s : pixels) {
                    const int x = c + s.dx, y = r + s.dy;
                    ASSERT_TRUE(x >= 0 && x < W && y >= 0 && y < H) << "the ship leaves the frame";
                    const size_t i = size_t(y) * W + x;
                    if (2 * share_at(white[i], drawn->frame.pixels[i]) >= s.own) ++f.shown;
                }
                ++places;
                if (f.share() < worst.share()) worst = f;
            }
    }
    drawn->key = paint::as_drawn;
    std::printf("%dx%d: %d places, worst %.1f %% of the ship shows (phase %d at column %d, row %d: %d of "
                "%d pixels)\n",
                W, H, places, 100 * worst.share(), worst.phase, worst.column, worst.row, worst.shown,
                worst.ship_pixels);
    EXPECT_GE(worst.share(), least_shown)
        << "at column " << worst.column << ", row " << worst.row << " (phase " << worst.phase << ") only "
        << worst.shown << " of the ship's " << worst.ship_pixels << " pixels show";

    // The worst place as the player sees it.
    std::filesystem::create_directories(artifact_dir);
    p.anim.phase = worst.phase;
    place(worst.column, worst.row);
    g.render_frame();
    save_frame(drawn->frame, artifact_dir + "/worst-" + std::to_string(W) + "x" + std::to_string(H) + ".png");
    // And in the bottom corners, where the ship flies into the display's lowest parts.
    p.anim.phase = 0;
    for (const auto &[name, c] : {std::make_pair("left", c0), std::make_pair("right", c1)}) {
        place(c, r1);
        g.render_frame();
        save_frame(drawn->frame, artifact_dir + "/corner-bottom-" + name + "-" + std::to_string(W) + "x" +
                                     std::to_string(H) + ".png");
    }
}

INSTANTIATE_TEST_SUITE_P(Resolutions, HudShip, ::testing::Values(1.0, 0.5), [](const auto &info) {
    return info.param == 1.0 ? std::string("At800x600") : std::string("At400x300");
});

} // namespace
