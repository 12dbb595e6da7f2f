// The pack set: base.pak's descriptor, the scan of game packs, the progress counters, the pack
// choice actions and the two screens drawn into a real software frame.
#include "game/pack_set.h"

#include "core/error_text.h"
#include "game/charset.h"
#include "game/game.h"
#include "game/sprite.h"
#include "render/software_screen.h"
#include "tests/game/pack_fixtures.h"
#include "tests/support/platform_stub.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Holds the message pointer that a load or scan fills through &error.text and releases it when the
// test ends, even on an early ASSERT return. str() turns null into an empty string, so "no
// message" compares equal to "". Pass it by reference, since a copy would release the same pointer
// twice.
struct error_text {
    char *text = nullptr;
    ~error_text() { free_error(&text); }
    std::string str() const { return text ? text : ""; }
};

const uint32_t logo_colour = 0x00336699;

// Writes the descriptor as a pack, with font.img and logo.img unless with_images is false. A
// failed write is reported with EXPECT because ASSERT cannot be used in a function that returns a
// value.
std::string base_pack(const std::string &name, const std::string &descriptor, bool with_images = true) {
    const std::string path = temp_path(name);
    std::vector<pack_member> members = {member("descriptor.txt", descriptor)};
    if (with_images) {
        members.push_back(member("font.img", capitals_sheet()));
        members.push_back(member("logo.img", solid_image(10, 6, logo_colour)));
    }
    EXPECT_TRUE(make_pack(path, members));
    return path;
}

// The comment line in the middle names missing.img, a member base_pack never writes. If the words
// after # were taken as commands the load would fail, so loading this text also checks that
// comments are skipped.
std::string good_descriptor() {
    return std::string("# the loader's own font and logo\nstart_base_data\n") + charset_block() +
           "# loader_logo missing.img\nloader_logo logo.img\nend_base_data\n";
}

TEST(PackSetBase, LoadsCharsetAndLogo) {
    game g;
    error_text error;
    // The words ahead of start_base_data have to be skipped for this load to succeed.
    const std::string path = base_pack("base.pak", "words before the block " + good_descriptor());
    ASSERT_EQ(g.pack_set.load_base_pack(g, path.c_str(), &error.text), 1) << error.str();
    EXPECT_EQ(error.str(), "");
    EXPECT_EQ(g.pack_set.loader_charset->height(), glyph_h);
    EXPECT_EQ(g.pack_set.loader_charset->text_width("AB"), 2 * (glyph_w - 2 + 2));
    const bitmap *logo = sprite_phase(g.pack_set.loader_logo, 0);
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(logo->width, 10);
    EXPECT_EQ(logo->height, 6);
    EXPECT_EQ(g.pack_set.loader_logo->phase_count, 1);
}

// The width of 30 with a phase_count of 1 tells replacement from adding: an appended picture would
// leave phase 0 at 10. The descriptor has no charset block either, and the load must still return
// 1.
TEST(PackSetBase, LaterLogoReplacesTheEarlier) {
    game g;
    error_text error;
    const std::string path = temp_path("two-logos.pak");
    ASSERT_TRUE(make_pack(
        path,
        {member("descriptor.txt", "start_base_data loader_logo logo.img loader_logo wide.img end_base_data"),
         member("logo.img", solid_image(10, 6, logo_colour)),
         member("wide.img", solid_image(30, 2, logo_colour))}));
    ASSERT_EQ(g.pack_set.load_base_pack(g, path.c_str(), &error.text), 1) << error.str();
    EXPECT_EQ(g.pack_set.loader_logo->phase_count, 1);
    EXPECT_EQ(sprite_phase(g.pack_set.loader_logo, 0)->width, 30);
    // Loading the base pack again replaces everything it gave.
    const std::string other = base_pack("again.pak", good_descriptor());
    ASSERT_EQ(g.pack_set.load_base_pack(g, other.c_str(), &error.text), 1) << error.str();
    EXPECT_EQ(sprite_phase(g.pack_set.loader_logo, 0)->width, 10);
    EXPECT_EQ(g.pack_set.loader_charset->height(), glyph_h);
}

TEST(PackSetBase, ScaleAppliesToTheCharsetNotTheLogo) {
    game g;
    g.scale = 0.5;
    error_text error;
    const std::string path = base_pack("base-half.pak", good_descriptor());
    ASSERT_EQ(g.pack_set.load_base_pack(g, path.c_str(), &error.text), 1) << error.str();
    EXPECT_EQ(g.pack_set.loader_charset->height(), 2);
    EXPECT_EQ(sprite_phase(g.pack_set.loader_logo, 0)->width, 10);
}

