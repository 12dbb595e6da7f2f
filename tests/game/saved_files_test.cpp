// config.txt and highscore.txt are saved whole or not at all: over a full disk, a read-only
// folder or file system, a file-size limit, or a save killed half way, the old file keeps its
// bytes and the failure says which file and why; a save that works leaves exactly today's bytes.
// A read-only folder holding writable files (a shared install) is saved in place. Each hostile
// folder is made in a child process (its own limits, user and mounts), so nothing it changes
// reaches the test program or outlives the case. A saved file keeps its permission bits, and a
// symbolic link is written through, to the file it names.
#include "core/error_text.h"
#include "core/file_system.h"
#include "game/high_scores.h"
#include "game/options.h"

#include "tests/game/config_text.h"
#include "tests/support/platform_stub.h"
#include "tests/support/save_cases.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// The 45 bytes of the default table.
std::string default_scores_bytes() {
    const int32_t scores[] = {100000, 80000, 60000, 40000, 20000};
    std::string bytes;
    for (int32_t score : scores) {
        for (int b = 0; b < 4; ++b) bytes += char((uint32_t(score) >> (8 * b)) & 0xFF);
        bytes.append("VORK\0", 5);
    }
    return bytes;
}

// One of the two saved files: its name, its save from the default record, and the bytes that
// save gives.
struct saved_file {
    const char *name;
    int (*save)(const char *path, char **error);
    std::string (*bytes)();
};

const saved_file saved_files[] = {
    {"config.txt", [](const char *path, char **error) { return options().save_config(path, error); },
     [] { return std::string(default_config); }},
    {"highscore.txt", [](const char *path, char **error) { return high_score_table().write(path, error); },
     default_scores_bytes},
};

// A parameterised case's name: the case's own, then the file's ("_Config", "_HighScores").
template <class cases_and_files>
std::string case_and_file(const ::testing::TestParamInfo<cases_and_files> &info) {
    return std::string(std::get<0>(info.param).name) +
           (std::get<1>(info.param).name[0] == 'c' ? "_Config" : "_HighScores");
}

const char old_bytes[] = "the old file, which must survive\n";

bool running_as_root() {
    return geteuid() == 0;
}

// The folder on a tmpfs of its own, private to this child's mount namespace.
bool mount_private_tmpfs(const std::string &folder, const char *options_text) {
    return unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           mount("tmpfs", folder.c_str(), "tmpfs", 0, options_text) == 0;
}

// The child gives up root, so that permissions hold for it.
bool become_nobody() {
    return !running_as_root() || (setgid(65534) == 0 && setuid(65534) == 0);
}

// What a hostile folder does to the save, and how it is made: prepare runs in the child, writes
// the old file (at path) and returns "" or why it could not.
struct hostile_folder {
    const char *name;
    bool needs_root;
    int saved;          // what the save returns
    const char *reason; // the reason the message gives, "" when it succeeds
    bool killed;        // the save is killed half way
    bool in_place;      // written in place: a failure leaves the file cut short, not the old one
    std::string (*prepare)(const std::string &folder, const std::string &path);
};

std::string write_old(const std::string &path) {
    write_file(path, old_bytes);
    return read_file(path) == old_bytes ? "" : "the old file could not be written";
}

// The folder is made read-only, the old file writable for everyone, and the child gives up root.
std::string read_only_folder_with_a_writable_file(const std::string &folder, const std::string &path) {
    if (!write_old(path).empty()) return "old file";
    if (chmod(path.c_str(), 0666) != 0 || chmod(folder.c_str(), 0555) != 0 || !become_nobody())
        return "permissions";
    return "";
}

