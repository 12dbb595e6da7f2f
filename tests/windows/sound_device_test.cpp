// The wave-out device through a recording function table: the format table, the open sequence
// and its failures, the three-buffer cycle driven by the done flags, prepare and write failures,
// and a clean close. Its bytes are the mixer's, in order.
#include "platform/windows/windows_sound_device.h"

#include "sound/sound_engine.h"
#include "sound/sound_mixer.h"
#include "sound/sound_sample.h"
#include "tests/windows/wave_out_fake.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(WaveFormat, FormatTableAndBufferSize) {
    struct row {
        uint32_t flags;
        int32_t rate;
        int channels, bits, block, buffer;
    };
    const row rows[] = {
        {sample_stereo | sample_16bit, 44100, 2, 16, 4, 22048}, // 176400 / 8 = 22050, low bits cleared
        {sample_mono | sample_8bit, 11025, 1, 8, 1, 1376},      // 1378 cleared to 1376
        {sample_mono | sample_16bit, 22050, 1, 16, 2, 5512},
        {sample_stereo | sample_8bit, 22050, 2, 8, 2, 5512},
    };
    for (const row &r : rows) {
        WAVEFORMATEX f = {};
        ASSERT_TRUE(wave_format_for(r.flags, r.rate, f)) << r.flags;
        EXPECT_EQ(f.wFormatTag, WAVE_FORMAT_PCM);
        EXPECT_EQ(f.nChannels, r.channels);
        EXPECT_EQ(f.wBitsPerSample, r.bits);
        EXPECT_EQ(f.nBlockAlign, r.block);
        EXPECT_EQ(f.nSamplesPerSec, DWORD(r.rate));
        EXPECT_EQ(f.nAvgBytesPerSec, DWORD(r.block * r.rate));
        EXPECT_EQ(f.cbSize, 0);
        EXPECT_EQ(wave_buffer_bytes(f), r.buffer);
    }
    WAVEFORMATEX untouched = {};
    untouched.nChannels = 7;
    for (uint32_t flags : {0u, uint32_t(sample_stereo), uint32_t(sample_16bit)})
        EXPECT_FALSE(wave_format_for(flags, 44100, untouched)) << flags;
    EXPECT_FALSE(wave_format_for(sample_stereo | sample_16bit, 0, untouched));
    EXPECT_EQ(untouched.nChannels, 7);
}

class WaveOut : public ::testing::Test {
  protected:
    void SetUp() override {
        fake_wave_out::reset();
        fake_wave_out::watch(device);
    }
    void TearDown() override { fake_wave_out::reset(); }

    // An engine whose mixer runs at 44100 Hz 16-bit stereo (or the given format) with a tone
    // playing, so that every buffer holds sound that can be told apart.
    void start_engine(uint32_t format = sample_stereo | sample_16bit, int32_t rate = 44100) {
        engine.set_device(&device);
        ASSERT_TRUE(engine.init(16, rate, format, rate));
        ASSERT_TRUE(tone.allocate(4096, sample_mono | sample_8bit));
        for (int k = 0; k < 4096; ++k) tone.data[k] = uint8_t(k * 7);
        tone.frequency = rate;
        tone.format |= sample_loop;
        tone.loop_start = 0;
        tone.loop_length = 4096;
        engine.play_sample(&tone, 64, 40);
    }

    windows_sound_device device{fake_wave_out::functions};
    sound_engine engine;
    sound_sample tone;
};

TEST_F(WaveOut, OpenQueriesThenOpensWithThreeFreeAlignedBuffers) {
    start_engine();
    ASSERT_TRUE(device.is_open());
    const auto &calls = fake_wave_out::calls;
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[0], "open query");
    EXPECT_EQ(calls[1], "open");
    EXPECT_EQ(calls[2], "volume ffffffff");
    EXPECT_EQ(fake_wave_out::last_format.nSamplesPerSec, 44100u);
    for (int i = 0; i < wave_buffer_count; ++i) {
        const WAVEHDR &h = device.header(i);
        EXPECT_EQ(h.dwBufferLength, 22048u) << i;
        EXPECT_EQ(h.dwFlags, DWORD(WHDR_DONE)) << i;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(h.lpData) % 4, 0u) << i;
        for (int j = 0; j < i; ++j) EXPECT_NE(h.lpData, device.header(j).lpData);
    }
    EXPECT_EQ(engine.mixer.xor_mask, 0u); // 16-bit output is signed
}

TEST_F(WaveOut, EightBitOutputIsUnsigned) {
    start_engine(sample_mono | sample_8bit, 11025);
    ASSERT_TRUE(device.is_open());
    EXPECT_EQ(engine.mixer.xor_mask, 0x8000u);
    EXPECT_EQ(device.header(0).dwBufferLength, 1376u);
    // Back to 16-bit: the mixer is initialised anew, which clears the sign flip before open.
    ASSERT_TRUE(engine.init(16, 22050, sample_stereo | sample_16bit, 22050));
    EXPECT_EQ(engine.mixer.xor_mask, 0u);
}

TEST_F(WaveOut, AFormatTheDeviceCannotPlayIsRefusedWithItsMessage) {
    fake_wave_out::query_result = WAVERR_BADFORMAT;
    testing::internal::CaptureStdout();
    engine.set_device(&device);
    EXPECT_FALSE(engine.init(16, 44100, sample_stereo | sample_16bit, 44100));
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed, "Device can not use this format ( error code 32 )\n");
    EXPECT_FALSE(device.is_open());
    EXPECT_EQ(fake_wave_out::calls, std::vector<std::string>{"open query"});
    EXPECT_EQ(device.update(&engine), 0);
    EXPECT_EQ(device.header(0).lpData, nullptr); // nothing allocated
}

