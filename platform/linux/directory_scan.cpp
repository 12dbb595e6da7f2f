// Folder listing for the pack scan and the program-folder search. Paths are built to their exact
// length, so no folder or entry name is ever cut or overruns a buffer.
#include "platform/linux/directory_scan.h"

#include "core/path_text.h"
#include "core/ptrlist.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

// Files go to list, folders to folders; everything else (and every dot name) is dropped.
static void sort_entry(const char *folder, const char *name, const char *extension, char **&list,
                       char **&folders) {
    char *path = join_path(folder, '/', name);
    struct stat status;
    if (stat(path, &status) != 0 || name[0] == '.') {
        delete[] path;
        return;
    }
    if (S_ISREG(status.st_mode) && has_extension(name, extension)) {
        ptrlist_push(list, path);
    } else if (S_ISDIR(status.st_mode)) {
        ptrlist_push(folders, path);
    } else {
        delete[] path;
    }
}

static void scan_subfolders(char **&folders, char **&list, int recursive, bool sorted) {
    for (int i = 0; folders[i]; ++i) {
        if (recursive) {
            if (sorted)
                scan_directory_sorted(folders[i], nullptr, list, recursive);
            else
                scan_directory(folders[i], nullptr, list, recursive);
        }
    }
    free_path_list(folders);
}

void scan_directory(const char *folder, const char *extension, char **&list, int recursive) {
    if (!list) ptrlist_append_index(list); // creates the empty list, stores nothing
    DIR *dir = opendir(folder);
    if (!dir) return;
    char **folders = nullptr;
    ptrlist_append_index(folders);
    while (const dirent *entry = readdir(dir)) sort_entry(folder, entry->d_name, extension, list, folders);
    closedir(dir);
    scan_subfolders(folders, list, recursive, false);
}

void scan_directory_sorted(const char *folder, const char *extension, char **&list, int recursive) {
    if (!list) ptrlist_append_index(list); // creates the empty list, stores nothing
    dirent **entries = nullptr;
    const int count = scandir(folder, &entries, nullptr, alphasort);
    if (count < 0) return;
    char **folders = nullptr;
    ptrlist_append_index(folders);
    for (int i = 0; i < count; ++i) {
        sort_entry(folder, entries[i]->d_name, extension, list, folders);
        free(entries[i]);
    }
    free(entries);
    scan_subfolders(folders, list, recursive, true);
}