const hostile_folder hostile_folders[] = {
    {"WritableFolder", false, 1, "", false, false,
     [](const std::string &, const std::string &path) { return write_old(path); }},
    {"FullDisk", true, 0, "No space left on device", false, false,
     [](const std::string &folder, const std::string &path) -> std::string {
         if (!mount_private_tmpfs(folder, "size=16k")) return "tmpfs";
         if (!write_old(path).empty()) return "old file";
         // Fill every block that is left.
         FILE *filler = std::fopen((folder + "/filler").c_str(), "wb");
         if (!filler) return "filler";
         static const char block[512] = {};
         while (std::fwrite(block, 1, sizeof block, filler) == sizeof block) {
         }
         std::fclose(filler);
         return "";
     }},
    {"ReadOnlyFileSystem", true, 0, "Read-only file system", false, false,
     [](const std::string &folder, const std::string &path) -> std::string {
         if (!mount_private_tmpfs(folder, "size=64k")) return "tmpfs";
         if (!write_old(path).empty()) return "old file";
         if (mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) return "remount";
         return "";
     }},
    {"ReadOnlyFolder", false, 0, "Permission denied", false, false,
     [](const std::string &folder, const std::string &path) -> std::string {
         if (!write_old(path).empty()) return "old file";
         if (chmod(folder.c_str(), 0555) != 0 || !become_nobody()) return "permissions";
         return "";
     }},
    {"ReadOnlyFileInAWritableFolder", false, 0, "Permission denied", false, false,
     [](const std::string &folder, const std::string &path) -> std::string {
         if (!write_old(path).empty()) return "old file";
         if (chmod(folder.c_str(), 0777) != 0 || chmod(path.c_str(), 0444) != 0 || !become_nobody())
             return "permissions";
         return "";
     }},
    {"FileSizeLimitZero", false, 0, "File too large", false, false,
     [](const std::string &, const std::string &path) -> std::string {
         if (!write_old(path).empty()) return "old file";
         std::signal(SIGXFSZ, SIG_IGN); // as the program does: the write fails instead
         const rlimit none = {0, 0};
         return setrlimit(RLIMIT_FSIZE, &none) == 0 ? "" : "limit";
     }},
    // The signal of a file-size limit ends the process in the middle of its writes, as a kill
    // would: 20 bytes of either file get out.
    {"KilledHalfWay", false, 0, "", true, false,
     [](const std::string &, const std::string &path) -> std::string {
         if (!write_old(path).empty()) return "old file";
         std::signal(SIGXFSZ, SIG_DFL);
         const rlimit some = {20, 20};
         return setrlimit(RLIMIT_FSIZE, &some) == 0 ? "" : "limit";
     }},
    // No temporary can be made beside the file, so it is written where it is.
    {"ReadOnlyFolderWithAWritableFile", false, 1, "", false, true, read_only_folder_with_a_writable_file},
    // Written in place, a failed write leaves the file cut short, and the message says so.
    {"ReadOnlyFolderWithAWritableFileAndAFileSizeLimitZero", false, 0,
     "File too large (written in place, it may be cut short)", false, true,
     [](const std::string &folder, const std::string &path) -> std::string {
         const std::string made = read_only_folder_with_a_writable_file(folder, path);
         if (!made.empty()) return made;
         std::signal(SIGXFSZ, SIG_IGN);
         const rlimit none = {0, 0};
         return setrlimit(RLIMIT_FSIZE, &none) == 0 ? "" : "limit";
     }},
};

struct child_outcome {
    bool exited = false;
    int signal = 0;
    std::string failure; // why the folder could not be made
    int saved = -1;
    std::string message;
    std::string bytes; // the file after the save, as the child sees it (its own mounts)
    bool temporary_left = false;
};

// The child sends its findings as three decimal lengths and the texts they measure.
child_outcome save_in_child(const hostile_folder &hostile, const saved_file &file,
                            const std::string &folder) {
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) return {};
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        close(pipe_ends[0]);
        const std::string path = folder + "/" + file.name;
        std::string failure = hostile.prepare(folder, path), message, report;
        int saved = -1;
        if (!failure.empty()) {
            failure += std::string(" (") + std::strerror(errno) + ")";
        } else {
            char *error = nullptr;
            saved = file.save(path.c_str(), &error);
            message = error ? error : "";
        }
        const std::string bytes = read_file(path);
        report = std::to_string(saved) + " " +
                 std::to_string(!temporaries_beside(folder, file.name).empty()) + " " +
                 std::to_string(failure.size()) + " " + std::to_string(message.size()) + " " + failure +
                 message + bytes;
        const ssize_t written = ::write(pipe_ends[1], report.data(), report.size());
        _exit(written == ssize_t(report.size()) ? 0 : 1);
    }
    close(pipe_ends[1]);
    std::string report;
    char buffer[4096];
    ssize_t got;
    while ((got = read(pipe_ends[0], buffer, sizeof buffer)) > 0) report.append(buffer, size_t(got));
    close(pipe_ends[0]);
    child_outcome outcome;
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) return outcome;
    outcome.exited = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    outcome.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    int temporary = 0;
    size_t failure_size = 0, message_size = 0;
    int used = 0;
    if (outcome.exited && std::sscanf(report.c_str(), "%d %d %zu %zu %n", &outcome.saved, &temporary,
                                      &failure_size, &message_size, &used) == 4) {
        outcome.temporary_left = temporary != 0;
        outcome.failure = report.substr(size_t(used), failure_size);
        outcome.message = report.substr(size_t(used) + failure_size, message_size);
        outcome.bytes = report.substr(size_t(used) + failure_size + message_size);
    }
    return outcome;
}

