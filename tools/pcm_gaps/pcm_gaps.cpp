// pcm_gaps: where a recording of raw signed 16-bit little-endian samples holds sound and where it
// falls silent. A frame is silent when every channel's sample lies within the threshold (either
// sign); a gap is a run of silent frames between the first and the last frame that is not, and
// the silence before the first and after the last is not counted as a gap. The sound is measured
// in blocks of 100 ms: a block counts as loud when its RMS over all channels reaches the loud
// level. Prints one line of figures, then one line per gap of at least the reported length.
//
//   pcm_gaps FILE [--rate HZ] [--channels N] [--threshold T] [--loud L] [--gap-ms MS]
//
// Defaults: 44100 Hz, 2 channels, threshold 64 (about -54 dBFS), loud level 328 (1% of full
// scale, -40 dBFS), gaps reported from 50 ms. Status 0 after a successful analysis, 2 on a bad
// argument or an unreadable file.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct settings {
    const char *path = nullptr;
    long rate = 44100, channels = 2, threshold = 64, loud = 328, gap_ms = 50;
};

bool parse_number(const char *text, long low, long high, long &value) {
    char *end = nullptr;
    const long v = strtol(text, &end, 10);
    if (!text[0] || *end || v < low || v > high) return false;
    value = v;
    return true;
}

bool parse(int argc, char **argv, settings &s) {
    for (int i = 1; i < argc; ++i) {
        struct option {
            const char *name;
            long low, high;
            long *value;
        } options[] = {{"--rate", 1, 1000000, &s.rate},
                       {"--channels", 1, 64, &s.channels},
                       {"--threshold", 0, 32767, &s.threshold},
                       {"--loud", 0, 32767, &s.loud},
                       {"--gap-ms", 1, 3600000, &s.gap_ms}};
        bool taken = false;
        for (const option &o : options) {
            if (strcmp(argv[i], o.name) != 0) continue;
            if (i + 1 >= argc || !parse_number(argv[i + 1], o.low, o.high, *o.value)) {
                fprintf(stderr, "pcm_gaps: %s needs a number from %ld to %ld\n", o.name, o.low, o.high);
                return false;
            }
            ++i;
            taken = true;
        }
        if (taken) continue;
        if (argv[i][0] == '-' || s.path) {
            fprintf(stderr, "pcm_gaps: unexpected argument %s\n", argv[i]);
            return false;
        }
        s.path = argv[i];
    }
    if (!s.path)
        fprintf(stderr,
                "usage: pcm_gaps FILE [--rate HZ] [--channels N] [--threshold T] [--loud L] [--gap-ms MS]\n");
    return s.path != nullptr;
}

struct gap {
    int64_t start, frames;
};

} // namespace

int main(int argc, char **argv) {
    settings s;
    if (!parse(argc, argv, s)) return 2;
    FILE *file = fopen(s.path, "rb");
    if (!file) {
        fprintf(stderr, "pcm_gaps: cannot open %s\n", s.path);
        return 2;
    }
    const int64_t block_frames = s.rate / 10;
    const int64_t gap_frames = s.rate * s.gap_ms / 1000;
    std::vector<int16_t> frame(size_t(s.channels));
    std::vector<gap> gaps;
    int64_t frames = 0, first = -1, last = -1, loud_blocks = 0, blocks = 0;
    int64_t longest_start = -1, longest = 0;
    double block_sum = 0;
    int64_t block_count = 0;
    unsigned char bytes[2 * 64];
    const size_t frame_bytes = size_t(2 * s.channels);
    while (fread(bytes, 1, frame_bytes, file) == frame_bytes) {
        bool silent = true;
        for (long c = 0; c < s.channels; ++c) {
            const int v = int16_t(uint16_t(bytes[2 * c] | (bytes[2 * c + 1] << 8)));
            if (v > s.threshold || v < -s.threshold) silent = false;
            block_sum += double(v) * v;
        }
        if (!silent) {
            // The silent run since the last sound (if any sound came before) ends here.
            if (last >= 0 && frames - last - 1 > 0) {
                const int64_t run = frames - last - 1;
                if (run > longest) longest = run, longest_start = last + 1;
                if (run >= gap_frames) gaps.push_back({last + 1, run});
            }
            if (first < 0) first = frames;
            last = frames;
        }
        ++frames;
        if (++block_count == block_frames) {
            ++blocks;
            if (std::sqrt(block_sum / double(block_frames * s.channels)) >= double(s.loud)) ++loud_blocks;
            block_sum = 0;
            block_count = 0;
        }
    }
    const bool read_failed = ferror(file) != 0;
    fclose(file);
    if (read_failed) {
        fprintf(stderr, "pcm_gaps: cannot read %s\n", s.path);
        return 2;
    }
    const double rate = double(s.rate);
    printf(
        "recorded %.3f s; sound from %.3f s to %.3f s; loud %.1f s of %.1f s; longest gap %.1f ms at %.3f s; "
        "gaps of %ld ms or more: %zu\n",
        frames / rate, first < 0 ? 0.0 : first / rate, last < 0 ? 0.0 : (last + 1) / rate, loud_blocks / 10.0,
        blocks / 10.0, longest * 1000.0 / rate, longest_start < 0 ? 0.0 : longest_start / rate, s.gap_ms,
        gaps.size());
    for (const gap &g : gaps) printf("gap %.1f ms at %.3f s\n", g.frames * 1000.0 / rate, g.start / rate);
    return 0;
}
