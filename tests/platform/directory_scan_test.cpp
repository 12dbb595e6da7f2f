// The folder listing on a real folder made for each test: extensions, dot names, links,
// recursion, appending, sorting, and the program-folder search over PATH.
#include "platform/linux/directory_scan.h"
#include "platform/linux/program_folder.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Each test runs on a new fixture object, so it gets a scratch folder of its own. The helpers take
// paths relative to root, and names() cuts root off again, so expected lists can be written
// without the folder's real location.
class ScanFolder : public ::testing::Test {
  protected:
    void SetUp() override {
        // With an empty path the helpers would build names directly under "/". A fatal failure
        // here keeps the test body from running.
        ASSERT_FALSE(scratch.path.empty());
        root = scratch.path;
    }

    // The folder part of relative must exist already, since opening the stream creates only the
    // file. The temporary stream closes at the end of its statement, and chmod then sets the mode
    // exactly, whatever the umask took from it at creation.
    void file(const std::string &relative, int mode = 0644) {
        const std::string path = root + "/" + relative;
        std::ofstream(path) << "x";
        chmod(path.c_str(), mode);
    }
    // Makes one level only, so a nested folder needs its parent made first: "a" before "a/b".
    void folder(const std::string &relative) { mkdir((root + "/" + relative).c_str(), 0755); }
    // The target is stored as given and need not exist, which is how a dangling link is made.
    // Callers pass absolute targets, as a relative one would be resolved from the link's own
    // folder.
    void link(const std::string &target, const std::string &relative) {
        ASSERT_EQ(symlink(target.c_str(), (root + "/" + relative).c_str()), 0);
    }

    // The listed paths relative to the root, sorted when asked.
    std::vector<std::string> names(char **list, bool sort = true) {
        std::vector<std::string> out;
        // The list ends at a null pointer; a null list gives no names.
        for (int i = 0; list && list[i]; ++i) {
            std::string path = list[i];
            EXPECT_EQ(path.compare(0, root.size() + 1, root + "/"), 0) << path;
            out.push_back(path.substr(root.size() + 1));
        }
        // Sorting keeps repeated entries, so a path listed twice still shows. Tests that check the
        // order itself pass false.
        if (sort) std::sort(out.begin(), out.end());
        return out;
    }

    scratch_folder scratch{"quvane-scan"};
    std::string root;
};

using list_t = std::vector<std::string>;

TEST_F(ScanFolder, ExtensionIsWholeAndCaseSensitive) {
    for (const char *name : {"base.pak", "demo.pak", "upper.PAK", "pak", "basepak", ".hidden.pak",
                             "notes.txt", "archive.pak.bak", "x.pakx"})
        file(name);
    folder("sub.pak"); // a folder is never listed as a file
    char **list = nullptr;
    scan_directory(root.c_str(), "pak", list, 0);
    // "pak" and "basepak" lack the dot before the extension, "x.pakx" goes on after it, and
    // ".hidden.pak" is left out for its leading dot.
    EXPECT_EQ(names(list), (list_t{"base.pak", "demo.pak"}));
    free_path_list(list);
    EXPECT_EQ(list, nullptr);

    // A null extension lets every file name through except the dot name; the folder sub.pak stays
    // out here too. The list was reset to null above, so this scan starts a new one.
    scan_directory(root.c_str(), nullptr, list, 0);
    EXPECT_EQ(names(list), (list_t{"archive.pak.bak", "base.pak", "basepak", "demo.pak", "notes.txt", "pak",
                                   "upper.PAK", "x.pakx"}));
    free_path_list(list);
}

