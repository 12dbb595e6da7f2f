// The atomic save's file-system calls on POSIX systems (core/file_system.h): links read with
// readlink, the temporary made with open and given the old file's mode with fchmod, rename,
// which replaces its target in one step, and the folder's stale temporaries found with readdir.
#include "core/file_system.h"

#include "core/path_text.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int max_link_hops = 40; // as the kernel's own limit before ELOOP
constexpr size_t max_link_text = 4096;

// The path a link's text names: relative to the folder that holds the link.
char *link_destination(const char *link_path, const char *text) {
    const char *slash = std::strrchr(link_path, '/');
    if (text[0] == '/' || !slash) return copy_path(text);
    char *folder = copy_path(link_path, size_t(slash - link_path));
    char *joined = join_path(folder, '/', text);
    delete[] folder;
    return joined;
}

} // namespace

char *file_behind_links(const char *path, int *reason) {
    char *current = copy_path(path);
    for (int hops = 0;; ++hops) {
        struct stat status;
        // A missing file or one that cannot be looked at is written where it is named; the
        // writes then say why when they fail.
        if (lstat(current, &status) != 0 || !S_ISLNK(status.st_mode)) return current;
        if (hops == max_link_hops) {
            *reason = ELOOP;
            delete[] current;
            return nullptr;
        }
        char *text = new char[max_link_text];
        const ssize_t length = readlink(current, text, max_link_text);
        if (length <= 0 || size_t(length) >= max_link_text) {
            *reason = length < 0 ? errno : length == 0 ? ENOENT : ENAMETOOLONG;
            delete[] text;
            delete[] current;
            return nullptr;
        }
        text[length] = 0;
        char *next = link_destination(current, text);
        delete[] text;
        delete[] current;
        current = next;
    }
}

FILE *create_replacement(const char *temporary, const char *like, bool, int *reason) {
    struct stat old_file;
    const bool keep_mode = stat(like, &old_file) == 0 && S_ISREG(old_file.st_mode);
    const mode_t mode = keep_mode ? old_file.st_mode & 07777 : 0666; // 0666: less the umask
    // O_EXCL makes the file this save's own: another save, or a link someone put at the name,
    // makes it fail with EEXIST instead of being written through.
    const int fd = open(temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) {
        *reason = errno;
        return nullptr;
    }
    // open took the umask off; the old file's bits are set whole.
    errno = 0;
    struct stat made;
    const bool mode_set =
        fstat(fd, &made) == 0 && (!keep_mode || (made.st_mode & 07777) == mode || fchmod(fd, mode) == 0);
    FILE *stream = mode_set ? fdopen(fd, "wb") : nullptr;
    if (!stream) {
        *reason = errno ? errno : EIO;
        close(fd);
        unlink(temporary);
    }
    return stream;
}

int replace_file(const char *replacement, const char *target) {
    return rename(replacement, target) == 0 ? 0 : errno;
}

void remove_stale_files_beside(const char *path,
                               bool (*is_temporary)(const char *name, const char *file_name),
                               long age_seconds) {
    const char *slash = std::strrchr(path, '/');
    char *folder = slash ? copy_path(path, size_t(slash - path) + 1) : copy_path(".");
    DIR *listing = opendir(folder);
    delete[] folder;
    if (!listing) return;
    const char *file_name = slash ? slash + 1 : path;
    const time_t now = time(nullptr);
    // Looked at and removed by the name within the folder opened, not by a path that could lead
    // elsewhere by then; lstat's view, so that a link is seen as a link.
    const int folder_fd = dirfd(listing);
    while (const dirent *entry = readdir(listing)) {
        struct stat status;
        if (!is_temporary(entry->d_name, file_name) ||
            fstatat(folder_fd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISREG(status.st_mode) && now - status.st_mtime > age_seconds)
            unlinkat(folder_fd, entry->d_name, 0);
    }
    closedir(listing);
}
