// The master loader over whole gamefile.txt members: the start word, the empty pair, the music
// roles and their references, blocks that never end, comments, blocks this build passes over,
// reloading, and the pools after load and free cycles.
#include "game/game.h"

#include "core/error_text.h"
#include "core/object_pool.h"
#include "core/ptrlist.h"
#include "game/bonus.h"
#include "game/enemy.h"
#include "game/game_sound.h"
#include "game/attack_wave.h"
#include "game/bigboss.h"
#include "game/level.h"
#include "game/particle.h"
#include "game/sprite.h"
#include "game/weapon.h"
#include "tests/game/pack_fixtures.h"
#include "tests/sound/xm_fixture.h"
#include "tests/support/platform_stub.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct error_text {
    char *text = nullptr;
    ~error_text() { free_error(&text); }
    std::string str() const { return text ? text : ""; }
};

std::vector<unsigned char> tiny_module() {
    xm_fixture xm;
    xm_fixture_pattern p;
    p.rows = 1;
    add_empty(p.packed, xm.channels);
    xm.patterns.push_back(p);
    const std::vector<uint8_t> bytes = xm.bytes();
    return std::vector<unsigned char>(bytes.begin(), bytes.end());
}

// A raw sound member: mono 8-bit, 8000 Hz, four frames.
std::vector<unsigned char> tiny_sound() {
    return {5, 0, 0, 0, 0x40, 0x1F, 0, 0, 4, 0, 0, 0, 1, 2, 3, 4};
}

// Loads gamefile through load_game_file from a pack that also holds a sprite image, a module
// and a sound.
int load(game &g, const std::string &gamefile, error_text &error) {
    const std::string path = temp_path("loader.pak");
    EXPECT_TRUE(
        make_pack(path, {member("gamefile.txt", gamefile), member("ship.img", solid_image(4, 4, 0x00112233)),
                         member("tune.xm", tiny_module()), member("beep.raw", tiny_sound())}));
    free_error(&error.text);
    return g.load_game_file(path.c_str(), &error.text);
}

int total_records(const game &g) {
    return ptrlist_length(g.sprites) + ptrlist_length(g.sounds) + ptrlist_length(g.music) +
           ptrlist_length(g.weapon_types) + ptrlist_length(g.enemy_types) +
           ptrlist_length(g.bigboss_part_types) + ptrlist_length(g.bigboss_types) +
           ptrlist_length(g.wave_types) + ptrlist_length(g.bonus_types) + ptrlist_length(g.particle_types) +
           ptrlist_length(g.debris_types) + ptrlist_length(g.levels);
}

const char *const sprite_block =
    "start_sprite name ship size 1 start_phases phase ship.img end_phases end_sprite\n";
const char *const music_block = "start_music name tune file tune.xm end_music\n";
const char *const sound_block = "start_sound name beep file beep.raw end_sound\n";

TEST(MasterLoader, MessagesOfWholeMembers) {
    const struct {
        std::string gamefile;
        int result;
        std::string error; // the whole error text
    } cases[] = {
        {"no start here", 0, "No start_game_data token found.\n"},
        {"", 0, "No start_game_data token found.\n"},
        // words before the start are skipped without the comment rule
        {"# start_game_data\nend_game_data", 1, ""},
        {"start_game_data end_game_data", 1, ""},
        {"start_game_data music title tune end_game_data", 0, "Invalid music type: title.\n"},
        // an unknown music name gives the lookup's line and nothing more
        {"start_game_data music victory tune end_game_data", 0, "Unknown music name: tune\n"},
        // a music role can name only an entry defined above it
        {std::string("start_game_data music lose tune ") + music_block + "end_game_data", 0,
         "Unknown music name: tune\n"},
        {std::string("start_game_data ") + music_block + "music lose tune end_game_data", 1, ""},
        // a block can name only content above it: the lookup's line, then the block's
        {std::string("start_game_data start_level sound beep end_level ") + sound_block + "end_game_data", 0,
         "Unknown sound name: beep\nLevel load failed.\n"},
        {std::string("start_game_data ") + sound_block + "start_level sound beep end_level end_game_data", 1,
         ""},
        // blocks and the game data that meet the member's end
        {"start_game_data", 0, "gamefile.txt ends before end_game_data.\n"},
        {"start_game_data start_sprite name ship size 1", 0,
         "Sprite block has no end_sprite. Sprite name: ship\nSprite load failed.\n"},
        {"start_game_data start_sound name beep", 0,
         "Sound block ends before end_sound: beep\nSound sample load failed.\n"},
        {"start_game_data start_music name tune", 0,
         "Music block ends before end_music: tune\nGame music load failed.\n"},
        {"start_game_data start_charset run 65 90", 0,
         "Charset load failed.\nCould not load character set.\n"},
        {"start_game_data start_enemy_type name x", 0,
         "gamefile.txt ends inside start_enemy_type.\nEnemy type load failed.\n"},
        // comments may hold any keyword; a # inside a word starts none
        {"start_game_data # start_sprite end_game_data\nend_game_data", 1, ""},
        {"start_game_data a#b end_game_data", 1, ""},
        // a lone "#" ends at its line feed, so the dropped line is the next one (stored packs
        // rely on the token rule as it is)
        {"start_game_data #\nend_game_data", 0, "gamefile.txt ends before end_game_data.\n"},
    };
    for (const auto &c : cases) {
        game g;
        error_text error;
        EXPECT_EQ(load(g, c.gamefile, error), c.result) << c.gamefile;
        EXPECT_EQ(error.str(), c.error) << c.gamefile;
        EXPECT_FALSE(g.game_pack.is_open());
    }
}

