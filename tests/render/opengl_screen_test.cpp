// The OpenGL renderer on Mesa under Xvfb, read back with glReadPixels and compared with what the
// software renderer draws for the same calls. The comparisons allow for what the OpenGL renderer
// does differently on purpose: the plain image lies one row higher and its tint is added at
// half strength one row lower, rotations are the software image mirrored across the direction's
// axis (about the corner of the centre pixel rather than its middle), and linear filtering
// blends neighbouring texels by up to half. Phases are smooth gradients so that filtering moves
// a value by a few steps at most, while an image misplaced by one pixel moves it by many.
#include <gtest/gtest.h>

#include "render/opengl_screen.h"
#include "render/scroll_layer.h"
#include "render/software_screen.h"
#include "tests/e2e/x_server.h"
#include "tests/render/image_fixtures.h"
#include "tests/support/gl_window.h" // after gtest: Xlib's macros would clash with its names

#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

TEST(GlVersion, UploadChoiceFromTheVersionText) {
    const struct {
        const char *version;
        int swap;
    } cases[] = {
        {"1.1.2", 1},
        {"1.1 Mesa", 1},
        {"1.10", 1},
        {"1.2", 0},
        {"1.3 ", 0},
        {"2.0", 0},
        {"4.5 (Compatibility Profile) Mesa 22.3.6", 0},
        {"1.2345678901234567890123456789", 0}, // longer than the copy: cut, still 1.2
        {"", 1},                               // no "." at all: the form every OpenGL takes
        {"OpenGL", 1},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(swap_rgba_for_version(c.version, 0), c.swap) << c.version;
        EXPECT_EQ(swap_rgba_for_version(c.version, 1), c.swap) << c.version;
    }
    EXPECT_EQ(swap_rgba_for_version(nullptr, 0), 0);
    EXPECT_EQ(swap_rgba_for_version(nullptr, 1), 1);
}

TEST(GlRotation, AnglesOfTheMainDirections) {
    EXPECT_FLOAT_EQ(rotation_degrees(1, 0), 90.0f);
    EXPECT_FLOAT_EQ(rotation_degrees(256, 0), 90.0f);
    EXPECT_FLOAT_EQ(rotation_degrees(0, 0), 90.0f);
    EXPECT_NEAR(rotation_degrees(0, 1), 359.96f, 0.01f); // 6.28 is not quite 2 pi
    EXPECT_NEAR(rotation_degrees(0, -1), 180.05f, 0.01f);
    EXPECT_NEAR(rotation_degrees(-1, 0), 270.09f, 0.01f);
    EXPECT_NEAR(rotation_degrees(1, 1), 404.98f, 0.01f); // 6.28 - pi/4, in steps of 180/3.14
}

// One Xvfb for every test of the program; each test opens its own GL window on it.
class GlEnvironment : public ::testing::Environment {
  public:
    void SetUp() override { started = server.start_xvfb(1024, 768, 24); }
    void TearDown() override { server.stop(); }
    static x_server server;
    static bool started;
};
x_server GlEnvironment::server;
bool GlEnvironment::started = false;
const auto *gl_environment = ::testing::AddGlobalTestEnvironment(new GlEnvironment);

uint32_t channel_of(uint32_t p, int k) {
    return (p >> (8 * k)) & 255;
}

struct frame_diff {
    int bad = 0, max = 0, first_x = -1, first_y = -1;
    uint32_t got = 0, want = 0;
};

// Pixels whose channels differ by more than tolerance, over the whole frame.
frame_diff compare(const std::vector<uint32_t> &got, const std::vector<uint32_t> &want, int W,
                   int tolerance) {
    frame_diff d;
    for (size_t i = 0; i < got.size(); ++i) {
        int worst = 0;
        for (int k = 0; k < 3; ++k) {
            const int delta = std::abs(int(channel_of(got[i], k)) - int(channel_of(want[i], k)));
            worst = delta > worst ? delta : worst;
        }
        d.max = worst > d.max ? worst : d.max;
        if (worst > tolerance && d.bad++ == 0) {
            d.first_x = int(i % W);
            d.first_y = int(i / W);
            d.got = got[i];
            d.want = want[i];
        }
    }
    return d;
}

