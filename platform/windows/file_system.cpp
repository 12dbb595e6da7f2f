// The atomic save's file-system calls on Windows (core/file_system.h). The C rename refuses an
// existing target here, and removing the target first would leave no file at all should the
// program end between the two; MoveFileExA with MOVEFILE_REPLACE_EXISTING replaces it in one
// step. The temporary is opened with _O_EXCL, which creates it only where no file has its name.
// Links are not followed (the program's folder holds plain files), and a new file takes its
// permissions from the folder as any file made there does.
#include "core/file_system.h"

#include "core/path_text.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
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
    errno = 0;
    const int fd =
        _open(temporary, _O_WRONLY | _O_CREAT | _O_EXCL | _O_NOINHERIT | (text ? _O_TEXT : _O_BINARY),
              _S_IREAD | _S_IWRITE);
    if (fd < 0) {
        *reason = errno ? errno : EACCES;
        return nullptr;
    }
    FILE *stream = _fdopen(fd, text ? "w" : "wb");
    if (!stream) {
        *reason = errno ? errno : EIO;
        _close(fd);
        DeleteFileA(temporary);
    }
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

void remove_stale_files_beside(const char *path,
                               bool (*is_temporary)(const char *name, const char *file_name),
                               long age_seconds) {
    const char *slash = std::strrchr(path, '/'), *backslash = std::strrchr(path, '\\');
    if (backslash > slash) slash = backslash;
    // "\\config.txt" is in the folder "" + '\\', the root of the current drive.
    char *folder = slash ? copy_path(path, size_t(slash - path)) : copy_path(".");
    const char separator = slash ? *slash : '\\';
    const char *file_name = slash ? slash + 1 : path;
    char *pattern = join_path(folder, separator, "*");
    WIN32_FIND_DATAA found;
    const HANDLE listing = FindFirstFileA(pattern, &found);
    delete[] pattern;
    if (listing == INVALID_HANDLE_VALUE) {
        delete[] folder;
        return;
    }
    FILETIME now_time;
    GetSystemTimeAsFileTime(&now_time);
    const auto ticks = [](const FILETIME &t) {
        return (ULONGLONG(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    };
    const ULONGLONG now = ticks(now_time), age = ULONGLONG(age_seconds) * 10000000; // 100 ns ticks
    // A read-only file is one that someone marked so, not a save's; a link (a reparse point) and
    // a folder stay as well.
    const DWORD kept = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_READONLY;
    do {
        const ULONGLONG changed = ticks(found.ftLastWriteTime);
        if ((found.dwFileAttributes & kept) || !is_temporary(found.cFileName, file_name) || changed >= now ||
            now - changed <= age)
            continue;
        char *stale = join_path(folder, separator, found.cFileName);
        DeleteFileA(stale);
        delete[] stale;
    } while (FindNextFileA(listing, &found));
    FindClose(listing);
    delete[] folder;
}
