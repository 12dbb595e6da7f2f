// The names the content tools read from their sources and turn into files and members: a sound
// effect's or an instrument's patch name, the file of a song's instruments line, a map's sprite,
// a manifest's sprite and source. Each is one plain word (letters, digits, '_', '-' and '.', not
// beginning with '.', at most 63 bytes) or the tool stops with FILE:LINE, and nothing is written
// outside the folder the build gave it. sfxgen --list names the WAV files exactly as a run makes
// them, which is how the build packs them. The real programs of the build run on small sources.
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

const std::string bin = QUVANE_BIN_DIR;

// The files of a folder, sorted, as "name" lines.
std::string listing(const std::string &folder) {
    std::vector<std::string> names;
    if (DIR *d = opendir(folder.c_str())) {
        while (dirent *e = readdir(d))
            if (e->d_name[0] != '.') names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    std::string text;
    for (const std::string &n : names) text += n + "\n";
    return text;
}

TEST(SourceNames, SfxgenListsThePatchNamesAsItWritesTheirFiles) {
    scratch_folder folder("quvane-sfx-list");
    ASSERT_FALSE(folder.path.empty());
    const std::string out = folder.path + "/sounds";
    mkdir(out.c_str(), 0755);
    // An indented patch line and a name with '-' and '.' are names as any other.
    write_file(folder.path + "/effects.txt", "patch zap\n  layer sine freq 100\nend\n"
                                             "  patch zap-1   # indented\n  layer noise\nend\n"
                                             "patch v2.loud\n  layer noise\nend\n");
    const shell_result listed =
        run_shell(bin + "/sfxgen --list " + folder.path + "/effects.txt", folder.path);
    ASSERT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(listed.out, "zap\nzap-1\nv2.loud\n");
    const shell_result made = run_shell(bin + "/sfxgen " + folder.path + "/effects.txt " + out + " " +
                                            folder.path + "/20-sounds.txt",
                                        folder.path);
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(listing(out), "v2.loud.wav\nzap-1.wav\nzap.wav\n");
}

struct refused {
    std::string source;  // the patches' text
    std::string message; // what the tool says, its file and line included
};

TEST(SourceNames, PatchNamesThatAreNoPlainWordStopTheToolsAtTheirLine) {
    const std::string rule =
        "is not a plain name (1 to 63 letters, digits, '_', '-' and '.', not beginning with '.')";
    const refused cases[] = {
        {"patch ../../../elsewhere/ESCAPED\n  layer noise\nend\n",
         "effects.txt:1: the patch name '../../../elsewhere/ESCAPED' " + rule},
        {"patch ok\n  layer noise\nend\npatch a/b\n  layer noise\nend\n",
         "effects.txt:4: the patch name 'a/b' " + rule},
        {"patch .hidden\n  layer noise\nend\n", "effects.txt:1: the patch name '.hidden' " + rule},
        {"patch " + std::string(64, 'a') + "\n  layer noise\nend\n",
         "effects.txt:1: the patch name '" + std::string(64, 'a') + "' " + rule},
        {"patch caf\xc3\xa9\n  layer noise\nend\n", "effects.txt:1: the patch name 'caf\xc3\xa9' " + rule},
        {"patch my sound\n  layer noise\nend\n", "effects.txt:1: 'sound' after the patch name my"},
    };
    for (const refused &c : cases) {
        scratch_folder folder("quvane-sfx-names");
        ASSERT_FALSE(folder.path.empty());
        const std::string out = folder.path + "/a/b/sounds";
        mkdir((folder.path + "/a").c_str(), 0755);
        mkdir((folder.path + "/a/b").c_str(), 0755);
        mkdir(out.c_str(), 0755);
        mkdir((folder.path + "/elsewhere").c_str(), 0755);
        write_file(out + "/effects.txt", c.source);
        const shell_result listed = run_shell(bin + "/sfxgen --list " + out + "/effects.txt", folder.path);
        EXPECT_EQ(listed.status, 1) << c.source;
        EXPECT_NE(listed.err.find(c.message), std::string::npos) << c.source << " gave " << listed.err;
        const shell_result made = run_shell(
            bin + "/sfxgen " + out + "/effects.txt " + out + " " + out + "/20-sounds.txt", folder.path);
        EXPECT_EQ(made.status, 1) << c.source;
        EXPECT_NE(made.err.find(c.message), std::string::npos) << c.source << " gave " << made.err;
        EXPECT_EQ(listing(folder.path + "/elsewhere"), "") << c.source;
        EXPECT_EQ(listing(folder.path + "/a"), "b\n") << c.source;

        // The same patches as a song's instruments: xmwriter reads them by the same rule.
        write_file(out + "/instruments.txt", c.source);
        write_file(out + "/song.txt", "instruments instruments.txt\n");
        const shell_result song =
            run_shell(bin + "/xmwriter " + out + "/song.txt " + out + "/song.xm", folder.path);
        EXPECT_EQ(song.status, 1) << c.source;
        const std::string instruments_message = "instruments.txt" + c.message.substr(c.message.find(':'));
        EXPECT_NE(song.err.find(instruments_message), std::string::npos) << c.source << " gave " << song.err;
    }
}

TEST(SourceNames, ASongsInstrumentsAreAFileBesideIt) {
    const std::string rule =
        "is not a plain name (1 to 63 letters, digits, '_', '-' and '.', not beginning with '.')";
    scratch_folder folder("quvane-song-instruments");
    ASSERT_FALSE(folder.path.empty());
    const std::string music = folder.path + "/pack/music";
    mkdir((folder.path + "/pack").c_str(), 0755);
    mkdir(music.c_str(), 0755);
    const std::string patch = "patch tone\n  layer sine pitch 1\n  loop 0.1 0.2\nend\n";
    write_file(folder.path + "/outside.txt", patch);
    write_file(music + "/instruments.txt", patch);
    const std::string song_rest = "instrument tone\nrows 4\ntrack t tone\n  C-4 . . .\nend\n"
                                  "pattern p rows 4\n  t\nend\norder p\n";
    const refused cases[] = {
        {"../../outside.txt", "song.txt:1: the instruments file '../../outside.txt' " + rule},
        {"/etc/passwd", "song.txt:1: the instruments file '/etc/passwd' " + rule},
        {".instruments.txt", "song.txt:1: the instruments file '.instruments.txt' " + rule},
    };
    for (const refused &c : cases) {
        write_file(music + "/song.txt", "instruments " + c.source + "\n" + song_rest);
        const shell_result r =
            run_shell(bin + "/xmwriter " + music + "/song.txt " + folder.path + "/song.xm", folder.path);
        EXPECT_EQ(r.status, 1) << c.source;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.source << " gave " << r.err;
        EXPECT_FALSE(file_exists(folder.path + "/song.xm")) << c.source;
    }
    write_file(music + "/song.txt", "instruments instruments.txt\n" + song_rest);
    const shell_result beside =
        run_shell(bin + "/xmwriter " + music + "/song.txt " + folder.path + "/song.xm", folder.path);
    EXPECT_EQ(beside.status, 0) << beside.err;
}

TEST(SourceNames, AMapsSpriteAndAManifestsNamesArePlainWords) {
    const std::string rule =
        "is not a plain name (1 to 63 letters, digits, '_', '-' and '.', not beginning with '.')";
    scratch_folder folder("quvane-map-sprite");
    ASSERT_FALSE(folder.path.empty());
    // A style whose landmarks the map does not use: the tiles are the corner sets' own.
    write_file(folder.path + "/x.tiles.svg",
               "<svg><defs><g id=\"terrainA\"/><g id=\"terrainB\"/></defs></svg>\n");
    const refused maps[] = {
        {"# the map\nsprite ../../tiles\n..\n..\n", "m.map:2: the map's sprite '../../tiles' " + rule},
        {"sprite a b\n..\n..\n", "m.map:1: the map's sprite 'a b' " + rule},
        {"sprite \n..\n..\n", "m.map:1: the map's sprite '' " + rule},
    };
    for (const refused &c : maps) {
        write_file(folder.path + "/m.map", c.source);
        const shell_result r = run_shell(bin + "/contentgen tiles " + folder.path + "/m.map " + folder.path +
                                             "/x.tiles.svg " + folder.path + "/m.txt",
                                         folder.path);
        EXPECT_EQ(r.status, 1) << c.source;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.source << " gave " << r.err;
        EXPECT_FALSE(file_exists(folder.path + "/m.txt")) << c.source;
    }
    write_file(folder.path + "/m.map", "sprite tiles-1.v2\n..\n..\n");
    const shell_result laid = run_shell(bin + "/contentgen tiles " + folder.path + "/m.map " + folder.path +
                                            "/x.tiles.svg " + folder.path + "/m.txt",
                                        folder.path);
    ASSERT_EQ(laid.status, 0) << laid.err;
    EXPECT_NE(read_file(folder.path + "/m.txt").find(" tiles-1.v2 "), std::string::npos);

    // The contact sheet reads the manifest as the build does.
    const refused manifests[] = {
        {"ship ship.svg 1\n../up ship.svg 1\n", "sprites.txt:2: the sprite name '../up' " + rule},
        {"ship ../../ship.svg 1\n", "sprites.txt:1: the sprite's source '../../ship.svg' " + rule},
    };
    for (const refused &c : manifests) {
        write_file(folder.path + "/sprites.txt", c.source);
        const shell_result r = run_shell(bin + "/contentgen contact " + folder.path + "/sheet.svg " +
                                             folder.path + "/sprites.txt " + folder.path,
                                         folder.path);
        EXPECT_EQ(r.status, 1) << c.source;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.source << " gave " << r.err;
    }
}

} // namespace
