// libFuzzer target: a corner map (data/demo/maps), laid into a level's tile block as
// `contentgen tiles` lays it, with a style of its own that declares every landmark the demo's
// maps place. A map is laid or refused with a message that names its file and line; a map with a
// NUL byte or a byte-order mark is refused; every tile of a block laid names a phase of the tile
// set.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tests/fuzz/message_line.h"
#include "tools/contentgen/tileset.h"

namespace {

const char *const style = R"(<svg xmlns="http://www.w3.org/2000/svg">
<defs>
  <g id="terrainA"/><g id="terrainB"/>
  <g id="landmark-wreck" data-tiles="2x2" data-terrain="A"/>
  <g id="landmark-village" data-tiles="2x2" data-terrain="B"/>
  <g id="landmark-lighthouse" data-tiles="1x2" data-terrain="B"/>
  <g id="landmark-lake" data-tiles="2x2" data-terrain="A"/>
  <g id="landmark-fort" data-tiles="2x2" data-terrain="B"/>
  <g id="landmark-windmill" data-tiles="2x1" data-terrain="A"/>
  <g id="landmark-crater" data-tiles="2x2" data-terrain="A"/>
  <g id="landmark-radar" data-tiles="2x2" data-terrain="B"/>
  <g id="landmark-tanks" data-tiles="2x1" data-terrain="A"/>
  <g id="landmark-wide" data-tiles="8x8" data-terrain="B"/>
</defs>
</svg>
)";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static std::vector<landmark> landmarks;
    static int phases = 0;
    if (!phases) {
        std::string error;
        if (!read_landmarks(style, landmarks, error)) std::abort();
        phases = first_landmark_phase;
        for (const landmark &l : landmarks) phases += l.width * l.height;
    }
    const std::string path = "maps/m.map", map(reinterpret_cast<const char *>(data), size);
    std::string block, error;
    if (!tile_block(path, map, "art/s.tiles.svg", style, block, error)) {
        if (!names_its_line(error, path)) std::abort();
        return 0;
    }
    if (holds_what_no_source_may(map)) std::abort();
    // "  tile X Y SPRITE PHASE" lines between the block's first lines and its end.
    std::istringstream lines(block);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.compare(0, 7, "  tile ") != 0) continue;
        const size_t last = line.rfind(' ');
        const long phase = std::strtol(line.c_str() + last + 1, nullptr, 10);
        if (phase < 0 || phase >= phases) std::abort();
    }
    return 0;
}
