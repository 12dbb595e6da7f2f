// Sprite and animation blocks read from pack text, and the animation player.
#include "game/animation.h"
#include "game/sprite.h"
#include "tests/fuzz/image_members.h"
#include "tests/game/content_pack.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using images = std::vector<std::pair<std::string, std::vector<uint8_t>>>;

// The members share one 4 x 2 image, so the block tests differ by which names their phase lines
// use and how many there are, not by what the images hold.
images three_phases() {
    return {{"a.img", solid_image(4, 2)}, {"b.img", solid_image(4, 2)}, {"c.img", solid_image(4, 2)}};
}

// One block text with the value load must return and the complete error text it must leave. A row
// with result 1 expects an empty message, so a successful load must not leave a warning behind.
struct sprite_case {
    const char *what;
    std::string block;
    int result;
    std::string message;
};

// Messages are compared whole, which also fixes their order: when a member fails, the text about
// the file comes first and the sprite's own line follows it. Rows expected to load put the word
// next after end_sprite, to show that the loader stops right behind its own block.
TEST(SpriteBlock, LoadsOrFailsWithItsMessage) {
    const std::string head = "start_sprite\nname ship\nsize 3\nstart_phases\n";
    const sprite_case cases[] = {
        {"two phases of three", head + "phase a.img\nphase b.img\nend_phases\nend_sprite\nnext", 0,
         "Sprite has not enough animation phases. Sprite name: ship\n"},
        {"three phases of three",
         head + "phase a.img\nphase b.img\nphase c.img\nend_phases\nend_sprite\nnext", 1, ""},
        {"four phases of three",
         head + "phase a.img\nphase b.img\nphase c.img\nphase a.img\nend_phases\nend_sprite\n", 0,
         "Too many sprite phases for sprite ship\n"},
        {"phases before size",
         "start_sprite\nname ship\nstart_phases\nphase a.img\nend_phases\nsize 1\nend_sprite\n", 0,
         "Size of sprite animation not defined. Sprite name:\n"},
        {"missing member", head + "phase a.img\nphase gone.img\n", 0,
         "Can not open file gone.img from .pak file.\nSprite animation loading failed. Sprite name: ship\n"},
        {"damaged member", head + "phase a.img\nphase bad.img\n", 0,
         "Can not read from file bad.img\nSprite animation loading failed. Sprite name: ship\n"},
        {"size 0", "start_sprite\nname ship\nsize 0\nend_sprite\n", 0, "Invalid sprite size 0\n"},
        {"negative size", "start_sprite\nname ship\nsize -4\nend_sprite\n", 0, "Invalid sprite size -4\n"},
        {"size past the memory bound", "start_sprite\nname ship\nsize 2000000000\nend_sprite\n", 0,
         "Invalid sprite size 2000000000\n"},
        // a large size loads, its phases empty until filled
        {"large size without phases", "start_sprite\nname ship\nsize 100000\nend_sprite\nnext", 1, ""},
        {"size after the phases",
         "start_sprite\nname s\nsize 1\nstart_phases phase a.img end_phases size 2 end_sprite", 0,
         "Sprite size given after its phases. Sprite name: s\n"},
        // a size without its phase list loads: its phases are drawn and tested as missing
        {"size without phases", "start_sprite\nname s\nsize 2\nend_sprite\nnext", 1, ""},
        {"no end_sprite", "start_sprite\nname s\nsize 1\nstart_phases phase a.img end_phases\n", 0,
         "Sprite block has no end_sprite. Sprite name: s\n"},
        {"no end_phases", "start_sprite\nname s\nsize 1\nstart_phases phase a.img\n", 0,
         "Sprite block has no end_phases. Sprite name: s\n"},
        {"comments and unknown words",
         "start_sprite # a comment line\nname s colour red\nsize 1\n"
         "start_phases # x\nphase a.img\nend_phases\nend_sprite\nnext",
         1, ""},
    };
    images members = three_phases();
    // This member exists in the pack, so its row gets past opening and fails while the image is
    // read. The row naming gone.img covers the earlier failure, with its different message.
    members.push_back({"bad.img", packed_member(0, 4, bits_to_bytes(field(0, 32)))});
    for (const sprite_case &c : cases) {
        SCOPED_TRACE(c.what);
        content_pack fixture(c.block, members);
        ASSERT_TRUE(fixture.ok());
        // The counter lives outside the loader and is reached through a pointer in env. It starts
        // again from 0 for each case, as do the pack and the sprite, so a failed row leaves
        // nothing to the next.
        int64_t loaded_bytes = 0;
        sprite_load_env env;
        env.pack = &fixture.pack;
        env.loaded_bytes = &loaded_bytes;
        sprite s;
        error_text e;
        EXPECT_EQ(s.load(env, *fixture.stream, &e.text), c.result);
        EXPECT_EQ(e.str(), c.message);
        // The stream position matters after a success, because the reader of the following block
        // continues from there. After a failure the position is left unchecked.
        if (c.result) {
            EXPECT_EQ(fixture.next_word(), "next");
        }
    }
}

