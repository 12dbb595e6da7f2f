// scripts/make-pack.sh, the author's command, on a small pack folder laid out as data/demo is: the
// pack it writes is listed by the engine's pack scan beside the built demo pack with its own
// title, loads through the engine's loaders, and shows its sprite as the SVG draws it; a sprite
// changed in the folder shows changed in the pack built again. Wrong calls are refused with a
// line that says why.
#include "core/error_text.h"
#include "game/game.h"
#include "game/pack_set.h"
#include "game/sprite.h"

#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

const std::string source_dir = QUVANE_SOURCE_DIR;
const std::string bin_dir = QUVANE_BIN_DIR;

using run_result = shell_result;

run_result make_pack(const std::string &arguments, const std::string &folder) {
    // The tools of this build: the tree is the folder that holds bin/.
    const std::string tree = bin_dir.substr(0, bin_dir.rfind('/'));
    return run_shell("bash " + source_dir + "/scripts/make-pack.sh " + arguments + " --tree " + tree, folder);
}

std::string square_svg(const std::string &colour) {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\">"
           "<rect width=\"16\" height=\"16\" fill=\"" +
           colour + "\"/></svg>\n";
}

// The smallest game the loaders take: the charset the build sets, a weapon, the ship, the
// display's four elements on one background piece, and one level.
const char *const game_fragment = R"(start_weapon_type
  name gun
  start_projectiles
    projectile 0 0 0 256 ship
  end_projectiles
end_weapon_type
start_player
  start_weapons type gun end_weapons
  start_animation 0 sprite ship length 1 seq 0 0 1 end_animation
  start_animation 3 sprite ship length 1 seq 0 0 1 end_animation
end_player
start_hud
  background top_left panel 0
  lives 0 0 0 ship 0 horizontal
  body 0 0 0 panel 0
  shield 0 0 0 panel 0
  weapons 0 0 0 horizontal
end_hud
start_level
  length 1000
end_level
)";

void write_pack_folder(const std::string &folder, const std::string &ship_colour) {
    mkdir((folder + "/art").c_str(), 0755);
    mkdir((folder + "/gamefile.d").c_str(), 0755);
    write_file(folder + "/art/sprites.txt", "# name source phases\nship ship.svg 1\npanel panel.svg 1\n");
    write_file(folder + "/art/ship.svg", square_svg(ship_colour));
    write_file(folder + "/art/panel.svg", square_svg("#808080"));
    write_file(folder + "/gamefile.d/05-charset.txt",
               "start_charset\n  run 33 126\n  bitmap charset.png\nend_charset\n");
    write_file(folder + "/gamefile.d/40-game.txt", game_fragment);
}

// The pixel in the middle of the ship's phase as the engine loaded it (0x00RRGGBB when opaque).
uint32_t ship_pixel(const std::string &pack, std::string &error) {
    game g;
    char *text = nullptr;
    const int loaded = g.load_game_file(pack.c_str(), &text);
    error = text ? text : "";
    free_error(&text);
    if (!loaded) return 0xFFFFFFFFu;
    const int index = g.find_sprite("ship", &text);
    free_error(&text);
    const bitmap *phase = index < 0 ? nullptr : sprite_phase(g.sprites[index], 0);
    if (!phase || phase->width != 16 || phase->height != 16) return 0xFFFFFFFFu;
    std::vector<uint32_t> pixels(256);
    phase->unpack_runs(pixels.data());
    return pixels[8 * 16 + 8];
}

TEST(MakePack, APackBuiltFromAFolderIsListedBesideTheDemoAndShowsItsChangedSprite) {
    ASSERT_EQ(setup_pools(), 1);
    scratch_folder folder("quvane-make-pack");
    ASSERT_FALSE(folder.path.empty());
    const std::string source = folder.path + "/blue";
    mkdir(source.c_str(), 0755);
    write_pack_folder(source, "#2050e0");
    const std::string pack = folder.path + "/make_pack_test.pak";
    const run_result made = make_pack(source + " " + pack + " --title 'Test Sector'", folder.path);
    ASSERT_EQ(made.status, 0) << made.out << made.err;
    EXPECT_NE(made.out.find("make-pack: wrote " + pack + ", titled \"Test Sector\""), std::string::npos)
        << made.out;

    const std::string demo = std::string(QUVANE_DIST_DIR) + "/demo.pak";
    char *candidates[] = {const_cast<char *>(demo.c_str()), const_cast<char *>(pack.c_str()), nullptr};
    pack_set packs;
    char *error = nullptr;
    ASSERT_EQ(packs.scan_packs(candidates, "QUVANE", &error), 1) << (error ? error : "");
    free_error(&error);
    ASSERT_EQ(packs.count, 2);
    EXPECT_STREQ(packs.titles[0], "Brennic Demo Sector");
    EXPECT_STREQ(packs.titles[1], "Test Sector");

    std::string load_error;
    EXPECT_EQ(ship_pixel(pack, load_error), 0x002050E0u) << load_error;
    EXPECT_EQ(load_error, "");

    // The sprite recoloured in the folder: the same command makes the pack again.
    write_file(source + "/art/ship.svg", square_svg("#e02020"));
    const run_result again = make_pack(source + " " + pack + " --title 'Test Sector'", folder.path);
    ASSERT_EQ(again.status, 0) << again.out << again.err;
    EXPECT_EQ(ship_pixel(pack, load_error), 0x00E02020u) << load_error;
}

TEST(MakePack, RefusesWhatWouldGiveNoPackTheGameLists) {
    scratch_folder folder("quvane-make-pack-refused");
    ASSERT_FALSE(folder.path.empty());
    const std::string source = folder.path + "/pack";
    mkdir(source.c_str(), 0755);
    write_pack_folder(source, "#2050e0");
    const std::string bare = folder.path + "/bare";
    mkdir(bare.c_str(), 0755);
    const struct {
        std::string arguments;
        int status;
        std::string message;
    } cases[] = {
        {source + " " + folder.path + "/p.pak", 2,
         "usage: bash scripts/make-pack.sh SOURCE_DIR OUT.pak --title TITLE"},
        {source + " " + folder.path + "/p.zip --title T", 2,
         "the game lists only files whose names end in .pak"},
        {source + " " + folder.path + "/base.pak --title T", 2, "base.pak is the loader's own pack"},
        {source + " " + folder.path + "/p.pak --title T --seed 4294967296", 2,
         "--seed 4294967296: the seed is a whole number from 0 to 4294967295"},
        {folder.path + "/none " + folder.path + "/p.pak --title T", 2, "is not a folder"},
        {bare + " " + folder.path + "/p.pak --title T", 2,
         "has no art/sprites.txt: a pack's folder is laid out as data/demo is"},
        {source + " " + folder.path + "/p.pak --title " + std::string(64, 'T'), 1,
         "' is 64 bytes long; it holds at most 63"},
    };
    for (const auto &c : cases) {
        const run_result r = make_pack(c.arguments, folder.path);
        EXPECT_EQ(r.status, c.status) << c.arguments << ": " << r.err;
        EXPECT_NE((r.out + r.err).find(c.message), std::string::npos)
            << c.arguments << " gave " << r.out << r.err;
        EXPECT_FALSE(file_exists(folder.path + "/p.pak")) << c.arguments;
    }
}

} // namespace