TEST(PackSetBase, Failures) {
    const std::string missing = temp_path("missing-base.pak");
    const std::string no_descriptor = temp_path("no-descriptor.pak");
    // Both block words are present but in other.txt, so the load has to fail on the member's name.
    ASSERT_TRUE(make_pack(no_descriptor, {member("other.txt", "start_base_data end_base_data")}));
    const std::string no_start = base_pack("no-start.pak", "loader_logo logo.img end_base_data\n");
    const std::string no_end = base_pack("no-end.pak", "start_base_data loader_logo logo.img\n");
    // No bitmap follows run 65 90, so the charset itself fails. The pictures are left out since
    // the descriptor names none.
    const std::string bad_charset = base_pack(
        "bad-charset.pak", "start_base_data start_charset run 65 90 end_charset end_base_data", false);
    const std::string bad_logo =
        base_pack("bad-logo.pak", "start_base_data loader_logo nothing.img end_base_data");
    // Each row gives the whole message, line ends included. The charset and logo messages have two
    // lines, the inner cause first, so the order in which the text is built up is checked too.
    const struct {
        std::string path;
        std::string message;
    } cases[] = {
        {missing, "Can not open basic packfile " + missing + "\n"},
        {no_descriptor, "Can not open descriptor from basic packfile " + no_descriptor + "\n"},
        {no_start, "No start_base_data in descriptor of basic packfile " + no_start + "\n"},
        {no_end, "Descriptor of basic packfile " + no_end + " ends before end_base_data\n"},
        {bad_charset, "Charset load failed.\nCould not load character set from base pak file.\n"},
        {bad_logo,
         "Can not open file nothing.img from .pak file.\nCould not load loader logo from base pak file.\n"},
    };
    for (const auto &c : cases) {
        game g;
        error_text error;
        EXPECT_EQ(g.pack_set.load_base_pack(g, c.path.c_str(), &error.text), 0) << c.path;
        EXPECT_EQ(error.str(), c.message);
    }
}

// Random descriptors from the grammar's own words: every one ends (at end_base_data or at the
// member's end), and a failure always says why.
TEST(PackSetBase, RandomDescriptorsEndWithAResult) {
    const char *const words[] = {
        "start_base_data", "end_base_data", "start_charset", "end_charset", "run", "65", "90", "bitmap",
        "font.img",        "loader_logo",   "logo.img",      "missing.img", "#",   "\n", "-3"};
    unsigned state = 99;
    // A linear congruential step. The unsigned product wraps, which is defined, and the comma
    // returns bits 16 to 30, a number from 0 to 32767; the lowest bits of such a generator repeat
    // after short periods.
    auto next = [&] { return state = state * 1103515245u + 12345u, (state >> 16) & 0x7FFF; };
    int loaded = 0;
    for (int round = 0; round < 150; ++round) {
        // Two rounds in three open the block and every fourth closes it, around 0 to 24 random
        // words. Round 4 gets both ends, round 12 the end without the start, and round 1 closes
        // only if a random word does so.
        std::string text = (round % 3) ? "start_base_data " : "";
        for (unsigned n = next() % 25; n > 0; --n) text += std::string(words[next() % 15]) + " ";
        if (round % 4 == 0) text += "end_base_data";
        const std::string path = base_pack("random-base.pak", text);
        game g;
        error_text error;
        const int result = g.pack_set.load_base_pack(g, path.c_str(), &error.text);
        // Checks both directions at once: a failure without a message and a success with one are
        // equally wrong.
        EXPECT_EQ(result == 0, !error.str().empty()) << text;
        loaded += result;
    }
    EXPECT_GT(loaded, 0); // the rounds also reach the successful end
}

// Candidate packs for the scan, by file name.
std::string game_pack(const std::string &name, const std::vector<unsigned char> &desc,
                      const std::string &gamefile = "start_game_data end_game_data") {
    const std::string path = temp_path(name);
    EXPECT_TRUE(make_pack(path, {member("gamefile.txt", gamefile), member("description.txt", desc)}));
    return path;
}

// Turns the paths into the null-ended char * list that scan_packs takes. The pointers reach into
// the caller's strings, so the list is good only for the length of this call.
int scan(pack_set &set, const std::vector<std::string> &paths, error_text &error) {
    std::vector<char *> list;
    for (const std::string &p : paths) list.push_back(const_cast<char *>(p.c_str()));
    list.push_back(nullptr);
    return set.scan_packs(list.data(), "QUVANE", &error.text);
}

