// The log box's text with one more line, bounded by log_text_limit (see log_text.h).
#include "uninstaller/log_text.h"

#include <cstring>

void compose_log_text(const char *old_text, const char *line, char *out) {
    if (!old_text) old_text = "";
    if (!line) line = "";
    const size_t limit = log_text_limit;
    size_t old_length = strnlen(old_text, limit);
    size_t line_length = std::strlen(line);
    if (line_length > limit - 2) line_length = limit - 2;
    const size_t new_length = line_length + 2; // with "\r\n"

    // The oldest lines go first: start at the first line that leaves room for the new one.
    const char *keep = old_text;
    if (old_length + new_length > limit) {
        const size_t must_drop = old_length + new_length - limit;
        keep = old_text + must_drop;
        for (const char *c = old_text; c < old_text + old_length; ++c) {
            if (*c == '\n' && size_t(c + 1 - old_text) >= must_drop) {
                keep = c + 1;
                break;
            }
        }
        old_length -= size_t(keep - old_text);
    }
    std::memmove(out, keep, old_length);
    std::memcpy(out + old_length, line, line_length);
    std::memcpy(out + old_length + line_length, "\r\n", 3);
}
