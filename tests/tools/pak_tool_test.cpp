// The pak tool end to end (the real program from the build), and the pack_writer library that
// it and the fixtures of every test are built on.
#include "core/packfile.h"
#include "tools/pak/pack_writer.h"

#include "tests/core/reference_bank.h"
#include "tests/core/temp_dir.h"

#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// One scratch folder serves all the tests here, so file names must not clash between them:
// "stdout" and "stderr" belong to pak() below, and an archive one test leaves behind is still
// there for the next.
temp_dir scratch;

// Turns an argument into a single shell word. Inside single quotes the shell takes blanks, tabs,
// line feeds and escape bytes literally, so only the single quote needs work: it closes the
// quoting, adds an escaped quote and opens it again. For example it's becomes 'it'\''s'.
std::string quote(const std::string &arg) {
    std::string q = "'";
    for (char c : arg) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

struct run_result {
    int status;
    std::string out;
    std::string err;
};

// Runs the built program through the shell and gathers its exit status and both output streams.
// Each run overwrites the same two capture files, so their contents are read into the result
// before returning, and earlier results stay valid after later runs.
run_result pak(const std::vector<std::string> &args) {
    std::string command = quote(std::string(QUVANE_BIN_DIR) + "/pak");
    for (const std::string &a : args) command += " " + quote(a);
    const std::string out = scratch.file("stdout"), err = scratch.file("stderr");
    command += " >" + quote(out) + " 2>" + quote(err);
    const int raw = system(command.c_str());
    // WEXITSTATUS means something only after a normal exit. Otherwise the status becomes -1, which
    // matches none of the statuses the tests expect (0, 1 and 2).
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_file(out), read_file(err)};
}

// The same size and seed give the same bytes on every platform, because the C++ standard fixes the
// output sequence of mt19937. Drawing straight from the generator keeps that true; the standard's
// distributions may differ between libraries.
std::string random_bytes(size_t size, uint32_t seed) {
    std::mt19937 gen(seed);
    std::string s(size, '\0');
    for (char &c : s) c = static_cast<char>(gen());
    return s;
}

struct source_file {
    std::string member;
    std::string bytes;
};

// Built once on first use and returned by reference, so the 100000 random bytes are not made again
// on each call. The members cover names with mixed case, a slash, a blank and a single letter, and
// contents that are empty, one byte, text with CR LF line ends, and binary.
const std::vector<source_file> &sources() {
    static const std::vector<source_file> files = {
        {"gamefile.txt", "sprite ship\r\n  file ship.png\r\nend\r\n"},
        {"Empty.Member", ""},
        {"Level.One.MAP", random_bytes(100000, 1)},
        {"a", "x"},
        {"music/theme.xm", random_bytes(4096, 2)},
        {"with space.bin", random_bytes(251, 3)},
    };
    return files;
}

TEST(PakTool, CreateListExtractRoundTripByteForByte) {
    std::vector<std::string> args = {"create", scratch.file("round.pak"), "--seed", "77"};
    // The source files are called src0, src1 and so on, unlike their members, so a correct listing
    // can only come from the name given before the equals sign.
    for (size_t k = 0; k < sources().size(); k++)
        args.push_back(sources()[k].member + "=" +
                       scratch.write("src" + std::to_string(k), sources()[k].bytes));
    const run_result made = pak(args);
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(made.err, "");

    const run_result listed = pak({"list", scratch.file("round.pak")});
    ASSERT_EQ(listed.status, 0) << listed.err;
    std::string expected_list;
    // The listing keeps the order of the command line, one line per member: name, tab, size. The
    // size is that of the plain data, without the 20 bytes of seed words stored before it, so
    // Empty.Member is listed with 0.
    for (const source_file &f : sources())
        expected_list += f.member + "\t" + std::to_string(f.bytes.size()) + "\n";
    EXPECT_EQ(listed.out, expected_list);

    for (const source_file &f : sources()) {
        const run_result got = pak({"extract", scratch.file("round.pak"), f.member});
        ASSERT_EQ(got.status, 0) << f.member << ": " << got.err;
        // Compared inside EXPECT_TRUE rather than with EXPECT_EQ, so a mismatch reports the
        // member's name and does not print 100000 binary bytes.
        EXPECT_TRUE(got.out == f.bytes) << f.member;
    }
    // Names are exact: a different letter case is another (absent) member.
    const run_result wrong_case = pak({"extract", scratch.file("round.pak"), "empty.member"});
    EXPECT_EQ(wrong_case.status, 1);
    EXPECT_EQ(wrong_case.out, "");
    EXPECT_NE(wrong_case.err.find("no member named \"empty.member\""), std::string::npos) << wrong_case.err;
}

