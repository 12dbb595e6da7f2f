// Drawing of particles and debris pieces: each piece's current frame centred on its position.
#include "game/particle.h"

#include "game/game.h"
#include "game/sprite.h"
#include "render/screen.h"

void draw_centred_frame(game &g, int sprite_index, int phase, int x, int y, int view) {
    const bitmap *frame = sprite_list_phase(g.sprites, sprite_index, phase);
    if (!frame || !g.current_screen) return;
    const int top = y + ((frame->height >> 1) << 8);
    const int column = (x - ((frame->width >> 1) << 8)) >> 8;
    const int subpixel = g.options.smooth_scroll ? (view - top) & 255 : 0;
    g.current_screen->draw_sprite(column, (view - top) >> 8, g.sprites[sprite_index], phase, subpixel);
}

void particle::draw(game &g, int view) {
    draw_centred_frame(g, player.sprite, player.phase, x, y, view);
}

void debris::draw(game &g, int view) {
    draw_centred_frame(g, player.sprite, player.phase, x, y, view);
}
