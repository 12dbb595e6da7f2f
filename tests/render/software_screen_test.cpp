// The software renderer: pixel rules of every sprite operation on tiny phases, a clipping
// sweep against the plain reference blitter with guard words around the frame, the rotated
// orientations, and the whole-frame operations.
#include "render/software_screen.h"
#include "tests/render/image_fixtures.h"
#include "tests/render/reference_blitter.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

using reference::op;

// Calls the renderer's operation for op with the reference's arguments.
void draw_fast(software_screen &scr, op o, const sprite &s, int phase, const reference::args &a) {
    // plain and subrow share draw_sprite and differ in its last argument, 0 or the sub-pixel part.
    // An operation without a case here would draw nothing, and the comparison with the reference
    // would then fail.
    switch (o) {
    case reference::plain:
        scr.draw_sprite(a.x, a.y, &s, phase, 0);
        break;
    case reference::tinted:
        scr.draw_sprite_tinted(a.x, a.y, &s, phase, a.rgb);
        break;
    case reference::shadow:
        scr.draw_sprite_shadow(a.x, a.y, &s, phase, a.level);
        break;
    case reference::translucent:
        scr.draw_sprite_translucent(a.x, a.y, &s, phase, a.alpha);
        break;
    case reference::partial:
        // Alpha goes before percent here; both are ints, so a swap would compile without
        // complaint.
        scr.draw_sprite_partial(a.x, a.y, &s, phase, a.alpha, a.percent);
        break;
    case reference::subrow:
        scr.draw_sprite(a.x, a.y, &s, phase, a.subpixel);
        break;
    case reference::rotated:
        scr.draw_sprite_rotated(a.x, a.y, a.ox, a.oy, a.dx, a.dy, &s, phase, a.subpixel);
        break;
    case reference::rotated_translucent:
        scr.draw_sprite_rotated_translucent(a.x, a.y, a.ox, a.oy, a.dx, a.dy, &s, phase, a.alpha, a.subpixel);
        break;
    case reference::rotated_shadow:
        // The offsets are passed although the reference ignores them for this operation, so a
        // renderer that applied them would differ from it in the sweep, where some arguments have
        // a non-zero ox or oy.
        scr.draw_sprite_rotated_shadow(a.x, a.y, a.ox, a.oy, a.dx, a.dy, &s, phase, a.level);
        break;
    }
}

const char *op_name(op o) {
    // Indexed by the enumerator's value, so the names must stay in the order of reference::op and
    // a new operation needs an entry at the same position.
    static const char *names[] = {"plain",         "tinted", "shadow",  "translucent",
                                  "partial",       "subrow", "rotated", "rotated_translucent",
                                  "rotated_shadow"};
    return names[o];
}

reference::args at(int x, int y) {
    reference::args a;
    a.x = x;
    a.y = y;
    return a;
}

// One hand-worked case: src fills the whole phase and dst the whole frame before drawing, and
// expect is the word at (px, py) afterwards, top byte included.
struct rule_row {
    const char *what;
    op o;
    uint32_t src, dst;
    reference::args a;
    int px, py; // the frame pixel to check
    uint32_t expect;
};

