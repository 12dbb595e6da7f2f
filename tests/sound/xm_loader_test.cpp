// The XM loader on modules written byte by byte here, damaged variants of them, and the
// real modules of the bomberclone-data package.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/packfile.h"
#include "sound/xm_module.h"
#include "tests/sound/xm_fixture.h"
#include "tests/support/test_files.h"
#include "tools/pak/pack_writer.h"

namespace {

// The tests often pass a temporary vector and read the module afterwards, so what the loader keeps
// must not point into these bytes.
bool load(xm_module &m, const std::vector<uint8_t> &bytes) {
    return m.load_memory(bytes.data(), int64_t(bytes.size()));
}

// Two channels, two patterns (one packed, one with packed size 0), an empty instrument and
// one with an 8-bit and a 16-bit sample.
xm_fixture small_module() {
    xm_fixture f;
    f.song_length = 2;
    f.orders = {0, 1};
    xm_fixture_pattern p0;
    p0.rows = 2;
    // Four cells for two rows of two channels. The low bits of a packed byte name the fields that
    // follow: 0x83 has bits 0 and 1, note and instrument; 0x98 has bits 3 and 4, effect and
    // parameter. A first byte below 0x80 is itself the note of a full cell.
    p0.packed = {0x83, 0x31, 0x05,             // note 0x31, instrument 5
                 0x31, 0x02, 0x40, 0x0f, 0x06, // all five bytes
                 0x80,                         // empty
                 0x98, 0x0c, 0x20};            // effect 12, parameter 0x20
    f.patterns.push_back(p0);
    xm_fixture_pattern p1;
    p1.rows = 3; // packed size 0: empty
    f.patterns.push_back(p1);
    f.instruments.push_back(xm_fixture_instrument()); // no samples
    xm_fixture_instrument in;
    xm_fixture_sample eight;
    // Each byte is added to the one before, modulo 256: 10, then 10 + 246 = 256, which wraps to 0,
    // then 5.
    eight.deltas = {10, 246, 5};
    xm_fixture_sample wide;
    // 16 marks 16-bit data and 1 a forward loop.
    wide.type = 16 | 1;
    // 1000 bytes are 500 frames. The first delta is 0x1234 and each later one is 1, so frame k
    // decodes to 0x1234 + k.
    wide.deltas.assign(1000, 0);
    wide.deltas[0] = 0x34;
    wide.deltas[1] = 0x12;
    wide.deltas[2] = 0x01; // +1 each frame from here
    for (size_t k = 4; k < 1000; k += 2) wide.deltas[k] = 1;
    // Stored in bytes as the file has it; at two bytes a frame the loader must give a start of 100
    // and a length of 200.
    wide.loop_start = 200;
    wide.loop_length = 400;
    in.samples = {eight, wide};
    in.sample_map[10] = 1;
    in.volume_points = {{0, 64}, {10, 32}, {20, 0}};
    // Bit 1 turns the envelope on and 2 its sustain point. The sustain index below is 1, within
    // the three points, so both bits stay valid.
    in.volume_type = 1 | 2;
    in.volume_sustain = 1;
    // Read as a signed 16-bit number this would be negative, which is what the fadeout check is
    // there to catch.
    in.fadeout = 0x8000;
    f.instruments.push_back(in);
    return f;
}

TEST(XmLoader, ReadsHeaderPatternsInstrumentsAndSamples) {
    xm_module m;
    ASSERT_TRUE(load(m, small_module().bytes())) << m.failure;
    EXPECT_EQ(std::string(m.name, 7), "fixture");
    EXPECT_EQ(m.song_length, 2);
    EXPECT_EQ(m.channel_count, 2);
    EXPECT_EQ(m.pattern_count, 2);
    EXPECT_EQ(m.instrument_count, 2);
    EXPECT_EQ(m.default_tempo, 6);
    EXPECT_EQ(m.default_bpm, 125);
    EXPECT_EQ(m.order_table[1], 1);

    const xm_pattern &p = m.patterns[0];
    ASSERT_EQ(p.rows, 2);
    // 2 rows of 2 channels, 5 bytes a cell, make 20. Unpacked cells have a fixed size, with 0 for
    // the fields the packed form left out.
    const std::vector<uint8_t> cells(p.cells, p.cells + 20);
    const std::vector<uint8_t> expected = {0x31, 5, 0, 0, 0, 0x31, 2, 0x40, 0x0f, 6,
                                           0,    0, 0, 0, 0, 0,    0, 0,    0x0c, 0x20};
    EXPECT_EQ(cells, expected);
    ASSERT_EQ(m.patterns[1].rows, 3);
    // A pattern with a packed size of 0 still gets its full table of cells, all zero: 3 rows of 2
    // channels of 5 bytes.
    for (int k = 0; k < 3 * 2 * 5; ++k) EXPECT_EQ(m.patterns[1].cells[k], 0);

    EXPECT_EQ(m.instruments[0].sample_count, 0);
    EXPECT_EQ(m.instruments[0].samples, nullptr);

    const xm_instrument &in = m.instruments[1];
    ASSERT_EQ(in.sample_count, 2);
    EXPECT_EQ(in.sample_map[10], 1);
    EXPECT_EQ(in.volume_points, 3);
    EXPECT_EQ(in.volume_envelope[1][0], 10);
    EXPECT_EQ(in.volume_envelope[1][1], 32);
    EXPECT_EQ(in.fadeout, 0x8000) << "fadeout is unsigned";

    const xm_sample &eight = in.samples[0];
    EXPECT_EQ(eight.format, uint32_t(sample_mono | sample_8bit));
    ASSERT_EQ(eight.length, 3);
    EXPECT_EQ(eight.data[0], 10);
    EXPECT_EQ(eight.data[1], 0);
    EXPECT_EQ(eight.data[2], 5);
    EXPECT_EQ(eight.frequency, 0);

    const xm_sample &wide = in.samples[1];
    EXPECT_EQ(wide.length, 500);
    EXPECT_EQ(wide.loop_start, 100);
    EXPECT_EQ(wide.loop_length, 200);
    EXPECT_EQ(wide.format, 25u);
    // Puts a 16-bit frame together from its two bytes, low byte first, whatever the byte order of
    // the machine.
    auto frame = [&](int k) { return int(uint16_t(wide.data[2 * k] | wide.data[2 * k + 1] << 8)); };
    EXPECT_EQ(frame(0), 0x1234);
    EXPECT_EQ(frame(1), 0x1235);
    // The last frame is the sum of all 500 deltas, so one lost or misread delta anywhere shows up
    // here.
    EXPECT_EQ(frame(499), 0x1234 + 499);
}

// Every row uses an 8-bit sample, so bytes and frames are the same number. A loop from 90 with
// length 50 would end at 140, past the 100 frames, and is cut to 10. A loop that can not be kept
// loses its flag as well as its start and length. Types 2 and 3 both become ping-pong.
TEST(XmLoader, LoopsAreClampedIntoTheSample) {
    const struct {
        uint32_t start, length; // bytes, 8-bit sample of 100 frames
        int type;
        uint32_t want_format;
        int want_start, want_length;
    } rows[] = {
        {10, 20, 1, sample_mono | sample_8bit | sample_loop, 10, 20},
        {10, 20, 2, sample_mono | sample_8bit | sample_ping_pong, 10, 20},
        {10, 20, 3, sample_mono | sample_8bit | sample_ping_pong, 10, 20},
        {90, 50, 1, sample_mono | sample_8bit | sample_loop, 90, 10}, // runs past the end: cut
        {10, 0, 1, sample_mono | sample_8bit, 0, 0},                  // length 0: no loop
        {100, 5, 1, sample_mono | sample_8bit, 0, 0},                 // starts at the end
        {0x80000000u, 5, 1, sample_mono | sample_8bit, 0, 0},         // negative start
        {10, 0xfffffff0u, 2, sample_mono | sample_8bit, 0, 0},        // negative length
    };
    for (const auto &r : rows) {
        xm_fixture f;
        f.patterns.push_back(xm_fixture_pattern());
        xm_fixture_instrument in;
        xm_fixture_sample s;
        s.deltas.assign(100, 1);
        s.loop_start = r.start;
        s.loop_length = r.length;
        s.type = r.type;
        in.samples.push_back(s);
        f.instruments.push_back(in);
        xm_module m;
        ASSERT_TRUE(load(m, f.bytes())) << m.failure;
        const xm_sample &got = m.instruments[0].samples[0];
        EXPECT_EQ(got.format, r.want_format) << r.start << "+" << r.length;
        EXPECT_EQ(got.loop_start, r.want_start) << r.start << "+" << r.length;
        EXPECT_EQ(got.loop_length, r.want_length) << r.start << "+" << r.length;
    }
}

// Each row damages a fresh copy of the small module in one way, so a refusal can come only from
// that change. The lambdas capture nothing, which lets them be stored as plain function pointers.
TEST(XmLoader, OnlyAbsurdCountsAreRefused) {
    struct row {
        const char *what;
        void (*damage)(xm_fixture &);
    };
    const row rows[] = {
        {"65 channels", [](xm_fixture &f) { f.channels = 65; }},
        {"257 patterns", [](xm_fixture &f) { f.pattern_count_override = 257; }},
        {"129 instruments", [](xm_fixture &f) { f.instruments.resize(129); }},
        {"17 samples", [](xm_fixture &f) { f.instruments[1].samples.resize(17); }},
        // 200 patterns of 65535 rows of 64 channels would want 4 GB of cells
        {"patterns past 64 MiB",
         [](xm_fixture &f) {
             f.channels = 64;
             f.patterns.assign(200, xm_fixture_pattern());
             // The file itself stays small, because the patterns have no packed data: 200 headers
             // of 9 bytes ask for 200 * 65535 * 64 * 5 bytes of cells. The limit has to be checked
             // on the declared sizes, before the memory is taken.
             for (auto &p : f.patterns) p.rows = 65535;
         }},
    };
    for (const row &r : rows) {
        xm_fixture f = small_module();
        r.damage(f);
        xm_module m;
        EXPECT_FALSE(load(m, f.bytes())) << r.what;
        EXPECT_NE(m.failure, nullptr) << r.what;
        // A refused load must also give back the patterns it had already set up.
        EXPECT_EQ(m.patterns, nullptr) << r.what << ": nothing is left half loaded";
    }
}

// What the format leaves to the file is read as it stands: the player copes with it.
TEST(XmLoader, ModulesOutsideTheFormatsLimitsStillLoad) {
    struct row {
        const char *what;
        void (*damage)(xm_fixture &);
        void (*check)(const xm_module &);
    };
    const row rows[] = {
        {"another id (it is not compared)", [](xm_fixture &f) { f.id = "Extended Modulo: "; },
         [](const xm_module &m) { EXPECT_EQ(m.patterns[0].rows, 2); }},
        {"song length 0", [](xm_fixture &f) { f.song_length = 0; },
         [](const xm_module &m) { EXPECT_EQ(m.song_length, 0); }},
        {"song length 257", [](xm_fixture &f) { f.song_length = 257; },
         [](const xm_module &m) { EXPECT_EQ(m.song_length, 256); }},
        {"no channels", [](xm_fixture &f) { f.channels = 0; },
         [](const xm_module &m) { EXPECT_EQ(m.patterns[0].cells, nullptr); }},
        {"257 rows", [](xm_fixture &f) { f.patterns[0].rows = 257; },
         [](const xm_module &m) { EXPECT_EQ(m.patterns[0].rows, 257); }},
        // patterns the file does not hold read as empty ones
        {"patterns past the end", [](xm_fixture &f) { f.pattern_count_override = 200; },
         [](const xm_module &m) {
             // The file holds two patterns and then instrument data, so only the last of the 200
             // is looked at: it is surely past the end of the file.
             EXPECT_EQ(m.pattern_count, 200);
             EXPECT_EQ(m.patterns[199].rows, 0);
         }},
        {"13 envelope points", [](xm_fixture &f) { f.instruments[1].point_count_override = 13; },
         [](const xm_module &m) { EXPECT_EQ(m.instruments[1].volume_points, 12); }},
        // sample data that runs past the end of the member ends there
        {"sample data past the end",
         [](xm_fixture &f) { f.instruments[1].samples[1].length_override = 5000; },
         [](const xm_module &m) { EXPECT_LT(m.instruments[1].samples[1].length, 2500); }},
        {"sample length with the top bit set",
         [](xm_fixture &f) { f.instruments[1].samples[0].length_override = 0x80000000u; },
         [](const xm_module &m) { EXPECT_GE(m.instruments[1].samples[0].length, 0); }},
    };
    for (const row &r : rows) {
        xm_fixture f = small_module();
        r.damage(f);
        xm_module m;
        // The module must load first; the row's check then looks at the one value its damage
        // touched.
        ASSERT_TRUE(load(m, f.bytes())) << r.what << ": " << (m.failure ? m.failure : "");
        r.check(m);
    }
}

// Tries every possible length from 0 to one byte short of the whole, so each field is at some
// point cut off, and each two-byte field also cut in half.
TEST(XmLoader, ShortModulesLoadWithTheirMissingFieldsZero) {
    const std::vector<uint8_t> bytes = small_module().bytes();
    xm_module whole;
    // The uncut module is the measure for the cut ones. Missing bytes read as 0, so a cut count is
    // never above the whole one, and the indices used in the loops below stay inside its arrays.
    ASSERT_TRUE(load(whole, bytes));
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        std::vector<uint8_t> part(bytes.begin(), bytes.begin() + long(cut));
        xm_module m;
        ASSERT_TRUE(load(m, part)) << cut << ": " << (m.failure ? m.failure : "");
        // Cut inside the header (the pattern count is at byte 70, the instrument count at 72),
        // the counts past the cut are 0: nothing is allocated for them.
        if (cut <= 70) {
            // A cut at 70 leaves bytes 0 to 69, just short of the pattern count. Cuts from 71 to
            // 73 leave one of the two counts missing or halved, so neither branch judges them.
            EXPECT_EQ(m.pattern_count, 0) << cut;
            EXPECT_EQ(m.instrument_count, 0) << cut;
        } else if (cut >= 74) {
            // From 74 on both bytes of the instrument count are there. The count then stands even
            // when the instruments themselves are cut away.
            EXPECT_EQ(m.instrument_count, whole.instrument_count) << cut;
        }
        // Samples hold at most what the member still had.
        for (int i = 0; i < m.instrument_count; ++i)
            for (int k = 0; k < m.instruments[i].sample_count; ++k)
                EXPECT_LE(m.instruments[i].samples[k].length, whole.instruments[i].samples[k].length) << cut;
    }
}

