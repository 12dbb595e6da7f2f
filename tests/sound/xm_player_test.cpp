// The XM player on small modules written here: tick length, rows and orders, frequencies,
// panning, envelopes, the effects it carries out and the lines it prints for the others.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "sound/sound_channel.h"
#include "sound/xm_module.h"
#include "sound/xm_player.h"
#include "tests/sound/xm_fixture.h"

namespace {

// One instrument with one 8-bit looping sample of 256 frames; map entry 0 everywhere.
xm_fixture_instrument tone_instrument(int volume = 64, int panning = 128) {
    xm_fixture_instrument in;
    xm_fixture_sample s;
    // XM samples are stored as deltas, so a constant 3 decodes to a ramp that wraps in 8 bits. 256
    // x 3 = 768 is a multiple of 256, so the ramp is back at its starting value when the loop
    // repeats.
    s.deltas.assign(256, 3);
    s.type = 1;
    s.loop_start = 0;
    s.loop_length = 256;
    s.volume = volume;
    s.panning = panning;
    in.samples.push_back(s);
    return in;
}

// A module of `channels` channels whose single pattern holds the given cells (row-major).
struct cell_spec {
    // Numbers as the file stores them. Notes count from 1, so 49 becomes channel note 48, and 97
    // is key off. Instruments count from 1 too, and 0 in any field after the channel means nothing
    // is given there.
    int row, channel, note, instrument, volume, effect, param;
};
// The order of `cells` does not matter, because each place in the pattern looks up its own cell.
// Two specs for the same place would both be packed and push the later cells out of position, so
// give each place at most one.
xm_fixture module_with(int rows, int channels, const std::vector<cell_spec> &cells) {
    xm_fixture f;
    f.channels = channels;
    xm_fixture_pattern p;
    p.rows = rows;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < channels; ++c) {
            bool placed = false;
            for (const cell_spec &s : cells)
                if (s.row == r && s.channel == c) {
                    add_cell(p.packed, s.note, s.instrument, s.volume, s.effect, s.param);
                    placed = true;
                }
            // A packed pattern has no coordinates, so a place without a spec still needs its empty
            // cell to keep the following ones aligned.
            if (!placed) add_empty(p.packed);
        }
    f.patterns.push_back(p);
    // This is instrument 1 to the cells. Tests replace or alter `instruments[0]` before building a
    // `played`, which serializes the fixture in its constructor.
    f.instruments.push_back(tone_instrument());
    return f;
}

// A loaded module with its prepared player and the lines it reported. The player holds pointers to
// `module` and to this object, so a `played` must stay where it was built. The member order
// matters as well: the player is destroyed before the module it points to.
struct played {
    xm_module module;
    std::unique_ptr<xm_player> player;
    std::vector<std::string> lines;

    explicit played(const xm_fixture &f, int rate = 44100) {
        const std::vector<uint8_t> bytes = f.bytes();
        // A failed EXPECT does not leave the constructor, so after a load failure the test runs on
        // and later failures may only be consequences of this one.
        EXPECT_TRUE(module.load_memory(bytes.data(), int64_t(bytes.size()))) << module.failure;
        player.reset(static_cast<xm_player *>(module.create_player()));
        player->module = &module;
        // The lambda captures nothing and finds its object through the context pointer, so
        // `report_context` has to be set before the first tick can report a line.
        player->report = [](void *context, const char *text) {
            static_cast<played *>(context)->lines.push_back(text);
        };
        player->report_context = this;
        EXPECT_TRUE(player->prepare(rate, sample_stereo | sample_16bit, rate));
    }
    xm_channel &channel(int c) { return player->channels[c]; }
    // Ticks advance the song without mixing. Voice positions therefore stand still here, and tests
    // that need them to move call `mixer.mix` themselves.
    void ticks(int n) {
        for (int i = 0; i < n; ++i) player->tick();
    }
};

// The quarter points fix a period of 64 entries and an amplitude of 255. In an exact sine entries
// 33 and 63 would be equal, both near -24.99, but the table holds -24 and -25, so generating it
// with another rounding fails here.
TEST(XmPlayer, SineTable) {
    xm_player p;
    EXPECT_EQ(p.sine[0], 0);
    EXPECT_EQ(p.sine[16], 255);
    EXPECT_EQ(p.sine[32], 0);
    EXPECT_EQ(p.sine[33], -24);
    EXPECT_EQ(p.sine[48], -255);
    EXPECT_EQ(p.sine[63], -25);
}