std::string describe(const frame_diff &d) {
    std::ostringstream out;
    out << d.bad << " pixels off (largest channel difference " << d.max << ")";
    if (d.bad)
        out << ", first at " << d.first_x << "," << d.first_y << ": " << std::hex << d.got << " for "
            << d.want;
    return out.str();
}

// w x h phase of smooth gradients with one inverted alpha.
std::vector<uint32_t> gradient(int w, int h, uint32_t alpha) {
    std::vector<uint32_t> p(size_t(w) * h);
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i)
            p[size_t(j) * w + i] = alpha << 24 | uint32_t(40 + 6 * i) << 16 | uint32_t(200 - 5 * j) << 8 |
                                   uint32_t(90 + 3 * i + 3 * j);
    return p;
}

class GlScreen : public ::testing::Test {
  public:
    void open(int w, int h) {
        ASSERT_TRUE(GlEnvironment::started) << GlEnvironment::server.failure();
        ASSERT_TRUE(window.open(GlEnvironment::server.display(), w, h)) << window.failure();
        W = w;
        H = h;
        gl.reset(new opengl_screen);
        gl->init(W, H);
        ASSERT_TRUE(gl->context_found());
        sw.init(W, H);
    }
    void SetUp() override { saved_swap = swap_rgba_upload; }
    void TearDown() override {
        gl.reset(); // its textures go while the context is still current
        window.close();
        swap_rgba_upload = saved_swap;
    }
    // The same opaque ground on both.
    void ground(uint32_t rgb) {
        gl->fill_rect(0, 0, W, H, rgb & 0xFFFFFF);
        sw.fill_rect(0, 0, W, H, rgb & 0xFFFFFF);
    }
    std::vector<uint32_t> software_frame() const {
        std::vector<uint32_t> out(size_t(W) * H);
        for (size_t i = 0; i < out.size(); ++i) out[i] = sw.frame.pixels[i] & 0xFFFFFF;
        return out;
    }
    uint32_t &at(int x, int y) { return sw.frame.pixels[size_t(y) * W + x]; }

    gl_window window;
    std::unique_ptr<opengl_screen> gl;
    software_screen sw;
    int W = 0, H = 0;
    int saved_swap = 1;
};

TEST_F(GlScreen, RectanglesAndFadesMatchTheSoftwareRenderer) {
    open(160, 120);
    struct step {
        const char *what;
        std::function<void(screen &)> draw;
    } steps[] = {
        {"opaque, clipped on the left", [](screen &s) { s.fill_rect(-10, 5, 30, 3, 0x00C08040); }},
        {"opaque, clipped on the right and below",
         [](screen &s) { s.fill_rect(150, 110, 30, 30, 0x0020A0F0); }},
        {"odd sides are drawn whole", [](screen &s) { s.fill_rect(40, 40, 7, 5, 0x00FFFFFF); }},
        {"half transparent white", [](screen &s) { s.fill_rect(60, 20, 40, 30, 0x80FFFFFF); }},
        {"fully transparent still darkens a step",
         [](screen &s) { s.fill_rect(0, 60, 160, 20, 0xFF000000); }},
        {"fade 255 changes nothing", [](screen &s) { s.fade(255); }},
        {"fade 128 halves", [](screen &s) { s.fade(128); }},
        {"outside the frame", [](screen &s) { s.fill_rect(160, 0, 10, 10, 0x00FF0000); }},
        {"fade 0 is black", [](screen &s) { s.fade(0); }},
    };
    ground(0x304050);
    for (const step &s : steps) {
        SCOPED_TRACE(s.what);
        s.draw(*gl);
        s.draw(sw);
        const frame_diff d = compare(window.read_back(), software_frame(), W, 2);
        EXPECT_EQ(d.bad, 0) << describe(d);
    }
}