TEST(MasterLoader, EmptyGameDataLeavesEverythingEmpty) {
    game g;
    error_text error;
    ASSERT_EQ(load(g,
                   std::string("start_game_data ") + sprite_block + music_block +
                       "music main_title tune end_game_data",
                   error),
              1)
        << error.str();
    ASSERT_EQ(g.music_roles[music_main_title], 0);
    ASSERT_EQ(load(g, "start_game_data\nend_game_data\n", error), 1);
    EXPECT_EQ(total_records(g), 0);
    for (int r = 0; r < music_role_count; ++r) EXPECT_EQ(g.music_roles[r], -1);
}

TEST(MasterLoader, RecordsGoToTheirListsInBlockOrderAndRedrawTheProgress) {
    game g;
    error_text error;
    reset_platform_record();
    g.pack_set.loaded_bytes = 0;
    const std::string gamefile =
        std::string("start_game_data\n") + sprite_block +
        "start_sprite name ship2 size 1 start_phases phase ship.img end_phases end_sprite\n" + sound_block +
        music_block + "music main_title tune music victory tune music victory tune\nend_game_data\n";
    for (int round = 0; round < 2; ++round) { // loading twice leaves one copy of everything
        ASSERT_EQ(load(g, gamefile, error), 1) << error.str();
        EXPECT_EQ(ptrlist_length(g.sprites), 2);
        EXPECT_EQ(ptrlist_length(g.sounds), 1);
        EXPECT_EQ(ptrlist_length(g.music), 1);
        EXPECT_EQ(g.find_sprite("ship2", &error.text), 1);
        EXPECT_EQ(g.find_sound("beep", &error.text), 0);
        EXPECT_EQ(g.find_music("tune", &error.text), 0);
        EXPECT_EQ(g.music_roles[music_main_title], 0);
        EXPECT_EQ(g.music_roles[music_lose], -1);
        EXPECT_EQ(g.music_roles[music_victory], 0);
    }
    EXPECT_EQ(platform_record.present_now, 8); // after each sprite, sound and music block
    EXPECT_GT(g.pack_set.loaded_bytes, 0);
}

TEST(MasterLoader, LookupsNameWhatTheyMissed) {
    game g;
    error_text error;
    const struct {
        int (game::*find)(const char *, char **) const;
        const char *message;
    } lookups[] = {{&game::find_sprite, "Unknown sprite name: nothing\n"},
                   {&game::find_sound, "Unknown sound name: nothing\n"},
                   {&game::find_music, "Unknown music name: nothing\n"},
                   {&game::find_particle_type, "Unknown particle name: nothing\n"},
                   {&game::find_debris_type, "Unknown debris name: nothing\n"}};
    for (const auto &l : lookups) {
        free_error(&error.text);
        EXPECT_EQ((g.*l.find)("nothing", &error.text), -1);
        EXPECT_EQ(error.str(), l.message);
    }
    // The first of two records of one name, compared whole and case-sensitively.
    for (const char *name : {"smoke", "spark", "smoke"}) {
        const int n = ptrlist_length(g.particle_types);
        ptrlist_append(g.particle_types);
        g.particle_types[n] = new particle_type;
        std::snprintf(g.particle_types[n]->name, sizeof g.particle_types[n]->name, "%s", name);
    }
    free_error(&error.text);
    EXPECT_EQ(g.find_particle_type("smoke", &error.text), 0);
    EXPECT_EQ(g.find_particle_type("spark", &error.text), 1);
    EXPECT_EQ(g.find_particle_type("Spark", &error.text), -1);
    EXPECT_EQ(g.find_particle_type("spar", &error.text), -1);
    EXPECT_EQ(error.str(), "Unknown particle name: Spark\nUnknown particle name: spar\n");
}