TEST(XmPlayer, TickLengthFollowsRateAndClampedBpm) {
    // A tick lasts rate x 5 / (2 x bpm) frames, rounded down: 44100 x 5 / 250 = 882 and 22050 x 5
    // / 300 = 367.5, giving 367. The bpm is held to 32..255, so 0 and 1 both divide by 64, and
    // 1000 gives the same 432 as 255.
    const struct {
        int rate, bpm, frames;
    } rows[] = {{44100, 125, 882},          {22050, 150, 367}, {44100, 0, 44100 * 5 / 64},
                {44100, 1, 44100 * 5 / 64}, {44100, 255, 432}, {44100, 1000, 432}};
    for (const auto &r : rows) {
        played p(module_with(1, 1, {}), r.rate);
        // Set directly on the player, past the loader and the effects, so the clamp has to be in
        // `tick_frames` itself.
        p.player->bpm = r.bpm;
        EXPECT_EQ(p.player->tick_frames(), r.frames) << r.rate << " Hz " << r.bpm << " bpm";
    }
}

TEST(XmPlayer, RowsLastSpeedTicksAndTheSongWraps) {
    // Effect 15 with a small parameter sets the speed. It stands on row 1, so row 0 still runs at
    // the starting speed of 6 and the change must count within its own row.
    xm_fixture f = module_with(2, 1, {{1, 0, 0, 0, 0, 15, 3}});
    f.song_length = 2;
    f.orders = {0, 0};
    played p(f);
    p.ticks(5);
    EXPECT_EQ(p.player->row, 0);
    p.ticks(1);
    EXPECT_EQ(p.player->row, 1); // six ticks at speed 6
    p.ticks(3);                  // F03 on row 1: three ticks
    EXPECT_EQ(p.player->order, 1);
    EXPECT_EQ(p.player->row, 0);
    // Speed 3 stays in force in the second order: three ticks for row 0 and three for row 1.
    p.ticks(3 + 3);
    EXPECT_EQ(p.player->order, 0) << "after the last row of the last order comes order 0";
    EXPECT_EQ(p.player->row, 0);

    played every(module_with(4, 1, {{0, 0, 0, 0, 0, 15, 0}}));
    every.ticks(1);
    EXPECT_EQ(every.player->row, 1);
    every.ticks(1);
    EXPECT_EQ(every.player->row, 2) << "speed 0: every tick is a new row";
}

TEST(XmPlayer, NoteStartsTheMappedSampleAtItsVolumeAndPanning) {
    xm_fixture f = module_with(1, 1, {{0, 0, 49, 1, 0, 0, 0}});
    // Values unlike the defaults of 64 and 128, so that a channel left at its defaults would fail.
    f.instruments[0] = tone_instrument(40, 200);
    played p(f);
    p.ticks(1);
    xm_channel &c = p.channel(0);
    EXPECT_EQ(c.note, 48);
    EXPECT_EQ(c.volume, 40);
    EXPECT_EQ(c.panning, 200);
    EXPECT_EQ(c.voice->sample, &p.module.instruments[0].samples[0]);
    EXPECT_EQ(c.voice->frequency, 8363);
    EXPECT_TRUE(p.lines.empty());
}

// The frequency is 8363 x 2^((note + relative - 48) / 12), with 128 finetune steps to a semitone,
// rounded down. A finetune of -128 is one semitone down: 8363 / 1.0595 = 7893. The last row would
// come to about 205 million Hz and has to stop at the limit.
TEST(XmPlayer, LinearFrequencies) {
    const struct {
        int note, relative, finetune, hz;
    } rows[] = {{48, 0, 0, 8363}, {60, 0, 0, 16726},  {48, 0, -128, 7893},
                {36, 0, 0, 4181}, {48, 12, 0, 16726}, {95, 127, 127, max_voice_frequency}};
    for (const auto &r : rows) {
        xm_sample s;
        s.relative_note = r.relative;
        s.finetune = r.finetune;
        xm_channel c;
        c.sample = &s;
        c.note = r.note;
        EXPECT_EQ(c.frequency(), r.hz) << r.note << " " << r.relative << " " << r.finetune;
    }
}

