// Files for the tests and benchmarks: reading and writing whole files, a fresh temporary folder
// per program run, and the real tracker modules of the bomberclone-data and freedroid-data
// packages.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <dirent.h>
#include <ftw.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Removes the folder and everything in it; symbolic links are removed, not followed.
inline void remove_folder_tree(const std::string &path) {
    nftw(
        path.c_str(),
        [](const char *name, const struct stat *, int, struct FTW *) { return std::remove(name); }, 16,
        FTW_DEPTH | FTW_PHYS);
}

// The folder and everything in it are removed when the program ends.
struct temp_folder_owner {
    std::string path;
    ~temp_folder_owner() {
        if (!path.empty()) remove_folder_tree(path);
    }
};

// A fresh folder /tmp/<prefix>-XXXXXX of one test's own, removed with all it holds when the
// object goes. path is empty when the folder could not be made.
struct scratch_folder {
    std::string path;
    explicit scratch_folder(const std::string &prefix) {
        std::string pattern = "/tmp/" + prefix + "-XXXXXX";
        if (mkdtemp(&pattern[0])) path = pattern;
    }
    ~scratch_folder() {
        if (!path.empty()) remove_folder_tree(path);
    }
    scratch_folder(const scratch_folder &) = delete;
    scratch_folder &operator=(const scratch_folder &) = delete;
};

// One folder per program run, made on first use; "/tmp" when it cannot be made.
inline std::string temp_folder() {
    static temp_folder_owner folder;
    if (folder.path.empty()) {
        char pattern[] = "/tmp/quvane-game-test-XXXXXX";
        const char *made = mkdtemp(pattern);
        folder.path = made ? made : "";
    }
    return folder.path.empty() ? std::string("/tmp") : folder.path;
}

inline std::string temp_path(const std::string &name) {
    return temp_folder() + "/" + name;
}

inline bool file_exists(const std::string &path) {
    struct stat s;
    return stat(path.c_str(), &s) == 0;
}

inline void write_file(const std::string &path, const std::string &bytes) {
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// The whole file; empty when it cannot be opened.
inline std::string read_file(const std::string &path) {
    std::string bytes;
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) return bytes;
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
    std::fclose(f);
    return bytes;
}

inline std::vector<uint8_t> read_file_bytes(const std::string &path) {
    const std::string bytes = read_file(path);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// A shell command's exit status (-1 when it did not exit) and what it wrote, kept in `folder`.
// The names in a folder, sorted, one a line, those beginning with '.' too ("" when it can not be
// read).
inline std::string folder_listing(const std::string &folder) {
    std::vector<std::string> names;
    if (DIR *d = opendir(folder.c_str())) {
        while (dirent *e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    std::string text;
    for (const std::string &n : names) text += n + "\n";
    return text;
}

// The names in folder that begin with a file's name and a dot, as the temporaries of its saves
// do, sorted, one a line ("" when there are none).
inline std::string temporaries_beside(const std::string &folder, const std::string &file_name) {
    std::string found;
    const std::string listing = folder_listing(folder), stem = file_name + ".";
    for (size_t at = 0, end; (end = listing.find('\n', at)) != std::string::npos; at = end + 1)
        if (listing.compare(at, stem.size(), stem) == 0) found += listing.substr(at, end + 1 - at);
    return found;
}

struct shell_result {
    int status;
    std::string out, err;
};

inline shell_result run_shell(const std::string &command, const std::string &folder) {
    const std::string out = folder + "/stdout", err = folder + "/stderr";
    const int raw = std::system((command + " >" + out + " 2>" + err).c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_file(out), read_file(err)};
}

#if defined(__SANITIZE_ADDRESS__)
#define QUVANE_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUVANE_TEST_ASAN 1
#endif
#endif

// The command with its memory and time bounded, so that a tool that runs away fails its case
// instead of taking the machine: its address space to megabytes, or in the sanitizer build, which
// reserves address space of its own, its largest single allocation to half as many; killed after
// seconds.
inline shell_result run_bounded(const std::string &command, const std::string &folder, int megabytes = 2048,
                                int seconds = 120) {
#ifdef QUVANE_TEST_ASAN
    const std::string bound = "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}max_allocation_size_mb=" +
                              std::to_string(megabytes / 2) + " timeout -s KILL " + std::to_string(seconds) +
                              " ";
#else
    const std::string bound = "ulimit -v " + std::to_string(megabytes * 1024) + "; timeout -s KILL " +
                              std::to_string(seconds) + " ";
#endif
    return run_shell(bound + command, folder);
}

// The words that run a command as a user without root (nobody) when the tests run as root, where
// a file's mode bits would otherwise never keep it from being read; empty for any other user.
// The folders the command reads must then be open to every user.
inline std::string as_user_without_root() {
    return geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
}

// Where Debian's bomberclone-data keeps its music (installed by scripts/setup-debian.sh).
constexpr const char *real_module_folder = "/usr/share/games/bomberclone/music";

// Appends the paths of the files in `folder` whose names end in `extension`, in the folder's
// own order; nothing when the folder is missing.
inline void append_files_ending(std::vector<std::string> &out, const char *folder,
                                const std::string &extension) {
    if (DIR *d = opendir(folder)) {
        while (dirent *e = readdir(d)) {
            const std::string name = e->d_name;
            if (name.size() > extension.size() &&
                name.compare(name.size() - extension.size(), extension.size(), extension) == 0)
                out.push_back(std::string(folder) + "/" + name);
        }
        closedir(d);
    }
}

// The paths of the package's XM modules, in the folder's own order; empty without the package.
inline std::vector<std::string> real_tracker_modules() {
    std::vector<std::string> out;
    append_files_ending(out, real_module_folder, ".xm");
    return out;
}

// Where Debian's freedroid-data keeps its MOD music (installed by scripts/setup-debian.sh).
constexpr const char *real_mod_folder = "/usr/share/games/freedroid/sound";

// The paths of the MOD modules of both packages, sorted; empty without them.
inline std::vector<std::string> real_mod_modules() {
    std::vector<std::string> out;
    append_files_ending(out, real_mod_folder, ".mod");
    append_files_ending(out, real_module_folder, ".mod");
    std::sort(out.begin(), out.end());
    return out;
}
