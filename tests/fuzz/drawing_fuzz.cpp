// libFuzzer target: a sprite's drawing (tools/contentgen/drawing.h), read as `contentgen drawing`
// reads it before rsvg-convert renders it. A drawing is read or refused with a message that names
// its line; every file it names stands on one of its lines and has a name; a size it declares
// that the sheet checks take is one rsvg-convert draws and the game loads.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/fuzz/message_line.h"
#include "tools/contentgen/drawing.h"
#include "tools/contentgen/sheet_tools.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string path = "art/d.svg", text(reinterpret_cast<const char *>(data), size);
    std::string error;
    if (!check_drawing_bytes(path, text, error)) {
        if (error.compare(0, path.size() + 1, path + ":") != 0) std::abort();
        return 0;
    }
    drawing_markup markup;
    if (!read_drawing(text, markup, error)) {
        if (!names_its_line(path + ":" + error, path)) std::abort();
        return 0;
    }
    const int lines = int(std::count(text.begin(), text.end(), '\n')) + 1;
    for (const named_file &f : markup.names)
        if (f.name.empty() || f.line < 1 || f.line > lines) std::abort();
    int64_t width = 0, height = 0;
    if (!declared_size(markup.root, width, height, error)) return 0;
    // One phase, and as many as the width has pixels (the phase count a manifest may give).
    for (const int phases : {1, int(std::clamp<int64_t>(width, 1, 4096))}) {
        std::string why;
        if (check_sheet_size(width, height, phases, why) &&
            (width < 1 || height < 1 || width > max_drawn_side || height > max_drawn_side))
            std::abort();
    }
    return 0;
}
