// The demo's sound: the songs as the build wrote them play through the engine's own loader,
// player and mixer (modrender) without a command the player lacks, without clipping and without
// falling silent; the XM writer's notes sound at their pitch and its modules read back as written;
// the synthesizer renders the same sound every time, loops whole cycles, and refuses patches and
// songs it can not play with a message naming the line.
#include "sound/xm_module.h"
#include "tools/synth/patch.h"
#include "tools/synth/synth.h"

#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <dirent.h>
#include <sys/wait.h>

namespace {

const std::string bin = QUVANE_BIN_DIR;

// The exit code with the full text of both output streams. A status of -1 stands for a command
// that did not exit by itself, so it matches neither the 0 nor the 1 the tests expect.
struct run_result {
    int status;
    std::string out, err;
};

// Sends both streams to fixed names in the folder and reads them back, so a second run in the same
// folder replaces the first one's text. system waits for the command to end, so the files are
// finished before they are read.
run_result run(const std::string &command, const std::string &folder) {
    const std::string out = folder + "/stdout", err = folder + "/stderr";
    const int raw = system((command + " >" + out + " 2>" + err).c_str());
    // system gives a wait status, not an exit code: an exit code of 1 would usually arrive as 256.
    // WEXITSTATUS has a meaning just when WIFEXITED holds.
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_file(out), read_file(err)};
}

// The 16-bit stereo frames of a WAV file that modrender wrote (a 44-byte header, then the data).
std::vector<int16_t> wav_samples(const std::string &path) {
    // The samples come out interleaved, left then right, so frame f lies at 2 * f and 2 * f + 1.
    // Anything of 44 bytes or less gives an empty vector.
    const std::string bytes = read_file(path);
    std::vector<int16_t> samples;
    // Little-endian pairs: 0x34 0x12 gives 0x1234, or 4660. The bytes pass through uint8_t first,
    // since a signed char of 0x80 would widen to 0xFF80 and spoil the high half. An odd last byte
    // is dropped.
    for (size_t at = 44; at + 1 < bytes.size(); at += 2)
        samples.push_back(int16_t(uint16_t(uint8_t(bytes[at])) | uint16_t(uint8_t(bytes[at + 1])) << 8));
    return samples;
}

// Both from and count are in samples, not frames. The sum stops at the end of s but is still
// divided by count, so a range running past the end would read too low.
double rms_db(const std::vector<int16_t> &s, size_t from, size_t count) {
    double sum = 0;
    for (size_t k = from; k < from + count && k < s.size(); ++k) sum += double(s[k]) * s[k];
    // 0 dB is a constant level of 32768, and -40 dB a hundredth of that, about 328. The 1e-12
    // keeps the logarithm finite: pure silence gives -120.
    return 10 * std::log10(sum / double(count) / (32768.0 * 32768.0) + 1e-12);
}

// A folder that can not be opened gives an empty list, which the caller's count of songs then
// catches. The songs come in the order readdir gives them, which is not sorted.
std::vector<std::string> built_songs() {
    std::vector<std::string> songs;
    const std::string folder = QUVANE_CONTENT_DIR "/music";
    if (DIR *dir = opendir(folder.c_str())) {
        while (dirent *e = readdir(dir)) {
            // Copied at once, because the next readdir may overwrite the entry.
            const std::string name = e->d_name;
            // The length test comes first: on a shorter name such as "." the unsigned size() - 3
            // would wrap round and substr would throw.
            if (name.size() > 3 && name.substr(name.size() - 3) == ".xm")
                songs.push_back(folder + "/" + name);
        }
        closedir(dir);
    }
    return songs;
}

