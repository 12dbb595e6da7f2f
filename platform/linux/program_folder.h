// Where the program file lies, and the bounded paths built from that folder.
#pragma once

#include <cstddef>

// The folder that holds the program started as name (argv[0]), as a new[] string, or null.
// A name with a "/" after its first character gives the text before its last "/"; otherwise the
// folders of PATH are searched for an executable regular file whose last path component is the
// program's name.
char *find_program_folder(const char *name);

// The same, searching the given PATH text (null: no PATH).
char *find_program_folder_in(const char *name, const char *path_variable);

// out = folder + "/" + file_name. Returns 1, or 0 with out empty when there is no folder or the
// path does not fit in size bytes (terminator included).
int build_folder_path(char *out, size_t size, const char *folder, const char *file_name);
