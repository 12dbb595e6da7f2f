// The atomic save on Windows, in a real folder under Wine: the C rename refuses an existing
// target there, so the new file is moved over the old one with MoveFileExA in one step. Text
// saves write CR LF; a file that is read-only as Windows sees it is refused and kept; a temporary
// that cannot be removed has the file written in place.
#include "core/error_text.h"
#include "core/file_system.h"
#include "core/replacing_file.h"
#include "tests/windows/wine_files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace {

class ReplacingFile : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_FALSE(scratch.path.empty()); }
    void TearDown() override {
        for (const std::string &name : {path, temporary, other})
            SetFileAttributesA(name.c_str(), FILE_ATTRIBUTE_NORMAL);
        free_error(&error);
    }

    // Saves "<text>256\n" to path; the save's result.
    int save(replacing_file::mode how, const char *text) {
        replacing_file out;
        if (!out.open(path.c_str(), how, &error)) return 0;
        out.put(text);
        out.print("%d\n", 256);
        return out.commit(&error);
    }
    void make_read_only(const std::string &name) {
        ASSERT_TRUE(SetFileAttributesA(name.c_str(), FILE_ATTRIBUTE_READONLY));
    }
    std::string message() const { return error ? error : ""; }

    wine_scratch_folder scratch{"quvane-save"};
    std::string path = scratch.path + "\\config.txt";
    const std::string temporary = path + ".tmp";
    const std::string other = scratch.path + "\\other.txt";
    char *error = nullptr;
};

TEST_F(ReplacingFile, ANewFileIsSavedWithTheLineEndsOfATextFile) {
    ASSERT_EQ(save(replacing_file::text, "first\n"), 1) << message();
    EXPECT_EQ(read_whole_file(path), "first\r\n256\r\n");
    EXPECT_FALSE(path_exists(temporary));
}

TEST_F(ReplacingFile, AnExistingFileIsReplacedByExactlyTheNewBytes) {
    write_whole_file(path, "old bytes, longer than the new ones");
    ASSERT_EQ(save(replacing_file::binary, "second\n"), 1) << message();
    EXPECT_EQ(read_whole_file(path), "second\n256\n");
    EXPECT_FALSE(path_exists(temporary));
    EXPECT_EQ(error, nullptr) << "a save that works says nothing";
    // A temporary left by a save that was killed is removed, not in the way.
    write_whole_file(temporary, "left from a killed save");
    ASSERT_EQ(save(replacing_file::binary, "third\n"), 1) << message();
    EXPECT_EQ(read_whole_file(path), "third\n256\n");
    EXPECT_FALSE(path_exists(temporary));
}

TEST_F(ReplacingFile, AReadOnlyFileIsRefusedAndKeepsItsBytes) {
    write_whole_file(path, "kept");
    make_read_only(path);
    EXPECT_EQ(save(replacing_file::text, "new\n"), 0);
    EXPECT_EQ(read_whole_file(path), "kept");
    EXPECT_EQ(message(), "Can not save " + path + ": Permission denied\n");
    EXPECT_FALSE(path_exists(temporary));
}

TEST_F(ReplacingFile, AMissingFolderIsAFailureThatSaysWhy) {
    path = scratch.path + "\\no-such-folder\\x.txt";
    EXPECT_EQ(save(replacing_file::text, "x"), 0);
    EXPECT_EQ(message(), "Can not save " + path + ": No such file or directory\n");
}

// A read-only temporary cannot be removed to make a fresh one, for lack of permission; the file
// itself is writable and is written where it is.
TEST_F(ReplacingFile, ATemporaryThatCannotBeRemovedHasTheFileWrittenInPlace) {
    write_whole_file(path, "old bytes");
    write_whole_file(temporary, "in the way");
    make_read_only(temporary);
    ASSERT_EQ(save(replacing_file::text, "in place\n"), 1) << message();
    EXPECT_EQ(read_whole_file(path), "in place\r\n256\r\n");
    EXPECT_EQ(read_whole_file(temporary), "in the way");
}

// The replacement itself: over an existing file in one step, leaving no file at the old name; a
// target that is read-only is not replaced, and both files stay as they were.
TEST_F(ReplacingFile, TheReplaceTakesTheTargetsPlaceOrLeavesBothAsTheyWere) {
    write_whole_file(path, "old");
    write_whole_file(other, "new");
    ASSERT_EQ(replace_file(other.c_str(), path.c_str()), 0);
    EXPECT_EQ(read_whole_file(path), "new");
    EXPECT_FALSE(path_exists(other));

    write_whole_file(other, "newer");
    make_read_only(path);
    EXPECT_EQ(replace_file(other.c_str(), path.c_str()), EACCES);
    EXPECT_EQ(read_whole_file(path), "new");
    EXPECT_EQ(read_whole_file(other), "newer");

    const std::string missing = scratch.path + "\\missing";
    EXPECT_EQ(replace_file(missing.c_str(), other.c_str()), ENOENT);
    EXPECT_EQ(read_whole_file(other), "newer");
}

} // namespace
