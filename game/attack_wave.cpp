// Attack wave types own their path and their formation positions; an attack wave of a level is
// read from its `start_attack_wave` block.
#include "game/attack_wave.h"

#include "core/error_text.h"
#include "core/numeric.h"
#include "core/pack_istream.h"
#include "core/ptrlist.h"
#include "game/game.h"
#include "game/path.h"

#include <cstring>

attack_wave_type::~attack_wave_type() {
    delete route;
    delete[] formation;
}

int attack_wave::load(game &g, pack_istream &in, char **error) {
    // The start position takes the scale in steps of 1/128: value x 2 x trunc(scale x 128) is
    // already 24.8.
    const int64_t k = int64_t(g.scale * 128);
    char word[token_buffer_size];
    for (;;) {
        read_token(word, in);
        if (word[0] == 0 && in.eof())
            return append_error(error, "gamefile.txt ends inside start_attack_wave.\n");
        if (std::strcmp(word, "end_attack_wave") == 0) {
            // Without a `type` line the wave would name wave type 0, which may not exist.
            if (type < 0 || type >= ptrlist_length(g.wave_types))
                return append_error(error, "Attack wave without an attack wave type.\n");
            return 1;
        }
        if (std::strcmp(word, "start_x") == 0) {
            int value = 0;
            in >> value;
            start_x = saturate_int32(double(value) * 2 * k);
        } else if (std::strcmp(word, "start_y") == 0) {
            int value = 0;
            in >> value;
            start_y = saturate_int32(double(value) * 2 * k) & ~255; // a whole pixel
        } else if (std::strcmp(word, "trigger_pos") == 0) {
            int value = 0;
            in >> value;
            trigger_position = saturate_int32(value * g.scale);
        } else if (std::strcmp(word, "type") == 0) {
            in >> word;
            int found = -1;
            for (int i = 0; g.wave_types && g.wave_types[i]; ++i)
                if (std::strcmp(g.wave_types[i]->name, word) == 0) {
                    found = i;
                    break;
                }
            if (found < 0) return append_error(error, "Invalid attack wave type name: %s\n", word);
            type = found;
        }
    }
}
