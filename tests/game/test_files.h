// Temporary files for the game's unit tests: a fresh folder per test program run.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

// The folder and everything in it are removed when the test program ends.
struct temp_folder_owner {
    std::string path;
    ~temp_folder_owner() {
        // An empty path means no folder was made here, so the shared /tmp that temp_folder() falls
        // back to is never walked and deleted.
        if (path.empty()) return;
        // FTW_DEPTH hands over a folder's contents before the folder itself, which remove() can
        // only delete once empty. FTW_PHYS keeps the walk from following symbolic links out of the
        // folder.
        nftw(
            path.c_str(),
            [](const char *name, const struct stat *, int, struct FTW *) { return std::remove(name); }, 16,
            FTW_DEPTH | FTW_PHYS);
    }
};

inline std::string temp_folder() {
    static temp_folder_owner folder;
    if (folder.path.empty()) {
        // mkdtemp writes the chosen name over the six X's, so this must be a writable array.
        char pattern[] = "/tmp/quvane-game-test-XXXXXX";
        const char *made = mkdtemp(pattern);
        folder.path = made ? made : "";
    }
    return folder.path.empty() ? std::string("/tmp") : folder.path;
}

inline std::string temp_path(const std::string &name) {
    return temp_folder() + "/" + name;
}

inline void write_file(const std::string &path, const std::string &bytes) {
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// Gives an empty string for a file that cannot be opened, the same as for an empty file.
inline std::string read_file(const std::string &path) {
    std::string bytes;
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) return bytes;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
    std::fclose(f);
    return bytes;
}
