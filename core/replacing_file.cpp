// Writing through a temporary in the same folder, so that the rename that publishes the new
// bytes never crosses a file system and a full disk, a file-size limit or a kill during the
// writes leaves the old file as it was.
#include "core/replacing_file.h"

#include "core/error_text.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>

namespace {

const char temporary_suffix[] = ".tmp";

char *copy_text(const char *text, const char *suffix) {
    const size_t length = std::strlen(text), suffix_length = std::strlen(suffix);
    char *copy = new char[length + suffix_length + 1];
    std::memcpy(copy, text, length);
    std::memcpy(copy + length, suffix, suffix_length + 1);
    return copy;
}

bool file_exists(const char *path) {
    FILE *probe = std::fopen(path, "rb");
    if (!probe) return false;
    std::fclose(probe);
    return true;
}

const char *reason_text(int reason) {
    return reason > 0 ? std::strerror(reason) : "a write failed";
}

} // namespace

replacing_file::~replacing_file() {
    abandon();
    delete[] target;
    delete[] temporary;
}

int replacing_file::fail(char **error, int reason) {
    if (error)
        append_error(error, "Can not save %s: %s\n", target ? target : "(no file)", reason_text(reason));
    return 0;
}

void replacing_file::note_failure() {
    if (!first_error) first_error = errno ? errno : -1;
}

int replacing_file::open(const char *path, mode how, char **error) {
    abandon();
    delete[] target;
    delete[] temporary;
    target = temporary = nullptr;
    first_error = 0;
    if (!path || !path[0]) return fail(error, ENOENT);
    target = copy_text(path, "");
    temporary = copy_text(path, temporary_suffix);
    // Opening for appending changes nothing, and fails as the old in-place write would have
    // for a read-only file, which the rename would otherwise replace.
    if (file_exists(path)) {
        errno = 0;
        FILE *writable = std::fopen(path, "ab");
        if (!writable) return fail(error, errno ? errno : EACCES);
        std::fclose(writable);
    }
    errno = 0;
    stream = std::fopen(temporary, how == text ? "w" : "wb");
    if (!stream) return fail(error, errno ? errno : EACCES);
    return 1;
}

void replacing_file::write(const void *data, size_t size) {
    if (!stream || first_error || size == 0) return;
    errno = 0;
    if (std::fwrite(data, 1, size, stream) != size) note_failure();
}

void replacing_file::put(const char *text) {
    write(text, std::strlen(text));
}

void replacing_file::print(const char *format, ...) {
    if (!stream || first_error) return;
    va_list args;
    va_start(args, format);
    errno = 0;
    if (std::vfprintf(stream, format, args) < 0) note_failure();
    va_end(args);
}

int replacing_file::commit(char **error) {
    if (!stream) return fail(error, EBADF);
    errno = 0;
    if (std::fflush(stream) != 0) note_failure();
    errno = 0;
    const int closed = std::fclose(stream);
    stream = nullptr;
    if (closed != 0) note_failure();
    if (first_error) {
        std::remove(temporary);
        return fail(error, first_error);
    }
    errno = 0;
    if (std::rename(temporary, target) == 0) return 1;
    const int refused = errno;
    // Windows refuses to rename onto an existing file; POSIX replaces it in one step and never
    // comes here for that reason.
    if ((refused == EEXIST || refused == EACCES) && file_exists(target) && std::remove(target) == 0) {
        errno = 0;
        if (std::rename(temporary, target) == 0) return 1;
        if (error)
            append_error(error, "Can not save %s: %s (the new contents are in %s)\n", target,
                         reason_text(errno), temporary);
        return 0;
    }
    std::remove(temporary);
    return fail(error, refused ? refused : EACCES);
}

void replacing_file::abandon() {
    if (!stream) return;
    std::fclose(stream);
    stream = nullptr;
    std::remove(temporary);
}
