// The content tools on hostile sources: each case is a source that once crashed a tool (a stack
// overflow, an uncaught exception), ran away with its memory, or drew a message that named no
// line. Every one must now end with status 1 and one line that names the file and the line it
// is about; and what XML allows in a terrain style (any white space between attributes, either
// quote, entities) is read as XML reads it. The real programs of the build run on small files
// written here, with their memory and time bounded, so a tool that runs away fails its case
// instead of taking the machine.
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sys/stat.h>
#include <string>
#include <vector>

namespace {

const std::string bin = QUVANE_BIN_DIR;

struct hostile {
    std::string name, text, message; // message: what the tool must say, its file and line included
};

void expect_refused(const shell_result &r, const hostile &c) {
    EXPECT_EQ(r.status, 1) << c.name << " gave " << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << " gave " << r.err;
    // One line, no report of a crash or of the sanitizers.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << c.name << " gave " << r.err;
}

std::string repeated(const std::string &text, int times) {
    std::string out;
    for (int k = 0; k < times; ++k) out += text;
    return out;
}

// A song whose line 4 opens track t over its rows (line 3 sets them), then `body`.
shell_result xmwriter(const scratch_folder &folder, const std::string &song) {
    write_file(folder.path + "/instruments.txt", "patch tone\n  layer sine pitch 1\n  loop 0.1 0.2\nend\n");
    write_file(folder.path + "/song.txt", "instruments instruments.txt\ninstrument tone\n" + song);
    return run_bounded(bin + "/xmwriter " + folder.path + "/song.txt " + folder.path + "/song.xm",
                       folder.path);
}

TEST(HostileSources, XmwriterBoundsItsGroupsBeforeItWritesThemOut) {
    std::string deep = "(";
    for (int k = 1; k < 40000; ++k) deep += " (";
    const hostile cases[] = {
        // Once a stack overflow in the expansion of the groups.
        {"40,000 nested groups", "rows 4\ntrack t tone\n  " + deep + "\nend\n",
         "song.txt:4: groups nest at most 8 deep"},
        {"nine groups, each once",
         "rows 1\ntrack t tone\n  " + repeated("( ", 9) + "C-4" + repeated(" )", 9) + "\nend\n",
         "song.txt:4: groups nest at most 8 deep"},
        // Once 4,294,967,296 rows written out before they were counted: minutes and gigabytes.
        {"repeats four deep", "rows 64\ntrack t tone\n  ( ( ( ( . )*256 )*256 )*256 )*256\nend\n",
         "song.txt:4: track t holds more than 256 rows, the most a pattern holds"},
        {"repeats eight deep",
         "rows 64\ntrack t tone\n  " + repeated("( ", 8) + "." + repeated(" )*256", 8) + "\nend\n",
         "song.txt:4: track t holds more than 256 rows, the most a pattern holds"},
        {"a drum word of 100,000 rows", "rows 64\ntrack t tone\n  " + std::string(100000, 'x') + "\nend\n",
         "song.txt:4: track t holds more than 256 rows, the most a pattern holds"},
        {"a group of 257 rows", "rows 256\ntrack t tone\n  ( . )*256 x\nend\n",
         "song.txt:4: track t holds more than 256 rows, the most a pattern holds"},
        {"a group's count past its range", "rows 4\ntrack t tone\n  ( . )*257\nend\n",
         "song.txt:4: a group's repeat count '257' is not a whole number from 1 to 256"},
        {"a group left open", "rows 4\ntrack t tone\n  ( . . . .\nend\n",
         "song.txt:4: a '(' without its ')'"},
    };
    for (const hostile &c : cases) {
        scratch_folder folder("quvane-hostile-song");
        const shell_result r = xmwriter(folder, c.text);
        expect_refused(r, c);
        EXPECT_FALSE(file_exists(folder.path + "/song.xm")) << c.name;
    }
    // Eight groups deep, each twice, fill a pattern of 256 rows exactly.
    scratch_folder folder("quvane-hostile-song-deep");
    const shell_result r =
        xmwriter(folder, "rows 256\ntrack t tone\n  " + repeated("( ", 8) + "C-4" + repeated(" )*2", 8) +
                             "\nend\npattern p\n  t\nend\norder p\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(file_exists(folder.path + "/song.xm"));
}

// Patches of many layers or many patches: their work (each layer renders every sample of its
// patch's length, four times over) is bounded before any of it is done. 100 layers of 20 s once
// took 10 s, 10,000 layers some 15 minutes; a song rendered its instruments line by line whatever
// they came to, and wrote a module of more samples than the game loads.
TEST(HostileSources, SoundWorkIsBoundedBeforeItIsDone) {
    const auto patch_of = [](const std::string &name, int layers, const std::string &length) {
        std::string text = "patch " + name + "\n  length " + length + "\n";
        for (int k = 0; k < layers; ++k) text += "  layer sine freq " + std::to_string(100 + k) + "\n";
        return text + "end\n";
    };
    std::string many_patches, heavy_patches;
    for (int k = 0; k < 1025; ++k) many_patches += patch_of("p" + std::to_string(k), 1, "0.005");
    for (int k = 0; k < 52; ++k) heavy_patches += patch_of("p" + std::to_string(k), 1, "20");
    const hostile effects[] = {
        {"100 layers of 20 s", patch_of("big", 100, "20"),
         "effects.txt:35: patch big has more than 32 layers, the most a patch has"},
        {"10,000 layers of 20 s", patch_of("big", 10000, "20"),
         "effects.txt:35: patch big has more than 32 layers, the most a patch has"},
        {"1025 patches", many_patches, "effects.txt:4097: more than 1024 patches, the most a file holds"},
        {"52 patches of 20 s", heavy_patches,
         "effects.txt:205: patch p51 takes the file past 1024 layer-seconds (each patch's layers times its "
         "length), the most a file renders"},
    };
    for (const hostile &c : effects) {
        scratch_folder folder("quvane-hostile-work");
        write_file(folder.path + "/effects.txt", c.text);
        const shell_result r = run_bounded(bin + "/sfxgen " + folder.path + "/effects.txt " + folder.path +
                                               " " + folder.path + "/20-sounds.txt",
                                           folder.path, 2048, 20);
        expect_refused(r, c);
        EXPECT_FALSE(file_exists(folder.path + "/20-sounds.txt")) << c.name;
    }
    // A song that names a patch of 640 layer-seconds twice, and one whose instruments, each a loop
    // of 20 s, come to more samples than a module the game loads holds (64 MiB); then their
    // tracks, patterns and order.
    const std::string looped = "patch long\n  length 0.005\n  layer sine pitch 1\n  loop 19 20\nend\n";
    std::string many_instruments;
    for (int k = 0; k < 51; ++k) many_instruments += "instrument long\n";
    const struct {
        std::string name, patches, song, message;
    } songs[] = {
        {"a heavy patch twice", patch_of("big", 32, "20") + looped, "instrument big\ninstrument big\n",
         "song.txt:3: instrument big takes the song's instruments past 1024 layer-seconds"},
        {"51 loops of 20 s", looped, many_instruments,
         "song.txt:52: instrument long takes the module's samples past 67108864 bytes, the most a module "
         "the game loads holds"},
    };
    for (const auto &c : songs) {
        scratch_folder folder("quvane-hostile-work");
        write_file(folder.path + "/kit.pat", c.patches);
        write_file(folder.path + "/song.txt",
                   "instruments kit.pat\n" + c.song +
                       "rows 1\ntrack t long\n  C-4\nend\npattern p\n  t\nend\norder p\n");
        const shell_result r =
            run_bounded(bin + "/xmwriter " + folder.path + "/song.txt " + folder.path + "/song.xm",
                        folder.path, 2048, 20);
        expect_refused(r, {c.name, "", c.message});
        EXPECT_FALSE(file_exists(folder.path + "/song.xm")) << c.name;
    }
}

TEST(HostileSources, MessagesAboutAWholeSourceNameALine) {
    const hostile songs[] = {
        {"no order line", "rows 4\ntrack t tone\n  C-4 . . .\nend\npattern p\n  t\nend\n",
         "song.txt:1: no order line"},
        {"a track without its end", "rows 4\ntrack t tone\n  C-4 . . .\n", "song.txt:4: t has no end"},
        {"a pattern without its end", "rows 4\ntrack t tone\n  C-4 . . .\nend\npattern p\n  t\n",
         "song.txt:7: p has no end"},
        {"a patches' file that is missing", "rows 4\ninstruments none.txt\n",
         "none.txt: can not be read (No such file or directory)"},
    };
    for (const hostile &c : songs) {
        scratch_folder folder("quvane-hostile-lines");
        expect_refused(xmwriter(folder, c.text), c);
    }
    const hostile patches[] = {
        {"a patch without its end", "patch a\n  layer sine freq 100\nend\n\npatch b\n  layer noise\n",
         "effects.txt:5: patch b has no end"},
    };
    for (const hostile &c : patches) {
        scratch_folder folder("quvane-hostile-lines");
        write_file(folder.path + "/effects.txt", c.text);
        expect_refused(run_bounded(bin + "/sfxgen " + folder.path + "/effects.txt " + folder.path + " " +
                                       folder.path + "/20-sounds.txt",
                                   folder.path),
                       c);
    }
    const hostile maps[] = {
        {"no sprite line", "# a comment\n\nXX..\n....\n", "m.map:3: the first line must be: sprite NAME"},
        {"nothing but comments", "# a comment\n", "m.map:1: the first line must be: sprite NAME"},
        {"a sprite name of two words", "# a comment\nsprite tiles x\nXX..\n....\n",
         "m.map:2: the map's sprite 'tiles x' is not a plain name"},
        {"one corner row", "sprite t\n# the rows\nXX..\n", "m.map:3: needs at least two rows of two corners"},
        {"no corner row", "sprite t\n", "m.map:1: needs at least two rows of two corners"},
        {"corner rows past the most a map holds",
         "sprite t\n" + repeated(std::string(1048577, '.') + "\n", 2),
         "m.map:2: a map holds at most 1048576 corners a row and as many rows"},
        // Once taken: a map of 1415 x 1415 corners kept the game from its menu for minutes.
        {"rows past the tiles a map lays", "sprite t\n" + repeated("........\n", 37451),
         "m.map:37452: the map passes 262144 tiles, the most one map lays"},
    };
    for (const hostile &c : maps) {
        scratch_folder folder("quvane-hostile-lines");
        write_file(folder.path + "/m.map", c.text);
        write_file(folder.path + "/s.tiles.svg", "<svg><defs/></svg>\n");
        expect_refused(run_bounded(bin + "/contentgen tiles " + folder.path + "/m.map " + folder.path +
                                       "/s.tiles.svg " + folder.path + "/m.txt",
                                   folder.path),
                       c);
    }
}

// A terrain style with every definition the tile set needs; line 3 is the text under test.
std::string style(const std::string &line3) {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\">\n"
           "<defs><g id=\"terrainA\"/><g id=\"terrainB\"/><g id=\"varyA1\"/><g id=\"varyA2\"/><g "
           "id=\"varyA3\"/>\n" +
           line3 +
           "\n<g id=\"varyB1\"/><g id=\"varyB2\"/><g id=\"varyB3\"/></defs>\n"
           "</svg>\n";
}

std::string many_landmarks(int count) {
    std::string out;
    for (int k = 0; k < count; ++k)
        out += "<g id=\"landmark-l" + std::to_string(k) + "\" data-tiles=\"8x8\" data-terrain=\"A\"/>";
    return out;
}

// As many noise pictures, each its own.
std::string many_noise_pictures(int count) {
    std::string out;
    for (int k = 0; k < count; ++k)
        out += "<image href=\"periodic-noise:4:1:" + std::to_string(k) + "\" width=\"128\" height=\"128\"/>";
    return "<g id=\"decorA1\">" + out + "</g>";
}

// `contentgen tileset` on the style for `phases` tiles, and `contentgen tiles` with it on a map
// that lays landmark pond (2 x 2 tiles of A) when the style has it.
struct style_runs {
    shell_result tileset, tiles;
};

style_runs run_style(const std::string &text, int phases) {
    scratch_folder folder("quvane-hostile-style");
    write_file(folder.path + "/s.tiles.svg", text);
    write_file(folder.path + "/m.map", "sprite s\nlandmark pond 0 -3\n...\n...\n...\n");
    style_runs r;
    r.tileset = run_bounded(bin + "/contentgen tileset " + folder.path + "/s.tiles.svg " +
                                std::to_string(phases) + " " + folder.path + "/s.svg",
                            folder.path);
    r.tiles = run_bounded(bin + "/contentgen tiles " + folder.path + "/m.map " + folder.path +
                              "/s.tiles.svg " + folder.path + "/m.txt",
                          folder.path);
    if (r.tiles.status == 0) r.tiles.out = read_file(folder.path + "/m.txt");
    return r;
}

TEST(HostileSources, TerrainStylesAreReadAsXml) {
    // Each declares landmark pond, 2 x 2 tiles of terrain A: the tile set has 74 tiles, and the
    // map lays the pond's four tiles, phases 70 to 73.
    const struct {
        const char *name, *line;
    } pond[] = {
        // Once an uncaught std::out_of_range: the id was read only after a space.
        {"a tab before id", "<g\tid=\"landmark-pond\" data-tiles=\"2x2\" data-terrain=\"A\"/>"},
        {"line ends between attributes",
         "<g\n  id=\"landmark-pond\"\r\n  data-tiles=\"2x2\"\n data-terrain=\"A\"/>"},
        {"single quotes", "<g id='landmark-pond' data-tiles='2x2' data-terrain='A'/>"},
        {"white space around =", "<g id = \"landmark-pond\" data-tiles\t=\t\"2x2\" data-terrain=\n\"A\"/>"},
        {"id after the other attributes", "<g data-tiles=\"2x2\" data-terrain=\"A\" id=\"landmark-pond\"/>"},
        {"entities in values",
         "<g id=\"landmark-p&#111;n&#x64;\" data-tiles=\"2&#x78;2\" data-terrain=\"&#65;\"/>"},
        {"a '>' in another value",
         "<g data-note=\"a > b\" id=\"landmark-pond\" data-tiles=\"2x2\" data-terrain=\"A\">"
         "<rect width=\"256\" height=\"256\"/></g>"},
        {"a landmark in a comment", "<!-- <g id=\"landmark-old\" data-tiles=\"8x8\" data-terrain=\"B\"/> -->"
                                    "<g id=\"landmark-pond\" data-tiles=\"2x2\" data-terrain=\"A\"/>"},
        {"an id in another attribute's name",
         "<g data-id=\"landmark-old\" id=\"landmark-pond\" data-tiles=\"2x2\" "
         "data-terrain=\"A\"/>"},
    };
    for (const auto &c : pond) {
        const style_runs r = run_style(style(c.line), 74);
        EXPECT_EQ(r.tileset.status, 0) << c.name << " gave " << r.tileset.err;
        EXPECT_EQ(r.tiles.status, 0) << c.name << " gave " << r.tiles.err;
        for (const char *tile :
             {"tile 0 -3 s 70\n", "tile 1 -3 s 71\n", "tile 0 -4 s 72\n", "tile 1 -4 s 73\n"})
            EXPECT_NE(r.tiles.out.find(tile), std::string::npos)
                << c.name << ": " << tile << " in " << r.tiles.out;
    }
}

TEST(HostileSources, TerrainStylesTheToolsCanNotUseAreRefusedWithTheirLine) {
    const hostile cases[] = {
        {"a tab before an empty landmark name",
         style("<g\tid=\"landmark-\" data-tiles=\"2x2\" data-terrain=\"A\"/>"),
         "s.tiles.svg:3: a landmark's name is lower case letters, digits and '_'"},
        {"a value without quotes", style("<g id=\"landmark-pond\" data-tiles=2x2 data-terrain=\"A\"/>"),
         "s.tiles.svg:3: the value of the attribute data-tiles of <g> wants quotes"},
        {"an entity XML does not define",
         style("<g id=\"landmark-pond\" data-tiles=\"2x2\" data-terrain=\"&nbsp;A\"/>"),
         "s.tiles.svg:3: '&nbsp;' is no entity of XML's own"},
        {"a character reference to no character",
         style("<g id=\"landmark-&#0;\" data-tiles=\"2x2\" data-terrain=\"A\"/>"),
         "s.tiles.svg:3: '&#0;' is no character"},
        {"an attribute twice",
         style("<g id=\"landmark-pond\" data-tiles=\"2x2\" data-tiles=\"1x1\" data-terrain=\"A\"/>"),
         "s.tiles.svg:3: the tag <g> has two attributes data-tiles"},
        {"attributes not apart", style("<g id=\"landmark-pond\"data-tiles=\"2x2\" data-terrain=\"A\"/>"),
         "s.tiles.svg:3: the tag <g> is broken at 'd'"},
        {"a tag without its end", "<svg>\n<defs>\n<g id=\"landmark-pond\" data-tiles=\"2x2\"",
         "s.tiles.svg:3: the tag <g> has no '>'"},
        {"a comment without its end", style("<!-- <g id=\"landmark-pond\"/>"),
         "s.tiles.svg:3: a comment without its end"},
        {"<defs> without its end", "<svg>\n<defs><g id=\"terrainA\"/>\n</svg>\n",
         "s.tiles.svg:2: <defs> has no </defs>"},
        // 70 tiles and three landmarks of 64: the third passes the 255 tiles of the widest sheet
        // rsvg-convert draws (once 4096 were let through, and rsvg-convert refused the sheet).
        {"3 landmarks of 8 x 8 tiles", style(many_landmarks(3)),
         "s.tiles.svg:3: landmark l2 takes the tile set past 255 tiles, the most one sheet holds"},
        // What the sheet could not take: once contentgen passed it and rsvg-convert refused the
        // sheet, naming the work tree's file.
        {"an entity declared", "<!DOCTYPE svg [ <!ENTITY sea \"#103080\"> ]>\n" + style(""),
         "s.tiles.svg:1: declares the entity sea, but the text is copied without its DOCTYPE"},
        {"an entity in the text", style("<g id=\"decorA1\"><text>&nbsp;</text></g>"),
         "s.tiles.svg:3: '&nbsp;' is no entity of XML's own"},
        {"elements 300 deep", style(repeated("<g>", 300) + repeated("</g>", 300)),
         "s.tiles.svg:3: elements nest more than 256 deep"},
        {"a tag of 9 MB", style("<g id=\"decorA1\" data-x=\"" + std::string(9 << 20, 'a') + "\"/>"),
         "s.tiles.svg:3: the tag <g> is more than 8388608 bytes long"},
        {"an end tag of another element", style("<g id=\"decorA1\"><rect></g>"),
         "s.tiles.svg:3: <rect> has no </rect> (the end tag </g> of line 3 comes first)"},
        {"a byte that is no UTF-8", style("<g id=\"decorA1\"><desc>caf\xE9</desc></g>"),
         "s.tiles.svg:3: holds the byte 0xE9, which begins no UTF-8 character"},
        {"a control byte", style("<g id=\"decorA1\"><desc>\x01</desc></g>"),
         "s.tiles.svg:3: holds the control byte 0x01, which XML does not allow"},
        {"another encoding", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n" + style(""),
         "s.tiles.svg:1: the text declares the encoding 'iso-8859-1'"},
    };
    for (const hostile &c : cases) {
        const style_runs r = run_style(c.text, 74);
        expect_refused(r.tileset, c);
        expect_refused(r.tiles, c);
    }
    // What the whole style lacks is named at its <defs>.
    const hostile whole[] = {
        {"no varyB3", "<svg>\n\n<defs><g id=\"terrainA\"/><g id=\"terrainB\"/></defs>\n</svg>\n",
         "s.tiles.svg:3: its <defs> must hold terrainA, terrainB, varyA1 to varyA3 and varyB1 to varyB3"},
        {"an id only in a comment",
         "<svg>\n<defs><g id=\"terrainA\"/><g id=\"terrainB\"/><g id=\"varyA1\"/><g id=\"varyA2\"/>\n"
         "<g id=\"varyA3\"/><g id=\"varyB1\"/><g id=\"varyB2\"/><!-- <g id=\"varyB3\"/> --></defs>\n</svg>\n",
         "s.tiles.svg:2: its <defs> must hold terrainA"},
        {"no <defs>", "<svg>\n<g id=\"terrainA\"/>\n</svg>\n",
         "s.tiles.svg:1: its <defs> must hold terrainA"},
        {"the count of the manifest", style(""),
         "s.tiles.svg:2: the style makes 70 tiles, not the 74 of the manifest"},
        // Once 10,000 pictures took more than 5 minutes and 850 MB.
        {"33 noise pictures", style(many_noise_pictures(33)),
         "s.tiles.svg:3: the style names more than 32 noise pictures (periodic-noise)"},
        // Once drawn as nothing: the sheet was rendered in the work tree, where part.svg is not.
        {"a picture that is not there",
         style(
             "<g id=\"landmark-pond\" data-tiles=\"2x2\" data-terrain=\"A\"><image href=\"part.svg\"/></g>"),
         "s.tiles.svg:3: names part.svg: "},
    };
    for (const hostile &c : whole) expect_refused(run_style(c.text, 74).tileset, c);
}

// Every tool reads an author's source whole or stops with a line that names it: a NUL byte (which
// once ended the text there without a word), a byte-order mark, a FIFO (which once hung the
// tool), a character device (read without end), a file its user can not read.
TEST(HostileSources, EverySourceIsReadWholeOrItsFileIsNamed) {
    struct tool {
        const char *name, *file; // the source's file name
        std::string command;     // SOURCE: the source, DIR: the folder
    };
    const tool tools[] = {
        {"sfxgen", "effects.txt", bin + "/sfxgen SOURCE DIR DIR/20-sounds.txt"},
        {"sfxgen --list", "effects.txt", bin + "/sfxgen --list SOURCE"},
        {"xmwriter", "song.txt", bin + "/xmwriter SOURCE DIR/song.xm"},
        {"contentgen tileset", "s.tiles.svg", bin + "/contentgen tileset SOURCE 74 DIR/sheet.svg"},
        {"contentgen contact", "sprites.txt", bin + "/contentgen contact DIR/contact.svg SOURCE DIR"},
    };
    for (const tool &t : tools) {
        const std::string f = t.file;
        const hostile cases[] = {
            {"a NUL byte on line 3", "# one\n# two\n# th" + std::string(1, '\0') + "ree\n",
             f + ":3: holds a NUL byte"},
            {"a NUL byte in the last line's comment", "#\n#\n#\n#" + std::string(1, '\0'),
             f + ":4: holds a NUL byte"},
            {"a byte-order mark", "\xEF\xBB\xBF# a comment\n", f + ":1: starts with a byte-order mark"},
            {"a FIFO", "fifo", f + ": is not a regular file"},
            {"a character device", "/dev/zero", f + ": is not a regular file"},
            {"a file its user can not read", "unreadable", f + ": can not be read (Permission denied)"},
        };
        for (const hostile &c : cases) {
            scratch_folder folder("quvane-hostile-read");
            chmod(folder.path.c_str(), 0755);
            const std::string source = folder.path + "/" + f;
            std::string prefix;
            if (c.text == "fifo")
                mkfifo(source.c_str(), 0644);
            else if (c.text == "/dev/zero")
                symlink("/dev/zero", source.c_str());
            else if (c.text == "unreadable") {
                write_file(source, "# a comment\n");
                chmod(source.c_str(), 0);
                prefix = as_user_without_root();
            } else
                write_file(source, c.text);
            std::string command = t.command;
            for (size_t at; (at = command.find("SOURCE")) != std::string::npos;)
                command.replace(at, 6, source);
            for (size_t at; (at = command.find("DIR")) != std::string::npos;)
                command.replace(at, 3, folder.path);
            const shell_result r = run_bounded(prefix + command, folder.path);
            expect_refused(r, {std::string(t.name) + ", " + c.name, "", c.message});
        }
    }
}

// A NUL or another control byte in a word of a sound source, and a byte-order mark before the
// first line, in the song and in the patches' file it names: the message names the author's file
// and line and shows the word whole, its control bytes escaped. A NUL once cut the message off
// ("freq '440"); a mark once read as part of the first word ("'patch' outside a patch",
// "'instruments' is no song line").
TEST(HostileSources, SoundMessagesShowTheirLineWhole) {
    const std::string nul(1, '\0'), bom = "\xEF\xBB\xBF";
    const struct {
        const char *name;
        std::string effects, song, kit, message;
    } cases[] = {
        {"a NUL in a number word", "patch a\n  layer sine freq 440" + nul + "x\nend\n", "", "",
         "effects.txt:2: holds a NUL byte"},
        {"a control byte in a number word", "patch a\n  layer sine freq 440\x01x\nend\n", "", "",
         "effects.txt:2: freq '440\\x01x' is not a number from 0.05 to 24000"},
        {"an escape sequence in a number word", "patch a\n  layer sine freq 440\x1b[2J\nend\n", "", "",
         "effects.txt:2: freq '440\\x1b[2J' is not a number from 0.05 to 24000"},
        {"a byte-order mark before a patch", bom + "patch a\n  layer noise\nend\n", "", "",
         "effects.txt:1: starts with a byte-order mark"},
        {"a byte-order mark before a song's instruments line", "", bom + "instruments kit.pat\n",
         "patch a\n  layer noise\nend\n", "song.txt:1: starts with a byte-order mark"},
        {"a byte-order mark in the patches' file", "", "instruments kit.pat\n",
         bom + "patch a\n  layer noise\nend\n", "kit.pat:1: starts with a byte-order mark"},
        {"a NUL in the patches' file", "", "instruments kit.pat\n",
         "patch a\n  layer sine pitch 1" + nul + "x\nend\n", "kit.pat:2: holds a NUL byte"},
        {"a control byte in a song's word", "", "speed 6\x02\n", "", "song.txt:1: speed '6\\x02' is not"},
    };
    for (const auto &c : cases) {
        scratch_folder folder("quvane-hostile-messages");
        std::string command;
        if (!c.effects.empty()) {
            write_file(folder.path + "/effects.txt", c.effects);
            command = bin + "/sfxgen " + folder.path + "/effects.txt " + folder.path + " " + folder.path +
                      "/20-sounds.txt";
        } else {
            write_file(folder.path + "/song.txt", c.song);
            write_file(folder.path + "/kit.pat", c.kit);
            command = bin + "/xmwriter " + folder.path + "/song.txt " + folder.path + "/song.xm";
        }
        const shell_result r = run_bounded(command, folder.path);
        expect_refused(r, {c.name, "", c.message});
        for (char k : r.err)
            EXPECT_FALSE((unsigned char)k < 0x20 && k != '\n') << c.name << " gave " << r.err;
    }
}

// A drawing whose <svg> has these attributes and holds `body`.
std::string drawing(const std::string &attributes, const std::string &body = "") {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" " +
           attributes + ">\n" + body + "\n</svg>\n";
}

// `contentgen drawing` on d.svg for `phases` phases, the sprite d of line 2 of sprites.txt.
shell_result check_drawing(const scratch_folder &folder, int phases) {
    write_file(folder.path + "/sprites.txt",
               "# name source phases\nd d.svg " + std::to_string(phases) + "\n");
    return run_bounded(bin + "/contentgen drawing " + folder.path + "/d.svg " + std::to_string(phases) + " " +
                           folder.path + "/d.dep " + folder.path + "/d_0.png " + folder.path +
                           "/sprites.txt d",
                       folder.path);
}

TEST(HostileSources, DrawingsTheGameCanNotLoadAreRefusedBeforeTheyAreRendered) {
    // Once rsvg-convert rendered the sheet whole first (34 s and 4 GB for 32000 x 32000), and the
    // sheet was bounded as one image of the game: 20 phases of 1024 x 1024 were refused.
    const struct {
        const char *name;
        std::string text;
        int phases;
        const char *message; // "" when the drawing is taken
    } cases[] = {
        {"a small drawing of 32000 x 32000", drawing("width=\"32000\" height=\"32000\""), 1,
         "d.svg:1: a phase of 32000 x 32000 pixels is more than the game loads as one image"},
        {"20 phases of 1024 x 1024", drawing("width=\"20480\" height=\"1024\""), 20, ""},
        {"one phase of 20480 x 1024", drawing("width=\"20480\" height=\"1024\""), 1,
         "d.svg:1: a phase of 20480 x 1024 pixels is more than the game loads as one image"},
        {"wider than rsvg-convert draws", drawing("width=\"40000\" height=\"16\""), 40,
         "d.svg:1: a sheet of 40000 x 16 pixels: rsvg-convert draws at most 32767 pixels a side"},
        {"pixels past what a sprite keeps", drawing("width=\"20480\" height=\"4000\""), 5,
         "d.svg:1: a sheet of 20480 x 4000 pixels holds 327680000 bytes of pixels, more than the 268435456"},
        {"a size in millimetres", drawing("\nwidth=\"8000mm\" height=\"8000mm\""), 1,
         "d.svg:1: a phase of 30237 x 30237 pixels"},
        {"the size of its viewBox", drawing("width=\"100%\" viewBox=\"0 0 5000 5000\""), 1,
         "d.svg:1: a phase of 5000 x 5000 pixels"},
        {"a width its viewBox makes a height of", drawing("width=\"64\" viewBox=\"0 0 16 1e6\""), 1,
         "d.svg:1: a sheet of 64 x 4000000 pixels"},
        {"no size", drawing("", "<rect width=\"30000\" height=\"30000\"/>"), 1, "d.svg:1: declares no size"},
        {"a width no phase count divides", drawing("width=\"320\" height=\"32\""), 7,
         "sprites.txt:2: the sheet is 320 pixels wide: not 7 equal phases"},
        {"another element first", "<html width=\"16\" height=\"16\"/>\n", 1,
         "d.svg:1: the drawing's first element is <html>, not <svg>"},
        {"compressed", std::string("\x1F\x8B\x08\x00", 4), 1, "d.svg: is compressed (gzip)"},
    };
    for (const auto &c : cases) {
        scratch_folder folder("quvane-hostile-drawing");
        write_file(folder.path + "/d.svg", c.text);
        const shell_result r = check_drawing(folder, c.phases);
        if (*c.message) {
            expect_refused(r, {c.name, "", c.message});
        } else {
            EXPECT_EQ(r.status, 0) << c.name << " gave " << r.err;
            EXPECT_EQ(read_file(folder.path + "/d.dep"),
                      folder.path + "/d_0.png: \\\n  " + folder.path + "/d.svg\n")
                << c.name;
        }
    }
}

// Runs rsvg-convert on the drawing under strace: the files of the folder it opened, but the
// drawing and the output (and the temporary file it writes the output through).
std::vector<std::string> files_rsvg_opens(const scratch_folder &folder, const std::string &svg) {
    const std::string trace = folder.path + "/trace.txt";
    run_shell("strace -f -qq -e trace=open,openat -o " + trace + " rsvg-convert " + svg + " -o " +
                  folder.path + "/out.png",
              folder.path);
    std::vector<std::string> files;
    const std::string text = read_file(trace), prefix = "\"" + folder.path + "/";
    for (size_t at = text.find(prefix); at != std::string::npos; at = text.find(prefix, at + 1)) {
        const size_t end = text.find('"', at + 1);
        const std::string path = text.substr(at + 1, end - at - 1);
        if (path == svg || path.find("/out.png") != std::string::npos ||
            path.find("/.goutputstream") != std::string::npos || path == folder.path)
            continue;
        if (std::find(files.begin(), files.end(), path) == files.end()) files.push_back(path);
    }
    return files;
}

// Whether the make rule "TARGET: \\\n  INPUT \\\n  INPUT\n" lists the file as an input.
bool lists_input(const std::string &rule, const std::string &file) {
    for (size_t at = rule.find("\n  "); at != std::string::npos; at = rule.find("\n  ", at + 1)) {
        const size_t end = rule.find_first_of(" \n", at + 3);
        if (rule.compare(at + 3, end - at - 3, file) == 0) return true;
    }
    return false;
}

TEST(HostileSources, ADrawingsMakeRuleHoldsEveryFileRsvgConvertReads) {
    // Each drawing names the file p.* in another way that rsvg-convert reads; once only
    // href="NAME.svg" was found, by a pattern, and a sprite kept its old picture after p.svg changed.
    const char *const part =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\">"
        "<linearGradient id=\"g\"/><g id=\"x\"><rect width=\"4\" height=\"4\"/></g></svg>\n";
    const struct {
        const char *name, *file; // the file named
        std::string text;
    } cases[] = {
        {"double quotes", "p.svg",
         drawing("width=\"8\" height=\"8\"", "<image href=\"p.svg\" width=\"4\" height=\"4\"/>")},
        {"single quotes", "p.svg",
         drawing("width=\"8\" height=\"8\"", "<image href='p.svg' width='4' height='4'/>")},
        {"blanks around =", "p.svg",
         drawing("width=\"8\" height=\"8\"", "<image\nhref = \"p.svg\" width=\"4\" height=\"4\"/>")},
        {"xlink:href", "p.svg",
         drawing("width=\"8\" height=\"8\"", "<image xlink:href='p.svg' width='4' height='4'/>")},
        {"an entity", "p.svg",
         "<!DOCTYPE svg [ <!ENTITY part \"p.svg\"> ]>\n" +
             drawing("width=\"8\" height=\"8\"", "<image href=\"&part;\" width=\"4\" height=\"4\"/>")},
        {"a part of another drawing", "p.svg",
         drawing("width=\"8\" height=\"8\"", "<use href=\"p.svg#x\"/>")},
        {"a paint in a style attribute", "p.svg",
         drawing("width=\"8\" height=\"8\"",
                 "<rect width=\"4\" height=\"4\" style=\"fill:url('p.svg#g')\"/>")},
        {"a paint in a style sheet", "p.svg",
         drawing(
             "width=\"8\" height=\"8\"",
             "<style><![CDATA[ rect { fill: URL( p.svg#g ) } ]]></style><rect width=\"4\" height=\"4\"/>")},
        {"an imported style sheet", "p.css",
         drawing("width=\"8\" height=\"8\"", "<style>@import \"p.css\";</style>")},
        {"a style sheet instruction", "p.css",
         "<?xml-stylesheet type=\"text/css\" href=\"p.css\"?>\n" + drawing("width=\"8\" height=\"8\"")},
        {"an included text", "p.txt",
         drawing("xmlns:xi=\"http://www.w3.org/2001/XInclude\" width=\"8\" height=\"8\"",
                 "<text><xi:include href=\"p.txt\" parse=\"text\"/></text>")},
        // rsvg-convert finds the names in sub/q.svg from the first drawing's folder: p.svg, not
        // sub/p.svg.
        {"a drawing another drawing names", "p.svg",
         drawing("width=\"8\" height=\"8\"", "<use href=\"sub/q.svg#y\"/>")},
    };
    for (const auto &c : cases) {
        scratch_folder folder("quvane-hostile-names");
        mkdir((folder.path + "/sub").c_str(), 0755);
        write_file(folder.path + "/p.svg", part);
        write_file(folder.path + "/sub/p.svg", part);
        write_file(folder.path + "/p.css", "rect { fill: red }\n");
        write_file(folder.path + "/p.txt", "text\n");
        write_file(folder.path + "/sub/q.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"><g id=\"y\">"
                                               "<use href=\"p.svg#x\"/></g></svg>\n");
        // What counts for nothing: a link, a part of the drawing itself, a data: URI, comments.
        write_file(folder.path + "/d.svg",
                   c.text.substr(0, c.text.rfind("</svg>")) +
                       "<a href=\"https://example.com/gone.svg\"><rect width=\"1\" height=\"1\"/></a>"
                       "<use href=\"#x\"/><image href=\"data:image/svg+xml,%3Csvg/%3E\"/>"
                       "<!-- <image href=\"gone.svg\"/> --><style>/* url(gone.svg) */</style></svg>\n");
        const shell_result r = check_drawing(folder, 1);
        ASSERT_EQ(r.status, 0) << c.name << " gave " << r.err;
        const std::string rule = read_file(folder.path + "/d.dep");
        const std::vector<std::string> opened = files_rsvg_opens(folder, folder.path + "/d.svg");
        const std::string named = folder.path + "/" + c.file;
        EXPECT_NE(std::find(opened.begin(), opened.end(), named), opened.end())
            << c.name << ": rsvg-convert did not read " << named;
        for (const std::string &file : opened)
            EXPECT_TRUE(lists_input(rule, file))
                << c.name << ": rsvg-convert read " << file << ", which the make rule lacks:\n"
                << rule;
    }
}

TEST(HostileSources, WhatADrawingNamesIsAFileOfItsFolderOrTheDrawingIsRefusedAtItsLine) {
    // Once rsvg-convert drew nothing in the place of a file it did not find, and said nothing.
    const hostile cases[] = {
        {"a file that is not there", "<image href=\"gone.svg\"/>", "d.svg:2: names gone.svg: "},
        {"a file of the folder above", "<image href=\"../up.svg\"/>",
         "d.svg:2: the file '../up.svg': the file name's part '..' is not a plain name"},
        {"a path from the root", "<image href=\"/etc/hostname\"/>",
         "d.svg:2: '/etc/hostname' is no file of the drawing's folder"},
        {"a file: URI", "<image href=\"file:///etc/hostname\"/>",
         "d.svg:2: 'file:///etc/hostname' is no file of the drawing's folder"},
        {"the web", "<rect style=\"fill:url(http://example.com/p.svg#g)\"/>",
         "d.svg:2: 'http://example.com/p.svg' is no file"},
        {"a FIFO", "<image href=\"fifo.svg\"/>", "d.svg:2: names fifo.svg: "},
        {"xml:base", "<g xml:base=\"sub/\"><image href=\"p.svg\"/></g>",
         "d.svg:2: xml:base: rsvg-convert then reads none"},
        {"an external entity", "", "d.svg:1: the entity x names a file (SYSTEM or PUBLIC)"},
    };
    for (const hostile &c : cases) {
        scratch_folder folder("quvane-hostile-names");
        mkfifo((folder.path + "/fifo.svg").c_str(), 0644);
        write_file(
            folder.path + "/d.svg",
            c.text.empty()
                ? "<!DOCTYPE svg [<!ENTITY x SYSTEM \"/etc/hostname\">]>\n<svg width=\"1\" height=\"1\"/>\n"
                : "<svg width=\"8\" height=\"8\">\n" + c.text + "<g id=\"x\"/>\n</svg>\n");
        expect_refused(check_drawing(folder, 1), c);
    }
}

// CRC-32 of the PNG chunks (ISO 3309), bit by bit.
uint32_t crc32_of(const std::string &bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char b : bytes) {
        crc ^= b;
        for (int k = 0; k < 8; ++k) crc = crc >> 1 ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return crc ^ 0xFFFFFFFFu;
}

std::string be32(uint32_t v) {
    return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

std::string chunk(const std::string &type, const std::string &data) {
    return be32(uint32_t(data.size())) + type + data + be32(crc32_of(type + data));
}

// A PNG file whose header gives width x height of 8-bit RGBA and whose data is a few bytes.
std::string png_claiming(uint32_t width, uint32_t height) {
    const std::string header = be32(width) + be32(height) + std::string("\x08\x06\x00\x00\x00", 5);
    return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) +
           chunk("IDAT", std::string("\x78\x9c\x63\x00\x00\x00\x01\x00\x01", 9)) + chunk("IEND", "");
}

TEST(HostileSources, ImagesLargerThanTheGameLoadsAreRefusedBeforeTheyAreRead) {
    // Once 16 GB and more than a minute for a file of a few hundred bytes. A sheet is bounded as
    // the game loads it, phase by phase, and as rsvg-convert draws it.
    const struct {
        const char *name;
        uint32_t width, height;
        const char *command; // SHEET: the file
        const char *message;
    } cases[] = {
        {"a sheet of 65536 x 65536", 65536, 65536, "slice SHEET 1 PREFIX",
         "a sheet of 65536 x 65536 pixels: rsvg-convert draws at most 32767 pixels a side"},
        {"a sheet of 4096 phases of 16 x 65536", 65536, 65536, "slice SHEET 4096 PREFIX",
         "a sheet of 65536 x 65536 pixels: rsvg-convert draws at most 32767 pixels a side"},
        {"a sheet one pixel too wide", 4097, 4096, "slice SHEET 1 PREFIX",
         "a phase of 4097 x 4096 pixels is more than the game loads as one image"},
        {"five phases of 4096 x 4000", 20480, 4000, "slice SHEET 5 PREFIX",
         "a sheet of 20480 x 4000 pixels holds 327680000 bytes of pixels, more than the 268435456 the game "
         "keeps"},
        {"a charset sheet", 65536, 65536, "charset-align SHEET PREFIX.png",
         "image size 65536x65536 is not one the game loads"},
        {"an icon's picture", 65536, 65536, "icon PREFIX.ico SHEET",
         "image size 65536x65536 is not one the game loads"},
    };
    for (const auto &c : cases) {
        scratch_folder folder("quvane-hostile-png");
        const std::string sheet = folder.path + "/sheet.png";
        write_file(sheet, png_claiming(c.width, c.height));
        std::string command = c.command;
        command.replace(command.find("SHEET"), 5, sheet);
        command.replace(command.find("PREFIX"), 6, folder.path + "/out");
        const shell_result r = run_bounded(bin + "/contentgen " + command, folder.path);
        expect_refused(r, {c.name, "", "sheet.png: " + std::string(c.message)});
    }
}

} // namespace
