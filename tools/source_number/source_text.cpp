/*
 * Reads a whole file into a string under a size bound and checks it for bytes that would mislead
 * later readers. Both ways in, by path and by open descriptor, share read_open_bytes, and the
 * source-text forms go on to check_source_text only when the read succeeded. That function puts
 * the path before the line number check_source_lines reports. Messages carry raw bytes until
 * print_tool_error escapes them.
 */
#include "tools/source_number/source_text.h"

#include "core/escaped_text.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The whole of the open file fd, a regular file within the bound, into text.
bool read_open_bytes(int fd, const std::string &path, std::string &text, std::string &error) {
    struct stat status;
    // The descriptor is examined, not the path, so the file checked is the file read even if the
    // path is replaced meanwhile.
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
        return error = path + ": is not a regular file", false;
    if (status.st_size > max_source_text_bytes)
        return error = path + ": is " + std::to_string(int64_t(status.st_size)) +
                       " bytes long; a source text holds at most " + std::to_string(max_source_text_bytes),
               false;
    text.clear();
    std::vector<char> chunk(65536);
    for (;;) {
        // Reading starts at the descriptor's present offset, and a failure on the way leaves the
        // part read so far in text.
        const ssize_t got = read(fd, chunk.data(), chunk.size());
        if (got == 0) break;
        if (got < 0) {
            // A signal that interrupts the read before any byte arrives is no error, so the read
            // is tried again.
            if (errno == EINTR) continue;
            return error = path + ": can not be read (" + std::strerror(errno) + ")", false;
        }
        // The file may grow while it is read: the bound holds all the same.
        if (int64_t(text.size()) + got > max_source_text_bytes)
            return error = path + ": is more than " + std::to_string(max_source_text_bytes) +
                           " bytes long; a source text holds at most " +
                           std::to_string(max_source_text_bytes),
                   false;
        text.append(chunk.data(), size_t(got));
    }
    return true;
}

} // namespace

bool read_source_text(const std::string &path, std::string &text, std::string &error) {
    return read_source_bytes(path, text, error) && check_source_text(path, text, error);
}

bool read_source_bytes(const std::string &path, std::string &text, std::string &error) {
    // Not blocking: a FIFO opens at once and is then refused as no regular file, rather than
    // hanging the open until some writer comes.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return error = path + ": can not be read (" + std::strerror(errno) + ")", false;
    const bool read = read_open_bytes(fd, path, text, error);
    // A read error's message is already built here, so close can not change the errno it reports.
    close(fd);
    return read;
}

bool read_open_source_text(int fd, const std::string &path, std::string &text, std::string &error) {
    return read_open_bytes(fd, path, text, error) && check_source_text(path, text, error);
}

bool check_source_text(const std::string &path, const std::string &text, std::string &error) {
    if (check_source_lines(text, error)) return true;
    return error = path + ":" + error, false;
}

bool check_source_lines(const std::string &text, std::string &error) {
    // A text shorter than three bytes compares unequal, so an empty one passes.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        return error = "1: starts with a byte-order mark (save the file as UTF-8 without one)", false;
    const size_t nul = text.find('\0');
    if (nul == std::string::npos) return true;
    int line = 1;
    for (size_t k = 0; k < nul; ++k) line += text[k] == '\n';
    return error = std::to_string(line) + ": holds a NUL byte", false;
}

void print_tool_error(const char *tool, const std::string &message) {
    // The first pass has no buffer and only measures; the second fills one with room for the
    // terminator.
    const size_t length = escape_control_bytes(nullptr, 0, message.data(), message.size());
    std::vector<char> shown(length + 1);
    escape_control_bytes(shown.data(), shown.size(), message.data(), message.size());
    print_escaped(stderr, "%s: ", tool);
    // Written by length, since the message need not end at its first NUL.
    fwrite(shown.data(), 1, length, stderr);
    fputc('\n', stderr);
}
