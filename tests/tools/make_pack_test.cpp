// scripts/make-pack.sh, the author's command, on small pack folders laid out as data/demo is: the
// pack it writes is listed by the engine's pack scan beside the built
// demo pack with its own title, loads through the engine's loaders, and shows its sprite as the
// SVG draws it. Wrong calls are refused with a line that says why. A failed build, a signal or a
// second run at the same time never loses the pack an author had or leaves a part of one: the
// pack reaches OUT whole, by a temporary file of its own renamed over it, and one a killed run
// left is removed by the next. What the folder holds now is what the pack holds, whatever was
// built before, from whichever folder and whatever the files' times. A source the build can not
// read whole, a folder whose fragments hold no game, and an OUT folder or a build tree that can
// not be written stop the command with a line naming the author's file, OUT as it was.
#include "tests/tools/make_pack_fixture.h"

#include <sys/file.h>
#include <sys/socket.h>
#include <sys/sysmacros.h>
#include <sys/un.h>

#include <functional>

namespace {

using namespace make_pack_test;

TEST(MakePack, APackBuiltFromAFolderIsListedBesideTheDemoAndShowsItsChangedSprite) {
    workshop w("quvane-make-pack");
    ASSERT_TRUE(w.ready());
    const std::string source = w.path("blue");
    write_pack_folder(source, "#2050e0");
    const std::string pack = w.path("make_pack_test.pak");
    const run_result made = w.make_pack({source, pack, "--title", "Test Sector"});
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

    // The sprite recoloured in the folder: the same command makes the pack again, rendering that
    // sprite alone.
    write_file(source + "/art/ship.svg", square_svg("#e02020"));
    const run_result again = w.make_pack({source, pack, "--title", "Test Sector"});
    ASSERT_EQ(again.status, 0) << again.out << again.err;
    EXPECT_EQ(ship_pixel(pack, load_error), 0x00E02020u) << load_error;
    EXPECT_NE(again.out.find("Rendering sprite ship"), std::string::npos) << again.out;
    EXPECT_EQ(again.out.find("Rendering sprite panel"), std::string::npos) << again.out;
}

TEST(MakePack, RefusesWhatWouldGiveNoPackTheGameLists) {
    workshop w("quvane-make-pack-refused");
    ASSERT_TRUE(w.ready());
    const std::string source = w.path("pack");
    write_pack_folder(source, "#2050e0");
    const std::string bare = w.path("bare");
    make_folder(bare);
    const std::string out = w.path("out");
    make_folder(out);
    make_folder(out + "/folder.pak");
    // 32 two-byte letters: 32 characters, 64 bytes.
    std::string wide_title;
    for (int k = 0; k < 32; ++k) wide_title += "\xc3\xa9";
    const struct {
        std::vector<std::string> arguments;
        int status;
        std::string message;
    } cases[] = {
        {{source, out + "/p.pak"}, 2, "usage: bash scripts/make-pack.sh SOURCE_DIR OUT.pak --title TITLE"},
        {{source, out + "/p.zip", "--title", "T"}, 2, "the game lists only files whose names end in .pak"},
        {{source, out + "/base.pak", "--title", "T"}, 2, "base.pak is the loader's own pack"},
        {{source, out + "/p.pak", "--title", "T", "--seed", "4294967296"},
         2,
         "--seed 4294967296: the seed is a whole number from 0 to 4294967295"},
        {{w.path("none"), out + "/p.pak", "--title", "T"}, 2, "is not a folder"},
        {{bare, out + "/p.pak", "--title", "T"},
         2,
         "has no art/sprites.txt: a pack's folder is laid out as data/demo is"},
        {{source, out + "/p q.pak", "--title", "T"},
         2,
         "name the pack with letters, digits, '_', '.' and '-' only"},
        // The game lists no file whose name begins with '.'.
        {{source, out + "/.hidden.pak", "--title", "T"},
         2,
         "/.hidden.pak: the game lists no file whose name begins with '.'"},
        {{source, out + "/...pak", "--title", "T"},
         2,
         "/...pak: the game lists no file whose name begins with '.'"},
        {{source, out + "/.pak", "--title", "T"},
         2,
         "name the pack with letters, digits, '_', '.' and '-' only"},
        {{source, out + "/folder.pak", "--title", "T"}, 2, "/folder.pak is a folder"},
        // The title's bound is in bytes, checked before anything is built.
        {{source, out + "/p.pak", "--title", std::string(64, 'T')},
         2,
         "--title: the title is 64 bytes long; it holds at most 63"},
        {{source, out + "/p.pak", "--title", wide_title},
         2,
         "--title: the title is 64 bytes long; it holds at most 63"},
    };
    for (const auto &c : cases) {
        const run_result r = w.make_pack(c.arguments);
        const std::string call = c.arguments[1];
        EXPECT_EQ(r.status, c.status) << call << ": " << r.err;
        EXPECT_NE((r.out + r.err).find(c.message), std::string::npos) << call << " gave " << r.out << r.err;
        EXPECT_EQ(folder_listing(out), "folder.pak\n") << call;
        // Nothing was built: no work folder was made.
        EXPECT_EQ(folder_listing(w.tree), "bin\n") << call;
    }
    // The number of jobs CMake's variable asks for reaches the build as a number or not at all.
    for (const char *jobs : {"0", "x", "4;rm", "-j"}) {
        setenv("CMAKE_BUILD_PARALLEL_LEVEL", jobs, 1);
        const run_result r = w.make_pack({source, out + "/p.pak", "--title", "T"});
        EXPECT_EQ(r.status, 2) << jobs << ": " << r.err;
        EXPECT_NE(r.err.find("the number of jobs is a whole number from 1 to 9999"), std::string::npos)
            << jobs << " gave " << r.err;
        EXPECT_EQ(folder_listing(w.tree), "bin\n") << jobs;
    }
    setenv("CMAKE_BUILD_PARALLEL_LEVEL", "2", 1);
}

mode_t new_file_mode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

mode_t mode_of(const std::string &path) {
    struct stat s;
    return lstat(path.c_str(), &s) == 0 ? s.st_mode : 0;
}

TEST(MakePackKeeps, ThePackComesBesideOutUnderANameOfItsOwnAndKeepsOutsMode) {
    workshop w("quvane-make-pack-temporary");
    ASSERT_TRUE(w.ready());
    const std::string source = w.path("pack");
    write_pack_folder(source, "#2050e0");
    const std::string out = w.path("out");
    make_folder(out);
    // Links at the names a writer might take for its temporary file, and OUT itself a link.
    write_file(w.path("victim"), "victim");
    write_file(w.path("target"), "target");
    for (const char *name : {"p.pak.partial", "p.pak.tmp", ".p.pak.partial", "p.pak.new"})
        ASSERT_EQ(symlink(w.path("victim").c_str(), (out + "/" + name).c_str()), 0);
    ASSERT_EQ(symlink(w.path("target").c_str(), (out + "/q.pak").c_str()), 0);
    // The folder as the runs must leave it: the links, the pack, the pack that was a link.
    const std::string expected = ".p.pak.partial\np.pak\np.pak.new\np.pak.partial\np.pak.tmp\nq.pak\n";

    const run_result made = w.make_pack({source, out + "/p.pak", "--title", "T"});
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_TRUE(read_file(w.path("victim")) == "victim") << "a link's target was written";
    EXPECT_TRUE(S_ISREG(mode_of(out + "/p.pak")));
    EXPECT_EQ(mode_of(out + "/p.pak") & 07777, new_file_mode());
    EXPECT_EQ(folder_listing(out), expected);

    // A pack of mode 0600 made again stays 0600.
    ASSERT_EQ(chmod((out + "/p.pak").c_str(), 0600), 0);
    write_file(source + "/art/ship.svg", square_svg("#e02020"));
    const run_result again = w.make_pack({source, out + "/p.pak", "--title", "T"});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(mode_of(out + "/p.pak") & 07777, 0600u);
    std::string load_error;
    EXPECT_EQ(ship_pixel(out + "/p.pak", load_error), 0x00E02020u) << load_error;
    EXPECT_TRUE(read_file(w.path("victim")) == "victim") << "a link's target was written";

    // OUT a link: the pack takes the link's place; what the link named is left alone.
    const run_result linked = w.make_pack({source, out + "/q.pak", "--title", "T"});
    ASSERT_EQ(linked.status, 0) << linked.err;
    EXPECT_TRUE(S_ISREG(mode_of(out + "/q.pak")));
    EXPECT_TRUE(read_file(w.path("target")) == "target") << "OUT's target was written";
    EXPECT_EQ(ship_pixel(out + "/q.pak", load_error), 0x00E02020u) << load_error;
    EXPECT_EQ(folder_listing(out), expected);
}

// The tiles' style whose landmarks a map may name (it names none here).
const char *const tiles_style = "<svg><defs><g id=\"terrainA\"/><g id=\"terrainB\"/></defs></svg>\n";

void remove_line(const std::string &file, const std::string &line) {
    std::string text = read_file(file);
    const size_t at = text.find(line);
    ASSERT_NE(at, std::string::npos) << line;
    text.erase(at, line.size());
    write_file(file, text);
}

TEST(MakePackKeeps, TakingAFileOutOfTheFolderTakesItOutOfThePack) {
    workshop w("quvane-make-pack-removed");
    ASSERT_TRUE(w.ready());
    const std::string source = w.path("pack");
    write_pack_folder(source, "#2050e0");
    write_file(source + "/art/sprites.txt", "ship ship.svg 1\npanel panel.svg 1\nextra panel.svg 1\n");
    write_file(source + "/art/ground.tiles.svg", tiles_style);
    make_folder(source + "/sound");
    write_file(source + "/sound/effects.txt",
               "patch zap\n  layer noise\nend\npatch buzz\n  layer noise\nend\n");
    make_folder(source + "/music");
    write_file(source + "/music/instruments.txt", instruments_source);
    write_file(source + "/music/s1.txt", song_source);
    write_file(source + "/music/s2.txt", song_source);
    make_folder(source + "/maps");
    write_file(source + "/maps/m1.map", "sprite ground\nXX\nXX\n");
    write_file(source + "/maps/m2.map", "sprite ground\n..\n..\n");
    write_file(source + "/gamefile.d/50-extra.txt", "# the extra fragment\n");
    write_file(source + "/gamefile.d/60-tiles.txt", "#include-tiles m1\n#include-tiles m2\n");
    const std::string pack = w.path("p.pak");
    const std::vector<std::string> call = {source, pack, "--title", "T"};
    const run_result made = w.make_pack(call);
    ASSERT_EQ(made.status, 0) << made.err;
    for (const char *member : {"extra_0.png", "zap.wav", "buzz.wav", "s1.xm", "s2.xm"})
        EXPECT_TRUE(has_member(pack, member)) << member;
    const std::string text = member_text(pack, "gamefile.txt");
    for (const char *part : {"from m1.map", "from m2.map", "# ---- 50-extra.txt", "name s2", "name buzz"})
        EXPECT_NE(text.find(part), std::string::npos) << part;

    // A map taken away while a fragment still takes its tiles in: the build stops, and its old
    // tile block is never used.
    ASSERT_EQ(remove((source + "/maps/m1.map").c_str()), 0);
    const run_result no_map = w.make_pack(call);
    EXPECT_EQ(no_map.status, 1) << no_map.err;
    EXPECT_NE(no_map.err.find(source + "/gamefile.d/60-tiles.txt:1: no map m1 (" + source + "/maps/m1.map)"),
              std::string::npos)
        << no_map.err;

    // Each file or line taken away in turn, with the same command to the same pack.
    const struct {
        std::function<void()> take_away;
        std::string member; // gone from the pack
        std::string text;   // gone from gamefile.txt
    } steps[] = {
        {[&] { remove_line(source + "/gamefile.d/60-tiles.txt", "#include-tiles m1\n"); }, "", "from m1.map"},
        {[&] { remove((source + "/music/s2.txt").c_str()); }, "s2.xm", "name s2"},
        {[&] { remove_line(source + "/sound/effects.txt", "patch buzz\n  layer noise\nend\n"); }, "buzz.wav",
         "name buzz"},
        {[&] { remove_line(source + "/art/sprites.txt", "extra panel.svg 1\n"); }, "extra_0.png",
         "name extra"},
        {[&] { remove((source + "/gamefile.d/50-extra.txt").c_str()); }, "", "# ---- 50-extra.txt"},
    };
    for (const auto &step : steps) {
        step.take_away();
        const run_result r = w.make_pack(call);
        ASSERT_EQ(r.status, 0) << step.text << ": " << r.err;
        const std::string now = member_text(pack, "gamefile.txt");
        EXPECT_EQ(now.find(step.text), std::string::npos) << step.text;
        if (!step.member.empty()) {
            EXPECT_FALSE(has_member(pack, step.member)) << step.member;
        }
        // What was not taken away stays.
        EXPECT_NE(now.find("from m2.map"), std::string::npos) << step.text;
        EXPECT_TRUE(has_member(pack, "zap.wav") && has_member(pack, "s1.xm")) << step.text;
    }
}

// A song's instruments line may name any plain file beside it. Each change below is followed by
// a build to the same pack and a build of the folder as it now is in a new tree: the two packs
// are the same bytes. The build tree's path holds a blank, as it may.
TEST(MakePackKeeps, ASongIsMadeAgainWhenTheFileItsInstrumentsLineNamesChanges) {
    workshop w("quvane-make-pack-instruments");
    ASSERT_TRUE(w.ready());
    const std::string source = w.path("pack");
    write_pack_folder(source, "#2050e0");
    make_folder(source + "/music");
    const std::string song = source + "/music/song.txt";
    write_file(source + "/music/kit.pat", instruments_source);
    std::string song_text = song_source;
    song_text.replace(song_text.find("instruments.txt"), 15, "kit.pat");
    write_file(song, song_text);
    const std::string tree = w.path("tree b"), fresh = w.path("fresh");
    make_tool_tree(tree);
    make_tool_tree(fresh);
    const std::string pack = w.path("p.pak"), fresh_pack = w.path("fresh.pak");
    const std::vector<std::string> call = {source, pack, "--title", "T", "--seed", "7"};
    const run_result made = w.make_pack(call, tree);
    ASSERT_EQ(made.status, 0) << made.err;
    const std::string first = member_text(pack, "song.xm");
    ASSERT_FALSE(first.empty());

    const struct {
        const char *change;
        std::function<void()> make;
        bool heard = true; // whether the song changes with it
    } steps[] = {
        {"kit.pat changed",
         [&] {
             write_file(source + "/music/kit.pat",
                        "patch tone\n  layer square pitch 1\n  loop 0.1 0.2\nend\n");
         }},
        {"the line names drums.pat",
         [&] {
             write_file(source + "/music/drums.pat",
                        "patch tone\n  layer saw pitch 1\n  loop 0.1 0.2\nend\n");
             std::string text = read_file(song);
             text.replace(text.find("kit.pat"), 7, "drums.pat");
             write_file(song, text);
         }},
        {"drums.pat changed",
         [&] {
             write_file(source + "/music/drums.pat",
                        "patch tone\n  layer triangle pitch 1\n  loop 0.1 0.2\nend\n");
         }},
        {"kit.pat changed, no longer named",
         [&] { write_file(source + "/music/kit.pat", "patch tone\n  layer noise\nend\n"); }, false},
        // The last build's dependencies still name it: the next must not look for it.
        {"kit.pat taken away", [&] { remove((source + "/music/kit.pat").c_str()); }, false},
    };
    std::string before = first;
    for (const auto &step : steps) {
        step.make();
        const run_result again = w.make_pack(call, tree);
        ASSERT_EQ(again.status, 0) << step.change << ": " << again.err;
        remove_folder_tree(fresh + "/packs");
        const run_result anew = w.make_pack({source, fresh_pack, "--title", "T", "--seed", "7"}, fresh);
        ASSERT_EQ(anew.status, 0) << step.change << ": " << anew.err;
        EXPECT_TRUE(read_file(pack) == read_file(fresh_pack))
            << step.change << ": the pack is not a fresh build's";
        // The change is heard in the song, but not that of a file the song no longer names.
        const std::string now = member_text(pack, "song.xm");
        EXPECT_EQ(now != before, step.heard) << step.change;
        before = now;
    }
}

TEST(MakePackKeeps, TwoFoldersNeverShareTheirWork) {
    workshop w("quvane-make-pack-two");
    ASSERT_TRUE(w.ready());
    make_folder(w.path("one"));
    make_folder(w.path("two"));
    make_folder(w.path("a"));
    make_folder(w.path("b"));
    // Two folders whose packs have one name: the first lays the tiles of its map m1, the second
    // takes in a map m1 it does not have.
    const std::string first = w.path("one/pack"), second = w.path("two/pack");
    for (const std::string &source : {first, second}) {
        write_pack_folder(source, source == first ? "#2050e0" : "#e02020");
        write_file(source + "/gamefile.d/60-tiles.txt", "#include-tiles m1\n");
    }
    write_file(first + "/art/ground.tiles.svg", tiles_style);
    make_folder(first + "/maps");
    write_file(first + "/maps/m1.map", "sprite ground\nXX\nXX\n");
    const run_result made = w.make_pack({first, w.path("a/p.pak"), "--title", "T"});
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_NE(member_text(w.path("a/p.pak"), "gamefile.txt").find("from m1.map"), std::string::npos);
    const run_result other = w.make_pack({second, w.path("b/p.pak"), "--title", "T"});
    EXPECT_EQ(other.status, 1) << other.err;
    EXPECT_NE(other.err.find(second + "/gamefile.d/60-tiles.txt:1: no map m1"), std::string::npos)
        << other.err;
    EXPECT_FALSE(file_exists(w.path("b/p.pak")));

    // Two such folders built at once, each to its own pack: each pack is its folder's.
    remove((second + "/gamefile.d/60-tiles.txt").c_str());
    write_file(first + "/art/ship.svg", slow_svg(1000));
    const started_run slow = start_make_pack(w, {first, w.path("a/p.pak"), "--title", "Slow"}, "slow");
    ASSERT_TRUE(wait_for_text(slow.out, "Rendering sprite ship", 60)) << read_file(slow.err);
    const run_result quick = w.make_pack({second, w.path("b/p.pak"), "--title", "Quick"});
    EXPECT_EQ(quick.status, 0) << quick.err;
    EXPECT_EQ(wait_for_exit(slow, 180), 0) << read_file(slow.err);
    std::string load_error;
    EXPECT_EQ(ship_pixel(w.path("b/p.pak"), load_error), 0x00E02020u) << load_error;
    EXPECT_EQ(pack_title(w.path("b/p.pak")), "Quick");
    EXPECT_EQ(pack_title(w.path("a/p.pak")), "Slow");
    EXPECT_NE(member_text(w.path("a/p.pak"), "gamefile.txt").find("from m1.map"), std::string::npos);
    EXPECT_EQ(member_text(w.path("b/p.pak"), "gamefile.txt").find("from m1.map"), std::string::npos);
}

TEST(MakePackKeeps, AnotherSeedOrTitleAloneMakesThePackAgain) {
    workshop w("quvane-make-pack-seed");
    ASSERT_TRUE(w.ready());
    const std::string source = w.path("pack");
    write_pack_folder(source, "#2050e0");
    const std::string pack = w.path("p.pak");
    ASSERT_EQ(w.make_pack({source, pack, "--title", "First", "--seed", "1"}).status, 0);
    const std::string first = read_file(pack);

    const run_result reseeded = w.make_pack({source, pack, "--title", "First", "--seed", "2"});
    ASSERT_EQ(reseeded.status, 0) << reseeded.err;
    EXPECT_FALSE(read_file(pack) == first) << "the seed changed, the pack did not";
    std::string load_error;
    EXPECT_EQ(ship_pixel(pack, load_error), 0x002050E0u) << load_error;

    const run_result retitled = w.make_pack({source, pack, "--title", "Second", "--seed", "2"});
    ASSERT_EQ(retitled.status, 0) << retitled.err;
    EXPECT_EQ(pack_title(pack), "Second");

    // Back to the first call: the first bytes, made without rendering anything again.
    const run_result back = w.make_pack({source, pack, "--title", "First", "--seed", "1"});
    ASSERT_EQ(back.status, 0) << back.err;
    EXPECT_TRUE(read_file(pack) == first);
    EXPECT_EQ(back.out.find("Rendering sprite"), std::string::npos) << back.out;
}

TEST(MakePackSignals, ASignalEndsTheBuildWithTheCommandAndLeavesOutAsItWas) {
    workshop w("quvane-make-pack-signal");
    ASSERT_TRUE(w.ready());
    const std::string source = w.path("pack");
    write_pack_folder(source, "#2050e0");
    const std::string out = w.path("out");
    make_folder(out);
    const std::string pack = out + "/p.pak";
    ASSERT_EQ(w.make_pack({source, pack, "--title", "T"}).status, 0);
    const std::string before = read_file(pack);
    // A sheet that takes far longer than the test waits.
    write_file(source + "/art/ship.svg", slow_svg(4000));
    const struct {
        int number;
        int status;
    } signals[] = {{SIGTERM, 143}, {SIGINT, 130}, {SIGHUP, 129}};
    for (const auto &s : signals) {
        const started_run run =
            start_make_pack(w, {source, pack, "--title", "T"}, "run" + std::to_string(s.number));
        ASSERT_TRUE(wait_for_text(run.out, "Rendering sprite ship", 60)) << read_file(run.err);
        ASSERT_EQ(kill(run.pid, s.number), 0);
        EXPECT_EQ(wait_for_exit(run, 30), s.status) << strsignal(s.number) << ": " << read_file(run.err);
        // The build it started ends with it: nothing of it runs on to write OUT later.
        const std::vector<pid_t> left = processes_left(w.folder.path, 10);
        EXPECT_TRUE(left.empty()) << strsignal(s.number) << ": " << left.size()
                                  << " processes of the build ran on";
        EXPECT_TRUE(read_file(pack) == before) << strsignal(s.number);
        EXPECT_EQ(folder_listing(out), "p.pak\n") << strsignal(s.number);
        EXPECT_NE(read_file(run.err).find("make-pack: stopped by SIG"), std::string::npos)
            << read_file(run.err);
    }
}

TEST(MakePackSignals, TwoRunsToOneOutTakeTurns) {
    workshop w("quvane-make-pack-turns");
    ASSERT_TRUE(w.ready());
    const std::string slow = w.path("slow"), quick = w.path("quick");
    write_pack_folder(slow, "#2050e0");
    write_file(slow + "/art/ship.svg", slow_svg(1000));
    write_pack_folder(quick, "#e02020");
    const std::string out = w.path("out");
    make_folder(out);
    const std::string pack = out + "/p.pak";
    const started_run first = start_make_pack(w, {slow, pack, "--title", "Slow"}, "first");
    ASSERT_TRUE(wait_for_text(first.out, "Rendering sprite ship", 60)) << read_file(first.err);
    const started_run second = start_make_pack(w, {quick, pack, "--title", "Quick"}, "second");
    EXPECT_EQ(wait_for_exit(first, 180), 0) << read_file(first.err);
    EXPECT_EQ(wait_for_exit(second, 180), 0) << read_file(second.err);
    EXPECT_NE(read_file(second.err)
                  .find("make-pack: another build of " + pack + " is running; waiting for it to end"),
              std::string::npos)
        << read_file(second.err);
    EXPECT_NE(read_file(first.out).find("make-pack: wrote " + pack + ", titled \"Slow\""), std::string::npos);
    EXPECT_NE(read_file(second.out).find("make-pack: wrote " + pack + ", titled \"Quick\""),
              std::string::npos);
    // The second wrote last: its pack is OUT, whole.
    std::string load_error;
    EXPECT_EQ(ship_pixel(pack, load_error), 0x00E02020u) << load_error;
    EXPECT_EQ(pack_title(pack), "Quick");
    EXPECT_EQ(folder_listing(out), "p.pak\n");
}

// The small folder with a sound effect, a song and a map whose tiles a fragment takes in: a source
// of every kind the build reads.
void write_every_kind_of_source(const std::string &source) {
    write_pack_folder(source, "#2050e0");
    make_folder(source + "/sound");
    write_file(source + "/sound/effects.txt", "patch zap\n  layer noise\nend\n");
    make_folder(source + "/music");
    write_file(source + "/music/instruments.txt", instruments_source);
    write_file(source + "/music/title.txt", song_source);
    write_file(source + "/art/ground.tiles.svg", tiles_style);
    make_folder(source + "/maps");
    write_file(source + "/maps/m1.map", "sprite ground\nXX\nXX\n");
    write_file(source + "/gamefile.d/60-tiles.txt", "#include-tiles m1\n");
}

// A socket at path, as a program that listens there leaves it.
bool make_socket(const std::string &path) {
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    const bool made = fd >= 0 && bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    if (fd >= 0) close(fd);
    return made;
}

TEST(MakePackSources, ASourceTheBuildCanNotReadWholeStopsTheCommandBeforeTheBuildNamingIt) {
    workshop w("quvane-make-pack-sources");
    ASSERT_TRUE(w.ready());
    ASSERT_EQ(chmod(w.folder.path.c_str(), 0755), 0);
    const std::string out = w.path("out");
    make_folder(out);
    const std::string pack = out + "/p.pak";
    write_every_kind_of_source(w.path("good"));
    give_to_user_without_root(w.folder.path);
    // As a user without root, for whom a file's mode keeps it from being read; a build that would
    // hang on a FIFO or feed on a device without end ends as a failed case.
    w.runner = bounded_run(60) + as_user_without_root();
    const run_result made = w.make_pack({w.path("good"), pack, "--title", "T"});
    ASSERT_EQ(made.status, 0) << made.err;
    const std::string before = read_file(pack);

    enum kind { unreadable, fifo, device, socket_file, text };
    const std::string nul(1, '\0'), bom = "\xEF\xBB\xBF";
    const struct {
        std::string path; // in the pack's folder
        kind what;
        std::string bytes;   // what a text holds
        std::string message; // after the file's path
    } cases[] = {
        {"sound/effects.txt", unreadable, "", ": can not be read (Permission denied)"},
        {"music", unreadable, "", ": can not be read (Permission denied)"},
        {"art/ship.svg", unreadable, "", ": can not be read (Permission denied)"},
        {"maps/m1.map", unreadable, "", ": can not be read (Permission denied)"},
        {"music/title.txt", unreadable, "", ": can not be read (Permission denied)"},
        {"gamefile.d/40-game.txt", unreadable, "", ": can not be read (Permission denied)"},
        {"art/ship.svg", fifo, "", ": is a FIFO, not a regular file"},
        {"art/sprites.txt", fifo, "", ": is a FIFO, not a regular file"},
        {"gamefile.d/40-game.txt", fifo, "", ": is a FIFO, not a regular file"},
        {"sound/effects.txt", fifo, "", ": is a FIFO, not a regular file"},
        {"music/title.txt", fifo, "", ": is a FIFO, not a regular file"},
        {"maps/m1.map", fifo, "", ": is a FIFO, not a regular file"},
        {"gamefile.d/40-game.txt", device, "", ": is a character device, not a regular file"},
        {"maps/m1.map", device, "", ": is a character device, not a regular file"},
        {"music/title.txt", socket_file, "", ": is a socket, not a regular file"},
        // Once every sprite from the NUL's line on dropped without a word.
        {"art/sprites.txt", text, "ship ship.svg 1\n# the " + nul + "panel\npanel panel.svg 1\n",
         ":2: holds a NUL byte"},
        {"gamefile.d/40-game.txt", text, std::string(game_fragment) + "# the end" + nul + "\n",
         ":22: holds a NUL byte"},
        {"art/sprites.txt", text, bom + "ship ship.svg 1\npanel panel.svg 1\n",
         ":1: starts with a byte-order mark"},
        {"maps/m1.map", text, bom + "sprite ground\nXX\nXX\n", ":1: starts with a byte-order mark"},
        {"gamefile.d/05-charset.txt", text,
         bom + "start_charset\n  run 33 126\n  bitmap charset.png\nend_charset\n",
         ":1: starts with a byte-order mark"},
    };
    int number = 0;
    for (const auto &c : cases) {
        const std::string source = w.path("pack" + std::to_string(++number));
        write_every_kind_of_source(source);
        const std::string path = source + "/" + c.path;
        bool ready = true;
        if (c.what == unreadable) {
            ready = chmod(path.c_str(), 0) == 0;
        } else if (c.what == text) {
            write_file(path, c.bytes);
        } else {
            remove(path.c_str());
            ready = c.what == fifo          ? mkfifo(path.c_str(), 0644) == 0
                    : c.what == socket_file ? make_socket(path)
                                            : mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 5)) == 0;
        }
        if (!ready && c.what == device && errno == EPERM) {
            std::printf("%s as a character device: not tried, only root makes one\n", c.path.c_str());
            continue;
        }
        ASSERT_TRUE(ready) << c.path;
        give_to_user_without_root(source);
        const run_result r = w.make_pack({source, pack, "--title", "T"});
        const std::string message = c.path + c.message;
        EXPECT_EQ(r.status, 1) << message << ": " << r.out << r.err;
        EXPECT_NE(r.err.find("make-pack: " + path + c.message), std::string::npos)
            << message << " gave " << r.err;
        EXPECT_EQ(r.out.find("make-pack: wrote"), std::string::npos) << message;
        EXPECT_TRUE(read_file(pack) == before) << message << ": OUT changed";
        EXPECT_EQ(folder_listing(out), "p.pak\n") << message;
        chmod(path.c_str(), 0755);
    }
}

