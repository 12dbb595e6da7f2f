// The program's folder: from the path it was started by, else from PATH. Packs, config.txt and
// highscore.txt live there.
#include "platform/linux/program_folder.h"

#include "core/path_text.h"
#include "platform/linux/directory_scan.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

// True when path is folder + "/" + base exactly and names an executable file.
static bool is_program_file(const char *path, const char *folder, size_t folder_length, const char *base) {
    if (strncmp(path, folder, folder_length) != 0 || path[folder_length] != '/') return false;
    if (strcmp(path + folder_length + 1, base) != 0) return false;
    return access(path, X_OK) == 0;
}

static bool folder_holds_program(const char *folder, const char *base) {
    char **files = nullptr;
    scan_directory(folder, nullptr, files, 0);
    const size_t folder_length = strlen(folder);
    bool found = false;
    for (int i = 0; files[i] && !found; ++i) found = is_program_file(files[i], folder, folder_length, base);
    free_path_list(files);
    return found;
}

char *find_program_folder_in(const char *name, const char *path_variable) {
    if (!name || !name[0]) return nullptr;
    const size_t length = strlen(name);
    for (size_t i = length - 1; i >= 1; --i)
        if (name[i] == '/') return copy_path(name, i);

    // Started by a bare name (or one whose only "/" leads it): look for it on PATH.
    const char *base = name[0] == '/' ? name + 1 : name;
    if (!base[0] || !path_variable) return nullptr;
    const char *entry = path_variable;
    for (;;) {
        const char *end = strchr(entry, ':');
        const size_t entry_length = end ? size_t(end - entry) : strlen(entry);
        if (entry_length == 0) return nullptr; // an empty entry ends the search
        char *folder = copy_path(entry, entry_length);
        if (folder_holds_program(folder, base)) return folder;
        delete[] folder;
        if (!end) return nullptr;
        entry = end + 1;
    }
}

char *find_program_folder(const char *name) {
    return find_program_folder_in(name, getenv("PATH"));
}

int build_folder_path(char *out, size_t size, const char *folder, const char *file_name) {
    if (size == 0) return 0;
    out[0] = 0;
    if (!folder) return 0;
    const int written = snprintf(out, size, "%s/%s", folder, file_name);
    if (written < 0 || size_t(written) >= size) {
        out[0] = 0;
        return 0;
    }
    return 1;
}
