// xmwriter: a song source (tools/xmwriter/song.h) written as an XM module, its instruments
// synthesized from their patches.
//
//   xmwriter SONG.txt OUT.xm
//
// Failures print one line on standard error and exit with status 1; usage errors exit 2.
#include "core/escaped_text.h"
#include "tools/source_number/source_text.h"
#include "tools/xmwriter/song.h"
#include "tools/xmwriter/xm_file.h"

#include <cstdio>

int main(int argc, char **argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: xmwriter SONG.txt OUT.xm\n");
        return 2;
    }
    xm_module_data module;
    std::vector<unsigned char> bytes;
    std::string error;
    bool ok = read_song(argv[1], module, error);
    // The song's lines keep the module inside the format's limits; what is left is named by file.
    if (ok && !encode_xm(module, bytes, error)) ok = false, error = std::string(argv[1]) + ": " + error;
    if (ok) {
        FILE *file = fopen(argv[2], "wb");
        ok = file && fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
        if (file && fclose(file) != 0) ok = false;
        if (!ok) error = std::string("can not write ") + argv[2];
        if (!ok) remove(argv[2]);
    }
    if (!ok) {
        print_tool_error("xmwriter", error);
        return 1;
    }
    return 0;
}