// Upright rules draw a 1x1 phase at (1, 1) of a 3x3 frame; the sub-row rule a 1x2 phase at
// (1, 0), whose one drawn row lands on frame row 1; rotated rules a uniform 2x2 phase centred at
// (1, 1) with heading (0, -256), which samples its bottom row into frame row 1.
std::vector<rule_row> rule_rows() {
    // The arguments come in by value, so up and rot stay unchanged between rows. The field numbers
    // are 0 for level, 1 for alpha, 2 for subpixel and 3 for rgb; another number would change
    // nothing.
    auto with = [](reference::args a, int field, int value) {
        if (field == 0) a.level = value;
        if (field == 1) a.alpha = value;
        if (field == 2) a.subpixel = value;
        if (field == 3) a.rgb = uint32_t(value);
        return a;
    };
    const reference::args up = at(1, 1), rot = [] {
        reference::args r = at(1, 1);
        r.dy = -256;
        return r;
    }();
    // The expected words come from the rules by hand. For the half transparent tint, red 200 + 64
    // clamps to 255 and then (255 * 127 + 100 * 128) >> 8 = 176 = 0xB0; green 16 gives (16 * 127 +
    // 100 * 128) >> 8 = 57 = 0x39.
    return {
        {"plain opaque copies the word", reference::plain, 0x00123456, 0x77ABCDEF, up, 1, 1, 0x00123456},
        {"plain 0x80: (200*127 + 100*128) >> 8 = 149", reference::plain, 0x80C8C8C8, 0x00646464, up, 1, 1,
         0x00959595},
        {"plain 0xFE stays drawn, almost invisibly", reference::plain, 0xFEFFFFFF, 0x00000000, up, 1, 1,
         0x00000000},
        {"plain 0xFE over white", reference::plain, 0xFE000000, 0x00FFFFFF, up, 1, 1, 0x00FDFDFD},
        {"tinted red 64 saturates red 200", reference::tinted, 0x00C81020, 0x00000000, with(up, 3, 0x400000),
         1, 1, 0x00FF1020},
        {"tinted ignores rgb's top byte", reference::tinted, 0x00010203, 0, with(up, 3, int(0x7F010101)), 1,
         1, 0x00020304},
        {"tinted half transparent blends", reference::tinted, 0x80C81020, 0x00646464, with(up, 3, 0x400000),
         1, 1, 0x00B03941},
        {"shadow 128 halves under opaque", reference::shadow, 0x00FFFFFF, 0x11C8C8C8, with(up, 0, 128), 1, 1,
         0x00646464},
        {"shadow 255 leaves the frame", reference::shadow, 0x00FFFFFF, 0x11C8C8C8, with(up, 0, 255), 1, 1,
         0x11C8C8C8},
        {"shadow adds the pixel's alpha", reference::shadow, 0x80000000, 0x00C8C8C8, with(up, 0, 100), 1, 1,
         0x00B2B2B2},
        {"shadow 0 gives black", reference::shadow, 0x00FFFFFF, 0x00C8C8C8, up, 1, 1, 0x00000000},
        {"translucent alpha 0 opaque copies", reference::translucent, 0x00123456, 0x44FFFFFF, up, 1, 1,
         0x00123456},
        {"translucent mixes the top byte", reference::translucent, 0x80C8C8C8, 0x40646464, up, 1, 1,
         0x5F959595},
        {"translucent alpha 100", reference::translucent, 0x00C8C8C8, 0x00646464, with(up, 1, 100), 1, 1,
         0x00A0A0A0},
        {"translucent alpha 255 draws nothing", reference::translucent, 0x00C8C8C8, 0x00646464,
         with(up, 1, 255), 1, 1, 0x00646464},
        {"translucent t reaching 255", reference::translucent, 0x9BC8C8C8, 0x00646464, with(up, 1, 100), 1, 1,
         0x00646464},
        {"sub-row of two transparent samples", reference::subrow, 0xFF000000, 0x00C8C8C8,
         with(at(1, 0), 2, 1), 1, 1, 0xFEC6C6C6},
        {"sub-row of two opaque samples", reference::subrow, 0x00C8C8C8, 0x00000000, with(at(1, 0), 2, 128),
         1, 1, 0x00C7C7C7},
        {"rotated opaque copies", reference::rotated, 0x00123456, 0x55FFFFFF, rot, 1, 1, 0x00123456},
        {"rotated transparent sample darkens", reference::rotated, 0xFF000000, 0x55C8C8C8, rot, 1, 1,
         0x00C7C7C7},
        {"rotated 0x80 blends", reference::rotated, 0x80C8C8C8, 0x00646464, rot, 1, 1, 0x00959595},
        {"rotated translucent alpha 100", reference::rotated_translucent, 0x00C8C8C8, 0x00646464,
         with(rot, 1, 100), 1, 1, 0x00A0A0A0},
        {"rotated translucent t 255 draws nothing", reference::rotated_translucent, 0xFF000000, 0x00646464,
         rot, 1, 1, 0x00646464},
        {"rotated shadow keeps the top byte", reference::rotated_shadow, 0x00FFFFFF, 0x33C8C8C8,
         with(rot, 0, 128), 1, 1, 0x33646464},
        {"rotated shadow 255 draws nothing", reference::rotated_shadow, 0x00FFFFFF, 0x33C8C8C8,
         with(rot, 0, 255), 1, 1, 0x33C8C8C8},
    };
}

