// Lists the files of a folder as full paths ("folder\name") in a null-terminated list.
#pragma once

#include "core/ptrlist.h" // free_path_list

// Appends every file of folder whose name does not begin with "." and ends with "." + extension
// (case-sensitive, whatever the file system does; any name when extension is null) to list,
// creating the list when it is null. With recursive set, the subfolders are scanned too, and
// below the first level every file is listed whatever its extension. An empty folder path, or
// a folder that cannot be searched, adds nothing. The caller owns the list and every path (new[]).
void scan_directory(const char *folder, const char *extension, char **&list, int recursive);