TEST(PakTool, SeedsMakeBuildsReproducible) {
    const std::string src = scratch.write("seeded.txt", "the same bytes");
    // Builds an archive with two members from the same source and returns its bytes. The check
    // inside is EXPECT and not ASSERT because a fatal assertion returns without a value, which
    // does not compile in a lambda that returns a string.
    auto build = [&](const std::string &out, std::vector<std::string> seed) {
        std::vector<std::string> args = {"create", scratch.file(out)};
        args.insert(args.end(), seed.begin(), seed.end());
        args.push_back("m=" + src);
        args.push_back("n=" + src);
        EXPECT_EQ(pak(args).status, 0);
        return read_file(scratch.file(out));
    };
    const std::string a = build("s1.pak", {"--seed", "5"});
    // The archives have different file names, so equality also shows that the output path has no
    // influence on the bytes.
    EXPECT_EQ(a, build("s2.pak", {"--seed", "5"}));
    EXPECT_NE(a, build("s3.pak", {"--seed", "6"}));
    EXPECT_NE(build("r1.pak", {}), build("r2.pak", {})) << "without --seed every build draws fresh seeds";
    // The seed is decimal whatever its leading zeros: 08 is 8, 010 is ten, not eight.
    EXPECT_EQ(build("d1.pak", {"--seed", "08"}), build("d2.pak", {"--seed", "8"}));
    EXPECT_EQ(build("d3.pak", {"--seed", "010"}), build("d4.pak", {"--seed", "10"}));
    EXPECT_NE(build("d5.pak", {"--seed", "010"}), build("d6.pak", {"--seed", "8"}));
    // 18446744073709551615 is 2^64 - 1, the largest seed accepted. The next number up is among the
    // refused requests in BadCreateRequestsFailAndLeaveNoArchive.
    EXPECT_EQ(build("d7.pak", {"--seed", "18446744073709551615"}).empty(), false);
    // Two members with the same bytes still get their own seed words, so their data differ.
    packfile pack;
    ASSERT_EQ(pack.open(scratch.file("s1.pak").c_str()), 1);
    // 34 is the whole stored member: five seed words of 4 bytes make 20, and "the same bytes" adds
    // 14. The variable a still holds the contents of s1.pak, so the offsets read from that file
    // apply to it.
    EXPECT_NE(a.substr(pack.entry(0)->offset, 34), a.substr(pack.entry(1)->offset, 34));
}