// A word of more than 1023 characters anywhere in the member fails it: a line naming the word's
// start, then the line of the block it stood in (after the block's own lines when the cut word
// made it fail). Comments are not words: a long one is dropped as any other.
TEST(MasterLoader, AWordOverTheBoundFailsTheMemberWithItsBlocksLine) {
    const std::string long_word = "abcdefghij" + std::string(1490, 'z');
    const std::string longest = std::string(1023, 'y');
    const std::string report =
        "Word of more than 1023 characters in gamefile.txt: abcdefghij" + std::string(30, 'z') + "...\n";
    const struct {
        std::string gamefile;
        int result;
        std::string error;
    } cases[] = {
        {"start_game_data " + longest + " end_game_data", 1, ""},
        {"start_game_data # " + long_word + "\nend_game_data", 1, ""},
        {"start_game_data #" + long_word + " x\nend_game_data", 1, ""},
        {long_word + " start_game_data end_game_data", 0, report},
        {"start_game_data " + long_word + " end_game_data", 0, report},
        {"start_game_data start_particle_type name " + long_word + " end_particle_type end_game_data", 0,
         report + "Particle type load failed.\n"},
        {"start_game_data start_level start_attack_wave start_x " + long_word +
             " end_attack_wave end_level end_game_data",
         0,
         "Attack wave without an attack wave type.\nAttack wave load failed.\n" + report +
             "Level load failed.\n"},
        {std::string("start_game_data ") + sound_block + "start_level sound " + long_word +
             " end_level end_game_data",
         0, "Unknown sound name: " + long_word.substr(0, 1023) + "\n" + report + "Level load failed.\n"},
        {"start_game_data music " + long_word + " tune end_game_data", 0,
         "Invalid music type: " + long_word.substr(0, 1023) + ".\n" + report},
    };
    for (const auto &c : cases) {
        game g;
        error_text error;
        EXPECT_EQ(load(g, c.gamefile, error), c.result) << c.gamefile.substr(0, 60);
        EXPECT_EQ(error.str(), c.error) << c.gamefile.substr(0, 60);
    }
}

