// Writes .pak archives with the engine's own directory writer and member scrambler.
#include "tools/pak/pack_writer.h"

#include "core/packfile.h"
#include "core/scramble.h"
#include "tools/source_number/replacement_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>
#include <unistd.h>

// Lays out an archive as a directory and then the members, each scrambled with its own seed words,
// in two ways that share the name check, the seed derivation and the directory writer. In memory,
// all sizes are summed first and the directory comes out before the data. In a file, the
// directory's place is filled with zeros, members are appended while their sizes are recorded, and
// the directory is written over the zeros at the end. The file way needs begin, then begin_member
// and any writes for each name in order, then finish.
std::vector<unsigned char> pack_bytes(const std::string &text) {
    return std::vector<unsigned char>(text.begin(), text.end());
}

// Steps state by a fixed amount and returns a mixed copy of it; the unsigned arithmetic is meant
// to wrap. Changing a constant changes every archive built from a given seed.
static uint64_t splitmix64(uint64_t &state) {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// The multiplier is odd, so different indexes under one seed start from different states; index 0
// starts from the seed itself. Each word is the upper half of one 64-bit result.
void derive_pack_seeds(uint64_t seed, uint64_t index, uint32_t out[5]) {
    uint64_t state = seed ^ (index * 0xD1B54A32D192ED03ull);
    for (int k = 0; k < 5; ++k) out[k] = uint32_t(splitmix64(state) >> 32);
}

// Low byte first on every host: 0x01020304 is stored as 04 03 02 01.
static void put_u32(std::vector<unsigned char> &out, uint32_t value) {
    for (int k = 0; k < 4; ++k) out.push_back(uint8_t(value >> (8 * k)));
}

// Must agree with what the engine's entry writer puts out, since all offsets are counted from
// here. One member named "a.bin" gives 4 + 12 + 5 = 21.
uint64_t pack_directory_bytes(const std::vector<std::string> &names) {
    uint64_t bytes = 4;
    for (const std::string &name : names) bytes += 12 + name.size();
    return bytes;
}

// Names the reader can find again: not empty, no NUL, each once.
static bool check_names(const std::vector<std::string> &names, std::string &error) {
    if (names.size() > 0x7FFFFFFFull) return error = "too many members", false;
    std::set<std::string> seen;
    for (const std::string &name : names) {
        if (name.empty()) return error = "a member name is empty", false;
        // The directory writer hands names on as C strings, which would end at the NUL.
        if (name.find('\0') != std::string::npos) return error = "member name holds a NUL byte", false;
        if (!seen.insert(name).second) return error = "member name \"" + name + "\" given twice", false;
    }
    return true;
}

static std::string too_large(const std::string &name) {
    return "member \"" + name + "\" is too large for a pack";
}

static std::string archive_too_large() {
    return "archive too large: an archive holds at most " + std::to_string(pack_max_archive_size) + " bytes";
}

// The entry count and the directory, through the engine's own entry writer; sizes include the
// seed headers.
static bool write_directory(FILE *stream, const std::vector<std::string> &names,
                            const std::vector<uint64_t> &sizes) {
    const unsigned char count_bytes[4] = {uint8_t(names.size()), uint8_t(names.size() >> 8),
                                          uint8_t(names.size() >> 16), uint8_t(names.size() >> 24)};
    bool ok = fwrite(count_bytes, 1, 4, stream) == 4;
    // Members lie end to end. With names "a" and "b" the directory takes 30 bytes; if "a" holds 10
    // data bytes, its size is 20 + 10 = 30 and "b" starts at 60.
    uint64_t offset = pack_directory_bytes(names);
    for (size_t k = 0; ok && k < names.size(); ++k) {
        pack_entry entry;
        entry.name = const_cast<char *>(names[k].c_str()); // write only reads it
        // The narrowing to 32 bits loses nothing because callers hold the archive and each member
        // to their limits first.
        entry.offset = uint32_t(offset);
        entry.size = uint32_t(sizes[k]);
        ok = entry.write(stream) == 1;
        // The entry only borrowed the string's memory, so it lets go before it is destroyed.
        entry.name = nullptr;
        offset += sizes[k];
    }
    return ok;
}

// On false, out is empty: it is cleared at once and filled only after the last check has passed.
bool build_pack(const std::vector<pack_member> &members, uint64_t seed, std::vector<unsigned char> &out,
                std::string &error) {
    out.clear();
    std::vector<std::string> names;
    std::vector<uint64_t> sizes;
    for (const pack_member &m : members) names.push_back(m.name);
    if (!check_names(names, error)) return false;

    // Sizes first: the directory's length fixes every member's offset.
    const uint64_t directory_bytes = pack_directory_bytes(names);
    uint64_t data_bytes = 0;
    for (const pack_member &m : members) {
        if (m.data.size() > pack_max_member_data) return error = too_large(m.name), false;
        sizes.push_back(pack_seed_header_size + m.data.size());
        data_bytes += sizes.back();
    }
    if (directory_bytes + data_bytes > pack_max_archive_size) return error = archive_too_large(), false;

    char *memory = nullptr;
    size_t memory_size = 0;
    FILE *stream = open_memstream(&memory, &memory_size);
    if (!stream) return error = "out of memory", false;
    bool ok = write_directory(stream, names, sizes);
    // The stream's buffer and size are final only after fclose, which therefore comes first in the
    // expression and runs even when writing failed.
    ok = fclose(stream) == 0 && ok;
    // A directory of another length would make every offset in it wrong.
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
        // Taken after the seed words, which stay unscrambled; the pointer is formed only after the
        // insert, which may move the buffer.
        const size_t start = out.size();
        out.insert(out.end(), m.data.begin(), m.data.end());
        random_bank bank(seeds);
        bank.xor_bytes(out.data() + start, m.data.size()); // scrambling is the same XOR
    }
    return true;
}

