// Sound effect and music entries: their blocks, the raw sound member read from a real pack
// written by the pack writer, its damaged forms, and the positional pan.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/error_text.h"
#include "core/pack_istream.h"
#include "core/packfile.h"
#include "game/game_sound.h"
#include "sound/sound_channel.h"
#include "sound/sound_engine.h"
#include "tests/sound/xm_fixture.h"
#include "tools/pak/pack_writer.h"

namespace {

using bytes = std::vector<unsigned char>;

// Builds a raw sound member: a 12-byte header of three little-endian 32-bit values, then the frame
// data. Rate 22050 (0x5622) becomes the bytes 22 56 00 00. The frame count is not checked against
// the data, which lets the damaged cases claim more frames than they carry.
bytes raw_member(uint32_t format, uint32_t rate, uint32_t frames, const bytes &data) {
    bytes b;
    for (uint32_t v : {format, rate, frames})
        for (int k = 0; k < 4; ++k) b.push_back(static_cast<unsigned char>(v >> (8 * k)));
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

// A pack with the block texts and the members they name, opened for reading.
struct fixture_pack {
    std::string path;
    packfile pack;
    explicit fixture_pack(const std::vector<pack_member> &members) {
        // One file per test and process: ctest runs the cases of this program side by side.
        path = std::string(::testing::TempDir()) + "game_sound_test_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
               std::to_string(getpid()) + ".pak";
        std::string error;
        // EXPECT rather than ASSERT, since ASSERT cannot be used in a constructor. The file has to
        // be complete before the pack is opened from it.
        EXPECT_TRUE(write_pack(path, members, 3, error)) << error;
        EXPECT_TRUE(pack.open(path.c_str()));
    }
    // Runs also when a failed ASSERT leaves the test early, so no pack file stays behind. The pack
    // is closed before its file is removed.
    ~fixture_pack() {
        pack.close();
        std::remove(path.c_str());
    }
};

struct load_result {
    int ok;
    std::string error;
};

// Loads the entry in block.txt. The pack is used twice, under the stream being parsed and as the
// source of the member that the block names. The size is added to loaded, not written over it, so
// the caller chooses the starting value.
load_result load_sound(fixture_pack &f, game_sound &s, int64_t &loaded) {
    pack_istream in(&f.pack);
    EXPECT_TRUE(in.open("block.txt"));
    char *error = nullptr;
    const int ok = s.load(f.pack, &loaded, in, &error);
    // Copied before free_error releases the text; an error left null becomes an empty string.
    load_result r{ok, error ? error : ""};
    free_error(&error);
    return r;
}

TEST(GameSound, BlockReadsNameVolumeAndTheRawMember) {
    bytes frames;
    for (int k = 0; k < 4000; ++k) frames.push_back(static_cast<unsigned char>(k * 7));
    // Unknown words are skipped, and text after end_sound does not make the load fail.
    fixture_pack f({{"block.txt", pack_bytes("# a comment line\nname #boom volume 32 unknown_word\n"
                                             "file boom.raw end_sound trailing")},
                    {"boom.raw", raw_member(sample_stereo | sample_16bit, 22050, 1000, frames)}});
    game_sound s;
    // Not 0, so that the last check shows the size being added: 5 + 20 + 12 + 4000 = 4037.
    int64_t loaded = 5;
    const load_result r = load_sound(f, s, loaded);
    ASSERT_EQ(r.ok, 1) << r.error;
    EXPECT_STREQ(s.name, "#boom") << "an argument is the next word, even one that begins with #";
    EXPECT_EQ(s.volume, 32);
    EXPECT_EQ(s.format, uint32_t(sample_stereo | sample_16bit));
    EXPECT_EQ(s.frequency, 22050);
    EXPECT_EQ(s.length, 1000);
    EXPECT_EQ(s.loop_start, 0);
    EXPECT_EQ(s.loop_length, 0);
    EXPECT_EQ(bytes(s.data, s.data + 4000), frames);
    EXPECT_EQ(loaded, 5 + 20 + 12 + 4000) << "the member's stored size is counted";
}

TEST(GameSound, BlockWithoutFileOrEndAndLongNames) {
    {
        // The packs in this test share one path, built from the test name and process id, so each
        // scope must close and delete its pack before the next is written.
        fixture_pack f({{"block.txt", pack_bytes("name quiet end_sound")}});
        game_sound s;
        int64_t loaded = 0;
        ASSERT_EQ(load_sound(f, s, loaded).ok, 1);
        EXPECT_EQ(s.length, 0);
        EXPECT_EQ(s.data, nullptr);
        EXPECT_EQ(s.volume, 64);
    }
    {
        fixture_pack f({{"block.txt", pack_bytes("name lost volume 3")}});
        game_sound s;
        int64_t loaded = 0;
        const load_result r = load_sound(f, s, loaded);
        EXPECT_EQ(r.ok, 0);
        EXPECT_EQ(r.error, "Sound block ends before end_sound: lost\n");
    }
    {
        const std::string long_name(200, 'n');
        fixture_pack f({{"block.txt", pack_bytes("name " + long_name + " end_sound")}});
        game_sound s;
        int64_t loaded = 0;
        ASSERT_EQ(load_sound(f, s, loaded).ok, 1);
        // A name keeps at most 63 characters; the rest is dropped and the load still succeeds.
        EXPECT_EQ(std::string(s.name), long_name.substr(0, 63));
    }
}

TEST(GameSound, DamagedRawMembersFailWithTheirMessage) {
    // The first row has 6 of the 12 header bytes. 0xfffffffe is -2 as a signed count. Three 16-bit
    // stereo frames need 12 bytes and only 11 follow. 0x40000001 frames of 4 bytes need
    // 0x100000004 bytes, which 32-bit arithmetic would cut to 4. The last row carries all its
    // data, so only the allocation limit refuses it, and that message names the entry, not the
    // file.
    const struct {
        const char *what;
        bytes member;
        const char *error;
    } rows[] = {
        {"header cut short", bytes{5, 0, 0, 0, 0x44, 0xac}, "Can not read from sound file: s.raw\n"},
        {"negative frame count", raw_member(sample_mono | sample_8bit, 8000, 0xfffffffeu, {}),
         "Can not read data from sound file: s.raw\n"},
        {"frames past the member", raw_member(sample_stereo | sample_16bit, 8000, 3, bytes(11, 0)),
         "Can not read data from sound file: s.raw\n"},
        {"a frame count whose size overflows 32 bits",
         raw_member(sample_stereo | sample_16bit, 8000, 0x40000001u, {}),
         "Can not read data from sound file: s.raw\n"},
        {"more frames than a voice addresses",
         raw_member(sample_mono | sample_8bit, 8000, uint32_t(max_sample_frames) + 1,
                    bytes(size_t(max_sample_frames) + 1, 0)),
         "Can not allocate buffer for sound: shot\n"},
    };
    for (const auto &r : rows) {
        fixture_pack f({{"block.txt", pack_bytes("name shot file s.raw end_sound")}, {"s.raw", r.member}});
        game_sound s;
        int64_t loaded = 0;
        const load_result got = load_sound(f, s, loaded);
        EXPECT_EQ(got.ok, 0) << r.what;
        EXPECT_EQ(got.error, r.error) << r.what;
        // A load that fails adds nothing to the running total.
        EXPECT_EQ(loaded, 0) << r.what;
        EXPECT_LT(f.pack.open_member("block.txt"), 2) << r.what << ": the raw member was closed";
    }
    fixture_pack f({{"block.txt", pack_bytes("name shot file nowhere.raw end_sound")}});
    game_sound s;
    int64_t loaded = 0;
    EXPECT_EQ(load_sound(f, s, loaded).error, "Can not open sound file: nowhere.raw\n");
}

// A rate of 0 or an absurd one loads, and plays as silence or at the fastest step a voice takes.
TEST(GameSound, AnyRateLoadsAndPlaysSafely) {
    // The rate is held as a signed 32-bit value: 0xffffffff is -1 and 0x80000000 the lowest
    // negative number, and both are silent just like 0. 0x7fffffff is the highest positive rate,
    // so it plays, with its step capped.
    const struct {
        uint32_t rate;
        bool plays;
    } rows[] = {{0, false}, {0xffffffffu, false}, {0x80000000u, false}, {8000, true}, {0x7fffffffu, true}};
    for (const auto &r : rows) {
        fixture_pack f({{"block.txt", pack_bytes("name shot file s.raw end_sound")},
                        {"s.raw", raw_member(sample_mono | sample_8bit, r.rate, 4, {1, 2, 3, 4})}});
        game_sound s;
        int64_t loaded = 0;
        ASSERT_EQ(load_sound(f, s, loaded).ok, 1) << r.rate;
        EXPECT_EQ(s.frequency, int32_t(r.rate));
        sound_engine engine;
        ASSERT_TRUE(engine.mixer.init(4, 44100, 4410, sample_stereo | sample_16bit));
        engine.play_sample(&s, 64, 64);
        const sound_channel &voice = engine.mixer.voices[1];
        EXPECT_EQ(voice.sample != nullptr, r.plays) << r.rate;
        if (r.plays) {
            EXPECT_GT(voice.step, 0);
            // The step counts 1/1024 source frames per output frame. Shifting in 64 bits keeps the
            // limit from overflowing before the division.
            EXPECT_LE(voice.step, int32_t((int64_t(max_voice_frequency) << 10) / 44100));
        }
        engine.mixer.stop_all();
    }
}

TEST(GameSound, PanByPosition) {
    const int width = 800;
    const struct {
        // At width 800, 8 pixels are one percent. Up to the centre the left side has full volume
        // and the right one grows from 0. Beyond it the right side is full and the left one
        // shrinks: at 408, or 51 percent, 64 * 49 * 2 / 100 = 62.72, cut to 62.
        int percent_x256; // x in 24.8
        int volume;
        int left, right;
    } rows[] = {
        {0, 64, 64, 0},
        {400 << 8, 64, 64, 64},   // centre
        {600 << 8, 64, 32, 64},   // 75 percent
        {408 << 8, 64, 62, 64},   // 51 percent
        {800 << 8, 64, 0, 64},    // right edge
        {400 << 8, 32, 32, 32},   // half volume
        {600 << 8, 128, 64, 128}, // double volume, not clamped
        {-300 * 256, 64, 64, 0},  // off the left edge
        {2000 << 8, 64, 0, 64},   // off the right edge: never negative
        // the extreme volumes a block may hold: computed in 64 bits, held to the 32-bit range
        {400 << 8, INT32_MAX, INT32_MAX, INT32_MAX},
        {600 << 8, INT32_MIN, -(1 << 30), INT32_MIN},
    };
    for (const auto &r : rows) {
        game_sound s;
        s.volume = r.volume;
        // -1 is not the result of any row, so a side that pan left unwritten would be noticed.
        int left = -1, right = -1;
        s.pan(r.percent_x256, width, left, right);
        EXPECT_EQ(left, r.left) << (r.percent_x256 >> 8) << " volume " << r.volume;
        EXPECT_EQ(right, r.right) << (r.percent_x256 >> 8) << " volume " << r.volume;
    }
}

TEST(GameMusic, LoadsTheModuleOrNamesTheEntry) {
    xm_fixture module;
    module.patterns.push_back(xm_fixture_pattern());
    const bytes xm = module.bytes();
    fixture_pack f({{"block.txt", pack_bytes("name title file song.xm end_music")},
                    // only a module that is not there fails: any member reads as one
                    {"bad.txt", pack_bytes("name broken file missing.xm end_music")},
                    {"empty.txt", pack_bytes("name silence end_music")},
                    {"song.xm", bytes(xm.begin(), xm.end())},
                    {"junk.xm", pack_bytes("Extended Module: but nothing else")}});
    // As with sounds, loaded grows by the member's size plus 20, and only when a module was read:
    // the missing one and the entry without a file both leave 0.
    const struct {
        const char *member;
        int ok;
        const char *error;
        int64_t loaded;
    } rows[] = {{"block.txt", 1, "", int(20 + xm.size())},
                {"bad.txt", 0, "Could not load music: broken from .pak file.\n", 0},
                {"empty.txt", 1, "", 0}};
    for (const auto &r : rows) {
        game_music m;
        pack_istream in(&f.pack);
        ASSERT_TRUE(in.open(r.member));
        char *error = nullptr;
        int64_t loaded = 0;
        EXPECT_EQ(m.load(f.pack, &loaded, in, &error), r.ok) << r.member;
        EXPECT_EQ(std::string(error ? error : ""), r.error) << r.member;
        EXPECT_EQ(loaded, r.loaded) << r.member;
        free_error(&error);
        // Only the first row gets here: an entry without a file succeeds too but has no module to
        // look at.
        if (r.ok && r.loaded) {
            EXPECT_EQ(m.module.pattern_count, 1);
            EXPECT_STREQ(m.name, "title");
        }
    }
}

} // namespace
