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
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "sound/mod_player.h"
#include "sound/xm_module.h"
#include "sound/xm_player.h"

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
// own mixer holds one tick at a time and is drained after each.
template <class Player>
std::vector<unsigned char> play(Player &player, const uint8_t *order_table, int orders, int64_t total,
                                bool trace) {
    std::vector<unsigned char> pcm;
    pcm.reserve(size_t(total) * 4);
    int64_t frame = 0;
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
        while (mixer.read_pos != mixer.write_pos) {
            pcm.push_back(mixer.ring[mixer.read_pos]);
            if (++mixer.read_pos >= mixer.ring_size) mixer.read_pos = 0;
        }
        frame += frames;
    }
    pcm.resize(size_t(total) * 4);
    std::fflush(stdout);
    return pcm;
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

    FILE *in = std::fopen(module_path, "rb");
    if (!in) {
        std::fprintf(stderr, "modrender: can not open %s\n", module_path);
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
    std::vector<unsigned char> pcm;
    if (is_mod(module_path, bytes)) {
        std::unique_ptr<mod_player> player(new mod_player());
        if (!player->load_memory(bytes.data(), int64_t(bytes.size()))) {
            std::fprintf(stderr, "modrender: %s: not a MOD module this player reads\n", module_path);
            return 1;
        }
        if (!player->prepare(int32_t(rate), format, int32_t(rate))) {
            std::fprintf(stderr, "modrender: can not prepare the player\n");
            return 1;
        }
        pcm = play(*player, player->order_table, mod_order_entries, total, trace);
    } else {
        if (!has_xm_id(bytes)) {
            std::fprintf(stderr, "modrender: %s: not an XM module\n", module_path);
            return 1;
        }
        xm_module module;
        if (!module.load_memory(bytes.data(), int64_t(bytes.size()))) {
            std::fprintf(stderr, "modrender: %s: %s\n", module_path,
                         module.failure ? module.failure : "can not load");
            return 1;
        }
        std::unique_ptr<xm_player> player(static_cast<xm_player *>(module.create_player()));
        if (!player) return 1;
        player->module = &module;
        if (!player->prepare(int32_t(rate), format, int32_t(rate))) {
            std::fprintf(stderr, "modrender: can not prepare the player\n");
            return 1;
        }
        pcm = play(*player, module.order_table, int(sizeof module.order_table), total, trace);
    }

    FILE *out = std::fopen(out_path, "wb");
    if (!out) {
        std::fprintf(stderr, "modrender: can not create %s\n", out_path);
        return 1;
    }
    const std::vector<unsigned char> header = wav_header(uint32_t(rate), uint32_t(pcm.size()));
    const bool ok = std::fwrite(header.data(), 1, header.size(), out) == header.size() &&
                    std::fwrite(pcm.data(), 1, pcm.size(), out) == pcm.size();
    if (std::fclose(out) != 0 || !ok) {
        std::fprintf(stderr, "modrender: can not write %s\n", out_path);
        std::remove(out_path);
        return 1;
    }
    return 0;
}
