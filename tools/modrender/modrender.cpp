// modrender: plays a tracker module from a plain file through the engine's XM loader and
// player or its MOD player, and the mixer, into a 16-bit stereo WAV, for debugging playback
// and comparing with other players.
//
//   modrender MODULE OUT.wav [--rate HZ] [--seconds S] [--trace]
//
// The module's kind comes from its content: the XM identification text, else a MOD tag (at
// byte 1080, or four blanks at byte 600 for the 15-sample form); a file with neither is taken
// by its extension, ".mod" for MOD and any other for XM.
// --trace prints one line per row as it starts: its order, pattern and row and the output
// frame at which it starts. Lines about commands the player does not carry out appear in the
// same stream, where they happen.
//
// The samples go to the file as they are mixed, a tick at a time, so an hour at 192000 Hz takes
// no more memory than a second. They are written to a new file beside OUT.wav, renamed over it
// once whole: a failure leaves no part of a WAV and an OUT.wav there before as it was.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "sound/mod_player.h"
#include "sound/xm_module.h"
#include "sound/xm_player.h"
#include "tools/source_number/replacement_file.h"
#include "tools/source_number/source_text.h"

namespace {

int usage() {
    std::fprintf(stderr, "usage: modrender MODULE OUT.wav [--rate HZ] [--seconds S] [--trace]\n");
    return 2;
}

bool parse_number(const char *text, long low, long high, long &value) {
    char *end = nullptr;
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    if (errno || end == text || *end || v < low || v > high) return false;
    value = v;
    return true;
}

void put(std::vector<unsigned char> &b, uint32_t v, int n) {
    for (int k = 0; k < n; ++k) b.push_back(static_cast<unsigned char>(v >> (8 * k)));
}

// The header of a 16-bit stereo WAV of data_bytes of samples (at most 192000 Hz for 3600 s:
// 2764800000 bytes, which the 32-bit sizes hold).
std::vector<unsigned char> wav_header(uint32_t rate, uint32_t data_bytes) {
    std::vector<unsigned char> h;
    for (char c : std::string("RIFF")) h.push_back(static_cast<unsigned char>(c));
    put(h, 36 + data_bytes, 4);
    for (char c : std::string("WAVEfmt ")) h.push_back(static_cast<unsigned char>(c));
    put(h, 16, 4);
    put(h, 1, 2);
    put(h, 2, 2);
    put(h, rate, 4);
    put(h, rate * 4, 4);
    put(h, 4, 2);
    put(h, 16, 2);
    for (char c : std::string("data")) h.push_back(static_cast<unsigned char>(c));
    put(h, data_bytes, 4);
    return h;
}

void fail(const std::string &message) {
    print_tool_error("modrender", message);
}

// The WAV being written: a new file beside OUT, renamed over it by finish().
struct wav_output {
    std::string path, temporary;
    FILE *file = nullptr;