TEST_F(GlScreen, BeginFrameBlackensTheBottomTwoRowsOnly) {
    open(160, 120);
    ground(0x808080);
    gl->begin_frame();
    const std::vector<uint32_t> got = window.read_back();
    for (int y = H - 4; y < H; ++y)
        EXPECT_EQ(got[size_t(y) * W + 77], y >= H - 2 ? 0u : 0x808080u) << "row " << y;
}

// The upright operations, for an even and an odd phase, opaque and half transparent, clipped at
// the frame's edges too. Each row gives the software calls whose result OpenGL must match.
TEST_F(GlScreen, UprightSpritesMatchTheSoftwareRenderer) {
    open(160, 120);
    struct op_row {
        const char *what;
        std::function<void(screen &, const sprite *, int x, int y)> gl_draw;
        // The software drawing of the same, on the software screen of the fixture.
        std::function<void(GlScreen &, const sprite *, int x, int y, int w, int h)> model;
        bool opaque_only; // the OpenGL renderer fades a partly transparent phase differently
    };
    const op_row ops[] = {
        {"plain, one row higher",
         [](screen &s, const sprite *p, int x, int y) { s.draw_sprite(x, y, p, 0, 0); },
         [](GlScreen &f, const sprite *p, int x, int y, int, int) { f.sw.draw_sprite(x, y - 1, p, 0, 0); },
         false},
        {"shadow 128",
         [](screen &s, const sprite *p, int x, int y) { s.draw_sprite_shadow(x, y, p, 0, 128); },
         [](GlScreen &f, const sprite *p, int x, int y, int, int) {
             f.sw.draw_sprite_shadow(x, y, p, 0, 128);
         },
         false},
        {"shadow 0", [](screen &s, const sprite *p, int x, int y) { s.draw_sprite_shadow(x, y, p, 0, 0); },
         [](GlScreen &f, const sprite *p, int x, int y, int, int) { f.sw.draw_sprite_shadow(x, y, p, 0, 0); },
         false},
        {"translucent 0",
         [](screen &s, const sprite *p, int x, int y) { s.draw_sprite_translucent(x, y, p, 0, 0); },
         [](GlScreen &f, const sprite *p, int x, int y, int, int) {
             f.sw.draw_sprite_translucent(x, y, p, 0, 0);
         },
         false},
        {"translucent 100",
         [](screen &s, const sprite *p, int x, int y) { s.draw_sprite_translucent(x, y, p, 0, 100); },
         [](GlScreen &f, const sprite *p, int x, int y, int, int) {
             f.sw.draw_sprite_translucent(x, y, p, 0, 100);
         },
         true},
        {"partial 25 of alpha 150",
         [](screen &s, const sprite *p, int x, int y) { s.draw_sprite_partial(x, y, p, 0, 150, 25); },
         [](GlScreen &f, const sprite *p, int x, int y, int, int) {
             f.sw.draw_sprite_partial(x, y, p, 0, 150, 25);
         },
         true},
        {"partial 0",
         [](screen &s, const sprite *p, int x, int y) { s.draw_sprite_partial(x, y, p, 0, 150, 0); },
         [](GlScreen &f, const sprite *p, int x, int y, int, int) {
             f.sw.draw_sprite_partial(x, y, p, 0, 150, 0);
         },
         true},
        {"partial 100",
         [](screen &s, const sprite *p, int x, int y) { s.draw_sprite_partial(x, y, p, 0, 150, 100); },
         [](GlScreen &f, const sprite *p, int x, int y, int, int) {
             f.sw.draw_sprite_partial(x, y, p, 0, 150, 100);
         },
         true},
        {"tinted: the image one row higher, half the colour added one row lower",
         [](screen &s, const sprite *p, int x, int y) { s.draw_sprite_tinted(x, y, p, 0, 0x00C04020); },
         [](GlScreen &f, const sprite *p, int x, int y, int w, int h) {
             f.sw.draw_sprite(x, y - 1, p, 0, 0);
             const uint32_t a = p->phases[0].width ? uint32_t(unpacked(p->phases[0])[0] >> 24) : 0;
             const uint32_t through = 255 - (a + 128 > 255 ? 255 : a + 128);
             const uint32_t rgb = 0x00C04020;
             for (int j = 0; j < h; ++j)
                 for (int i = 0; i < w; ++i) {
                     if (x + i < 0 || x + i >= f.W || y + j < 0 || y + j >= f.H) continue;
                     uint32_t &d = f.at(x + i, y + j);
                     uint32_t out = 0;
                     for (int k = 0; k < 3; ++k) {
                         const uint32_t c = channel_of(d, k) + (channel_of(rgb, k) * through + 127) / 255;
                         out |= (c > 255 ? 255 : c) << (8 * k);
                     }
                     d = out;
                 }
         },
         false},
    };
    const struct {
        int w, h;
        uint32_t alpha;
    } phases[] = {{24, 16, 0x00}, {13, 9, 0x00}, {24, 16, 0x80}, {13, 9, 0x60}};
    const struct { int x, y; } places[] = {{30, 40}, {-5, 100}, {150, 113}, {70, -4}};
    for (const auto &ph : phases)
        for (const op_row &o : ops) {
            if (o.opaque_only && ph.alpha) continue;
            for (const auto &p : places) {
                SCOPED_TRACE(std::string(o.what) + ", phase " + std::to_string(ph.w) + "x" +
                             std::to_string(ph.h) + " alpha " + std::to_string(ph.alpha) + " at " +
                             std::to_string(p.x) + "," + std::to_string(p.y));
                sprite s;
                make_sprite(s, ph.w, ph.h, gradient(ph.w, ph.h, ph.alpha));
                ground(0x283848);
                o.gl_draw(*gl, &s, p.x, p.y);
                o.model(*this, &s, p.x, p.y, ph.w, ph.h);
                const frame_diff d = compare(window.read_back(), software_frame(), W, 5);
                EXPECT_EQ(d.bad, 0) << describe(d);
                gl->flush_textures(); // the next sprite may reuse this one's address
            }
        }
}