// Names longer than 63 characters are kept cut to 63 where they are defined, and looked up by the
// same 63 characters: a pack that uses such names alike everywhere loads, for every kind of
// content named in a block.
TEST(MasterLoader, LongNamesFindTheirRecordsInEveryKind) {
    // Each @kind stands for an 80-character name of its own, the first 63 characters unlike.
    std::string gamefile =
        "start_game_data\n"
        "start_sprite name @sprite size 1 start_phases phase ship.img end_phases end_sprite\n"
        "start_sound name @sound file beep.raw end_sound\n"
        "start_music name @music file tune.xm end_music\n"
        "music victory @music\n"
        "start_particle_type name @particle start_animation @anim end_particle_type\n"
        "start_debris_type name @debris particle @particle 2 start_animation @anim end_debris_type\n"
        "start_weapon_type name @weapon sprite 0 0 @sprite 0 sound 0 @sound\n"
        "  start_projectiles projectile 0 0 0 0 @sprite particle 0 0 0 0 @particle 2 end_projectiles\n"
        "end_weapon_type\n"
        "start_enemy_type name @enemy hit_particle @particle explosion @particle 1 2 @debris 1 @particle 1\n"
        "  weapon_type @weapon start_animation 0 @anim start_animation 1 @anim start_animation 2 @anim\n"
        "  start_animation 3 @anim end_enemy_type\n"
        "start_bigboss_part_type name @part start_animation 0 @anim start_animation 1 @anim\n"
        "end_bigboss_part_type\n"
        "start_bigboss_type name @boss part_type @part 0 0 weapon_type @weapon start_animation 0 @anim\n"
        "end_bigboss_type\n"
        "start_wave_type name @wave enemy_type @enemy start_formation size 1 end_formation end_wave_type\n"
        "start_wave_type name @bosswave bigboss_type @boss end_wave_type\n"
        "start_bonus_type name @bonus type additional_weapon weapon_type @weapon start_animation @anim\n"
        "end_bonus_type\n"
        "start_level music @music sound @sound background @sprite\n"
        "  start_attack_wave type @wave end_attack_wave start_attack_wave type @bosswave end_attack_wave\n"
        "  start_bonus_generator type @bonus end_bonus_generator\n"
        "end_level\n"
        "start_player start_animation 0 @anim start_animation 3 @anim\n"
        "  start_weapons type @weapon end_weapons end_player\n"
        "end_game_data\n";
    auto name = [](const std::string &kind) { return kind + std::string(80 - kind.size(), '_'); };
    auto replace_all = [&](const std::string &from, const std::string &to) {
        for (size_t at = gamefile.find(from); at != std::string::npos;
             at = gamefile.find(from, at + to.size()))
            gamefile.replace(at, from.size(), to);
    };
    replace_all("@anim", "sprite @sprite length 1 seq 0 0 1 end_animation");
    // Longer kinds first, so that @boss does not take the start of @bosswave.
    for (const char *kind : {"bosswave", "particle", "sprite", "sound", "music", "debris", "weapon", "enemy",
                             "part", "boss", "wave", "bonus"})
        replace_all(std::string("@") + kind, name(kind));
    const std::string S = name("sprite"), SND = name("sound");
    ASSERT_EQ(setup_pools(), 1);
    game g;
    error_text error;
    ASSERT_EQ(load(g, gamefile, error), 1) << error.str();
    EXPECT_EQ(std::string(g.sprites[0]->name), S.substr(0, 63));
    EXPECT_EQ(g.music_roles[music_victory], 0);
    EXPECT_EQ(g.debris_types[0]->trail.type, 0);
    EXPECT_EQ(g.enemy_types[0]->weapon_type_count, 1);
    EXPECT_EQ(g.bigboss_types[0]->part_count, 1);
    EXPECT_EQ(g.wave_types[1]->bigboss_type, 0);
    EXPECT_EQ(g.bonus_types[0]->weapon_type, 0);
    ASSERT_EQ(ptrlist_length(g.levels), 1);
    EXPECT_EQ(g.levels[0]->attack_waves[1]->type, 1);
    // Only the 63 characters that were kept take part.
    EXPECT_EQ(g.find_sprite((S.substr(0, 63) + "!").c_str(), &error.text), 0);
    EXPECT_EQ(g.find_sprite(S.substr(0, 62).c_str(), &error.text), -1);
    EXPECT_EQ(g.find_sound(("x" + SND.substr(1)).c_str(), &error.text), -1);
}

// Fills every list that owns pool elements, and the world, as loaded content and play leave them.
void fill_content_and_world(game &g) {
    const int n = ptrlist_length(g.weapon_types);
    ptrlist_append(g.weapon_types);
    weapon_type *w = g.weapon_types[n] = new weapon_type;
    for (int i = 0; i < 3; ++i) {
        const int k = ptrlist_length(w->templates);
        ptrlist_append(w->templates);
        w->templates[k] = new projectile;
        w->templates[k]->trail = new particle;
    }
    const int e = ptrlist_length(g.enemy_types);
    ptrlist_append(g.enemy_types);
    g.enemy_types[e] = new enemy_type;
    g.enemy_types[e]->weapon_types = new int32_t[2];
    g.enemy_types[e]->animations[3] = new animation;
    enemy *foe = new enemy;
    foe->weapons = new weapon[1];
    g.add_enemy(foe);
    projectile *shot = new projectile;
    shot->trail = new particle;
    g.add_projectile(shot);
    g.add_particle(new particle);
    g.add_bonus(new bonus);
}

TEST(MasterLoader, LoadAndFreeCyclesReturnEveryPoolToFull) {
    ASSERT_EQ(setup_pools(), 1);
    const int particles = particle_pool.free_percent(), projectiles = projectile_pool.free_percent();
    game g;
    error_text error;
    for (int round = 0; round < 3; ++round) {
        fill_content_and_world(g);
        EXPECT_LT(particle_pool.free_percent() + projectile_pool.free_percent(), 200);
        ASSERT_EQ(load(g, std::string("start_game_data ") + sprite_block + "end_game_data", error), 1);
        EXPECT_EQ(particle_pool.free_percent(), particles);
        EXPECT_EQ(projectile_pool.free_percent(), projectiles);
        EXPECT_EQ(enemy_pool.free_percent(), 100);
        EXPECT_EQ(bonus_pool.free_percent(), 100);
        EXPECT_EQ(g.enemies.used() + g.projectiles.used() + g.particles.used() + g.bonuses.used(), 0);
    }
    fill_content_and_world(g); // the destructor frees these (LeakSanitizer checks)
}

} // namespace