pack_file_writer::pack_file_writer() = default;

pack_file_writer::~pack_file_writer() {
    abandon();
}

// Leaves no open stream and no temporary file, and does nothing when there is neither. With file_
// null, later calls other than begin are refused.
void pack_file_writer::abandon() {
    if (file_) fclose(file_);
    file_ = nullptr;
    if (!temporary_.empty()) remove(temporary_.c_str());
    temporary_.clear();
}

bool pack_file_writer::fail_write(std::string &error) {
    // Built before abandon, which empties temporary_ and may change errno. Writers set errno to 0
    // beforehand, so a stale reason is not reported.
    error = "can not write " + temporary_ + (errno ? std::string(": ") + strerror(errno) : std::string());
    abandon();
    return false;
}

bool pack_file_writer::begin(const std::string &path, const std::vector<std::string> &names, uint64_t seed,
                             std::string &error) {
    // An archive still in progress is dropped, even if the new names are then refused.
    abandon();
    if (!check_names(names, error)) return false;
    path_ = path;
    names_ = names;
    sizes_.clear();
    seed_ = seed;
    // The names alone fix the directory's length, so its place can be kept before any member size
    // is known.
    end_ = pack_directory_bytes(names);
    if (end_ > pack_max_archive_size) return error = archive_too_large(), false;
    const int descriptor = create_replacement(path, temporary_, error);
    if (descriptor < 0) return false;
    file_ = fdopen(descriptor, "wb");
    if (!file_) {
        // No stream took over the descriptor, and abandon closes only file_.
        close(descriptor);
        return fail_write(error);
    }
    // The directory's place, written over by finish().
    const std::vector<unsigned char> zeros(size_t(end_), 0);
    errno = 0;
    if (fwrite(zeros.data(), 1, zeros.size(), file_) != zeros.size()) return fail_write(error);
    return true;
}

