// Paths built from a folder and a name, to their exact length or within a caller's buffer, so
// no folder or file name is ever cut short or runs past the end of a buffer.
#pragma once

#include <cstddef>

// folder + separator + name in a new[] string of exactly that length.
char *join_path(const char *folder, char separator, const char *name);

// The first length bytes of text (a path or a part of one) in a new[] string, or the whole text.
char *copy_path(const char *text, size_t length);
char *copy_path(const char *text);
