// The atomic save's file-system calls on POSIX systems (core/file_system.h): links read with
// readlink, the temporary made with open and given the old file's mode with fchmod, and rename,
// which replaces its target in one step.
#include "core/file_system.h"

#include "core/path_text.h"

#include <cerrno>
#include <cstring>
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
    // A temporary left by a save that was killed is removed rather than opened: O_EXCL and
    // O_NOFOLLOW never write through a link someone put in its place.
    if (unlink(temporary) != 0 && errno != ENOENT) {
        *reason = errno;
        return nullptr;
    }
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
