// A module type for the sound engine whose player is a MOD player loading the module's
// bytes: nothing in the game makes one, so the tests and benchmarks that play a MOD as the
// engine's music go through this.
#pragma once

#include <cstdint>
#include <vector>

#include "sound/mod_player.h"

struct mod_bytes_module : music_module {
    std::vector<uint8_t> bytes;
    music_player *create_player() override {
        mod_player *p = new mod_player();
        p->report = nullptr; // the loader's progress and the effect lines are not wanted
        p->load_memory(bytes.data(), int64_t(bytes.size()));
        return p;
    }
};
