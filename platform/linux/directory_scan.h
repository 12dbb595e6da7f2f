// Lists the regular files of a folder as full paths ("folder/name") in a null-terminated list.
#pragma once

#include "core/ptrlist.h" // free_path_list

// Appends every regular file of folder whose name does not begin with "." and ends with
// "." + extension (any name when extension is null) to list, creating the list when it is null.
// Symbolic links are followed. With recursive set, the subfolders are scanned too, and below the
// first level every file is listed whatever its extension. A folder that cannot be read adds
// nothing. The caller owns the list and every path (new[]).
void scan_directory(const char *folder, const char *extension, char **&list, int recursive);

// The same, with the entries of each folder in alphabetical order.
void scan_directory_sorted(const char *folder, const char *extension, char **&list, int recursive);
