// The Windows folder listing on a real folder made for each test: the case-sensitive extension
// on a case-blind file system, dot names, recursion, appending, an empty or missing folder.
#include "platform/windows/directory_scan.h"
#include "tests/windows/wine_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using list_t = std::vector<std::string>;

// GoogleTest builds a new fixture object for each test, so no files carry over from one test to
// the next.
class ScanFolder : public ::testing::Test {
  protected:
    // A fatal failure here skips the test body; with an empty root, the helpers would build paths
    // such as "\one.pak", at the top of the current drive.
    void SetUp() override { ASSERT_FALSE(root.empty()); }

    void file(const std::string &relative) { write_whole_file(root + "\\" + relative, "x"); }
    // CreateDirectoryA makes only the last folder of a path, so a parent has to come first: "a"
    // before "a\b".
    void folder(const std::string &relative) {
        ASSERT_TRUE(CreateDirectoryA((root + "\\" + relative).c_str(), nullptr)) << relative;
    }

    // The listed paths relative to the root (with "\" inside), sorted unless asked not to be.
    list_t names(char **list, bool sort = true) {
        list_t out;
        // The list ends at a null pointer. A null list gives the same empty result as an empty
        // one, so tests that care which it is check the pointer themselves.
        for (int i = 0; list && list[i]; ++i) {
            const std::string path = list[i];
            EXPECT_EQ(path.compare(0, root.size() + 1, root + "\\"), 0) << path;
            out.push_back(path.substr(root.size() + 1));
        }
        // Byte order puts capitals before small letters, hence "Mixed.Pak" ahead of
        // "archive.pak.bak" in the expected lists.
        if (sort) std::sort(out.begin(), out.end());
        return out;
    }

    wine_scratch_folder scratch{"quvane-scan"};
    // Bound to a member of scratch, so scratch must stay declared above it: members are
    // initialised in declaration order.
    const std::string &root = scratch.path;
};

TEST_F(ScanFolder, ExtensionIsWholeAndCaseSensitive) {
    for (const char *name : {"base.pak", "demo.pak", "upper.PAK", "Mixed.Pak", "pak", "basepak",
                             ".hidden.pak", "notes.txt", "archive.pak.bak", "x.pakx"})
        file(name);
    folder("sub.pak"); // a folder is never listed as a file
    char **list = nullptr;
    scan_directory(root.c_str(), "pak", list, 0);
    EXPECT_EQ(names(list), (list_t{"base.pak", "demo.pak"}));
    free_path_list(list);
    EXPECT_EQ(list, nullptr);

    // Without an extension, nine of the ten files are listed; ".hidden.pak" is still left out for
    // its leading dot, and so is the folder "sub.pak".
    scan_directory(root.c_str(), nullptr, list, 0);
    EXPECT_EQ(names(list), (list_t{"Mixed.Pak", "archive.pak.bak", "base.pak", "basepak", "demo.pak",
                                   "notes.txt", "pak", "upper.PAK", "x.pakx"}));
    free_path_list(list);
}

TEST_F(ScanFolder, RecursionListsEveryFileBelowTheFirstLevel) {
    file("top.pak");
    file("top.txt");
    folder("a");
    file("a\\deep.txt");
    file("a\\.dot.txt");
    folder("a\\b");
    file("a\\b\\deeper.pak");
    folder(".skipped");
    file(".skipped\\never.pak");
    char **list = nullptr;
    // The extension filters the first level only: "top.txt" is dropped but "a\deep.txt" is kept.
    // Dot names are skipped at both levels, and a dot folder is not entered.
    scan_directory(root.c_str(), "pak", list, 1);
    EXPECT_EQ(names(list), (list_t{"a\\b\\deeper.pak", "a\\deep.txt", "top.pak"}));
    free_path_list(list);

    scan_directory(root.c_str(), "pak", list, 0);
    EXPECT_EQ(names(list), (list_t{"top.pak"}));
    free_path_list(list);
}

TEST_F(ScanFolder, AppendsToAnExistingListAndLeavesItAloneOnAnEmptyOrMissingFolder) {
    file("one.pak");
    char **list = nullptr;
    scan_directory((root + "\\absent").c_str(), "pak", list, 0);
    ASSERT_NE(list, nullptr); // created empty
    EXPECT_EQ(list[0], nullptr);
    scan_directory(root.c_str(), "pak", list, 0);
    // The second scan adds the same path again, as duplicates are not merged.
    scan_directory(root.c_str(), "pak", list, 0);
    EXPECT_EQ(names(list, false), (list_t{"one.pak", "one.pak"}));
    for (const char *nothing : {"", static_cast<const char *>(nullptr)}) {
        scan_directory(nothing, "pak", list, 1);
        EXPECT_EQ(names(list, false), (list_t{"one.pak", "one.pak"}));
    }
    scan_directory((root + "\\absent").c_str(), "pak", list, 0);
    EXPECT_EQ(names(list, false), (list_t{"one.pak", "one.pak"}));
    free_path_list(list);

    char **fresh = nullptr;
    scan_directory("", "pak", fresh, 0);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh[0], nullptr);
    free_path_list(fresh);
}

} // namespace
