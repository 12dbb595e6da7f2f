// The mixer on ramp fixtures (frame k holds the value k), its output packing for every
// format, the ring stop, and the stretch mixer against the plain per-frame form.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "sound/sound_mixer.h"
#include "sound/sound_sample.h"

namespace {

// A 16-bit mono sample whose frame k holds k (k < 1000 keeps everything exact).
void make_ramp(sound_sample &s, int frames, uint32_t extra = 0) {
    ASSERT_TRUE(s.allocate(frames, sample_mono | sample_16bit | extra));
    for (int k = 0; k < frames; ++k) {
        s.data[2 * k] = uint8_t(k & 255);
        s.data[2 * k + 1] = uint8_t(k >> 8);
    }
}

// Reads the left half of a frame of 4 bytes, low byte first and left before right, so it fits only
// 16-bit stereo output in the plain byte order.
int16_t left_at(const sound_mixer &m, int frame) {
    return int16_t(m.ring[4 * frame] | m.ring[4 * frame + 1] << 8);
}

// Mixes `frames` frames of one voice at unity into 16-bit stereo and returns the frame
// values it read (the left output equals the sample value).
std::vector<int> sequence(sound_sample &s, int frames, int32_t step = 1024) {
    // Each call has a mixer of its own, so the voice starts at frame 0. The buffer takes 256
    // frames, which bounds the frames argument. A step of 1024 is one source frame per output
    // frame.
    sound_mixer m;
    EXPECT_TRUE(m.init(1, 44100, 256, sample_stereo | sample_16bit));
    m.voices[0].attach(&s);
    m.voices[0].set_volume(64, 64);
    m.voices[0].step = step;
    m.mix(frames);
    std::vector<int> out;
    for (int i = 0; i < frames; ++i) out.push_back(left_at(m, i));
    return out;
}

TEST(SoundMixer, RampSequencesForEachLoopKind) {
    struct row {
        const char *what;
        uint32_t flags;
        int loop_start, loop_length;
        std::vector<int> expected;
    };
    // A forward loop 4+4 goes from 7 back to 4. A ping-pong loop reads 7 twice as it turns, but on
    // the way down it turns at 5, reads that twice and does not return to 4: 7 7 6 5 5 6 7 7.
    const std::vector<row> rows = {
        {"no loop: frames 0..9, then silence", 0, 0, 0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0}},
        {"forward 4+4", sample_loop, 4, 4, {0, 1, 2, 3, 4, 5, 6, 7, 4, 5, 6, 7, 4}},
        {"ping-pong 4+4", sample_ping_pong, 4, 4, {0, 1, 2, 3, 4, 5, 6, 7, 7, 6, 5, 5, 6, 7, 7, 6, 5}},
        {"loop of length 0 is no loop", sample_loop, 4, 0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0}},
        {"ping-pong of length 0 is no loop", sample_ping_pong, 3, 0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0}},
    };
    for (const row &r : rows) {
        sound_sample s;
        // Real loops end exactly at the end of an 8-frame sample; rows without one use 10 frames,
        // to show playback going on past the loop start to the last frame.
        make_ramp(s, r.flags == 0 || r.loop_length == 0 ? 10 : 8, r.flags);
        s.loop_start = r.loop_start;
        s.loop_length = r.loop_length;
        EXPECT_EQ(sequence(s, int(r.expected.size())), r.expected) << r.what;
    }
}

TEST(SoundMixer, EndOfSampleLeavesVoiceFinishedOnLastFrame) {
    sound_sample s;
    make_ramp(s, 10);
    sound_mixer m;
    ASSERT_TRUE(m.init(1, 44100, 64, sample_stereo | sample_16bit));
    m.voices[0].attach(&s);
    m.voices[0].set_volume(64, 64);
    m.voices[0].step = 1024;
    // 10 frames of sound, then 10 of silence. The voice drops its volumes to 0 but keeps its
    // sample and stays on frame 9, not 10, so the position still points at a frame that exists.
    m.mix(20);
    EXPECT_EQ(m.voices[0].left_volume, 0);
    EXPECT_EQ(m.voices[0].right_volume, 0);
    EXPECT_EQ(m.voices[0].position, 9 * 1024);
    EXPECT_EQ(m.voices[0].sample, &s);
}