// A sustain index of 5 and a loop end of 9 are both past the three points, so bits 2 and 4 go and
// only bit 1, the envelope itself, stays. The valid loop start of 1 does not save the loop.
TEST(XmLoader, EnvelopeIndicesPastThePointsDropTheirBit) {
    xm_fixture f = small_module();
    f.instruments[1].volume_sustain = 5; // only 3 points
    f.instruments[1].volume_loop_start = 1;
    f.instruments[1].volume_loop_end = 9;
    f.instruments[1].volume_type = 1 | 2 | 4;
    xm_module m;
    ASSERT_TRUE(load(m, f.bytes())) << m.failure;
    EXPECT_EQ(m.instruments[1].volume_type, 1);
}

TEST(XmLoader, HeaderIsAlways276BytesWhateverItsSizeWordSays) {
    // Modules are read with the fixed header of the published layout; a size word of 300 does
    // not move the first pattern.
    xm_fixture f = small_module();
    // Only the word changes; bytes() still starts the patterns at 336. A loader that trusted the
    // word would look at 60 + 300 = 360 and miss the note 0x31.
    f.header_size = 300;
    xm_module m;
    ASSERT_TRUE(load(m, f.bytes())) << m.failure;
    EXPECT_EQ(m.patterns[0].rows, 2);
    EXPECT_EQ(m.patterns[0].cells[0], 0x31);
}