// Covers what a successful load leaves behind: the name, the phase sizes, the caller's running
// byte count, and the geometry top_left derives from a phase.
TEST(SpriteBlock, CountsLoadedBytesAndKeepsTheMembersSize) {
    content_pack fixture(
        "start_sprite name ship size 2 start_phases phase a.img phase b.img end_phases end_sprite",
        {{"a.img", solid_image(31, 20)}, {"b.img", solid_image(5, 7)}});
    ASSERT_TRUE(fixture.ok());
    // A count already 10 bytes short of 2 GiB (a large pack read so far) goes on past it.
    const int64_t before = INT32_MAX - 10;
    int64_t loaded_bytes = before;
    sprite_load_env env;
    env.pack = &fixture.pack;
    env.loaded_bytes = &loaded_bytes;
    sprite s;
    error_text e;
    ASSERT_EQ(s.load(env, *fixture.stream, &e.text), 1) << e.str();
    EXPECT_STREQ(s.name, "ship");
    // The count is added to, not replaced: the two members' sizes as the pack reports them go on
    // top of the value passed in.
    EXPECT_EQ(loaded_bytes, before + fixture.pack.member_size("a.img") + fixture.pack.member_size("b.img"));
    // Confirms that the two members really carry the count over the 32-bit limit. If they held 10
    // bytes or fewer together, the equality above would pass with a 32-bit counter as well.
    EXPECT_GT(loaded_bytes, int64_t(INT32_MAX));
    ASSERT_EQ(s.phase_count, 2);
    EXPECT_EQ(s.phases[0].width, 31);
    EXPECT_EQ(s.phases[1].height, 7);
    // top-left of a 31 x 20 phase centred at pixel (500, 200)
    int x = 500 << 8, y = 200 << 8;
    // Coordinates are fixed point with 8 fraction bits and are rewritten in place. Half of width
    // 31 is cut to 15 whole pixels, giving 500 - 15 = 485. The y axis points up, so the top edge
    // lies above the centre: 200 + 20 / 2 = 210.
    EXPECT_EQ(s.top_left(x, y, 0), &s.phases[0]);
    EXPECT_EQ(x, 485 << 8);
    EXPECT_EQ(y, 210 << 8);
    // The sprite has phases 0 and 1, so 2 is refused. A refused call must leave x as it was, here
    // still the 485 from the call before.
    EXPECT_EQ(s.top_left(x, y, 2), nullptr);
    EXPECT_EQ(x, 485 << 8);
}

