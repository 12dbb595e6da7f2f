// The MOD loader on small modules written here: the 31- and 15-sample forms, the tag table,
// the lines it prints, sample data after the 2-byte skip, and damaged or truncated files,
// which fail cleanly or read zeros and never read outside the file.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "sound/mod_player.h"
#include "sound/sound_channel.h"
#include "tests/sound/mod_fixture.h"
#include "tests/support/test_files.h"

namespace {

struct loaded {
    mod_player player;
    std::vector<std::string> lines;
    bool ok = false;

    explicit loaded(const std::vector<uint8_t> &bytes) {
        player.report = [](void *context, const char *text) {
            static_cast<loaded *>(context)->lines.push_back(text);
        };
        player.report_context = this;
        ok = player.load_memory(bytes.data(), int64_t(bytes.size()));
    }
    int lines_starting(const std::string &start) const {
        int n = 0;
        for (const std::string &l : lines) n += l.compare(0, start.size(), start) == 0;
        return n;
    }
};

TEST(ModLoader, ThirtyOneSampleForm) {
    mod_fixture f;
    f.name = "fixture song";
    mod_fixture_sample lead;
    lead.name = "lead";
    lead.data = {0xEE, 0xEE, 1, 2, 3, 4, 5, 6, 7, 8};
    lead.finetune = 3;
    lead.volume = 48;
    lead.repeat_offset = 1; // bytes 2..5 of the stored data
    lead.repeat_words = 2;
    f.samples = {lead, mod_fixture_sample{}};
    f.samples[1].name = "empty";
    f.orders = {0, 1, 2, 0};
    f.cells = {{5, 3, 0x1F, 0x123, 0xC, 0x40, 1}};
    loaded m(f.bytes());
    ASSERT_TRUE(m.ok);
    const mod_player &p = m.player;

    EXPECT_EQ(std::string(p.name, 12), "fixture song");
    EXPECT_EQ(p.channel_count, 4);
    EXPECT_EQ(p.max_pattern, 2);
    EXPECT_EQ(p.last_order, 2);
    const mod_sample &s = p.samples[0];
    EXPECT_EQ(s.format, uint32_t(sample_mono | sample_8bit));
    EXPECT_EQ(s.length, 8) << "the first two bytes are skipped";
    ASSERT_NE(s.data, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(s.data, s.data + 8), std::vector<uint8_t>({1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(s.loop_start, 0) << "2 bytes, less the two skipped";
    EXPECT_EQ(s.loop_length, 4);
    EXPECT_EQ(s.finetune, 3);
    EXPECT_EQ(s.volume, 48);
    EXPECT_EQ(p.samples[1].length, 0);
    EXPECT_EQ(p.samples[1].data, nullptr);

    // Pattern 1, row 5, channel 3: sample 0x1F, period 0x123, effect 12, parameter 0x40.
    const uint16_t *cell = p.patterns[1].cells + (5 * 4 + 3) * 2;
    EXPECT_EQ(cell[0], 0x1123);
    EXPECT_EQ(cell[1], 0xFC40);
    EXPECT_EQ(p.patterns[3].cells, nullptr) << "only patterns 0 .. max_pattern are read";

    ASSERT_EQ(m.lines.size(), 1u + 31u + 4u);
    EXPECT_EQ(m.lines[0], "module name ( fixture song ) read...");
    EXPECT_EQ(m.lines[1], "sample: lead (10) ( repeat: 2 6 )");
    EXPECT_EQ(m.lines[2], "sample: empty (0) ( repeat: 0 0 )");
    EXPECT_EQ(m.lines[32], "mod type: M.K.");
    EXPECT_EQ(m.lines[33], "channel size: 4");
    EXPECT_EQ(m.lines[34], "patterns loaded");
    EXPECT_EQ(m.lines[35], "samples loaded");
}

TEST(ModLoader, FifteenSampleFormHasBlanksForItsTag) {
    mod_fixture f;
    f.fifteen = true;
    f.samples = {mod_tone(20)};
    f.cells = {{0, 0, 1, 428, 0, 0}};
    const std::vector<uint8_t> bytes = f.bytes();
    ASSERT_EQ(std::string(bytes.begin() + 600, bytes.begin() + 604), "    ");
    loaded m(bytes);
    ASSERT_TRUE(m.ok);
    EXPECT_EQ(m.player.channel_count, 4);
    EXPECT_EQ(m.lines_starting("sample: "), 15);
    EXPECT_EQ(m.lines_starting("mod type:     "), 1);
    EXPECT_EQ(m.player.patterns[0].cells[0], 0x01AC) << "patterns follow the blank tag at byte 604";
    EXPECT_EQ(m.player.samples[0].length, 18);
    for (int i = 15; i < 31; ++i) EXPECT_EQ(m.player.samples[i].length, 0) << i;
}

TEST(ModLoader, BlanksInTheTwentiethSampleNameReadAsTheFifteenSampleForm) {
    // Characters 11 to 14 of the 20th sample's name are bytes 600..603 of the file.
    mod_fixture f;
    f.samples.resize(20);
    f.samples[19].name = std::string(10, '\0') + "    ";
    loaded m(f.bytes());
    ASSERT_TRUE(m.ok);
    EXPECT_EQ(m.lines_starting("sample: "), 15);
    EXPECT_EQ(m.lines_starting("mod type:     "), 1);
    EXPECT_EQ(m.player.channel_count, 4);
}

TEST(ModLoader, ChannelsByTag) {
    const struct {
        const char *tag;
        int channels;
    } rows[] = {{"M.K.", 4}, {"M!K!", 4}, {"FLT4", 4}, {"4CHN", 4}, {"6CHN", 6}, {"FLT8", 8},
                {"8CHN", 8}, {"CD81", 8}, {"OKTA", 8}, {"XYZW", 0}, {"m.k.", 0}};
    for (const auto &r : rows) {
        mod_fixture f;
        f.tag = r.tag;
        f.channels = r.channels ? r.channels : 4;
        f.cells = {{63, f.channels - 1, 0, 0, 0xF, 1}};
        loaded m(f.bytes());
        EXPECT_EQ(m.lines_starting(std::string("mod type: ") + r.tag), 1) << r.tag;
        if (r.channels == 0) {
            EXPECT_FALSE(m.ok) << r.tag;
            EXPECT_EQ(m.player.channels, nullptr) << r.tag;
            continue;
        }
        ASSERT_TRUE(m.ok) << r.tag;
        EXPECT_EQ(m.player.channel_count, r.channels) << r.tag;
        EXPECT_EQ(m.lines_starting("channel size: " + std::to_string(r.channels)), 1) << r.tag;
        EXPECT_EQ(m.player.patterns[0].cells[(63 * r.channels + r.channels - 1) * 2 + 1], 0x0F01)
            << r.tag << ": the last cell of the pattern";
    }
}

TEST(ModLoader, EveryTruncationFailsOrReadsZeros) {
    // With sample data every cut fails: the data is the end of the file.
    mod_fixture with_sample;
    with_sample.samples = {mod_tone(100)};
    with_sample.cells = {{0, 0, 1, 428, 0, 0}};
    const std::vector<uint8_t> full = with_sample.bytes();
    ASSERT_EQ(full.size(), 1084u + 1024u + 100u);
    for (size_t n = 0; n <= full.size(); ++n) {
        loaded m(std::vector<uint8_t>(full.begin(), full.begin() + n));
        ASSERT_EQ(m.ok, n == full.size()) << n << " bytes";
        if (!m.ok) {
            EXPECT_EQ(m.player.channels, nullptr) << n;
        }
    }
    // Without sample data a cut in the patterns is not noticed: the rest reads as zeros.
    mod_fixture no_samples;
    no_samples.cells = {{0, 0, 0, 428, 0, 0}, {63, 3, 0, 0, 0xF, 2}};
    const std::vector<uint8_t> bytes = no_samples.bytes();
    // The big-endian word at byte `at` of the first n bytes, a missing byte read as 0.
    const auto word = [&bytes](size_t n, size_t at) {
        return (at < n ? bytes[at] << 8 : 0) | (at + 1 < n ? bytes[at + 1] : 0);
    };
    for (size_t n = 1080; n <= bytes.size(); ++n) {
        loaded m(std::vector<uint8_t>(bytes.begin(), bytes.begin() + n));
        ASSERT_EQ(m.ok, n >= 1084) << n << " bytes";
        if (!m.ok) continue;
        const uint16_t *cells = m.player.patterns[0].cells;
        EXPECT_EQ(cells[0], word(n, 1084)) << n;
        EXPECT_EQ(cells[255 * 2 + 1], word(n, bytes.size() - 2)) << n;
    }
    EXPECT_EQ(word(bytes.size(), 1084), 428);
    EXPECT_EQ(word(bytes.size(), bytes.size() - 2), 0x0F02);
}

TEST(ModLoader, RefusedFiles) {
    const auto bytes_with = [](void (*change)(mod_fixture &)) {
        mod_fixture f;
        f.samples = {mod_tone(100)};
        change(f);
        return f.bytes();
    };
    const struct {
        const char *what;
        std::vector<uint8_t> bytes;
        int lines; // printed before the failure
    } rows[] = {
        {"empty file", {}, 0},
        {"short name", std::vector<uint8_t>(19, 'a'), 0},
        {"short sample name", std::vector<uint8_t>(40, 0), 1},
        {"no look-ahead bytes", std::vector<uint8_t>(599, 0), 16},
        {"sample longer than the file", bytes_with([](mod_fixture &f) { f.samples[0].length_words = 1000; }),
         1 + 31 + 3},
        {"unknown tag", bytes_with([](mod_fixture &f) { f.tag = "ABCD"; }), 1 + 31 + 1},
    };
    for (const auto &r : rows) {
        loaded m(r.bytes);
        EXPECT_FALSE(m.ok) << r.what;
        EXPECT_EQ(int(m.lines.size()), r.lines) << r.what;
        EXPECT_EQ(m.player.channels, nullptr) << r.what;
        EXPECT_EQ(m.player.samples[0].data, nullptr) << r.what << ": nothing is kept";
        // A player left empty prepares at once and renders nothing.
        EXPECT_TRUE(m.player.prepare(44100, sample_stereo | sample_16bit, 4410)) << r.what;
        EXPECT_EQ(m.player.data, nullptr) << r.what;
        m.player.render(1000, 0);
    }
}

TEST(ModLoader, LoadFileReadsThePath) {
    mod_fixture f;
    f.samples = {mod_tone(64)};
    scratch_folder folder("mod-loader");
    ASSERT_FALSE(folder.path.empty());
    const std::string path = folder.path + "/song.mod";
    const std::vector<uint8_t> bytes = f.bytes();
    write_file(path, std::string(bytes.begin(), bytes.end()));
    mod_player p;
    p.report = nullptr;
    ASSERT_TRUE(p.load_file(path.c_str()));
    EXPECT_EQ(p.channel_count, 4);
    EXPECT_EQ(p.samples[0].length, 62);
    music_player &as_music = p;
    EXPECT_TRUE(as_music.load(path.c_str()));
    EXPECT_FALSE(p.load_file((folder.path + "/missing.mod").c_str()));
    EXPECT_EQ(p.channels, nullptr) << "a failed load leaves the player empty";
}

TEST(ModLoader, PatternsPastTheKeptOnesAreSteppedOver) {
    // Order entry 70 needs 71 stored patterns; the 64 kept are read, the rest stepped over,
    // and the sample data after them is found. Pattern 70 plays as empty rows.
    mod_fixture f;
    f.orders = {0, 70};
    f.samples = {mod_tone(10)};
    f.samples[0].data = {0, 0, 9, 8, 7, 6, 5, 4, 3, 2};
    f.cells = {{0, 0, 1, 428, 0xF, 1}};
    loaded m(f.bytes());
    ASSERT_TRUE(m.ok);
    EXPECT_EQ(m.player.max_pattern, 70);
    EXPECT_NE(m.player.patterns[63].cells, nullptr);
    ASSERT_NE(m.player.samples[0].data, nullptr);
    EXPECT_EQ(m.player.samples[0].data[0], 9);
    EXPECT_EQ(m.player.samples[0].data[7], 2);
    m.player.report = nullptr;
    ASSERT_TRUE(m.player.prepare(44100, sample_stereo | sample_16bit, 44100));
    for (int t = 0; t < 64 + 64; ++t) m.player.tick();
    EXPECT_EQ(m.player.order, 0) << "pattern 70's 64 rows were played";
}

TEST(ModLoader, OneWordSampleKeepsTheNextSamplesInPlace) {
    // A sample of one word still has its two bytes in the file; the next sample's data
    // starts after them.
    mod_fixture f;
    mod_fixture_sample tiny;
    tiny.data = {0x11, 0x22};
    mod_fixture_sample next;
    next.data = {0, 0, 5, 6, 7, 8};
    f.samples = {tiny, next};
    loaded m(f.bytes());
    ASSERT_TRUE(m.ok);
    EXPECT_EQ(m.player.samples[0].length, 0);
    ASSERT_EQ(m.player.samples[1].length, 4);
    EXPECT_EQ(std::vector<uint8_t>(m.player.samples[1].data, m.player.samples[1].data + 4),
              std::vector<uint8_t>({5, 6, 7, 8}));
}

// The song name, the sample names and the tag are bytes of the file: the lines show their
// control bytes escaped (a name of 20 or 22 characters has no terminator of its own).
TEST(ModLoader, TextsOfTheFileArePrintedWithControlBytesEscaped) {
    mod_fixture f;
    f.name = "\x1b]0;pwned\x07\x1b[2Jsongs!";
    ASSERT_EQ(f.name.size(), 20u);
    f.samples = {mod_tone(10)};
    f.samples[0].name = "lead\tbass\r\n\x7f\xc3\xa9\\";
    f.tag = "\x1b[2J";
    loaded m(f.bytes());
    EXPECT_FALSE(m.ok) << "no MOD tag";
    ASSERT_EQ(m.lines.size(), 1u + 31u + 1u);
    EXPECT_EQ(m.lines[0], "module name ( \\x1b]0;pwned\\x07\\x1b[2Jsongs! ) read...");
    EXPECT_EQ(m.lines[1], "sample: lead\\tbass\\r\\n\\x7f\xc3\xa9\\ (10) ( repeat: 0 0 )");
    EXPECT_EQ(m.lines[32], "mod type: \\x1b[2J");
    for (const std::string &line : m.lines) EXPECT_EQ(line.find('\x1b'), std::string::npos) << line;
}

TEST(ModLoader, HeaderValuesPastTheirRanges) {
    // A loop past the data is printed and kept, yet no loop flag is set: the voice plays the
    // data once and stops on its last frame. A volume above 64 is taken as 64.
    mod_fixture f;
    f.samples = {mod_tone(10, 200)};
    f.samples[0].repeat_offset = 1000;
    f.samples[0].repeat_words = 1000;
    f.cells = {{0, 1, 1, 214, 0, 0}};
    loaded m(f.bytes());
    ASSERT_TRUE(m.ok);
    EXPECT_EQ(m.lines[1], "sample: tone (10) ( repeat: 2000 4000 )");
    const mod_sample &s = m.player.samples[0];
    EXPECT_EQ(s.loop_start, 1998);
    EXPECT_EQ(s.loop_length, 2000);
    EXPECT_EQ(s.format & (sample_loop | sample_ping_pong), 0u);
    EXPECT_EQ(s.volume, 64);
    ASSERT_TRUE(m.player.prepare(8000, sample_stereo | sample_16bit, 8000));
    m.player.render(4000, 0);
    const sound_channel &voice = *m.player.channels[1].voice;
    EXPECT_EQ(voice.sample, &s);
    EXPECT_EQ(voice.left_volume, 0) << "the sample has ended";
    EXPECT_LT(voice.position >> 10, s.length);
}

} // namespace