TEST(Songs, PlayThroughTheEngineWithoutClippingOrSilence) {
    const std::vector<std::string> songs = built_songs();
    // Without this count an empty folder would pass, since the loop below would have nothing to
    // check.
    ASSERT_EQ(songs.size(), 6u) << "title, three levels, victory and defeat";
    scratch_folder folder("quvane-songs");
    for (const std::string &song : songs) {
        const run_result r =
            run(bin + "/modrender " + song + " " + folder.path + "/song.wav --seconds 40", folder.path);
        ASSERT_EQ(r.status, 0) << song << ": " << r.err;
        EXPECT_EQ(r.out, "") << song << " uses a command the player does not carry out";
        const std::vector<int16_t> s = wav_samples(folder.path + "/song.wav");
        // 40 s of stereo is 3528000 samples. The exact length also makes the loop below cover ten
        // full windows with no remainder.
        ASSERT_EQ(s.size(), size_t(44100 * 2 * 40)) << song;
        int peak = 0;
        for (int16_t v : s) peak = std::max(peak, std::abs(int(v)));
        // 32768 lowered by 1 dB is 32768 * 10^(-1/20), about 29204.5, so the highest peak that
        // passes is 29204.
        EXPECT_LT(peak, 29205) << song << " comes within 1 dB of clipping";
        // Never silent for long: every four seconds hold music.
        for (size_t window = 0; window + 44100 * 2 * 4 <= s.size(); window += 44100 * 2 * 4)
            EXPECT_GT(rms_db(s, window, 44100 * 2 * 4), -40) << song << " at " << window / 88200 << " s";
        // The whole song is held to a stricter level than its windows: a quiet passage may sink
        // towards -40 dB as long as the rest brings the average above -26.
        EXPECT_GT(rms_db(s, 0, s.size()), -26) << song << " is too quiet";
    }
}

// Writes a patch file and a song in the folder and returns the song's path.
std::string song_fixture(const std::string &folder, const std::string &patches, const std::string &song) {
    // The patches go beside the song under this fixed name because the songs in these tests refer
    // to them as plain "instruments.txt".
    write_file(folder + "/instruments.txt", patches);
    write_file(folder + "/song.txt", song);
    return folder + "/song.txt";
}

// The loop lets a note sound far longer than the 0.4 s sample, and the envelope stays flat at 64,
// so the tone is steady enough to measure. The read-back test checks the two envelope points, the
// sustain point 1 and the fadeout 800, so a change here must be made there too.
const char *sine_patch = "patch tone\n  length 0.4\n  layer sine pitch 1\n  loop 0.1 0.3\n"
                         "  envelope 0,64 10,64\n  envelope_sustain 1\n  fadeout 800\nend\n";

// Frequency of a pure tone from its rising zero crossings, left channel.
double tone_hz(const std::vector<int16_t> &s, size_t from, size_t frames) {
    // N rising crossings enclose N - 1 cycles, hence the count less one over the distance from
    // first to last. The caller must keep from + frames inside s, as nothing here checks it.
    int crossings = 0;
    size_t first = 0, last = 0;
    // Starts one frame in, since each step looks at the frame before. Taking negative before and
    // zero or above after counts a crossing once even when a sample is exactly 0.
    for (size_t f = from + 1; f < from + frames; ++f)
        if (s[2 * (f - 1)] < 0 && s[2 * f] >= 0) {
            if (!crossings) first = f;
            last = f;
            ++crossings;
        }
    // Silence or a single crossing gives 0 Hz, which fails the comparison with a pitch instead of
    // dividing by zero.
    return crossings > 1 ? 44100.0 * (crossings - 1) / double(last - first) : 0;
}

TEST(Xmwriter, NotesSoundAtTheirPitch) {
    scratch_folder folder("quvane-xm");
    // One long note to a pattern: a note on the first row and 15 empty rows after it, A-4 in
    // pattern a and C-3 in pattern b. At bpm 125 a tick lasts 2.5 / 125 s, which is 882 frames at
    // 44100 Hz.
    const std::string song = song_fixture(folder.path, sine_patch,
                                          "song pitch\nspeed 6\nbpm 125\ninstruments instruments.txt\n"
                                          "instrument tone\nrows 16\ntrack t tone\n  A-4 ( . )*15\nend\n"
                                          "track u tone\n  C-3 ( . )*15\nend\n"
                                          "pattern a\n  t\nend\npattern b\n  u\nend\norder a b\n");
    ASSERT_EQ(run(bin + "/xmwriter " + song + " " + folder.path + "/pitch.xm", folder.path).status, 0);
    ASSERT_EQ(run(bin + "/modrender " + folder.path + "/pitch.xm " + folder.path + "/pitch.wav --seconds 4",
                  folder.path)
                  .status,
              0);
    const std::vector<int16_t> s = wav_samples(folder.path + "/pitch.wav");
    // A row is 6 ticks of 882 frames: each pattern of 16 rows lasts 84672 frames.
    EXPECT_NEAR(tone_hz(s, 10000, 60000), 440.0, 1.0);
    // The first measurement spans frames 10000 to 70000, inside pattern a's 84672. This one ends
    // at frame 154672, before the 176400 frames of the 4 s render run out. Both skip 10000 frames
    // to leave the note's start out.
    EXPECT_NEAR(tone_hz(s, 84672 + 10000, 60000), 130.81, 0.5);
}

