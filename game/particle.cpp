// Particle and debris types with their blocks, and the live particles and debris pieces: each
// drifts with a constant velocity while its type's animation plays once, and leaves the table
// when the animation ends. Every spawner of the game makes its particles through particle::make.
#include "game/particle.h"

#include "core/error_text.h"
#include "core/numeric.h"
#include "core/pack_istream.h"
#include "core/ptrlist.h"
#include "game/game.h"
#include "game/sprite.h"
#include "render/screen.h"

#include <cstring>

namespace {

// `start_animation` of a particle or debris type: its one animation, made on first use.
int load_animation(animation *&anim, game &g, pack_istream &in, char **error) {
    if (!anim) anim = new animation;
    return anim->load(g.sprites, in, error);
}

} // namespace

int particle_type::load(game &g, pack_istream &in, char **error) {
    char word[token_buffer_size];
    for (;;) {
        read_token(word, in);
        if (word[0] == 0 && in.eof())
            return append_error(error, "gamefile.txt ends inside start_particle_type.\n");
        if (std::strcmp(word, "end_particle_type") == 0) break;
        if (std::strcmp(word, "name") == 0) {
            in >> name; // a longer name is cut to 63 characters
        } else if (std::strcmp(word, "start_animation") == 0) {
            if (!load_animation(anim, g, in, error))
                return append_error(error, "Invalid animation for particle type %s.\n", name);
        }
    }
    // A type without a sequence loads; particle::make makes nothing of it.
    return 1;
}

int debris_type::load(game &g, pack_istream &in, char **error) {
    char word[token_buffer_size];
    for (;;) {
        read_token(word, in);
        if (word[0] == 0 && in.eof())
            return append_error(error, "gamefile.txt ends inside start_debris_type.\n");
        if (std::strcmp(word, "end_debris_type") == 0) break;
        if (std::strcmp(word, "name") == 0) {
            in >> name;
        } else if (std::strcmp(word, "start_animation") == 0) {
            if (!load_animation(anim, g, in, error))
                return append_error(error, "Invalid animation for debris type %s.\n", name);
        } else if (std::strcmp(word, "particle") == 0) {
            in >> word >> trail_period;
            trail.type = g.find_particle_type(word, error);
            if (trail.type < 0) return append_error(error, "Invalid particle type: %s.\n", word);
        }
    }
    // A type without a sequence loads; debris::make makes nothing of it.
    return 1;
}

particle *particle::make(const game &g, int type, int x, int y, int dx, int dy) {
    // A particle lives for one play of its type's animation: a type without one makes none.
    const particle_type *t = ptrlist_at(g.particle_types, type);
    if (!t || !has_sequence(t->anim)) return nullptr;
    particle *p = new particle;
    if (!p) return nullptr;
    p->type = type;
    p->x = x;
    p->y = y;
    p->dx = dx;
    p->dy = dy;
    p->player.start(t->anim, 1, 0);
    return p;
}

void particle::spawn(game &g, int at_x, int at_y) const {
    if (particle *p = make(g, type, at_x, at_y, dx, dy)) g.add_particle(p);
}

void particle::update(game &g) {
    x = add_wrapping(x, dx);
    y = add_wrapping(y, dy);
    const particle_type *t = ptrlist_at(g.particle_types, type);
    // A particle lives exactly as long as one play of its animation.
    if (player.tick(t ? t->anim : nullptr, 1)) g.remove_particle(this);
}

void debris::start(const game &g, int debris_type_index, int at_x, int at_y) {
    type = debris_type_index;
    x = at_x;
    y = at_y;
    const debris_type *t = ptrlist_at(g.debris_types, type);
    if (t) player.start(t->anim, 1, 0);
}

debris *debris::make(const game &g, int debris_type_index, int at_x, int at_y) {
    // A piece flies for one play of its type's animation: a type without one makes none.
    const debris_type *t = ptrlist_at(g.debris_types, debris_type_index);
    if (!t || !has_sequence(t->anim)) return nullptr;
    debris *piece = new debris;
    if (piece) piece->start(g, debris_type_index, at_x, at_y);
    return piece;
}

void debris::update(game &g) {
    x = add_wrapping(x, dx);
    y = add_wrapping(y, dy);
    const debris_type *t = ptrlist_at(g.debris_types, type);
    // With the flames detail off the counter keeps growing, so the first update after it is
    // turned on again drops a particle.
    if (trail_counter < INT32_MAX) trail_counter += 1;
    if (t && trail_counter >= t->trail_period && (g.options.detail_flags & detail_flames)) {
        t->trail.spawn(g, x, y);
        trail_counter = 0;
    }
    if (player.tick(t ? t->anim : nullptr, 1)) g.remove_debris(this);
}

void draw_centred_frame(game &g, int sprite_index, int phase, int x, int y, int view) {
    const bitmap *frame = sprite_list_phase(g.sprites, sprite_index, phase);
    if (!frame || !g.current_screen) return;
    // In 64 bits: a piece flung by a damaged speed may sit anywhere in the 24.8 range.
    const int64_t top = int64_t(y) + ((frame->height >> 1) << 8);
    const int64_t column = (int64_t(x) - ((frame->width >> 1) << 8)) >> 8;
    const int64_t below_view = int64_t(view) - top;
    const int subpixel = g.options.smooth_scroll ? int(below_view & 255) : 0;
    g.current_screen->draw_sprite(int(column), int(below_view >> 8), g.sprites[sprite_index], phase,
                                  subpixel);
}

void particle::draw(game &g, int view) {
    draw_centred_frame(g, player.sprite, player.phase, x, y, view);
}

void debris::draw(game &g, int view) {
    draw_centred_frame(g, player.sprite, player.phase, x, y, view);
}