TEST(SoundMixer, StepsLongerThanTheLoopStayInsideTheSample) {
    // Loop 4..7 and a step of 5 or 13 frames: every frame read lies in the sample, and once
    // in the loop every read lies inside the loop.
    for (int32_t step_frames : {5, 13, 301}) {
        for (uint32_t flag : {uint32_t(sample_loop), uint32_t(sample_ping_pong)}) {
            sound_sample s;
            make_ramp(s, 8, flag);
            s.loop_start = 4;
            s.loop_length = 4;
            const std::vector<int> got = sequence(s, 40, step_frames * 1024);
            // Not stuck on one frame: the reads move through the loop.
            EXPECT_NE(got[5], got[6]) << "step " << step_frames;
            // The value read is the frame number, so limits on values are limits on positions.
            // Read 0 is frame 0, before the loop, and is therefore left out of the lower limit.
            for (size_t i = 0; i < got.size(); ++i) {
                EXPECT_GE(got[i], 0);
                EXPECT_LT(got[i], 8);
                if (i > 0) {
                    EXPECT_GE(got[i], 4) << "step " << step_frames << " read " << i;
                }
            }
        }
    }
}

TEST(SoundMixer, PositionPastTheEndIsSilentAndReadsNothing) {
    // A sample offset beyond the data: nothing is read, the voice is at its end.
    sound_sample s;
    make_ramp(s, 10);
    sound_sample empty; // no data at all
    for (sound_sample *sample : {&s, &empty}) {
        sound_mixer m;
        ASSERT_TRUE(m.init(1, 44100, 16, sample_stereo | sample_16bit));
        m.voices[0].attach(sample);
        m.voices[0].set_volume(64, 64);
        m.voices[0].step = 1024;
        m.voices[0].position = 4096 << 10;
        m.mix(8);
        for (int i = 0; i < 8; ++i) EXPECT_EQ(left_at(m, i), 0);
        // Volume 0 marks the voice as finished, just as when it plays to its end.
        EXPECT_EQ(m.voices[0].left_volume, 0);
    }
}

TEST(SoundMixer, OutputPackingForEveryFormat) {
    // One 8-bit mono voice, byte 0x40, volumes 64 and 32: left 16384, right 8192.
    struct row {
        const char *what;
        uint32_t format;
        // xor_mask flips the sign bit for unsigned output: 0x4000 becomes 0xc000. byte_map says
        // which byte of the packed frame goes to each output place, so {1, 0, 3, 2} puts the high
        // bytes first. Mono is the average of both sides, (16384 + 8192) / 2 = 12288 or 0x3000,
        // and 8-bit output keeps the high byte, 0x30.
        uint32_t xor_mask;
        int byte_map[4];
        std::vector<uint8_t> frame;
    };
    const std::vector<row> rows = {
        {"16-bit stereo", sample_stereo | sample_16bit, 0, {0, 1, 2, 3}, {0x00, 0x40, 0x00, 0x20}},
        {"16-bit stereo big-endian", sample_stereo | sample_16bit, 0, {1, 0, 3, 2}, {0x40, 0x00, 0x20, 0x00}},
        {"16-bit stereo unsigned",
         sample_stereo | sample_16bit,
         0x8000,
         {0, 1, 2, 3},
         {0x00, 0xc0, 0x00, 0xa0}},
        {"16-bit stereo unsigned big-endian",
         sample_stereo | sample_16bit,
         0x8000,
         {1, 0, 3, 2},
         {0xc0, 0x00, 0xa0, 0x00}},
        {"16-bit mono", sample_mono | sample_16bit, 0, {0, 1, 2, 3}, {0x00, 0x30}},
        {"16-bit mono big-endian", sample_mono | sample_16bit, 0, {1, 0, 3, 2}, {0x30, 0x00}},
        {"8-bit stereo", sample_stereo | sample_8bit, 0, {0, 1, 2, 3}, {0x40, 0x20}},
        {"8-bit stereo unsigned", sample_stereo | sample_8bit, 0x8000, {0, 1, 2, 3}, {0xc0, 0xa0}},
        {"8-bit mono", sample_mono | sample_8bit, 0, {0, 1, 2, 3}, {0x30}},
        {"8-bit mono unsigned", sample_mono | sample_8bit, 0x8000, {0, 1, 2, 3}, {0xb0}},
    };
    sound_sample s;
    ASSERT_TRUE(s.allocate(4, sample_mono | sample_8bit));
    std::memset(s.data, 0x40, 4);
    for (const row &r : rows) {
        sound_mixer m;
        ASSERT_TRUE(m.init(1, 44100, 8, r.format));
        m.xor_mask = r.xor_mask;
        std::memcpy(m.byte_map, r.byte_map, sizeof m.byte_map);
        m.voices[0].attach(&s);
        m.voices[0].set_volume(64, 32);
        m.voices[0].step = 1024;
        m.mix(1);
        ASSERT_EQ(m.write_pos, int(r.frame.size())) << r.what;
        EXPECT_EQ(std::vector<uint8_t>(m.ring, m.ring + r.frame.size()), r.frame) << r.what;
    }
}

