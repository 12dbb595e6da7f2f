/*
 * Each function measures its text first, allocates exactly that plus the terminator, and hands the
 * caller an array to release with delete[].
 */
#include "core/path_text.h"

#include <cstring>

char *join_path(const char *folder, char separator, const char *name) {
    const size_t folder_length = strlen(folder);
    const size_t name_length = strlen(name);
    char *path = new char[folder_length + 1 + name_length + 1];
    memcpy(path, folder, folder_length);
    path[folder_length] = separator;
    // The extra byte is name's own terminator, which also ends the joined path.
    memcpy(path + folder_length + 1, name, name_length + 1);
    return path;
}

char *copy_path(const char *text, size_t length) {
    char *copy = new char[length + 1];
    memcpy(copy, text, length);
    copy[length] = 0;
    return copy;
}

char *copy_path(const char *text) {
    return copy_path(text, strlen(text));
}
