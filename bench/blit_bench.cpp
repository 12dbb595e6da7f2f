// Sprite blitters of the software renderer beside SDL2's software blit with per-pixel alpha
// (SDL_BlitSurface, ARGB8888 onto XRGB8888) of the same pixels, at 32, 64 and 128 pixels square,
// and the 800 x 600 background copy beside memcpy. The sprites have partial transparency:
// a transparent border and holes, a band of half-transparent pixels, the rest opaque.
//
//   build/bin/blit_bench --benchmark_min_time=0.2
#include "game/sprite.h"
#include "render/software_screen.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr int frame_w = 800, frame_h = 600;

// Inverted alpha as the game stores it: 0 opaque, 0xFF transparent.
std::vector<uint32_t> sprite_pixels(int n) {
    std::vector<uint32_t> px(size_t(n) * n);
    // Seeding with n makes the picture depend on the size alone, so BM_blit and BM_sdl_blit get
    // the same pixels for the same n.
    std::mt19937 rng(n);
    const int c = n / 2;
    for (int y = 0; y < n; y++)
        for (int x = 0; x < n; x++) {
            const int dx = x - c, dy = y - c, r2 = dx * dx + dy * dy;
            uint32_t alpha = 0;
            // With n = 32, c is 16: the corner (0, 0) has r2 = 512, above 256, and is transparent,
            // while (0, 16) has r2 = 256, above only 13 * 13 = 169, and falls in the rim. Inside,
            // the second draw is made only when the first misses, so about 1 pixel in 16 is a hole
            // and 15/16 * 1/8, near 12 in 100, gets 0x40.
            if (r2 > c * c)
                alpha = 0xFF; // outside the disc
            else if (r2 > (c - 3) * (c - 3))
                alpha = 0x80; // a soft rim
            else if (rng() % 16 == 0)
                alpha = 0xFF; // holes
            else if (rng() % 8 == 0)
                alpha = 0x40;
            // Transparent pixels get random colour bits too. The number and order of the draws fix
            // the picture.
            px[size_t(y) * n + x] = (alpha << 24) | (rng() & 0xFFFFFF);
        }
    return px;
}

// Members are destroyed in reverse order, so scr goes before the frame vector whose memory it was
// given.
struct blit_setup {
    sprite s;
    std::vector<uint32_t> frame;
    software_screen scr;
    explicit blit_setup(int n) : frame(size_t(frame_w) * frame_h, 0x00204060) {
        s.allocate_phases(1);
        const std::vector<uint32_t> px = sprite_pixels(n);
        s.phases[0].create(n, n, 0);
        std::memcpy(s.phases[0].pixels, px.data(), px.size() * 4);
        // Both steps follow the copy because they are given no pixels of their own and can only
        // work from what the phase holds by then.
        s.phases[0].build_mask();
        s.phases[0].pack_runs();
        scr.frame.wrap(frame.data(), frame_w, frame_h);
    }
};

// Each value needs its case in the switch of BM_blit, which has no default: a value without one
// would time a loop that draws nothing.
enum which {
    plain,
    tinted,
    shadow,
    translucent,
    partial,
    subrow,
    rotated,
    rotated_translucent,
    rotated_shadow
};

template <which W> void BM_blit(benchmark::State &state) {
    const int n = int(state.range(0));
    blit_setup b(n);
    const int x = 300, y = 200;
    for (auto _ : state) {
        switch (W) {
        case plain:
            b.scr.draw_sprite(x, y, &b.s, 0, 0);
            break;
        case tinted:
            b.scr.draw_sprite_tinted(x, y, &b.s, 0, 0x203040);
            break;
        case shadow:
            b.scr.draw_sprite_shadow(x, y, &b.s, 0, 128);
            break;
        case translucent:
            b.scr.draw_sprite_translucent(x, y, &b.s, 0, 64);
            break;
        case partial:
            b.scr.draw_sprite_partial(x, y, &b.s, 0, 64, 50);
            break;
        case subrow:
            b.scr.draw_sprite(x, y, &b.s, 0, 100);
            break;
        case rotated:
            b.scr.draw_sprite_rotated(x, y, 0, 0, 3, 4, &b.s, 0, 0);
            break;
        case rotated_translucent:
            b.scr.draw_sprite_rotated_translucent(x, y, 0, 0, 3, 4, &b.s, 0, 64, 0);
            break;
        case rotated_shadow:
            b.scr.draw_sprite_rotated_shadow(x, y, 0, 0, 3, 4, &b.s, 0, 128);
            break;
        }
        // Keeps the compiler from dropping the stores of the draw. Nothing clears the frame
        // between passes, so each draw lands on the result of the one before.
        benchmark::ClobberMemory();
    }
    // Items are pixels of the whole square, transparent ones included: 1024 a pass for n = 32.
    state.SetItemsProcessed(state.iterations() * int64_t(n) * n);
}

