// A game object for the player and level tests: a recording screen of the scaled size, sprites
// made in memory (opaque masks of chosen sizes), weapon types, sounds whose playing shows in the
// mixer's voices, and player, level and tile blocks read from text as the master loader hands
// them over.
#pragma once

#include "core/ptrlist.h"
#include "game/game.h"
#include "game/game_sound.h"
#include "game/level.h"
#include "game/particle.h"
#include "game/sprite.h"
#include "game/weapon.h"
#include "sound/sound_engine.h"
#include "sound/sound_mixer.h"
#include "tests/game/content_pack.h"
#include "tests/support/memory_sound_device.h"
#include "tests/support/platform_stub.h"
#include "tests/support/recording_screen.h"

#include <cstdio>
#include <string>
#include <vector>

template <class T> T *append_to(T **&list) {
    const int n = ptrlist_length(list);
    ptrlist_append(list);
    list[n] = new T;
    return list[n];
}

struct ship_fixture {
    game g;
    recording_screen *screen; // owned by g
    memory_sound_device device;

    explicit ship_fixture(double scale = 1.0) {
        reset_platform_record();
        g.scale = scale;
        g.tile_size = int(design_tile_size * scale);
        g.delete_screen();
        screen = new recording_screen(int(design_width * scale), int(design_height * scale));
        g.current_screen = screen;
        g.sound->set_device(&device);
        g.setup_sound();
    }

    // Appends a sprite of `phases` frames, each w x h and opaque, and returns its index.
    int add_sprite(const char *name, int w, int h, int phases = 1, uint32_t colour = 0) {
        const int n = ptrlist_length(g.sprites);
        sprite *s = append_to(g.sprites);
        std::snprintf(s->name, sizeof s->name, "%s", name);
        s->allocate_phases(phases);
        for (int k = 0; k < phases; ++k)
            make_phase(s->phases[k], w, h, std::vector<uint32_t>(size_t(w) * h, colour));
        return n;
    }

    int add_sound(const char *name) {
        const int n = ptrlist_length(g.sounds);
        game_sound *s = append_to(g.sounds);
        std::snprintf(s->name, sizeof s->name, "%s", name);
        s->allocate(100, sample_mono | sample_16bit);
        s->frequency = 22050; // a sample without a rate plays as silence
        return n;
    }
    // How many voices are playing that sound.
    int playing(int sound) const {
        int n = 0;
        for (int v = 1; v < g.sound->mixer.voice_count; v++)
            if (g.sound->mixer.voices[v].sample == g.sounds[sound]) n++;
        return n;
    }

    int add_weapon_type(const char *name, const char *replacement = "",
                        int max_charge = weapon_charge_unlimited) {
        const int n = ptrlist_length(g.weapon_types);
        weapon_type *t = append_to(g.weapon_types);
        std::snprintf(t->name, sizeof t->name, "%s", name);
        std::snprintf(t->replacement, sizeof t->replacement, "%s", replacement);
        t->max_charge = max_charge;
        return n;
    }

    int add_particle_type(const char *name) {
        const int n = ptrlist_length(g.particle_types);
        particle_type *t = append_to(g.particle_types);
        std::snprintf(t->name, sizeof t->name, "%s", name);
        return n;
    }

    // Reads a block (its start word first) with the record's loader; error gets the text.
    template <class R> int load(R &record, const std::string &block, std::string *error = nullptr) {
        content_pack pack(block, {});
        if (!pack.ok()) return -1;
        error_text e;
        const int result = record.load(g, *pack.stream, &e.text);
        if (error) *error = e.str();
        return result;
    }

    // A level appended to the game's list, read from its block; null when the block failed.
    level *add_level(const std::string &block, std::string *error = nullptr) {
        level *lv = append_to(g.levels);
        return load(*lv, block, error) == 1 ? lv : nullptr;
    }
};

// A ship of 64 x 72 pixels flying phases 0 1 2 (4 frames each), dying phases 3 4 (3 frames each),
// one weapon, its three sounds.
inline std::string ship_block(const std::string &extra = "") {
    return "start_player\n"
           "  start_animation 0 sprite ship length 3 seq 0 2 4 end_animation\n"
           "  start_animation 3 sprite ship length 2 seq 3 4 3 end_animation\n"
           "  start_weapons type gun end_weapons\n"
           "  sound 0 back sound 1 dies sound 2 hit\n" +
           extra + "end_player\n";
}

// The ship sprite, the weapon type it names and the three sounds of the player.
inline void add_ship_content(ship_fixture &f) {
    f.add_sprite("ship", 64, 72, 5);
    f.add_weapon_type("gun");
    f.add_sound("back");
    f.add_sound("dies");
    f.add_sound("hit");
}