TEST(Xmwriter, ModulesReadBackThroughTheEngineLoaderAsWritten) {
    scratch_folder folder("quvane-xm");
    // Each token checked below appears here: a plain note, a volume (@32), an effect (:4A4), a
    // key-off (=) and the drum strokes X, x and o. Pattern two leaves its first channel empty and
    // plays the transposed copy on the second.
    const std::string song = song_fixture(
        folder.path, std::string(sine_patch) + "patch hit\n  length 0.1\n  layer noise decay 0.08\nend\n",
        "song Read Back\nspeed 5\nbpm 140\nvolume 40\ninstruments instruments.txt\ninstrument tone\n"
        "instrument hit\nrows 8\n"
        "track m tone panning 200\n  C-4 . E-4@32 . G-4:4A4 . = .\nend\n"
        "track d hit volume 48\n  X.x.o...\nend\n"
        "track m2 from m +12\n"
        "pattern one\n  m d\nend\npattern two rows 8\n  - m2\nend\norder one two one\n");
    ASSERT_EQ(run(bin + "/xmwriter " + song + " " + folder.path + "/read.xm", folder.path).status, 0);
    const std::string bytes = read_file(folder.path + "/read.xm");
    xm_module m;
    ASSERT_TRUE(m.load_memory(reinterpret_cast<const uint8_t *>(bytes.data()), int64_t(bytes.size())));
    // Compares the title's own 9 characters and leaves what follows them in the name field alone.
    EXPECT_EQ(std::string(m.name, 9), "Read Back");
    // The order "one two one" must come back as 0, 1, 0 over two stored patterns: a repeated
    // pattern is named again, not written twice.
    EXPECT_EQ(m.song_length, 3);
    EXPECT_EQ(m.order_table[0], 0);
    EXPECT_EQ(m.order_table[1], 1);
    EXPECT_EQ(m.order_table[2], 0);
    EXPECT_EQ(m.channel_count, 2);
    EXPECT_EQ(m.default_tempo, 5);
    EXPECT_EQ(m.default_bpm, 140);
    ASSERT_EQ(m.pattern_count, 2);
    ASSERT_EQ(m.patterns[0].rows, 8);
    // An unpacked cell is five bytes: note, instrument, volume, effect, effect parameter. The 2 is
    // this song's channel count, so row 4 of channel 1 begins at (4 * 2 + 1) * 5 = 45.
    auto cell = [&](int pattern, int row, int channel) {
        return m.patterns[pattern].cells + (row * 2 + channel) * 5;
    };
    // C-4 is note byte 49, with its panning (effect 8) and the volume set globally (effect 16).
    EXPECT_EQ(cell(0, 0, 0)[0], 49);
    // Instruments count from 1 in a cell, as 0 means none, while m.instruments counts from 0.
    EXPECT_EQ(cell(0, 0, 0)[1], 1);
    EXPECT_EQ(cell(0, 0, 0)[3], 8);
    EXPECT_EQ(cell(0, 0, 0)[4], 200);
    EXPECT_EQ(cell(0, 0, 1)[3], 16);
    EXPECT_EQ(cell(0, 0, 1)[4], 40);
    // The volume column holds a volume v as 0x10 + v, which keeps volume 0 apart from an empty
    // column.
    EXPECT_EQ(cell(0, 2, 0)[2], 0x10 + 32); // E-4@32
    EXPECT_EQ(cell(0, 4, 0)[3], 4);         // G-4:4A4 keeps its vibrato, so no panning
    EXPECT_EQ(cell(0, 4, 0)[4], 0xA4);
    EXPECT_EQ(cell(0, 6, 0)[0], 97);        // key-off
    EXPECT_EQ(cell(0, 0, 1)[2], 0x10 + 64); // X
    EXPECT_EQ(cell(0, 2, 1)[2], 0x10 + 48); // x at the track's volume
    EXPECT_EQ(cell(0, 4, 1)[2], 0x10 + 24); // o at half of it
    EXPECT_EQ(cell(0, 1, 1)[0], 0);
    // An octave is 12 notes: C-4's 49 becomes 61.
    EXPECT_EQ(cell(1, 0, 1)[0], 61); // the track moved an octave up
    ASSERT_EQ(m.instrument_count, 2);
    const xm_instrument &tone = m.instruments[0];
    ASSERT_EQ(tone.sample_count, 1);
    EXPECT_EQ(tone.volume_points, 2);
    EXPECT_EQ(tone.volume_sustain, 1);
    // Bit 0 switches the volume envelope on and bit 1 its sustain point.
    EXPECT_EQ(tone.volume_type & 3, 3);
    EXPECT_EQ(tone.fadeout, 800);
    const xm_sample &s = tone.samples[0];
    EXPECT_EQ(s.format & sample_16bit, sample_16bit);
    EXPECT_EQ(s.format & sample_loop, sample_loop);
    // A loop that is not a whole number of cycles would jump in phase on each pass and sound off
    // pitch. It must also end where the sample ends, although the patch is 0.4 s long and asks for
    // a loop end at 0.3 s.
    EXPECT_EQ(s.loop_start % instrument_cycle, 0);
    EXPECT_EQ(s.loop_length % instrument_cycle, 0);
    EXPECT_EQ(s.loop_start + s.loop_length, s.length);
    EXPECT_EQ(m.instruments[1].samples[0].format & sample_loop, 0);
}