// Checks each rule twice: one pixel against the hand-worked word, then the whole block against the
// reference. The first ties both blitters to fixed numbers, so an error they shared would still
// show; the second catches writes to other pixels.
TEST(SpriteRules, OneRowPerOperation) {
    for (const rule_row &r : rule_rows()) {
        SCOPED_TRACE(r.what);
        sprite s;
        if (r.o == reference::subrow)
            make_sprite(s, 1, 2, {r.src, r.src});
        else if (r.o >= reference::rotated)
            make_sprite(s, 2, 2, {r.src, r.src, r.src, r.src});
        else
            make_sprite(s, 1, 1, {r.src});
        guarded_frame gf(3, 3, r.dst);
        software_screen scr;
        // The screen draws into the guarded block instead of a frame of its own, so gf must
        // outlive the drawing calls.
        scr.frame.wrap(gf.pixels(), 3, 3);
        draw_fast(scr, r.o, s, 0, r.a);
        EXPECT_EQ(gf.pixels()[r.py * 3 + r.px], r.expect) << std::hex << gf.pixels()[r.py * 3 + r.px];
        // the reference agrees on the whole frame
        guarded_frame rf(3, 3, r.dst);
        reference::target t{3, 3, rf.pixels()};
        reference::draw(r.o, t,
                        reference::image{s.phases[0].width, s.phases[0].height, unpacked(s.phases[0])}, r.a);
        EXPECT_EQ(gf.block, rf.block);
    }
}

TEST(SpriteRules, PartialDrawsTheLowestRowsAsTheImage) {
    struct row {
        int percent;
        int first_plain;
    };
    // first_plain is 20 - 20 * percent / 100 after percent is clamped to 0..100, so 150 acts as
    // 100 and gives 0, while -5 acts as 0 and gives 20, meaning no plain row.
    const row rows[] = {{25, 15}, {0, 20}, {100, 0}, {150, 0}, {-5, 20}, {50, 10}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.percent);
        sprite s;
        make_sprite(s, 1, 20, std::vector<uint32_t>(20, 0x00C8C8C8));
        guarded_frame gf(1, 20, 0x00646464);
        software_screen scr;
        scr.frame.wrap(gf.pixels(), 1, 20);
        // Alpha 100 over grey 100 gives (200 * 155 + 100 * 100) >> 8 = 160 = 0xA0 in the faded
        // rows; the plain rows are opaque and copy 0xC8 exactly.
        scr.draw_sprite_partial(0, 0, &s, 0, 100, r.percent);
        for (int y = 0; y < 20; y++)
            EXPECT_EQ(gf.pixels()[y], y >= r.first_plain ? 0x00C8C8C8u : 0x00A0A0A0u) << y;
    }
}

// A 3 x 2 phase with six distinct colours, centred at (4, 4) of a 9 x 9 frame.
TEST(SpriteRules, RotatedHeadingsMirrorAndTranspose) {
    // The top bytes are 0, so a drawn pixel is an exact copy and its value tells which phase pixel
    // it came from.
    const uint32_t px[6] = {0x000001, 0x000002, 0x000003, 0x000004, 0x000005, 0x000006};
    struct heading {
        int dx, dy;
        // frame position of phase pixel (c, r) relative to the centre, for cw = 1, ch = 1
        int (*fx)(int c, int r);
        int (*fy)(int c, int r);
    };
    // The functions invert the sampling formulas. For (256, 0) the sampled column is 1 + j and the
    // row 1 + i, so phase pixel (c, r) lands at i = r - 1, j = c - 1. For (0, 256) the column is 1
    // - i, hence i = 1 - c.
    const heading headings[] = {
        {0, 256, [](int c, int) { return 1 - c; },
         [](int, int r) { return r - 1; }}, // mirrored left to right
        {0, -256, [](int c, int) { return c - 1; },
         [](int, int r) { return 1 - r; }}, // mirrored top to bottom
        {256, 0, [](int, int r) { return r - 1; }, [](int c, int) { return c - 1; }}, // transposed
        {0, 0, [](int c, int) { return c - 1; }, [](int, int r) { return 1 - r; }},   // as (0, -256)
    };
    for (const heading &h : headings) {
        SCOPED_TRACE(std::to_string(h.dx) + "," + std::to_string(h.dy));
        // With alpha 0 the translucent operation also copies opaque pixels, so both can share one
        // expected picture. The shadow operation is left out because it never shows phase colours.
        for (op o : {reference::rotated, reference::rotated_translucent}) {
            sprite s;
            make_sprite(s, 3, 2, std::vector<uint32_t>(px, px + 6));
            guarded_frame gf(9, 9, 0x00FFFFFF);
            software_screen scr;
            scr.frame.wrap(gf.pixels(), 9, 9);
            reference::args a = at(4, 4);
            a.dx = h.dx;
            a.dy = h.dy;
            draw_fast(scr, o, s, 0, a);
            // Starts as untouched background and receives just the six mapped pixels, so a stray
            // or doubled pixel fails as surely as a missing one.
            std::vector<uint32_t> expect(81, 0x00FFFFFF);
            for (int r = 0; r < 2; r++)
                for (int c = 0; c < 3; c++) expect[(4 + h.fy(c, r)) * 9 + 4 + h.fx(c, r)] = px[r * 3 + c];
            EXPECT_EQ(std::vector<uint32_t>(gf.pixels(), gf.pixels() + 81), expect) << op_name(o);
        }
    }
}

