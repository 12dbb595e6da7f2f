// Writing through a temporary beside the file, so that the step that publishes the new bytes
// never crosses a file system and a full disk, a file-size limit or a kill during the writes
// leaves the old file as it was. Each save's temporary has a name of its own, so that a second
// save of the file at the same moment can neither remove it nor write into it nor rename it away.
#include "core/replacing_file.h"

#include "core/error_text.h"
#include "core/file_system.h"
#include "core/path_text.h"

#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdint>
#include <cstring>

namespace {

const char temporary_end[] = ".tmp";
const char name_letters[] = "0123456789abcdefghijklmnopqrstuvwxyz";
constexpr size_t letter_count = 8;      // 36^8, about 2.8e12 names per file
constexpr int attempts_at_a_name = 100; // each one taken (EEXIST) is followed by a fresh name

// splitmix64's finaliser: every bit of x reaches every bit of the result.
uint64_t mixed(uint64_t x) {
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ull;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}

// Letters that differ from one call and one process to the next: the clocks to the nanosecond,
// the address of a local (placed anew in each run where the system randomises addresses) and a
// count of the calls. What makes the name a save's own is its exclusive creation; these only make
// a name that is taken rare.
void fill_name_letters(char *letters) {
    static uint64_t calls = 0;
    const int local = 0;
    uint64_t bits = mixed(uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                          mixed(uint64_t(std::chrono::system_clock::now().time_since_epoch().count()) ^
                                mixed(uint64_t(reinterpret_cast<uintptr_t>(&local)) ^ mixed(++calls))));
    for (size_t i = 0; i < letter_count; ++i) {
        letters[i] = name_letters[bits % (sizeof name_letters - 1)];
        bits /= sizeof name_letters - 1;
    }
}

// Whether name is one of file_name's temporaries: file_name + "." + eight of the name letters +
// ".tmp", or file_name + ".tmp", the name of every save's temporary before each had its own.
bool is_temporary_of(const char *name, const char *file_name) {
    const size_t stem = std::strlen(file_name), end = sizeof temporary_end - 1;
    if (std::strncmp(name, file_name, stem) != 0) return false;
    name += stem;
    if (std::strcmp(name, temporary_end) == 0) return true;
    if (name[0] != '.' || std::strlen(name) != 1 + letter_count + end) return false;
    for (size_t i = 1; i <= letter_count; ++i)
        if (!name[i] || !std::strchr(name_letters, name[i])) return false;
    return std::strcmp(name + 1 + letter_count, temporary_end) == 0;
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
    target = copy_path(path);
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
    remove_stale_files_beside(destination, is_temporary_of, stale_temporary_seconds);
    const size_t length = std::strlen(destination);
    temporary = new char[length + 1 + letter_count + sizeof temporary_end];
    std::memcpy(temporary, destination, length);
    temporary[length] = '.';
    std::memcpy(temporary + length + 1 + letter_count, temporary_end, sizeof temporary_end);
    for (int attempt = 0; attempt < attempts_at_a_name; ++attempt) {
        fill_name_letters(temporary + length + 1);
        reason = 0;
        stream = create_replacement(temporary, destination, how == text, &reason);
        if (stream) return 1;
        if (reason != EEXIST) break;
    }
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