TEST(SoundMixer, SumsAreClampedToPlusMinus32767) {
    sound_sample loud;
    ASSERT_TRUE(loud.allocate(1, sample_mono | sample_16bit));
    // Two voices play the same value, so the sums are 60000, -60000 and -65536. The limits are
    // symmetric: the lowest output is -32767, not -32768.
    const struct {
        int16_t value;
        int16_t expected;
    } rows[] = {{30000, 32767}, {-30000, -32767}, {-32768, -32767}};
    for (const auto &r : rows) {
        // Converting to unsigned first gives the two's complement bytes: -30000 is 0x8ad0, stored
        // as d0 8a.
        loud.data[0] = uint8_t(uint16_t(r.value) & 255);
        loud.data[1] = uint8_t(uint16_t(r.value) >> 8);
        sound_mixer m;
        ASSERT_TRUE(m.init(2, 44100, 4, sample_stereo | sample_16bit));
        for (int v = 0; v < 2; ++v) {
            m.voices[v].attach(&loud);
            m.voices[v].set_volume(64, 64);
            // A step of 0 holds the voice on the sample's only frame.
            m.voices[v].step = 0;
        }
        m.mix(1);
        EXPECT_EQ(left_at(m, 0), r.expected) << r.value;
    }
}

TEST(SoundMixer, RingStopsWhenItReachesTheReadPosition) {
    sound_sample s;
    make_ramp(s, 100);
    sound_mixer m;
    ASSERT_TRUE(m.init(1, 44100, 16, sample_stereo | sample_16bit));
    m.voices[0].attach(&s);
    m.voices[0].set_volume(64, 64);
    m.voices[0].step = 1024;
    // Byte 8 is the start of frame 2. Of the 10 frames asked for, 2 are written, and the write
    // position stops on the read position without passing it, so data not yet taken is not
    // overwritten.
    m.read_pos = 8;
    m.write_pos = 0;
    m.mix(10);
    EXPECT_EQ(m.write_pos, 8);
    EXPECT_EQ(left_at(m, 0), 0);
    EXPECT_EQ(left_at(m, 1), 1);
    EXPECT_EQ(m.ring[8], 0); // untouched beyond the read position
}

TEST(SoundMixer, StopAllKeepsVolumesForTheNextAttach) {
    sound_sample s;
    make_ramp(s, 4);
    sound_mixer m;
    ASSERT_TRUE(m.init(3, 44100, 4, sample_stereo | sample_16bit));
    m.voices[1].play(&s);
    m.voices[1].set_volume(20, 30);
    // The sample is taken off but the volumes 20 and 30 stay, and attach does not set them again.
    // A voice that is to start with other volumes needs set_volume.
    m.stop_all();
    EXPECT_EQ(m.voices[1].sample, nullptr);
    EXPECT_EQ(m.voices[1].left_volume, 20);
    m.voices[1].attach(&s);
    EXPECT_EQ(m.voices[1].right_volume, 30);
    EXPECT_EQ(m.voices[1].position, 0);
}

TEST(SoundChannel, StepFollowsFrequencyAndIsBounded) {
    sound_mixer m;
    ASSERT_TRUE(m.init(1, 44100, 4, sample_stereo | sample_16bit));
    sound_channel &v = m.voices[0];
    // The step is hz * 1024 / 44100 with the fraction cut off: 8363 Hz gives 194.19, so 194. Rates
    // of 0 and below give 0, and 2000000000 is held to max_voice_frequency.
    const struct {
        int32_t hz;
        int32_t step;
    } rows[] = {{44100, 1024}, {22050, 512},
                {8363, 194},   {0, 0},
                {-500, 0},     {2000000000, int32_t((int64_t(max_voice_frequency) << 10) / 44100)}};
    for (const auto &r : rows) {
        v.set_frequency(r.hz);
        EXPECT_EQ(v.step, r.step) << r.hz;
    }
    v.set_period(428);
    // Twice the period is 856, and the division gives 8287 Hz. Period 0 gives step 0 instead of a
    // division by zero.
    EXPECT_EQ(v.frequency, 7093789 / 856);
    v.set_period(0);
    EXPECT_EQ(v.step, 0);
}