TEST(SpriteRules, ATurnedPhaseStaysInsideItsSquare) {
    // 32 x 16: R = 24, so every write lies in the 48 x 48 square around the centre
    sprite s;
    make_sprite(s, 32, 16, std::vector<uint32_t>(32 * 16, 0x00102030));
    // With the centre at (50, 50) the square spans 26 to 73 on both axes, well inside the frame,
    // so clipping cannot hide a write that leaves the square.
    const int W = 100, H = 100;
    for (int angle = 0; angle < 360; angle += 15) {
        // Headings are integers, so the unit direction is scaled by 1000 and rounded to keep the
        // angle close; at 90 degrees the tiny cosine error rounds to 0.
        const int dx = int(std::lround(1000 * std::cos(angle * 3.14159265358979 / 180)));
        const int dy = int(std::lround(1000 * std::sin(angle * 3.14159265358979 / 180)));
        for (op o : {reference::rotated, reference::rotated_translucent, reference::rotated_shadow}) {
            guarded_frame gf(W, H, 0x00FFFFFF);
            software_screen scr;
            scr.frame.wrap(gf.pixels(), W, H);
            reference::args a = at(50, 50);
            a.dx = dx;
            a.dy = dy;
            draw_fast(scr, o, s, 0, a);
            int written = 0;
            for (int y = 0; y < H; y++)
                for (int x = 0; x < W; x++) {
                    // A write shows up under all three operations: the phase colour differs from
                    // white, and a shadow at level 0 turns white into black.
                    if (gf.pixels()[y * W + x] == 0x00FFFFFFu) continue;
                    written++;
                    EXPECT_TRUE(x >= 26 && x < 74 && y >= 26 && y < 74) << op_name(o) << " angle " << angle;
                }
            // Sampling a turned phase does not hit exactly 512 target pixels at each angle, so the
            // lower bound is 90 percent, 460 pixels. It also stops a blitter that draws nothing
            // from passing.
            EXPECT_GE(written, 32 * 16 * 9 / 10) << op_name(o) << " angle " << angle;
        }
    }
}

// An asymmetric 7 x 5 phase: transparent holes, a transparent first column in one row, partial
// alpha, 0xFE, and a fully transparent row.
std::vector<uint32_t> sweep_phase() {
    std::vector<uint32_t> px(35);
    // The fixed seed makes a failing position repeat from run to run. The special pixels are
    // written after the random fill and replace what it left there.
    std::mt19937 rng(99);
    // 0x00 and 0xFF are listed twice to make opaque pixels and holes more frequent than the partly
    // transparent ones.
    const uint32_t alphas[] = {0x00, 0x00, 0x40, 0x80, 0xFE, 0xFF, 0xFF};
    for (uint32_t &p : px) p = (alphas[rng() % 7] << 24) | (rng() & 0xFFFFFF);
    for (int c = 0; c < 7; c++) px[2 * 7 + c] = 0xFF000000; // row 2 fully transparent
    px[3 * 7] = 0xFF000000;
    px[0] = 0x00FF0000; // top-left opaque marks the orientation
    return px;
}

// Returns one or more argument sets per operation with x and y left at 0 for sweep to fill in.
// push_back copies, so the same a is edited and pushed again, and values not reassigned carry
// over.
std::vector<reference::args> sweep_arguments(op o) {
    std::vector<reference::args> list;
    reference::args a;
    switch (o) {
    case reference::tinted:
        a.rgb = 0x40C010;
        list.push_back(a);
        break;
    case reference::shadow:
        a.level = 0;
        list.push_back(a);
        a.level = 140;
        list.push_back(a);
        break;
    // The two share a list because translucent does not read percent. For a phase 5 rows high, 40
    // percent leaves the lowest 2 rows unfaded and 60 percent the lowest 3. Alpha 0 makes the fade
    // vanish, so partial must then match plain.
    case reference::translucent:
    case reference::partial:
        a.alpha = 0;
        a.percent = 40;
        list.push_back(a);
        a.alpha = 90;
        a.percent = 60;
        list.push_back(a);
        break;
    case reference::subrow:
        a.subpixel = 1;
        list.push_back(a);
        a.subpixel = 200;
        list.push_back(a);
        break;
    case reference::rotated:
    case reference::rotated_translucent:
    case reference::rotated_shadow:
        // Each heading is paired with another feature: k = 1 has a sideways offset and alpha 60, k
        // = 2 the zero heading with a sub-pixel part, k = 3 a lengthwise offset together with a
        // sub-pixel part. k = 0 is a bare turn in which neither axis component is zero.
        for (int k = 0; k < 4; k++) {
            const int dirs[4][2] = {{3, 4}, {-200, 50}, {0, 0}, {17, -300}};
            a.dx = dirs[k][0];
            a.dy = dirs[k][1];
            a.ox = k == 1 ? 3 : 0;
            a.oy = k == 3 ? -2 : 0;
            a.subpixel = k >= 2 ? 96 : 0;
            a.alpha = k == 1 ? 60 : 0;
            a.level = 100;
            list.push_back(a);
        }
        break;
    default:
        list.push_back(a);
        break;
    }
    return list;
}

