// The MOD player on small modules written here: channel sides, tick length, rows and orders,
// Amiga periods, every effect of the effect column and the lines it prints, and the player
// working as the engine's music.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "sound/mod_player.h"
#include "sound/sound_channel.h"
#include "sound/sound_engine.h"
#include "tests/sound/mod_fixture.h"
#include "tests/support/mod_bytes_module.h"

namespace {

// A 4-channel module whose pattern 0 holds the given cells; sample 1 is a steady tone at
// volume 64, sample 2 the same at volume 20.
mod_fixture song(const std::vector<mod_fixture_cell> &cells, int volume = 64) {
    mod_fixture f;
    f.cells = cells;
    f.samples = {mod_tone(256, volume), mod_tone(256, 20)};
    return f;
}

struct played {
    mod_player player;
    std::vector<std::string> lines; // printed while playing

    explicit played(const mod_fixture &f, int rate = 44100) {
        player.report = [](void *context, const char *text) {
            static_cast<played *>(context)->lines.push_back(text);
        };
        player.report_context = this;
        const std::vector<uint8_t> bytes = f.bytes();
        EXPECT_TRUE(player.load_memory(bytes.data(), int64_t(bytes.size())));
        lines.clear();
        EXPECT_TRUE(player.prepare(rate, sample_stereo | sample_16bit, rate));
    }
    mod_channel &channel(int c) { return player.channels[c]; }
    void ticks(int n) {
        for (int i = 0; i < n; ++i) player.tick();
    }
};

int32_t hz(int period) {
    return 7093789 / (2 * period);
}

TEST(ModPlayer, SemitoneTable) {
    mod_player p;
    EXPECT_EQ(p.semitones[0], 65536);
    EXPECT_EQ(p.semitones[1], 69432);
    EXPECT_EQ(p.semitones[11], int32_t(65536 * std::pow(1.05946, 11)));
}

TEST(ModPlayer, PrepareBindsChannelsOnAlternateSides) {
    mod_fixture f = song({});
    f.tag = "6CHN";
    f.channels = 6;
    played p(f, 22050);
    mod_player &m = p.player;
    EXPECT_EQ(m.mixer.voice_count, 6);
    EXPECT_EQ(m.mixer.master_volume, 64);
    EXPECT_EQ(m.mixer.volume_shift, 0);
    EXPECT_EQ(m.format, uint32_t(sample_stereo | sample_16bit | sample_loop));
    EXPECT_EQ(m.frequency, 22050);
    EXPECT_EQ(m.length, 22050);
    EXPECT_EQ(m.loop_start, 0);
    EXPECT_EQ(m.loop_length, 22050);
    for (int i = 0; i < 6; ++i) {
        mod_channel &c = p.channel(i);
        EXPECT_EQ(c.voice, &m.mixer.voices[i]);
        EXPECT_EQ(c.side, i & 1);
        c.set_volume(40);
        EXPECT_EQ(c.voice->left_volume, i & 1 ? 40 : 0) << "odd channels left";
        EXPECT_EQ(c.voice->right_volume, i & 1 ? 0 : 40) << "even channels right";
    }

    mod_player empty;
    EXPECT_TRUE(empty.prepare(44100, sample_stereo | sample_16bit, 44100)) << "nothing loaded";
    EXPECT_EQ(empty.data, nullptr);
}

TEST(ModPlayer, RendersTicksOfAFiftiethOfASecond) {
    const struct { int rate, frames; } rates[] = {{44100, 882}, {22050, 441}, {8000, 160}};
    for (const auto &r : rates) {
        played p(song({}), r.rate);
        EXPECT_EQ(p.player.tick_frames(), r.frames) << r.rate;
    }
    played p(song({{0, 0, 1, 428, 0, 0}}));
    p.player.render(3 * 882, 0);
    EXPECT_EQ(p.player.tick_number, 3) << "three ticks make the frames asked for";
    // Channel 0 is on the right: the tone (64 << 8 at volume 64) through master volume 64.
    const uint8_t *frame = p.player.data;
    EXPECT_EQ(int16_t(frame[0] | frame[1] << 8), 0);
    EXPECT_EQ(int16_t(frame[2] | frame[3] << 8), 4096);
}

TEST(ModPlayer, OrderTableWrapsAfterTheLastEntryThatIsNotZero) {
    mod_fixture f = song({{0, 0, 0, 0, 15, 1}}); // speed 1: a row per tick
    f.orders = {0, 1, 2, 0};
    played p(f);
    std::vector<int> patterns;
    for (int t = 0; t < 6 * 64; ++t) {
        if (p.player.row == 0) patterns.push_back(p.player.order_table[p.player.order]);
        p.player.tick();
    }
    EXPECT_EQ(patterns, std::vector<int>({0, 1, 2, 0, 1, 2}));
}

TEST(ModPlayer, SetSpeed) {
    const struct { int parameter, speed; } rows[] = {{3, 3}, {31, 31}, {125, 4}, {32, 15}, {255, 1}, {0, 6}};
    for (const auto &r : rows) {
        played p(song({{0, 0, 0, 0, 15, r.parameter}}));
        p.ticks(1);
        EXPECT_EQ(p.player.speed, r.speed) << r.parameter;
        p.ticks(r.speed - 1);
        EXPECT_EQ(p.player.row, 1) << r.parameter << ": the row lasts speed ticks";
    }
}

TEST(ModPlayer, NotesOnAmigaPeriods) {
    // Period 428 plays at 8287 Hz; the sample's finetune (low 4 bits, signed) enters the
    // channel's period, not the note's first frequency.
    const struct { int finetune, period; } rows[] = {{0, 428}, {7, 435}, {15, 427}, {0x18, 420}};
    for (const auto &r : rows) {
        mod_fixture f = song({{0, 2, 1, 428, 0, 0}});
        f.samples[0].finetune = r.finetune;
        played p(f);
        p.ticks(1);
        EXPECT_EQ(p.channel(2).period, r.period) << r.finetune;
        EXPECT_EQ(p.channel(2).voice->frequency, 8287) << r.finetune;
        EXPECT_EQ(p.channel(2).voice->sample, &p.player.samples[0]);
        EXPECT_EQ(p.channel(2).volume, 64);
    }
    // A period alone changes the pitch of the running sample; a sample number alone its volume.
    played p(song({{0, 0, 1, 428, 0, 0}, {1, 0, 0, 214, 0, 0}, {2, 0, 2, 0, 0, 0}}));
    p.ticks(6);
    p.player.mixer.mix(100);
    const int32_t position = p.channel(0).voice->position;
    p.ticks(6);
    EXPECT_EQ(p.channel(0).voice->frequency, hz(214));
    EXPECT_EQ(p.channel(0).voice->position, position) << "the sample is not restarted";
    p.ticks(6);
    EXPECT_EQ(p.channel(0).volume, 20);
    EXPECT_EQ(p.channel(0).voice->sample, &p.player.samples[0]);
    EXPECT_EQ(p.channel(0).voice->frequency, hz(214));
}

TEST(ModPlayer, SampleNumbersPastTheSamplesFallSilent) {
    // 0x3F is past the 31 samples; 20 is past the 15 of the short form, an empty sample.
    for (bool fifteen : {false, true}) {
        mod_fixture f = song({{0, 0, 1, 428, 0, 0}, {1, 0, fifteen ? 20 : 0x3F, 428, 0, 0}});
        f.fifteen = fifteen;
        played p(f);
        p.ticks(12);
        EXPECT_EQ(p.channel(0).volume, 0) << fifteen;
        p.player.mixer.mix(200);
        for (int k = 0; k < 800; ++k) ASSERT_EQ(p.player.mixer.ring[k], 0) << fifteen << " byte " << k;
    }
}

TEST(ModPlayer, PortamentoStopsAtItsLimits) {
    const struct {
        int effect, parameter, ticks, period;
    } rows[] = {{1, 3, 6, 428 - 18}, {1, 0xFF, 1, 173}, {1, 0xFF, 2, 113}, {1, 0xFF, 6, 113},
                {2, 3, 6, 428 + 18}, {2, 0xFF, 1, 683}, {2, 0xFF, 2, 856}, {2, 0xFF, 6, 856}};
    for (const auto &r : rows) {
        played p(song({{0, 0, 1, 428, r.effect, r.parameter}}));
        p.ticks(r.ticks);
        EXPECT_EQ(p.channel(0).period, r.period) << r.effect << " " << r.parameter << " " << r.ticks;
        EXPECT_EQ(p.channel(0).voice->frequency, hz(r.period));
    }
}

TEST(ModPlayer, TonePortamentoReachesItsTarget) {
    const struct {
        int target, parameter;
        std::vector<int> periods; // at the end of each tick of row 1
    } rows[] = {{400, 10, {428, 418, 408, 400, 400, 400}}, {500, 0x20, {428, 460, 492, 500, 500, 500}}};
    for (const auto &r : rows) {
        // The sample number on the portamento row starts nothing: no new sample, no new volume.
        played p(song({{0, 0, 1, 428, 0, 0}, {1, 0, 2, r.target, 3, r.parameter}}));
        p.ticks(6);
        for (int t = 0; t < 6; ++t) {
            p.ticks(1);
            EXPECT_EQ(p.channel(0).period, r.periods[t]) << r.target << " tick " << t;
        }
        EXPECT_EQ(p.channel(0).portamento_speed, 0) << "reached: the speed is spent";
        EXPECT_EQ(p.channel(0).voice->frequency, hz(r.target));
        EXPECT_EQ(p.channel(0).voice->sample, &p.player.samples[0]);
        EXPECT_EQ(p.channel(0).volume, 64);
    }
    // Effect 5 goes on toward the target on every tick, tick 0 too, and slides the volume.
    played p(song({{0, 0, 1, 428, 0, 0}, {1, 0, 0, 450, 3, 4}, {2, 0, 0, 0, 5, 0x02}}));
    p.ticks(12);
    EXPECT_EQ(p.channel(0).period, 448);
    p.ticks(1);
    EXPECT_EQ(p.channel(0).period, 450);
    p.ticks(5);
    EXPECT_EQ(p.channel(0).volume, 64 - 2 * 6);
}

TEST(ModPlayer, VolumeSlideClamps) {
    const struct {
        int parameter, volume;
    } rows[] = {{0x10, 64}, {0x01, 54}, {0x0F, 0}, {0x23, 64}, {0x20, 64}};
    for (const auto &r : rows) {
        played p(song({{0, 0, 1, 428, 0, 0}, {1, 0, 0, 0, 10, r.parameter}}, 60));
        p.ticks(12);
        EXPECT_EQ(p.channel(0).volume, r.volume) << r.parameter;
        EXPECT_EQ(p.channel(0).voice->right_volume, r.volume) << r.parameter;
        EXPECT_EQ(p.channel(0).voice->left_volume, 0) << r.parameter;
    }
    played set(song({{0, 1, 1, 428, 12, 0x50}}));
    set.ticks(1);
    EXPECT_EQ(set.channel(1).volume, 64) << "effect 12 is at most 64";
    EXPECT_EQ(set.channel(1).voice->left_volume, 64);
}

TEST(ModPlayer, PatternBreak) {
    const struct {
        std::vector<int> orders;
        int parameter, order, row;
    } rows[] = {{{0, 1}, 0x12, 1, 12}, {{0, 1}, 0x63, 1, 63}, {{0, 1}, 0x0A, 1, 10},
                {{0, 1}, 0x64, 1, 0},  {{0, 1}, 0x99, 1, 0},  {{0}, 0x12, 0, 12}};
    for (const auto &r : rows) {
        mod_fixture f = song({{0, 3, 0, 0, 13, r.parameter}});
        f.orders = r.orders;
        played p(f);
        p.ticks(6);
        EXPECT_EQ(p.player.order, r.order) << r.parameter;
        EXPECT_EQ(p.player.row, r.row) << r.parameter;
    }
}

TEST(ModPlayer, RetriggerEveryYTicks) {
    const struct {
        int parameter;
        std::vector<bool> restarted; // voice at frame 0 after each tick of the row
    } rows[] = {{0x93, {true, false, false, true, false, false}},
                {0x92, {true, false, true, false, true, false}},
                {0x90, {true, false, false, false, false, false}}};
    for (const auto &r : rows) {
        played p(song({{0, 0, 1, 428, 14, r.parameter}}));
        for (int t = 0; t < 6; ++t) {
            p.ticks(1);
            EXPECT_EQ(p.channel(0).voice->position == 0, r.restarted[t]) << r.parameter << " tick " << t;
            p.player.mixer.mix(100);
        }
        EXPECT_EQ(p.lines, std::vector<std::string>(6, "special effect (09)")) << r.parameter;
    }
}

TEST(ModPlayer, NoteCut) {
    played p(song({{0, 0, 1, 428, 14, 0xC2}}));
    p.ticks(2);
    EXPECT_EQ(p.channel(0).volume, 64);
    EXPECT_EQ(p.channel(0).voice->right_volume, 64);
    p.ticks(1);
    EXPECT_EQ(p.channel(0).volume, 0);
    EXPECT_EQ(p.channel(0).voice->right_volume, 0);
    EXPECT_EQ(p.channel(0).voice->left_volume, 0);
    p.ticks(3);
    EXPECT_EQ(p.lines, std::vector<std::string>(3, "special effect (0c)")) << "printed until the cut";
}

TEST(ModPlayer, ArpeggioSteps) {
    // Speed 6: ticks 0 and 1 raise the note by x semitones, 2 and 3 by y, then the note.
    // The periods are ProTracker's: E-2 339 and G-2 285 above C-2 428, C-3 214 an octave up.
    const struct {
        int period, parameter;
        std::vector<int> periods;
    } rows[] = {{428, 0x47, {339, 339, 285, 285, 428, 428}},
                {428, 0xC0, {214, 214, 428, 428, 428, 428}},
                {1000, 0x0C, {856, 856, 500, 500, 856, 856}}};
    for (const auto &r : rows) {
        played p(song({{0, 0, 1, r.period, 0, r.parameter}}));
        for (int t = 0; t < 6; ++t) {
            p.ticks(1);
            EXPECT_EQ(p.channel(0).voice->frequency, hz(r.periods[t])) << r.parameter << " tick " << t;
        }
        EXPECT_EQ(p.channel(0).period, r.period) << "the note itself is kept";
        const std::string line =
            "arpeggio " + std::to_string(r.parameter >> 4) + " " + std::to_string(r.parameter & 15);
        EXPECT_EQ(p.lines, std::vector<std::string>(6, line));
    }
    // A period that the finetune takes below 0 plays at no frequency at all.
    mod_fixture low = song({{0, 0, 1, 3, 0, 0x47}});
    low.samples[0].finetune = 8;
    played below(low);
    for (int t = 0; t < 6; ++t) {
        below.ticks(1);
        EXPECT_EQ(below.channel(0).voice->frequency, 0) << "tick " << t;
    }
    EXPECT_EQ(below.channel(0).period, -5);

    played none(song({{0, 0, 1, 428, 0, 0}}));
    none.ticks(6);
    EXPECT_TRUE(none.lines.empty()) << "effect 0 with parameter 0 is no arpeggio";
}

TEST(ModPlayer, VibratoStaysOnTheNote) {
    // Speed 3, depth 8 over four rows, then a plain row: the period never leaves 428 +- 8 and
    // comes back to 428.
    played p(song({{0, 0, 1, 428, 4, 0x38}, {1, 0, 0, 0, 4, 0}, {2, 0, 0, 0, 4, 0}, {3, 0, 0, 0, 4, 0}}));
    std::vector<int> seen;
    for (int t = 0; t < 24; ++t) {
        p.ticks(1);
        seen.push_back(p.channel(0).period);
        EXPECT_GE(p.channel(0).period, 420) << "tick " << t;
        EXPECT_LE(p.channel(0).period, 436) << "tick " << t;
        EXPECT_EQ(p.channel(0).voice->frequency, hz(p.channel(0).period)) << "tick " << t;
    }
    EXPECT_NE(std::find(seen.begin(), seen.end(), 436), seen.end());
    EXPECT_NE(std::find(seen.begin(), seen.end(), 420), seen.end());
    p.ticks(1);
    EXPECT_EQ(p.channel(0).period, 428);
    EXPECT_EQ(p.channel(0).voice->frequency, hz(428));

    // Effect 6 keeps the wave of the vibrato before it; its parameter is the volume slide.
    played q(song({{0, 0, 1, 428, 4, 0x38}, {1, 0, 0, 0, 6, 0x01}}));
    q.ticks(12);
    EXPECT_EQ(q.channel(0).vibrato_speed, 3);
    EXPECT_EQ(q.channel(0).vibrato_depth, 8);
    EXPECT_EQ(q.channel(0).volume, 64 - 6);
}

TEST(ModPlayer, Tremolo) {
    // Speed 4, depth 8: ticks 4 and 5 of the row are 8 louder; the voice hears at most 64.
    played p(song({{0, 1, 1, 428, 7, 0x48}}, 40));
    p.ticks(4);
    EXPECT_EQ(p.channel(1).volume, 40);
    p.ticks(1);
    EXPECT_EQ(p.channel(1).volume, 48);
    EXPECT_EQ(p.channel(1).voice->left_volume, 48);
    p.ticks(2);
    EXPECT_EQ(p.channel(1).volume, 40) << "the next row is back at the note's volume";
    EXPECT_EQ(p.lines, std::vector<std::string>(6, "tremolo"));

    played loud(song({{0, 1, 1, 428, 7, 0x48}}, 60));
    loud.ticks(5);
    EXPECT_EQ(loud.channel(1).volume, 68);
    EXPECT_EQ(loud.channel(1).voice->left_volume, 64);
}

TEST(ModPlayer, SampleOffset) {
    played p(song({{0, 0, 1, 428, 9, 0x10}}));
    p.ticks(1);
    EXPECT_EQ(p.channel(0).voice->position, 4096 << 10);
    EXPECT_EQ(p.lines, std::vector<std::string>({"set sample offset 16"}));
    // The tone has 254 frames: at frame 4096 the voice is at its end and silent.
    p.player.mixer.mix(100);
    EXPECT_EQ(p.channel(0).voice->right_volume, 0);
    for (int k = 0; k < 400; ++k) ASSERT_EQ(p.player.mixer.ring[k], 0);
}

TEST(ModPlayer, CommandsNotCarriedOutPrintOnce) {
    const struct {
        int effect, parameter;
        const char *line;
    } rows[] = {{11, 0x05, "position jump"},
                {14, 0x13, "special effect (01)"},
                {14, 0x61, "special effect (06)"},
                {14, 0xE2, "special effect (0e)"}};
    for (const auto &r : rows) {
        played p(song({{0, 0, 1, 428, r.effect, r.parameter}}));
        p.ticks(6);
        EXPECT_EQ(p.lines, std::vector<std::string>({r.line}));
        EXPECT_EQ(p.player.order, 0) << r.line;
        EXPECT_EQ(p.player.row, 1) << r.line << ": the rows go on in order";
    }
}

TEST(ModPlayer, PlaysAsTheEnginesMusic) {
    mod_bytes_module module;
    module.bytes = song({{0, 0, 1, 428, 0, 0}}).bytes();
    sound_engine engine;
    ASSERT_TRUE(engine.mixer.init(16, 44100, 44100, sample_stereo | sample_16bit));
    engine.play_music(&module);
    ASSERT_NE(engine.current_player, nullptr);
    EXPECT_EQ(engine.mixer.voices[0].sample, engine.current_player);
    engine.mix(1102);
    // The tone on the right at 4096 in the player's ring, through voice 0 at volume 32.
    const uint8_t *frame = engine.mixer.ring;
    EXPECT_EQ(int16_t(frame[0] | frame[1] << 8), 0);
    EXPECT_EQ(int16_t(frame[2] | frame[3] << 8), 2048);
    EXPECT_EQ(static_cast<mod_player *>(engine.current_player)->tick_number, 2);
}

} // namespace