TEST(XmPlayer, PanningAndVolumeSentToTheVoice) {
    // The side the panning leans to keeps the full 62 and the other is scaled down linearly. At 64
    // the right side gets 62 x 64 / 128 = 31, and at 192 the left gets 62 x (256 - 192) / 128 =
    // 31.
    const struct {
        int panning, left, right;
    } rows[] = {{128, 62, 62}, {0, 62, 0}, {64, 62, 31}, {192, 31, 62}, {255, 0, 62}};
    for (const auto &r : rows) {
        played p(module_with(1, 1, {{0, 0, 49, 1, 0, 8, r.panning}}));
        p.ticks(1);
        EXPECT_EQ(p.channel(0).voice->left_volume, r.left) << r.panning;
        EXPECT_EQ(p.channel(0).voice->right_volume, r.right) << r.panning;
    }
}

TEST(XmPlayer, VolumeColumn) {
    // The column value less 0x10 is the volume: 0x55 - 0x10 = 69. The channel keeps it as it is,
    // without holding it to 64.
    played set(module_with(1, 1, {{0, 0, 49, 1, 0x55, 0, 0}}));
    set.ticks(1);
    EXPECT_EQ(set.channel(0).volume, 69);
    // 0x85 lowers the volume by 5 on each of the row's six ticks, tick 0 included, hence 30.
    played fine(module_with(1, 1, {{0, 0, 49, 1, 0x85, 0, 0}}));
    fine.ticks(6);
    EXPECT_EQ(fine.channel(0).volume, 64 - 30);
    // The low digit is scaled by 16: 3 x 16 = 48.
    played pan(module_with(1, 1, {{0, 0, 49, 1, 0xC3, 0, 0}}));
    pan.ticks(1);
    EXPECT_EQ(pan.channel(0).panning, 48);
    played slide(module_with(1, 1, {{0, 0, 49, 1, 0x61, 0, 0}}));
    slide.ticks(6);
    // A volume column command that is not carried out reports on every tick, so one row gives six
    // lines. The unplayed commands of the effect column report once per row.
    EXPECT_EQ(slide.lines, std::vector<std::string>(6, "volume_effect: eff_vol_volume_slide_down"));
}

TEST(XmPlayer, EffectsCarriedOut) {
    {
        played p(module_with(1, 1, {{0, 0, 49, 1, 0, 16, 0x40}}));
        p.ticks(1);
        EXPECT_EQ(p.player->mixer.master_volume, 256);
    }
    {
        // The master volume is four times the parameter: 0x40 gives 256 and 0x80 gives 512, so the
        // parameter is not cut at 64.
        played p(module_with(1, 1, {{0, 0, 49, 1, 0, 16, 0x80}}));
        p.ticks(1);
        EXPECT_EQ(p.player->mixer.master_volume, 512);
    }
    {
        played p(module_with(1, 1, {{0, 0, 49, 1, 0, 12, 0x20}}));
        p.ticks(1);
        EXPECT_EQ(p.channel(0).volume, 0x20);
    }
    {
        // The same effect that sets the speed for a parameter of 3 sets the bpm for 0x60.
        played p(module_with(1, 1, {{0, 0, 49, 1, 0, 15, 0x60}}));
        p.ticks(1);
        EXPECT_EQ(p.player->bpm, 0x60);
    }
    {
        played p(module_with(1, 1, {{0, 0, 49, 1, 0, 10, 0x03}}));
        p.ticks(6);
        EXPECT_EQ(p.channel(0).volume, 64 - 18) << "the volume slide acts on tick 0 too";
    }
    {
        played p(module_with(1, 1, {{0, 0, 49, 1, 0, 1, 2}}));
        p.ticks(3);
        // `portamento` is an offset to the period in units of 1/1024, so sliding up makes it
        // negative. Three ticks give three steps, which means that tick 0 slides as well.
        EXPECT_EQ(p.channel(0).portamento, -3 * 2 * 1024);
        EXPECT_GT(p.channel(0).voice->frequency, 8363);
    }
    {
        played p(module_with(1, 1, {{0, 0, 49, 1, 0, 14, 0x23}})); // fine portamento down 3, once
        p.ticks(6);
        // Six ticks but a single step of 3 x 1024, unlike the plain slide above. The sign is
        // positive because the pitch goes down.
        EXPECT_EQ(p.channel(0).portamento, 3 * 1024);
        EXPECT_LT(p.channel(0).voice->frequency, 8363);
    }
    {
        played p(module_with(1, 1, {{0, 0, 49, 1, 0, 20, 0}}));
        p.ticks(1);
        EXPECT_EQ(p.channel(0).key_off, 1);
    }
}