// A wide 23 x 4 phase of long literal runs (opaque, partly transparent and mixed) with short
// transparent gaps, so that spans reach the four-pixel path and its remainders at every clip.
std::vector<uint32_t> wide_phase() {
    std::vector<uint32_t> px(23 * 4);
    std::mt19937 rng(7);
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 23; c++) {
            // Row 0 is opaque, row 1 half transparent, and rows 2 and 3 mix opaque pixels with
            // about a third at 0x30.
            uint32_t alpha = r == 0 ? 0x00 : r == 1 ? 0x80 : (rng() % 3 == 0 ? 0x30 : 0x00);
            // The gap at columns 9 and 10 cuts a row into runs of 9 and 12 pixels; the extra hole
            // in row 3 splits the 12 into 6 and 5. Clipping then shortens these runs pixel by
            // pixel as x moves.
            if (c == 9 || c == 10 || (r == 3 && c == 17)) alpha = 0xFF;
            px[r * 23 + c] = (alpha << 24) | (rng() & 0xFFFFFF);
        }
    return px;
}

// Draws the phase with both blitters at each offset and stops at the first difference. The ASSERT
// macros return from this function alone, so a failure in one sweep still lets the calling test
// start the next.
void sweep(int w, int h, const std::vector<uint32_t> &pixels, int W, int H) {
    sprite s;
    make_sprite(s, w, h, pixels);
    const reference::image ref_img{w, h, unpacked(s.phases[0])};
    std::vector<uint32_t> background(size_t(W) * H);
    // The unsigned product wraps, giving neighbouring pixels different values in each byte. Top
    // bytes lie between 0 and 0x7F and are mostly non-zero, so a blitter that wrongly keeps or
    // clears the top byte is noticed.
    for (int k = 0; k < W * H; k++) background[k] = uint32_t(k * 0x01030507u) & 0x7FFFFFFFu;
    // Relies on the enumerators running without gaps from 0 to rotated_shadow; an operation added
    // after it would not be swept.
    for (int oi = 0; oi <= int(reference::rotated_shadow); oi++) {
        const op o = op(oi);
        for (reference::args a : sweep_arguments(o)) {
            // The range begins with upright phases wholly above the frame and ends with them
            // wholly below, passing through every partial overlap; x does the same sideways. For
            // rotated operations the same numbers move the centre.
            for (int y = -h - 2; y <= H + h; y++) {
                for (int x = -w - 2; x <= W + w; x++) {
                    a.x = x;
                    a.y = y;
                    // Both frames are rebuilt from the background for each offset, so a difference
                    // belongs to this one call and not to something drawn earlier.
                    guarded_frame fast(W, H, 0), slow(W, H, 0);
                    std::copy(background.begin(), background.end(), fast.pixels());
                    std::copy(background.begin(), background.end(), slow.pixels());
                    software_screen scr;
                    scr.frame.wrap(fast.pixels(), W, H);
                    draw_fast(scr, o, s, 0, a);
                    reference::target t{W, H, slow.pixels()};
                    reference::draw(o, t, ref_img, a);
                    // Guards come first, so a write outside the frame is reported as such and not
                    // as a plain mismatch.
                    ASSERT_TRUE(fast.guards_intact()) << op_name(o) << " at " << x << "," << y;
                    ASSERT_EQ(fast.block, slow.block) << op_name(o) << " at " << x << "," << y << " dir "
                                                      << a.dx << "," << a.dy << " sub " << a.subpixel;
                }
            }
        }
    }
}

