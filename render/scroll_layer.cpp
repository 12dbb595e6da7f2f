// The background scroll layer: the strip, its ring of tile rows and the mirror region.
#include "render/scroll_layer.h"

#include "core/ptrlist.h"
#include "game/sprite.h"

#include <cstring>

int tile_rows::find_row(int row, int *first) const {
    const int n = entries ? count() : 0;
    for (int i = 0; i < n; i++) {
        if (entries[i].y != row) continue;
        int run = 1;
        while (i + run < n && entries[i + run].y == row) ++run;
        if (first) *first = i;
        return run;
    }
    return 0;
}

int scroll_layer::init(const screen &target, int tile, double scale) {
    canvas.release();
    position = 0;
    last_row = 0;
    cover_height = wrap_period = tile_size = 0;
    // Advancing by at most one pixel a frame is what lets advance meet every multiple of T.
    const double scaled = 256 * scale;
    speed = scaled >= 256 ? 256 : scaled <= 0 ? 0 : int32_t(scaled);

    const int W = target.frame.width, H = target.frame.height;
    if (W < 1 || H < 1 || tile < 1 || H > max_image_side) return 0;
    const int n = H / tile + 1;
    const int64_t cover = int64_t(n) * tile;
    const int64_t rows = 2 * cover + tile;
    if (!image_size_valid(W, rows)) return 0;
    canvas.init(W, int(rows));
    if (!canvas.frame.pixels) return 0;
    tile_size = tile;
    cover_height = int32_t(cover);
    wrap_period = int32_t(cover + tile);
    return 1;
}

const uint32_t *scroll_layer::strip_row(int row) const {
    if (!canvas.frame.pixels || row < 0 || row >= canvas.frame.height) return nullptr;
    return canvas.frame.pixels + size_t(row) * size_t(canvas.frame.width);
}

void scroll_layer::draw_tile_row(const scroll_source &source, int row, int strip_y) {
    if (!source.tiles || !source.sprites) return;
    int first = 0;
    const int n = source.tiles->find_row(row, &first);
    if (n == 0) return;
    const int sprite_count = ptrlist_length(source.sprites);
    const int64_t W = canvas.frame.width;
    for (int i = first; i < first + n; i++) {
        const tile_entry &t = source.tiles->entries[i];
        // An index outside the list names no sprite; a phase outside the sprite draws nothing
        // (the canvas takes phases only through the checked accessor).
        if (t.sprite < 0 || t.sprite >= sprite_count) continue;
        const int64_t x = int64_t(tile_size) * t.x;
        if (x >= W || x <= -int64_t(max_image_side)) continue;
        canvas.draw_sprite(int(x), strip_y, source.sprites[t.sprite], t.frame, 0);
    }
}

void scroll_layer::redraw_all(screen &target, const scroll_source &source) {
    position = 0;
    last_row = 0;
    if (!canvas.frame.pixels) return;
    const int W = canvas.frame.width, T = tile_size;
    std::memset(canvas.frame.pixels, 0, size_t(W) * size_t(canvas.frame.height) * 4);
    // Row 1 lies just above the first window, rows 0, -1, ... fill it downward.
    for (int k = 0; k < wrap_period; k += T) draw_tile_row(source, 1 - k / T, cover_height + k);
    // The lowest band first, row 1's band last, so that it is the newest one.
    for (int k = cover_height; k >= 0; k -= T)
        target.upload_background_rows(strip_row(cover_height + k), W, T);
}

void scroll_layer::advance(screen &target, const scroll_source &source) {
    position += speed;
    const int p = position >> 8;
    if (tile_size > 0 && p % tile_size == 0 && p != last_row) {
        last_row = p;
        draw_next_tile_row(target, source);
    }
}

void scroll_layer::draw_next_tile_row(screen &target, const scroll_source &source) {
    if (!canvas.frame.pixels) return;
    const int W = canvas.frame.width, T = tile_size;
    const int p = position >> 8;
    const int off = p % wrap_period;
    const int band = wrap_period - off - T;
    // advance calls this only at multiples of T, where the band and its mirror both lie inside
    // the strip; a position between them has no band of its own and draws nothing.
    if (band < 0) return;
    draw_tile_row(source, p / T + 1, band);
    // The band is not cleared first: a row that leaves gaps shows what the band held before.
    if (off > 0 && band + wrap_period + T <= canvas.frame.height)
        std::memcpy(canvas.frame.pixels + size_t(band + wrap_period) * W, strip_row(band), size_t(T) * W * 4);
    target.upload_background_rows(strip_row(band), W, T);
}

void scroll_layer::draw(screen &target, int smooth) const {
    const int W = target.frame.width, H = target.frame.height;
    const int start = wrap_period > 0 ? wrap_period - (position >> 8) % wrap_period : 0;
    // The window and its smoothing row must lie inside a strip made for this screen; a screen
    // the layer was not sized for gets a black background instead of a read past the strip.
    if (!canvas.frame.pixels || canvas.frame.width != W || H >= cover_height ||
        start + H + 1 > canvas.frame.height) {
        target.fill_rect(0, 0, W, H, 0);
        return;
    }
    target.draw_background(strip_row(start), position, smooth);
}