// Phase lines naming a small member of a large image each load it anew: one image keeps at most
// max_image_kept_bytes, one sprite's phases together at most max_sprite_kept_bytes.
TEST(SpriteBlock, PhasesOfLargeImagesAreBoundedInMemory) {
    const int64_t tallest = max_image_kept_bytes / 9; // a transparent row: 2 words and a mask byte
    // How many images of the tallest permitted height fit in one sprite's budget, at 9 bytes a row
    // for an image one pixel wide.
    const int64_t per_sprite = max_sprite_kept_bytes / (tallest * 9);
    std::string lines;
    // The bound is inclusive on purpose: it writes one phase line more than the budget holds. The
    // size line below declares that same number, so the load runs into the memory limit and not
    // into the check for too many phases.
    for (int64_t k = 0; k <= per_sprite; ++k) lines += "phase tall.img\n";
    const std::string block = "start_sprite\nname tall\nsize " + std::to_string(per_sprite + 1) +
                              "\nstart_phases\n" + lines + "end_phases\nend_sprite\n";
    const struct {
        const char *what;
        int height;
        int result;
        std::string message;
        int64_t kept; // by the phases loaded
    } cases[] = {
        // 229 KB that would keep 144 MiB in each phase: refused from its header
        {"1 x 16777215", (1 << 24) - 1, 0,
         "Can not read from file tall.img\nSprite animation loading failed. Sprite name: tall\n", 0},
        {"the tallest image kept", int(tallest), 0,
         "Sprite phases of sprite tall take more than 256 MiB.\n"
         "Sprite animation loading failed. Sprite name: tall\n",
         per_sprite * tallest * 9},
    };
    // The two rows reach different limits. In the first, a single image is too large and nothing
    // is kept. In the second, each image is acceptable alone and the last one breaks the sprite's
    // total.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        content_pack fixture(block, {{"tall.img", fuzz_transparent_member(1, c.height)}});
        ASSERT_TRUE(fixture.ok());
        sprite_load_env env;
        env.pack = &fixture.pack;
        sprite s;
        error_text e;
        EXPECT_EQ(s.load(env, *fixture.stream, &e.text), c.result);
        EXPECT_EQ(e.str(), c.message);
        int64_t kept = 0;
        // The sum runs over the allocated phases, including those that were not filled. In the
        // second row it must equal exactly per_sprite images, so the phases loaded before the
        // failure stay in the sprite and the refused one adds nothing.
        for (int k = 0; k < s.phase_count; ++k) kept += s.phases[k].kept_bytes();
        EXPECT_EQ(kept, c.kept);
        EXPECT_LE(kept, max_sprite_kept_bytes);
    }
}

// Scaled sides are cut down to whole pixels, then held at 1 or more. At 0.64 a height of 3 gives
// 1.92 and becomes 1, not 2; at 0.8 a height of 1 gives 0.8, which would be 0 without the lower
// bound. Scaling twice would show in the 0.5 row, where 64 would end as 16 and not 32.
TEST(SpriteBlock, ScalesEveryPhaseOnceAndKeepsSidesAboveZero) {
    struct row {
        double scale;
        int w, h, nw, nh;
    };
    for (row r : {row{1.0, 64, 64, 64, 64}, row{0.5, 64, 64, 32, 32}, row{0.8, 10, 1, 8, 1},
                  row{0.5, 1, 1, 1, 1}, row{0.64, 1, 3, 1, 1}}) {
        SCOPED_TRACE(r.scale);
        content_pack fixture("start_sprite name s size 1 start_phases phase a.img end_phases end_sprite",
                             {{"a.img", solid_image(r.w, r.h)}});
        sprite_load_env env;
        env.pack = &fixture.pack;
        env.scale = r.scale;
        sprite s;
        error_text e;
        ASSERT_EQ(s.load(env, *fixture.stream, &e.text), 1) << e.str();
        EXPECT_EQ(s.phases[0].width, r.nw);
        EXPECT_EQ(s.phases[0].height, r.nh);
        // The scaled phase must still count as loaded. A side of 0 would leave nothing to draw or
        // test.
        EXPECT_NE(sprite_phase(&s, 0), nullptr);
    }
}

