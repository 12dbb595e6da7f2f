// Mask collision. The upright test keeps two quirks that every hit in the game has always had:
// the sampled area leaves out the common box's right column and its top row, and for an even
// height the box lies one row below the rows the image covers, so an image's rightmost column,
// and its top row (even height) or bottom row (odd height), never take part. Two 8x8 masks
// whose only pixel is in row 0 or column 7 therefore never collide upright.
#include "game/collision.h"

#include "core/bitmap.h"

#include <cmath>

void collision_box(const bitmap &image, collision_rect &box, int x, int y, int turned) {
    const int px = x >> 8, py = y >> 8;
    if (turned) {
        const int m = image.width > image.height ? image.width : image.height;
        box.left = px - (m >> 1);
        box.right = box.left + m;
        box.top = py - (m >> 1);
        box.bottom = box.top + m;
    } else {
        box.left = px - (image.width >> 1);
        box.right = box.left + image.width - 1;
        box.top = py - (image.height >> 1);
        box.bottom = box.top + image.height - 1;
    }
}

int box_intersection(const collision_rect &one, const collision_rect &two, collision_rect &out) {
    if (one.right < two.left || one.left > two.right || one.bottom < two.top || one.top > two.bottom)
        return 0;
    out.left = one.left > two.left ? one.left : two.left;
    out.right = one.right < two.right ? one.right : two.right;
    out.top = one.top > two.top ? one.top : two.top;
    out.bottom = one.bottom < two.bottom ? one.bottom : two.bottom;
    return 1;
}

turn_matrix direction_matrix(int dx, int dy) {
    if (dx == 0 && dy == 0) return {256, 0, 0, 256};
    const double len = std::sqrt(double(dx) * dx + double(dy) * dy);
    const double nx = dx / len, ny = dy / len;
    const int32_t b = int32_t(nx * 256);
    return {int32_t(-ny * 256), b, b, int32_t(ny * 256)};
}

static bool usable(const bitmap *image) {
    return image && image->mask && image->width > 0 && image->height > 0;
}

static bool bit_at(const bitmap &image, int64_t column, int64_t row) {
    if (column < 0 || row < 0 || column >= image.width || row >= image.height) return false;
    return image.mask_bit(int(column), int(row));
}

int bitmap_collide(const bitmap *a, int xa, int ya, int dxa, int dya, int turned_a, const bitmap *b, int xb,
                   int yb, int dxb, int dyb, int turned_b) {
    if (!usable(a) || !usable(b)) return 0;
    // A turned image without a direction is read upright.
    if (turned_a && dxa == 0 && dya == 0) turned_a = 0;
    if (turned_b && dxb == 0 && dyb == 0) turned_b = 0;
    collision_rect box_a, box_b, common;
    collision_box(*a, box_a, xa, ya, turned_a);
    collision_box(*b, box_b, xb, yb, turned_b);
    if (!box_intersection(box_a, box_b, common)) return 0;
    const int pxa = xa >> 8, pya = ya >> 8, pxb = xb >> 8, pyb = yb >> 8;

    if (!turned_a && !turned_b) {
        if (common.bottom - common.top <= 0) return 0;
        // Every sampled pixel lies inside both masks (see the note at the top of this file).
        for (int y = common.bottom; y > common.top; y--) {
            const int row_a = (a->height >> 1) + pya - y, row_b = (b->height >> 1) + pyb - y;
            for (int x = common.left; x < common.right; x++) {
                if (a->mask_bit((a->width >> 1) + x - pxa, row_a) &&
                    b->mask_bit((b->width >> 1) + x - pxb, row_b))
                    return 1;
            }
        }
        return 0;
    }

    const turn_matrix ma = turned_a ? direction_matrix(dxa, dya) : turn_matrix{256, 0, 0, 256};
    const turn_matrix mb = turned_b ? direction_matrix(dxb, dyb) : turn_matrix{256, 0, 0, 256};
    for (int y = common.bottom; y > common.top; y--) {
        const int64_t va = pya - y, vb = pyb - y;
        for (int x = common.left; x < common.right; x++) {
            const int64_t ua = x - pxa, ub = x - pxb;
            const int64_t col_a = ((int64_t(a->width >> 1) << 8) + ma.a * ua + ma.c * va) >> 8;
            const int64_t row_a = ((int64_t(a->height >> 1) << 8) + ma.b * ua + ma.d * va) >> 8;
            if (!bit_at(*a, col_a, row_a)) continue;
            const int64_t col_b = ((int64_t(b->width >> 1) << 8) + mb.a * ub + mb.c * vb) >> 8;
            const int64_t row_b = ((int64_t(b->height >> 1) << 8) + mb.b * ub + mb.d * vb) >> 8;
            if (bit_at(*b, col_b, row_b)) return 1;
        }
    }
    return 0;
}