TEST(PakTool, FolderModePacksEveryFileByItsRelativeName) {
    const std::string root = scratch.file("tree");
    ASSERT_EQ(
        system(("mkdir -p " + quote(root + "/Sub.Dir/deeper") + " " + quote(root + "/empty-dir")).c_str()),
        0);
    const std::vector<source_file> files = {
        {"Readme.TXT", "hello\n"},
        {"Sub.Dir/b.bin", random_bytes(3000, 4)},
        {"Sub.Dir/deeper/zero", ""},
        {"a.first", "1"},
    };
    // The stream is a temporary that is destroyed at the end of the statement, which flushes and
    // closes the file before pak reads it.
    for (const source_file &f : files) std::ofstream(root + "/" + f.member, std::ios::binary) << f.bytes;
    ASSERT_EQ(pak({"create", scratch.file("tree.pak"), root, "--seed", "1"}).status, 0);

    const run_result listed = pak({"list", scratch.file("tree.pak")});
    ASSERT_EQ(listed.status, 0);
    // The expected order is by byte value, so capitals come before small letters: R, S, then a.
    // The folder empty-dir leaves no line, since only files become members.
    EXPECT_EQ(listed.out, "Readme.TXT\t6\nSub.Dir/b.bin\t3000\nSub.Dir/deeper/zero\t0\na.first\t1\n");
    for (const source_file &f : files) {
        const run_result got = pak({"extract", scratch.file("tree.pak"), f.member});
        ASSERT_EQ(got.status, 0) << got.err;
        EXPECT_TRUE(got.out == f.bytes) << f.member;
    }

    // An empty folder gives an archive with no members, which lists as nothing.
    ASSERT_EQ(pak({"create", scratch.file("none.pak"), root + "/empty-dir"}).status, 0);
    // Four zero bytes are the entry count, 0, and with no entries nothing follows it.
    EXPECT_EQ(read_file(scratch.file("none.pak")), std::string(4, '\0'));
    const run_result none = pak({"list", scratch.file("none.pak")});
    EXPECT_EQ(none.status, 0);
    EXPECT_EQ(none.out, "");

    // A link back up the tree is entered once, and an archive written into the folder it packs
    // is not packed into itself by the next build.
    ASSERT_EQ(symlink("..", (root + "/Sub.Dir/up").c_str()), 0);
    // The second round is the one that finds a finished self.pak in the folder. Both listings must
    // equal the one taken before the link and the archive existed.
    for (int build = 0; build < 2; build++) {
        const run_result made = pak({"create", root + "/self.pak", root, "--seed", "1"});
        ASSERT_EQ(made.status, 0) << made.err;
        const run_result again = pak({"list", root + "/self.pak"});
        EXPECT_EQ(again.out, listed.out) << "build " << build;
    }
}

// One clear line on standard error, nothing on standard output, exit status 1.
void expect_clean_failure(const run_result &r, const std::string &what) {
    EXPECT_EQ(r.status, 1) << what;
    EXPECT_EQ(r.out, "") << what;
    // Searching backwards from position 0 can match only at the very start, so this is a test for
    // the prefix "pak: ".
    EXPECT_EQ(r.err.rfind("pak: ", 0), 0u) << what << ": " << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << what << ": " << r.err;
}

TEST(PakTool, DamagedOrForeignArchivesFailCleanly) {
    std::string error;
    ASSERT_TRUE(write_pack(scratch.file("sound.pak"),
                           {{"gamefile.txt", pack_bytes("text")}, {"b", pack_bytes("xyz")}}, 3, error))
        << error;
    const std::string sound = read_file(scratch.file("sound.pak"));
    // Each entry is a label and the bytes of a file. The two bad counts replace the first four
    // bytes of a sound archive, low byte first: ff ff ff 7f is 2147483647, and fe ff ff ff is -2
    // when read as a signed number.
    std::vector<std::pair<std::string, std::string>> damaged = {
        {"empty file", ""},
        {"a text file", "This is not an archive.\n"},
        {"a PNG signature", "\x89PNG\r\n\x1a\n\0\0\0\rIHDR"},
        {"huge entry count", std::string("\xff\xff\xff\x7f", 4) + sound.substr(4)},
        {"negative entry count", std::string("\xfe\xff\xff\xff", 4) + sound.substr(4)},
    };
    // The directory takes 41 bytes: 4 for the count, 24 for the entry of gamefile.txt and 13 for
    // that of b. So 2 cuts the count, 9 leaves one letter of the first name, 20 stops before that
    // entry's offset, 30 falls in the name length of the second entry, and the last cut takes a
    // single byte off the data of b.
    for (size_t cut : {size_t(2), size_t(9), size_t(20), size_t(30), sound.size() - 1})
        damaged.push_back({"cut at " + std::to_string(cut), sound.substr(0, cut)});
    for (const auto &d : damaged) {
        const std::string path = scratch.write("damaged.pak", d.second);
        expect_clean_failure(pak({"list", path}), "list, " + d.first);
        expect_clean_failure(pak({"extract", path, "b"}), "extract, " + d.first);
    }
    expect_clean_failure(pak({"list", scratch.file("missing.pak")}), "missing archive");
    expect_clean_failure(pak({"list", scratch.path()}), "a folder");
}

