/*
 * Lays a run of characters out as SVG text and, once that sheet has been rendered to a PNG, pushes
 * each glyph against the left edge of its cell. Both halves place glyph n at column n %
 * charset_grid_columns and row n / charset_grid_columns, so they have to be given the same layout.
 * A mismatch that alters the image size is refused. Failures return false with the reason in
 * error.
 */
#include "tools/contentgen/charset_sheet.h"

#include "tools/contentgen/image.h"

#include <cstdio>

namespace {

// Both codes belong to the run, hence the + 1: 33 to 126 are 94 glyphs.
int glyph_count(const charset_layout &l) {
    return l.last_code - l.first_code + 1;
}
// Rounds up so that a part-filled last row still counts: 94 glyphs give (94 + 5) / 6 = 16 rows.
int grid_rows(const charset_layout &l) {
    return (glyph_count(l) + charset_grid_columns - 1) / charset_grid_columns;
}

// The character as XML text: the five reserved characters as references, the rest as themselves.
std::string xml_char(int code) {
    // A bare '<' or '&' from the run would break the markup around it.
    switch (code) {
    case '&':
        return "&amp;";
    case '<':
        return "&lt;";
    case '>':
        return "&gt;";
    case '"':
        return "&quot;";
    case '\'':
        return "&apos;";
    default:
        return std::string(1, char(code));
    }
}

// Pixels fainter than this are dropped: they would count as ink for the glyph's width while
// showing nothing.
constexpr int faint_alpha = 8;

} // namespace

bool write_charset_svg(const std::string &path, const charset_layout &l, std::string &error) {
    FILE *file = fopen(path.c_str(), "w");
    if (!file) return error = "can not create " + path, false;
    const int width = charset_grid_columns * l.cell_width, height = grid_rows(l) * l.cell_height;
    fprintf(file, "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\">\n", width, height);
    fprintf(file,
            "<style>text{font-family:'%s';font-weight:bold;font-size:%gpx;"
            "white-space:pre}</style>\n<defs>\n",
            l.font_family.c_str(), l.font_size);
    // One gradient per row, from the cap height to the baseline, so every glyph of a row shades
    // alike whatever its own height.
    const double cap = l.font_size * 0.73;
    // With the default layout row 0 has its baseline at 19 and cap at 13.14, so its gradient runs
    // from y 5.86 to 19.
    for (int r = 0; r < grid_rows(l); ++r) {
        const double base = r * l.cell_height + l.baseline;
        fprintf(file,
                "<linearGradient id=\"ink%d\" gradientUnits=\"userSpaceOnUse\" x1=\"0\" y1=\"%g\" x2=\"0\" "
                "y2=\"%g\"><stop offset=\"0\" stop-color=\"#fffbe0\"/><stop offset=\"0.45\" "
                "stop-color=\"#ffd65c\"/><stop offset=\"1\" stop-color=\"#e8741a\"/></linearGradient>\n",
                r, base - cap, base);
    }
    fprintf(file, "</defs>\n");
    for (int n = 0; n < glyph_count(l); ++n) {
        const int code = l.first_code + n;
        const int r = n / charset_grid_columns, c = n % charset_grid_columns;
        // The 5 pixels leave room for the outline to the left of the glyph; align_charset refuses
        // ink in a cell's first column.
        const double x = c * l.cell_width + 5, y = r * l.cell_height + l.baseline;
        const std::string ch = xml_char(code);
        // The shadow is written before the glyph because later SVG elements paint over earlier
        // ones.
        fprintf(file,
                "<text x=\"%g\" y=\"%g\" fill=\"#000\" fill-opacity=\"0.55\" stroke=\"#000\" "
                "stroke-opacity=\"0.55\" stroke-width=\"2\">%s</text>\n",
                x + 1.5, y + 1.5, ch.c_str());
        // Stroke first, then fill, so the inner half of the outline does not eat into thin strokes
        // of the letter.
        fprintf(file,
                "<text x=\"%g\" y=\"%g\" fill=\"url(#ink%d)\" stroke=\"#3a1806\" stroke-width=\"2\" "
                "paint-order=\"stroke\">%s</text>\n",
                x, y, r, ch.c_str());
    }
    fprintf(file, "</svg>\n");
    // Buffered text may reach the disk only on closing, so a full disk can show up here first.
    if (fclose(file) != 0) return error = "can not write " + path, false;
    return true;
}

bool align_charset(const std::string &in, const std::string &out, const charset_layout &l,
                   std::string &error) {
    rgba_image sheet;
    if (!read_png(in, sheet, error)) return false;
    const int width = charset_grid_columns * l.cell_width, height = grid_rows(l) * l.cell_height;
    if (sheet.width != width || sheet.height != height)
        return error = in + " does not have the charset's size", false;
    // Has to come before the cells are measured, since the scan below counts any alpha other than
    // 0 as ink. Alpha 7 is cleared, 8 stays.
    for (uint32_t &p : sheet.pixels)
        if (alpha_of(p) < faint_alpha) p = 0;
    rgba_image result(width, height);
    for (int n = 0; n < glyph_count(l); ++n) {
        const int x0 = (n % charset_grid_columns) * l.cell_width,
                  y0 = (n / charset_grid_columns) * l.cell_height;
        const rgba_image cell = sheet.crop(x0, y0, l.cell_width, l.cell_height);
        // Starting values that mean no ink yet: left lies past the last column, the others before
        // the first.
        int left = l.cell_width, right = -1, top = -1, bottom = -1;
        for (int y = 0; y < cell.height; ++y)
            for (int x = 0; x < cell.width; ++x)
                if (alpha_of(cell.at(x, y)) != 0) {
                    if (x < left) left = x;
                    if (x > right) right = x;
                    if (top < 0) top = y;
                    bottom = y;
                }
        char code[32];
        snprintf(code, sizeof code, "%d", l.first_code + n);
        // A blank cell has no left edge to align. A run that took in the space, code 32, would end
        // here.
        if (right < 0) return error = in + ": glyph " + code + " has no ink", false;
        if (left == 0 || top == 0 || right == l.cell_width - 1 || bottom == l.cell_height - 1)
            return error = in + ": glyph " + code + " does not fit its cell", false;
        // Only columns are dropped, never rows, so the glyphs of a row keep their common baseline.
        // With left at 4 in a 30-pixel cell, 26 columns are pasted at the cell's start.
        result.paste(cell.crop(left, 0, l.cell_width - left, l.cell_height), x0, y0);
    }
    return write_png(out, result, error);
}