// Fills a mixer with voices of every sample format and loop kind at uneven steps.
void set_up_voices(sound_mixer &m, std::vector<sound_sample> &samples) {
    // Four formats times three loop kinds make 12 voices, so the mixer and samples both need at
    // least 12 entries. Voice 9 is the 16-bit stereo one without a loop. The other steps run from
    // 700 to 2603, about 0.7 to 2.5 frames, so positions carry fractions from call to call.
    const uint32_t formats[] = {sample_mono | sample_8bit, sample_mono | sample_16bit,
                                sample_stereo | sample_8bit, sample_stereo | sample_16bit};
    const uint32_t loops[] = {0, sample_loop, sample_ping_pong};
    int v = 0;
    for (uint32_t f : formats)
        for (uint32_t l : loops) {
            sound_sample &s = samples[v];
            const int frames = 300 + 37 * v;
            ASSERT_TRUE(s.allocate(frames, f | l));
            const int bytes = frames * format_bytes_per_frame(f);
            // The bytes depend on k and v alone, so two mixers set up by this function play
            // identical data.
            for (int k = 0; k < bytes; ++k) s.data[k] = uint8_t((k * 37 + v * 11) ^ (k >> 3));
            // The loop ends at frame 150 + 4 * v, inside the 300 + 37 * v frames of the sample.
            s.loop_start = 50 + v;
            s.loop_length = 100 + 3 * v;
            m.voices[v].attach(&s);
            m.voices[v].set_volume(10 + 4 * v, 60 - 3 * v);
            // One 16-bit stereo voice steps exactly one frame per frame, as the music ring does.
            m.voices[v].step = v == 9 ? 1024 : 700 + 173 * v;
            ++v;
        }
}

TEST(SoundMixer, StretchMixMatchesThePlainPerFrameMix) {
    const struct {
        uint32_t format;
        uint32_t xor_mask;
        // The map {1, 1, 2, 0} is neither plain nor swapped order: byte 1 goes out twice and byte
        // 3 not at all, so the packing has to follow the map itself, not just tell two common
        // orders apart.
        int byte_map[4];
        int master, shift;
    } outputs[] = {{sample_stereo | sample_16bit, 0, {0, 1, 2, 3}, 300, 0},
                   {sample_stereo | sample_16bit, 0, {0, 1, 2, 3}, 256, 2}, // the music mixer
                   {sample_stereo | sample_16bit, 0x8000, {0, 1, 2, 3}, 64, 0},
                   {sample_stereo | sample_16bit, 0x8000, {1, 0, 3, 2}, 300, 0},
                   {sample_stereo | sample_16bit, 0, {1, 1, 2, 0}, 256, 0},
                   {sample_mono | sample_16bit, 0x8000, {1, 0, 3, 2}, 256, 0},
                   {sample_stereo | sample_8bit, 0, {0, 1, 2, 3}, 300, 0},
                   {sample_mono | sample_8bit, 0x8000, {0, 1, 2, 3}, 300, 0}};
    for (const auto &o : outputs) {
        const uint32_t out = o.format;
        std::vector<sound_sample> a(12), b(12);
        sound_mixer fast, plain;
        ASSERT_TRUE(fast.init(12, 44100, 5000, out));
        ASSERT_TRUE(plain.init(12, 44100, 5000, out));
        set_up_voices(fast, a);
        set_up_voices(plain, b);
        fast.master_volume = plain.master_volume = o.master;
        fast.volume_shift = plain.volume_shift = o.shift;
        fast.xor_mask = plain.xor_mask = o.xor_mask;
        std::memcpy(fast.byte_map, o.byte_map, sizeof fast.byte_map);
        std::memcpy(plain.byte_map, o.byte_map, sizeof plain.byte_map);
        // Start part-way round the ring, with the consumer somewhere ahead, so that the
        // packing wraps and stops at the read position.
        fast.write_pos = plain.write_pos = 4000 * fast.output_bytes_per_frame();
        // 1000 frames remain before the ring's end and 3000 after the wrap, so 4000 are free. The
        // calls of 1 and 333 leave 3666, and the large call then crosses the end of the ring.
        fast.read_pos = plain.read_pos = 3000 * fast.output_bytes_per_frame();
        for (int call : {1, 333}) {
            fast.mix(call);
            plain.mix_single_pass(call);
        }
        for (int v = 0; v < 12; ++v) {
            EXPECT_EQ(fast.voices[v].position, plain.voices[v].position) << v;
            EXPECT_EQ(fast.voices[v].step, plain.voices[v].step) << v;
            EXPECT_EQ(fast.voices[v].left_volume, plain.voices[v].left_volume) << v;
        }
        // 3666 frames are left before the read position; the rest of this call is dropped
        // (the plain form also stops its voices there, so only the bytes are compared).
        fast.mix(4000);
        plain.mix_single_pass(4000);
        EXPECT_EQ(fast.write_pos, fast.read_pos) << "the ring is full";
        ASSERT_EQ(fast.write_pos, plain.write_pos);
        // The whole ring is compared, including the 1000 frames from 3000 to 4000 that neither
        // mixer may write.
        EXPECT_EQ(0, std::memcmp(fast.ring, plain.ring, size_t(fast.ring_size)));
    }
}