class HostileFolder : public ::testing::TestWithParam<std::tuple<hostile_folder, saved_file>> {};

TEST_P(HostileFolder, KeepsTheOldFileOrLeavesExactlyTheNewBytes) {
    const hostile_folder &hostile = std::get<0>(GetParam());
    const saved_file &file = std::get<1>(GetParam());
    if (hostile.needs_root && !running_as_root()) GTEST_SKIP() << "needs root for its own mounts";
    scratch_folder scratch("quvane-save");
    ASSERT_FALSE(scratch.path.empty());
    const std::string path = scratch.path + "/" + file.name;

    const child_outcome outcome = save_in_child(hostile, file, scratch.path);
    chmod(scratch.path.c_str(), 0700); // so that the folder can be removed again
    chmod(path.c_str(), 0600);
    if (hostile.killed) {
        EXPECT_EQ(outcome.signal, SIGXFSZ);
        EXPECT_EQ(read_file(path), old_bytes);
        return;
    }
    ASSERT_TRUE(outcome.exited) << "signal " << outcome.signal;
    ASSERT_EQ(outcome.failure, "");
    EXPECT_EQ(outcome.saved, hostile.saved);
    if (hostile.saved) {
        EXPECT_EQ(outcome.message, "");
        EXPECT_EQ(outcome.bytes, file.bytes());
    } else {
        EXPECT_EQ(outcome.message, "Can not save " + path + ": " + hostile.reason + "\n");
        EXPECT_EQ(outcome.bytes, hostile.in_place ? "" : old_bytes);
    }
    EXPECT_FALSE(outcome.temporary_left);
}

INSTANTIATE_TEST_SUITE_P(Saves, HostileFolder,
                         ::testing::Combine(::testing::ValuesIn(hostile_folders),
                                            ::testing::ValuesIn(saved_files)),
                         case_and_file<HostileFolder::ParamType>);

TEST(SavedFiles, AMissingFolderOrNoPathIsAFailureThatSaysSo) {
    for (const saved_file &file : saved_files) {
        const std::string path = temp_path("no-such-folder") + "/" + file.name;
        char *error = nullptr;
        EXPECT_EQ(file.save(path.c_str(), &error), 0);
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(std::string(error), "Can not save " + path + ": No such file or directory\n");
        free_error(&error);
        EXPECT_EQ(file.save(nullptr, nullptr), 0); // no path, no text asked for
    }
}

TEST(SavedFiles, ANewFileAndARepeatedSaveGiveTheSameBytes) {
    for (const saved_file &file : saved_files) {
        scratch_folder scratch("quvane-save");
        const std::string path = scratch.path + "/" + file.name;
        for (int round = 0; round < 2; ++round) {
            ASSERT_EQ(file.save(path.c_str(), nullptr), 1) << file.name;
            EXPECT_EQ(read_file(path), file.bytes()) << file.name;
        }
        EXPECT_EQ(temporaries_beside(scratch.path, file.name), "");
        // A temporary left by a save that was killed just now is not in the way; it is left
        // alone, as another save's would be (a stale one is the next case's).
        write_file(path + ".tmp", "left from a killed save");
        ASSERT_EQ(file.save(path.c_str(), nullptr), 1);
        EXPECT_EQ(read_file(path), file.bytes());
        EXPECT_EQ(temporaries_beside(scratch.path, file.name), std::string(file.name) + ".tmp\n");
    }
}

// Saves of one file that overlap (tests/support/save_cases.h): each has a temporary of its own.
TEST(SavedFiles, OverlappingSavesOfOneFileEachSucceedAndTheLastCommittedWins) {
    for (const overlapping_saves &overlap : overlaps) {
        SCOPED_TRACE(overlap.name);
        scratch_folder scratch("quvane-save");
        const std::string path = scratch.path + "/highscore.txt";
        write_file(path, old_bytes);
        EXPECT_EQ(run_overlapping_saves(overlap, path), "");
        EXPECT_EQ(read_file(path), saved_by(overlap.last));
        EXPECT_EQ(temporaries_beside(scratch.path, "highscore.txt"), "");
    }
}