TEST(XmLoader, ReadsFromAPackMember) {
    const std::string path =
        std::string(::testing::TempDir()) + "xm_loader_test_" + std::to_string(getpid()) + ".pak";
    const std::vector<uint8_t> bytes = small_module().bytes();
    std::string error;
    // The second member is only 12 bytes of text, which ends long before the count fields at bytes
    // 70 and 72.
    ASSERT_TRUE(write_pack(path, {{"song.xm", bytes}, {"junk.xm", pack_bytes("not a module")}}, 7, error))
        << error;
    packfile pack;
    ASSERT_TRUE(pack.open(path.c_str()));
    xm_module m;
    ASSERT_TRUE(m.load(&pack, "song.xm")) << m.failure;
    EXPECT_EQ(m.instruments[1].samples[1].length, 500);
    // Two cases that must stay apart: a name the pack does not have fails, while a member with
    // unfit contents loads as an empty module.
    xm_module missing, junk;
    EXPECT_FALSE(missing.load(&pack, "other.xm"));
    // Any member that is there loads: the text reads as a module of zero counts.
    EXPECT_TRUE(junk.load(&pack, "junk.xm"));
    EXPECT_EQ(junk.pattern_count, 0);
    pack.close();
    std::remove(path.c_str());
}

TEST(XmLoader, EveryRealModuleLoads) {
    const std::vector<std::string> files = real_tracker_modules();
    ASSERT_FALSE(files.empty()) << "bomberclone-data is installed by scripts/setup-debian.sh";
    // A failed load is reported with the file's name and the loop goes on, so one run shows each
    // module that does not load.
    for (const std::string &file : files) {
        ASSERT_TRUE(file_exists(file)) << file;
        const std::vector<uint8_t> bytes = read_file_bytes(file);
        xm_module m;
        EXPECT_TRUE(load(m, bytes)) << file << ": " << (m.failure ? m.failure : "");
        // Loading alone proves little, since even plain text loads with zero counts. A real module
        // must also come out with at least one channel and one instrument.
        EXPECT_GE(m.channel_count, 1) << file;
        EXPECT_GE(m.instrument_count, 1) << file;
    }
}

} // namespace