TEST(SoundMixer, ChunkedCallsGiveTheSameBytesAsOneCall) {
    const int total = 1 + 7 + 1102 + 4410;
    std::vector<sound_sample> a(12), b(12);
    sound_mixer whole, chunked;
    // One frame more than the 5520 mixed. In a ring of exactly that size the write position would
    // come back to 0 and tell nothing.
    ASSERT_TRUE(whole.init(12, 44100, total + 1, sample_stereo | sample_16bit));
    ASSERT_TRUE(chunked.init(12, 44100, total + 1, sample_stereo | sample_16bit));
    set_up_voices(whole, a);
    set_up_voices(chunked, b);
    whole.mix(total);
    // The calls meet at frames 1, 8 and 1110, where each voice must resume with the fraction of
    // its position and its direction in a ping-pong loop intact.
    for (int call : {1, 7, 1102, 4410}) chunked.mix(call);
    ASSERT_EQ(whole.write_pos, chunked.write_pos);
    EXPECT_EQ(0, std::memcmp(whole.ring, chunked.ring, size_t(whole.ring_size)));
}

TEST(SoundMixer, RequestsBeyondTheBufferAreCut) {
    sound_sample s;
    make_ramp(s, 100, sample_loop);
    s.loop_start = 0;
    s.loop_length = 100;
    sound_mixer m;
    ASSERT_TRUE(m.init(1, 44100, 10, sample_stereo | sample_16bit));
    m.voices[0].play(&s);
    m.voices[0].step = 1024;
    m.mix(1000); // the accumulator holds 10 frames; the rest is not mixed
    // The 100-frame loop does not end by itself, so frame 10 shows that the other 990 frames were
    // dropped without moving the voice.
    EXPECT_EQ(m.voices[0].position, 10 * 1024);
    EXPECT_FALSE(m.init(1, 44100, 0, sample_stereo));
}

TEST(SoundSample, AllocateAndClampLoop) {
    sound_sample s;
    EXPECT_FALSE(s.allocate(-1, sample_mono | sample_8bit));
    EXPECT_FALSE(s.allocate(max_sample_frames + 1, sample_mono | sample_8bit));
    ASSERT_TRUE(s.allocate(10, sample_stereo | sample_16bit | sample_loop));
    EXPECT_EQ(s.length, 10);
    EXPECT_EQ(s.frequency, 0);
    // A loop that runs past the end is shortened: start 2 and length 100 in 10 frames leave 8. A
    // start at the end, a negative start, or a length of 0 or less removes the loop flag and
    // clears both bounds.
    const struct {
        int start, length;
        int want_start, want_length;
        bool loops;
    } rows[] = {{2, 4, 2, 4, true},   {2, 100, 2, 8, true}, {10, 2, 0, 0, false},
                {-1, 4, 0, 0, false}, {3, 0, 0, 0, false},  {0, -5, 0, 0, false}};
    for (const auto &r : rows) {
        // Set again for each row, because clamp_loop removes the loop flag.
        s.format = sample_stereo | sample_16bit | sample_loop;
        s.loop_start = r.start;
        s.loop_length = r.length;
        s.clamp_loop();
        EXPECT_EQ(bool(s.format & sample_loop), r.loops) << r.start << "+" << r.length;
        EXPECT_EQ(s.loop_start, r.want_start);
        EXPECT_EQ(s.loop_length, r.want_length);
    }
}

} // namespace
