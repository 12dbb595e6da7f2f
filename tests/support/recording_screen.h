// A screen that draws nothing and records every call, for tests of code that draws through the
// screen interface (the HUD, the world's draw pass, the charset). Each call is one entry with
// the operation's slot name and its arguments in order; sprites are recorded by address.
#pragma once

#include "render/screen.h"

#include <cstdint>
#include <string>
#include <vector>

struct recorded_call {
    std::string op;            // "draw_sprite", "fill_rect", ...
    const sprite *s = nullptr; // the sprite of a sprite operation
    int phase = -1;
    std::vector<int64_t> args; // the other arguments in their order (x, y first)
};

class recording_screen : public screen {
  public:
    std::vector<recorded_call> calls;

    recording_screen(int width = 800, int height = 600) {
        frame.width = width;
        frame.height = height;
    }
    void init(int width, int height) override { add("init", nullptr, -1, {width, height}); }
    void release() override { add("release", nullptr, -1, {}); }
    void begin_frame() override { add("begin_frame", nullptr, -1, {}); }
    void flush_textures() override { add("flush_textures", nullptr, -1, {}); }
    void upload_background_rows(const uint32_t *, int width, int rows) override {
        add("upload_background_rows", nullptr, -1, {width, rows});
    }
    void draw_background(const uint32_t *, int scroll, int smooth) override {
        add("draw_background", nullptr, -1, {scroll, smooth});
    }
    void draw_sprite(int x, int y, const sprite *s, int phase, int subpixel) override {
        add("draw_sprite", s, phase, {x, y, subpixel});
    }
    void draw_sprite_tinted(int x, int y, const sprite *s, int phase, uint32_t rgb) override {
        add("draw_sprite_tinted", s, phase, {x, y, int64_t(rgb)});
    }
    void draw_sprite_shadow(int x, int y, const sprite *s, int phase, int level) override {
        add("draw_sprite_shadow", s, phase, {x, y, level});
    }
    void draw_sprite_translucent(int x, int y, const sprite *s, int phase, int alpha) override {
        add("draw_sprite_translucent", s, phase, {x, y, alpha});
    }
    void draw_sprite_rotated_translucent(int x, int y, int ox, int oy, int dx, int dy, const sprite *s,
                                         int phase, int alpha, int subpixel) override {
        add("draw_sprite_rotated_translucent", s, phase, {x, y, ox, oy, dx, dy, alpha, subpixel});
    }
    void draw_sprite_partial(int x, int y, const sprite *s, int phase, int alpha, int percent) override {
        add("draw_sprite_partial", s, phase, {x, y, alpha, percent});
    }
    void draw_sprite_rotated(int x, int y, int ox, int oy, int dx, int dy, const sprite *s, int phase,
                             int subpixel) override {
        add("draw_sprite_rotated", s, phase, {x, y, ox, oy, dx, dy, subpixel});
    }
    void draw_sprite_rotated_shadow(int x, int y, int ox, int oy, int dx, int dy, const sprite *s, int phase,
                                    int level) override {
        add("draw_sprite_rotated_shadow", s, phase, {x, y, ox, oy, dx, dy, level});
    }
    void fill_rect(int x, int y, int w, int h, uint32_t argb) override {
        add("fill_rect", nullptr, -1, {x, y, w, h, int64_t(argb)});
    }
    void fade(int level) override { add("fade", nullptr, -1, {level}); }
    void blur(int radius) override { add("blur", nullptr, -1, {radius}); }

    // The calls of one operation, in order.
    std::vector<recorded_call> of(const std::string &op) const {
        std::vector<recorded_call> out;
        for (const recorded_call &c : calls)
            if (c.op == op) out.push_back(c);
        return out;
    }

  private:
    void add(const char *op, const sprite *s, int phase, std::vector<int64_t> args) {
        recorded_call c;
        c.op = op;
        c.s = s;
        c.phase = phase;
        c.args = std::move(args);
        calls.push_back(std::move(c));
    }
};
