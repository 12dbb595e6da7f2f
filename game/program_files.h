// What both entry points do alike with the program's folder: the paths of its files built once
// at start-up, config.txt read with its message, base.pak and the game packs opened, and
// highscore.txt and config.txt written back at the end.
#pragma once

#include <cstddef>

struct game;

constexpr size_t program_file_path_size = 2048; // config.txt, highscore.txt
constexpr size_t base_pack_path_size = 1024;

struct program_paths {
    char config[program_file_path_size] = {};
    char high_scores[program_file_path_size] = {};
    char base_pack[base_pack_path_size] = {};
};

// folder + "/" + the file's name for config.txt and highscore.txt, folder + base_separator +
// "base.pak" for the base pack. 1; 0 with every path empty when there is no folder or one of the
// paths does not fit its buffer (such a folder counts as none).
int build_program_paths(program_paths &paths, const char *folder, char base_separator);

// Reads config.txt into the options. A reading that stops early is used as far as it went; the
// line that says where goes to standard error.
void read_config_file(game &g, const char *path);

// A platform's folder listing (scan_directory).
typedef void folder_scan(const char *folder, const char *extension, char **&list, int recursive);

// Reads base.pak's descriptor, lists the folder's other .pak files and keeps the game packs whose
// description names this game. 1 when that left at least one; else 0 with the error text. With
// no folder the base-pack message names "(no program folder)" + separator + "base.pak".
int open_game_packs(game &g, const char *folder, const char *base_pack_path, char separator,
                    folder_scan *scan, char **error);

// Drops the first entry of a folder listing whose file name (the text after the folder and the
// one separator that follows it) is exactly "base.pak": the last entry takes its place.
void remove_base_pack(char **list, const char *folder);

// Writes highscore.txt, then config.txt; each one that cannot be saved keeps its old bytes and
// gives one line on standard error. 1 when both were saved.
int save_program_files(game &g, const program_paths &paths);
