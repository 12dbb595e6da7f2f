// Bonus generators of a level: read from their `start_bonus_generator` block and re-armed when
// the level begins; and what the draw and collision passes read of a bonus: its current frame's
// corner and the type it counts as while a shot has converted it.
#include "game/bonus.h"

#include "core/error_text.h"
#include "core/numeric.h"
#include "core/pack_istream.h"
#include "core/ptrlist.h"
#include "game/game.h"
#include "game/sprite.h"

#include <cstring>

int bonus_generator::load(game &g, pack_istream &in, char **error) {
    char word[token_buffer_size];
    for (;;) {
        read_token(word, in);
        if (word[0] == 0 && in.eof())
            return append_error(error, "gamefile.txt ends inside start_bonus_generator.\n");
        if (std::strcmp(word, "end_bonus_generator") == 0) return 1;
        if (std::strcmp(word, "type") == 0) {
            in >> word;
            int found = -1;
            for (int i = 0; g.bonus_types && g.bonus_types[i]; ++i)
                if (std::strcmp(g.bonus_types[i]->name, word) == 0) {
                    found = i;
                    break;
                }
            if (found < 0) return append_error(error, "Invalid bonus type name: %s\n", word);
            type = found;
        } else if (std::strcmp(word, "trigger_pos") == 0) {
            int value = 0;
            in >> value;
            trigger = saturate_int32(value * g.scale);
        }
    }
}

void bonus_generator::reset(game &g) {
    state = bonus_generator_armed;
    if (!g.bonus_types || type < 0 || type >= ptrlist_length(g.bonus_types)) return;
    const bonus_type &t = *g.bonus_types[type];
    // The score reached so far releases no extra life; a step of 0 or less counts no steps.
    const int64_t step = int64_t(g.options.difficulty + 1) * t.extra_modulo;
    if (t.kind == bonus_extra_life && step > 0) threshold = int32_t(g.player.score / step);
}

const bitmap *bonus::top_left(const game &g, int &left, int &top) const {
    const bitmap *frame = sprite_list_phase(g.sprites, player.sprite, player.phase);
    if (!frame) return nullptr;
    left = x - ((frame->width >> 1) << 8);
    top = y + ((frame->height >> 1) << 8);
    return frame;
}

int bonus::effective_type(const game &g) const {
    if (!converted) return type;
    for (int i = 0; g.bonus_types && g.bonus_types[i]; ++i)
        if (g.bonus_types[i]->kind == bonus_additional_points) return i;
    return type;
}