TEST(PakTool, CreateWritesANewFileBesideTheArchiveAndKeepsItsMode) {
    const std::string folder = scratch.file("beside");
    mkdir(folder.c_str(), 0755);
    const std::string src = scratch.write("beside.txt", "member");
    const std::string victim = scratch.write("victim.txt", "victim");
    // A link where a fixed temporary name would be.
    ASSERT_EQ(symlink(victim.c_str(), (folder + "/p.pak.partial").c_str()), 0);
    ASSERT_EQ(pak({"create", folder + "/p.pak", "a=" + src}).status, 0);
    EXPECT_TRUE(read_file(victim) == "victim") << "the link's target was written";
    struct stat made;
    // lstat does not follow links, so the S_ISREG check shows that p.pak itself is a plain file
    // and not a link to one.
    ASSERT_EQ(lstat((folder + "/p.pak").c_str(), &made), 0);
    EXPECT_TRUE(S_ISREG(made.st_mode));
    // 0600 is set by hand so that the second create has a mode to carry over. That run replaces
    // the archive, so the result must hold the new member b and still be readable by its owner
    // only.
    ASSERT_EQ(chmod((folder + "/p.pak").c_str(), 0600), 0);
    ASSERT_EQ(pak({"create", folder + "/p.pak", "b=" + src}).status, 0);
    ASSERT_EQ(lstat((folder + "/p.pak").c_str(), &made), 0);
    EXPECT_EQ(made.st_mode & 07777, 0600u);
    EXPECT_EQ(pak({"extract", folder + "/p.pak", "b"}).out, "member");
    // Nothing else is left in the folder.
    EXPECT_EQ(folder_listing(folder), "p.pak\np.pak.partial\n");
}

TEST(PakTool, BadCreateRequestsFailAndLeaveNoArchive) {
    const std::string src = scratch.write("ok.txt", "ok");
    const std::string out = scratch.file("never.pak");
    const std::vector<std::pair<std::string, std::vector<std::string>>> bad = {
        {"missing source", {"create", out, "a=" + scratch.file("nope.txt")}},
        {"duplicate names", {"create", out, "a=" + src, "a=" + src}},
        {"empty name", {"create", out, "=" + src}},
        {"neither pair nor folder", {"create", out, src}},
        {"seed without number", {"create", out, "a=" + src, "--seed"}},
        {"negative seed", {"create", out, "--seed", "-4", "a=" + src}},
        {"seed not a number", {"create", out, "--seed", "12ab", "a=" + src}},
        {"hexadecimal seed", {"create", out, "--seed", "0x10", "a=" + src}},
        {"seed with a sign", {"create", out, "--seed", "+5", "a=" + src}},
        {"seed with a blank", {"create", out, "--seed", " 5", "a=" + src}},
        {"seed beyond 64 bits", {"create", out, "--seed", "18446744073709551616", "a=" + src}},
        {"tab in a member name", {"create", out, "a\tb=" + src}},
        {"line feed in a member name", {"create", out, "a\nb=" + src}},
        {"escape in a member name", {"create", out, "a\x1b[0m=" + src}},
        {"unwritable output", {"create", scratch.file("no/such/dir.pak"), "a=" + src}},
        // A registered converter (matched by extension, letter case aside) that refuses its input.
        {"converter refuses the file", {"create", out, "s=" + scratch.write("noise.WAV", "not a wave file")}},
    };
    // The requests share one output path and each must leave it absent, so a file left behind by
    // one would also fail those after it. The exit status is 1 here: the command was understood
    // but could not be carried out.
    for (const auto &b : bad) {
        expect_clean_failure(pak(b.second), b.first);
        EXPECT_FALSE(file_exists(out)) << b.first;
        EXPECT_FALSE(file_exists(out + ".partial")) << b.first;
    }
    // A command line of the wrong shape gives status 2 and the usage text instead of the single
    // "pak: " line that expect_clean_failure asks for.
    for (const std::vector<std::string> &usage : std::vector<std::vector<std::string>>{
             {}, {"list"}, {"extract", out}, {"frobnicate", out}, {"create"}}) {
        const run_result r = pak(usage);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("usage: pak"), std::string::npos);
        EXPECT_NE(r.err.find("pak extract PACK NAME   (the member's data to standard output only)\n"),
                  std::string::npos)
            << r.err;
    }
}