TEST(Xmwriter, RefusesSongsItCanNotWrite) {
    const struct {
        const char *song, *message;
    } cases[] = {
        {"instrument tone\nrows 4\ntrack t tone\n  C-4 . .\nend\npattern p\n  t\nend\norder p\n",
         "song.txt:4: track t holds 3 rows, not 4"},
        {"instrument drum\n", "song.txt:2: no patch named drum"},
        {"instrument tone\nrows 4\ntrack t tone\n  C-4 H-4 . .\nend\n", "'H-4' is no row token"},
        {"instrument tone\nrows 4\ntrack t tone\n  C-4 . . ) .\nend\n", "a ')' without its '('"},
        {"instrument tone\nrows 4\ntrack t tone\n  C-4@70 . . .\nend\n", "a volume is 0-64"},
        {"instrument tone\nrows 4\ntrack t nothing\n", "no instrument named nothing"},
        {"instrument tone\nrows 4\ntrack t tone\n  C-4 . . .\nend\npattern p\n  t\nend\norder q\n",
         "the order names no pattern q"},
        {"instrument tone\nrows 4\ntrack t tone\n  C-4 . . .\n", "t has no end"},
        {"instrument tone\nrows 4\ntrack t tone\n  C-4 . . .\nend\ntrack u from t +60\n",
         "track u moves a note out of range"},
    };
    for (const auto &c : cases) {
        // A new folder for each case, so a bad.xm found below can not come from the case before.
        scratch_folder folder("quvane-xm");
        const std::string song =
            song_fixture(folder.path, sine_patch, std::string("instruments instruments.txt\n") + c.song);
        const run_result r = run(bin + "/xmwriter " + song + " " + folder.path + "/bad.xm", folder.path);
        // Exactly 1, not just any failure: a crash gives -1 from run and must not pass for a
        // refusal.
        EXPECT_EQ(r.status, 1) << c.song;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.song << " gave " << r.err;
        EXPECT_FALSE(file_exists(folder.path + "/bad.xm")) << c.song;
    }
}

TEST(Synth, PatchesItCanNotPlayAreRefusedWithTheirLine) {
    const struct {
        const char *text, *message;
    } cases[] = {
        {"patch a\n  layer sine\nend\n", "effects.txt:2: an oscillator layer needs freq or pitch"},
        {"patch a\n  layer buzz freq 100\nend\n", "effects.txt:2: unknown wave 'buzz'"},
        {"patch a\n  layer sine freq 100 decay\nend\n", "effects.txt:2: decay wants a number from 0 to 20"},
        {"patch a\n  layer square freq 100 duty 1.5\nend\n",
         "effects.txt:2: duty '1.5' is not a number above 0 and below 1"},
        {"patch a\n  length 30\n  layer sine freq 100\nend\n",
         "effects.txt:2: length '30' is not a number from 0.005 to 20"},
        {"patch a\nend\n", "effects.txt:2: patch a has no layer"},
        {"patch a\n  layer sine freq 100\n", "patch a has no end"},
        {"layer sine freq 100\n", "effects.txt:1: 'layer' outside a patch"},
        {"patch a\n  layer sine freq 1\nend\npatch a\n  layer sine freq 1\nend\n", "a second patch named a"},
        {"patch a\n  layer sine pitch 1\n  envelope 0,64 0,32\nend\n",
         "effects.txt:3: envelope point '0,32': X rises from 0, point after point"},
        {"patch a\n  layer sine pitch 1\n  loop 0.3 0.2\nend\n",
         "effects.txt:3: loop wants a start and a later end"},
    };
    for (const auto &c : cases) {
        scratch_folder folder("quvane-sfx");
        write_file(folder.path + "/effects.txt", c.text);
        const run_result r = run(bin + "/sfxgen " + folder.path + "/effects.txt " + folder.path + " " +
                                     folder.path + "/20-sounds.txt",
                                 folder.path);
        EXPECT_EQ(r.status, 1) << c.text;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.text << " gave " << r.err;
    }
}

