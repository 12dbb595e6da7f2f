#include "core/error_text.h"

#include "core/escaped_text.h"

#include <cstdarg>
#include <cstring>

namespace {

// Makes *error one text of its old bytes and room for length more (and the terminator); returns
// where the new bytes go. The text is sized to fit the message, however long the word it quotes.
char *grow_error(char **error, size_t length) {
    const size_t old_length = *error ? std::strlen(*error) : 0;
    char *text = new char[old_length + length + 1];
    if (old_length) std::memcpy(text, *error, old_length);
    text[old_length] = 0;
    delete[] * error;
    *error = text;
    return text + old_length;
}

} // namespace

int append_error(char **error, const char *format, ...) {
    va_list args;
    va_start(args, format);
    va_list measure;
    va_copy(measure, args);
    const int message_length = format_escaped_v(nullptr, 0, format, measure);
    va_end(measure);
    if (message_length >= 0) {
        char *tail = grow_error(error, size_t(message_length));
        format_escaped_v(tail, size_t(message_length) + 1, format, args);
    }
    va_end(args);
    return 0;
}

int append_error_text(char **error, const char *text) {
    if (!text) return 0;
    const size_t length = std::strlen(text);
    std::memcpy(grow_error(error, length), text, length + 1);
    return 0;
}

void free_error(char **error) {
    delete[] * error;
    *error = nullptr;
}