TEST(ClippingSweep, EveryOperationAtEveryOffsetMatchesTheReference) {
    {
        SCOPED_TRACE("7 x 5 phase, 13 x 9 frame");
        sweep(7, 5, sweep_phase(), 13, 9);
    }
    {
        SCOPED_TRACE("23 x 4 phase, 31 x 7 frame");
        sweep(23, 4, wide_phase(), 31, 7);
    }
    {
        // Here a row can be clipped on both sides at once: at x = -3, columns 3 to 18 of the phase
        // are visible.
        SCOPED_TRACE("23 x 4 phase wider than a 16 x 5 frame");
        sweep(23, 4, wide_phase(), 16, 5);
    }
}

// The invalid cases share one frame, which is compared with its starting state at the end. The
// phase is opaque black over a light colour, so drawing phase 0 by mistake would show.
TEST(ClippingSweep, PhaseNumbersOutsideTheSpriteDrawNothing) {
    sprite s;
    make_sprite(s, 2, 2, {0, 0, 0, 0});
    sprite empty;
    guarded_frame gf(4, 4, 0x00ABCDEF);
    software_screen scr;
    scr.frame.wrap(gf.pixels(), 4, 4);
    const std::vector<uint32_t> before = gf.block;
    for (int oi = 0; oi <= int(reference::rotated_shadow); oi++) {
        reference::args a = at(1, 1);
        a.subpixel = 5;
        // The sprite has one phase, so 1 is the first number past the end; the last value is the
        // most negative int, which a test of the upper bound alone would let through.
        for (int phase : {-1, 1, 1000, int(0x80000000)}) draw_fast(scr, op(oi), s, phase, a);
        // With no phases at all, even number 0 is out of range.
        draw_fast(scr, op(oi), empty, 0, a);
    }
    scr.draw_sprite(1, 1, nullptr, 0, 0);
    // a phase that still holds raw pixels (never packed) is not read as row records
    sprite raw;
    raw.allocate_phases(1);
    raw.phases[0].create(2, 2, 0);
    for (int k = 0; k < 4; k++) raw.phases[0].pixels[k] = 0x00FFFFFF; // would read as huge runs
    for (int oi = 0; oi <= int(reference::rotated_shadow); oi++) draw_fast(scr, op(oi), raw, 0, at(1, 1));
    EXPECT_EQ(gf.block, before);
}

// The screen keeps one scratch picture between calls. The rotated draw needs 36 pixels; the later
// sub-row draw needs 6, fits in that buffer and must not replace it.
TEST(ClippingSweep, ScratchGrowsForALargerPhaseAndIsReused) {
    sprite big, small;
    make_sprite(big, 6, 6, std::vector<uint32_t>(36, 0x00010101));
    make_sprite(small, 2, 3, {0x1, 0x2, 0x3, 0x4, 0x5, 0x6});
    guarded_frame gf(8, 8, 0);
    software_screen scr;
    scr.frame.wrap(gf.pixels(), 8, 8);
    scr.draw_sprite_rotated(4, 4, 0, 0, 0, 0, &big, 0, 0);
    EXPECT_EQ(scr.scratch.width * scr.scratch.height, 36);
    const uint32_t *kept = scr.scratch.pixels;
    // The sub-pixel part of 10 matters: it selects the row-mixing draw, which is the one expected
    // to unpack the phase into scratch.
    scr.draw_sprite(0, 0, &small, 0, 10);
    EXPECT_EQ(scr.scratch.pixels, kept);
    EXPECT_EQ(scr.scratch.pixels[5], 0x6u); // the small phase unpacked at row length 2
}

// ---- whole-frame operations ----

struct frame_fixture {
    int W, H;
    guarded_frame gf;
    software_screen scr;
    frame_fixture(int w, int h, uint32_t fill) : W(w), H(h), gf(w, h, fill) {
        scr.frame.wrap(gf.pixels(), w, h);
    }
    uint32_t at(int x, int y) { return gf.pixels()[y * W + x]; }
};