// What a save does with the plain files it finds beside the file (tests/support/save_cases.h);
// a folder or a link with a stale temporary's name stays, and so does the file the link names.
TEST(SavedFiles, AStaleTemporaryIsRemovedAndAnythingElseBesideTheFileStays) {
    struct planted {
        found_beside found;
        std::string kind; // "file", "folder", or "link" (to a file "linked")
    };
    std::vector<planted> plants;
    for (const found_beside &found : plain_files_beside) plants.push_back({found, "file"});
    plants.push_back({{"FILE.k3j9x0qa.tmp", stale + 60, false}, "folder"});
    plants.push_back({{"FILE.k3j9x0qa.tmp", stale + 60, false}, "link"});
    for (const saved_file &file : saved_files) {
        const std::string other = file.name[0] == 'c' ? "highscore.txt" : "config.txt";
        for (const planted &plant : plants) {
            const std::string name = name_beside(plant.found.name, file.name, other);
            SCOPED_TRACE(name + " (" + plant.kind + ", " + std::to_string(plant.found.age) + " s)");
            scratch_folder scratch("quvane-save");
            const std::string path = scratch.path + "/" + file.name, planted_path = scratch.path + "/" + name;
            if (plant.kind == "folder") {
                ASSERT_EQ(mkdir(planted_path.c_str(), 0755), 0);
            } else if (plant.kind == "link") {
                write_file(scratch.path + "/linked", old_bytes);
                ASSERT_EQ(symlink("linked", planted_path.c_str()), 0);
            } else {
                write_file(planted_path, old_bytes);
            }
            const time_t changed_at = time(nullptr) - plant.found.age;
            const timespec changed[2] = {{changed_at, 0}, {changed_at, 0}};
            ASSERT_EQ(utimensat(AT_FDCWD, planted_path.c_str(), changed, AT_SYMLINK_NOFOLLOW), 0);

            char *error = nullptr;
            EXPECT_EQ(file.save(path.c_str(), &error), 1) << (error ? error : "");
            free_error(&error);
            EXPECT_EQ(read_file(path), file.bytes());
            struct stat left;
            EXPECT_EQ(lstat(planted_path.c_str(), &left) == 0, !plant.found.removed);
            if (plant.kind == "link") {
                EXPECT_EQ(read_file(scratch.path + "/linked"), old_bytes);
            }
        }
    }
}

// The temporary is made only where nothing has its name: a file, a folder or a link there (even
// a dangling one) is left as it was, nothing is written through the link, and the save is told
// EEXIST, so that it takes another name.
TEST(SavedFiles, ATemporaryIsMadeOnlyWhereNothingHasItsName) {
    const char *const kinds[] = {"file", "folder", "link", "dangling link"};
    for (const std::string kind : kinds) {
        SCOPED_TRACE(kind);
        scratch_folder scratch("quvane-save");
        const std::string name = scratch.path + "/config.txt.k3j9x0qa.tmp", linked = scratch.path + "/linked";
        if (kind == "file") {
            write_file(name, old_bytes);
        } else if (kind == "folder") {
            ASSERT_EQ(mkdir(name.c_str(), 0755), 0);
        } else {
            if (kind == "link") write_file(linked, old_bytes);
            ASSERT_EQ(symlink("linked", name.c_str()), 0);
        }
        int reason = 0;
        FILE *made = create_replacement(name.c_str(), (scratch.path + "/config.txt").c_str(), true, &reason);
        EXPECT_FALSE(made);
        if (made) std::fclose(made);
        EXPECT_EQ(reason, EEXIST) << std::strerror(reason);
        struct stat status;
        ASSERT_EQ(lstat(name.c_str(), &status), 0);
        EXPECT_EQ(S_ISREG(status.st_mode), kind == "file");
        EXPECT_EQ(S_ISDIR(status.st_mode), kind == "folder");
        EXPECT_EQ(S_ISLNK(status.st_mode), kind == "link" || kind == "dangling link");
        EXPECT_EQ(read_file(name), kind == "file" || kind == "link" ? old_bytes : "");
        EXPECT_EQ(read_file(linked), kind == "link" ? old_bytes : "");
        EXPECT_EQ(file_exists(linked), kind == "link");
    }
}

mode_t mode_of(const std::string &path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : mode_t(-1);
}

// Sets the process's umask for one scope.
struct umask_scope {
    explicit umask_scope(mode_t mask) : before(umask(mask)) {}
    ~umask_scope() { umask(before); }
    mode_t before;
};