bool pack_file_writer::begin_member(const uint32_t *own_seeds, std::string &error) {
    if (!file_) return error = "no archive is being written", false;
    if (sizes_.size() == names_.size()) return error = "more members than names", false;
    if (end_ + pack_seed_header_size > pack_max_archive_size) {
        abandon();
        return error = archive_too_large(), false;
    }
    uint32_t seeds[5];
    if (own_seeds)
        memcpy(seeds, own_seeds, sizeof seeds);
    else
        derive_pack_seeds(seed_, sizes_.size(), seeds);
    std::vector<unsigned char> header;
    for (uint32_t s : seeds) put_u32(header, s);
    errno = 0;
    if (fwrite(header.data(), 1, header.size(), file_) != header.size()) return fail_write(error);
    bank_.reset(new random_bank(seeds));
    // A member with no write after this is valid and holds only its header.
    sizes_.push_back(pack_seed_header_size);
    end_ += pack_seed_header_size;
    return true;
}

bool pack_file_writer::write(const unsigned char *data, size_t size, std::string &error) {
    if (!file_ || sizes_.empty()) return error = "no member is being written", false;
    // The recorded size includes the header, while the limit is for data alone.
    if (sizes_.back() - pack_seed_header_size + size > pack_max_member_data) {
        error = too_large(names_[sizes_.size() - 1]);
        abandon();
        return false;
    }
    if (end_ + size > pack_max_archive_size) {
        abandon();
        return error = archive_too_large(), false;
    }
    // The caller's data is const, so a copy is scrambled. 150000 bytes go out as 65536, 65536 and
    // 18928, with the bank carrying on between pieces and between calls.
    unsigned char chunk[65536];
    for (size_t done = 0; done < size;) {
        const size_t piece = std::min(sizeof chunk, size - done);
        memcpy(chunk, data + done, piece);
        bank_->xor_bytes(chunk, piece); // scrambling is the same XOR, piece after piece
        errno = 0;
        if (fwrite(chunk, 1, piece, file_) != piece) return fail_write(error);
        done += piece;
    }
    sizes_.back() += size;
    end_ += size;
    return true;
}

bool pack_file_writer::finish(std::string &error) {
    if (!file_) return error = "no archive is being written", false;
    if (sizes_.size() != names_.size()) {
        abandon();
        return error = "fewer members than names", false;
    }
    errno = 0;
    if (fseeko(file_, 0, SEEK_SET) != 0 || !write_directory(file_, names_, sizes_)) return fail_write(error);
    // Closing flushes what is still buffered, so a full disk may show only here. The stream is
    // gone even on failure, so file_ is cleared before fail_write could close it again.
    const bool closed = fclose(file_) == 0;
    file_ = nullptr;
    if (!closed) return fail_write(error);
    if (rename(temporary_.c_str(), path_.c_str()) != 0) {
        error = "can not create " + path_ + ": " + strerror(errno);
        abandon();
        return false;
    }
    // The temporary name no longer exists; clearing it keeps the destructor from trying to remove
    // it.
    temporary_.clear();
    return true;
}

bool write_pack(const std::string &path, const std::vector<pack_member> &members, uint64_t seed,
                std::string &error) {
    std::vector<std::string> names;
    for (const pack_member &m : members) names.push_back(m.name);
    if (!check_names(names, error)) return false;
    // Sizes first, so that no file is made for an archive that can not be.
    uint64_t bytes = pack_directory_bytes(names);
    for (const pack_member &m : members) {
        if (m.data.size() > pack_max_member_data) return error = too_large(m.name), false;
        bytes += pack_seed_header_size + m.data.size();
    }
    if (bytes > pack_max_archive_size) return error = archive_too_large(), false;
    // Any early return below destroys the writer, which removes the unfinished file.
    pack_file_writer writer;
    if (!writer.begin(path, names, seed, error)) return false;
    for (const pack_member &m : members)
        if (!writer.begin_member(m.own_seeds ? m.seeds : nullptr, error) ||
            !writer.write(m.data.data(), m.data.size(), error))
            return false;
    return writer.finish(error);
}
