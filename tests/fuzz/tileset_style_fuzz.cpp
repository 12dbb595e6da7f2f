// libFuzzer target: a terrain style (tools/contentgen/tileset.h), read as `contentgen tileset`
// reads it and drawn into its tile set's sheet. A style is drawn or refused with a message that
// names its file and line (a style with a NUL byte or a byte-order mark is refused), and the sheet
// drawn reads as XML again within the bounds of what rsvg-convert reads
// (tools/contentgen/xml_tags.h), as rsvg-convert will read it.
// The count of tiles asked for is the one the style's landmarks make, so that the sheet is drawn.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/fuzz/message_line.h"
#include "tools/contentgen/tileset.h"
#include "tools/contentgen/xml_tags.h"

namespace {

// Each noise picture costs a tile of gradient noise per octave and a PNG, far more than the rest
// of a style: past the first, "periodic-noise:" is made "periodic-noisy:", a plain value of the
// same length, so that the demo's styles (a score of pictures each) are searched at speed.
constexpr int drawn_pictures = 1;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string path = "art/s.tiles.svg", key = "periodic-noise:";
    std::string style(reinterpret_cast<const char *>(data), size);
    int pictures = 0;
    for (size_t at = style.find(key); at != std::string::npos; at = style.find(key, at + 1))
        if (++pictures > drawn_pictures) style[at + key.size() - 2] = 'y';
    std::vector<landmark> landmarks;
    std::string error;
    int phases = first_landmark_phase;
    const bool unreadable = holds_what_no_source_may(style);
    if (read_landmarks(style, landmarks, error)) {
        if (unreadable) std::abort();
        for (const landmark &l : landmarks) phases += l.width * l.height;
    } else if (error.empty() || error[0] < '1' || error[0] > '9')
        std::abort(); // "LINE: ..."
    std::string sheet;
    if (!tileset_svg(path, style, phases, sheet, error)) {
        if (!names_its_line(error, path)) std::abort();
        return 0;
    }
    if (unreadable) std::abort();
    xml_reader reader(sheet, xml_reader::declared_entities::refused);
    xml_tag tag;
    while (reader.next(tag, error)) {
    }
    if (!error.empty()) std::abort();
    return 0;
}
