// Terrain tiles that join seamlessly: a corner set of the 16 ways two terrains can meet inside a
// square tile, each corner being terrain A or B. Where the corners of an edge differ, the border
// between the terrains crosses that edge at its middle, at right angles, so neighbouring tiles
// continue each other's borders. The materials come from a style SVG of data/art (its <style>
// and <defs>); this generator adds the geometry and the phase layout:
//   phases 0-15   corner sets: bit 1 top left, 2 top right, 4 bottom right, 8 bottom left is B
//   phases 16-18  all A with the style's decorations decorA1..decorA3
//   phases 19-21  all B with decorB1..decorB3
// The style supplies `terrainA` and `terrainB` (a 128 x 128 picture each, drawn under the
// tile's clip; an image href "periodic-noise:CELLS:OCTAVES:SEED" becomes grey noise that repeats
// every tile, the way to texture terrain without seams) and may style the border with the classes
// bandA1 to bandA4 (drawn on the A side, in that order) and bandB1 to bandB4 (on the B side)
// through CSS. Bands must not be blurred: rsvg-convert filters a clipped group as if nothing lay
// outside it, so a blur fades at every tile edge; soft bands are stacks of plain strokes.
#pragma once

#include <string>

constexpr int tile_side = 128;
constexpr int tileset_phases = 22;

bool write_tileset_svg(const std::string &style_path, const std::string &out, std::string &error);

// A level's tile block from a map of corners (data/demo/maps): a line "sprite NAME" names the tile
// set, then every line but comments holds one row of corners, '.' for terrain A and 'X' for B (lines starting
// with '#' are comments), the top line being the far end of the level; a row of n + 1 corners gives n tiles.
// The bottom row of tiles is tile row -4, where the level starts. Tiles of one terrain take a decorated
// variant chosen from their place.
bool write_tile_block(const std::string &map_path, const std::string &out, std::string &error);
