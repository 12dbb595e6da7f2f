// The value lists of the smoke emitter (`smoking`) and the particle explosion (`explosion`) that
// enemy, boss part, boss and player blocks embed.
#include "game/explosion.h"

#include "core/error_text.h"
#include "core/numeric.h"
#include "core/pack_istream.h"
#include "game/game.h"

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