// A file of size bytes whose content is `tail` at its end and zeros before it (holes, which take
// no room on the disk).
void write_sparse(const std::string &path, uint64_t size, const std::string &tail) {
    write_file(path, "");
    // Growing the empty file with truncate makes the hole, and append mode then puts the tail
    // right after it, so the final length is exactly the size asked for.
    ASSERT_EQ(truncate(path.c_str(), off_t(size - tail.size())), 0) << path;
    FILE *file = fopen(path.c_str(), "ab");
    ASSERT_NE(file, nullptr);
    fwrite(tail.data(), 1, tail.size(), file);
    fclose(file);
}

// Lays a number out low byte first whatever the byte order of the machine. The braces build the
// string from four characters, so zero bytes are kept: le32(9) is 09 00 00 00.
std::string le32(uint32_t v) {
    return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
}

// pak create holds no more of the archive in memory than one converted member and a piece of a
// plain file: it once read every member whole and then copied them all into the archive's bytes
// (a 2 GB pack peaked at 4 GB), and with members past the archive's size ended by an uncaught
// std::bad_alloc. It runs here with 32 MB of address space (the sanitizer build: no allocation
// over 16 MB); the sizes past a limit are claimed by sparse files, which hold no data.
TEST(PakTool, CreateHoldsOneMemberAtATimeAndRefusesWhatNoArchiveHoldsBeforeItBegins) {
    scratch_folder folder("quvane-pak-bounded");
    ASSERT_FALSE(folder.path.empty());
    const std::string out = folder.path + "/out/p.pak";
    ASSERT_EQ(mkdir((folder.path + "/out").c_str(), 0755), 0);
    // Runs pak create under the 32 MB limit with a fixed seed. The arguments go to the shell as
    // they are, so a caller must quote whatever needs it.
    const auto bounded = [&](const std::string &arguments) {
        return run_bounded(quote(std::string(QUVANE_BIN_DIR) + "/pak") + " create " + quote(out) +
                               " --seed 3 " + arguments,
                           folder.path, 32, 20);
    };

    // 24 MB of data, and a WAV whose other chunk claims 256 MB before its four bytes of samples.
    const std::string big = folder.path + "/big.bin", wav = folder.path + "/sound.wav";
    write_file(big, random_bytes(24 << 20, 5));
    const uint32_t junk = 256u << 20;
    // The head is 44 bytes and the data chunk 12, so the file is junk + 56 bytes long. The RIFF
    // size leaves out the first 8 of them, which gives 36 + 8 + junk + 4. The format is 16-bit
    // mono at 8000 Hz, hence 16000 bytes a second.
    const std::string head = "RIFF" + le32(36 + 8 + junk + 4) + "WAVEfmt " + le32(16) +
                             std::string("\x01\x00\x01\x00", 4) + le32(8000) + le32(16000) +
                             std::string("\x02\x00\x10\x00", 4) + "LIST" + le32(junk);
    write_sparse(wav, head.size() + junk + 12, "data" + le32(4) + std::string("\x01\x02\x03\x04", 4));
    {
        // The head is written second because write_sparse empties the file and fills everything
        // before the tail with zeros. Mode "r+b" overwrites the first 44 bytes in place, where
        // "wb" would cut the file back to nothing.
        FILE *file = fopen(wav.c_str(), "r+b");
        ASSERT_NE(file, nullptr);
        fwrite(head.data(), 1, head.size(), file);
        fclose(file);
    }
    const shell_result made = bounded("big=" + quote(big) + " s.wav=" + quote(wav));
    ASSERT_EQ(made.status, 0) << made.err;
    packfile pack;
    ASSERT_EQ(pack.open(out.c_str()), 1);
    for (const auto &member :
         {std::make_pair(std::string("big"), read_file(big)),
          std::make_pair(std::string("s.wav"),
                         le32(9) + le32(8000) + le32(2) + std::string("\x01\x02\x03\x04", 4))}) {
        const int slot = pack.open_member(member.first.c_str());
        ASSERT_GE(slot, 0) << member.first;
        std::string back(member.second.size(), '\0');
        pack.read(&back[0], int(back.size()), slot);
        // member_size counts the 20 bytes of seed words, while read hands back only the data after
        // them. The converted WAV has 16 bytes of data, so its size is 36.
        EXPECT_EQ(pack.member_size(member.first.c_str()), int(20 + member.second.size())) << member.first;
        EXPECT_TRUE(back == member.second) << member.first;
        pack.close_member(slot);
    }
    pack.close();
    // Taken after the successful build, so each refusal below can be checked to leave this archive
    // as it was, byte for byte.
    const std::string before = read_file(out);

    // Refused before the archive is begun: OUT stays as it was, nothing is left beside it.
    for (const char *name : {"a", "b", "c"})
        write_sparse(folder.path + "/" + name + ".bin", 1536ull << 20, "x");
    // 2200 MB is 2306867200 bytes, past the member limit of 2147483627. That limit is the largest
    // signed 32-bit number, 2147483647, less the 20 bytes of seed words.
    write_sparse(folder.path + "/huge.bin", 2200ull << 20, "x");
    // Nothing ever writes to this FIFO, so an ordinary open for reading would wait forever. The
    // refusal has to come from the file's type, as it does for /dev/zero, which has no end to read
    // to.
    ASSERT_EQ(mkfifo((folder.path + "/fifo").c_str(), 0644), 0);
    const struct {
        const char *what;
        std::string arguments, message;
    } refused[] = {
        {"members past the archive's size",
         "a=" + folder.path + "/a.bin b=" + folder.path + "/b.bin c=" + folder.path + "/c.bin",
         "pak: " + out + ": its members come to 4831838311 bytes; an archive holds at most 4294967295\n"},
        {"a member past a member's size", "h=" + folder.path + "/huge.bin",
         "pak: " + folder.path +
             "/huge.bin is too large for a pack member (2306867200 bytes; a member holds at "
             "most 2147483627)\n"},
        {"a FIFO", "f=" + folder.path + "/fifo", "pak: " + folder.path + "/fifo: is not a regular file\n"},
        {"a character device", "z=/dev/zero", "pak: /dev/zero: is not a regular file\n"},
    };
    for (const auto &r : refused) {
        const shell_result got = bounded(r.arguments);
        EXPECT_EQ(got.status, 1) << r.what << ": " << got.err;
        EXPECT_EQ(got.err, r.message) << r.what;
        EXPECT_TRUE(read_file(out) == before) << r.what;
        EXPECT_EQ(folder_listing(folder.path + "/out"), "p.pak\n") << r.what;
    }
}