TEST_F(WaveOut, OpenIsTriedTenTimes) {
    fake_wave_out::open_failures = 1000;
    engine.set_device(&device);
    EXPECT_FALSE(engine.init(16, 44100, sample_stereo | sample_16bit, 44100)); // the mixer stays sized
    EXPECT_FALSE(device.is_open());
    EXPECT_EQ(fake_wave_out::count("open"), wave_open_attempts);
    EXPECT_EQ(device.update(&engine), 0);
    EXPECT_EQ(device.header(0).lpData, nullptr);

    fake_wave_out::reset();
    fake_wave_out::open_failures = 2;
    ASSERT_EQ(device.open(&engine.mixer), 1);
    EXPECT_EQ(fake_wave_out::count("open"), 3);
}

TEST_F(WaveOut, OneBufferPerTickRefilledOnlyWhenDone) {
    start_engine();
    // The same mix through a device that keeps everything, for the expected bytes.
    std::vector<uint8_t> expected;
    {
        sound_engine twin;
        fake_wave_out::recording_device keep;
        twin.set_device(&keep);
        ASSERT_TRUE(twin.init(16, 44100, sample_stereo | sample_16bit, 44100));
        twin.play_sample(&tone, 64, 40);
        for (int i = 0; i < 4; ++i) {
            keep.frames = 5512;
            twin.update();
        }
        expected = keep.taken;
    }
    const int32_t start = engine.mixer.read_pos;
    for (int i = 0; i < wave_buffer_count; ++i) {
        ASSERT_EQ(device.update(&engine), 1) << i;
        const WAVEHDR &h = device.header(i);
        EXPECT_EQ(fake_wave_out::written.back(), &h);
        EXPECT_EQ(h.dwBufferLength, 22048u);
        EXPECT_EQ(std::vector<uint8_t>(h.lpData, h.lpData + 22048),
                  std::vector<uint8_t>(expected.begin() + 22048 * i, expected.begin() + 22048 * (i + 1)))
            << "buffer " << i;
        EXPECT_EQ(engine.mixer.read_pos, start); // never moves on this device
        EXPECT_EQ(engine.mixer.write_pos, start);
    }
    // All three playing: nothing is mixed.
    EXPECT_EQ(device.update(&engine), 0);
    EXPECT_EQ(fake_wave_out::written.size(), 3u);

    // The second finishes first: it is given back by the system and refilled, the others wait.
    fake_wave_out::finish(device.header(1));
    ASSERT_EQ(device.update(&engine), 1);
    EXPECT_EQ(fake_wave_out::written.back(), &device.header(1));
    EXPECT_EQ(fake_wave_out::count("unprepare 1"), 1); // let go before it was written again
    EXPECT_EQ(std::vector<uint8_t>(device.header(1).lpData, device.header(1).lpData + 22048),
              std::vector<uint8_t>(expected.begin() + 22048 * 3, expected.begin() + 22048 * 4));
    EXPECT_EQ(device.update(&engine), 0);
}

TEST_F(WaveOut, AHeaderThatCannotBePreparedIsNotQueued) {
    start_engine();
    fake_wave_out::prepare_result = MMSYSERR_NOMEM;
    EXPECT_EQ(device.update(&engine), 1);
    EXPECT_TRUE(fake_wave_out::written.empty());
    EXPECT_EQ(device.header(0).dwFlags & WHDR_DONE, 0u); // out of the cycle until the next open
    fake_wave_out::prepare_result = MMSYSERR_NOERROR;
    EXPECT_EQ(device.update(&engine), 1);
    EXPECT_EQ(fake_wave_out::written.back(), &device.header(1));
}

TEST_F(WaveOut, AFailedWriteGivesTheBufferBack) {
    start_engine();
    fake_wave_out::write_result = MMSYSERR_NODRIVER;
    EXPECT_EQ(device.update(&engine), 1);
    EXPECT_EQ(device.header(0).dwFlags, DWORD(WHDR_DONE));
    EXPECT_EQ(fake_wave_out::count("unprepare 0"), 1);
    fake_wave_out::write_result = MMSYSERR_NOERROR;
    EXPECT_EQ(device.update(&engine), 1);
    EXPECT_EQ(fake_wave_out::written.back(), &device.header(0)); // retried, not lost
}

TEST_F(WaveOut, CloseStopsUnpreparesThenClosesAndAReopenStartsFresh) {
    start_engine();
    device.update(&engine);
    device.update(&engine);
    fake_wave_out::calls.clear();
    device.close();
    EXPECT_EQ(fake_wave_out::calls,
              (std::vector<std::string>{"reset", "unprepare 0", "unprepare 1", "close"}));
    EXPECT_FALSE(device.is_open());
    EXPECT_EQ(device.update(&engine), 0);
    device.close(); // closed already: nothing
    EXPECT_EQ(fake_wave_out::count("close"), 1);

    ASSERT_EQ(device.open(&engine.mixer), 1);
    for (int i = 0; i < wave_buffer_count; ++i) EXPECT_EQ(device.header(i).dwFlags, DWORD(WHDR_DONE));
    fake_wave_out::calls.clear();
    ASSERT_EQ(device.open(&engine.mixer), 1); // a second open closes the first
    ASSERT_GE(fake_wave_out::calls.size(), 2u);
    EXPECT_EQ(fake_wave_out::calls[0], "reset");
    EXPECT_EQ(fake_wave_out::calls[1], "close");
}

} // namespace