TEST(FillRect, ClipsToTheFrame) {
    frame_fixture f(800, 3, 0x00FFFFFF);
    // Starting at -10 with width 30 ends before column 20, so clipping must shorten the width as
    // well as move the start; clamping x alone would fill up to column 29.
    f.scr.fill_rect(-10, 1, 30, 1, 0);
    for (int x = 0; x < 800; x++) EXPECT_EQ(f.at(x, 1), x < 20 ? 0u : 0x00FFFFFFu) << x;
    f.scr.fill_rect(790, 0, 30, 2, 0x00123456);
    for (int x = 780; x < 800; x++) EXPECT_EQ(f.at(x, 0), x >= 790 ? 0x00123456u : 0x00FFFFFFu) << x;
    EXPECT_EQ(f.at(799, 1), 0x00123456u);
    EXPECT_EQ(f.at(799, 2), 0x00FFFFFFu);
    const std::vector<uint32_t> before = f.gf.block;
    // These rectangles are empty or just miss the frame, such as x = -50 with width 50, which ends
    // at column 0. In the last one the most negative x plus the largest width is -1, still left of
    // the frame.
    for (auto r : {std::vector<int>{800, 0, 5, 5},
                   {0, 3, 5, 5},
                   {-50, 0, 50, 3},
                   {0, 0, 0, 3},
                   {0, -3, 10, 3},
                   {5, 1, -4, 1},
                   {int(0x80000000), 0, int(0x7FFFFFFF), 1}})
        f.scr.fill_rect(r[0], r[1], r[2], r[3], 0);
    EXPECT_EQ(f.gf.block, before);
    // The right edge, -5 + 0x7FFFFFFF, still fits in an int, so the rectangle covers the whole
    // frame and must be cut down on all four sides.
    f.scr.fill_rect(-5, -5, 0x7FFFFFFF, 0x7FFFFFFF, 0x00000001);
    EXPECT_TRUE(f.gf.guards_intact());
    EXPECT_EQ(f.at(799, 2), 1u);
}

// The colour's top byte weighs the old frame pixel, and 255 minus it weighs the fill. Unlike a
// sprite's invisible pixels, a fill with top byte 255 is not skipped.
TEST(FillRect, BlendsWithTheColoursAlpha) {
    frame_fixture f(2, 1, 0x11000000);
    f.scr.fill_rect(0, 0, 1, 1, 0x80FFFFFF); // (0 x 128 + 255 x 127) >> 8 = 126, top byte kept
    EXPECT_EQ(f.at(0, 0), 0x117E7E7Eu);
    frame_fixture g(1, 1, 0x00C80164);
    g.scr.fill_rect(0, 0, 1, 1, 0xFF000000); // fully transparent still darkens each channel by one
    EXPECT_EQ(g.at(0, 0), 0x00C70063u);
}

TEST(Fade, ScalesEveryChannelAndKeepsTopBytes) {
    struct row {
        int level;
        uint32_t expect;
    };
    // Level 255 must leave pixels exactly as they were, because the formula would turn 0xFF into
    // 254. At 128 the channels 255, 128 and 1 become 127, 64 and 0.
    for (row r : {row{255, 0x40FF8001}, row{128, 0x407F4000}, row{0, 0x40000000}}) {
        frame_fixture f(3, 2, 0x40FF8001);
        f.scr.fade(r.level);
        for (int k = 0; k < 6; k++) EXPECT_EQ(f.gf.pixels()[k], r.expect) << r.level;
    }
}

// The expected numbers depend on working in place from left to right. A blur that read from an
// untouched copy would give 6 * 90 / 9 = 60 at (1, 0). Pixels outside the frame add nothing to the
// sum, so edges come out darker.
TEST(Blur, DividesByTheFullBoxAndSeesBlurredPixels) {
    frame_fixture f(4, 3, 0x005A5A5A); // grey 90
    f.scr.blur(1);
    // top-left: 4 of 9 box pixels inside, 360 / 9 = 40
    EXPECT_EQ(f.at(0, 0), 0x00282828u);
    // its right neighbour sees that 40: (40 + 90 * 5) / 9 = 54
    EXPECT_EQ(f.at(1, 0), 0x00363636u);
    EXPECT_TRUE(f.gf.guards_intact());
}

TEST(Background, CopiesOrBlendsNeighbouringRows) {
    const int W = 5, H = 3;
    // One row more than the frame, because smoothing mixes each row with the one below it and the
    // last frame row needs a partner.
    std::vector<uint32_t> strip(size_t(W) * (H + 1));
    for (int r = 0; r <= H; r++)
        for (int c = 0; c < W; c++) strip[r * W + c] = 0x77000000u | uint32_t(r * 60 + c);
    frame_fixture f(W, H, 0);
    f.scr.draw_background(strip.data(), 0, 0);
    EXPECT_EQ(std::vector<uint32_t>(f.gf.pixels(), f.gf.pixels() + W * H),
              std::vector<uint32_t>(strip.begin(), strip.begin() + W * H));
    std::vector<uint32_t> grey(size_t(W) * (H + 1), 0x00C8C8C8);
    // The whole part of the position, 3, must not move the picture: the caller passes the strip
    // pointer already placed, and just the low byte sets the mix. Equal greys of 200 become (200 *
    // 255) >> 8 = 199.
    f.scr.draw_background(grey.data(), 0x300, 1); // f = 0: the next row at 255/256
    for (int k = 0; k < W * H; k++) EXPECT_EQ(f.gf.pixels()[k], 0x00C7C7C7u);
    f.scr.draw_background(strip.data(), 0x40, 1); // f = 64: (q x 191 + p x 64) >> 8, top byte 0
    // Column 2 holds 62 in row 1 and 122 in row 2, so the result is (62 * 64 + 122 * 191) >> 8 =
    // 106.
    EXPECT_EQ(f.at(2, 1), uint32_t(((60 + 2) * 64 + (120 + 2) * 191) >> 8));
    EXPECT_TRUE(f.gf.guards_intact());
}

