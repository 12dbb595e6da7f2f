// Writing through a temporary beside the file, so that the step that publishes the new bytes
// never crosses a file system and a full disk, a file-size limit or a kill during the writes
// leaves the old file as it was.
#include "core/replacing_file.h"

#include "core/error_text.h"
#include "core/file_system.h"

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
    forget_paths();
}

void replacing_file::forget_paths() {
    delete[] target;
    delete[] destination;
    delete[] temporary;
    target = destination = temporary = nullptr;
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
    forget_paths();
    first_error = 0;
    if (!path || !path[0]) return fail(error, ENOENT);
    target = copy_text(path, "");
    int reason = 0;
    destination = file_behind_links(path, &reason);
    if (!destination) return fail(error, reason);
    // Opening for appending changes nothing, and fails as the old in-place write would have
    // for a read-only file, which the replacement would otherwise put aside.
    if (file_exists(destination)) {
        errno = 0;
        FILE *writable = std::fopen(destination, "ab");
        if (!writable) return fail(error, errno ? errno : EACCES);
        std::fclose(writable);
    }
    temporary = copy_text(destination, temporary_suffix);
    stream = create_replacement(temporary, destination, how == text, &reason);
    if (stream) return 1;
    delete[] temporary;
    temporary = nullptr;
    // A folder this user may not write, holding a file it may: the file is truncated and
    // written where it is. That gives up the whole-or-nothing save: a failed write or a crash
    // in the middle leaves the file cut short.
    if (reason == EACCES || reason == EPERM) stream = std::fopen(destination, how == text ? "w" : "wb");
    return stream ? 1 : fail(error, reason);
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
    if (!temporary) {
        if (!first_error) return 1;
        if (error)
            append_error(error, "Can not save %s: %s (written in place, it may be cut short)\n", target,
                         reason_text(first_error));
        return 0;
    }
    if (first_error) {
        std::remove(temporary);
        return fail(error, first_error);
    }
    const int refused = replace_file(temporary, destination);
    if (refused == 0) return 1;
    std::remove(temporary);
    return fail(error, refused);
}

void replacing_file::abandon() {
    if (!stream) return;
    std::fclose(stream);
    stream = nullptr;
    if (temporary) std::remove(temporary);
}