// The accessors answer a bad number with null, so callers can pass numbers taken from a pack
// without checking them first.
TEST(SpritePhase, TheCheckedAccessorRefusesEveryBadNumber) {
    // A new sprite has no phases, so even number 0 is out of range until allocate_phases has run.
    sprite s;
    EXPECT_EQ(sprite_phase(&s, 0), nullptr);
    s.allocate_phases(2);
    make_phase(s.phases[0], 1, 1, {0});
    EXPECT_EQ(sprite_phase(&s, 0), &s.phases[0]);
    EXPECT_EQ(sprite_phase(&s, 1), nullptr); // allocated but never loaded
    EXPECT_EQ(sprite_phase(&s, 2), nullptr);
    EXPECT_EQ(sprite_phase(&s, -1), nullptr);
    EXPECT_EQ(sprite_phase(nullptr, 0), nullptr);
    // The list carries no length and ends at its null entry. Index 2 lies outside this array, so
    // the lookup has to stop at the terminator at index 1 and must not read the element asked for
    // directly.
    sprite *list[] = {&s, nullptr};
    EXPECT_EQ(sprite_list_phase(list, 0, 0), &s.phases[0]);
    EXPECT_EQ(sprite_list_phase(list, 0, 1), nullptr);
    EXPECT_EQ(sprite_list_phase(list, 1, 0), nullptr); // the terminator
    EXPECT_EQ(sprite_list_phase(list, 2, 0), nullptr); // past the end
    EXPECT_EQ(sprite_list_phase(list, -1, 0), nullptr);
    EXPECT_EQ(sprite_list_phase(nullptr, 0, 0), nullptr);
    // A refused count is reported by returning 0. Both ends are tried: a negative number and the
    // first one above the maximum.
    EXPECT_EQ(s.allocate_phases(-1), 0);
    EXPECT_EQ(s.allocate_phases(max_sprite_phases + 1), 0);
}

// ---- animations ----

struct sprite_list {
    // The constructor gives these sprites names and phase counts but no images. That is enough for
    // the animation loader, which looks sprites up by name, and for range checks against
    // phase_count.
    sprite ship, shot;
    // The order fixes the indexes the tests expect in element 0 of an animation: ship is 0 and
    // shot is 1. The null entry ends the list for the lookups.
    sprite *list[3] = {&ship, &shot, nullptr};
    sprite_list() {
        std::strcpy(ship.name, "ship");
        std::strcpy(shot.name, "shot");
        ship.allocate_phases(8);
        shot.allocate_phases(2);
    }
};

// Returns the phase and duration pairs of an animation without the sprite index in element 0. The
// end mark -1 is looked for at phase positions alone, so a duration of -1 would not end the list.
// For {0, 1, 4, 2, 0, -1} the result is {1, 4, 2, 0}. The data must exist and be terminated.
std::vector<int32_t> pairs_of(const animation &a) {
    std::vector<int32_t> out;
    for (int k = 1; a.data[k] != -1; k += 2) {
        out.push_back(a.data[k]);
        out.push_back(a.data[k + 1]);
    }
    return out;
}

// The numbers after seq are first phase, last phase and the duration given to each pair. seq 5 2 3
// counts down through 5, 4, 3, 2 with 3 frames each. A further seq line appends: 0 1 2 and then 2
// 3 5 make four pairs, which just fill the length of 4.
TEST(AnimationBlock, SeqLinesCountUpOrDownWithBothEnds) {
    struct row {
        const char *seq;
        std::vector<int32_t> pairs;
    };
    const row rows[] = {{"seq 5 2 3", {5, 3, 4, 3, 3, 3, 2, 3}},
                        {"seq 4 4 10", {4, 10}},
                        {"seq 0 1 2 seq 2 3 5", {0, 2, 1, 2, 2, 5, 3, 5}}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.seq);
        sprite_list sprites;
        content_pack fixture(
            std::string("start_animation sprite ship length 4 ") + r.seq + " end_animation next", {});
        animation a;
        error_text e;
        ASSERT_EQ(a.load(sprites.list, *fixture.stream, &e.text), 1) << e.str();
        // Element 0 holds the index of the named sprite in the list, and ship is the first entry.
        EXPECT_EQ(a.data[0], 0);
        EXPECT_EQ(pairs_of(a), r.pairs);
        EXPECT_EQ(fixture.next_word(), "next");
    }
}