    bool begin(const std::string &out, uint32_t rate, uint32_t data_bytes, std::string &error) {
        path = out;
        const int descriptor = create_replacement(out, temporary, error);
        if (descriptor < 0) return false;
        file = fdopen(descriptor, "wb");
        const std::vector<unsigned char> header = wav_header(rate, data_bytes);
        if (!file || std::fwrite(header.data(), 1, header.size(), file) != header.size()) {
            if (!file) close(descriptor);
            return error = "can not write " + out + ": " + std::strerror(errno), false;
        }
        return true;
    }
    bool write(const unsigned char *bytes, size_t count) {
        return std::fwrite(bytes, 1, count, file) == count;
    }
    bool finish() {
        const bool closed = std::fclose(file) == 0;
        file = nullptr;
        if (!closed || std::rename(temporary.c_str(), path.c_str()) != 0) return false;
        temporary.clear();
        return true;
    }
    ~wav_output() {
        if (file) std::fclose(file);
        if (!temporary.empty()) std::remove(temporary.c_str());
    }
};

// The game's loader reads any member as a module without looking at its id; this tool is
// given any file, so it names the kind by the id before it plays one.
bool has_xm_id(const std::vector<uint8_t> &bytes) {
    static const char xm_id[] = "Extended Module: ";
    return bytes.size() >= sizeof xm_id - 1 && std::memcmp(bytes.data(), xm_id, sizeof xm_id - 1) == 0;
}

bool is_mod(const std::string &path, const std::vector<uint8_t> &bytes) {
    if (has_xm_id(bytes)) return false;
    if (bytes.size() >= 1084 && mod_tag_channels(reinterpret_cast<const char *>(bytes.data()) + 1080) > 0)
        return true;
    if (bytes.size() >= 604 && std::memcmp(bytes.data() + 600, "    ", 4) == 0) return true;
    std::string extension = path.size() >= 4 ? path.substr(path.size() - 4) : "";
    for (char &c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
    return extension == ".mod";
}

// Plays the song tick by tick, so that every row start is known to the frame: the player's
// own mixer holds one tick at a time and is drained after each, into the file. The last tick is
// cut at `total` frames; false when a write fails.
template <class Player>
bool play(Player &player, const uint8_t *order_table, int orders, int64_t total, bool trace,
          wav_output &out) {
    const int64_t total_bytes = total * 4;
    int64_t written = 0, frame = 0;
    sound_mixer &mixer = player.mixer;
    while (frame < total) {
        if (trace && player.tick_number == 0) {
            const int pattern = order_table[player.order % orders];
            std::printf("order %d pattern %d row %d frame %lld\n", player.order, pattern, player.row,
                        static_cast<long long>(frame));
        }
        const int32_t frames = player.tick_frames();
        player.tick();
        mixer.mix(frames);
        // The ring's bytes from read_pos up to write_pos, in at most two runs.
        while (mixer.read_pos != mixer.write_pos) {
            const int32_t end = mixer.write_pos > mixer.read_pos ? mixer.write_pos : mixer.ring_size;
            const int64_t run = std::min<int64_t>(end - mixer.read_pos, total_bytes - written);
            if (run > 0 && !out.write(mixer.ring + mixer.read_pos, size_t(run))) return false;
            written += std::max<int64_t>(run, 0);
            mixer.read_pos = end == mixer.ring_size ? 0 : end;
        }
        frame += frames;
    }
    // A player that gave fewer frames than it was asked for leaves silence to the end.
    static const unsigned char silence[4096] = {};
    while (written < total_bytes) {
        const int64_t run = std::min<int64_t>(sizeof silence, total_bytes - written);
        if (!out.write(silence, size_t(run))) return false;
        written += run;
    }
    std::fflush(stdout);
    return true;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 3) return usage();
    const char *module_path = argv[1];
    const char *out_path = argv[2];
    long rate = 44100, seconds = 30;
    bool trace = false;
    for (int i = 3; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--trace") {
            trace = true;
        } else if (arg == "--rate" && i + 1 < argc) {
            if (!parse_number(argv[++i], 8000, 192000, rate)) {
                std::fprintf(stderr, "modrender: --rate takes 8000..192000 Hz\n");
                return 2;
            }
        } else if (arg == "--seconds" && i + 1 < argc) {
            if (!parse_number(argv[++i], 1, 3600, seconds)) {
                std::fprintf(stderr, "modrender: --seconds takes 1..3600\n");
                return 2;
            }
        } else {
            return usage();
        }
    }

    // A regular file only: a FIFO would hang the read, a device feed it without end.
    struct stat status;
    if (stat(module_path, &status) == 0 && !S_ISREG(status.st_mode)) {
        fail(std::string(module_path) + ": is not a regular file");
        return 1;
    }
    FILE *in = std::fopen(module_path, "rb");
    if (!in) {
        fail(std::string("can not open ") + module_path);
        return 1;
    }
    std::vector<uint8_t> bytes;
    uint8_t buffer[65536];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0) {
        bytes.insert(bytes.end(), buffer, buffer + got);
        if (int64_t(bytes.size()) > xm_max_module_bytes) break;
    }
    std::fclose(in);

    const uint32_t format = sample_stereo | sample_16bit;
    const int64_t total = int64_t(rate) * seconds;
    wav_output out;
    const auto begin_output = [&] {
        std::string error;
        if (out.begin(out_path, uint32_t(rate), uint32_t(total * 4), error)) return true;
        fail(error);
        return false;
    };
    bool played;
    std::unique_ptr<mod_player> mod;
    xm_module module;
    std::unique_ptr<xm_player> xm;
    if (is_mod(module_path, bytes)) {
        mod.reset(new mod_player());
        if (!mod->load_memory(bytes.data(), int64_t(bytes.size()))) {
            fail(std::string(module_path) + ": not a MOD module this player reads");
            return 1;
        }
        if (!mod->prepare(int32_t(rate), format, int32_t(rate))) {
            fail("can not prepare the player");
            return 1;
        }
        if (!begin_output()) return 1;
        played = play(*mod, mod->order_table, mod_order_entries, total, trace, out);
    } else {
        if (!has_xm_id(bytes)) {
            fail(std::string(module_path) + ": not an XM module");
            return 1;
        }
        if (!module.load_memory(bytes.data(), int64_t(bytes.size()))) {
            fail(std::string(module_path) + ": " + (module.failure ? module.failure : "can not load"));
            return 1;
        }
        xm.reset(static_cast<xm_player *>(module.create_player()));
        if (!xm) return 1;
        xm->module = &module;
        if (!xm->prepare(int32_t(rate), format, int32_t(rate))) {
            fail("can not prepare the player");
            return 1;
        }
        if (!begin_output()) return 1;
        played = play(*xm, module.order_table, int(sizeof module.order_table), total, trace, out);
    }
    if (!played || !out.finish()) {
        fail(std::string("can not write ") + out_path + ": " + std::strerror(errno));
        return 1;
    }
    return 0;
}
