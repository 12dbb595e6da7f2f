// The charset image of the packs: glyphs of a free font set as SVG text in the loader's grid
// (six cells a row, codes in the order of the charset block's runs), rendered by rsvg-convert,
// then each glyph moved to the left edge of its cell, because the game measures a glyph's width
// from the cell's first column to its last inked one.
#pragma once

#include <string>

struct charset_layout {
    int first_code = 33, last_code = 126; // one run
    int cell_width = 30, cell_height = 27;
    double font_size = 18;
    double baseline = 19; // from the cell's top
    std::string font_family = "DejaVu Sans";
};

constexpr int charset_grid_columns = 6;

// Writes the glyph sheet as SVG text: a gold gradient per row, a dark outline and a soft shadow.
bool write_charset_svg(const std::string &path, const charset_layout &layout, std::string &error);
// Reads the rendered sheet, drops the faintest edge pixels, moves every glyph to its cell's left
// edge and writes the result. Fails when a glyph touches an edge of its cell (the cell
// is too small for the font) or when the sheet does not have the layout's size.
bool align_charset(const std::string &in, const std::string &out, const charset_layout &layout,
                   std::string &error);
