#include "core/error_text.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

int append_error(char **error, const char *format, ...) {
    va_list args;
    va_start(args, format);
    va_list measure;
    va_copy(measure, args);
    const int message_length = vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (message_length < 0) {
        va_end(args);
        return 0;
    }
    // The text is sized to fit the message, however long the word it quotes.
    const size_t old_length = *error ? strlen(*error) : 0;
    char *text = new char[old_length + size_t(message_length) + 1];
    if (old_length) memcpy(text, *error, old_length);
    vsnprintf(text + old_length, size_t(message_length) + 1, format, args);
    va_end(args);
    delete[] * error;
    *error = text;
    return 0;
}

void free_error(char **error) {
    delete[] * error;
    *error = nullptr;
}