// A file that cannot be packed is named once, before the reason.
TEST(PakTool, EachErrorNamesItsFileOnce) {
    const std::string noise = scratch.write("noise.wav", "not a wave file");
    const std::string picture = scratch.write("broken.png", "not a png");
    const std::string missing = scratch.file("missing.wav"), missing_png = scratch.file("missing.png");
    const std::string out = scratch.file("named.pak");
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"create", out, "s=" + noise}, "pak: " + noise + ": not a RIFF WAVE file\n"},
        {{"create", out, "s=" + missing}, "pak: " + missing + ": can not open: No such file or directory\n"},
        {{"create", out, "p=" + missing_png},
         "pak: " + missing_png + ": can not open: No such file or directory\n"},
        {{"create", out, "p=" + picture}, "pak: " + picture + ": not a readable PNG file: Not a PNG file\n"},
    };
    // The whole of standard error is compared, so a path repeated by an inner layer, or a second
    // line, fails the test.
    for (const auto &c : cases) {
        const run_result r = pak(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.message);
    }
}

// Folder mode refuses a file whose name would become a member name with a control character.
TEST(PakTool, FolderModeRefusesNamesWithControlCharacters) {
    const std::string root = scratch.file("control-names");
    ASSERT_EQ(system(("mkdir -p " + quote(root)).c_str()), 0);
    // This name is acceptable, blank included. It shows that one bad name refuses the whole build
    // instead of being skipped while the rest is packed.
    write_file(root + "/fine name.txt", "ok");
    write_file(root + "/tab\there.txt", "no");
    const run_result r = pak({"create", scratch.file("control.pak"), root});
    expect_clean_failure(r, "a tab in a file name");
    EXPECT_NE(r.err.find("control character"), std::string::npos) << r.err;
    EXPECT_FALSE(file_exists(scratch.file("control.pak")));
}

