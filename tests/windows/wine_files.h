// Files for the Windows tests: a fresh folder per test under the Wine prefix's temporary folder,
// and whole-file reads and writes.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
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