TEST(PackSetScan, KeepsPacksOfThisGameInListOrder) {
    // Ids are compared with letter case, so "quvane" is passed over like "OTHERGAME". Neither is
    // an error, and the two packs that are kept close up to indices 0 and 1.
    const std::string a = game_pack("a.pak", description("QUVANE", "First Game"));
    const std::string other = game_pack("other.pak", description("OTHERGAME", "Not Ours"));
    const std::string lower = game_pack("lower.pak", description("quvane", "Wrong Case"));
    const std::string b = game_pack("b.pak", description("QUVANE", "Second Game"));
    pack_set set;
    error_text error;
    ASSERT_EQ(scan(set, {a, other, lower, b}, error), 1);
    EXPECT_EQ(error.str(), "");
    ASSERT_EQ(set.count, 2);
    EXPECT_STREQ(set.titles[0], "First Game");
    EXPECT_STREQ(set.titles[1], "Second Game");
    EXPECT_EQ(set.file_names[0], a);
    EXPECT_EQ(set.file_names[1], b);
    EXPECT_EQ(set.selected, 0);
    EXPECT_EQ(set.total_bytes, 0); // several packs: counters wait for the choice
}

TEST(PackSetScan, DamagedDescriptionsNeverRunPastTheirFields) {
    // An id that fills its field with no zero byte, a title of 64 letters with none either.
    std::vector<unsigned char> unterminated(80, 'Q');
    std::vector<unsigned char> long_title = description("QUVANE", "");
    // The title field is bytes 16 to 79 of the 80, and this fills it to the last byte, leaving no
    // room for a terminator.
    for (int i = 16; i < 80; ++i) long_title[i] = static_cast<unsigned char>('a' + i % 26);
    std::vector<unsigned char> short_desc = description("QUVANE", "Short");
    short_desc.resize(79);
    const std::string p1 = game_pack("unterminated.pak", unterminated);
    const std::string p2 = game_pack("long-title.pak", long_title);
    const std::string p3 = game_pack("short.pak", short_desc);
    pack_set set;
    error_text error;
    ASSERT_EQ(scan(set, {p1, p2, p3}, error), 1);
    ASSERT_EQ(set.count, 1);
    EXPECT_EQ(set.file_names[0], p2);
    // The 64th letter is given up so that the title can end with a zero byte.
    EXPECT_EQ(std::string(set.titles[0]).size(), 63u);
    EXPECT_EQ(std::string(set.titles[0]), std::string(reinterpret_cast<char *>(&long_title[16]), 63));
}

TEST(PackSetScan, Failures) {
    const std::string good = game_pack("good.pak", description("QUVANE", "Good"));
    const std::string foreign = game_pack("foreign.pak", description("ELSEWHERE", "Foreign"));
    const std::string no_desc = temp_path("no-desc.pak");
    ASSERT_TRUE(make_pack(no_desc, {member("gamefile.txt", "start_game_data end_game_data")}));
    const std::string missing = temp_path("gone.pak");
    const std::string not_a_pack = temp_path("text.pak");
    write_file(not_a_pack, "this is not an archive");
    const struct {
        std::vector<std::string> paths;
        std::string message;
    } cases[] = {
        {{good, no_desc}, "Can not open descriptor from packfile " + no_desc + "\n"},
        {{missing, good}, "Can not open packfile " + missing + "\n"},
        {{good, not_a_pack}, "Can not open packfile " + not_a_pack + "\n"},
        {{foreign}, "No valid pack files found.\n"},
        {{}, "No valid pack files found.\n"},
    };
    for (const auto &c : cases) {
        pack_set set;
        error_text error;
        EXPECT_EQ(scan(set, c.paths, error), 0);
        EXPECT_EQ(error.str(), c.message);
    }
}

TEST(PackSetScan, OnePackSetsTheProgressCountersAndRescanReplaces) {
    // This text is 44 bytes. With its header the member takes 64, the expected loaded_bytes; the
    // 80-byte description and its header add 100, for a total of 164.
    const std::string gamefile = "start_game_data # nothing yet\nend_game_data\n";
    const std::string only = game_pack("only.pak", description("QUVANE", "Only"), gamefile);
    pack_set set;
    error_text error;
    ASSERT_EQ(scan(set, {only}, error), 1);
    // Stored sizes include each member's 20-byte seed header.
    EXPECT_EQ(set.total_bytes, int64_t(gamefile.size() + 20 + 80 + 20));
    EXPECT_EQ(set.loaded_bytes, int(gamefile.size() + 20));
    const std::string two = game_pack("two.pak", description("QUVANE", "Two"));
    // The same set is scanned again. A count of 2 and not 3 shows that the earlier list was
    // dropped.
    ASSERT_EQ(scan(set, {two, only}, error), 1);
    EXPECT_EQ(set.count, 2);
    EXPECT_STREQ(set.titles[0], "Two");
}

