/*
 * Makes an empty file in the target's own directory and hands its descriptor to the caller, who
 * fills, closes and renames it; the shared directory keeps that rename within one file system.
 */
#include "tools/source_number/replacement_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

int create_replacement(const std::string &path, std::string &temporary, std::string &error) {
    temporary = path + ".XXXXXX";
    const int descriptor = mkstemp(&temporary[0]);
    if (descriptor < 0) {
        error = "can not create a file beside " + path + ": " + strerror(errno);
        temporary.clear();
        return -1;
    }
    struct stat existing;
    mode_t mode;
    // A link at path is not followed, so it gets a new file's mode.
    if (lstat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
        mode = existing.st_mode & 07777;
    } else {
        // The mask can only be read by setting it, hence the second call; a mask of 022 gives mode
        // 0644.
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    // mkstemp creates the file with mode 0600, so the mode is set here.
    if (fchmod(descriptor, mode) != 0) {
        error = "can not create a file beside " + path + ": " + strerror(errno);
        close(descriptor);
        remove(temporary.c_str());
        temporary.clear();
        return -1;
    }
    return descriptor;
}