TEST_F(GlScreen, SubRowDrawingSlidesTheImageDown) {
    open(160, 120);
    const int w = 24, h = 16, x = 40, y = 30;
    const std::vector<uint32_t> pixels = gradient(w, h, 0);
    sprite s, top, bottom;
    make_sprite(s, w, h, pixels);
    make_sprite(top, w, 1, std::vector<uint32_t>(pixels.begin(), pixels.begin() + w));
    make_sprite(bottom, w, 1, std::vector<uint32_t>(pixels.end() - w, pixels.end()));
    for (int subpixel : {64, 128, 200}) {
        SCOPED_TRACE(subpixel);
        ground(0x102030);
        gl->draw_sprite(x, y, &s, 0, subpixel);
        // OpenGL's quad starts at row y - 1 + subpixel / 255: the software's sub-row drawing of the
        // same phase one row higher (h - 1 rows, y to y + h - 2), and one row more that the quad
        // covers: the phase's top row above them while the quad's top edge is above that row's
        // middle, else its bottom row below them.
        sw.draw_sprite(x, y - 1, &s, 0, subpixel);
        if (subpixel < 128)
            sw.draw_sprite(x, y - 1, &top, 0, 0);
        else
            sw.draw_sprite(x, y + h - 1, &bottom, 0, 0);
        const frame_diff d = compare(window.read_back(), software_frame(), W, 6);
        EXPECT_EQ(d.bad, 0) << describe(d);
    }
}