// The whole-frame blends over random pixels and widths that leave every remainder, against
// the formulas worked one channel at a time.
TEST(WholeFrame, BlendsMatchTheChannelFormulas) {
    std::mt19937 rng(31);
    auto channel = [](uint32_t p, int k) { return (p >> (8 * k)) & 255; };
    // Widths below four never fill a group of four pixels, 4 and 8 fill groups exactly, and the
    // others leave one or three pixels over.
    for (int W : {1, 3, 4, 5, 7, 8, 13, 37}) {
        const int H = 3;
        std::vector<uint32_t> strip(size_t(W) * (H + 1)), start(size_t(W) * H);
        for (uint32_t &p : strip) p = rng();
        for (uint32_t &p : start) p = rng();
        // The two ends and their neighbours are where shortcuts for copying or leaving pixels
        // begin and stop; 128 stands for the ordinary middle.
        for (uint32_t f : {0u, 1u, 128u, 254u, 255u}) {
            frame_fixture fx(W, H, 0);
            fx.scr.draw_background(strip.data(), int(0x700 | f), 1);
            for (int k = 0; k < W * H; k++) {
                // Starts at 0 and gathers three channels, so the random top bytes of the strip
                // must not reach the frame.
                uint32_t expect = 0;
                for (int c = 0; c < 3; c++)
                    expect |= ((channel(strip[k + W], c) * (255 - f) + channel(strip[k], c) * f) >> 8)
                              << (8 * c);
                ASSERT_EQ(fx.gf.pixels()[k], expect) << "smooth W " << W << " f " << f << " at " << k;
            }
            frame_fixture fd(W, H, 0);
            std::copy(start.begin(), start.end(), fd.gf.pixels());
            fd.scr.fade(int(f));
            frame_fixture fr(W, H, 0);
            std::copy(start.begin(), start.end(), fr.gf.pixels());
            const uint32_t colour = (f << 24) | (rng() & 0xFFFFFF);
            fr.scr.fill_rect(0, 0, W, H, colour);
            for (int k = 0; k < W * H; k++) {
                // A fill with top byte 0 stores the colour word whole; any other keeps the frame's
                // own top byte. The fade keeps that byte at every level.
                uint32_t faded = start[k] & 0xFF000000u, filled = f == 0 ? colour : start[k] & 0xFF000000u;
                for (int c = 0; c < 3; c++) {
                    faded |= ((channel(start[k], c) * f) >> 8) << (8 * c);
                    // At f = 0 filled already holds the finished word, and the formula's slightly
                    // smaller channels must not be OR-ed into it.
                    if (f)
                        filled |= ((channel(start[k], c) * f + channel(colour, c) * (255 - f)) >> 8)
                                  << (8 * c);
                }
                // Level 255 is compared with the start pixels themselves, as the formula would
                // lower non-zero channels by one.
                ASSERT_EQ(fd.gf.pixels()[k], f == 255 ? start[k] : faded) << "fade W " << W << " level " << f;
                ASSERT_EQ(fr.gf.pixels()[k], filled) << "fill W " << W << " alpha " << f;
            }
            ASSERT_TRUE(fx.gf.guards_intact() && fd.gf.guards_intact() && fr.gf.guards_intact());
        }
    }
}

// The other tests wrap memory they own; here init must allocate the frame itself, which external =
// 0 records. Writing and reading the last pixel checks that the allocation reaches the full 80 x
// 60.
TEST(OwnedFrame, InitCreatesAnAlignedFrame) {
    software_screen scr;
    scr.init(80, 60);
    ASSERT_NE(scr.frame.pixels, nullptr);
    // The first pixel must lie on a 32-byte boundary; the address is turned into an integer
    // because a pointer has no remainder operation.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(scr.frame.pixels) % 32, 0u);
    EXPECT_EQ(scr.frame.external, 0);
    scr.fill_rect(0, 0, 80, 60, 0x00010203);
    EXPECT_EQ(scr.frame.pixels[80 * 60 - 1], 0x00010203u);
}

} // namespace
