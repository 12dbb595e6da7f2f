// The demo content as the build made it: both packs load through the engine's own loaders with
// every sprite of the manifest at its size and a sound for every moment the game plays one, the
// catalogue agrees with the manifest, the terrain tiles join without seams, and the build's own
// content steps (the gamefile assembly, the tile blocks of the maps) give what their fragments
// and maps say.
#include "core/error_text.h"
#include "core/ptrlist.h"
#include "game/animation.h"
#include "game/attack_wave.h"
#include "game/bigboss.h"
#include "game/bonus.h"
#include "game/charset.h"
#include "game/enemy.h"
#include "game/explosion.h"
#include "game/game.h"
#include "game/game_sound.h"
#include "game/level.h"
#include "game/pack_set.h"
#include "game/particle.h"
#include "game/path.h"
#include "game/player.h"
#include "game/sprite.h"
#include "game/weapon.h"
#include "render/scroll_layer.h"
#include "render/software_screen.h"
#include "tools/contentgen/image.h"

#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>

namespace {

const std::string source_dir = QUVANE_SOURCE_DIR;
const std::string dist_dir = QUVANE_DIST_DIR;
const std::string art_dir = QUVANE_CONTENT_DIR "/art";

struct error_holder {
    char *text = nullptr;
    ~error_holder() { free_error(&text); }
    std::string str() const { return text ? text : ""; }
};

struct manifest_entry {
    std::string name;
    int phases;
};

std::vector<manifest_entry> manifest() {
    std::vector<manifest_entry> entries;
    std::ifstream in(source_dir + "/data/demo/art/sprites.txt");
    std::string line;
    while (std::getline(in, line)) {
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        manifest_entry e;
        std::string source;
        if (words >> e.name >> source >> e.phases) entries.push_back(e);
    }
    return entries;
}

rgba_image phase_png(const std::string &sprite, int phase) {
    rgba_image image;
    std::string error;
    EXPECT_TRUE(read_png(art_dir + "/" + sprite + "_" + std::to_string(phase) + ".png", image, error))
        << error;
    return image;
}

TEST(DemoPacks, LoadThroughTheEngineWithEverySpriteOfTheManifest) {
    const std::vector<manifest_entry> sprites = manifest();
    ASSERT_GT(sprites.size(), 40u);
    ASSERT_EQ(setup_pools(), 1); // as the program's start-up does: weapon types take pool elements
    game g;
    error_holder error;
    ASSERT_EQ(g.load_game_file((dist_dir + "/demo.pak").c_str(), &error.text), 1) << error.str();
    EXPECT_EQ(error.str(), "");
    int loaded = 0;
    while (g.sprites && g.sprites[loaded]) ++loaded;
    ASSERT_EQ(loaded, int(sprites.size()));
    for (int i = 0; i < loaded; ++i) {
        const sprite &s = *g.sprites[i];
        EXPECT_EQ(std::string(s.name), sprites[size_t(i)].name);
        ASSERT_EQ(s.phase_count, sprites[size_t(i)].phases) << s.name;
        for (int k = 0; k < s.phase_count; ++k) {
            const rgba_image png = phase_png(s.name, k);
            EXPECT_EQ(s.phases[k].width, png.width) << s.name << " " << k;
            EXPECT_EQ(s.phases[k].height, png.height) << s.name << " " << k;
            EXPECT_NE(s.phases[k].pixels, nullptr) << s.name << " " << k;
        }
    }
    // Every sound effect of the source, synthesized, at its volume.
    std::ifstream effects(source_dir + "/data/demo/sound/effects.txt");
    std::vector<std::pair<std::string, int>> patches;
    for (std::string line, name; std::getline(effects, line);) {
        std::istringstream words(line);
        std::string key;
        if (words >> key && key == "patch" && words >> name) patches.push_back({name, 64});
        if (key == "volume" && !patches.empty()) words >> patches.back().second;
    }
    int sounds = 0;
    while (g.sounds && g.sounds[sounds]) ++sounds;
    ASSERT_EQ(sounds, int(patches.size()));
    for (int i = 0; i < sounds; ++i) {
        EXPECT_EQ(std::string(g.sounds[i]->name), patches[size_t(i)].first);
        EXPECT_EQ(g.sounds[i]->volume, patches[size_t(i)].second) << g.sounds[i]->name;
        EXPECT_EQ(g.sounds[i]->frequency, 22050) << g.sounds[i]->name;
        EXPECT_GT(g.sounds[i]->length, 1000) << g.sounds[i]->name;
    }
    // Six songs, each a module with its instruments' samples; the menu and end-screen roles.
    int songs = 0;
    while (g.music && g.music[songs]) ++songs;
    ASSERT_EQ(songs, 6);
    for (int i = 0; i < songs; ++i) {
        const xm_module &m = g.music[i]->module;
        EXPECT_GT(m.song_length, 1) << g.music[i]->name;
        EXPECT_GE(m.instrument_count, 5) << g.music[i]->name;
        for (int k = 0; k < m.instrument_count; ++k) {
            ASSERT_EQ(m.instruments[k].sample_count, 1) << g.music[i]->name;
            EXPECT_GT(m.instruments[k].samples[0].length, 0) << g.music[i]->name;
        }
    }
    auto role = [&](int r) {
        return g.music_roles[r] >= 0 ? std::string(g.music[g.music_roles[r]]->name) : "";
    };
    EXPECT_EQ(role(music_main_title), "title");
    EXPECT_EQ(role(music_victory), "victory");
    EXPECT_EQ(role(music_lose), "defeat");
    // The menus' charset: every printable ASCII character, cut and inked.
    for (int code = 33; code <= 126; ++code) {
        EXPECT_NE(sprite_phase(g.font, code - charset_first_code), nullptr) << code;
        EXPECT_GT(g.font->widths[code - charset_first_code], 0) << code;
    }
    EXPECT_EQ(g.font->height(), 27);
}

// What the game plays comes from the pack: every level starts with a sound and a song of its
// own, the ship has all three of its sounds, and each weapon, enemy, bonus and boss that the
// pack holds sounds at the moments the game plays a sound for it.
TEST(DemoPacks, EveryPlayedMomentHasItsSoundAndEveryLevelItsSong) {
    ASSERT_EQ(setup_pools(), 1);
    game g;
    error_holder error;
    ASSERT_EQ(g.load_game_file((dist_dir + "/demo.pak").c_str(), &error.text), 1) << error.str();
    const int sounds = ptrlist_length(g.sounds), songs = ptrlist_length(g.music);
    auto sound_name = [&](int index) -> std::string {
        return index >= 0 && index < sounds ? g.sounds[index]->name : "(none)";
    };
    ASSERT_GE(ptrlist_length(g.levels), 3);
    std::set<int> level_songs;
    for (int i = 0; g.levels[i]; ++i) {
        const level &l = *g.levels[i];
        EXPECT_EQ(sound_name(l.sound), "level_start") << "level " << i + 1;
        ASSERT_TRUE(l.music >= 0 && l.music < songs) << "level " << i + 1;
        EXPECT_EQ(std::string(g.music[l.music]->name), "level" + std::to_string(i + 1));
        level_songs.insert(l.music);
        for (int role : {music_main_title, music_victory, music_lose})
            EXPECT_NE(l.music, g.music_roles[role]);
    }
    EXPECT_EQ(level_songs.size(), size_t(ptrlist_length(g.levels))) << "each level has its own song";

    EXPECT_EQ(sound_name(g.player.sounds[player_sound_comes_back]), "player_respawn");
    EXPECT_EQ(sound_name(g.player.sounds[player_sound_dies]), "player_death");
    EXPECT_EQ(sound_name(g.player.sounds[player_sound_hit]), "hit");

    // One row per moment: the record's name, the sound index it plays then.
    struct moment {
        std::string what;
        int sound;
    };
    std::vector<moment> moments;
    for (int i = 0; g.weapon_types && g.weapon_types[i]; ++i) {
        const weapon_type &w = *g.weapon_types[i];
        moments.push_back({std::string("shot of ") + w.name, w.sounds[0]});
        if (w.max_charge >= 0) moments.push_back({std::string("charge out of ") + w.name, w.sounds[1]});
    }
    for (int i = 0; g.enemy_types && g.enemy_types[i]; ++i)
        moments.push_back({std::string("death of ") + g.enemy_types[i]->name, g.enemy_types[i]->sounds[1]});
    for (int i = 0; g.bonus_types && g.bonus_types[i]; ++i)
        moments.push_back({std::string("pick-up of ") + g.bonus_types[i]->name, g.bonus_types[i]->sounds[1]});
    for (int i = 0; g.bigboss_part_types && g.bigboss_part_types[i]; ++i)
        moments.push_back(
            {std::string("death of ") + g.bigboss_part_types[i]->name, g.bigboss_part_types[i]->sound});
    for (int i = 0; g.bigboss_types && g.bigboss_types[i]; ++i) {
        moments.push_back(
            {std::string("arrival of ") + g.bigboss_types[i]->name, g.bigboss_types[i]->sounds[0]});
        moments.push_back(
            {std::string("death of ") + g.bigboss_types[i]->name, g.bigboss_types[i]->sounds[1]});
    }
    ASSERT_FALSE(moments.empty());
    for (const moment &m : moments)
        EXPECT_TRUE(m.sound >= 0 && m.sound < sounds) << m.what << " plays nothing";
}

// Deaths flash and scatter: the ship, every enemy, boss part and boss explodes with burst
// particles, burning debris and a shockwave ring, and shots striking them throw sparks. Every
// effect lives a visible while, and every piece of debris leaves a trail.
TEST(DemoPacks, EveryDeathExplodesWithDebrisAndAShockwaveAndEveryHitSparks) {
    ASSERT_EQ(setup_pools(), 1);
    game g;
    error_holder error;
    ASSERT_EQ(g.load_game_file((dist_dir + "/demo.pak").c_str(), &error.text), 1) << error.str();
    const int particle_types = ptrlist_length(g.particle_types),
              debris_types = ptrlist_length(g.debris_types);
    ASSERT_GT(particle_types, 0);
    ASSERT_GT(debris_types, 0);
    for (int i = 0; i < particle_types; ++i) {
        const int frames = g.particle_types[i]->anim ? g.particle_types[i]->anim->total_length() : 0;
        EXPECT_GE(frames, 6) << g.particle_types[i]->name;
        EXPECT_LE(frames, 60) << g.particle_types[i]->name;
    }
    for (int i = 0; i < debris_types; ++i) {
        const debris_type &d = *g.debris_types[i];
        EXPECT_TRUE(d.trail.type >= 0 && d.trail.type < particle_types) << d.name;
        EXPECT_GE(d.anim ? d.anim->total_length() : 0, 8) << d.name;
    }

    struct owner {
        std::string what;
        const particle_explosion &explosion;
        int hit_particle;
    };
    std::vector<owner> owners = {{"the ship", g.player.explosion, g.player.hit_particle.type}};
    for (int i = 0; g.enemy_types && g.enemy_types[i]; ++i)
        owners.push_back(
            {g.enemy_types[i]->name, g.enemy_types[i]->explosion, g.enemy_types[i]->hit_particle.type});
    for (int i = 0; g.bigboss_part_types && g.bigboss_part_types[i]; ++i)
        owners.push_back({g.bigboss_part_types[i]->name, g.bigboss_part_types[i]->explosion,
                          g.bigboss_part_types[i]->hit_particle.type});
    for (int i = 0; g.bigboss_types && g.bigboss_types[i]; ++i)
        owners.push_back(
            {g.bigboss_types[i]->name, g.bigboss_types[i]->explosion, g.bigboss_types[i]->hit_particle.type});
    for (const owner &o : owners) {
        const particle_explosion &e = o.explosion;
        EXPECT_TRUE(e.particle_type >= 0 && e.particle_type < particle_types) << o.what << ": no burst";
        EXPECT_TRUE(e.debris_type >= 0 && e.debris_type < debris_types && e.debris_count > 0)
            << o.what << ": no debris";
        EXPECT_TRUE(e.shockwave_type >= 0 && e.shockwave_type < particle_types && e.shockwave_count > 0)
            << o.what << ": no shockwave";
        EXPECT_GE(e.duration, e.interval) << o.what;
        EXPECT_TRUE(o.hit_particle >= 0 && o.hit_particle < particle_types)
            << o.what << ": hits throw no sparks";
    }
    EXPECT_GE(g.player.shield_hit_particle.type, 0);
    EXPECT_GE(g.player.smoke.particle_type, 0);
    EXPECT_GT(g.player.smoke.count, 0);
}

// The phases an animation shows, in order; empty for one without a sequence.
std::vector<int> shown_phases(const animation *a) {
    std::vector<int> phases;
    for (int i = 1; a && a->data && a->data[i] != -1; i += 2) phases.push_back(a->data[i]);
    return phases;
}

// The enemies: each type plays its four animations over one sprite of its own, every phase it
// names there and all of them the size of the first (the hit box and the centre stay put while
// it animates), and is drawn at all (air or ground). Among them the kinds a fight needs: a
// directional flyer for the paths, a formation flyer, a ground turret with its emplacement that
// turns towards the ship, a shooter with aimed or homing shots, and a shuttle that is no target.
TEST(DemoEnemies, EveryTypeAnimatesOverItsOwnSpriteAndTheFightHasEveryKind) {
    ASSERT_EQ(setup_pools(), 1);
    game g;
    error_holder error;
    ASSERT_EQ(g.load_game_file((dist_dir + "/demo.pak").c_str(), &error.text), 1) << error.str();
    const int types = ptrlist_length(g.enemy_types), sprites = ptrlist_length(g.sprites),
              weapons = ptrlist_length(g.weapon_types);
    ASSERT_GE(types, 4);
    std::set<std::string> kinds;
    for (int i = 0; i < types; ++i) {
        const enemy_type &t = *g.enemy_types[i];
        const int sprite = t.animations[0] && t.animations[0]->data ? t.animations[0]->data[0] : -1;
        ASSERT_TRUE(sprite >= 0 && sprite < sprites) << t.name;
        const ::sprite &s = *g.sprites[sprite];
        for (int slot = 0; slot < enemy_animation_count; ++slot) {
            const animation *a = t.animations[slot];
            ASSERT_TRUE(has_sequence(a)) << t.name << " slot " << slot;
            EXPECT_EQ(a->data[0], sprite) << t.name << " slot " << slot << " plays another sprite";
            for (int phase : shown_phases(a)) {
                const bitmap *b = sprite_phase(&s, phase);
                ASSERT_NE(b, nullptr) << t.name << " slot " << slot << " phase " << phase;
                EXPECT_EQ(b->width, s.phases[0].width) << t.name << " phase " << phase;
                EXPECT_EQ(b->height, s.phases[0].height) << t.name << " phase " << phase;
            }
        }
        const bool air = t.flags & enemy_flag_air, ground = t.flags & enemy_flag_ground;
        EXPECT_NE(air, ground) << t.name << " must be either air or ground";
        if (ground) {
            EXPECT_NE(sprite_phase(ptrlist_at(g.sprites, t.base_sprite), t.base_sprite_phase), nullptr)
                << t.name << " stands on no emplacement";
            if (t.flags & enemy_flag_targeting) kinds.insert("turret");
        }
        if (air && (t.flags & enemy_flag_directional) && !(t.flags & enemy_flag_npc))
            kinds.insert("path flyer");
        if (air && !(t.flags & (enemy_flag_directional | enemy_flag_npc))) kinds.insert("formation flyer");
        if (t.flags & enemy_flag_npc) {
            kinds.insert("npc");
            continue;
        }
        EXPECT_GT(t.weapon_type_count, 0) << t.name << " never fires";
        EXPECT_GT(t.strength, 0) << t.name;
        EXPECT_GT(t.points, 0) << t.name;
        for (int k = 0; k < t.weapon_type_count; ++k) {
            ASSERT_TRUE(t.weapon_types[k] >= 0 && t.weapon_types[k] < weapons) << t.name;
            if (g.weapon_types[t.weapon_types[k]]->flags & (weapon_flag_aiming | weapon_flag_homing))
                kinds.insert("aiming shooter");
        }
    }
    EXPECT_EQ(kinds,
              (std::set<std::string>{"path flyer", "formation flyer", "turret", "aiming shooter", "npc"}));
}

// Wave types: each brings an enemy type of the pack along a path resampled to its shutdown age,
// or in a formation; air formations move down the screen (else they never leave it) and ground
// enemies stand still on the ground; a boss wave names a boss of the pack.
TEST(DemoWaves, EveryWaveTypeBringsAnEnemyTypeOnAPathOrInAFormation) {
    ASSERT_EQ(setup_pools(), 1);
    game g;
    error_holder error;
    ASSERT_EQ(g.load_game_file((dist_dir + "/demo.pak").c_str(), &error.text), 1) << error.str();
    const int count = ptrlist_length(g.wave_types);
    ASSERT_GE(count, 6);
    int paths = 0, formations = 0, bosses = 0;
    for (int i = 0; i < count; ++i) {
        const attack_wave_type &w = *g.wave_types[i];
        const enemy_type *e = ptrlist_at(g.enemy_types, w.enemy_type);
        ASSERT_NE(e, nullptr) << w.name;
        if (w.bigboss_type != -1) {
            EXPECT_NE(ptrlist_at(g.bigboss_types, w.bigboss_type), nullptr) << w.name;
            ++bosses;
        }
        if (w.route) {
            ++paths;
            EXPECT_GT(w.route->segment_count, 0) << w.name;
            EXPECT_GT(w.shutdown_age, 0) << w.name;
            EXPECT_EQ(w.route->sample_count, w.shutdown_age) << w.name;
            EXPECT_GE(w.enemy_size, 1) << w.name;
            EXPECT_TRUE(e->flags & enemy_flag_air) << w.name << ": a ground enemy never leaves its start";
        } else {
            ++formations;
            EXPECT_EQ(w.enemy_size, wave_formation_size) << w.name;
            EXPECT_GT(w.formation_size, 0) << w.name;
            EXPECT_NE(w.formation, nullptr) << w.name;
            if (e->flags & enemy_flag_ground)
                EXPECT_EQ(w.speed, 0) << w.name << ": ground enemies slide over the ground";
            else
                EXPECT_LT(w.speed, 0) << w.name << ": the formation never leaves the screen";
            EXPECT_GT(w.shutdown_age, 0) << w.name;
        }
    }
    EXPECT_GE(paths, 3);
    EXPECT_GE(formations, 3);
    EXPECT_EQ(bosses, 1);
}

TEST(DemoPacks, BasePackHoldsTheLoaderCharsetAndLogo) {
    game g;
    error_holder error;
    ASSERT_EQ(g.pack_set.load_base_pack(g, (dist_dir + "/base.pak").c_str(), &error.text), 1) << error.str();
    for (int code = 33; code <= 126; ++code)
        EXPECT_NE(sprite_phase(g.pack_set.loader_charset, code - charset_first_code), nullptr) << code;
    // "Brennic Demo Sector", the demo's title, is drawn with real lower-case glyphs.
    EXPECT_NE(g.pack_set.loader_charset->widths['e' - charset_first_code],
              g.pack_set.loader_charset->widths['E' - charset_first_code]);
    ASSERT_EQ(g.pack_set.loader_logo->phase_count, 1);
    EXPECT_EQ(g.pack_set.loader_logo->phases[0].width, 480);
    EXPECT_EQ(g.pack_set.loader_logo->phases[0].height, 180);
}

// Rows of the catalogue's sprite tables: | `name` | phases | W x H | use |.
TEST(Catalogue, AgreesWithTheManifestAndTheRenderedSizes) {
    std::ifstream in(source_dir + "/data/demo/ASSETS.md");
    ASSERT_TRUE(in);
    std::stringstream text;
    text << in.rdbuf();
    const std::string catalogue = text.str();
    std::map<std::string, int> phases;
    for (const manifest_entry &e : manifest()) phases[e.name] = e.phases;
    for (const auto &entry : phases)
        EXPECT_NE(catalogue.find("`" + entry.first + "`"), std::string::npos)
            << entry.first << " is missing from ASSETS.md";
    // A sprite row: "| `name` | phases | W x H |" (a name of lowercase letters, digits and _).
    int rows = 0;
    std::istringstream lines(catalogue);
    for (std::string line; std::getline(lines, line);) {
        char name_text[64];
        int count = 0, width = 0, height = 0, used = 0;
        if (std::sscanf(line.c_str(), "| `%63[a-z0-9_]` | %d | %d x %d |%n", name_text, &count, &width,
                        &height, &used) != 4 ||
            used == 0)
            continue;
        ++rows;
        const std::string name = name_text;
        ASSERT_TRUE(phases.count(name)) << name << " is in ASSETS.md but not in the manifest";
        EXPECT_EQ(count, phases[name]) << name;
        const rgba_image png = phase_png(name, 0);
        EXPECT_EQ(width, png.width) << name;
        EXPECT_EQ(height, png.height) << name;
    }
    EXPECT_GT(rows, 30);
}

double channel_difference(const rgba_image &a, int ax, int ay, const rgba_image &b, int bx, int by, int dx,
                          int dy, int n) {
    double sum = 0;
    for (int k = 0; k < n; ++k) {
        const uint32_t p = a.at(ax + k * dx, ay + k * dy), q = b.at(bx + k * dx, by + k * dy);
        for (int shift = 0; shift < 24; shift += 8)
            sum += std::abs(int(p >> shift & 255) - int(q >> shift & 255));
    }
    return sum / (3.0 * n);
}

// The largest step between neighbouring columns (or rows) inside the tile.
double largest_inner_step(const rgba_image &t, bool columns) {
    double largest = 0;
    for (int i = 0; i + 1 < t.width; ++i)
        largest = std::max(largest, columns ? channel_difference(t, i, 0, t, i + 1, 0, 0, 1, t.height)
                                            : channel_difference(t, 0, i, t, 0, i + 1, 1, 0, t.width));
    return largest;
}

// The corner set of a tile set's phase among the corner sets and their variants (phases 0-15 and
// 22-69), or -1 for a decoration or landmark tile.
int corner_set_of(int phase) {
    if (phase < 16) return phase;
    if (phase >= 22 && phase < 70) return (phase - 22) % 16;
    return -1;
}

// Where two tiles meet, the seam steps no more than the steps inside either tile.
double seam_excess(const rgba_image &l, const rgba_image &r, bool side_by_side, double l_step,
                   double r_step) {
    const double seam = side_by_side ? channel_difference(l, 127, 0, r, 0, 0, 0, 1, 128)
                                     : channel_difference(l, 0, 127, r, 0, 0, 1, 0, 128);
    return seam - (std::max(l_step, r_step) + 2);
}

// Corner bits: 1 top left, 2 top right, 4 bottom right, 8 bottom left. Every variant of a corner
// set joins every variant of the sets whose corners agree with it.
TEST(Terrain, TilesJoinWithoutSeamsWhereTheirCornersAgree) {
    for (const char *set : {"tiles_coast", "tiles_land", "tiles_base"}) {
        std::vector<int> phases;
        for (int k = 0; k < 70; ++k)
            if (corner_set_of(k) >= 0) phases.push_back(k);
        std::map<int, rgba_image> tiles;
        std::map<int, double> column_step, row_step;
        for (int k : phases) {
            tiles[k] = phase_png(set, k);
            ASSERT_EQ(tiles[k].width, 128);
            column_step[k] = largest_inner_step(tiles[k], true);
            row_step[k] = largest_inner_step(tiles[k], false);
        }
        for (int pa : phases)
            for (int pb : phases) {
                const int a = corner_set_of(pa), b = corner_set_of(pb);
                // a left of b: a's right corners are b's left corners.
                if ((a >> 1 & 1) == (b & 1) && (a >> 2 & 1) == (b >> 3 & 1)) {
                    EXPECT_LE(seam_excess(tiles[pa], tiles[pb], true, column_step[pa], column_step[pb]), 0)
                        << set << " " << pa << " left of " << pb;
                }
                // a above b: a's bottom corners are b's top corners.
                if ((a >> 3 & 1) == (b & 1) && (a >> 2 & 1) == (b >> 1 & 1)) {
                    EXPECT_LE(seam_excess(tiles[pa], tiles[pb], false, row_step[pa], row_step[pb]), 0)
                        << set << " " << pa << " above " << pb;
                }
            }
    }
}

// A level's background as the game reads it: the tile entries of each row through find_row, the
// scroll layer's lookup, by column.
struct level_grid {
    std::map<std::pair<int, int>, std::pair<int, int>> at; // (x, y) -> (sprite, phase)
    int top = -5;
};

level_grid grid_of(const level &l) {
    level_grid g;
    for (int y = -4;; ++y) {
        int first = 0;
        const int n = l.tiles.find_row(y, &first);
        if (n == 0) break;
        g.top = y;
        for (int i = first; i < first + n; ++i)
            g.at[{l.tiles.entries[i].x, y}] = {l.tiles.entries[i].sprite, l.tiles.entries[i].frame};
    }
    return g;
}

// The tiles of a window of columns [0, columns) and rows [bottom, bottom + rows), (-1, -1) where
// there is none.
std::vector<std::pair<int, int>> window(const level_grid &g, int left, int bottom, int columns, int rows) {
    std::vector<std::pair<int, int>> tiles;
    for (int y = bottom; y < bottom + rows; ++y)
        for (int x = left; x < left + columns; ++x) {
            const auto it = g.at.find({x, y});
            tiles.push_back(it == g.at.end() ? std::make_pair(-1, -1) : it->second);
        }
    return tiles;
}

struct loaded_demo {
    game g;
    error_holder error;
    bool ok = false;
    loaded_demo() {
        if (setup_pools() != 1) return;
        ok = g.load_game_file((dist_dir + "/demo.pak").c_str(), &error.text) == 1;
    }
};

// At 800 x 600 with 128-pixel tiles the view is 7 columns wide (the seventh shows 32 pixels). At a
// scroll of k whole tiles it shows rows k - 4 to k; between k and k + 1 tiles, rows k - 4 to k + 1.
// No two views of a level, at any two scroll positions of its length, show the same grid of
// tiles; tighter still, no block of 3 x 3 tiles in the played rows appears twice, and no tile
// picture fills more than a third of a view.
TEST(Terrain, NoTwoViewsOfALevelShowTheSameTiles) {
    loaded_demo d;
    ASSERT_TRUE(d.ok) << d.error.str();
    constexpr int T = 128, columns = 7;
    int levels = 0;
    for (level **l = d.g.levels; l && *l; ++l, ++levels) {
        const level_grid g = grid_of(**l);
        const int last = (*l)->length / T;
        ASSERT_GE(g.top, last + 1) << "level " << levels + 1 << " runs past its map";
        for (const int rows : {5, 6}) {
            std::vector<std::vector<std::pair<int, int>>> views;
            for (int k = 0; k <= last; ++k) views.push_back(window(g, 0, k - 4, columns, rows));
            int identical = 0, fewest_different = rows * columns, most_copies = 0;
            for (size_t a = 0; a < views.size(); ++a) {
                EXPECT_EQ(std::count(views[a].begin(), views[a].end(), std::make_pair(-1, -1)), 0)
                    << "level " << levels + 1 << " view at row " << a << " has a hole";
                std::map<std::pair<int, int>, int> copies;
                for (const auto &t : views[a]) most_copies = std::max(most_copies, ++copies[t]);
                for (const auto &c : copies)
                    EXPECT_LE(c.second * 3, rows * columns)
                        << "level " << levels + 1 << " view at row " << a << ": phase " << c.first.second
                        << " " << c.second << " times";
                for (size_t b = a + 1; b < views.size(); ++b) {
                    int different = 0;
                    for (size_t i = 0; i < views[a].size(); ++i) different += views[a][i] != views[b][i];
                    identical += different == 0;
                    fewest_different = std::min(fewest_different, different);
                }
            }
            EXPECT_EQ(identical, 0) << "level " << levels + 1 << " views of " << rows << " rows";
            std::cout << "level " << levels + 1 << ": " << views.size() << " views of " << rows << " rows, "
                      << identical << " pairs identical, any two differ in " << fewest_different
                      << " tiles or more, one tile fills at most " << most_copies << " places of a view\n";
        }
        std::map<std::vector<std::pair<int, int>>, int> blocks;
        int blocks_seen = 0;
        for (int y = -4; y + 3 <= last + 2; ++y)
            for (int x = 0; x + 3 <= columns; ++x, ++blocks_seen) ++blocks[window(g, x, y, 3, 3)];
        for (const auto &b : blocks)
            EXPECT_EQ(b.second, 1) << "level " << levels + 1 << ": a 3 x 3 block appears " << b.second
                                   << " times";
        std::cout << "level " << levels + 1 << ": " << blocks_seen << " blocks of 3 x 3 tiles, "
                  << blocks_seen - int(blocks.size()) << " of them copies of another\n";
    }
    EXPECT_EQ(levels, 3);
}

// Every pair of tiles that meet in a level joins without a seam: the variants, the decorations
// and the landmarks as the maps lay them.
TEST(Terrain, EveryLevelsTilesJoinWhereTheyMeet) {
    loaded_demo d;
    ASSERT_TRUE(d.ok) << d.error.str();
    std::map<std::pair<int, int>, rgba_image> tiles;
    std::map<std::pair<int, int>, std::pair<double, double>> steps;
    auto tile = [&](std::pair<int, int> t) -> const rgba_image & {
        auto it = tiles.find(t);
        if (it == tiles.end()) {
            it = tiles.emplace(t, phase_png(d.g.sprites[t.first]->name, t.second)).first;
            steps[t] = {largest_inner_step(it->second, true), largest_inner_step(it->second, false)};
        }
        return it->second;
    };
    int level_number = 0, pairs = 0;
    for (level **l = d.g.levels; l && *l; ++l) {
        ++level_number;
        const level_grid g = grid_of(**l);
        for (const auto &e : g.at) {
            const int x = e.first.first, y = e.first.second;
            const auto right = g.at.find({x + 1, y}), below = g.at.find({x, y - 1});
            const rgba_image &here = tile(e.second);
            if (right != g.at.end()) {
                const rgba_image &other = tile(right->second);
                EXPECT_LE(seam_excess(here, other, true, steps[e.second].first, steps[right->second].first),
                          0)
                    << "level " << level_number << " tile " << x << " " << y << " phase " << e.second.second
                    << " left of phase " << right->second.second;
                ++pairs;
            }
            if (below != g.at.end()) {
                const rgba_image &other = tile(below->second);
                EXPECT_LE(
                    seam_excess(here, other, false, steps[e.second].second, steps[below->second].second), 0)
                    << "level " << level_number << " tile " << x << " " << y << " phase " << e.second.second
                    << " above phase " << below->second.second;
                ++pairs;
            }
        }
    }
    EXPECT_GT(pairs, 3 * 40 * 12);
}

// The software screen, keeping a copy of every band of tile rows the scroll layer hands it.
class band_screen : public software_screen {
  public:
    std::vector<std::vector<uint32_t>> bands;
    void upload_background_rows(const uint32_t *pixels, int width, int rows) override {
        bands.emplace_back(pixels, pixels + size_t(width) * size_t(rows));
    }
};

// Each level's background as play draws it at 800 x 600: the scroll layer's strip rebuilt at the
// level's start, then scrolled to its end, every tile row it draws taken from the band it hands
// the screen (the lowest first, then one more row each tile of scroll). Each row must equal the
// row composed apart from the level's tile entries (every entry of that row, wherever it is
// listed) and the pack's phases, unpacked and copied pixel by pixel, and leave no hole: every
// pixel of the 800 columns is an opaque pixel of a tile. The rows drawn, stacked as the level
// runs, are kept in test-artifacts/terrain/levelN-strip.png, to look at.
TEST(Terrain, LevelStripsDrawnByTheSoftwareRendererShowEveryTileWithNoHole) {
    loaded_demo d;
    ASSERT_TRUE(d.ok) << d.error.str();
    mkdir(QUVANE_ARTIFACT_ROOT, 0755);
    mkdir(QUVANE_ARTIFACT_ROOT "/terrain", 0755);
    constexpr int W = 800, H = 600, T = 128, first_row = -4;
    const int sprite_count = ptrlist_length(d.g.sprites);
    int n = 0;
    for (level **l = d.g.levels; l && *l; ++l) {
        SCOPED_TRACE("level " + std::to_string(++n));
        const tile_rows &tiles = (**l).tiles;
        band_screen target;
        target.init(W, H);
        scroll_layer layer;
        ASSERT_EQ(layer.init(target, T, 1.0), 1);
        const scroll_source source{&tiles, d.g.sprites};
        layer.redraw_all(target, source);
        while ((layer.position >> 8) < (**l).length) layer.advance(target, source);
        const int rows = int(target.bands.size()), top = first_row + rows - 1;
        ASSERT_GE(top, (**l).length / T + 1) << "the strip stops before the level's end";

        rgba_image strip(W, rows * T);
        int holes = 0, wrong = 0;
        for (int k = 0; k < rows; ++k) {
            const int row = first_row + k;
            const std::vector<uint32_t> &drawn = target.bands[size_t(k)];
            ASSERT_EQ(drawn.size(), size_t(W) * T);
            std::vector<uint32_t> composed(drawn.size(), 0);
            std::vector<char> covered(drawn.size(), 0);
            for (int i = 0; i < tiles.count(); ++i) {
                const tile_entry &t = tiles.entries[i];
                if (t.y != row) continue;
                const bitmap *b = t.sprite >= 0 && t.sprite < sprite_count
                                      ? sprite_phase(d.g.sprites[t.sprite], t.frame)
                                      : nullptr;
                if (!b) {
                    ADD_FAILURE() << "row " << row << ": the tile at column " << t.x << " has no picture";
                    continue;
                }
                std::vector<uint32_t> pixels(size_t(b->width) * b->height);
                b->unpack_runs(pixels.data());
                for (int y = 0; y < std::min(int(b->height), T); ++y)
                    for (int x = 0; x < b->width; ++x) {
                        const int at = t.x * T + x;
                        const uint32_t p = pixels[size_t(y) * b->width + x];
                        if (at < 0 || at >= W || (p >> 24) != 0) continue;
                        composed[size_t(y) * W + at] = p & 0xFFFFFF;
                        covered[size_t(y) * W + at] = 1;
                    }
            }
            int row_holes = 0, row_wrong = 0, first_hole = -1, first_wrong = -1;
            for (size_t i = 0; i < drawn.size(); ++i) {
                if (!covered[i] && first_hole < 0) first_hole = int(i);
                row_holes += !covered[i];
                if ((drawn[i] & 0xFFFFFF) != composed[i] && first_wrong < 0) first_wrong = int(i);
                row_wrong += (drawn[i] & 0xFFFFFF) != composed[i];
                strip.pixels[size_t(top - row) * T * W + i] = 0xFF000000u | (drawn[i] & 0xFFFFFF);
            }
            EXPECT_EQ(row_holes, 0) << "row " << row << ": " << row_holes
                                    << " pixels no opaque tile pixel covers, the first at x "
                                    << first_hole % W << " y " << first_hole / W;
            EXPECT_EQ(row_wrong, 0) << "row " << row << ": " << row_wrong
                                    << " pixels drawn unlike its tiles, the first at x " << first_wrong % W
                                    << " y " << first_wrong / W;
            holes += row_holes;
            wrong += row_wrong;
        }
        std::cout << "level " << n << ": tile rows " << first_row << " to " << top << " drawn, " << holes
                  << " pixels with no tile, " << wrong << " unlike their tiles\n";
        std::string error;
        EXPECT_TRUE(
            write_png(QUVANE_ARTIFACT_ROOT "/terrain/level" + std::to_string(n) + "-strip.png", strip, error))
            << error;
    }
    EXPECT_EQ(n, 3);
}

struct run_result {
    int status;
    std::string err;
};

run_result run(const std::string &command, const std::string &folder) {
    const std::string err = folder + "/stderr";
    const int raw = system((command + " >/dev/null 2>" + err).c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_file(err)};
}

// The tiles of a block, by place.
std::map<std::pair<int, int>, int> block_phases(const std::string &text, const std::string &sprite) {
    std::map<std::pair<int, int>, int> phases;
    std::istringstream block(text);
    std::string line;
    while (std::getline(block, line)) {
        if (line.compare(0, 7, "  tile ") != 0) continue;
        std::istringstream words(line);
        std::string keyword, name;
        int x, y, phase;
        words >> keyword >> x >> y >> name >> phase;
        EXPECT_EQ(name, sprite) << line;
        EXPECT_TRUE(phases.emplace(std::make_pair(x, y), phase).second) << "twice: " << line;
    }
    return phases;
}

// A style with the variants' overlays and two landmarks: a 2 x 2 one on terrain A (phases 70 to
// 73) and a 3 x 1 one on B (74 to 76).
const char *const small_style = "<svg><defs><g id=\"terrainA\"/><g id=\"terrainB\"/>"
                                "<g id=\"varyA1\"/><g id=\"varyA2\"/><g id=\"varyA3\"/>"
                                "<g id=\"varyB1\"/><g id=\"varyB2\"/><g id=\"varyB3\"/>"
                                "<g id=\"landmark-pond\" data-tiles=\"2x2\" data-terrain=\"A\"/>"
                                "<g id=\"landmark-wall\" data-tiles=\"3x1\" data-terrain=\"B\"/>"
                                "</defs></svg>\n";

TEST(TileBlocks, FromACornerMap) {
    scratch_folder folder("quvane-tiles");
    ASSERT_FALSE(folder.path.empty());
    const std::string contentgen = std::string(QUVANE_BIN_DIR) + "/contentgen tiles ";
    const std::string style = folder.path + "/x.tiles.svg";
    write_file(style, small_style);
    auto lay = [&](const std::string &map, const std::string &name) {
        write_file(folder.path + "/" + name + ".map", map);
        return run(contentgen + folder.path + "/" + name + ".map " + style + " " + folder.path + "/" + name +
                       ".txt",
                   folder.path);
    };
    // Three corner rows: two tile rows of three tiles; the bottom row is tile row -4. A tile takes
    // its corner set's phase or one of the set's variants, 22 + 16 (v - 1) + set; tiles of one
    // terrain also the decorations, A 16-18.
    ASSERT_EQ(lay("# a comment\nsprite tiles_x\nXX..\nX...\n....\n", "small").status, 0);
    const struct {
        int x, y;
        std::vector<int> phases;
    } expected[] = {
        {0, -3, {11, 33, 49, 65}}, // top left, top right and bottom left of B
        {1, -3, {1, 23, 39, 55}},  // top left only
        {2, -3, {0, 22, 38, 54, 16, 17, 18}},
        {0, -4, {1, 23, 39, 55}},
        {1, -4, {0, 22, 38, 54, 16, 17, 18}},
        {2, -4, {0, 22, 38, 54, 16, 17, 18}},
    };
    const std::string small_text = read_file(folder.path + "/small.txt");
    const std::map<std::pair<int, int>, int> small = block_phases(small_text, "tiles_x");
    ASSERT_EQ(small.size(), std::size(expected));
    for (const auto &e : expected) {
        const auto it = small.find({e.x, e.y});
        ASSERT_NE(it, small.end()) << e.x << " " << e.y;
        EXPECT_NE(std::find(e.phases.begin(), e.phases.end(), it->second), e.phases.end())
            << e.x << " " << e.y << " took " << it->second;
    }
    // The rows stand together, top row first, as the scroll layer's row lookup needs them.
    EXPECT_LT(small_text.find(" -3 "), small_text.find(" -4 "));
    EXPECT_EQ(small_text.find(" -3 ", small_text.find(" -4 ")), std::string::npos);

    // A field of 20 x 16 tiles, sea below a band of land, with a landmark on each: the landmarks'
    // tiles lie where the lines put them; every other tile takes a choice of its set, never the
    // one left of it or above it, and the field shows every choice; laying it again gives the
    // same bytes.
    std::string field = "sprite tiles_x\nlandmark pond 3 5\nlandmark wall 10 10\n";
    for (int r = 0; r < 17; ++r) field += std::string(21, r < 6 ? 'X' : '.') + "\n";
    ASSERT_EQ(lay(field, "field").status, 0);
    const std::string field_text = read_file(folder.path + "/field.txt");
    const std::map<std::pair<int, int>, int> tiles = block_phases(field_text, "tiles_x");
    ASSERT_EQ(tiles.size(), 20u * 16u);
    // The top map row is tile row 16 - 5 = 11; the land's corners fill map rows 0 to 5, so tile
    // rows 11 to 7 are all B, row 6 the beach (B at its top) and rows 5 to -4 all A.
    const std::map<std::pair<int, int>, int> landmark_tiles = {{{3, 5}, 70},  {{4, 5}, 71},   {{3, 4}, 72},
                                                               {{4, 4}, 73},  {{10, 10}, 74}, {{11, 10}, 75},
                                                               {{12, 10}, 76}};
    std::map<int, std::set<int>> seen; // corner set -> phases
    for (const auto &t : tiles) {
        const int x = t.first.first, y = t.first.second;
        const auto mark = landmark_tiles.find(t.first);
        if (mark != landmark_tiles.end()) {
            EXPECT_EQ(t.second, mark->second) << x << " " << y;
            continue;
        }
        EXPECT_LT(t.second, 70) << x << " " << y;
        const int set = y > 6 ? 15 : y == 6 ? 3 : 0; // the beach: B in the top corners
        seen[set].insert(t.second);
        const auto left = tiles.find({x - 1, y}), above = tiles.find({x, y + 1});
        if (left != tiles.end()) {
            EXPECT_NE(t.second, left->second) << x << " " << y << " as the tile left of it";
        }
        if (above != tiles.end()) {
            EXPECT_NE(t.second, above->second) << x << " " << y << " as the tile above it";
        }
    }
    EXPECT_EQ(seen[15], (std::set<int>{15, 37, 53, 69, 19, 20, 21}));
    EXPECT_EQ(seen[3], (std::set<int>{3, 25, 41, 57}));
    EXPECT_EQ(seen[0], (std::set<int>{0, 22, 38, 54, 16, 17, 18}));
    ASSERT_EQ(lay(field, "again").status, 0);
    EXPECT_EQ(read_file(folder.path + "/again.txt").substr(field_text.find('\n')),
              field_text.substr(field_text.find('\n')));

    const struct {
        const char *map, *message;
    } bad[] = {
        {"XX..\n....\n", "the first line must be: sprite NAME"},
        {"sprite t\nXX..\nX..\n", "every corner row must be as long as the first"},
        {"sprite t\nXX#.\n....\n", "a corner row holds only '.' and 'X'"},
        {"sprite t\nXX..\n", "needs at least two rows of two corners"},
        {"sprite t\nlandmark lake 0 -3\n....\n....\n....\n", "has no landmark lake"},
        {"sprite t\nlandmark pond 0\n....\n....\n....\n", "a landmark line is: landmark NAME X Y"},
        {"sprite t\nlandmark pond 0 -3 4\n....\n....\n....\n", "a landmark line is: landmark NAME X Y"},
        {"sprite t\nlandmark pond 2 -3\n....\n....\n....\n", "does not fit inside the map"},
        {"sprite t\nlandmark pond 0 -2\n....\n....\n....\n", "does not fit inside the map"},
        {"sprite t\nlandmark pond 0 -4\n....\n....\n....\n", "does not fit inside the map"},
        {"sprite t\nlandmark pond 0 -3\n....\n..X.\n....\n", "must stand on terrain A alone"},
        {"sprite t\nlandmark wall 0 -4\nXXX\nXXX\n", "does not fit inside the map"},
        {"sprite t\nlandmark wall 0 -4\n....\n....\n", "must stand on terrain B alone"},
        {"sprite t\nlandmark pond 0 -3\nlandmark pond 1 -3\n.....\n.....\n.....\n",
         "overlaps another landmark"},
    };
    for (const auto &c : bad) {
        const run_result r = lay(c.map, "bad");
        EXPECT_EQ(r.status, 1) << c.map;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.map << " gave " << r.err;
    }
}

// The tile set of a style: as many tiles as the manifest says, and no set of variants without its
// overlays, so that a variant always looks different.
TEST(TileBlocks, TileSetCountsItsPhasesAndWantsTheOverlays) {
    scratch_folder folder("quvane-tileset");
    ASSERT_FALSE(folder.path.empty());
    const std::string contentgen = std::string(QUVANE_BIN_DIR) + "/contentgen tileset ";
    auto sheet = [&](const std::string &style, int phases) {
        write_file(folder.path + "/s.tiles.svg", style);
        return run(contentgen + folder.path + "/s.tiles.svg " + std::to_string(phases) + " " + folder.path +
                       "/s.svg",
                   folder.path);
    };
    ASSERT_EQ(sheet(small_style, 77).status, 0);
    const std::string svg = read_file(folder.path + "/s.svg");
    EXPECT_NE(svg.find("width=\"" + std::to_string(77 * 128) + "\""), std::string::npos);
    // The last landmark's tiles show it moved left by a tile for each column.
    EXPECT_NE(svg.find("<use xlink:href=\"#landmark-wall\" transform=\"translate(-256,0)\"/>"),
              std::string::npos);
    EXPECT_NE(svg.find("<use xlink:href=\"#landmark-pond\" transform=\"translate(-128,-128)\"/>"),
              std::string::npos);
    EXPECT_NE(svg.find("<use xlink:href=\"#varyB3\"/>"), std::string::npos);
    const run_result wrong = sheet(small_style, 78);
    EXPECT_EQ(wrong.status, 1);
    EXPECT_NE(wrong.err.find("makes 77 tiles, not the 78 of the manifest"), std::string::npos) << wrong.err;
    std::string without = small_style;
    without.replace(without.find("<g id=\"varyA2\"/>"), 17, "");
    const run_result bare = sheet(without, 77);
    EXPECT_EQ(bare.status, 1);
    EXPECT_NE(bare.err.find("varyA1 to varyA3"), std::string::npos) << bare.err;
}

// gamefile.txt assembled from the fragments of folders (joined by '|') with the tile blocks of
// folder/tiles; map_names, when given, the maps there are (joined by '|').
std::string assemble(const std::string &folder, const std::string &folders, int &status, std::string &err,
                     const std::string &map_names = "") {
    const std::string maps = map_names.empty() ? "" : " \"-DMAP_NAMES=" + map_names + "\"";
    const run_result r = run(std::string(QUVANE_CMAKE_COMMAND) + " -DOUT=" + folder +
                                 "/gamefile.txt \"-DFOLDERS=" + folders + "\" -DTILES=" + folder + "/tiles" +
                                 maps + " -P " + source_dir + "/data/assemble_gamefile.cmake",
                             folder);
    status = r.status;
    err = r.err;
    return read_file(folder + "/gamefile.txt");
}

TEST(GamefileAssembly, FragmentsInNameOrderAcrossFoldersWithTheirTiles) {
    scratch_folder folder("quvane-assemble");
    ASSERT_FALSE(folder.path.empty());
    for (const char *dir : {"/written", "/generated", "/tiles"}) mkdir((folder.path + dir).c_str(), 0755);
    write_file(folder.path + "/written/30-music.txt", "start_music name a end_music");
    write_file(folder.path + "/written/85-levels.txt", "start_level\n  #include-tiles one\nend_level\n");
    write_file(folder.path + "/generated/10-sprites.txt", "start_sprite name s end_sprite\n");
    write_file(folder.path + "/written/notes.md", "not a fragment");
    write_file(folder.path + "/tiles/one.txt", "start_tiles\n  tile 0 0 t 0\nend_tiles\n");
    int status = 0;
    std::string err;
    const std::string text =
        assemble(folder.path, folder.path + "/written|" + folder.path + "/generated", status, err);
    ASSERT_EQ(status, 0) << err;
    const size_t start = text.find("start_game_data\n"), sprites = text.find("start_sprite"),
                 music = text.find("start_music"), tiles = text.find("tile 0 0 t 0"),
                 level_end = text.find("end_level"), end = text.find("end_game_data\n");
    EXPECT_TRUE(start < sprites && sprites < music && music < tiles && tiles < level_end && level_end < end)
        << text;
    EXPECT_EQ(text.find("#include-tiles"), std::string::npos);
    EXPECT_EQ(text.find("not a fragment"), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 14), "end_game_data\n");
}

