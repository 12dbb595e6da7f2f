// The one pixel-exact hit test: two collision masks placed at their 24.8 centre positions, each
// upright or turned to face a direction, after a bounding-box test.
#pragma once

#include <cstdint>

struct bitmap;

struct collision_rect {
    int32_t left, right, top, bottom; // whole world pixels; top is the lower y bound
};

struct turn_matrix {
    int32_t a, b, c, d; // 1/256 units
};

// 1 when some pixel is set in both masks. dx, dy counts only when the turned flag is set; callers
// pass world velocities as (dx, -dy). A missing image or mask never collides.
int bitmap_collide(const bitmap *a, int xa, int ya, int dxa, int dya, int turned_a, const bitmap *b, int xb,
                   int yb, int dxb, int dyb, int turned_b);
void collision_box(const bitmap &image, collision_rect &box, int x, int y, int turned);
int box_intersection(const collision_rect &one, const collision_rect &two, collision_rect &out);
// {-ny, nx, nx, ny} x 256 of the normalised direction; upright {256, 0, 0, 256} for (0, 0).
turn_matrix direction_matrix(int dx, int dy);