// Rotations: OpenGL turns the quad about the corner at (x, y); the software renderer samples
// about the centre pixel and mirrors across the direction's axis. map gives, for an OpenGL frame
// pixel, the software frame pixel that shows the same phase pixel.
TEST_F(GlScreen, RotatedSpritesAreTheSoftwareImageMirrored) {
    open(160, 120);
    const int w = 24, h = 16, x = 80, y = 60;
    struct direction {
        const char *what;
        int gl_dx, gl_dy, sw_dx, sw_dy;
        std::function<void(int &, int &)> map;
    } directions[] = {
        {"(0, 1): upright, mirrored left to right", 0, 1, 0, 256, [&](int &px, int &) { px = 2 * x - px; }},
        {"(1, 0): a quarter turn, transposed", 1, 0, 256, 0, [&](int &, int &py) { py = 2 * y - 1 - py; }},
        {"(0, -1): upside down", 0, -1, 0, -256,
         [&](int &px, int &py) {
             px = 2 * x - 1 - px;
             py = py + 1;
         }},
        {"(-1, 0)", -1, 0, -256, 0,
         [&](int &px, int &py) {
             px = px + 1;
             py = 2 * y - py;
         }},
        {"(0, 0) turns a quarter, as (1, 0)", 0, 0, 256, 0, [&](int &, int &py) { py = 2 * y - 1 - py; }},
    };
    struct op_row {
        const char *what;
        std::function<void(screen &, const sprite *, int dx, int dy)> draw;
        uint32_t alpha; // of the phase
    } ops[] = {
        {"rotated",
         [&](screen &s, const sprite *p, int dx, int dy) {
             s.draw_sprite_rotated(x, y, 0, 0, dx, dy, p, 0, 0);
         },
         0x00},
        {"rotated, half transparent",
         [&](screen &s, const sprite *p, int dx, int dy) {
             s.draw_sprite_rotated(x, y, 0, 0, dx, dy, p, 0, 0);
         },
         0x80},
        {"rotated translucent 100",
         [&](screen &s, const sprite *p, int dx, int dy) {
             s.draw_sprite_rotated_translucent(x, y, 0, 0, dx, dy, p, 0, 100, 0);
         },
         0x00},
        {"rotated shadow 100",
         [&](screen &s, const sprite *p, int dx, int dy) {
             s.draw_sprite_rotated_shadow(x, y, 0, 0, dx, dy, p, 0, 100);
         },
         0x00},
        {"rotated shadow 60 of alpha 0x40",
         [&](screen &s, const sprite *p, int dx, int dy) {
             s.draw_sprite_rotated_shadow(x, y, 0, 0, dx, dy, p, 0, 60);
         },
         0x40},
    };
    for (const op_row &o : ops)
        for (const direction &d : directions) {
            SCOPED_TRACE(std::string(o.what) + ", " + d.what);
            sprite s;
            make_sprite(s, w, h, gradient(w, h, o.alpha));
            ground(0x506070);
            o.draw(*gl, &s, d.gl_dx, d.gl_dy);
            o.draw(sw, &s, d.sw_dx, d.sw_dy);
            const std::vector<uint32_t> drawn = software_frame();
            std::vector<uint32_t> want(drawn.size(), 0x506070);
            for (int py = 0; py < H; ++py)
                for (int px = 0; px < W; ++px) {
                    int sx = px, sy = py;
                    d.map(sx, sy);
                    if (sx >= 0 && sx < W && sy >= 0 && sy < H)
                        want[size_t(py) * W + px] = drawn[size_t(sy) * W + sx];
                }
            const frame_diff diff = compare(window.read_back(), want, W, 5);
            EXPECT_EQ(diff.bad, 0) << describe(diff);
            gl->flush_textures();
        }
}

TEST_F(GlScreen, RotatedSubpixelMovesTheImageDown) {
    open(160, 120);
    const int w = 24, h = 16, x = 80, y = 60;
    sprite s;
    make_sprite(s, w, h, gradient(w, h, 0));
    for (int op = 0; op < 2; ++op) {
        SCOPED_TRACE(op ? "rotated translucent" : "rotated");
        ground(0x506070);
        // A whole row's subpixel: one row lower on both, the software's image also 255/256 as bright.
        if (op) {
            gl->draw_sprite_rotated_translucent(x, y, 0, 0, 0, 1, &s, 0, 0, 255);
            sw.draw_sprite_rotated_translucent(x, y, 0, 0, 0, 256, &s, 0, 0, 255);
        } else {
            gl->draw_sprite_rotated(x, y, 0, 0, 0, 1, &s, 0, 255);
            sw.draw_sprite_rotated(x, y, 0, 0, 0, 256, &s, 0, 255);
        }
        const std::vector<uint32_t> drawn = software_frame();
        std::vector<uint32_t> want(drawn.size());
        for (int py = 0; py < H; ++py)
            for (int px = 0; px < W; ++px) {
                const int sx = 2 * x - px;
                want[size_t(py) * W + px] = sx >= 0 && sx < W ? drawn[size_t(py) * W + sx] : 0x506070;
            }
        const frame_diff d = compare(window.read_back(), want, W, 5);
        EXPECT_EQ(d.bad, 0) << describe(d);
        // And the image did move: row y - h / 2 is ground now.
        EXPECT_EQ(window.read_back()[size_t(y - h / 2) * W + x], 0x506070u);
    }
}