// SDL2's blit of the same pixels: alpha turned the usual way round, per-pixel blending.
void BM_sdl_blit(benchmark::State &state) {
    const int n = int(state.range(0));
    std::vector<uint32_t> px = sprite_pixels(n);
    // 0 becomes 255, 0x40 becomes 0xBF, 0x80 becomes 0x7F and 0xFF becomes 0; the colour bits
    // stay.
    for (uint32_t &p : px) p = ((255 - (p >> 24)) << 24) | (p & 0xFFFFFF);
    // SDL uses px in place without copying it, so px must keep its size and outlive src.
    SDL_Surface *src =
        SDL_CreateRGBSurfaceWithFormatFrom(px.data(), n, n, 32, n * 4, SDL_PIXELFORMAT_ARGB8888);
    SDL_Surface *dst = SDL_CreateRGBSurfaceWithFormat(0, frame_w, frame_h, 32, SDL_PIXELFORMAT_RGB888);
    if (!src || !dst) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    SDL_SetSurfaceBlendMode(src, SDL_BLENDMODE_BLEND);
    SDL_FillRect(dst, nullptr, 0x204060);
    for (auto _ : state) {
        // Set up anew for each pass because SDL_BlitSurface writes the clipped rectangle back into
        // it.
        SDL_Rect at{300, 200, n, n};
        SDL_BlitSurface(src, nullptr, dst, &at);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(n) * n);
    SDL_FreeSurface(src);
    SDL_FreeSurface(dst);
}

// The whole frame drawn from a background strip one row taller than the frame.
void background(benchmark::State &state, int scroll, int smooth) {
    std::vector<uint32_t> strip(size_t(frame_w) * (frame_h + 1), 0x00112233);
    software_screen scr;
    scr.init(frame_w, frame_h);
    for (auto _ : state) {
        scr.draw_background(strip.data(), scroll, smooth);
        benchmark::ClobberMemory();
    }
    // Counts the 1920000 bytes of the frame, not the strip's extra row, as BM_memcpy_800x600 does.
    state.SetBytesProcessed(state.iterations() * int64_t(frame_w) * frame_h * 4);
}

void BM_background_copy(benchmark::State &state) {
    background(state, 0, 0);
}

void BM_background_smooth(benchmark::State &state) {
    // Scroll and smooth both differ from BM_background_copy, so the gap between the two figures is
    // the cost of both together.
    background(state, 0x80, 1);
}

void BM_memcpy_800x600(benchmark::State &state) {
    std::vector<uint32_t> strip(size_t(frame_w) * (frame_h + 1), 0x00112233);
    software_screen scr;
    scr.init(frame_w, frame_h);
    for (auto _ : state) {
        // One copy for the whole frame takes its rows to lie end to end, 800 words each, with no
        // padding.
        std::memcpy(scr.frame.pixels, strip.data(), size_t(frame_w) * frame_h * 4);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(frame_w) * frame_h * 4);
}

} // namespace

BENCHMARK(BM_sdl_blit)->Arg(32)->Arg(64)->Arg(128);
BENCHMARK_TEMPLATE(BM_blit, plain)->Arg(32)->Arg(64)->Arg(128);
BENCHMARK_TEMPLATE(BM_blit, translucent)->Arg(32)->Arg(64)->Arg(128);
BENCHMARK_TEMPLATE(BM_blit, tinted)->Arg(32)->Arg(64)->Arg(128);
BENCHMARK_TEMPLATE(BM_blit, shadow)->Arg(32)->Arg(64)->Arg(128);
BENCHMARK_TEMPLATE(BM_blit, partial)->Arg(32)->Arg(64)->Arg(128);
BENCHMARK_TEMPLATE(BM_blit, subrow)->Arg(32)->Arg(64)->Arg(128);
BENCHMARK_TEMPLATE(BM_blit, rotated)->Arg(32)->Arg(64)->Arg(128);
BENCHMARK_TEMPLATE(BM_blit, rotated_translucent)->Arg(32)->Arg(64)->Arg(128);
BENCHMARK_TEMPLATE(BM_blit, rotated_shadow)->Arg(32)->Arg(64)->Arg(128);
BENCHMARK(BM_memcpy_800x600);
BENCHMARK(BM_background_copy);
BENCHMARK(BM_background_smooth);
