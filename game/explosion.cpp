// The smoke emitter and the particle explosion: their value lists (`smoking`, `explosion`) that
// enemy, boss part, boss and player blocks embed, the smoke released around a damaged owner, and
// the live explosion with its shockwave ring, bursts and debris.
#include "game/explosion.h"

#include "core/error_text.h"
#include "core/numeric.h"
#include "core/pack_istream.h"
#include "core/bitmap.h"
#include "game/game.h"
#include "game/particle.h"

#include <cmath>

int smoke_emitter::load(game &g, pack_istream &in, char **error) {
    char name[token_buffer_size];
    in >> name;
    particle_type = g.find_particle_type(name, error);
    if (particle_type < 0)
        return append_error(error, "Can not load particle type %s for smoke emitter\n", name);
    int x = 0, y = 0;
    in >> x >> y >> count >> period;
    dx = saturate_int32(x * 256.0 * g.scale);
    dy = saturate_int32(y * 256.0 * g.scale);
    return 1;
}

int particle_explosion::load(game &g, pack_istream &in, char **error) {
    char name[token_buffer_size];
    in >> name;
    particle_type = g.find_particle_type(name, error);
    if (particle_type < 0)
        return append_error(error, "Can not load particle type %s for particle explosion\n", name);
    in >> interval >> duration >> name;
    debris_type = g.find_debris_type(name, error);
    if (debris_type < 0) return append_error(error, "Invalid debris type for particle explosion: %s\n", name);
    in >> debris_count >> name;
    shockwave_type = g.find_particle_type(name, error);
    if (shockwave_type < 0)
        return append_error(error, "Can not load shockwave particle type %s for particle explosion\n", name);
    in >> shockwave_count;
    return 1;
}

namespace {

// A random offset in pixels across a span: random_below(span) - (span >> 1), as 24.8.
int32_t spread(int span) {
    return int32_t((int64_t(random_below(span)) - (span >> 1)) * 256);
}

} // namespace

int health_percent(int64_t health, int64_t full) {
    return full > 0 ? int(health * 100 / full) : 100;
}

void smoke_emitter::emit(game &g, const bitmap *frame, int x, int y, int percent) {
    if (!(g.options.detail_flags & detail_smoke) || particle_type == -1 || percent == 100) return;
    // Every live owner of the type counts: a long game of many smoking owners comes round to 0.
    counter = counter < INT32_MAX ? counter + 1 : 0;
    const int64_t p = percent < 0 ? 0 : percent;
    // A period of 0 has no release spacing: it smokes every frame, as a period of 1 does.
    const int64_t every = period == 0 ? 1 : period;
    int64_t interval = every * p / 100 + 1;
    if (interval > every) interval = every;
    if (interval == 0 || counter % interval != 0) return;
    int64_t n = (100 - p) * count / 100 + 1;
    if (n > count) n = count;
    const int w = frame ? frame->width * 2 / 3 : 0, h = frame ? frame->height * 2 / 3 : 0;
    for (int64_t k = 0; k < n; ++k) {
        // The pool does not refill while this loop runs: once it is empty, the rest is skipped.
        particle *smoke =
            particle::make(g, particle_type, add_wrapping(x, spread(w)), add_wrapping(y, spread(h)), dx, dy);
        if (!smoke) break;
        g.add_particle(smoke);
    }
}

void particle_explosion::set_off(game &g, int at_x, int at_y, int w, int h) const {
    if (particle_type == -1) return;
    particle_explosion *e = new particle_explosion;
    if (!e) return;
    *e = *this;
    e->x = at_x;
    e->y = at_y;
    e->width = w;
    e->height = h;
    g.add_explosion(e);
}

void particle_explosion::update(game &g) {
    const int a = age;
    const int detail = g.options.detail_flags;
    if (a == 0 && shockwave_count > 0 && (detail & detail_shockwave)) {
        // About 8 pixels per frame at scale 1.
        const double f = 2040 * g.scale, step = 6.28 / shockwave_count;
        for (int k = 0; k < shockwave_count; ++k) {
            particle *ring = particle::make(g, shockwave_type, x, y, saturate_int32(std::cos(k * step) * f),
                                            saturate_int32(std::sin(k * step) * f));
            if (!ring) break;
            g.add_particle(ring);
        }
    }
    // An interval of 0 bursts every frame, as an interval of 1 does.
    const int every = interval == 0 ? 1 : interval;
    if (a % every == 0) {
        int bx = x, by = y;
        if (int64_t(duration) / every > 1) {
            bx = add_wrapping(x, spread(width));
            by = add_wrapping(y, spread(height));
        }
        particle *burst = particle::make(g, particle_type, bx, by, 0, 0);
        if (!burst) bx = x, by = y;
        if (detail & detail_debris) {
            // Between s and 2 s: 3 to 6 pixels per frame at scale 1.
            const int s = int(768 * g.scale);
            for (int k = 0; k < debris_count; ++k) {
                debris *piece = debris::make(g, debris_type, bx, by);
                if (!piece) break;
                const double da = double(random_below(width)) - (width >> 1);
                const double db = double(random_below(width)) - (width >> 1);
                const double length = std::sqrt(da * da + db * db);
                // Both picks 0 (always so for a width of 0) give no direction: the piece stays.
                if (length > 0) {
                    const double v = (double(random_below(s)) + s) / length;
                    piece->dx = saturate_int32(da * v);
                    piece->dy = saturate_int32(v * db);
                }
                g.add_debris(piece);
            }
        }
        if (burst) g.add_particle(burst);
    }
    age = a + 1;
    if (age >= duration) g.remove_explosion(this);
}