// Filtering at the edge of an opaque area mixes in the colour of the transparent texels beside it:
// a white square on white must stay white all round, upright, translucent and turned.
TEST_F(GlScreen, SpriteEdgesShowNoFringe) {
    open(160, 120);
    std::vector<uint32_t> pixels(16 * 16, transparent_pixel);
    for (int y = 4; y < 12; ++y)
        for (int x = 4; x < 12; ++x) pixels[size_t(y) * 16 + x] = 0x00FFFFFF;
    sprite s;
    make_sprite(s, 16, 16, pixels);
    ground(0xFFFFFF);
    gl->draw_sprite(20, 20, &s, 0, 100);
    gl->draw_sprite_translucent(60, 20, &s, 0, 0);
    gl->draw_sprite_rotated(110, 40, 0, 0, 3, 2, &s, 0, 0);
    gl->draw_sprite_rotated_translucent(40, 80, 0, 0, -1, 5, &s, 0, 30, 70);
    gl->draw_sprite_partial(100, 80, &s, 0, 50, 50);
    const std::vector<uint32_t> got = window.read_back();
    int darker = 0;
    for (uint32_t p : got)
        if (channel_of(p, 0) < 253 || channel_of(p, 1) < 253 || channel_of(p, 2) < 253) ++darker;
    EXPECT_EQ(darker, 0);
}

// The swapped upload (OpenGL before 1.2) gives the same pictures as GL_BGRA.
TEST_F(GlScreen, SwappedUploadsDrawTheSameColours) {
    open(160, 120);
    sprite s;
    make_sprite(s, 24, 16, gradient(24, 16, 0));
    std::vector<uint32_t> frames[2];
    for (int swap = 0; swap < 2; ++swap) {
        swap_rgba_upload = swap;
        ground(0x203040);
        gl->draw_sprite(20, 20, &s, 0, 0);
        gl->draw_sprite_translucent(60, 20, &s, 0, 50);
        gl->draw_sprite_rotated(110, 40, 0, 0, 1, 0, &s, 0, 0);
        gl->draw_sprite_tinted(20, 70, &s, 0, 0x00406080);
        frames[swap] = window.read_back();
        gl->flush_textures();
    }
    EXPECT_EQ(frames[0], frames[1]);
    EXPECT_NE(frames[0][size_t(25) * W + 30], 0x203040u);
}

TEST_F(GlScreen, SpritesWithoutATextureAreSkipped) {
    open(160, 120);
    sprite a, b;
    make_sprite(a, 8, 8, gradient(8, 8, 0));
    make_sprite(b, 8, 8, gradient(8, 8, 0));
    gl->cache.resize(1, texture_cache_budget); // one entry: the second sprite finds none free
    ground(0x000000);
    gl->draw_sprite_shadow(10, 10, &a, 0, 200);
    gl->draw_sprite(10, 10, &a, 0, 0);
    gl->draw_sprite(40, 10, &b, 0, 0);
    gl->draw_sprite(70, 10, &a, 5, 0); // no such phase
    const std::vector<uint32_t> got = window.read_back();
    EXPECT_NE(got[size_t(12) * W + 12], 0u);
    EXPECT_EQ(got[size_t(12) * W + 42], 0u);
    EXPECT_EQ(got[size_t(12) * W + 72], 0u);
}