void set_time_back(const std::string &path) {
    const timespec times[2] = {{978307200, 0}, {978307200, 0}}; // 2001-01-01
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

TEST(MakePackKeeps, AfterEachKindOfChangeTheNextPackIsWhatAFreshBuildGivesByteForByte) {
    workshop w("quvane-make-pack-changes");
    ASSERT_TRUE(w.ready());
    const std::string source = w.path("pack");
    write_every_kind_of_source(source);
    write_file(source + "/art/red.svg", square_svg("#e02020"));
    ASSERT_EQ(symlink("panel.svg", (source + "/art/alt.svg").c_str()), 0);
    write_file(source + "/art/sprites.txt", "ship ship.svg 1\npanel alt.svg 1\n");
    // The folder as it was first, its times kept, for the backup put back at the end.
    ASSERT_EQ(run_shell("cp -a " + quoted(source) + " " + quoted(w.path("backup")), w.folder.path).status, 0);
    const std::string pack = w.path("p.pak");
    const std::vector<std::string> call = {source, pack, "--title", "T"};
    ASSERT_EQ(w.make_pack(call).status, 0);
    const std::string first = read_file(pack);

    // Each change as an author's tools make it: an editor writes the file; a backup, tar, rsync -a
    // or cp -p puts back a file with the time it had, older than what the last build made.
    const struct {
        std::string what;
        std::function<void()> change;
    } steps[] = {
        {"a sheet changed, its time put back",
         [&] {
             write_file(source + "/art/ship.svg", square_svg("#20e020"));
             set_time_back(source + "/art/ship.svg");
         }},
        {"sprites.txt changed, its time put back",
         [&] {
             write_file(source + "/art/sprites.txt", "ship ship.svg 1\npanel alt.svg 1\nextra red.svg 1\n");
             set_time_back(source + "/art/sprites.txt");
         }},
        {"effects.txt changed, its time put back",
         [&] {
             write_file(source + "/sound/effects.txt", "patch zap\n  layer sine pitch 2\nend\n");
             set_time_back(source + "/sound/effects.txt");
         }},
        {"a song changed, its time put back",
         [&] {
             std::string song = song_source;
             song.replace(song.find("C-4"), 3, "E-4");
             write_file(source + "/music/title.txt", song);
             set_time_back(source + "/music/title.txt");
         }},
        {"a map changed, its time put back",
         [&] {
             write_file(source + "/maps/m1.map", "sprite ground\nX.\n.X\n");
             set_time_back(source + "/maps/m1.map");
         }},
        {"a fragment added with an old time",
         [&] {
             write_file(source + "/gamefile.d/70-more.txt", "# more to come\n");
             set_time_back(source + "/gamefile.d/70-more.txt");
         }},
        {"a fragment taken away", [&] { remove((source + "/gamefile.d/70-more.txt").c_str()); }},
        {"a link inside the folder led to another sheet",
         [&] {
             remove((source + "/art/alt.svg").c_str());
             ASSERT_EQ(symlink("red.svg", (source + "/art/alt.svg").c_str()), 0);
         }},
        {"the folder put back from its backup",
         [&] {
             remove_folder_tree(source);
             ASSERT_EQ(
                 run_shell("cp -a " + quoted(w.path("backup")) + " " + quoted(source), w.folder.path).status,
                 0);
         }},
    };
    std::string last = first;
    int number = 0;
    for (const auto &step : steps) {
        step.change();
        const run_result r = w.make_pack(call);
        ASSERT_EQ(r.status, 0) << step.what << ": " << r.err;
        const std::string fresh_out = w.path("fresh" + std::to_string(++number));
        make_folder(fresh_out);
        const run_result fresh = w.make_pack({source, fresh_out + "/p.pak", "--title", "T"});
        ASSERT_EQ(fresh.status, 0) << step.what << ": " << fresh.err;
        const std::string now = read_file(pack);
        EXPECT_FALSE(read_file(fresh_out + "/p.pak") == last)
            << step.what << ": the change made no other pack";
        EXPECT_TRUE(now == read_file(fresh_out + "/p.pak"))
            << step.what << ": the pack differs from a fresh build's";
        last = now;
    }
    EXPECT_TRUE(last == first) << "the folder put back gives another pack than it gave first";
}

TEST(MakePackKeeps, AWorkFolderWhoseSourceIsALinkToTheAuthorsFolderIsMadeAMirrorLeavingTheFolderAlone) {
    // The work folders of earlier versions of the command read the author's folder through a link
    // WORK/source: the mirror takes its place and never writes through it.
    workshop w("quvane-make-pack-earlier");
    ASSERT_TRUE(w.ready());
    const std::string source = w.path("pack");
    write_pack_folder(source, "#2050e0");
    const std::string pack = w.path("p.pak");
    ASSERT_EQ(w.make_pack({source, pack, "--title", "T"}).status, 0);
    // The one work folder: packs/NAME-X/Y.
    const auto first_in = [](const std::string &folder) {
        const std::string names = folder_listing(folder);
        return folder + "/" + names.substr(0, names.find('\n'));
    };
    const std::string work = first_in(first_in(w.tree + "/packs"));
    ASSERT_TRUE(S_ISDIR(mode_of(work + "/source")));
    remove_folder_tree(work + "/source");
    ASSERT_EQ(symlink(source.c_str(), (work + "/source").c_str()), 0);
    // What the mirror holds no copy of: a file beside the folders it copies, one in art/ whose
    // name begins with '.'.
    write_file(source + "/ASSETS.md", "where the pictures come from\n");
    write_file(source + "/art/.ship.svg~", "an editor's backup\n");
    const std::string art = folder_listing(source + "/art"), top = folder_listing(source);
    write_file(source + "/art/ship.svg", square_svg("#e02020"));

    const run_result r = w.make_pack({source, pack, "--title", "T"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(S_ISDIR(mode_of(work + "/source")));
    EXPECT_EQ(folder_listing(source), top);
    EXPECT_EQ(folder_listing(source + "/art"), art);
    EXPECT_TRUE(read_file(source + "/ASSETS.md") == "where the pictures come from\n");
    std::string load_error;
    EXPECT_EQ(ship_pixel(pack, load_error), 0x00E02020u) << load_error;
}

// The function of the lock a run holds on OUT's folder while it puts a pack there.
struct folder_lock {
    int fd;
    explicit folder_lock(const std::string &folder) : fd(open(folder.c_str(), O_RDONLY | O_DIRECTORY)) {}
    bool take() const { return fd >= 0 && flock(fd, LOCK_EX) == 0; }
    ~folder_lock() {
        if (fd >= 0) close(fd);
    }
};

TEST(MakePackKeeps, ATemporaryFileAKilledRunLeftBesideOutGoesWithTheNextRunButNotOneBeingWritten) {
    workshop w("quvane-make-pack-leftovers");
    ASSERT_TRUE(w.ready());
    const std::string source = w.path("pack");
    write_pack_folder(source, "#2050e0");
    const std::string out = w.path("out");
    make_folder(out);
    const std::string pack = out + "/p.pak";
    ASSERT_EQ(w.make_pack({source, pack, "--title", "T"}).status, 0);
    // What a run killed in its copy leaves (mktemp's ten letters and digits), and what is not
    // such a file of this OUT: another pack's, another pattern, a link, a folder.
    write_file(out + "/.p.pak.Ab3dE6gH9j", "part of a pack");
    write_file(out + "/.q.pak.Ab3dE6gH9j", "another pack's");
    write_file(out + "/.p.pak.short", "no temporary name");
    write_file(out + "/.p.pak.Ab3dE6gH9j.keep", "no temporary name");
    write_file(w.path("victim"), "victim");
    ASSERT_EQ(symlink(w.path("victim").c_str(), (out + "/.p.pak.LinkLink00").c_str()), 0);
    make_folder(out + "/.p.pak.Folder0000");
    const std::string others = ".p.pak.Ab3dE6gH9j.keep\n.p.pak.Folder0000\n.p.pak.LinkLink00\n.p.pak.short\n"
                               ".q.pak.Ab3dE6gH9j\n";
    write_file(source + "/art/ship.svg", square_svg("#e02020"));
    const run_result r = w.make_pack({source, pack, "--title", "T"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(folder_listing(out), others + "p.pak\n");
    EXPECT_TRUE(read_file(w.path("victim")) == "victim");

    // Another run putting its pack into the folder (it holds the folder's lock, its temporary
    // file there): this run waits, and its file stays until it has renamed it.
    const folder_lock writer(out);
    ASSERT_TRUE(writer.take());
    write_file(out + "/.p.pak.Busy012345", "being written");
    write_file(source + "/art/ship.svg", square_svg("#20e020"));
    const started_run run = start_make_pack(w, {source, pack, "--title", "T"}, "waiting");
    ASSERT_TRUE(wait_for_text(run.err, "make-pack: another run is putting a pack into " + out, 60))
        << read_file(run.err);
    EXPECT_TRUE(read_file(out + "/.p.pak.Busy012345") == "being written");
    ASSERT_EQ(rename((out + "/.p.pak.Busy012345").c_str(), (out + "/other.pak").c_str()), 0);
    ASSERT_EQ(flock(writer.fd, LOCK_UN), 0);
    EXPECT_EQ(wait_for_exit(run, 60), 0) << read_file(run.err);
    EXPECT_EQ(folder_listing(out), others + "other.pak\np.pak\n");
    std::string load_error;
    EXPECT_EQ(ship_pixel(pack, load_error), 0x0020E020u) << load_error;
}

TEST(MakePack, AFolderWhoseFragmentsHoldNoGameIsRefusedSayingWhatIsMissing) {
    workshop w("quvane-make-pack-no-game");
    ASSERT_TRUE(w.ready());
    const std::string out = w.path("out");
    make_folder(out);
    const std::string pack = out + "/p.pak";
    write_pack_folder(w.path("good"), "#2050e0");
    ASSERT_EQ(w.make_pack({w.path("good"), pack, "--title", "T"}).status, 0);
    const std::string before = read_file(pack);
    const std::string charset = "no start_charset block (the font every screen is written in)";
    const std::string player = "no start_player block (the player's ship)";
    const std::string level = "no start_level block (a level to play)";
    std::string levelless = game_fragment;
    levelless.erase(levelless.find("start_level"));
    const struct {
        std::string what;
        std::vector<std::pair<std::string, std::string>> fragments; // name, text
        std::string missing;
    } cases[] = {
        {"no fragment", {}, charset + ", " + player + ", " + level},
        {"comments only",
         {{"05-notes.txt", "# start_charset start_player start_level\n"}},
         charset + ", " + player + ", " + level},
        // The game takes the line after a comment word at a line's end as a part of the comment.
        {"the charset's first line taken into a comment",
         {{"05-charset.txt", "#font\nstart_charset\n  run 33 126\n  bitmap charset.png\nend_charset\n"},
          {"40-game.txt", game_fragment}},
         charset},
        {"no level",
         {{"05-charset.txt", "start_charset\n  run 33 126\n  bitmap charset.png\nend_charset\n"},
          {"40-game.txt", levelless}},
         level},
    };
    int number = 0;
    for (const auto &c : cases) {
        const std::string source = w.path("pack" + std::to_string(++number));
        write_pack_folder(source, "#2050e0");
        remove((source + "/gamefile.d/05-charset.txt").c_str());
        remove((source + "/gamefile.d/40-game.txt").c_str());
        for (const auto &fragment : c.fragments)
            write_file(source + "/gamefile.d/" + fragment.first, fragment.second);
        const run_result r = w.make_pack({source, pack, "--title", "T"});
        EXPECT_EQ(r.status, 1) << c.what << ": " << r.out << r.err;
        EXPECT_NE(r.err.find("make-pack: " + source +
                             "/gamefile.d: the fragments hold no game the game can show: " + c.missing +
                             "\n"),
                  std::string::npos)
            << c.what << " gave " << r.err;
        EXPECT_EQ(r.out.find("make-pack: wrote"), std::string::npos) << c.what;
        EXPECT_TRUE(read_file(pack) == before) << c.what << ": OUT changed";
    }
}

TEST(MakePack, AnOutFolderOrBuildTreeItsUserCanNotWriteIsRefusedBeforeAnythingIsBuilt) {
    workshop w("quvane-make-pack-unwritable");
    ASSERT_TRUE(w.ready());
    ASSERT_EQ(chmod(w.folder.path.c_str(), 0755), 0);
    const std::string source = w.path("pack");
    write_pack_folder(source, "#2050e0");
    const std::string out = w.path("out");
    make_folder(out);
    write_file(out + "/p.pak", "the pack an author had");
    give_to_user_without_root(w.folder.path);
    w.runner = bounded_run(60) + as_user_without_root();
    const struct {
        std::string folder; // made read-only
        std::string message;
    } cases[] = {
        {out, "make-pack: " + out + ": the folder of the pack can not be written"},
        {w.tree, "make-pack: --tree " + w.tree + ": the build tree can not be written (Permission denied)"},
    };
    for (const auto &c : cases) {
        ASSERT_EQ(chmod(c.folder.c_str(), 0555), 0);
        const run_result r = w.make_pack({source, out + "/p.pak", "--title", "T"});
        EXPECT_EQ(r.status, 2) << c.folder << ": " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.folder << " gave " << r.err;
        EXPECT_EQ(folder_listing(w.tree), "bin\n") << c.folder << ": the build ran";
        EXPECT_EQ(folder_listing(out), "p.pak\n") << c.folder;
        EXPECT_TRUE(read_file(out + "/p.pak") == "the pack an author had") << c.folder;
        ASSERT_EQ(chmod(c.folder.c_str(), 0755), 0);
    }
}

// A drawing of 16 x 16 pixels holding `body`.
std::string drawing_of(const std::string &body) {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
           "width=\"16\" "
           "height=\"16\">" +
           body + "</svg>\n";
}

// A picture of one colour, its part x (a use of another drawing names it) all of it.
std::string picture(const std::string &colour) {
    return drawing_of("<g id=\"x\"><rect width=\"16\" height=\"16\" fill=\"" + colour + "\"/></g>");
}

// A terrain style whose terrain A is the picture `href` names, 128 pixels a side.
std::string style_showing(const std::string &href) {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\">\n<defs>\n<g id=\"terrainA\"><image href=\"" + href +
           "\" width=\"128\" height=\"128\" preserveAspectRatio=\"none\"/></g>\n<g id=\"terrainB\"/><g "
           "id=\"varyA1\"/>"
           "<g id=\"varyA2\"/><g id=\"varyA3\"/><g id=\"varyB1\"/><g id=\"varyB2\"/><g "
           "id=\"varyB3\"/>\n</defs>\n"
           "</svg>\n";
}

TEST(MakePackKeeps, APictureADrawingNamesIsDrawnAgainWhenItChangesHoweverItIsNamed) {
    // Each sprite shows art/part.svg named in another way. Once only href="NAME.svg" was found (by
    // a pattern over the drawing) and the others kept their old picture; a terrain style's
    // picture was drawn as nothing, since the sheet was rendered in the work tree.
    workshop w("quvane-make-pack-pictures");
    ASSERT_TRUE(w.ready());
    const std::string source = w.path("pack");
    write_pack_folder(source, "#2050e0");
    const struct {
        const char *name, *file;
        std::string text;
    } sprites[] = {
        {"single_quotes", "single_quotes.svg",
         drawing_of("<image href='part.svg' width='16' height='16' preserveAspectRatio='none'/>")},
        {"blanks", "blanks.svg",
         drawing_of(
             "<image\n  href = \"part.svg\" width=\"16\" height=\"16\" preserveAspectRatio=\"none\"/>")},
        {"xlink", "xlink.svg",
         drawing_of(
             "<image xlink:href=\"part.svg\" width=\"16\" height=\"16\" preserveAspectRatio=\"none\"/>")},
        // A part of a drawing that shows a part of part.svg.
        {"through_another", "through_another.svg", drawing_of("<use href=\"middle.svg#m\"/>")},
        {"ground", "ground.tiles.svg", style_showing("part.svg")},
    };
    std::string manifest = read_file(source + "/art/sprites.txt");
    for (const auto &s : sprites) {
        write_file(source + "/art/" + s.file, s.text);
        manifest += std::string(s.name) + " " + s.file + (std::string(s.name) == "ground" ? " 70\n" : " 1\n");
    }
    write_file(source + "/art/sprites.txt", manifest);
    write_file(source + "/art/middle.svg", drawing_of("<g id=\"m\"><use href=\"part.svg#x\"/></g>"));
    make_folder(w.path("out"));
    const std::string pack = w.path("out/p.pak");
    const std::vector<std::string> call = {source, pack, "--title", "T"};

    // After each change: every sprite shows the colour, and the pack is a fresh build's, byte for
    // byte.
    auto expect_pictures = [&](const std::string &step, uint32_t colour,
                               const std::vector<std::string> &showing) {
        const run_result made = w.make_pack(call);
        ASSERT_EQ(made.status, 0) << step << ": " << made.err;
        for (const std::string &name : showing) {
            std::string load_error;
            EXPECT_EQ(middle_pixel(pack, name, load_error), colour)
                << step << ": " << name << " " << load_error;
        }
        const std::string fresh = w.path("fresh-" + std::to_string(colour) + ".pak");
        ASSERT_EQ(w.make_pack({source, fresh, "--title", "T"}).status, 0) << step;
        EXPECT_TRUE(read_file(pack) == read_file(fresh)) << step << ": the pack differs from a fresh build's";
    };
    const std::vector<std::string> all = {"single_quotes", "blanks", "xlink", "through_another", "ground"};
    write_file(source + "/art/part.svg", picture("#ff0000"));
    expect_pictures("the first build", 0x00FF0000u, all);
    write_file(source + "/art/part.svg", picture("#00ff00"));
    expect_pictures("part.svg changed", 0x0000FF00u, all);
    // The xlink drawing and the terrain style name another picture.
    auto name_in_drawings = [&](const std::string &file) {
        write_file(source + "/art/xlink.svg",
                   drawing_of("<image xlink:href=\"" + file +
                              "\" width=\"16\" height=\"16\" preserveAspectRatio=\"none\"/>"));
        write_file(source + "/art/ground.tiles.svg", style_showing(file));
    };
    // A drawing that names another file now: the rule follows at once.
    write_file(source + "/art/other.svg", picture("#0000ff"));
    name_in_drawings("other.svg");
    expect_pictures("the drawings name other.svg", 0x000000FFu, {"xlink", "ground"});
    write_file(source + "/art/other.svg", picture("#ffff00"));
    expect_pictures("other.svg changed", 0x00FFFF00u, {"xlink", "ground"});
    // Back to part.svg, and other.svg taken away: the last build's dependencies still name it, and
    // the next must not look for it.
    name_in_drawings("part.svg");
    expect_pictures("the drawings name part.svg again", 0x0000FF00u, {"xlink", "ground"});
    remove((source + "/art/other.svg").c_str());
    expect_pictures("other.svg taken away", 0x0000FF00u, all);
}

TEST(MakePackKeeps, ADrawingOrAMapTheGameCanNotTakeStopsTheBuildAtTheAuthorsLine) {
    workshop w("quvane-make-pack-bounds");
    ASSERT_TRUE(w.ready());
    const std::string source = w.path("pack");
    write_pack_folder(source, "#2050e0");
    const std::string manifest = read_file(source + "/art/sprites.txt");
    make_folder(w.path("out"));
    const std::string pack = w.path("out/p.pak");
    const std::vector<std::string> call = {source, pack, "--title", "T"};
    ASSERT_EQ(w.make_pack(call).status, 0);
    const std::string before = read_file(pack);
    std::string many_rows;
    for (int k = 0; k < 37451; ++k) many_rows += "........\n";
    std::string landmarks;
    for (const char *name : {"a", "b", "c"})
        landmarks += "<g id=\"landmark-" + std::string(name) + "\" data-tiles=\"8x8\" data-terrain=\"A\"/>\n";
    const std::string style = style_showing("part.svg");
    // Each a file of the folder (art/NAME, maps/NAME or gamefile.d/NAME) and a line of the manifest.
    const struct {
        const char *name, *file;
        std::string text, manifest_line, message;
    } cases[] = {
        // Once rsvg-convert spent some 100 s before the work tree's sheet was refused.
        {"a small drawing of 32000 x 32000", "art/big.svg",
         "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"32000\" height=\"32000\"/>\n", "big big.svg 1\n",
         "/art/big.svg:1: a phase of 32000 x 32000 pixels is more than the game loads as one image"},
        // Once named the work tree's sheet.png.
        {"a width no phase count divides", "art/smoke.svg",
         "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10cm\" height=\"1cm\"/>\n", "smoke smoke.svg 5\n",
         "/art/sprites.txt:4: the sheet is 378 pixels wide: not 5 equal phases"},
        // Once rsvg-convert stopped at its width limit, naming no file.
        {"a tile set of 262 tiles", "art/ground.tiles.svg",
         style.substr(0, style.find("</defs>")) + landmarks + "</defs>\n</svg>\n",
         "ground ground.tiles.svg 262\n",
         "/art/ground.tiles.svg:7: landmark c takes the tile set past 255 tiles"},
        // Once drawn as nothing.
        {"a picture a style names that is not there", "art/ground.tiles.svg", style,
         "ground ground.tiles.svg 70\n", "/art/ground.tiles.svg:3: names part.svg: "},
        // Once built in seconds, and the game took minutes to start.
        {"a map past the tiles the game loads in seconds", "maps/m1.map", "sprite ground\n" + many_rows,
         "ground ground.tiles.svg 70\n", "/maps/m1.map:37452: the map passes 262144 tiles"},
        // Once taken in, though the game reads it as a part of a comment.
        {"an include a comment swallows", "gamefile.d/60-tiles.txt",
         "start_level\n  #\n  #include-tiles m1\nend_level\n", "ground ground.tiles.svg 70\n",
         "/gamefile.d/60-tiles.txt:3: the game reads this #include-tiles as a part of the comment"},
    };
    for (const auto &c : cases) {
        // The style, its picture and a map of the tile set beside what the case changes.
        make_folder(source + "/maps");
        write_file(source + "/art/ground.tiles.svg", style);
        write_file(source + "/art/part.svg", picture("#ff0000"));
        write_file(source + "/maps/m1.map", "sprite ground\nXX\nXX\n");
        write_file(source + "/art/sprites.txt", manifest + c.manifest_line);
        if (std::string(c.name) == "a picture a style names that is not there")
            remove((source + "/art/part.svg").c_str());
        write_file(source + "/" + c.file, c.text);
        const run_result r = w.make_pack(call);
        EXPECT_EQ(r.status, 1) << c.name << ": " << r.err;
        EXPECT_NE(r.err.find(source + c.message), std::string::npos) << c.name << " gave " << r.err;
        EXPECT_EQ(r.out.find("make-pack: wrote"), std::string::npos) << c.name;
        EXPECT_TRUE(read_file(pack) == before) << c.name << ": the failed build changed " << pack;
        remove((source + "/" + c.file).c_str());
        remove_folder_tree(source + "/maps");
        remove((source + "/gamefile.d/60-tiles.txt").c_str());
    }
}

} // namespace
