// The atomic save's file-system calls on Windows (core/file_system.h). The C rename refuses an
// existing target here, and removing the target first would leave no file at all should the
// program end between the two; MoveFileExA with MOVEFILE_REPLACE_EXISTING replaces it in one
// step. Links are not followed (the program's folder holds plain files), and a new file takes
// its permissions from the folder as any file made there does.
#include "core/file_system.h"

#include "core/path_text.h"

#include <cerrno>
#include <windows.h>

namespace {

// The errno value that the C library gives for the same system error.
int errno_of(DWORD code) {
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return EACCES;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
        return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_WRITE_PROTECT:
        return EROFS;
    case ERROR_NOT_SAME_DEVICE:
        return EXDEV;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    default:
        return EIO;
    }
}

} // namespace

char *file_behind_links(const char *path, int *) {
    return copy_path(path);
}

FILE *create_replacement(const char *temporary, const char *, bool text, int *reason) {
    if (!DeleteFileA(temporary)) {
        const DWORD refused = GetLastError();
        if (refused != ERROR_FILE_NOT_FOUND && refused != ERROR_PATH_NOT_FOUND) {
            *reason = errno_of(refused);
            return nullptr;
        }
    }
    errno = 0;
    FILE *stream = std::fopen(temporary, text ? "w" : "wb");
    if (!stream) *reason = errno ? errno : EACCES;
    return stream;
}

int replace_file(const char *replacement, const char *target) {
    // Windows refuses to replace a read-only file, whoever asks; Wine run by root would not, so
    // the attribute is read here too.
    const DWORD attributes = GetFileAttributesA(target);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) return EACCES;
    if (MoveFileExA(replacement, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return 0;
    return errno_of(GetLastError());
}