// The scroll layer's picture: a tall image whose row i shows at frame row i + p after p pixels of
// scrolling. Bands of it go up as the software strip would hand them; the software renderer
// draws the same window of rows from memory.
struct tall_picture {
    int W;
    uint32_t at(int i, int c) const {
        const uint32_t r = uint32_t(i * 7 + 1000) & 255, g = uint32_t(c * 3 + i) & 255,
                       b = uint32_t(i * i + 50) & 255;
        return r << 16 | g << 8 | b;
    }
    // n rows from row first, W words each.
    std::vector<uint32_t> rows(int first, int n) const {
        std::vector<uint32_t> out(size_t(W) * n);
        for (int j = 0; j < n; ++j)
            for (int c = 0; c < W; ++c) out[size_t(j) * W + c] = at(first + j, c);
        return out;
    }
};

class GlBackground : public GlScreen, public ::testing::WithParamInterface<std::pair<int, int>> {};

TEST_P(GlBackground, RingOfBandsMatchesTheSoftwareWindowAcrossBandBoundaries) {
    open(GetParam().first, GetParam().second);
    const int th = background_band_height(H);
    ASSERT_GE(th, 1);
    const tall_picture picture{W};
    // Six bands as the scroll layer uploads them on a new level: the lowest first.
    for (int k = background_ring_size - 1; k >= 0; --k) {
        const std::vector<uint32_t> band = picture.rows((k - 1) * th, th);
        gl->upload_background_rows(band.data(), W, th);
    }
    int uploaded = 0; // bands above the first screen handed over so far
    for (int p = 0; p <= 2 * th + 3; ++p) {
        if (p > 0 && p % th == 0) {
            const uint32_t oldest = gl->background_ring[background_ring_size - 1];
            ++uploaded;
            const std::vector<uint32_t> band = picture.rows(-(uploaded + 1) * th, th);
            gl->upload_background_rows(band.data(), W, th);
            EXPECT_EQ(gl->background_ring[0], oldest) << "the oldest texture takes the newest band";
        }
        const bool boundary = p % th == 0 || p % th == th - 1 || p % th == 1;
        if (!boundary && p % 17 != 0) continue;
        for (int fraction : {0, 100, 255}) {
            SCOPED_TRACE("position " + std::to_string(p) + " + " + std::to_string(fraction) + "/256");
            const int scroll = p << 8 | fraction;
            const std::vector<uint32_t> window_rows = picture.rows(-p, H + 1);
            sw.draw_background(window_rows.data(), scroll, 1);
            gl->draw_background(nullptr, scroll, 1);
            const frame_diff d = compare(window.read_back(), software_frame(), W, 2);
            EXPECT_EQ(d.bad, 0) << describe(d);
            if (d.bad) return;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, GlBackground,
                         ::testing::Values(std::make_pair(400, 300), std::make_pair(512, 384),
                                           std::make_pair(800, 600)));

// The real producer of the bands: a scroll layer each for the OpenGL and the software screen, the
// same level of tiles (rows -5 to 6, each tile its own colours), scrolled across two band
// boundaries at the game's scales.
struct scale_case {
    double scale;
    int W, H;
};

class GlScrollLayer : public GlScreen, public ::testing::WithParamInterface<scale_case> {};

TEST_P(GlScrollLayer, TheRingShowsWhatTheSoftwareStripShows) {
    const scale_case c = GetParam();
    open(c.W, c.H);
    const int T = int(128 * c.scale);
    ASSERT_EQ(background_band_height(H), T);
    sprite tiles;
    const int lowest = -5, highest = 6, columns = (W + T - 1) / T;
    ASSERT_EQ(tiles.allocate_phases((highest - lowest + 1) * columns), 1);
    std::vector<tile_entry> entries;
    for (int row = lowest; row <= highest; ++row)
        for (int column = 0; column < columns; ++column) {
            const int n = int(entries.size());
            std::vector<uint32_t> pixels(size_t(T) * T);
            for (int line = 0; line < T; ++line)
                for (int k = 0; k < T; ++k)
                    pixels[size_t(line) * T + k] =
                        uint32_t(n * 20 + 15) << 16 | uint32_t(k * 2) << 8 | uint32_t(line * 2);
            make_phase(tiles.phases[n], T, T, pixels);
            entries.push_back({column, row, 0, n});
        }
    tile_rows rows;
    rows.entries = entries.data();
    rows.number_count = int32_t(entries.size() * 4);
    sprite *list[] = {&tiles, nullptr};
    const scroll_source source{&rows, list};

    scroll_layer on_gl, on_sw;
    ASSERT_EQ(on_gl.init(*gl, T, c.scale), 1);
    ASSERT_EQ(on_sw.init(sw, T, c.scale), 1);
    on_gl.redraw_all(*gl, source);
    on_sw.redraw_all(sw, source);
    for (int frame = 0; (on_gl.position >> 8) <= 2 * T + 2; ++frame) {
        const int p = on_gl.position >> 8;
        if (frame % 23 == 0 || p % T == 0 || p % T == T - 1) {
            SCOPED_TRACE("position " + std::to_string(on_gl.position));
            on_gl.draw(*gl, 1);
            on_sw.draw(sw, 1);
            const frame_diff d = compare(window.read_back(), software_frame(), W, 2);
            EXPECT_EQ(d.bad, 0) << describe(d);
            if (d.bad) break;
        }
        on_gl.advance(*gl, source);
        on_sw.advance(sw, source);
    }
    rows.entries = nullptr;
}

INSTANTIATE_TEST_SUITE_P(Scales, GlScrollLayer,
                         ::testing::Values(scale_case{1.0, 800, 600}, scale_case{0.8, 640, 480},
                                           scale_case{0.64, 512, 384}, scale_case{0.5, 400, 300}));

TEST_F(GlScreen, SwappedBandUploadsLeaveTheCallersRowsAlone) {
    open(400, 300);
    swap_rgba_upload = 1;
    const int th = background_band_height(H);
    const tall_picture picture{W};
    std::vector<uint32_t> bands[background_ring_size];
    for (int k = background_ring_size - 1; k >= 0; --k) {
        bands[k] = picture.rows((k - 1) * th, th);
        const std::vector<uint32_t> before = bands[k];
        gl->upload_background_rows(bands[k].data(), W, th);
        EXPECT_EQ(bands[k], before);
    }
    const std::vector<uint32_t> window_rows = picture.rows(0, H + 1);
    sw.draw_background(window_rows.data(), 0 << 8 | 77, 1);
    gl->draw_background(nullptr, 0 << 8 | 77, 1);
    const frame_diff d = compare(window.read_back(), software_frame(), W, 2);
    EXPECT_EQ(d.bad, 0) << describe(d);
}

TEST_F(GlScreen, RingStartsBlackAndBandSizesFollowTheFrame) {
    EXPECT_EQ(background_band_height(600), 128);
    EXPECT_EQ(background_band_height(480), 102);
    EXPECT_EQ(background_band_height(384), 81);
    EXPECT_EQ(background_band_height(300), 64);
    open(400, 300);
    ground(0xFFFFFF);
    gl->draw_background(nullptr, 5 << 8, 1);
    const std::vector<uint32_t> got = window.read_back();
    EXPECT_EQ(got[0], 0u);
    EXPECT_EQ(got[size_t(150) * W + 200], 0u);
    GLint height = 0;
    glBindTexture(GL_TEXTURE_2D, gl->background_ring[0]);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    EXPECT_EQ(height, 64);
}

TEST_F(GlScreen, WithoutACurrentContextNothingIsDrawnOrAsked) {
    open(160, 120);
    glXMakeCurrent(window.display, None, nullptr);
    opengl_screen orphan;
    orphan.init(160, 120);
    EXPECT_FALSE(orphan.context_found());
    EXPECT_EQ(orphan.frame.width, 160);
    sprite s;
    make_sprite(s, 4, 4, gradient(4, 4, 0));
    orphan.begin_frame();
    orphan.draw_sprite(0, 0, &s, 0, 0);
    orphan.fill_rect(0, 0, 10, 10, 0);
    orphan.draw_background(nullptr, 0, 1);
    EXPECT_EQ(orphan.cache.used_bytes, 0);
    glXMakeCurrent(window.display, window.window, window.context);
}

} // namespace
