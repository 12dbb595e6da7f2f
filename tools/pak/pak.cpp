// pak: builds, lists and extracts the game's .pak archives.
//
//   pak create OUT.pak [--seed N] NAME=FILE ... | DIR ...
//   pak list PACK
//   pak extract PACK NAME
//
// Reading goes through the engine's own packfile, so what `list` and `extract` accept is what
// the game accepts. `extract` writes the member's data to standard output and nowhere else: no
// member name ever becomes a path. A name from an archive may hold any bytes, so the listing and
// the messages show its control bytes escaped (core/escaped_text.h). Every failure prints one
// line on standard error and exits with status 1.
#include "core/escaped_text.h"
#include "tools/source_number/source_text.h"
#include "core/packfile.h"
#include "tools/pak/converters.h"
#include "tools/pak/pack_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <random>
#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>

static int usage() {
    fprintf(stderr, "usage: pak create OUT.pak [--seed N] NAME=FILE ... | DIR ...\n"
                    "       pak list PACK\n"
                    "       pak extract PACK NAME   (the member's data to standard output only)\n");
    return 2;
}

static int fail(const std::string &message) {
    print_tool_error("pak", message);
    return 1;
}

// The size of a member's source file, from its status: a regular file only (a FIFO would hang
// the read, a device feed it without end). A file a converter reads is left to the converter
// when it can not be found, so that its message names why.
static bool source_size(const std::string &path, bool converted, uint64_t &size, std::string &error) {
    size = 0;
    struct stat info;
    if (stat(path.c_str(), &info) != 0)
        return converted || (error = "can not read " + path + ": " + strerror(errno), false);
    if (!S_ISREG(info.st_mode)) return error = path + ": is not a regular file", false;
    size = uint64_t(info.st_size);
    if (!converted && size > pack_max_member_data)
        return error = path + " is too large for a pack member (" + std::to_string(size) +
                       " bytes; a member holds at most " + std::to_string(pack_max_member_data) + ")",
               false;
    return true;
}

// A file's bytes into the archive out as they are read, a piece at a time.
static bool copy_file(const std::string &path, pack_file_writer &writer, const std::string &out,
                      std::string &error) {
    FILE *file = fopen(path.c_str(), "rb");
    if (!file) return error = "can not read " + path + ": " + strerror(errno), false;
    static unsigned char chunk[65536];
    uint64_t total = 0;
    bool ok = true;
    size_t got;
    while (ok && (got = fread(chunk, 1, sizeof chunk, file)) > 0) {
        total += got;
        // The file may have grown since its size was taken.
        if (total > pack_max_member_data) {
            fclose(file);
            return error = path + " is too large for a pack member", false;
        }
        ok = writer.write(chunk, got, error) || (error = out + ": " + error, false);
    }
    const bool failed = ferror(file) != 0;
    fclose(file);
    if (!ok) return false;
    if (failed) return error = "can not read " + path, false;
    return true;
}

static bool is_directory(const std::string &path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// What a folder scan leaves out: the folders already entered (a link back up would loop for
// ever) and the archive being written, when it lies inside the folder from an earlier build.
struct scan_state {
    std::set<std::pair<dev_t, ino_t>> folders;
    bool has_output = false;
    std::pair<dev_t, ino_t> output;
};

// Every regular file under dir, named by its path relative to the folder, sorted so that the
// same folder always gives the same archive.
static bool scan_folder(const std::string &dir, const std::string &prefix, scan_state &state,
                        std::vector<std::pair<std::string, std::string>> &files, std::string &error) {
    struct stat self;
    if (stat(dir.c_str(), &self) != 0)
        return error = "can not read folder " + dir + ": " + strerror(errno), false;
    if (!state.folders.insert({self.st_dev, self.st_ino}).second) return true;
    DIR *handle = opendir(dir.c_str());
    if (!handle) return error = "can not read folder " + dir + ": " + strerror(errno), false;
    std::vector<std::string> names;
    while (const dirent *d = readdir(handle))
        if (strcmp(d->d_name, ".") != 0 && strcmp(d->d_name, "..") != 0) names.push_back(d->d_name);
    closedir(handle);
    std::sort(names.begin(), names.end());
    for (const std::string &name : names) {
        const std::string path = dir + "/" + name;
        struct stat info;
        if (stat(path.c_str(), &info) != 0)
            return error = "can not read " + path + ": " + strerror(errno), false;
        if (S_ISDIR(info.st_mode)) {
            if (!scan_folder(path, prefix + name + "/", state, files, error)) return false;
        } else if (S_ISREG(info.st_mode)) {
            if (state.has_output && state.output == std::make_pair(info.st_dev, info.st_ino)) continue;
            files.emplace_back(prefix + name, path);
        }
    }
    return true;
}

// A decimal number: digits only, so "08" is 8 and "010" is 10, never octal or hexadecimal.
static bool parse_seed(const char *text, uint64_t &seed) {
    if (!*text) return false;
    uint64_t value = 0;
    for (const char *c = text; *c; ++c) {
        if (*c < '0' || *c > '9') return false;
        const uint64_t digit = uint64_t(*c - '0');
        if (value > (UINT64_MAX - digit) / 10) return false;
        value = value * 10 + digit;
    }
    seed = value;
    return true;
}

// A member name with a control character (a tab or a line feed among them) would make the
// listing, one name and a tab before the size on each line, ambiguous.
static bool name_is_printable(const std::string &name) {
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F) return false;
    return true;
}

