// The WAV converter of `pak create`. Chunk sizes are checked against the file before use; a
// data chunk that claims more bytes than the file holds is an error, not a short read.
#include "tools/pak/wav_member.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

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

} // namespace

bool wav_to_sound_member(const std::vector<unsigned char> &wav, std::vector<unsigned char> &out,
                         std::string &error) {
    const uint64_t size = wav.size();
    if (size < 12 || std::string(wav.begin(), wav.begin() + 4) != "RIFF" ||
        std::string(wav.begin() + 8, wav.begin() + 12) != "WAVE")
        return fail(error, "not a RIFF WAVE file");
    bool have_format = false;
    uint32_t channels = 0, rate = 0, bits = 0;
    uint64_t pos = 12;
    while (pos + 8 <= size) {
        const unsigned char *chunk = wav.data() + pos;
        const std::string id(chunk, chunk + 4);
        const uint64_t length = le32(chunk + 4);
        const uint64_t body = pos + 8;
        if (id == "fmt ") {
            if (length < 16 || body + length > size) return fail(error, "damaged fmt chunk");
            const unsigned char *f = wav.data() + body;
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
        } else if (id == "data") {
            if (!have_format) return fail(error, "data chunk before the fmt chunk");
            if (body + length > size) return fail(error, "data chunk runs past the end of the file");
            const uint64_t frame_bytes = uint64_t(channels) * (bits / 8);
            const uint64_t frames = length / frame_bytes;
            if (frames > uint64_t(max_sample_frames))
                return fail(error, "more than " + std::to_string(max_sample_frames) + " frames");
            const uint32_t format =
                (channels == 1 ? sample_mono : sample_stereo) | (bits == 8 ? sample_8bit : sample_16bit);
            out.clear();
            put32(out, format);
            put32(out, rate);
            put32(out, uint32_t(frames));
            const unsigned char *d = wav.data() + body;
            const uint64_t bytes = frames * frame_bytes;
            for (uint64_t k = 0; k < bytes; ++k)
                out.push_back(bits == 8 ? static_cast<unsigned char>(d[k] ^ 0x80)
                                        : d[k]); // WAV 8-bit is unsigned
            return true;
        }
        pos = body + length + (length & 1); // chunks are padded to even sizes
    }
    return fail(error, have_format ? "no data chunk" : "no fmt chunk");
}

bool convert_wav_member(const char *path, std::vector<unsigned char> &out, std::string &error) {
    FILE *in = std::fopen(path, "rb");
    if (!in) return fail(error, std::string("can not open: ") + std::strerror(errno));
    std::vector<unsigned char> wav;
    unsigned char buffer[65536];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0) wav.insert(wav.end(), buffer, buffer + got);
    const bool read_error = std::ferror(in);
    std::fclose(in);
    if (read_error) return fail(error, "can not read the file");
    return wav_to_sound_member(wav, out, error); // pak names the file once
}
