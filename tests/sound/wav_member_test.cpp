// WAV files turned into raw sound members: hand-written WAV bytes in, the member's exact
// bytes out; damaged files give a message; `pak create` stores a .wav through it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/packfile.h"
#include "tools/pak/wav_member.h"

namespace {

using bytes = std::vector<unsigned char>;

// Writes the n low bytes of v, lowest first, as WAV fields are stored: 22050 is 0x5622, so with n
// = 4 it gives 0x22 0x56 0 0. Bits above the n bytes are dropped.
void put(bytes &b, uint32_t v, int n) {
    for (int k = 0; k < n; ++k) b.push_back(static_cast<unsigned char>(v >> (8 * k)));
}
// The terminating zero is not written, so a chunk id takes exactly its four bytes.
void put_text(bytes &b, const char *s) {
    for (; *s; ++s) b.push_back(static_cast<unsigned char>(*s));
}

// Builds a WAV with a 16-byte fmt chunk and then the data. An override of 0 means the real data
// size, so a size field of 0 over non-empty data can not be asked for.
bytes wav(int channels, int bits, uint32_t rate, const bytes &data, uint32_t data_size_override = 0,
          bool extra_chunk = false) {
    bytes b;
    put_text(b, "RIFF");
    // The RIFF size stays 0, and the layouts that must convert carry it too: the converter may not
    // depend on this field.
    put(b, 0, 4);
    put_text(b, "WAVE");
    if (extra_chunk) { // an odd-sized chunk before fmt, padded to even
        put_text(b, "LIST");
        // The size counts the three text bytes but not the pad byte after them; a reader that
        // forgets the pad looks for fmt one byte early.
        put(b, 3, 4);
        put_text(b, "abc");
        b.push_back(0);
    }
    put_text(b, "fmt ");
    put(b, 16, 4);
    put(b, 1, 2);
    put(b, uint32_t(channels), 2);
    put(b, rate, 4);
    put(b, rate * uint32_t(channels * bits / 8), 4);
    put(b, uint32_t(channels * bits / 8), 2);
    put(b, uint32_t(bits), 2);
    put_text(b, "data");
    put(b, data_size_override ? data_size_override : uint32_t(data.size()), 4);
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

// An expected member is a 12-byte header (format, rate and frame count, four bytes each, low byte
// first) and then the samples. 8-bit samples move from unsigned to signed by subtracting 128: 0x80
// gives 0, 0xff gives 0x7f, 0x00 gives 0x80. 16-bit samples pass unchanged.
TEST(WavMember, ConvertsEachPcmLayout) {
    const struct {
        const char *what;
        int channels, bits;
        bytes data;
        bool extra;
        bytes member;
    } rows[] = {
        {"8-bit mono is made signed",
         1,
         8,
         {0x80, 0xff, 0x00},
         false,
         {5, 0, 0, 0, 0x22, 0x56, 0, 0, 3, 0, 0, 0, 0x00, 0x7f, 0x80}},
        {"8-bit stereo",
         2,
         8,
         {0x90, 0x70, 0x81},
         false, // the odd byte is not a whole frame
         {6, 0, 0, 0, 0x22, 0x56, 0, 0, 1, 0, 0, 0, 0x10, 0xf0}},
        {"16-bit mono, after a padded chunk",
         1,
         16,
         {0x34, 0x12, 0xcd, 0xab},
         true,
         {9, 0, 0, 0, 0x22, 0x56, 0, 0, 2, 0, 0, 0, 0x34, 0x12, 0xcd, 0xab}},
        {"16-bit stereo", 2, 16, {1, 2, 3, 4, 5, 6, 7, 8}, false, {10, 0, 0, 0, 0x22, 0x56, 0, 0, 2, 0,
                                                                   0,  0, 1, 2, 3,    4,    5, 6, 7, 8}},
    };
    for (const auto &r : rows) {
        bytes out;
        std::string error;
        ASSERT_TRUE(wav_to_sound_member(wav(r.channels, r.bits, 22050, r.data, 0, r.extra), out, error))
            << r.what << ": " << error;
        EXPECT_EQ(out, r.member) << r.what;
    }
}

TEST(WavMember, DamagedOrUnsupportedFilesAreRefused) {
    bytes not_riff = wav(1, 8, 8000, {1});
    not_riff[0] = 'X';
    bytes float_data = wav(1, 16, 8000, {1, 2});
    // Byte 20 is the format tag: 12 bytes of RIFF header, then 8 of fmt id and size. This holds
    // only without the extra chunk.
    float_data[20] = 3; // IEEE float
    bytes no_data = wav(1, 8, 8000, {});
    // With no samples the last 8 bytes are just the data chunk's id and size, so the cut removes
    // that chunk whole.
    no_data.resize(no_data.size() - 8);
    const struct {
        const char *what;
        bytes file;
    } rows[] = {
        {"empty", {}},
        {"not RIFF", not_riff},
        {"float samples", float_data},
        {"24-bit", wav(1, 24, 8000, {1, 2, 3})},
        {"six channels", wav(6, 16, 8000, {})},
        {"data size past the end", wav(1, 8, 8000, {1, 2}, 0xfffffff0u)},
        {"no data chunk", no_data},
    };
    for (const auto &r : rows) {
        bytes out;
        std::string error;
        EXPECT_FALSE(wav_to_sound_member(r.file, out, error)) << r.what;
        EXPECT_FALSE(error.empty()) << r.what;
    }
}

TEST(WavMember, PakCreateStoresAWavAsASoundMember) {
    const std::string dir = ::testing::TempDir() + std::to_string(getpid()) + "_";
    const std::string wav_path = dir + "wav_member_test.wav", pak_path = dir + "wav_member_test.pak";
    const bytes file = wav(1, 8, 11025, {0x80, 0x90});
    FILE *out = std::fopen(wav_path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fwrite(file.data(), 1, file.size(), out);
    std::fclose(out);
    const std::string command =
        std::string(QUVANE_BIN_DIR) + "/pak create " + pak_path + " boom.wav=" + wav_path + " > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    packfile pack;
    ASSERT_TRUE(pack.open(pak_path.c_str()));
    const int slot = pack.open_member("boom.wav");
    ASSERT_GE(slot, 0);
    // 14 bytes are the 12-byte header and two 8-bit frames.
    unsigned char got[14] = {};
    pack.read(got, 14, slot);
    const bytes expected = {5, 0, 0, 0, 0x11, 0x2b, 0, 0, 2, 0, 0, 0, 0x00, 0x10};
    EXPECT_EQ(bytes(got, got + 14), expected);
    // The size the pack reports is 20 bytes more than the sound member itself.
    EXPECT_EQ(pack.member_size("boom.wav"), 20 + 14);
    pack.close();
    std::remove(wav_path.c_str());
    std::remove(pak_path.c_str());
}

} // namespace