TEST(XmPlayer, VolumeAndPanningEffectsOverARow) {
    // Row 0 starts note 48 at the sample's volume 40; row 1 runs one effect for its six ticks
    // (no volume column: a set-volume there would act again on every tick). The channel's
    // volume and panning at the end of row 1.
    const struct {
        const char *what;
        int effect, param;
        int volume, panning;
    } rows[] = {
        {"volume slide up 2, tick 0 too", 10, 0x20, 52, 128},
        {"volume slide down 5, clamped at 0", 10, 0x05, 10, 128},
        {"volume slide up wins over down", 10, 0xff, 64, 128},
        {"fine volume slide up 3, every tick", 14, 0xA3, 58, 128},
        {"fine volume slide down 4, every tick", 14, 0xB4, 16, 128},
        {"set panning", 8, 0x30, 40, 0x30},
        {"tone portamento with volume slide up 1", 5, 0x10, 46, 128},
        {"vibrato with volume slide down 2", 6, 0x02, 28, 128},
        {"multi retrigger adding 4 every 3 ticks", 27, 0xB3, 48, 128},
        {"multi retrigger times 3/2 every 2 ticks", 27, 0xE2, 135, 128},
    };
    for (const auto &r : rows) {
        xm_fixture f = module_with(2, 1, {{0, 0, 49, 1, 0, 0, 0}, {1, 0, 0, 0, 0, r.effect, r.param}});
        f.instruments[0] = tone_instrument(40);
        played p(f);
        // Exactly both rows. The player has wrapped to row 0 by then but not yet run it; one more
        // tick would start the note again and reset the volume.
        p.ticks(12);
        EXPECT_EQ(p.channel(0).volume, r.volume) << r.what;
        EXPECT_EQ(p.channel(0).panning, r.panning) << r.what;
        EXPECT_TRUE(p.lines.empty()) << r.what;
    }
}

TEST(XmPlayer, SampleOffset) {
    played p(module_with(1, 1, {{0, 0, 49, 1, 0, 9, 0x10}}));
    p.player->tick();
    // The parameter counts blocks of 256 frames, 0x10 x 256 = 4096, and voice positions carry 10
    // fractional bits. The tick stores the position even though it lies past the sample; the mixer
    // deals with it.
    EXPECT_EQ(p.channel(0).voice->position, 4096 << 10);
    // The tone sample has 256 frames: at frame 4096 the voice is at its end and silent.
    p.player->mixer.mix(100);
    EXPECT_EQ(p.channel(0).voice->left_volume, 0);
    for (int k = 0; k < 400; ++k) EXPECT_EQ(p.player->mixer.ring[k], 0);
}

TEST(XmPlayer, ToneportamentoKeepsTheNoteAndSlidesToTheTarget) {
    played p(module_with(2, 1, {{0, 0, 49, 1, 0, 0, 0}, {1, 0, 61, 0, 0, 3, 0x20}}));
    p.ticks(6);
    const sound_sample *started = p.channel(0).voice->sample;
    const int32_t position = p.channel(0).voice->position;
    p.ticks(1);
    EXPECT_EQ(p.channel(0).portamento_target, 60);
    EXPECT_EQ(p.channel(0).note, 48) << "no new note starts";
    EXPECT_EQ(p.channel(0).voice->sample, started);
    EXPECT_EQ(p.channel(0).voice->position, position);
    p.ticks(5);
    // The target one octave up is 16726 Hz, and the slide must not pass it.
    EXPECT_GT(p.channel(0).voice->frequency, 8363);
    EXPECT_LE(p.channel(0).voice->frequency, 16726);
    // 12 semitones at 0x20 x 4 periods per tick reach the target in 6 moving ticks.
    played fast(module_with(2, 1, {{0, 0, 49, 1, 0, 0, 0}, {1, 0, 61, 0, 0, 3, 0xff}}));
    fast.ticks(12);
    EXPECT_EQ(fast.channel(0).note, 60);
    EXPECT_EQ(fast.channel(0).portamento, 0);
    EXPECT_EQ(fast.channel(0).voice->frequency, 16726);
}

