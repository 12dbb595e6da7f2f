// Terrain tiles that join seamlessly: a corner set of the 16 ways two terrains can meet inside a
// square tile, each corner being terrain A or B. Where the corners of an edge differ, the border
// between the terrains crosses that edge at its middle, at right angles, so neighbouring tiles
// continue each other's borders. The materials come from a style SVG of a pack's art/ folder (its <style>
// and <defs>); this generator adds the geometry and the phase layout:
//   phases 0-15   corner sets: bit 1 top left, 2 top right, 4 bottom right, 8 bottom left is B
//   phases 16-18  all A with the style's decorations decorA1..decorA3
//   phases 19-21  all B with decorB1..decorB3
//   phases 22-69  the corner sets again in variants 1 to 3: phase 22 + 16 (v - 1) + set, its A
//                 part overlaid with varyAv and its B part with varyBv
//   phases 70-    the landmarks' tiles, landmark after landmark in the order of the style, each
//                 row by row from its top left tile
// The style supplies `terrainA` and `terrainB` (a 128 x 128 picture each, drawn under the
// tile's clip; an image href "periodic-noise:CELLS:OCTAVES:SEED" becomes grey noise that repeats
// every tile, the way to texture terrain without seams; an href "inset-window" becomes a white
// tile that fades to transparent from 32 pixels inside it to 6 pixels from its edges, a mask
// through which an overlay may texture a tile's inside anew) and may style the border with the classes
// bandA1 to bandA4 (drawn on the A side, in that order) and bandB1 to bandB4 (on the B side)
// through CSS. Bands must not be blurred: rsvg-convert filters a clipped group as if nothing lay
// outside it, so a blur fades at every tile edge; soft bands are stacks of plain strokes.
// The variants' overlays varyA1..varyA3 and varyB1..varyB3 must stay clear of the tile's edges
// (so every variant joins every other) and are required: a variant must look different.
// A landmark is a picture over several tiles of one terrain, a group of the <defs> such as
//   <g id="landmark-wreck" data-tiles="2x2" data-terrain="A"> ... </g>
// drawn in its own coordinates (2 x 128 by 2 x 128 here) over that terrain; it must stay clear
// of its outer edges and draw no blur across its inner ones.
#pragma once

#include "tools/contentgen/drawing.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr int tile_side = 128;
// The most tiles a set holds: its sheet, one row of tiles, is drawn by rsvg-convert, which draws at
// most 32767 pixels across.
constexpr int max_tileset_tiles = 255;
// The most noise pictures (periodic-noise) a style names: each puts a tile of noise, some 20 KB
// of PNG, into the sheet's text.
constexpr int max_noise_pictures = 32;
constexpr int max_map_side = 1 << 20; // corners a map row or column may hold, as far as X and Y may reach
// The most tiles one map lays: the game gathers a level's tiles in a list that grows 64 tiles at a
// time, so its start takes longer the more there are, faster than their count grows (measured from
// the program's start to its menu: 262,143 tiles 2.5 s more than the demo's 308, 400,000 16 s more,
// 800,000 103 s more).
constexpr int64_t max_map_tiles = int64_t(1) << 18;
constexpr int corner_sets = 16;
constexpr int set_variants = 4;
constexpr int decorations = 3;
constexpr int first_variant_phase = 22;
constexpr int first_landmark_phase = first_variant_phase + corner_sets * (set_variants - 1);

struct landmark {
    std::string name;
    int width = 0, height = 0; // in tiles
    bool on_b = false;         // drawn over terrain B, else A
    int first_phase = 0;       // of its top left tile; the others follow row by row
};

// The landmarks a style's <defs> declare, with their phases. The style is read as XML
// (tools/contentgen/xml_tags.h): an element's attributes in any order, apart by any white space,
// in either quotes, with XML's entities; nothing inside comments counts. A message begins with
// the line of the style it names: "LINE: ...".
bool read_landmarks(const std::string &style_text, std::vector<landmark> &out, std::string &error);

// The style's tile set as one SVG sheet; `phases` is the count the sprite manifest gives it,
// which must be the count the style makes. The files that the sheet's <style> and <defs> name
// (tools/contentgen/drawing.h) are found from the style's folder, refused at the style's line when
// one is not there, and copied beside the sheet under the names the style gives them, where
// rsvg-convert finds them. With a DEPFILE, the make rule of TARGET on the style and those files.
bool write_tileset_svg(const std::string &style_path, int phases, const std::string &out,
                       const std::string &depfile, const std::string &target, std::string &error);
// The same from the style's text, the sheet's text in `sheet`; `style_path` is the name the
// messages give ("PATH:LINE: ...") and the sheet's comment. `names`, when given, gets the files
// the sheet names.
bool tileset_svg(const std::string &style_path, std::string style, int phases, std::string &sheet,
                 std::string &error, std::vector<named_file> *names = nullptr);

// A level's tile block from a map of corners (data/demo/maps): a line "sprite NAME" names the tile
// set, then every line but comments holds one row of corners, '.' for terrain A and 'X' for B (lines starting
// with '#' are comments), the top line being the far end of the level; a row of n + 1 corners gives n tiles.
// The bottom row of tiles is tile row -4, where the level starts. A line "landmark NAME X Y" lays a
// landmark of the style with its top left tile at column X of tile row Y; all the tiles it covers
// must be of its terrain, inside the map and free of other landmarks. Every other tile takes one
// of its corner set's variants (plain tiles also the decorations), picked by a hash of its place
// and never the one of the tile left of it or above it (nor, while another is left, the one two
// to the left), so the block comes out the same on every build and neighbours differ.
bool write_tile_block(const std::string &map_path, const std::string &style_path, const std::string &out,
                      std::string &error);
// The same from the map's and the style's texts, the block's text in `block`; the paths are the
// names the messages give.
bool tile_block(const std::string &map_path, const std::string &map_text, const std::string &style_path,
                const std::string &style, std::string &block, std::string &error);