TEST(PackSetScan, OpenGamePackOfAVanishedPack) {
    const std::string path = temp_path("vanishing.pak");
    ASSERT_TRUE(make_pack(path, {member("description.txt", description("QUVANE", "Soon gone"))}));
    pack_set set;
    error_text error;
    ASSERT_EQ(scan(set, {path}, error), 1);
    EXPECT_EQ(set.loaded_bytes, -1); // no gamefile.txt
    // The scan has already opened this single pack. Opening it again once the file is gone must
    // bring total_bytes to 0, the value that makes the loading screen leave out the bar.
    std::remove(path.c_str());
    set.open_game_pack();
    EXPECT_EQ(set.total_bytes, 0);
    EXPECT_EQ(set.loaded_bytes, -1);
}

TEST(PackSetChoice, ActionsOnlyInThePackChoice) {
    const std::string a = game_pack("c1.pak", description("QUVANE", "One"));
    const std::string b = game_pack("c2.pak", description("QUVANE", "Two"));
    game g;
    error_text error;
    ASSERT_EQ(scan(g.pack_set, {a, b}, error), 1);
    g.transition.start(mode_pack_choice);
    g.pack_set.previous(g);
    EXPECT_EQ(g.pack_set.selected, 0); // no wrap at the top
    g.pack_set.next(g);
    g.pack_set.next(g);
    EXPECT_EQ(g.pack_set.selected, 1); // nor at the bottom
    // With two packs the scan left total_bytes at 0. choose opens the selected one, giving
    // loaded_bytes 49 (29 bytes of text and the 20-byte header), and starts the fade-out.
    g.pack_set.choose(g);
    EXPECT_EQ(g.transition.fade_state, fading_out);
    EXPECT_EQ(g.transition.next_mode(), mode_pack_choice);
    EXPECT_EQ(g.pack_set.loaded_bytes, int(std::string("start_game_data end_game_data").size() + 20));

    game menu;
    ASSERT_EQ(scan(menu.pack_set, {a, b}, error), 1);
    menu.transition.start(mode_menu);
    // Set by hand to a known value, so that a choose acting outside the pack choice would show as
    // fading_out.
    menu.transition.fade_state = fade_steady;
    menu.pack_set.next(menu);
    menu.pack_set.choose(menu);
    EXPECT_EQ(menu.pack_set.selected, 0);
    EXPECT_EQ(menu.transition.fade_state, fade_steady);
}

TEST(PackSetDraw, ProgressWidth) {
    // The width is loaded * inner / total rounded down: 50 of 100 in 7 pixels is 3.5, so 3. A
    // negative loaded or a total of 0 or less gives 0. The result is not held to the inner width,
    // as 300 of 100 shows. In the last row the plain product would pass 64 bits, and the answer
    // stops at INT32_MAX.
    const struct {
        int64_t loaded, total;
        int inner, width;
    } cases[] = {
        {100, 100, 8, 8}, {50, 100, 8, 4},
        {50, 100, 7, 3},  {0, 100, 8, 0},
        {-1, 100, 8, 0},  {10, 0, 8, 0},
        {10, -5, 8, 0},   {300, 100, 8, 24},
        {1, 3, 9, 3},     {INT64_MAX / 2, 1, 8, INT32_MAX},
    };
    for (const auto &c : cases)
        EXPECT_EQ(pack_set::progress_width(c.loaded, c.total, c.inner), c.width)
            << c.loaded << "/" << c.total;
}

// A game whose software screen owns a W x H frame, with the loader loaded from base.pak.
struct drawing_game {
    game g;
    drawing_game(int w, int h) {
        g.delete_screen();
        software_screen *s = new software_screen;
        s->init(w, h);
        g.current_screen = s;
        for (int i = 0; i < w * h; ++i) s->frame.pixels[i] = 0x12345678; // stale content
        error_text error;
        const std::string path = base_pack("draw-base.pak", good_descriptor());
        EXPECT_EQ(g.pack_set.load_base_pack(g, path.c_str(), &error.text), 1) << error.str();
    }
    uint32_t at(int x, int y) const {
        const bitmap &f = g.current_screen->frame;
        return f.pixels[size_t(y) * f.width + x] & 0xFFFFFF;
    }
};

