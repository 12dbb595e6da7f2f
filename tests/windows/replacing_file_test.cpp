// The atomic save on Windows, in a real folder under Wine: the C rename refuses an existing
// target there, so the new file is moved over the old one with MoveFileExA in one step. Text
// saves write CR LF; a file that is read-only as Windows sees it is refused and kept; a leftover
// temporary that cannot be removed is no obstacle; saves that overlap each have a temporary of
// their own; a stale temporary is removed and anything else beside the file stays.
#include "core/error_text.h"
#include "core/file_system.h"
#include "core/replacing_file.h"
#include "tests/support/save_cases.h"
#include "tests/windows/wine_files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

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
    std::string temporaries() const { return temporaries_beside(scratch.path, "config.txt"); }

    wine_scratch_folder scratch{"quvane-save"};
    std::string path = scratch.path + "\\config.txt";
    const std::string temporary = path + ".tmp";
    const std::string other = scratch.path + "\\other.txt";
    char *error = nullptr;
};

TEST_F(ReplacingFile, ANewFileIsSavedWithTheLineEndsOfATextFile) {
    ASSERT_EQ(save(replacing_file::text, "first\n"), 1) << message();
    EXPECT_EQ(read_whole_file(path), "first\r\n256\r\n");
    EXPECT_EQ(temporaries(), "");
}

TEST_F(ReplacingFile, AnExistingFileIsReplacedByExactlyTheNewBytes) {
    write_whole_file(path, "old bytes, longer than the new ones");
    ASSERT_EQ(save(replacing_file::binary, "second\n"), 1) << message();
    EXPECT_EQ(read_whole_file(path), "second\n256\n");
    EXPECT_EQ(temporaries(), "");
    EXPECT_EQ(error, nullptr) << "a save that works says nothing";
    // A temporary left by a save that was killed just now is not in the way; it is left alone,
    // as another save's would be.
    write_whole_file(temporary, "left from a killed save");
    ASSERT_EQ(save(replacing_file::binary, "third\n"), 1) << message();
    EXPECT_EQ(read_whole_file(path), "third\n256\n");
    EXPECT_EQ(temporaries(), "config.txt.tmp\n");
}

TEST_F(ReplacingFile, AReadOnlyFileIsRefusedAndKeepsItsBytes) {
    write_whole_file(path, "kept");
    make_read_only(path);
    EXPECT_EQ(save(replacing_file::text, "new\n"), 0);
    EXPECT_EQ(read_whole_file(path), "kept");
    EXPECT_EQ(message(), "Can not save " + path + ": Permission denied\n");
    EXPECT_EQ(temporaries(), "");
}

TEST_F(ReplacingFile, AMissingFolderIsAFailureThatSaysWhy) {
    path = scratch.path + "\\no-such-folder\\x.txt";
    EXPECT_EQ(save(replacing_file::text, "x"), 0);
    EXPECT_EQ(message(), "Can not save " + path + ": No such file or directory\n");
}

// A read-only file at the name every save's temporary had before cannot be removed; the save
// goes through a temporary of its own all the same, and the file beside it stays as it was.
TEST_F(ReplacingFile, ALeftoverTemporaryThatCannotBeRemovedIsNoObstacle) {
    write_whole_file(path, "old bytes");
    write_whole_file(temporary, "in the way");
    make_read_only(temporary);
    ASSERT_EQ(save(replacing_file::text, "saved\n"), 1) << message();
    EXPECT_EQ(read_whole_file(path), "saved\r\n256\r\n");
    EXPECT_EQ(read_whole_file(temporary), "in the way");
    EXPECT_EQ(temporaries(), "config.txt.tmp\n");
}

// Saves of one file that overlap (tests/support/save_cases.h). A second save that removed or
// opened the first one's temporary would find it held open here, and fail or write in place.
TEST_F(ReplacingFile, OverlappingSavesOfOneFileEachSucceedAndTheLastCommittedWins) {
    for (const overlapping_saves &overlap : overlaps) {
        SCOPED_TRACE(overlap.name);
        write_whole_file(path, "old bytes");
        EXPECT_EQ(run_overlapping_saves(overlap, path), "");
        EXPECT_EQ(read_whole_file(path), saved_by(overlap.last));
        EXPECT_EQ(temporaries(), "");
    }
}

// Sets the time name last changed to seconds ago (a file or a folder).
bool set_changed(const std::string &name, long seconds_ago) {
    const HANDLE file = CreateFileA(name.c_str(), FILE_WRITE_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    const ULONGLONG ticks = ((ULONGLONG(now.dwHighDateTime) << 32) | now.dwLowDateTime) -
                            ULONGLONG(LONGLONG(seconds_ago) * 10000000); // 100 ns ticks
    const FILETIME changed = {DWORD(ticks), DWORD(ticks >> 32)};
    const bool set = SetFileTime(file, nullptr, nullptr, &changed);
    CloseHandle(file);
    return set;
}

// What a save does with the plain files it finds beside the file (tests/support/save_cases.h);
// a folder with a stale temporary's name stays, and so does a read-only file, which someone
// marked so.
TEST_F(ReplacingFile, AStaleTemporaryIsRemovedAndAnythingElseBesideTheFileStays) {
    struct planted {
        found_beside found;
        std::string kind; // "file", "folder" or "read-only"
    };
    std::vector<planted> plants;
    for (const found_beside &found : plain_files_beside) plants.push_back({found, "file"});
    plants.push_back({{"FILE.k3j9x0qa.tmp", stale + 60, false}, "folder"});
    plants.push_back({{"FILE.k3j9x0qa.tmp", stale + 60, false}, "read-only"});
    for (const planted &plant : plants) {
        const std::string name = name_beside(plant.found.name, "config.txt", "highscore.txt");
        SCOPED_TRACE(name + " (" + plant.kind + ", " + std::to_string(plant.found.age) + " s)");
        const std::string planted_path = scratch.path + "\\" + name;
        if (plant.kind == "folder") {
            ASSERT_TRUE(CreateDirectoryA(planted_path.c_str(), nullptr));
        } else {
            write_whole_file(planted_path, "left");
        }
        ASSERT_TRUE(set_changed(planted_path, plant.found.age));
        if (plant.kind == "read-only") make_read_only(planted_path);

        ASSERT_EQ(save(replacing_file::binary, "saved\n"), 1) << message();
        EXPECT_EQ(read_whole_file(path), "saved\n256\n");
        EXPECT_EQ(path_exists(planted_path), !plant.found.removed);
        SetFileAttributesA(planted_path.c_str(), FILE_ATTRIBUTE_NORMAL);
        if (plant.kind == "folder") {
            RemoveDirectoryA(planted_path.c_str());
        } else {
            DeleteFileA(planted_path.c_str());
        }
    }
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