static int create(int argc, char **argv) {
    if (argc < 1) return usage();
    const std::string out = argv[0];
    bool seeded = false;
    uint64_t seed = 0;
    std::vector<std::pair<std::string, std::string>> files; // member name, source path
    std::string error;
    scan_state scan;
    struct stat existing;
    if (stat(out.c_str(), &existing) == 0) {
        scan.has_output = true;
        scan.output = {existing.st_dev, existing.st_ino};
    }
    for (int k = 1; k < argc; ++k) {
        const std::string arg = argv[k];
        if (arg == "--seed") {
            if (k + 1 >= argc || !parse_seed(argv[k + 1], seed)) return fail("--seed needs a decimal number");
            seeded = true;
            ++k;
            continue;
        }
        const size_t equals = arg.find('=');
        if (equals != std::string::npos) {
            if (equals == 0) return fail("empty member name in \"" + arg + "\"");
            files.emplace_back(arg.substr(0, equals), arg.substr(equals + 1));
        } else if (is_directory(arg)) {
            if (!scan_folder(arg, "", scan, files, error)) return fail(error);
        } else {
            return fail("\"" + arg + "\" is neither NAME=FILE nor a folder");
        }
    }
    if (!seeded) {
        std::random_device device;
        seed = (uint64_t(device()) << 32) ^ device();
    }

    for (const auto &file : files)
        if (!name_is_printable(file.first))
            return fail(file.second + ": the member name holds a control character");

    // Every size that is known before anything is read: a source that is no regular file, a
    // member or an archive past its limit is refused before the archive is begun. A converted
    // member's size is known once it is converted.
    std::vector<std::string> names;
    uint64_t known_bytes = 0;
    for (const auto &file : files) {
        names.push_back(file.first);
        uint64_t size = 0;
        if (!source_size(file.second, find_member_converter(file.second.c_str()) != nullptr, size, error))
            return fail(error);
        known_bytes += pack_seed_header_size + size;
    }
    known_bytes += pack_directory_bytes(names);
    if (known_bytes > pack_max_archive_size)
        return fail(out + ": its members come to " + std::to_string(known_bytes) +
                    " bytes; an archive holds at most " + std::to_string(pack_max_archive_size));

    // The members are written as they are read or converted: one converted member at most is
    // held in memory, a plain file a piece at a time.
    pack_file_writer writer;
    if (!writer.begin(out, names, seed, error)) return fail(out + ": " + error);
    for (const auto &file : files) {
        if (!writer.begin_member(nullptr, error)) return fail(out + ": " + error);
        if (const member_converter *converter = find_member_converter(file.second.c_str())) {
            std::vector<unsigned char> data;
            if (!converter->convert(file.second.c_str(), data, error))
                return fail(file.second + ": " + error);
            if (!writer.write(data.data(), data.size(), error)) return fail(out + ": " + error);
        } else if (!copy_file(file.second, writer, out, error)) {
            return fail(error);
        }
    }
    if (!writer.finish(error)) return fail(out + ": " + error);
    return 0;
}

// Opens an archive through the engine's reader, with a message that says why it failed.
static bool open_pack(packfile &pack, const char *path) {
    FILE *probe = fopen(path, "rb");
    if (!probe) {
        fail(std::string("can not open ") + path + ": " + strerror(errno));
        return false;
    }
    fclose(probe);
    if (!pack.open(path)) {
        fail(std::string(path) + ": not a pack archive, or its directory is damaged");
        return false;
    }
    return true;
}

// 1 when the archive has an entry of that name, whether or not it can open.
static int has_entry(const packfile &pack, const char *name) {
    for (int k = 0; k < pack.entry_count(); ++k)
        if (strcmp(pack.entry(k)->name, name) == 0) return 1;
    return 0;
}

static std::string damaged_member(const char *path, const char *name) {
    return std::string(path) + ": member \"" + name +
           "\" is damaged (shorter than its header or past the end of the archive)";
}

static int list(const char *path) {
    packfile pack;
    if (!open_pack(pack, path)) return 1;
    // A member that cannot open (the archive opens without it) makes the listing fail.
    for (int k = 0; k < pack.entry_count(); ++k)
        if (pack.member_size(pack.entry(k)->name) < 0) return fail(damaged_member(path, pack.entry(k)->name));
    for (int k = 0; k < pack.entry_count(); ++k) {
        const pack_entry *e = pack.entry(k);
        if (print_escaped(stdout, "%s\t%lu\n", e->name, (unsigned long)(e->size - pack_seed_header_size)) < 0)
            return fail("can not write the listing");
    }
    return fflush(stdout) == 0 ? 0 : fail("can not write the listing");
}

static int extract(const char *path, const char *name) {
    packfile pack;
    if (!open_pack(pack, path)) return 1;
    const int slot = pack.open_member(name);
    if (slot < 0 && has_entry(pack, name)) return fail(damaged_member(path, name));
    if (slot < 0) return fail(std::string(path) + ": no member named \"" + name + "\"");
    static unsigned char chunk[65536];
    while (!pack.eof(slot)) {
        const int before = pack.tell(slot);
        pack.read(chunk, int(sizeof chunk), slot);
        const size_t got = size_t(pack.tell(slot) - before);
        if (got == 0) break;
        if (fwrite(chunk, 1, got, stdout) != got) return fail("can not write the member");
    }
    pack.close_member(slot);
    return fflush(stdout) == 0 ? 0 : fail("can not write the member");
}

int main(int argc, char **argv) {
    if (argc < 2) return usage();
    const std::string command = argv[1];
    if (command == "create") return create(argc - 2, argv + 2);
    if (command == "list" && argc == 3) return list(argv[2]);
    if (command == "extract" && argc == 4) return extract(argv[2], argv[3]);
    return usage();
}