// The length counts pairs, not frames. In the first row the seq lines add 2, 2 and 1 pairs, so the
// fifth finds no room. A seq line before the length line has no room at all and fails with the
// same message.
TEST(AnimationBlock, FailsWithItsMessage) {
    struct row {
        const char *what, *block, *message;
    };
    const row rows[] = {
        {"a fifth pair in a length of 4", "sprite ship length 4 seq 0 1 2 seq 2 3 5 seq 6 6 1 end_animation",
         "Too many animation phases.\n"},
        {"seq before length", "sprite ship seq 0 1 2 length 4 end_animation", "Too many animation phases.\n"},
        {"unknown sprite", "sprite boat length 1 seq 0 0 1 end_animation", "Unknown sprite name: boat\n"},
        {"negative length", "sprite ship length -3 seq 0 0 1 end_animation", "Invalid animation length -3\n"},
        {"length past the memory bound", "sprite ship length 1000000000 end_animation",
         "Invalid animation length 1000000000\n"},
        {"no end_animation", "sprite ship length 1 seq 0 0 1", "Animation block has no end_animation.\n"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        sprite_list sprites;
        content_pack fixture(std::string("start_animation ") + r.block, {});
        animation a;
        error_text e;
        EXPECT_EQ(a.load(sprites.list, *fixture.stream, &e.text), 0);
        EXPECT_EQ(e.str(), r.message);
    }
}

// What the block does not forbid loads; the frames it names that do not exist draw and hit
// nothing, because every use goes through sprite_list_phase.
TEST(AnimationBlock, LoadsWhatItsUsersGuard) {
    struct row {
        const char *what, *block;
        // The expected sprite index in element 0, which is -1 when no sprite line was read, and
        // the number of pairs found before the first end mark.
        int sprite, pairs;
    };
    // A later sprite line replaces the index without checking the phases already stored, so phases
    // 6 and 7 remain although shot has two. The huge phase sits at the top of the int range, where
    // counting on after the last phase would overflow.
    const row rows[] = {
        {"no sprite line", "length 2 seq 0 1 1 end_animation", -1, 2},
        {"phase past the sprite", "sprite shot length 3 seq 0 2 1 end_animation", 1, 3},
        // phase -1 is the sequence's end mark: the sequence ends before it
        {"negative phase", "sprite ship length 3 seq 1 -1 1 end_animation", 0, 2},
        {"huge phase", "sprite ship length 1 seq 2147483647 2147483647 1 end_animation", 0, 1},
        {"phase of an earlier sprite line", "sprite ship length 2 seq 6 7 1 sprite shot end_animation", 1, 2},
        {"zero length", "sprite ship length 0 end_animation", 0, 0},
        {"a long length", "sprite ship length 100000 seq 0 1 1 end_animation", 0, 2},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        sprite_list sprites;
        content_pack fixture(std::string("start_animation ") + r.block, {});
        // The player takes a table and a slot number, so even a single animation is put in an
        // array.
        animation table[1];
        error_text e;
        ASSERT_EQ(table[0].load(sprites.list, *fixture.stream, &e.text), 1) << e.str();
        EXPECT_EQ(table[0].data[0], r.sprite);
        int pairs = 0;
        while (table[0].data[1 + 2 * pairs] != -1) ++pairs;
        EXPECT_EQ(pairs, r.pairs);
        // Played, the frames outside the list give no image.
        animation_player p;
        // start returns the first pair's duration, so the zero-length row skips the loop. Four
        // ticks are more than these short sequences last, so the state after the end is covered
        // too.
        if (p.start(table, 0))
            for (int tick = 0; tick < 4; ++tick) {
                // A sprite index outside the list gets a count of 0, which makes every phase
                // number count as outside. The index has to be tested before the list is read with
                // it.
                const int count = p.sprite >= 0 && p.sprite < 2 ? sprites.list[p.sprite]->phase_count : 0;
                if (p.phase < 0 || p.phase >= count) {
                    EXPECT_EQ(sprite_list_phase(sprites.list, p.sprite, p.phase), nullptr);
                }
                p.tick(table);
            }
    }
}

// The length of 6 is room reserved, not pairs promised. Two pairs are stored and the end mark must
// come right behind them, or playback would run into the unused part of the array.
TEST(AnimationBlock, ASequenceShortOfItsLengthEndsAfterItsLastPair) {
    sprite_list sprites;
    content_pack fixture("start_animation length 6 seq 0 1 4 sprite shot end_animation", {});
    animation table[1];
    error_text e;
    ASSERT_EQ(table[0].load(sprites.list, *fixture.stream, &e.text), 1) << e.str();
    EXPECT_EQ(table[0].data[0], 1); // the sprite line after length still sets element 0
    // The total is in frames: two pairs of 4 make 8.
    EXPECT_EQ(table[0].total_length(), 8);
    animation_player p;
    p.start(table, 0);
    // Counts the ticks that return 0. start already shows the first frame, so 8 frames take 7 such
    // ticks and the eighth returns 1. The limit of 100 keeps a sequence that does not end from
    // hanging the test.
    int ticks = 0;
    while (!p.tick(table) && ticks < 100) ticks++;
    EXPECT_EQ(ticks, 7); // 4 + 4 frames, the last tick reports the end
    EXPECT_EQ(p.phase, 1);
}

// A block without pairs is a valid load in two forms: data is null when no length line was read,
// and an array holding just the end mark when one was. Code that uses an animation has to accept
// both.
TEST(AnimationBlock, BlocksWithoutPairsLoadEmpty) {
    struct row {
        const char *what, *block;
        bool has_array;
    };
    const row rows[] = {{"sprite but no length", "sprite ship end_animation", false},
                        {"nothing at all", "end_animation", false},
                        {"length but no seq", "sprite ship length 3 end_animation", true},
                        {"length, no seq, no sprite", "length 2 end_animation", true}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        sprite_list sprites;
        content_pack fixture(std::string("start_animation ") + r.block + " next", {});
        animation table[1];
        error_text e;
        ASSERT_EQ(table[0].load(sprites.list, *fixture.stream, &e.text), 1) << e.str();
        EXPECT_EQ(fixture.next_word(), "next");
        EXPECT_EQ(table[0].data != nullptr, r.has_array);
        if (table[0].data) {
            EXPECT_EQ(table[0].data[1], -1); // ends before its first pair
        }
        EXPECT_EQ(table[0].total_length(), 0);
        // Started, it has already ended and shows no frame.
        animation_player p;
        p.phase = 5;
        // A return of 0 means there is no frame to show. The sprite becomes -1 and frames_left -1,
        // the same value a sequence has after playing out, so the first tick already reports the
        // end.
        EXPECT_EQ(p.start(table, 0), 0);
        EXPECT_EQ(p.sprite, -1);
        EXPECT_EQ(p.frames_left, -1);
        EXPECT_EQ(p.tick(table), 1);
    }
}

// The tables are built by hand to control the stored values exactly, including durations that the
// block tests do not use. Each array is a sprite index, pairs of phase and duration, and -1.
TEST(AnimationPlayer, StepsEndsAndMeasuresProgress) {
    int32_t one_pair[] = {3, 7, 3, -1};
    int32_t two_pairs[] = {0, 1, 4, 2, 0, -1};
    animation table[2];
    table[0].data = new int32_t[4];
    std::copy(one_pair, one_pair + 4, table[0].data);
    table[1].data = new int32_t[6];
    std::copy(two_pairs, two_pairs + 6, table[1].data);

    animation_player p;
    EXPECT_EQ(p.start(table, 0), 3);
    EXPECT_EQ(p.sprite, 3);
    EXPECT_EQ(p.phase, 7);
    EXPECT_EQ(p.tick(table), 0);
    EXPECT_EQ(p.tick(table), 0);
    // With 3 frames the first two ticks stay inside the pair and the third ends it. Ticking on
    // keeps returning 1, and the last phase stays in place for callers that still draw it.
    EXPECT_EQ(p.tick(table), 1);
    EXPECT_EQ(p.tick(table), 1);
    EXPECT_EQ(p.phase, 7);
    EXPECT_EQ(p.frames_left, -1);

    // The same player is reused after its sequence ended; start must clear the ended state and not
    // merely change the slot.
    EXPECT_EQ(p.start(table, 1), 4);
    EXPECT_EQ(p.progress(table), 0);
    p.tick(table);
    // A pair spans 1024 units of progress, so one frame gone out of four gives 256.
    EXPECT_EQ(p.progress(table), 256);
    p.tick(table);
    p.tick(table);
    EXPECT_EQ(p.tick(table), 0); // a pair of duration 0 is shown for one frame
    EXPECT_EQ(p.phase, 2);
    EXPECT_EQ(p.progress(table), 1024); // no division by the zero duration
    EXPECT_EQ(p.tick(table), 1);
    // The zero duration adds nothing to the total, although its pair was shown for a tick. Playing
    // this sequence therefore takes one tick more than total_length says.
    EXPECT_EQ(table[1].total_length(), 4);

    // a frame duration from a pack near the int range: no overflow in the progress arithmetic
    int32_t long_pair[] = {0, 0, 2000000000, -1};
    animation long_table[1];
    long_table[0].data = new int32_t[4];
    std::copy(long_pair, long_pair + 4, long_table[0].data);
    animation_player l;
    l.start(long_table, 0);
    EXPECT_EQ(l.progress(long_table), 0);
    // Set directly, as ticking there would take a billion calls. Half the duration is gone, so 512
    // of 1024 is due. The product 1000000000 * 1024 does not fit in 32 bits and needs wider
    // arithmetic.
    l.frames_left = 1000000000;
    EXPECT_EQ(l.progress(long_table), 512);

    // the extreme durations: INT32_MIN is shown for one frame, as every duration below 2, and
    // INT32_MAX counts down without end; their sum is held to the 32-bit range
    int32_t extremes[] = {0, 0, INT32_MIN, 1, INT32_MAX, 2, INT32_MAX, 3, INT32_MAX, -1};
    animation extreme_table[1];
    extreme_table[0].data = new int32_t[10];
    std::copy(extremes, extremes + 10, extreme_table[0].data);
    animation_player x;
    EXPECT_EQ(x.start(extreme_table, 0), INT32_MIN);
    EXPECT_EQ(x.tick(extreme_table), 0);
    EXPECT_EQ(x.phase, 1);
    EXPECT_EQ(x.frames_left, INT32_MAX);
    EXPECT_EQ(x.tick(extreme_table), 0);
    EXPECT_EQ(x.phase, 1);
    // Added as they stand, the four durations make 4294967293, which would wrap to -3 in 32 bits.
    // The result stops at the upper limit.
    EXPECT_EQ(extreme_table[0].total_length(), INT32_MAX);

    // an empty sequence (length 0) takes the slot as one that has ended with nothing to show:
    // no sprite, and ticking it reports the end without reading past it
    animation empty_table[2];
    empty_table[0].data = new int32_t[4]{0, 2, 3, -1};
    empty_table[1].data = new int32_t[2]{0, -1};
    animation_player e;
    // A real sequence is started first, so the player holds sprite 0 and a running count that the
    // empty one must overwrite.
    e.start(empty_table, 0);
    EXPECT_EQ(e.start(empty_table, 1), 0);
    EXPECT_EQ(e.slot, 1);
    EXPECT_EQ(e.sprite, -1);
    // position is an index into data; 1 is where the end mark stands in the empty sequence.
    EXPECT_EQ(e.position, 1);
    EXPECT_EQ(e.frames_left, -1);
    EXPECT_EQ(e.tick(empty_table), 1);
    EXPECT_EQ(e.tick(empty_table), 1);
    EXPECT_EQ(e.progress(empty_table), 0);
    // and a pointer table's unset entry is such an animation too
    animation *pointers[2] = {&empty_table[0], nullptr};
    // This form takes pointers and an explicit count. The valid entry is started first here too,
    // so the null entry has live state to replace.
    EXPECT_EQ(e.start(pointers, 2, 0), 3);
    EXPECT_EQ(e.start(pointers, 2, 1), 0);
    EXPECT_EQ(e.slot, 1);
    EXPECT_EQ(e.sprite, -1);
    EXPECT_EQ(e.tick(pointers, 2), 1);

    // slots outside the table leave the player alone
    animation_player q;
    EXPECT_EQ(q.start(table, 5), 0);
    EXPECT_EQ(q.start(table, -1), 0);
    // A fresh player has slot 0, and neither refused start may change it. This differs from an
    // empty animation inside the table, which does take over the slot.
    EXPECT_EQ(q.slot, 0);
    // An animation that was not loaded has no data, and starting, ticking and measuring it must
    // all work without reading through the null pointer.
    animation none[1];
    EXPECT_EQ(q.start(none, 0), 0);
    EXPECT_EQ(q.tick(none), 1);
    EXPECT_EQ(q.progress(none), 0);
    EXPECT_EQ(none[0].total_length(), 0);
}

} // namespace