// Archives written by other tools may name members with any bytes. The listing and the messages
// show their control bytes escaped, so a name cannot retitle or clear the terminal or split a
// line; the data extracted are the member's own bytes, and only ever go to standard output.
TEST(PakTool, NamesFromAnArchiveAreShownWithControlBytesEscaped) {
    const std::string planted = scratch.file("planted.txt");
    // For each member: the raw name, the data, and the name as the listing must show it. Bytes
    // above 0x7f, as in the UTF-8 é, pass through unchanged while 0x7f itself is escaped. A
    // backslash is not doubled, so a name that really contains the text \x1b looks the same as an
    // escaped byte.
    const struct {
        std::string name, data, listed;
    } members[] = {
        {"\x1b]0;pwned\x07", "retitles", "\\x1b]0;pwned\\x07"},
        {"clear\x1b[2J\x1b[H", "clears", "clear\\x1b[2J\\x1b[H"},
        {"tab\tname", "\x1b[0m data bytes stay raw", "tab\\tname"},
        {"two\r\nlines\x7f", "", "two\\r\\nlines\\x7f"},
        {"caf\xc3\xa9 \\x1b", "plain", "caf\xc3\xa9 \\x1b"},
        {planted, "never a file", planted}, // a name that is a path is still only a name
    };
    std::vector<pack_member> pack_members;
    std::string expected_list;
    for (const auto &m : members) {
        pack_members.push_back({m.name, pack_bytes(m.data)});
        expected_list += m.listed + "\t" + std::to_string(m.data.size()) + "\n";
    }
    std::string error;
    const std::string path = scratch.file("hostile.pak");
    ASSERT_TRUE(write_pack(path, pack_members, 9, error)) << error;

    const run_result listed = pak({"list", path});
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(listed.out, expected_list);
    for (const auto &m : members) {
        // The request uses the raw name, not the escaped form from the listing: escaping is for
        // display and plays no part in the lookup.
        const run_result got = pak({"extract", path, m.name});
        EXPECT_EQ(got.status, 0) << m.listed << ": " << got.err;
        EXPECT_TRUE(got.out == m.data) << m.listed;
        EXPECT_EQ(got.err, "");
    }
    // Extracting the member whose name is this path must not have created the file.
    EXPECT_FALSE(file_exists(planted));

    // A name that is not there, and a damaged member (stored size 5, shorter than its header).
    const run_result absent = pak({"extract", path, "no\x1b[2Jsuch"});
    EXPECT_EQ(absent.status, 1);
    EXPECT_EQ(absent.err, "pak: " + path + ": no member named \"no\\x1b[2Jsuch\"\n");
    const std::string name = "bad\x1b]0;x\x07";
    std::string damaged;
    const auto u32 = [&](uint32_t v) {
        for (int k = 0; k < 4; ++k) damaged += char((v >> (8 * k)) & 0xFF);
    };
    u32(1);
    u32(uint32_t(name.size()));
    damaged += name;
    // The offset is worked out before it is appended, so 8 is added for the offset and size fields
    // still to come. With a 9-byte name that is 4 + 4 + 9 + 8 = 25, exactly where "12345" starts.
    // The offset and length therefore fit the file, and the stored size of 5, below 20, is the
    // only damage.
    u32(uint32_t(damaged.size() + 8));
    u32(5);
    damaged += "12345";
    const std::string damaged_path = scratch.write("hostile-damaged.pak", damaged);
    for (const std::vector<std::string> &args :
         std::vector<std::vector<std::string>>{{"list", damaged_path}, {"extract", damaged_path, name}}) {
        const run_result r = pak(args);
        expect_clean_failure(r, args[0] + " of a damaged member");
        EXPECT_NE(r.err.find("member \"bad\\x1b]0;x\\x07\" is damaged"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << r.err;
    }
}

TEST(PackWriter, HandFixedBytesOfMemberAHoldingHi) {
    // The seed words are given outright, so the 0 passed to build_pack does not decide them. In
    // the expected bytes the directory takes 17 (0x11), which is the member's offset, and its
    // stored size is 22 (0x16): 20 for the words 1 to 5 and 2 for the scrambled "hi".
    pack_member a{"a", pack_bytes("hi"), true, {1, 2, 3, 4, 5}};
    std::vector<unsigned char> bytes;
    std::string error;
    ASSERT_TRUE(build_pack({a}, 0, bytes, error)) << error;
    const std::vector<unsigned char> expected = {
        0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 'a',  0x11, 0x00, 0x00, 0x00,
        0x16, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x03,
        0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x2e, 0xb9,
    };
    EXPECT_EQ(bytes, expected);
}

TEST(PackWriter, ArchivesMatchTheModelAndReadBackThroughTheEngine) {
    std::vector<pack_member> members;
    std::vector<reference_member> model;
    // The sizes run 0, 999, 1998, 2997 and 3996, so the first member is empty and its data still
    // has to line up with the members after it.
    for (int k = 0; k < 5; k++) {
        const std::string data = random_bytes(size_t(k) * 999, uint32_t(k));
        members.push_back({"member" + std::to_string(k), pack_bytes(data)});
        reference_member r{members.back().name, data, {}};
        // The model takes its seed words from the same base seed and the member's position, so the
        // archives can match only if build_pack arrives at the same words for each member.
        derive_pack_seeds(1234, uint64_t(k), r.seeds);
        model.push_back(r);
    }
    std::vector<unsigned char> bytes;
    std::string error;
    ASSERT_TRUE(build_pack(members, 1234, bytes, error)) << error;
    const std::string expected = reference_archive(model);
    EXPECT_TRUE(std::string(bytes.begin(), bytes.end()) == expected);

    ASSERT_TRUE(write_pack(scratch.file("writer.pak"), members, 1234, error)) << error;
    packfile pack;
    ASSERT_EQ(pack.open(scratch.file("writer.pak").c_str()), 1);
    for (const pack_member &m : members) {
        const int slot = pack.open_member(m.name.c_str());
        ASSERT_GE(slot, 0);
        EXPECT_EQ(pack.member_size(m.name.c_str()), int(20 + m.data.size()));
        std::vector<unsigned char> back(m.data.size());
        pack.read(back.data(), int(back.size()), slot);
        EXPECT_EQ(back, m.data) << m.name;
        pack.close_member(slot);
    }

    // Names the reader could not find again are refused.
    for (const std::vector<pack_member> &bad : std::vector<std::vector<pack_member>>{
             {{"", {}}}, {{"x", {}}, {"x", {}}}, {{std::string("a\0b", 3), {}}}}) {
        // An empty name, a repeated name and a name with a zero byte inside. Members are looked up
        // by C string, so "a\0b" would be searched for as "a"; the explicit length of 3 is what
        // keeps the bytes after the zero in this test.
        EXPECT_FALSE(build_pack(bad, 0, bytes, error));
        EXPECT_FALSE(error.empty());
    }
}

} // namespace