TEST(XmPlayer, VibratoMovesThePitchAndStopsWithItsRow) {
    played p(module_with(2, 1, {{0, 0, 49, 1, 0, 4, 0x8f}}));
    std::vector<int> seen;
    for (int i = 0; i < 6; ++i) {
        p.player->tick();
        seen.push_back(p.channel(0).voice->frequency);
    }
    EXPECT_NE(*std::min_element(seen.begin(), seen.end()), *std::max_element(seen.begin(), seen.end()));
    // The first tick of row 1, which has no effect. An exact 8363 shows that the vibrato's offset
    // is not left behind in the pitch.
    p.ticks(1);
    EXPECT_EQ(p.channel(0).voice->frequency, 8363);
}

TEST(XmPlayer, KeyOffReleasesSustainAndFades) {
    // Eight rows make 48 ticks. The test uses 30, so the song does not wrap and start the note
    // again during the fade.
    xm_fixture f = module_with(8, 1, {{0, 0, 49, 1, 0, 0, 0}, {1, 0, 97, 0, 0, 0, 0}});
    f.instruments[0].volume_points = {{0, 64}, {4, 32}, {8, 0}};
    f.instruments[0].volume_type = 1 | 2;
    f.instruments[0].volume_sustain = 1;
    f.instruments[0].fadeout = 4096;
    played p(f);
    p.ticks(6);
    EXPECT_EQ(p.channel(0).volume_envelope_value, 32) << "held at the sustain point";
    EXPECT_EQ(p.channel(0).volume_envelope_position, 4);
    EXPECT_EQ(p.channel(0).fade, 65535);
    p.ticks(1);
    EXPECT_EQ(p.channel(0).key_off, 1);
    // The fade begins on the key off's own tick, one step of 4096 per tick.
    EXPECT_EQ(p.channel(0).fade, 65535 - 4096);
    p.ticks(3);
    EXPECT_EQ(p.channel(0).fade, 65535 - 4 * 4096);
    // The key off tick still reads the envelope at position 4, and the next three read 5, 6 and 7.
    // At 7 the line from 32 to 0 has fallen by 32 x 3 / 4 = 24, leaving 8.
    EXPECT_EQ(p.channel(0).volume_envelope_value, 32 - (32 * 3) / 4) << "released, the envelope moves on";
    p.ticks(20);
    // 65535 is just short of 16 x 4096, so the sixteenth step would go below zero and has to stop
    // at 0.
    EXPECT_EQ(p.channel(0).fade, 0);
    EXPECT_EQ(p.channel(0).voice->left_volume, 0);
    EXPECT_NE(p.channel(0).voice->sample, nullptr) << "the fade never detaches the voice";
}

TEST(XmPlayer, EnvelopeLoopAndRepeatedPoints) {
    xm_fixture f = module_with(2, 1, {{0, 0, 49, 1, 0, 0, 0}});
    // The segment between points 1 and 2 has no width, so interpolating across it would divide by
    // zero. Position 2 takes the first of the pair, 64, and position 3 lies halfway between 10 and
    // 40, giving 25.
    f.instruments[0].volume_points = {{0, 0}, {2, 64}, {2, 10}, {4, 40}}; // points 1 and 2 share x
    f.instruments[0].volume_type = 1 | 4;
    f.instruments[0].volume_loop_start = 0;
    f.instruments[0].volume_loop_end = 3;
    played p(f);
    std::vector<int> values;
    // Ten ticks stay inside the twelve of the two rows, so the envelope restarts through its loop
    // and not through a new note.
    for (int i = 0; i < 10; ++i) {
        p.player->tick();
        values.push_back(p.channel(0).volume_envelope_value);
    }
    for (int v : values) {
        EXPECT_GE(v, 0);
        EXPECT_LE(v, 64);
    }
    EXPECT_EQ(values[0], 0);
    EXPECT_EQ(values[1], 32);
    EXPECT_EQ(values[2], 64);
    EXPECT_EQ(values[3], 25);
    EXPECT_EQ(values[4], 40) << "at the loop end";
    // The loop end is the last point, where the position does not advance: the loop start
    // itself comes next.
    EXPECT_EQ(values[5], 0);
    EXPECT_EQ(values[6], 32);
}

