// Folder listing for the pack scan, through the system's file search. Paths are built to their
// exact length, so no folder or entry name is ever cut or overruns a buffer; a search pattern
// longer than the system takes simply finds nothing.
#include "platform/windows/directory_scan.h"

#include "core/path_text.h"

#include <windows.h>

void scan_directory(const char *folder, const char *extension, char **&list, int recursive) {
    if (!list) ptrlist_append_index(list); // creates the empty list, stores nothing
    if (!folder || !folder[0]) return;
    char *pattern = join_path(folder, '\\', "*");
    WIN32_FIND_DATAA entry;
    const HANDLE search = FindFirstFileA(pattern, &entry);
    delete[] pattern;
    if (search == INVALID_HANDLE_VALUE) return;

    char **folders = nullptr;
    ptrlist_append_index(folders); // subfolders, scanned once the search is closed
    do {
        const char *name = entry.cFileName;
        if (name[0] == '.') continue; // also "." and ".."
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            ptrlist_push(folders, join_path(folder, '\\', name));
        else if (has_extension(name, extension))
            ptrlist_push(list, join_path(folder, '\\', name));
    } while (FindNextFileA(search, &entry));
    FindClose(search);

    for (int i = 0; recursive && folders[i]; ++i) scan_directory(folders[i], nullptr, list, recursive);
    free_path_list(folders);
}
