// Writes .pak archives with the engine's own directory writer and member scrambler.
#include "tools/pak/pack_writer.h"

#include "core/packfile.h"
#include "core/scramble.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

std::vector<unsigned char> pack_bytes(const std::string &text) {
    return std::vector<unsigned char>(text.begin(), text.end());
}

static uint64_t splitmix64(uint64_t &state) {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

void derive_pack_seeds(uint64_t seed, uint64_t index, uint32_t out[5]) {
    uint64_t state = seed ^ (index * 0xD1B54A32D192ED03ull);
    for (int k = 0; k < 5; ++k) out[k] = uint32_t(splitmix64(state) >> 32);
}

static void put_u32(std::vector<unsigned char> &out, uint32_t value) {
    for (int k = 0; k < 4; ++k) out.push_back(uint8_t(value >> (8 * k)));
}

bool build_pack(const std::vector<pack_member> &members, uint64_t seed, std::vector<unsigned char> &out,
                std::string &error) {
    out.clear();
    if (members.size() > 0x7FFFFFFFull) return error = "too many members", false;

    // Sizes first: the directory's length fixes every member's offset.
    std::set<std::string> names;
    uint64_t directory_bytes = 4;
    uint64_t data_bytes = 0;
    for (const pack_member &m : members) {
        if (m.name.empty()) return error = "a member name is empty", false;
        if (m.name.find('\0') != std::string::npos) return error = "member name holds a NUL byte", false;
        if (!names.insert(m.name).second) return error = "member name \"" + m.name + "\" given twice", false;
        if (m.data.size() > pack_max_member_data)
            return error = "member \"" + m.name + "\" is too large for a pack", false;
        directory_bytes += 12 + m.name.size();
        data_bytes += pack_seed_header_size + m.data.size();
    }
    if (directory_bytes + data_bytes > pack_max_archive_size) return error = "archive too large", false;

    // The directory through the engine's own entry writer.
    char *memory = nullptr;
    size_t memory_size = 0;
    FILE *stream = open_memstream(&memory, &memory_size);
    if (!stream) return error = "out of memory", false;
    bool ok = true;
    unsigned char count_bytes[4] = {uint8_t(members.size()), uint8_t(members.size() >> 8),
                                    uint8_t(members.size() >> 16), uint8_t(members.size() >> 24)};
    ok = fwrite(count_bytes, 1, 4, stream) == 4;
    uint64_t offset = directory_bytes;
    for (size_t k = 0; ok && k < members.size(); ++k) {
        pack_entry entry;
        entry.name = const_cast<char *>(members[k].name.c_str()); // write only reads it
        entry.offset = uint32_t(offset);
        entry.size = uint32_t(pack_seed_header_size + members[k].data.size());
        ok = entry.write(stream) == 1;
        entry.name = nullptr;
        offset += entry.size;
    }
    ok = fclose(stream) == 0 && ok;
    if (ok && memory_size != directory_bytes) ok = false;
    if (ok) out.assign(memory, memory + memory_size);
    free(memory);
    if (!ok) return error = "could not write the directory", false;

    out.reserve(size_t(directory_bytes + data_bytes));
    for (size_t k = 0; k < members.size(); ++k) {
        const pack_member &m = members[k];
        uint32_t seeds[5];
        if (m.own_seeds)
            memcpy(seeds, m.seeds, sizeof seeds);
        else
            derive_pack_seeds(seed, k, seeds);
        for (uint32_t s : seeds) put_u32(out, s);
        const size_t start = out.size();
        out.insert(out.end(), m.data.begin(), m.data.end());
        random_bank bank(seeds);
        bank.xor_bytes(out.data() + start, m.data.size()); // scrambling is the same XOR
    }
    return true;
}

bool write_pack(const std::string &path, const std::vector<pack_member> &members, uint64_t seed,
                std::string &error) {
    std::vector<unsigned char> bytes;
    if (!build_pack(members, seed, bytes, error)) return false;
    // The temporary file is new, made for this write alone beside the archive (a file or a link
    // already there under some fixed name is never written through), with the mode of the
    // archive it replaces, or a new file's mode.
    std::string temporary = path + ".XXXXXX";
    const int descriptor = mkstemp(&temporary[0]);
    if (descriptor < 0) return error = "can not create a file beside " + path + ": " + strerror(errno), false;
    struct stat existing;
    mode_t mode;
    if (lstat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
        mode = existing.st_mode & 07777;
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    FILE *file = fchmod(descriptor, mode) == 0 ? fdopen(descriptor, "wb") : nullptr;
    if (!file) {
        error = "can not write " + temporary + ": " + strerror(errno);
        close(descriptor);
        remove(temporary.c_str());
        return false;
    }
    bool ok = bytes.empty() || fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    ok = fclose(file) == 0 && ok;
    if (!ok) {
        remove(temporary.c_str());
        return error = "can not write " + temporary, false;
    }
    if (rename(temporary.c_str(), path.c_str()) != 0) {
        error = "can not create " + path + ": " + strerror(errno);
        remove(temporary.c_str());
        return false;
    }
    return true;
}