TEST(XmPlayer, PatternLoopPlaysRowsFourToSevenThreeTimes) {
    // Speed 1 on row 0 makes each tick a row. Parameter 0x60 marks the loop start at row 4, and
    // 0x62 on row 7 goes back twice, which makes three passes before row 8.
    played p(
        module_with(10, 1, {{4, 0, 0, 0, 0, 14, 0x60}, {7, 0, 0, 0, 0, 14, 0x62}, {0, 0, 0, 0, 0, 15, 1}}));
    std::vector<int> rows;
    for (int i = 0; i < 17; ++i) {
        // Read before the tick, which already moves on to the next row.
        rows.push_back(p.player->row);
        p.player->tick();
    }
    const std::vector<int> expected = {0, 1, 2, 3, 4, 5, 6, 7, 4, 5, 6, 7, 4, 5, 6, 7, 8};
    EXPECT_EQ(rows, expected);
}

TEST(XmPlayer, UnplayedCommandsPrintOneLineEach) {
    // The expected texts must match the player's to the letter, spelling included. For effect 14
    // the high digit of the parameter selects the command.
    const struct {
        int effect, param;
        const char *line;
    } rows[] = {{7, 0x11, "tremolo"},
                {11, 1, "position jump"},
                {13, 0, "pattern break"},
                {17, 1, "global volume slide"},
                {21, 1, "envelope position"},
                {25, 1, "panning slide"},
                {29, 1, "tremor"},
                {33, 1, "extra fine portamento up"},
                {34, 1, "extra fine portamento down"},
                {14, 0x31, "extended effect: eff_ext_glissando"},
                {14, 0x41, "extended effect: eff_ext_vibratio_wave"},
                {14, 0x51, "extended effect: eff_ext_finetune"},
                {14, 0x71, "extended effect: eff_ext_tremolo_wave"},
                {14, 0xC1, "extended effect: eff_ext_note_cut"},
                {14, 0xE1, "extended effect: eff_ext_pattern_delay"}};
    for (const auto &r : rows) {
        played p(module_with(1, 1, {{0, 0, 49, 1, 0, r.effect, r.param}}));
        p.ticks(6);
        // Comparing with a one-line vector also proves that the other five ticks of the row add no
        // line.
        EXPECT_EQ(p.lines, std::vector<std::string>{r.line}) << r.effect << " " << r.param;
    }
    played silent(module_with(1, 1, {{0, 0, 49, 1, 0, 0, 0x37}})); // arpeggio: nothing, silently
    silent.ticks(6);
    EXPECT_TRUE(silent.lines.empty());
}

TEST(XmPlayer, RetriggersAndNoteDelay) {
    {
        played p(module_with(1, 1, {{0, 0, 49, 1, 0, 14, 0x92}})); // retrigger every 2 ticks
        p.ticks(1);
        // Mixing moves the voice off frame 0; without it the position would be 0 whether or not
        // the retrigger on tick 2 happened.
        p.player->mixer.mix(50);
        EXPECT_GT(p.channel(0).voice->position, 0);
        p.ticks(2);
        EXPECT_EQ(p.channel(0).voice->position, 0);
    }
    for (int effect : {14, 27}) { // E90 and R00: no retrigger and no division by zero
        played p(module_with(1, 1, {{0, 0, 49, 1, 0, effect, effect == 14 ? 0x90 : 0x00}}));
        p.ticks(1);
        p.player->mixer.mix(50);
        const int32_t position = p.channel(0).voice->position;
        p.ticks(5);
        EXPECT_EQ(p.channel(0).voice->position, position);
    }
    {
        played p(module_with(1, 1, {{0, 0, 49, 1, 0, 27, 0x72}})); // halve every 2 ticks
        // The five ticks 0 to 4 hold three halvings, on ticks 0, 2 and 4: 64, 32, 16, 8.
        p.ticks(5);
        EXPECT_EQ(p.channel(0).volume, 8);
    }
    {
        played p(module_with(1, 1, {{0, 0, 49, 1, 0, 14, 0xD3}}));
        // A delay of 3 leaves ticks 0 to 2 without the note. The channel has played nothing
        // before, so it still has no sample; the fourth tick starts it.
        p.ticks(3);
        EXPECT_EQ(p.channel(0).volume, 0);
        EXPECT_EQ(p.channel(0).sample, nullptr);
        p.ticks(1);
        EXPECT_EQ(p.channel(0).volume, 64);
        EXPECT_NE(p.channel(0).sample, nullptr);
    }
}

