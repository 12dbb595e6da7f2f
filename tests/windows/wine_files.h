// Files for the Windows tests: a fresh folder per test under the Wine prefix's temporary folder,
// whole-file reads and writes, and the names in a folder.
#pragma once

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>
#include <windows.h>

// A fresh folder <temp>\<prefix>-N of one test's own, removed with all it holds when the object
// goes. path is empty when the folder could not be made.
struct wine_scratch_folder {
    std::string path;
    explicit wine_scratch_folder(const std::string &prefix) {
        char temp[MAX_PATH];
        const DWORD length = GetTempPathA(sizeof temp, temp);
        if (length == 0 || length >= sizeof temp) return;
        std::string base(temp, length);
        if (base.back() == '\\') base.pop_back();
        for (unsigned n = GetCurrentProcessId() * 1000u + GetTickCount() % 1000u;; ++n) {
            const std::string candidate = base + "\\" + prefix + "-" + std::to_string(n);
            if (CreateDirectoryA(candidate.c_str(), nullptr)) {
                path = candidate;
                return;
            }
            if (GetLastError() != ERROR_ALREADY_EXISTS) return;
        }
    }
    ~wine_scratch_folder() {
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
    wine_scratch_folder(const wine_scratch_folder &) = delete;
    wine_scratch_folder &operator=(const wine_scratch_folder &) = delete;
};

inline void write_whole_file(const std::string &path, const std::string &bytes) {
    if (FILE *f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
}

// The whole file; empty when it cannot be opened.
inline std::string read_whole_file(const std::string &path) {
    std::string bytes;
    if (FILE *f = std::fopen(path.c_str(), "rb")) {
        char buffer[65536];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
        std::fclose(f);
    }
    return bytes;
}

inline bool path_exists(const std::string &path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The names in folder that begin with a file's name and a dot, as the temporaries of its saves
// do, sorted, one a line ("" when there are none).
inline std::string temporaries_beside(const std::string &folder, const std::string &file_name) {
    std::vector<std::string> names;
    std::error_code failed;
    for (const auto &entry : std::filesystem::directory_iterator(folder, failed)) {
        const std::string name = entry.path().filename().string();
        if (name.compare(0, file_name.size() + 1, file_name + ".") == 0) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    std::string text;
    for (const std::string &name : names) text += name + "\n";
    return text;
}