// The new file has the old one's permission bits, whatever the umask would give a new one (0644
// under 022, 0600 under 077); a file that was not there gets what the umask leaves of 0666.
TEST(SavedFiles, ASavedFileKeepsItsPermissionBits) {
    const mode_t old_modes[] = {0600, 0640, 0755, 0666};
    for (const mode_t mask : {mode_t(022), mode_t(077)}) {
        const umask_scope scope(mask);
        for (const saved_file &file : saved_files) {
            scratch_folder scratch("quvane-save");
            const std::string path = scratch.path + "/" + file.name;
            for (const mode_t old_mode : old_modes) {
                write_file(path, old_bytes);
                ASSERT_EQ(chmod(path.c_str(), old_mode), 0);
                ASSERT_EQ(file.save(path.c_str(), nullptr), 1);
                EXPECT_EQ(read_file(path), file.bytes());
                EXPECT_EQ(mode_of(path), old_mode) << file.name << " umask " << std::oct << mask;
            }
            ASSERT_EQ(std::remove(path.c_str()), 0);
            ASSERT_EQ(file.save(path.c_str(), nullptr), 1);
            EXPECT_EQ(mode_of(path), 0666 & ~mask) << file.name << " new, umask " << std::oct << mask;
        }
    }
}

// A symbolic link in the file's place and what the save does with it: the file it names gets the
// new bytes (made when it is not there yet), and the link stays as it was.
struct linked_file {
    const char *name;
    const char *link;    // the link's text; "@" stands for the scratch folder
    const char *written; // the file that gets the bytes, in the scratch folder; "" when none
    const char *reason;  // why the save fails, "" when it works
    const char *chain;   // a second link, "" when none: "NAME TEXT"
};

const linked_file linked_files[] = {
    {"RelativeLink", "settings/real", "settings/real", "", ""},
    {"AbsoluteLink", "@/settings/real", "settings/real", "", ""},
    {"LinkToALink", "next", "settings/real", "", "next settings/real"},
    {"DanglingLink", "settings/new", "settings/new", "", ""},
    {"DanglingLinkIntoAMissingFolder", "nowhere/new", "", "No such file or directory", ""},
    {"LinkToItself", "self", "", "Too many levels of symbolic links", "self self"},
};

class LinkedFile : public ::testing::TestWithParam<std::tuple<linked_file, saved_file>> {};

TEST_P(LinkedFile, IsWrittenThroughAndStaysALink) {
    const linked_file &linked = std::get<0>(GetParam());
    const saved_file &file = std::get<1>(GetParam());
    const umask_scope scope(022);
    scratch_folder scratch("quvane-save");
    ASSERT_FALSE(scratch.path.empty());
    const auto in_scratch = [&](std::string text) {
        if (!text.empty() && text[0] == '@') text = scratch.path + text.substr(1);
        return text;
    };
    ASSERT_EQ(mkdir((scratch.path + "/settings").c_str(), 0755), 0);
    const std::string real = scratch.path + "/settings/real";
    write_file(real, old_bytes);
    ASSERT_EQ(chmod(real.c_str(), 0640), 0);
    const std::string path = scratch.path + "/" + file.name, link_text = in_scratch(linked.link);
    ASSERT_EQ(symlink(link_text.c_str(), path.c_str()), 0);
    const std::string chain = linked.chain;
    if (!chain.empty()) {
        const size_t space = chain.find(' ');
        ASSERT_EQ(
            symlink(chain.substr(space + 1).c_str(), (scratch.path + "/" + chain.substr(0, space)).c_str()),
            0);
    }

    char *error = nullptr;
    const int saved = file.save(path.c_str(), &error);
    const std::string message = error ? error : "";
    free_error(&error);
    if (linked.reason[0]) {
        EXPECT_EQ(saved, 0);
        EXPECT_EQ(message, "Can not save " + path + ": " + linked.reason + "\n");
        EXPECT_EQ(read_file(real), old_bytes);
    } else {
        EXPECT_EQ(saved, 1) << message;
        const std::string written = scratch.path + "/" + linked.written;
        EXPECT_EQ(read_file(written), file.bytes());
        EXPECT_EQ(mode_of(written), written == real ? 0640 : 0644) << linked.written;
        const size_t slash = written.rfind('/');
        EXPECT_EQ(temporaries_beside(written.substr(0, slash), written.substr(slash + 1)), "");
    }
    char text[4096];
    const ssize_t length = readlink(path.c_str(), text, sizeof text);
    ASSERT_GT(length, 0) << file.name << " is no longer a link";
    EXPECT_EQ(std::string(text, size_t(length)), link_text);
    EXPECT_EQ(temporaries_beside(scratch.path, file.name), "");
}

INSTANTIATE_TEST_SUITE_P(Saves, LinkedFile,
                         ::testing::Combine(::testing::ValuesIn(linked_files),
                                            ::testing::ValuesIn(saved_files)),
                         case_and_file<LinkedFile::ParamType>);

} // namespace
