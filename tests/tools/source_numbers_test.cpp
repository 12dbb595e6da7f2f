// The content tools read every number of their sources whole and in range: sfxgen and xmwriter
// (sound patches, songs) and contentgen (sprite manifests, corner maps, terrain styles, its phase
// arguments and the description record). A number that is not all of its word, not finite or
// outside its range stops the tool with a failure status and one line naming the file and line,
// the word and the range; the ends of each range are taken. The real programs of the build run on
// small sources written here.
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

namespace {

// Runs the built command-line tools through a shell on small sources and checks what their user
// would see: the exit status, the error text and the files left behind. The refusal tables pair
// one bad source with the message expected for it, and each row gets a new scratch folder. The
// wrappers for sfxgen and xmwriter write the source and then start the tool, while the callers of
// contentgen write whatever it reads before the call. The tests that take the ends of a range look
// at the results too, since a status of 0 alone would not show that a usable file came out.
const std::string bin = QUVANE_BIN_DIR;

using run_result = shell_result;

// Paths are joined into the command without quotes, so neither the build's folder nor the scratch
// folder may have a blank in its path.
run_result run(const std::string &command, const std::string &folder) {
    return run_shell(command, folder);
}

// The message is searched for inside the error text, not compared with all of it, so whatever the
// tool prints before the bare file name does not matter.
struct refused {
    const char *line;    // the line under test
    const char *message; // what the tool must say, its file and line included
};

// A patch whose third line is the one under test (a layer line replaces the second).
std::string effect_source(const std::string &line) {
    // The place of the line decides the number in the message: "layer sine freq 0" is reported at
    // effects.txt:2, "volume 257" at effects.txt:3. The volume line added after a layer line keeps
    // the patch otherwise valid, so that only the line under test can be refused.
    if (line.compare(0, 6, "layer ") == 0) return "patch a\n  " + line + "\n  volume 64\nend\n";
    return "patch a\n  layer sine freq 100\n  " + line + "\nend\n";
}

// The three arguments are the source, the folder that receives one wav per patch, and the file of
// text blocks that describe the sounds.
run_result sfxgen(const scratch_folder &folder, const std::string &source) {
    write_file(folder.path + "/effects.txt", source);
    return run(bin + "/sfxgen " + folder.path + "/effects.txt " + folder.path + " " + folder.path +
                   "/20-sounds.txt",
               folder.path);
}

TEST(SourceNumbers, SfxgenRefusesNumbersThatAreNotWholeOrInRange) {
    // Several rows stand just past an end, such as 257 for a volume of at most 256, and others
    // test the form of the word: "4x" has a valid start, "64.5" is a number but not whole, and
    // "0x10" would be 16 to a reader that takes hexadecimal. A missing value and one too many have
    // messages of their own, because there is no bad word to quote against a range.
    const refused cases[] = {
        {"volume 99999999999", "effects.txt:3: volume '99999999999' is not a whole number from 0 to 256"},
        {"volume -5", "effects.txt:3: volume '-5' is not a whole number from 0 to 256"},
        {"volume 257", "effects.txt:3: volume '257' is not a whole number from 0 to 256"},
        {"volume 64.5", "effects.txt:3: volume '64.5' is not a whole number from 0 to 256"},
        {"volume 4x", "effects.txt:3: volume '4x' is not a whole number from 0 to 256"},
        {"volume", "effects.txt:3: volume wants a whole number from 0 to 256"},
        {"volume 64 80", "effects.txt:3: '80' after the values of volume"},
        {"length nan", "effects.txt:3: length 'nan' is not a number from 0.005 to 20"},
        {"length 0", "effects.txt:3: length '0' is not a number from 0.005 to 20"},
        {"length 0x10", "effects.txt:3: length '0x10' is not a number from 0.005 to 20"},
        {"gain inf", "effects.txt:3: gain 'inf' is not a number from -16 to 16"},
        {"drive 1e999", "effects.txt:3: drive '1e999' is not a number from 0 to 20"},
        {"lowpass 900 0", "effects.txt:3: lowpass '0' is not a number from 0.05 to 24000"},
        {"lowpass 900 q 0", "effects.txt:3: q '0' is not a number from 0.01 to 100"},
        {"layer sine freq 100 attack -1", "effects.txt:2: attack '-1' is not a number from 0 to 20"},
        {"layer sine freq 100 decay 1s", "effects.txt:2: decay '1s' is not a number from 0 to 20"},
        {"layer sine freq 0", "effects.txt:2: freq '0' is not a number from 0.05 to 24000"},
        {"layer sine freq 100 -5", "effects.txt:2: freq '-5' is not a number from 0.05 to 24000"},
        {"layer square freq 100 duty 1", "effects.txt:2: duty '1' is not a number above 0 and below 1"},
        {"layer square freq 100 crush 3.5", "effects.txt:2: crush '3.5' is not a whole number from 0 to 16"},
        {"layer sine freq 100 detune 5000",
         "effects.txt:2: detune '5000' is not a number from -1200 to 1200"},
        {"layer sine freq 100 sustain 2", "effects.txt:2: sustain '2' is not a number from 0 to 1"},
        {"layer sine freq 100 vibrato 5 x",
         "effects.txt:2: vibrato's depth 'x' is not a number from 0 to 2400"},
        // Finite and once in range, but no sound: a q of 1e-323 wrote full scale in every sample,
        // a sweep from 1e-323 no number, the others a constant, silence or one sample.
        {"lowpass 900 q 1e-323", "effects.txt:3: q '1e-323' is not a number from 0.01 to 100"},
        {"layer noise bandpass 900 q 1e-300", "effects.txt:2: q '1e-300' is not a number from 0.01 to 100"},
        {"layer saw freq 1e-323 1000", "effects.txt:2: freq '1e-323' is not a number from 0.05 to 24000"},
        {"layer square freq 0.01", "effects.txt:2: freq '0.01' is not a number from 0.05 to 24000"},
        {"layer sine pitch 64 1e-300", "effects.txt:2: pitch '1e-300' is not a number from 0.0002 to 64"},
        {"highpass 1e-323 900", "effects.txt:3: highpass '1e-323' is not a number from 0.05 to 24000"},
        {"length 1e-323", "effects.txt:3: length '1e-323' is not a number from 0.005 to 20"},
    };
    for (const refused &c : cases) {
        // Declared inside the loop, so that no row can find the files of the row before it.
        scratch_folder folder("quvane-sfx-numbers");
        const run_result r = sfxgen(folder, effect_source(c.line));
        // The status must be exactly 1; a tool that crashed or was not found would give another
        // one and not pass as a refusal.
        EXPECT_EQ(r.status, 1) << c.line;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.line << " gave " << r.err;
    }
}

// The ends of the ranges give a sound: samples that move, none of them at full scale for long.
void expect_sound(const std::string &wav) {
    const std::vector<uint8_t> file = read_file_bytes(wav);
    // A plain PCM wav file has a header of 44 bytes, so a file of that size or less holds no
    // samples. The assertion leaves this function only, and the caller goes on with its next file.
    ASSERT_GT(file.size(), 44u) << wav;
    // The lowest and highest start at the opposite ends of the 16-bit range, so the first sample
    // replaces both.
    int full = 0, low = 32767, high = -32768;
    // The test of k + 1 keeps an odd last byte from being read as half a sample.
    for (size_t k = 44; k + 1 < file.size(); k += 2) {
        // Samples are little-endian and signed: the bytes 00 80 make 0x8000, which the cast to
        // int16_t turns into -32768. Without the cast it would count as 32768.
        const int v = int16_t(uint16_t(file[k] | file[k + 1] << 8));
        full += v == 32767 || v == -32768;
        low = std::min(low, v), high = std::max(high, v);
    }
    // A few samples may touch full scale at a peak, but an output stuck there has far more than 15
    // of them.
    EXPECT_LT(full, 16) << wav;
    // Silence or a constant has a spread of 0, while the widest possible is 65535, so 10000 asks
    // for a clear movement without fixing the loudness.
    EXPECT_GT(high - low, 10000) << wav;
}

TEST(SourceNumbers, SfxgenTakesTheEndsOfEachRange) {
    scratch_folder folder("quvane-sfx-ends");
    // Three patches share the range ends, since one patch cannot have both a length of 0.005 and
    // one of 20. Patch quiet has volume 0 and its wav must still move: the volume is expected in
    // the text block, not as a scaling of the samples.
    const run_result r = sfxgen(
        folder, "patch loud\n  length 0.1\n  volume 256\n  gain -16\n"
                "  layer square freq 24000 0.05 duty 0.001 crush 16 detune -1200 sustain 1\n"
                "end\npatch quiet\n  length 20\n  volume 0\n  layer noise attack 0 decay 20\nend\n"
                "patch low\n  length 0.005\n  lowpass 0.05 24000 q 0.01\n"
                "  layer saw freq 0.05 24000 highpass 0.05 q 100\n  layer sine pitch 0.0002 64\nend\n");
    // The blocks and wav files are worth reading only after a success, so a failure stops the test
    // here and shows the tool's own message.
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string blocks = read_file(folder.path + "/20-sounds.txt");
    EXPECT_NE(blocks.find("name loud\n  volume 256\n"), std::string::npos) << blocks;
    EXPECT_NE(blocks.find("name quiet\n  volume 0\n"), std::string::npos) << blocks;
    for (const char *name : {"loud", "quiet", "low"}) expect_sound(folder.path + "/" + name + ".wav");
}

// An instrument patch beside a song whose line 3 onwards is the text under test.
run_result xmwriter(const scratch_folder &folder, const std::string &song) {
    write_file(folder.path + "/instruments.txt", "patch tone\n  layer sine pitch 1\n  loop 0.1 0.2\nend\n");
    write_file(folder.path + "/song.txt", "instruments instruments.txt\ninstrument tone\n" + song);
    return run(bin + "/xmwriter " + folder.path + "/song.txt " + folder.path + "/song.xm", folder.path);
}

const std::string one_pattern = "track t tone\n  C-4 . . .\nend\npattern p rows 4\n  t\nend\n";

TEST(SourceNumbers, XmwriterRefusesNumbersAndNamesThatBreakTheModuleWithTheirLine) {
    const struct {
        std::string song, message;
    } cases[] = {
        {"speed 0\nrows 4\n" + one_pattern + "order p\n",
         "song.txt:3: speed '0' is not a whole number from 1 to 31"},
        {"speed 6x\nrows 4\n" + one_pattern + "order p\n",
         "song.txt:3: speed '6x' is not a whole number from 1 to 31"},
        {"bpm 300\nrows 4\n" + one_pattern + "order p\n",
         "song.txt:3: bpm '300' is not a whole number from 32 to 255"},
        {"volume 4x\nrows 4\n" + one_pattern + "order p\n",
         "song.txt:3: volume '4x' is not a whole number from 0 to 64"},
        {"rows 0\n", "song.txt:3: rows '0' is not a whole number from 1 to 256"},
        {"rows 4\ntrack t tone volume 4x\n  C-4 . . .\nend\n",
         "song.txt:4: a track's volume '4x' is not a whole number from 0 to 64"},
        {"rows 4\ntrack t tone panning 256\n  C-4 . . .\nend\n",
         "song.txt:4: a track's panning '256' is not a whole number from 0 to 255"},
        {"rows 4\n" + one_pattern + "track u from t +12x\n",
         "song.txt:10: a track's shift in semitones '+12x' is not a whole number from -95 to 95"},
        {"rows 4\ntrack t tone\n  ( C-4 . )*2x\nend\n",
         "song.txt:4: a group's repeat count '2x' is not a whole number from 1 to 256"},
        {"rows 4\ntrack t tone\n  C-4@ . . .\nend\n", "song.txt:4: 'C-4@': a volume is 0-64"},
        {"rows 4\ntrack t tone\n  C-4@+5 . . .\nend\n", "song.txt:4: 'C-4@+5': a volume is 0-64"},
        {"rows 4\ntrack t tone\n  C-4:-FF . . .\nend\n", "song.txt:4: 'C-4:-FF': an effect is its number"},
        {"rows 4\npattern p rows 300\n  t\nend\n",
         "song.txt:4: a pattern's rows '300' is not a whole number from 1 to 256"},
        {"rows 4\n" + one_pattern + "\norder p\norder q\n", "song.txt:12: the order names no pattern q"},
        {"rows 4\n" + one_pattern + "pattern r rows 4\n  t\n  - v\nend\norder p r\n",
         "song.txt:12: a pattern names no track v"},
        {"rows 4\n" + one_pattern + "pattern r rows 8\n  t\nend\norder r\n",
         "song.txt:11: track t has 4 rows, its pattern 8"},
        // The instruments are read by the reader of sound effects, with its ranges.
        {"instruments low.txt\n", "low.txt:2: pitch '1e-323' is not a number from 0.0002 to 64"},
        {"instruments lowq.txt\n", "lowq.txt:3: q '0.001' is not a number from 0.01 to 100"},
    };
    // Both instrument files are written for every row, though just the last two name them; there
    // the message must give the instrument file and its line, not those of the song.
    for (const auto &c : cases) {
        scratch_folder folder("quvane-xm-numbers");
        write_file(folder.path + "/low.txt", "patch low\n  layer sine pitch 1e-323 1\nend\n");
        write_file(folder.path + "/lowq.txt",
                   "patch low\n  layer sine pitch 1\n  lowpass 900 q 0.001\nend\n");
        const run_result r = xmwriter(folder, c.song);
        EXPECT_EQ(r.status, 1) << c.song;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.song << " gave " << r.err;
        // A refused song must leave no module behind that a later step could take for a finished
        // one.
        EXPECT_FALSE(file_exists(folder.path + "/song.xm")) << c.song;
    }
    // More channels than a module holds are refused at the pattern that has them.
    std::string wide = "rows 4\n" + one_pattern + "pattern w rows 4\n ";
    for (int k = 0; k < 33; ++k) wide += " t";
    scratch_folder folder("quvane-xm-wide");
    const run_result r = xmwriter(folder, wide + "\nend\norder w\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("song.txt:10: pattern w has 33 channels; a module has 1 to 32"), std::string::npos)
        << r.err;
}

TEST(SourceNumbers, XmwriterTakesTheEndsOfEachRange) {
    scratch_folder folder("quvane-xm-ends");
    // The group of one note repeated 256 times gives the track 256 rows. Pattern p states no rows
    // of its own and so relies on the song's "rows 256"; a different count would be refused as a
    // mismatch with the track.
    const run_result r = xmwriter(folder, "speed 31\nbpm 32\nvolume 0\nrows 256\n"
                                          "track t tone volume 64 panning 255\n  ( C-4@64 )*256\nend\n"
                                          "track u from t -12\npattern p\n  t u -\nend\norder p\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(file_exists(folder.path + "/song.xm"));
}

// The arguments go to the shell as one string, so the caller quotes a word that may be empty.
run_result contentgen(const scratch_folder &folder, const std::string &arguments) {
    return run(bin + "/contentgen " + arguments, folder.path);
}

TEST(SourceNumbers, ContentgenNamesTheLimitsOfTheDescriptionRecord) {
    scratch_folder folder("quvane-description");
    const std::string out = folder.path + "/description.txt";
    // The longest title and id that fit: each leaves one byte of its field for the terminating
    // zero.
    const std::string title63(63, 't'), id15(15, 'i');
    ASSERT_EQ(contentgen(folder, "description " + out + " " + id15 + " " + title63).status, 0);
    const std::string record = read_file(out);
    // The record is 16 bytes of id and 64 of title. The size is asserted first because substr(16)
    // throws on a record shorter than that.
    ASSERT_EQ(record.size(), 80u);
    EXPECT_EQ(record.substr(0, 16), id15 + '\0');
    EXPECT_EQ(record.substr(16), title63 + '\0');

    const run_result long_id = contentgen(folder, "description " + out + " QUVANEQUVANEQUVA Title");
    EXPECT_EQ(long_id.status, 1);
    EXPECT_NE(long_id.err.find("the game id 'QUVANEQUVANEQUVA' is 16 bytes long; it holds at most 15"),
              std::string::npos)
        << long_id.err;
    // One byte more makes the title 64 long. The expected text starts after the quoted title, so
    // it does not repeat those 64 letters.
    const run_result long_title = contentgen(folder, "description " + out + " QUVANE " + title63 + "t");
    EXPECT_EQ(long_title.status, 1);
    EXPECT_NE(long_title.err.find("' is 64 bytes long; it holds at most 63"), std::string::npos)
        << long_title.err;
}

const char *const style = "<svg><defs><g id=\"terrainA\"/><g id=\"terrainB\"/>\n"
                          "<g id=\"varyA1\"/><g id=\"varyA2\"/><g id=\"varyA3\"/>\n"
                          "<g id=\"varyB1\"/><g id=\"varyB2\"/><g id=\"varyB3\"/>\n"
                          "<g id=\"landmark-pond\" data-tiles=\"%s\" data-terrain=\"A\"/>\n"
                          "<image href=\"periodic-noise:%s\"/>\n"
                          "</defs></svg>\n";

// The buffer has ample room for the template and the short values used here; snprintf would cut a
// longer text rather than overrun it.
std::string style_with(const std::string &tiles, const std::string &noise) {
    char text[1024];
    snprintf(text, sizeof text, style, tiles.c_str(), noise.c_str());
    return text;
}

TEST(SourceNumbers, ContentgenRefusesNumbersThatAreNotWholeOrInRange) {
    // In the last row the map has 4 by 3 corners, which makes 3 by 2 tiles. A pond of 2 by 2 tiles
    // can then start at X 0 or 1 and at a single Y, so X 2 is a valid number in the wrong place
    // and gets a message about the fit.
    const struct {
        std::string file, text, command, message;
    } cases[] = {
        {"sprites.txt", "ship ship.svg 3x\n", "contact OUT MANIFEST .",
         "sprites.txt:1: the phase count '3x' is not a whole number from 1 to 4096"},
        {"sprites.txt", "# the ship\nship ship.svg 99999999999\n", "contact OUT MANIFEST .",
         "sprites.txt:2: the phase count '99999999999' is not a whole number from 1 to 4096"},
        {"sprites.txt", "ship ship.svg 0\n", "contact OUT MANIFEST .",
         "sprites.txt:1: the phase count '0' is not a whole number from 1 to 4096"},
        {"s.tiles.svg", style_with("2x9", "4:3:1"), "tileset MANIFEST 74 OUT",
         "s.tiles.svg:4: landmark pond's height in tiles '9' is not a whole number from 1 to 8"},
        {"s.tiles.svg", style_with("2x2x", "4:3:1"), "tileset MANIFEST 74 OUT",
         "s.tiles.svg:4: landmark pond's height in tiles '2x' is not a whole number from 1 to 8"},
        {"s.tiles.svg", style_with(" 2x2", "4:3:1"), "tileset MANIFEST 74 OUT",
         "s.tiles.svg:4: landmark pond's width in tiles ' 2' is not a whole number from 1 to 8"},
        {"s.tiles.svg", style_with("2x2", "4:3:12abc"), "tileset MANIFEST 74 OUT",
         "s.tiles.svg:5: periodic-noise's SEED '12abc' is not a whole number from 0 to 4294967295"},
        {"s.tiles.svg", style_with("2x2", "4:7:1"), "tileset MANIFEST 74 OUT",
         "s.tiles.svg:5: periodic-noise's OCTAVES '7' is not a whole number from 1 to 6"},
        {"s.tiles.svg", style_with("2x2", "4:3:-1"), "tileset MANIFEST 74 OUT",
         "s.tiles.svg:5: periodic-noise's SEED '-1' is not a whole number from 0 to 4294967295"},
        {"m.map", "sprite t\nlandmark pond 1x -3\n....\n....\n....\n", "tiles MANIFEST STYLE OUT",
         "m.map:2: a landmark's X '1x' is not a whole number from -1048576 to 1048576"},
        {"m.map", "sprite t\nlandmark pond 2 -3\n....\n....\n....\n", "tiles MANIFEST STYLE OUT",
         "m.map:2: landmark pond at 2 -3 does not fit inside the map: X lies from 0 to 1, Y from -3 to -3"},
    };
    for (const auto &c : cases) {
        scratch_folder folder("quvane-contentgen-numbers");
        const std::string path = folder.path + "/" + c.file;
        write_file(path, c.text);
        // The rows for m.map need a valid style beside the map; with a bad one the refusal could
        // come from the style.
        write_file(folder.path + "/x.tiles.svg", style_with("2x2", "4:3:1"));
        std::string command = c.command;
        // Puts real paths in place of the words in capitals, only the first time each occurs. The
        // search runs over the command as already changed, so a scratch path must not contain
        // these words in capitals itself.
        for (const auto &name : {std::make_pair(std::string("MANIFEST"), path),
                                 std::make_pair(std::string("STYLE"), folder.path + "/x.tiles.svg"),
                                 std::make_pair(std::string("OUT"), folder.path + "/out")})
            if (command.find(name.first) != std::string::npos)
                command.replace(command.find(name.first), name.first.size(), name.second);
        const run_result r = contentgen(folder, command);
        EXPECT_EQ(r.status, 1) << c.text;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.text << " gave " << r.err;
    }
}

TEST(SourceNumbers, ContentgenNamesAPhaseArgumentThatIsNoCount) {
    // The empty string is a case of its own: the single quotes in the command keep it as an
    // argument, where without them the shell would drop it and move the next word into its place.
    for (const char *phases : {"3x", "0", "4097", "-1", ""}) {
        scratch_folder folder("quvane-contentgen-phases");
        const run_result r =
            contentgen(folder, "slice sheet.png '" + std::string(phases) + "' " + folder.path + "/p");
        // A bad argument ends with status 2, where a bad source file gives 1. No sheet.png is
        // written here, so the count has to be refused before the missing picture is.
        EXPECT_EQ(r.status, 2) << phases;
        EXPECT_NE(r.err.find("PHASES '" + std::string(phases) + "' is not a whole number from 1 to 4096"),
                  std::string::npos)
            << phases << " gave " << r.err;
    }
}

} // namespace