TEST_F(ScanFolder, LinksAreFollowed) {
    folder("real");
    file("real/inner.pak");
    file("target.txt");
    link(root + "/target.txt", "linked.pak");
    link(root + "/real", "linked_folder");
    link(root + "/missing", "dangling.pak"); // its status cannot be read: skipped
    char **list = nullptr;
    scan_directory(root.c_str(), "pak", list, 0);
    // The extension is matched on the link's own name: linked.pak is listed although it leads to
    // target.txt, which is not.
    EXPECT_EQ(names(list), (list_t{"linked.pak"}));
    free_path_list(list);

    // A link to a folder counts as a folder: recursion enters it.
    scan_directory(root.c_str(), "pak", list, 1);
    // inner.pak appears twice, once by its real folder and once through the link.
    EXPECT_EQ(names(list), (list_t{"linked.pak", "linked_folder/inner.pak", "real/inner.pak"}));
    free_path_list(list);
}

TEST_F(ScanFolder, RecursionListsEveryFileBelowTheFirstLevel) {
    file("top.pak");
    file("top.txt");
    folder("a");
    file("a/deep.txt");
    file("a/.dot.txt");
    folder("a/b");
    file("a/b/deeper.pak");
    folder(".skipped");
    file(".skipped/never.pak");
    char **list = nullptr;
    scan_directory(root.c_str(), "pak", list, 1);
    // The extension filters the first level only: top.txt is dropped while a/deep.txt is listed.
    // Dot names are skipped at both levels, files and folders alike.
    EXPECT_EQ(names(list), (list_t{"a/b/deeper.pak", "a/deep.txt", "top.pak"}));
    free_path_list(list);

    scan_directory(root.c_str(), "pak", list, 0);
    EXPECT_EQ(names(list), (list_t{"top.pak"}));
    free_path_list(list);
}

TEST_F(ScanFolder, AppendsToAnExistingListAndLeavesItAloneOnAMissingFolder) {
    file("one.pak");
    char **list = nullptr;
    scan_directory((root + "/absent").c_str(), "pak", list, 0);
    ASSERT_NE(list, nullptr); // created empty
    EXPECT_EQ(list[0], nullptr);
    scan_directory(root.c_str(), "pak", list, 0);
    scan_directory(root.c_str(), "pak", list, 0);
    // The second scan adds to the same list without removing duplicates, so the one file stands in
    // it twice.
    EXPECT_EQ(names(list, false), (list_t{"one.pak", "one.pak"}));
    scan_directory((root + "/absent").c_str(), "pak", list, 0);
    EXPECT_EQ(names(list, false), (list_t{"one.pak", "one.pak"}));
    free_path_list(list);
}

TEST_F(ScanFolder, SortedFormGivesAlphabeticalOrder) {
    for (const char *name : {"m.pak", "b.pak", "z.pak", "a.pak", "k.txt"}) file(name);
    folder("c");
    file("c/y.txt");
    file("c/d.txt");
    char **list = nullptr;
    scan_directory_sorted(root.c_str(), "pak", list, 1);
    // Files of the first level come before those of the subfolder: c/d.txt follows z.pak, where a
    // plain sort of whole paths would put it after b.pak.
    EXPECT_EQ(names(list, false), (list_t{"a.pak", "b.pak", "m.pak", "z.pak", "c/d.txt", "c/y.txt"}));
    free_path_list(list);
    scan_directory_sorted((root + "/absent").c_str(), "pak", list, 1);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list[0], nullptr);
    free_path_list(list);
}

TEST_F(ScanFolder, LongNamesAreKeptWhole) {
    std::string deep = root;
    for (int i = 0; i < 12; ++i) {
        // Twelve levels of 201 characters add 2412 to the root's length, while each component
        // stays below the usual limit of 255 bytes. The file name below has 254.
        deep += "/" + std::string(200, char('a' + i));
        ASSERT_EQ(mkdir(deep.c_str(), 0755), 0);
    }
    const std::string name = std::string(250, 'n') + ".pak";
    std::ofstream(deep + "/" + name) << "x";
    char **list = nullptr;
    scan_directory(deep.c_str(), "pak", list, 0);
    ASSERT_NE(list[0], nullptr);
    EXPECT_EQ(std::string(list[0]), deep + "/" + name);
    EXPECT_EQ(list[1], nullptr);
    free_path_list(list);
}