// Goes through the same reader as real patch files, so the render tests use the text format too.
// When the reader finds several patches, the first is returned.
patch one_patch(const std::string &text) {
    scratch_folder folder("quvane-patch");
    write_file(folder.path + "/p.txt", text);
    std::vector<patch> patches;
    std::string error;
    // EXPECT and not ASSERT, which can not be used in a function that returns a value. After a
    // failure the empty patch below lets the caller carry on without indexing an empty vector.
    EXPECT_TRUE(read_patches(folder.path + "/p.txt", patches, error)) << error;
    return patches.empty() ? patch() : patches[0];
}

TEST(Synth, RendersTheSameSoundEveryTimeAtItsPeak) {
    const patch p = one_patch("patch boom\n  length 0.3\n  layer noise decay 0.2 lowpass 900 200\n"
                              "  layer sine freq 120 40 decay 0.25\nend\n");
    const rendered_sound a = render_effect(p, 22050, 0.89), b = render_effect(p, 22050, 0.89);
    // 0.3 s at 22050 Hz is 6615 samples. It stops the test on a wrong length, before back() is
    // called on what could be an empty vector.
    ASSERT_EQ(a.samples.size(), size_t(std::ceil(0.3 * 22050)));
    // Compared bit for bit, without a tolerance, so any draw that differs from one render to the
    // next shows.
    EXPECT_EQ(a.samples, b.samples);
    float peak = 0;
    for (float v : a.samples) peak = std::max(peak, std::fabs(v));
    EXPECT_NEAR(peak, 0.89, 1e-6);
    EXPECT_EQ(a.samples.back(), 0.0f); // faded out at its end: no click
    // The noise comes from the patch's name: another name, other noise.
    patch renamed = p;
    // Nothing but the name differs from p, so a difference in the samples can come from nowhere
    // else.
    renamed.name = "bang";
    EXPECT_NE(render_effect(renamed, 22050, 0.89).samples, a.samples);
}

TEST(Synth, InstrumentLoopsHoldWholeCyclesAndJoinTheirStart) {
    // A saw a few cents off and an octave below: both must come round to the loop's start.
    const patch p = one_patch("patch pad\n  length 1.2\n  layer saw pitch 1 detune 7\n  layer saw pitch 0.5\n"
                              "  lowpass 2000\n  loop 0.2 1.1\nend\n");
    const rendered_sound s = render_instrument(p, 261.6255653, 0.97);
    // Must hold before the start is used as an index below: a negative one cast to size_t would
    // point far outside the samples.
    ASSERT_GE(s.loop_start, 0);
    EXPECT_EQ(s.loop_start % instrument_cycle, 0);
    EXPECT_EQ(s.loop_length % instrument_cycle, 0);
    // One cycle of the base note takes instrument_cycle samples, so the sample rate is the note's
    // frequency times that number.
    EXPECT_NEAR(s.rate, 261.6255653 * instrument_cycle, 1e-6);
    // The wrap check takes back() as the loop's last sample, which is right as long as nothing is
    // kept after the loop.
    ASSERT_EQ(int64_t(s.samples.size()), s.loop_start + s.loop_length);
    // Playing round, the sample after the loop's last is its first: the step there is no
    // larger than the steps inside the loop.
    double largest_step = 0;
    for (int64_t k = s.loop_start + 1; k < s.loop_start + s.loop_length; ++k)
        largest_step =
            std::max(largest_step, double(std::fabs(s.samples[size_t(k)] - s.samples[size_t(k - 1)])));
    // Whole cycles of the base note do not prove a smooth join: the saw at half pitch needs two of
    // them for one of its own, and the detuned one drifts against both. A layer cut in mid-cycle
    // would show as a jump here.
    const double wrap = std::fabs(s.samples[size_t(s.loop_start)] - s.samples.back());
    EXPECT_LE(wrap, largest_step * 1.05);
}

} // namespace
