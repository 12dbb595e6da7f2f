/*
 * Ties the program's folder to the game's start and end. The paths are built first, and the
 * reading, opening and saving steps work from them. Opening loads the base pack before it scans
 * for game packs, and takes base.pak out of the listing so that it is not offered as a game.
 * Reading and saving print their own messages, while opening hands its text to the caller.
 */
#include "game/program_files.h"

#include "core/error_text.h"
#include "core/ptrlist.h"
#include "game/game.h"

#include <cstdio>
#include <cstring>

namespace {

const char game_id[] = "QUVANE";
const char no_folder_text[] = "(no program folder)";

int build_path(char *out, size_t size, const char *folder, char separator, const char *name) {
    const int written = snprintf(out, size, "%s%c%s", folder, separator, name);
    // snprintf returns the length it needed, so a result of size or more means the path was cut;
    // it is then emptied rather than used.
    if (written < 0 || size_t(written) >= size) {
        out[0] = 0;
        return 0;
    }
    return 1;
}

} // namespace

int build_program_paths(program_paths &paths, const char *folder, char base_separator) {
    paths = program_paths();
    if (folder && build_path(paths.config, sizeof paths.config, folder, '/', "config.txt") &&
        build_path(paths.high_scores, sizeof paths.high_scores, folder, '/', "highscore.txt") &&
        build_path(paths.base_pack, sizeof paths.base_pack, folder, base_separator, "base.pak"))
        return 1;
    paths = program_paths();
    return 0;
}

void read_config_file(game &g, const char *path) {
    char *error = nullptr;
    g.options.load_config(path, &g.scale, &error);
    if (error) fputs(error, stderr);
    free_error(&error);
}

void remove_base_pack(char **list, const char *folder) {
    if (!list || !folder) return;
    const size_t folder_length = strlen(folder);
    const int length = ptrlist_length(list);
    for (int i = 0; i < length; ++i) {
        const char *path = list[i];
        if (strncmp(path, folder, folder_length) == 0 && path[folder_length] != 0 &&
            strcmp(path + folder_length + 1, "base.pak") == 0) {
            delete[] list[i];
            // If the match is itself the last entry, this copies it onto itself and the next line
            // clears it.
            list[i] = list[length - 1];
            list[length - 1] = nullptr;
            return;
        }
    }
}

int open_game_packs(game &g, const char *folder, const char *base_pack_path, char separator,
                    folder_scan *scan, char **error) {
    if (!folder) {
        char shown[64];
        snprintf(shown, sizeof shown, "%s%cbase.pak", no_folder_text, separator);
        return append_error(error, "Can not open basic packfile %s\n", shown);
    }
    // Text in error counts as failure even when the load reports success, so the caller must start
    // with an empty message.
    if (!g.pack_set.load_base_pack(g, base_pack_path, error) || (*error && (*error)[0])) return 0;
    char **list = nullptr;
    scan(folder, "pak", list, 0);
    remove_base_pack(list, folder);
    const int found = g.pack_set.scan_packs(list, game_id, error);
    free_path_list(list);
    return found;
}

int save_program_files(game &g, const program_paths &paths) {
    char *error = nullptr;
    const int scores_saved = g.high_scores.write(paths.high_scores, &error);
    const int config_saved = g.options.save_config(paths.config, &error);
    if (error) fputs(error, stderr);
    free_error(&error);
    return scores_saved && config_saved;
}
