// scripts/make-pack.sh on a copy of data/demo, built whole: the unchanged copy with the demo's
// title and seed is demo.pak byte for byte; one wrong phase count fails the build with
// contentgen's message and leaves the pack an author had byte for byte; mended, the command makes
// that one sprite again and the demo pack once more.
#include "tests/tools/make_pack_fixture.h"

namespace {

using namespace make_pack_test;

// The line "player_ship player_ship.svg 11" of a copy of data/demo with another phase count.
void set_player_ship_phases(const std::string &folder, const std::string &from, const std::string &to) {
    const std::string manifest = folder + "/art/sprites.txt";
    std::string text = read_file(manifest);
    const size_t line = text.find("\nplayer_ship ");
    ASSERT_NE(line, std::string::npos);
    const size_t end = text.find('\n', line + 1);
    const size_t count = text.rfind(from, end);
    ASSERT_TRUE(count != std::string::npos && count > line && count + from.size() == end);
    text.replace(count, from.size(), to);
    write_file(manifest, text);
}

TEST(MakePackKeeps, ADemoCopyBuiltThenBrokenByOnePhaseCountKeepsTheFirstPackByteForByte) {
    workshop w("quvane-make-pack-demo");
    ASSERT_TRUE(w.ready());
    const std::string copy = w.path("mine");
    ASSERT_EQ(
        run_shell("cp -r " + quoted(source_dir + "/data/demo") + " " + quoted(copy), w.folder.path).status,
        0);
    const std::string out = w.path("dist");
    make_folder(out);
    const std::string pack = out + "/mine.pak";
    const std::vector<std::string> call = {copy, pack, "--title", "Brennic Demo Sector", "--seed", "4102"};
    const std::string demo = read_file(std::string(QUVANE_DIST_DIR) + "/demo.pak");
    ASSERT_FALSE(demo.empty());

    // An unchanged copy with the demo's title and seed is the demo pack.
    const run_result made = w.make_pack(call);
    ASSERT_EQ(made.status, 0) << made.err;
    const std::string first = read_file(pack);
    EXPECT_TRUE(first == demo) << "the pack of an unchanged copy differs from demo.pak";

    // One wrong phase count: contentgen's message, status 1, the first pack as it was.
    set_player_ship_phases(copy, "11", "12");
    const run_result broken = w.make_pack(call);
    EXPECT_EQ(broken.status, 1) << broken.err;
    EXPECT_NE(broken.err.find(copy + "/art/sprites.txt:7: the sheet is 704 pixels wide: not 12 equal phases"),
              std::string::npos)
        << broken.err;
    EXPECT_NE(broken.err.find("make-pack: building " + pack + " failed"), std::string::npos) << broken.err;
    EXPECT_EQ(broken.out.find("make-pack: wrote"), std::string::npos) << broken.out;
    EXPECT_TRUE(read_file(pack) == first) << "the failed build changed " << pack;
    EXPECT_EQ(folder_listing(out), "mine.pak\n");

    // Mended, the command makes that sprite again and nothing else: the demo pack once more.
    set_player_ship_phases(copy, "12", "11");
    const run_result mended = w.make_pack(call);
    ASSERT_EQ(mended.status, 0) << mended.err;
    EXPECT_TRUE(read_file(pack) == demo) << "the mended copy's pack differs from demo.pak";
    EXPECT_NE(mended.out.find("Rendering sprite player_ship"), std::string::npos) << mended.out;
    EXPECT_EQ(mended.out.find("Rendering sprite", mended.out.find("Rendering sprite") + 1), std::string::npos)
        << mended.out;
}

} // namespace