TEST(XmPlayer, BrokenReferencesLeaveTheChannelSilent) {
    // Order entries past the patterns, a pattern of 0 rows, instrument numbers past the count,
    // an instrument without samples, a map entry past its samples and a zero-length sample.
    xm_fixture f = module_with(
        2, 4,
        {{0, 0, 49, 9, 0, 0, 0}, {0, 1, 49, 2, 0, 0, 0}, {0, 2, 20, 3, 0, 0, 0}, {0, 3, 49, 4, 0, 0, 0}});
    f.instruments.push_back(xm_fixture_instrument()); // 2: no samples
    xm_fixture_instrument mapped = tone_instrument();
    mapped.sample_map[19] = 5; // 3: note 20 maps to sample 5 of 1
    f.instruments.push_back(mapped);
    xm_fixture_instrument empty = tone_instrument();
    empty.samples[0].deltas.clear(); // 4: a sample of no frames
    f.instruments.push_back(empty);
    xm_fixture_pattern none;
    none.rows = 0;
    f.patterns.push_back(none);
    f.song_length = 4;
    // Pattern 7 does not exist and pattern 1 is the one of 0 rows, so the player has to get past
    // both to reach the last order.
    f.orders = {0, 7, 1, 0};
    played p(f);
    p.ticks(1);
    for (int c = 0; c < 4; ++c) EXPECT_EQ(p.channel(c).voice->sample, nullptr) << c;
    for (int i = 0; i < 2000; ++i) {
        p.player->tick();
        p.player->mixer.mix(p.player->tick_frames());
        // Throws the mixed frames away, so the ring has room for the next tick's frames through
        // all 2000 rounds.
        p.player->mixer.read_pos = p.player->mixer.write_pos;
    }
    EXPECT_GE(p.player->order, 0);
    EXPECT_LT(p.player->order, 4);
}

TEST(XmPlayer, HugeFrequenciesAndTinyBpmStayBounded) {
    // Both channels play the same instrument, one sliding up and the other down by the largest
    // parameter, while the row repeats for thousands of ticks.
    xm_fixture f = module_with(1, 2, {{0, 0, 96, 1, 0, 1, 0xff}, {0, 1, 1, 1, 0, 2, 0xff}});
    f.instruments[0].samples[0].relative_note = 127;
    f.bpm = 1;
    played p(f);
    for (int i = 0; i < 20000; ++i) p.player->tick();
    EXPECT_LE(p.channel(0).voice->frequency, max_voice_frequency);
    EXPECT_GE(p.channel(1).voice->frequency, 0);
    // A bpm of 1 gives the longest tick, 3445 frames at this rate, and a whole tick has to fit in
    // the ring with one frame to spare.
    EXPECT_LE(p.player->tick_frames(), p.player->mixer.buffer_frames - 1);
    // Far more than one tick's frames in a single call; nothing is compared, the call only has to
    // return.
    p.player->render(44099, 0);
}

TEST(XmPlayer, RenderCopiesTheRequestedFramesAndKeepsTheRest) {
    played p(module_with(1, 1, {{0, 0, 49, 1, 0, 0, 0}}));
    p.player->render(1000, 0);
    const int b = 4;
    // One tick of 882 frames is too few for 1000, so a second is mixed. A stereo 16-bit frame
    // takes 4 bytes.
    EXPECT_EQ(p.player->mixer.buffered_bytes(), (2 * 882 - 1000) * b) << "two ticks mixed, 764 frames kept";
    // Rendering continues seamlessly: two calls give the same frames as one.
    played q(module_with(1, 1, {{0, 0, 49, 1, 0, 0, 0}}));
    q.player->render(1500, 0);
    // The second argument is the frame in `data` where the copy starts, so these 500 frames follow
    // the first 1000 and come out of the 764 kept.
    p.player->render(500, 1000);
    EXPECT_EQ(0, std::memcmp(p.player->data, q.player->data, 1500 * b));
    // Two silent buffers would compare equal too, so the output must also hold something other
    // than zero.
    bool sounds = false;
    for (int k = 0; k < 1500 * b; ++k) sounds |= q.player->data[k] != 0;
    EXPECT_TRUE(sounds);
}

} // namespace