TEST(GamefileAssembly, AnIncludeTakesTheMapOfItsWholeNameAndOnlyAMapThereIs) {
    scratch_folder folder("quvane-assemble");
    ASSERT_FALSE(folder.path.empty());
    for (const char *dir : {"/written", "/generated", "/tiles"}) mkdir((folder.path + dir).c_str(), 0755);
    // Maps named so that one's name begins the other's, and the block of a map no longer there.
    write_file(folder.path + "/tiles/a.txt", "start_tiles\n  tile 0 0 t 1\nend_tiles\n");
    write_file(folder.path + "/tiles/a10.txt", "start_tiles\n  tile 0 0 t 10\nend_tiles\n");
    write_file(folder.path + "/tiles/gone.txt", "start_tiles\n  tile 0 0 t 99\nend_tiles\n");
    write_file(folder.path + "/written/85-levels.txt",
               "start_level\n  #include-tiles a\nend_level\nstart_level\n  #include-tiles a10\nend_level\n");
    const std::string folders = folder.path + "/written|" + folder.path + "/generated";
    int status = 0;
    std::string err;
    const std::string text = assemble(folder.path, folders, status, err, "a|a10");
    ASSERT_EQ(status, 0) << err;
    EXPECT_NE(text.find("start_level\n  start_tiles\n  tile 0 0 t 1\nend_tiles\n\nend_level"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("start_level\n  start_tiles\n  tile 0 0 t 10\nend_tiles\n\nend_level"),
              std::string::npos)
        << text;

    write_file(folder.path + "/written/90-more.txt", "start_level\n  #include-tiles gone\nend_level\n");
    assemble(folder.path, folders, status, err, "a|a10");
    EXPECT_NE(status, 0);
    EXPECT_NE(err.find("90-more.txt:2: no map gone"), std::string::npos) << err;
}

// How often a text holds a part.
size_t count_of(const std::string &text, const std::string &part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

TEST(GamefileAssembly, AnIncludeIsTakenWhereTheGamesReaderWouldReadIt) {
    // Map a lays "t 1", map b "t 2". Once every "#include-tiles NAME" of the text was replaced,
    // also one inside a comment: level 2 got level 1's terrain as a second tile block, and a
    // block stood outside any level.
    const struct {
        const char *name;
        std::string fragment;
        int a, b;            // the blocks of a and b in gamefile.txt
        const char *message; // "" when assembled
    } cases[] = {
        {"an old include commented out",
         "start_level\n  #include-tiles b\n  # #include-tiles a   (the old terrain)\nend_level\n", 0, 1, ""},
        {"a commented include at the top", "# #include-tiles a\nstart_level\n  #include-tiles b\nend_level\n",
         0, 1, ""},
        {"an include after words on its line", "start_level #include-tiles a end_level\n", 1, 0, ""},
        {"a word holding '#' before it", "start_level F#4 #include-tiles a\nend_level\n", 1, 0, ""},
        {"an include inside a comment's skip",
         "start_level # note #include-tiles a\n#include-tiles b\nend_level\n", 0, 1, ""},
        {"line ends CR LF", "start_level\r\n  # #include-tiles b\r\n  #include-tiles a\r\nend_level\r\n", 1,
         0, ""},
        {"an include the comment before it swallows", "start_level\n  #\n  #include-tiles a\nend_level\n", 0,
         0, "50-x.txt:3: the game reads this #include-tiles as a part of the comment that ends line 2"},
        {"an include without its map", "start_level\n  #include-tiles\nend_level\n", 0, 0,
         "50-x.txt:2: #include-tiles names no map"},
        {"a map's name that is no plain name", "start_level\n  #include-tiles ../a\nend_level\n", 0, 0,
         "50-x.txt:2: #include-tiles ../a: a map's name is a plain name"},
        {"a map that is not there", "start_level\n\n  #include-tiles c\nend_level\n", 0, 0,
         "50-x.txt:3: no map c (maps/c.map)"},
        {"a NUL byte", std::string("start_level\n  # a") + '\0' + "b\n  #include-tiles a\nend_level\n", 0, 0,
         "50-x.txt:2: holds a NUL byte"},
    };
    for (const auto &c : cases) {
        scratch_folder folder("quvane-assemble");
        for (const char *dir : {"/written", "/generated", "/tiles"}) mkdir((folder.path + dir).c_str(), 0755);
        write_file(folder.path + "/tiles/a.txt", "start_tiles\n  tile 0 0 t 1\nend_tiles\n");
        write_file(folder.path + "/tiles/b.txt", "start_tiles\n  tile 0 0 t 2\nend_tiles\n");
        write_file(folder.path + "/written/50-x.txt", c.fragment);
        int status = 0;
        std::string err;
        const std::string text =
            assemble(folder.path, folder.path + "/written|" + folder.path + "/generated", status, err);
        if (*c.message) {
            EXPECT_NE(status, 0) << c.name;
            EXPECT_NE(err.find(c.message), std::string::npos) << c.name << " gave " << err;
            EXPECT_FALSE(file_exists(folder.path + "/gamefile.txt")) << c.name;
            continue;
        }
        ASSERT_EQ(status, 0) << c.name << " gave " << err;
        EXPECT_EQ(count_of(text, "tile 0 0 t 1"), size_t(c.a)) << c.name << ":\n" << text;
        EXPECT_EQ(count_of(text, "tile 0 0 t 2"), size_t(c.b)) << c.name << ":\n" << text;
        // The blocks stand inside the level, the comments as they were.
        EXPECT_EQ(count_of(text, "start_tiles"), size_t(c.a + c.b)) << c.name;
        EXPECT_LT(text.find("start_level"), text.find("start_tiles")) << c.name;
    }
}

TEST(GamefileAssembly, RefusesWhatWouldBreakTheGamefile) {
    const struct {
        const char *name, *fragment, *message;
    } cases[] = {
        {"40-x.txt", "start_game_data\nstart_sprite end_sprite\n", "a fragment holds blocks only"},
        {"40-x.txt", "start_sprite end_sprite end_game_data", "a fragment holds blocks only"},
        {"10-sprites.txt", "start_sprite end_sprite", "two gamefile fragments named 10-sprites.txt"},
        {"85-levels.txt", "start_level #include-tiles nowhere end_level", "no map nowhere"},
    };
    for (const auto &c : cases) {
        scratch_folder folder("quvane-assemble");
        for (const char *dir : {"/written", "/generated", "/tiles"}) mkdir((folder.path + dir).c_str(), 0755);
        write_file(folder.path + "/generated/10-sprites.txt", "start_sprite name s end_sprite\n");
        write_file(folder.path + "/written/" + c.name, c.fragment);
        int status = 0;
        std::string err;
        assemble(folder.path, folder.path + "/written|" + folder.path + "/generated", status, err);
        EXPECT_NE(status, 0) << c.fragment;
        EXPECT_NE(err.find(c.message), std::string::npos) << c.fragment << " gave " << err;
    }
    // A comment may name the words freely.
    scratch_folder folder("quvane-assemble");
    for (const char *dir : {"/written", "/generated", "/tiles"}) mkdir((folder.path + dir).c_str(), 0755);
    write_file(folder.path + "/written/40-x.txt", "# no end_game_data here\nstart_sprite end_sprite\n");
    int status = 0;
    std::string err;
    assemble(folder.path, folder.path + "/written|" + folder.path + "/generated", status, err);
    EXPECT_EQ(status, 0) << err;
}

} // namespace