// find_program_folder: from the start path, else the PATH folder that holds an executable file
// named exactly like the program.
TEST_F(ScanFolder, ProgramFolderFromTheStartPath) {
    struct row {
        const char *name;
        const char *folder; // null: none
    };
    // With no PATH given, the folder can come only from the name, cut at its last "/": "a/b/c"
    // gives "a/b" and "dir/" gives "dir".
    const row rows[] = {
        {"./quvane-linux", "."},
        {"/opt/game/quvane-linux", "/opt/game"},
        {"a/b/c", "a/b"},
        {"dir/", "dir"},
    };
    for (const row &r : rows) {
        char *folder = find_program_folder_in(r.name, nullptr);
        ASSERT_NE(folder, nullptr) << r.name;
        EXPECT_STREQ(folder, r.folder) << r.name;
        // The result is an array the caller owns and must release with delete[].
        delete[] folder;
    }
    // These have no folder part to cut off: no "/" at all, or only one at the very start. They
    // would need PATH, which is null here.
    for (const char *name : {"", "quvane-linux", "/quvane-linux", "/"})
        EXPECT_EQ(find_program_folder_in(name, nullptr), nullptr) << name;
    EXPECT_EQ(find_program_folder_in(nullptr, "/bin"), nullptr);
}

TEST_F(ScanFolder, ProgramFolderFromPathMatchesTheWholeNameOfAnExecutable) {
    folder("decoys");
    file("decoys/xquvane", 0755); // ends with the name but is another program
    file("decoys/quvane", 0644);  // the name, but not executable
    folder("decoys/quvane.d");
    folder("real");
    file("real/quvane", 0755);
    const std::string decoys = root + "/decoys", real = root + "/real";

    // The decoys come first, so accepting one of them would return the wrong folder instead of
    // real.
    const std::string path = decoys + ":" + real;
    char *folder = find_program_folder_in("quvane", path.c_str());
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(std::string(folder), real);
    delete[] folder;

    // A name with its only "/" first is searched on PATH by the name after it.
    folder = find_program_folder_in("/quvane", path.c_str());
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(std::string(folder), real);
    delete[] folder;

    // Only decoys, a missing folder, or an empty entry before the real folder: no folder.
    for (const std::string &p :
         {decoys, root + "/absent:" + decoys, decoys + "::" + real, ":" + real, decoys + ":"})
        EXPECT_EQ(find_program_folder_in("quvane", p.c_str()), nullptr) << p;
    EXPECT_EQ(find_program_folder_in("quvane", nullptr), nullptr);
}

// A path fits when folder, "/", name and terminator together are at most the buffer size. For
// "/abcdef" that is 7 + 1 + 8 + 1 = 17, over the 16 available. On refusal the result is 0 and the
// buffer holds an empty string.
TEST(BuildFolderPath, BoundedAndNeverTruncated) {
    char out[16];
    EXPECT_EQ(build_folder_path(out, sizeof out, "/a/b", "base.pak"), 1);
    EXPECT_STREQ(out, "/a/b/base.pak");
    EXPECT_EQ(build_folder_path(out, sizeof out, "/abcd", "base.pak"), 1); // 14 + terminator
    EXPECT_STREQ(out, "/abcd/base.pak");
    EXPECT_EQ(build_folder_path(out, sizeof out, "/abcde", "base.pak"), 1); // exactly 16 bytes
    EXPECT_STREQ(out, "/abcde/base.pak");
    // A nonempty first byte shows that the failing call itself empties the buffer.
    out[0] = 'x';
    EXPECT_EQ(build_folder_path(out, sizeof out, "/abcdef", "base.pak"), 0); // one too many
    EXPECT_STREQ(out, "");
    out[0] = 'x';
    EXPECT_EQ(build_folder_path(out, sizeof out, nullptr, "base.pak"), 0);
    EXPECT_STREQ(out, "");
    const std::string long_folder(5000, 'f');
    char big[2048];
    EXPECT_EQ(build_folder_path(big, sizeof big, long_folder.c_str(), "config.txt"), 0);
    EXPECT_STREQ(big, "");
}

} // namespace
