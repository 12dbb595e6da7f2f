// The WAV converter of `pak create`. Chunk sizes are checked against the file before use; a
// data chunk that claims more bytes than the file holds is an error, not a short read. A file is
// read chunk header by chunk header, only the format and the samples read whole, so a large
// file (chunks of other kinds, or samples past what the game plays) costs no memory.
#include "tools/pak/wav_member.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "sound/sound_sample.h"

namespace {

uint32_t le32(const unsigned char *p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint32_t le16(const unsigned char *p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8;
}

void put32(std::vector<unsigned char> &out, uint32_t v) {
    for (int k = 0; k < 4; ++k) out.push_back(static_cast<unsigned char>(v >> (8 * k)));
}

bool fail(std::string &error, const std::string &text) {
    error = text;
    return false;
}

// The bytes of a WAV in memory.
struct memory_source {
    const std::vector<unsigned char> &bytes;
    uint64_t size() const { return bytes.size(); }
    bool read(uint64_t at, size_t count, unsigned char *out) const {
        if (at > bytes.size() || count > bytes.size() - at) return false;
        if (count) std::memcpy(out, bytes.data() + at, count);
        return true;
    }
};

// The bytes of a WAV file, read where they are wanted.
struct file_source {
    int descriptor;
    uint64_t length;
    uint64_t size() const { return length; }
    bool read(uint64_t at, size_t count, unsigned char *out) const {
        while (count > 0) {
            const ssize_t got = pread(descriptor, out, count, off_t(at));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return false;
            out += got, at += uint64_t(got), count -= size_t(got);
        }
        return true;
    }
};

template <class source>
bool to_sound_member(const source &wav, std::vector<unsigned char> &out, std::string &error) {
    const uint64_t size = wav.size();
    unsigned char head[12];
    if (size < 12) return fail(error, "not a RIFF WAVE file");
    if (!wav.read(0, 12, head)) return fail(error, "can not read the file");
    if (std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0)
        return fail(error, "not a RIFF WAVE file");
    bool have_format = false;
    uint32_t channels = 0, rate = 0, bits = 0;
    uint64_t pos = 12;
    while (pos + 8 <= size) {
        unsigned char chunk[8];
        if (!wav.read(pos, 8, chunk)) return fail(error, "can not read the file");
        const uint64_t length = le32(chunk + 4);
        const uint64_t body = pos + 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (length < 16 || body + length > size) return fail(error, "damaged fmt chunk");
            unsigned char f[40] = {};
            if (!wav.read(body, length < 40 ? size_t(length) : 40, f))
                return fail(error, "can not read the file");
            uint32_t tag = le16(f);
            // WAVE_FORMAT_EXTENSIBLE names the real format in its sub-format GUID's first word.
            if (tag == 0xfffe && length >= 40) tag = le16(f + 24);
            if (tag != 1) return fail(error, "not PCM data (format tag " + std::to_string(tag) + ")");
            channels = le16(f + 2);
            rate = le32(f + 4);
            bits = le16(f + 14);
            if (channels != 1 && channels != 2) return fail(error, "only mono and stereo are supported");
            if (bits != 8 && bits != 16) return fail(error, "only 8- and 16-bit samples are supported");
            if (rate < 1 || rate > 1000000) return fail(error, "sample rate out of range");
            have_format = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!have_format) return fail(error, "data chunk before the fmt chunk");
            if (body + length > size) return fail(error, "data chunk runs past the end of the file");
            const uint64_t frame_bytes = uint64_t(channels) * (bits / 8);
            const uint64_t frames = length / frame_bytes;
            if (frames > uint64_t(max_sample_frames))
                return fail(error, "more than " + std::to_string(max_sample_frames) + " frames");
            const uint32_t format =
                (channels == 1 ? sample_mono : sample_stereo) | (bits == 8 ? sample_8bit : sample_16bit);
            const uint64_t bytes = frames * frame_bytes;
            out.clear();
            put32(out, format);
            put32(out, rate);
            put32(out, uint32_t(frames));
            out.resize(size_t(12 + bytes));
            if (!wav.read(body, size_t(bytes), out.data() + 12)) return fail(error, "can not read the file");
            if (bits == 8) // WAV 8-bit is unsigned
                for (uint64_t k = 12; k < 12 + bytes; ++k) out[size_t(k)] ^= 0x80;
            return true;
        }
        pos = body + length + (length & 1); // chunks are padded to even sizes
    }
    return fail(error, have_format ? "no data chunk" : "no fmt chunk");
}

} // namespace

bool wav_to_sound_member(const std::vector<unsigned char> &wav, std::vector<unsigned char> &out,
                         std::string &error) {
    return to_sound_member(memory_source{wav}, out, error);
}

bool convert_wav_member(const char *path, std::vector<unsigned char> &out, std::string &error) {
    const int descriptor = open(path, O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return fail(error, std::string("can not open: ") + std::strerror(errno));
    struct stat status;
    if (fstat(descriptor, &status) != 0) {
        close(descriptor);
        return fail(error, "can not read the file");
    }
    const bool converted = to_sound_member(file_source{descriptor, uint64_t(status.st_size)}, out, error);
    close(descriptor);
    return converted; // pak names the file once
}
