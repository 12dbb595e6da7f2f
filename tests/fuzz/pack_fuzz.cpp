// libFuzzer target: the input is a whole .pak archive. When it opens, every member is read
// through binary reads and seeks of every origin, and as text through the stream's words,
// numbers, lines and the comment rule, on several slots at once.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "core/pack_istream.h"
#include "core/packfile.h"

namespace {

struct scratch_file {
    std::string path = "/tmp/quvane_pack_fuzz_" + std::to_string(getpid()) + ".pak";
    ~scratch_file() { std::remove(path.c_str()); }
};

// The input's own bytes steer the reads, so the fuzzer explores seek and read patterns too.
struct steering {
    const uint8_t *data;
    size_t size;
    size_t at = 0;
    unsigned next() { return size ? data[at++ % size] : 0; }
};

void read_binary(packfile &pack, int slot, steering &steer) {
    unsigned char buffer[4096];
    for (int step = 0; step < 64 && !pack.eof(slot); step++) {
        const unsigned op = steer.next();
        if (op % 4 == 0) {
            const int offset = int(int8_t(steer.next())) * int(steer.next() + 1);
            pack.seek(int(op / 4 % 4), offset, slot);
        }
        pack.read(buffer, int(steer.next() * 16 % sizeof buffer) + (op & 1 ? -8 : 1), slot);
        if (pack.tell(slot) < 20) __builtin_trap(); // seeks stay inside the member
    }
}

void read_text(pack_istream &in, steering &steer) {
    char word[token_buffer_size];
    char line[1024];
    for (int step = 0; step < 4096 && !in.eof(); step++) {
        switch (steer.next() % 5) {
        case 0:
            read_token(word, in);
            break;
        case 1:
            in >> word;
            break;
        case 2: {
            int v;
            in >> v;
            break;
        }
        case 3: {
            double d;
            in >> d;
            break;
        }
        default:
            in.getline(line, int(steer.next() * 4 % 1024));
            break;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const scratch_file scratch;
    FILE *out = std::fopen(scratch.path.c_str(), "wb");
    if (!out) return 0;
    const bool written = std::fwrite(data, 1, size, out) == size;
    if (std::fclose(out) != 0 || !written) return 0;

    packfile pack;
    if (!pack.open(scratch.path.c_str())) return 0;
    steering steer{data, size};
    for (int k = 0; k < pack.entry_count() && k < 16; k++) {
        const char *name = pack.entry(k)->name;
        const int binary = pack.open_member(name);
        pack_istream text(&pack);
        // A member that reaches past the file's end is listed but does not open, either way.
        const bool text_opens = text.open(name);
        if ((binary >= 0) != text_opens) __builtin_trap();
        if (binary < 0) continue;
        read_binary(pack, binary, steer);
        read_text(text, steer);
        pack.close_member(binary);
    }
    return 0;
}
