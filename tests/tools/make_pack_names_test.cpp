// scripts/make-pack.sh takes paths, titles and the names in a pack's folder as data: a source or
// output folder and a title holding wildcards, ';', generator expressions, backslashes, line feeds
// or quotes are taken exactly as they are written; a build tree whose path the build could read
// as code is refused before anything is built. Every name the build makes a file or a member of
// (a sprite, a patch, a song, a map, a map's sprite, a fragment) is one plain word, read as the
// tool and the game read it, or the build stops at its file and line; no name reaches out of the
// folders the build writes, and no link takes in a file from outside the pack's folder, not even
// one swapped in while the build runs. Names beginning with '.' are no sources, and a link that
// leads nowhere inside the folder is named for what it is.
#include "tests/tools/make_pack_fixture.h"

#include <functional>

namespace {

using namespace make_pack_test;

// Each folder's own mark in gamefile.txt: which folder a pack was built from.
void mark_folder(const std::string &folder, const std::string &mark) {
    write_file(folder + "/gamefile.d/60-mark.txt", "# made from " + mark + "\n");
}

TEST(MakePackPaths, FoldersAndTitlesAreTakenAsTheyAreWritten) {
    workshop w("quvane-make-pack-paths");
    ASSERT_TRUE(w.ready());
    make_folder(w.path("src"));
    make_folder(w.path("out"));
    // A folder that the wildcard "br[a]ck" would find.
    write_pack_folder(w.path("src/brack"), "#e02020");
    mark_folder(w.path("src/brack"), "the decoy");
    // Wildcards, list separators, generator expressions, variables, a trailing backslash, control
    // bytes, quotes, a blank and a comment sign.
    const std::string odd[] = {
        "br[a]ck", "st*r?",          "se;mi",     "$<TARGET_FILE_DIR:pak>", "${HOME}@PACK_SEED@",
        "back\\",  "new\nline\ttab", "quo\"te's", "sp ace #hash",
    };
    int number = 0;
    for (const std::string &name : odd) {
        ++number;
        const std::string source = w.path("src/" + name);
        write_pack_folder(source, "#2050e0");
        mark_folder(source, "folder " + std::to_string(number));
        const std::string out_dir = w.path("out/" + name);
        make_folder(out_dir);
        const std::string pack = out_dir + "/o" + std::to_string(number) + ".pak";
        const std::string title = "T " + name;
        const run_result r = w.make_pack({source, pack, "--title", title});
        ASSERT_EQ(r.status, 0) << shown(name) << ": " << r.err;
        EXPECT_NE(r.out.find("make-pack: wrote " + shown(pack) + ", titled \"" + shown(title) + "\""),
                  std::string::npos)
            << r.out;
        EXPECT_EQ(folder_listing(out_dir), "o" + std::to_string(number) + ".pak\n") << shown(name);
        EXPECT_EQ(pack_title(pack), title) << shown(name);
        EXPECT_NE(
            member_text(pack, "gamefile.txt").find("# made from folder " + std::to_string(number) + "\n"),
            std::string::npos)
            << shown(name);
        std::string load_error;
        EXPECT_EQ(ship_pixel(pack, load_error), 0x002050E0u) << shown(name) << ": " << load_error;
    }
    // Nothing went anywhere but where it was sent.
    std::string expected_out;
    std::vector<std::string> sorted(std::begin(odd), std::end(odd));
    std::sort(sorted.begin(), sorted.end());
    for (const std::string &name : sorted) expected_out += name + "\n";
    EXPECT_EQ(folder_listing(w.path("out")), expected_out);
}

TEST(MakePackPaths, ABuildTreeWhosePathTheBuildCouldReadAsCodeIsRefused) {
    workshop w("quvane-make-pack-trees");
    ASSERT_TRUE(w.ready());
    const std::string source = w.path("pack");
    write_pack_folder(source, "#2050e0");
    const std::string out = w.path("out");
    make_folder(out);
    for (const std::string name :
         {"tr;ee", "tr$ee", "tr[ee", "tr\nee", "tr\"ee", "tr\\ee", "tr#ee", "tr@ee@"}) {
        const std::string tree = w.path(name);
        make_tool_tree(tree);
        const run_result r = w.make_pack({source, out + "/p.pak", "--title", "T"}, tree);
        EXPECT_EQ(r.status, 2) << shown(name) << ": " << r.err;
        EXPECT_NE(r.err.find("make-pack: --tree " + shown(tree) +
                             ": the build tree's path holds a character the build could take as code"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(folder_listing(tree), "bin\n") << shown(name);
        EXPECT_EQ(folder_listing(out), "") << shown(name);
    }
    // Blanks the build takes.
    const std::string spaced = w.path("a tree");
    make_tool_tree(spaced);
    const run_result r = w.make_pack({source, out + "/p.pak", "--title", "T"}, spaced);
    ASSERT_EQ(r.status, 0) << r.err;
    std::string load_error;
    EXPECT_EQ(ship_pixel(out + "/p.pak", load_error), 0x002050E0u) << load_error;
}

TEST(MakePackNames, NamesAreReadAsTheToolsAndTheGameReadThem) {
    workshop w("quvane-make-pack-read");
    ASSERT_TRUE(w.ready());
    const std::string source = w.path("pack");
    write_pack_folder(source, "#2050e0");
    // Lines of the manifest and comments holding what CMake's lists would take as their own.
    write_file(source + "/art/sprites.txt",
               "# [old; sprites\\\nship ship.svg 1   # ] the ship; [\n\tpanel\tpanel.svg\t1\n");
    make_folder(source + "/sound");
    write_file(source + "/sound/effects.txt",
               "  patch zap   # indented\n  layer noise\nend\npatch zap-1\n  layer noise\nend\n");
    make_folder(source + "/music");
    write_file(source + "/music/instruments.txt", instruments_source);
    write_file(source + "/music/a.b.txt", song_source);
    write_file(source + "/music/a.c.txt", song_source);
    // An editor's lock files are no sources: a file, and links to nothing (Emacs's).
    write_file(source + "/music/.#a.b.txt", "not a song");
    ASSERT_EQ(symlink("root@host.1234:1700000000", (source + "/art/.#ship.svg").c_str()), 0);
    ASSERT_EQ(symlink("root@host.1234:1700000000", (source + "/gamefile.d/.#40-game.txt").c_str()), 0);
    const std::string pack = w.path("p.pak");
    const run_result r = w.make_pack({source, pack, "--title", "T"});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char *member : {"zap.wav", "zap-1.wav", "a.b.xm", "a.c.xm", "ship_0.png", "panel_0.png"})
        EXPECT_TRUE(has_member(pack, member)) << member;
    EXPECT_EQ(pack_members(pack).size(), 9u);
    const std::string text = member_text(pack, "gamefile.txt");
    EXPECT_NE(text.find("name a.b\n  file a.b.xm\n"), std::string::npos) << text;
    EXPECT_EQ(text.find(".#a"), std::string::npos) << text;
    // The game loads every sound and song of it.
    std::string load_error;
    EXPECT_EQ(ship_pixel(pack, load_error), 0x002050E0u) << load_error;
    EXPECT_EQ(load_error, "");
}

struct name_case {
    std::string what;
    std::function<void(const std::string &source)> change;
    std::string message; // after the source folder's path
};

TEST(MakePackNames, ANameThatIsNoPlainWordStopsTheBuildAtItsLine) {
    const std::string rule =
        "is not a plain name (1 to 63 letters, digits, '_', '-' and '.', not beginning with '.')";
    const std::string song = song_source;
    const name_case cases[] = {
        {"a patch that climbs out",
         [](const std::string &s) {
             make_folder(s + "/sound");
             write_file(
                 s + "/sound/effects.txt",
                 "patch ok\n  layer noise\nend\npatch ../../../../elsewhere/ESCAPED\n  layer noise\nend\n");
         },
         "/sound/effects.txt:4: the patch name '../../../../elsewhere/ESCAPED' " + rule},
        {"a patch of two words",
         [](const std::string &s) {
             make_folder(s + "/sound");
             write_file(s + "/sound/effects.txt", "patch my sound\n  layer noise\nend\n");
         },
         "/sound/effects.txt:1: 'sound' after the patch name my"},
        {"an instrument that climbs out",
         [&](const std::string &s) {
             make_folder(s + "/music");
             write_file(s + "/music/instruments.txt", "patch ../tone\n  layer sine pitch 1\nend\n");
             write_file(s + "/music/song.txt", song);
         },
         "/music/instruments.txt:1: the patch name '../tone' " + rule},
        {"a song's instruments outside its folder",
         [&](const std::string &s) {
             make_folder(s + "/music");
             write_file(s + "/music/song.txt",
                        "instruments ../../instruments.txt\n" + song.substr(song.find('\n') + 1));
         },
         "/music/song.txt:1: the instruments file '../../instruments.txt' " + rule},
        {"a sprite that climbs out",
         [](const std::string &s) {
             write_file(s + "/art/sprites.txt",
                        "ship ship.svg 1\npanel panel.svg 1\n../../../../SPRITEESC ship.svg 1\n");
         },
         "/art/sprites.txt:3: the sprite name '../../../../SPRITEESC' " + rule},
        {"a sprite's sheet outside art/",
         [](const std::string &s) {
             write_file(s + "/art/sprites.txt", "ship ../../ship.svg 1\npanel panel.svg 1\n");
         },
         "/art/sprites.txt:1: the sprite's source '../../ship.svg' " + rule},
        {"a sprite name with ';'",
         [](const std::string &s) { write_file(s + "/art/sprites.txt", "# ships\n\nship;x ship.svg 1\n"); },
         "/art/sprites.txt:3: the sprite name 'ship;x' " + rule},
        {"a sprite name with '$<'",
         [](const std::string &s) { write_file(s + "/art/sprites.txt", "$<TARGET_FILE:pak> ship.svg 1\n"); },
         "/art/sprites.txt:1: the sprite name '$<TARGET_FILE:pak>' " + rule},
        {"a sprite named twice",
         [](const std::string &s) {
             write_file(s + "/art/sprites.txt", "ship ship.svg 1\npanel panel.svg 1\nship panel.svg 1\n");
         },
         "/art/sprites.txt:3: a second sprite named ship"},
        {"a manifest line of four words",
         [](const std::string &s) { write_file(s + "/art/sprites.txt", "ship ship.svg 1 [x\n"); },
         "/art/sprites.txt:1: expected 'name source phases': ship ship.svg 1 [x"},
        {"a song name of two words",
         [&](const std::string &s) {
             make_folder(s + "/music");
             write_file(s + "/music/instruments.txt", instruments_source);
             write_file(s + "/music/my song.txt", song);
         },
         "/music/my song.txt: the song name 'my song' " + rule},
        {"a song name with ';'",
         [&](const std::string &s) {
             make_folder(s + "/music");
             write_file(s + "/music/instruments.txt", instruments_source);
             write_file(s + "/music/a;b.txt", song);
         },
         "/music/a;b.txt: the song name 'a;b' " + rule},
        {"a map name of two words",
         [](const std::string &s) {
             write_file(s + "/art/ground.tiles.svg", "<svg/>\n");
             make_folder(s + "/maps");
             write_file(s + "/maps/my map.map", "sprite ground\n..\n..\n");
         },
         "/maps/my map.map: the map name 'my map' " + rule},
        {"a map's sprite that climbs out",
         [](const std::string &s) {
             make_folder(s + "/maps");
             write_file(s + "/maps/m.map", "# the map\nlandmark a 0 0\nsprite ../../ground\n..\n..\n");
         },
         "/maps/m.map:3: the map's sprite '../../ground' " + rule},
        {"a map's sprite without its style",
         [](const std::string &s) {
             make_folder(s + "/maps");
             write_file(s + "/maps/m.map", "sprite ground\n..\n..\n");
         },
         "/maps/m.map:1: no file art/ground.tiles.svg"},
        {"a fragment name of two words",
         [](const std::string &s) { write_file(s + "/gamefile.d/my part.txt", "# part\n"); },
         "/gamefile.d/my part.txt: the fragment name 'my part' " + rule},
    };
    for (const name_case &c : cases) {
        workshop w("quvane-make-pack-names");
        ASSERT_TRUE(w.ready());
        const std::string source = w.path("pack");
        write_pack_folder(source, "#2050e0");
        // Where a name climbing out of the work folders would land.
        make_folder(w.path("elsewhere"));
        make_folder(w.tree + "/elsewhere");
        make_folder(w.tree + "/packs");
        make_folder(w.tree + "/packs/elsewhere");
        c.change(source);
        const run_result r = w.make_pack({source, w.path("p.pak"), "--title", "T"});
        EXPECT_EQ(r.status, 1) << c.what << ": " << r.out << r.err;
        EXPECT_NE(r.err.find(source + c.message), std::string::npos) << c.what << " gave " << r.err;
        EXPECT_FALSE(file_exists(w.path("p.pak"))) << c.what;
        EXPECT_FALSE(found_under(w.folder.path, "ESCAPED.wav")) << c.what;
        EXPECT_FALSE(found_under(w.folder.path, "SPRITEESC_0.png")) << c.what;
    }
}

TEST(MakePackLinks, ALinkOutOfTheFolderIsRefusedAndOneInsideItTaken) {
    const struct {
        std::string link;   // in the pack's folder
        std::string target; // under the test's folder; "" for none
    } cases[] = {
        {"gamefile.d/90-secret.txt", "secret/90-secret.txt"},
        {"art/ship.svg", "secret/ship.svg"},
        {"art", "secret/art"},
        {"sound", "secret/sound"},
        {"music/song.txt", "secret/song.txt"},
        {"maps/m.map", "secret/m.map"},
        {"gamefile.d/99-gone.txt", ""},
    };
    for (const auto &c : cases) {
        workshop w("quvane-make-pack-links");
        ASSERT_TRUE(w.ready());
        const std::string source = w.path("pack");
        write_pack_folder(source, "#2050e0");
        make_folder(source + "/music");
        make_folder(source + "/maps");
        const std::string secret = w.path("secret");
        make_folder(secret);
        write_file(secret + "/90-secret.txt", "# another folder's text\n");
        write_file(secret + "/ship.svg", square_svg("#e02020"));
        write_file(secret + "/song.txt", song_source);
        write_file(secret + "/m.map", "sprite ground\n..\n..\n");
        write_pack_folder(secret + "/x", "#e02020");
        ASSERT_EQ(rename((secret + "/x/art").c_str(), (secret + "/art").c_str()), 0);
        make_folder(secret + "/sound");
        write_file(secret + "/sound/effects.txt", "patch zap\n  layer noise\nend\n");
        const std::string link = source + "/" + c.link;
        remove_folder_tree(link);
        const std::string target = c.target.empty() ? w.path("nowhere") : w.path(c.target);
        ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
        const run_result r = w.make_pack({source, w.path("p.pak"), "--title", "T"});
        EXPECT_EQ(r.status, 1) << c.link << ": " << r.err;
        const std::string named = c.target.empty() ? "nothing" : target;
        EXPECT_NE(r.err.find("make-pack: " + link + " is a link to " + named +
                             ", outside the pack's folder " + source),
                  std::string::npos)
            << c.link << " gave " << r.err;
        EXPECT_FALSE(file_exists(w.path("p.pak"))) << c.link;
    }

    // Links inside the folder that lead to no file, or take a folder in a second time (links to
    // links to one folder would multiply what the build copies without end).
    const struct {
        std::string link, target; // in art/
        std::string message;      // after the link's path
    } nowhere[] = {
        {"a.svg", "b.svg", " is a link in a loop of links, which leads to no file"},
        {"up", "..", " is a link to SOURCE, a folder it lies in: the folder would hold itself without end"},
        {"old.svg", "gone.svg", " is a link to SOURCE/art/gone.svg, which is not there"},
        {"gfx", "sub",
         " is a link to a folder the pack's folder takes in already, as SOURCE/art/sub: each folder is "
         "taken in once"},
    };
    for (const auto &c : nowhere) {
        workshop w("quvane-make-pack-nowhere");
        ASSERT_TRUE(w.ready());
        const std::string source = w.path("pack");
        write_pack_folder(source, "#2050e0");
        const std::string link = source + "/art/" + c.link;
        ASSERT_EQ(symlink(c.target.c_str(), link.c_str()), 0);
        if (c.target == "b.svg") {
            ASSERT_EQ(symlink("a.svg", (source + "/art/b.svg").c_str()), 0);
        }
        if (c.target == "sub") make_folder(source + "/art/sub");
        std::string message = c.message;
        const size_t at = message.find("SOURCE");
        if (at != std::string::npos) message.replace(at, 6, source);
        const run_result r = w.make_pack({source, w.path("p.pak"), "--title", "T"});
        EXPECT_EQ(r.status, 1) << c.link << ": " << r.err;
        EXPECT_NE(r.err.find("make-pack: " + link + message + "\n"), std::string::npos)
            << c.link << " gave " << r.err;
        EXPECT_FALSE(file_exists(w.path("p.pak"))) << c.link;
    }

    // A link to a sheet of the folder itself, and the folder given through a link.
    workshop w("quvane-make-pack-inside");
    ASSERT_TRUE(w.ready());
    const std::string source = w.path("pack");
    write_pack_folder(source, "#2050e0");
    ASSERT_EQ(symlink("ship.svg", (source + "/art/alt.svg").c_str()), 0);
    write_file(source + "/art/sprites.txt", "ship alt.svg 1\npanel panel.svg 1\n");
    ASSERT_EQ(symlink(source.c_str(), w.path("via").c_str()), 0);
    const run_result r = w.make_pack({w.path("via"), w.path("p.pak"), "--title", "T"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string load_error;
    EXPECT_EQ(ship_pixel(w.path("p.pak"), load_error), 0x002050E0u) << load_error;
}

TEST(MakePackLinks, ALinkSwappedInWhileTheBuildRunsIsNeverRead) {
    workshop w("quvane-make-pack-swapped");
    ASSERT_TRUE(w.ready());
    const std::string source = w.path("pack");
    write_pack_folder(source, "#2050e0");
    // One job: the slow panel is rendered first, the ship after it.
    write_file(source + "/art/panel.svg", slow_svg(1000));
    write_file(source + "/art/sprites.txt", "panel panel.svg 1\nship ship.svg 1\n");
    write_file(w.path("secret.svg"), square_svg("#e02020"));
    const std::string pack = w.path("p.pak");
    setenv("CMAKE_BUILD_PARALLEL_LEVEL", "1", 1);
    const started_run run = start_make_pack(w, {source, pack, "--title", "T"}, "swapped");
    setenv("CMAKE_BUILD_PARALLEL_LEVEL", "2", 1);
    ASSERT_TRUE(wait_for_text(run.out, "Rendering sprite panel", 60)) << read_file(run.err);
    const std::string sheet = source + "/art/ship.svg";
    ASSERT_EQ(remove(sheet.c_str()), 0);
    ASSERT_EQ(symlink(w.path("secret.svg").c_str(), sheet.c_str()), 0);
    ASSERT_EQ(wait_for_exit(run, 180), 0) << read_file(run.err);
    std::string load_error;
    EXPECT_EQ(ship_pixel(pack, load_error), 0x002050E0u) << "the file outside was packed " << load_error;
    // The next run finds the link.
    const run_result next = w.make_pack({source, pack, "--title", "T"});
    EXPECT_EQ(next.status, 1) << next.err;
    EXPECT_NE(next.err.find("make-pack: " + sheet + " is a link to " + w.path("secret.svg") + ", outside"),
              std::string::npos)
        << next.err;
    EXPECT_EQ(ship_pixel(pack, load_error), 0x002050E0u) << load_error;
}

} // namespace
