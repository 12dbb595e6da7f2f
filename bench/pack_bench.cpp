// Throughput of packfile::read on one 64 MiB member, read in 64 KiB chunks, beside memcpy of
// the same bytes in the same chunks, the bank's bulk XOR alone, and one draw per byte (the
// engine's generators and the tests' plain model).
#include "core/pack_istream.h"
#include "core/packfile.h"
#include "core/scramble.h"
#include "tools/pak/pack_writer.h"

#include "tests/core/reference_bank.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The member is exactly 1024 chunks. BM_MemcpySameBytes relies on that: it copies a full chunk at
// every step, so a size that is not a multiple of chunk_bytes would make its last copy read past
// the source.
constexpr size_t member_bytes = size_t(64) << 20;
constexpr size_t chunk_bytes = size_t(64) << 10;

const std::string &archive_path() {
    // The initializer runs on the first call, ahead of the caller's timed loop, and later calls
    // return the same path. The process id keeps runs side by side from writing the same archive.
    static const std::string path = [] {
        const std::string p = "/tmp/quvane-pack-bench-" + std::to_string(getpid()) + ".pak";
        pack_member m;
        m.name = "big.bin";
        m.data.resize(member_bytes);
        // The byte is bits 13 to 20 of the product, so the data is the same in every run: k = 0
        // gives 0 and k = 1 gives 187.
        for (size_t k = 0; k < member_bytes; k++)
            m.data[k] = static_cast<unsigned char>(k * 2654435761u >> 13);
        std::string error;
        if (!write_pack(p, {m}, 1, error)) {
            fprintf(stderr, "pack_bench: %s\n", error.c_str());
            exit(1);
        }
        atexit([] { remove(archive_path().c_str()); });
        return p;
    }();
    return path;
}

void BM_PackfileRead(benchmark::State &state) {
    packfile pack;
    if (!pack.open(archive_path().c_str())) {
        state.SkipWithError("cannot open the archive");
        return;
    }
    const int slot = pack.open_member("big.bin");
    std::vector<unsigned char> chunk(chunk_bytes);
    for (auto _ : state) {
        // Without the seek, passes after the first would start at the member's end and read
        // nothing.
        pack.seek(0, 0, slot); // back to the data start: a reseed
        while (!pack.eof(slot)) {
            pack.read(chunk.data(), int(chunk_bytes), slot);
            benchmark::DoNotOptimize(chunk.data());
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(member_bytes));
}
BENCHMARK(BM_PackfileRead)->Unit(benchmark::kMillisecond);

void BM_MemcpySameBytes(benchmark::State &state) {
    // The fill writes the whole source ahead of timing, so its pages have been touched before the
    // first pass reads them.
    std::vector<unsigned char> source(member_bytes, 0x5A);
    std::vector<unsigned char> chunk(chunk_bytes);
    for (auto _ : state) {
        for (size_t at = 0; at < member_bytes; at += chunk_bytes) {
            memcpy(chunk.data(), source.data() + at, chunk_bytes);
            benchmark::DoNotOptimize(chunk.data());
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(member_bytes));
}
BENCHMARK(BM_MemcpySameBytes)->Unit(benchmark::kMillisecond);

void BM_BankXorBytes(benchmark::State &state) {
    // The three generator benchmarks use the same five seeds. The bank is built outside the loop,
    // so its state runs on from pass to pass and seeding is not timed.
    const uint32_t seeds[5] = {1, 2, 3, 4, 5};
    random_bank bank(seeds);
    std::vector<unsigned char> chunk(chunk_bytes);
    for (auto _ : state) {
        bank.xor_bytes(chunk.data(), chunk_bytes);
        benchmark::DoNotOptimize(chunk.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(chunk_bytes));
}
BENCHMARK(BM_BankXorBytes);

// The one-draw-per-byte loop the bulk path replaces.
void BM_BankOneDrawPerByte(benchmark::State &state) {
    const uint32_t seeds[5] = {1, 2, 3, 4, 5};
    random_bank bank(seeds);
    std::vector<unsigned char> chunk(chunk_bytes);
    for (auto _ : state) {
        // The cast keeps the low eight bits of each draw; a pass makes 65536 draws, one for each
        // byte.
        for (size_t k = 0; k < chunk_bytes; k++) chunk[k] ^= static_cast<unsigned char>(bank.next(255));
        benchmark::DoNotOptimize(chunk.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(chunk_bytes));
}
BENCHMARK(BM_BankOneDrawPerByte);

// The plain model of the tests: one table step per draw, a division per value.
void BM_PlainModelOneDrawPerByte(benchmark::State &state) {
    const uint32_t seeds[5] = {1, 2, 3, 4, 5};
    reference_bank bank(seeds);
    std::vector<unsigned char> chunk(chunk_bytes);
    for (auto _ : state) {
        // The same loop as in BM_BankOneDrawPerByte, so the two differ only in the generator.
        for (size_t k = 0; k < chunk_bytes; k++) chunk[k] ^= static_cast<unsigned char>(bank.next(255));
        benchmark::DoNotOptimize(chunk.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(chunk_bytes));
}
BENCHMARK(BM_PlainModelOneDrawPerByte);

} // namespace

// A content text of 64 KiB with LF line ends read token by token: every comment line ends with
// a one-byte push-back of the line read, a backward seek of the member.
const std::string &text_pack_path() {
    static const std::string path = [] {
        const std::string p = "/tmp/quvane-pack-bench-text-" + std::to_string(getpid()) + ".pak";
        std::string text;
        for (int line = 0; text.size() < (size_t(64) << 10); line++) {
            if (line % 8 == 0)
                text += "# a comment line about the block below\n";
            else
                text += "  keyword value" + std::to_string(line) + " 12 -7\n";
        }
        pack_member m;
        m.name = "gamefile.txt";
        m.data = pack_bytes(text);
        std::string error;
        if (!write_pack(p, {m}, 2, error)) {
            fprintf(stderr, "pack_bench: %s\n", error.c_str());
            exit(1);
        }
        atexit([] { remove(text_pack_path().c_str()); });
        return p;
    }();
    return path;
}

void BM_TokenStreamWithComments(benchmark::State &state) {
    packfile pack;
    if (!pack.open(text_pack_path().c_str())) {
        state.SkipWithError("cannot open the archive");
        return;
    }
    const int64_t bytes = pack.member_size("gamefile.txt") - 20;
    char word[token_buffer_size];
    for (auto _ : state) {
        // A new stream each pass starts again at the first token, so making and opening it is part
        // of the time.
        pack_istream in(&pack);
        in.open("gamefile.txt");
        int words = 0;
        // An empty word marks the end of the text. The next word is read before the test, so the
        // empty one is not counted.
        for (read_token(word, in); word[0]; read_token(word, in)) words++;
        benchmark::DoNotOptimize(words);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
}
BENCHMARK(BM_TokenStreamWithComments)->Unit(benchmark::kMillisecond);