TEST(PackSetDraw, LoadingScreenLogoAndBar) {
    drawing_game d(60, 44);
    d.g.transition.start(mode_loading);
    d.g.pack_set.total_bytes = 100;
    d.g.pack_set.loaded_bytes = 50;
    d.g.pack_set.draw(d.g);
    // Logo 10 x 6 centred: x = 25, y = 19; the bar 10 rows below the row under it, 25.
    EXPECT_EQ(d.at(0, 0), 0u);
    EXPECT_EQ(d.at(25, 19), logo_colour);
    EXPECT_EQ(d.at(34, 24), logo_colour);
    EXPECT_EQ(d.at(24, 19), 0u);
    // This is 25, so the bar covers rows 35 to 42. It is as wide as the logo, x 25 to 34, with a
    // one-pixel frame around the strip at x 26 to 33.
    const int b = (44 + 6) >> 1;
    EXPECT_EQ(d.at(25, b + 10), 0xC0C0C0u); // light frame
    EXPECT_EQ(d.at(34, b + 17), 0xC0C0C0u);
    // Inner strip of 8 pixels: half loaded lights 4.
    for (int x = 26; x < 34; ++x) EXPECT_EQ(d.at(x, b + 11), x < 30 ? 0xC0C0C0u : 0x404040u) << x;

    d.g.pack_set.loaded_bytes = 100;
    d.g.pack_set.draw(d.g);
    for (int x = 26; x < 34; ++x) EXPECT_EQ(d.at(x, b + 13), 0xC0C0C0u) << x;

    // Packs past 2 GiB: 3 GiB of 4 GiB read lights 6 of the 8 pixels.
    d.g.pack_set.total_bytes = int64_t(4) << 30;
    // The cast comes before the shift because 3 << 30 does not fit a 32-bit int.
    d.g.pack_set.loaded_bytes = int64_t(3) << 30;
    d.g.pack_set.draw(d.g);
    for (int x = 26; x < 34; ++x) EXPECT_EQ(d.at(x, b + 11), x < 32 ? 0xC0C0C0u : 0x404040u) << x;
    d.g.pack_set.total_bytes = 100;

    // No total: the logo alone, no bar at all.
    d.g.pack_set.total_bytes = 0;
    // The frame still holds the bar from the previous draw, so the empty rows show that each draw
    // clears the frame first.
    d.g.pack_set.draw(d.g);
    EXPECT_EQ(d.at(25, 19), logo_colour);
    for (int y = b; y < 44; ++y)
        for (int x = 0; x < 60; ++x) ASSERT_EQ(d.at(x, y), 0u) << x << "," << y;
}

TEST(PackSetDraw, PackChoiceHighlightsTheSelectedTitle) {
    drawing_game d(120, 60);
    const std::string a = game_pack("d1.pak", description("QUVANE", "AB"));
    const std::string b = game_pack("d2.pak", description("QUVANE", "CD"));
    error_text error;
    ASSERT_EQ(scan(d.g.pack_set, {a, b}, error), 1);
    d.g.transition.start(mode_pack_choice);
    d.g.pack_set.selected = 1;
    d.g.pack_set.draw(d.g);
    // Titles start at x 40, y 40, one every h + 6 rows. The box leaves two pixels around the text,
    // the outer light and the inner dark, so it spans x 38 to 38 + w + 3 and y top - 2 to top + h
    // + 1.
    const int h = glyph_h, step = h + 6, w = d.g.pack_set.loader_charset->text_width("CD");
    const int top = 40 + step; // the second title
    EXPECT_EQ(d.at(38, top - 2), 0xC0C0C0u);
    EXPECT_EQ(d.at(38 + w + 3, top + h + 1), 0xC0C0C0u);
    EXPECT_EQ(d.at(39, top - 1), 0x404040u);
    EXPECT_EQ(d.at(40, top), 0xFFFFFFu);               // ink of "C"
    EXPECT_EQ(d.at(40 + glyph_w - 1, top), 0x404040u); // its transparent column shows the box
    EXPECT_EQ(d.at(40, 40), 0xFFFFFFu);                // "A", not highlighted
    // A box around the first title would cover this pixel, so black shows that it has none.
    EXPECT_EQ(d.at(39, 39), 0u);
    EXPECT_EQ(d.at(38 + w + 4, top), 0u); // right of the box
}

TEST(PackSetDraw, OtherModesOnlyClear) {
    drawing_game d(30, 20);
    d.g.transition.start(mode_menu);
    // The constructor filled the frame with stale pixels, so black everywhere shows that draw
    // cleared it and added nothing in menu mode.
    d.g.pack_set.draw(d.g);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x) ASSERT_EQ(d.at(x, y), 0u);
}

} // namespace
