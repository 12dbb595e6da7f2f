/*
 * Checks sprite drawings before they are rendered, cuts the rendered sheets into phase images and
 * lays those out on one page. The size bounds are applied twice: to the size a drawing declares,
 * so that costly rendering is refused early, and to the rendered PNG's header before its pixels
 * are decoded. Only after that can the bytes each phase keeps in the game be counted, since they
 * depend on the pixels. The contact sheet comes last, because it reads the files slicing wrote, by
 * names built from the manifest. The functions share no state; a refusal is a false return, with
 * its reason in a string where the caller gets one.
 */
#include "tools/contentgen/sheet_tools.h"

#include "game/sprite.h"
#include "tools/contentgen/drawing.h"
#include "tools/contentgen/image.h"
#include "tools/source_number/member_name.h"
#include "tools/source_number/source_number.h"
#include "tools/source_number/source_text.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

// Sprites are appended to out, which is not cleared first; after a failure it still holds those of
// the lines before the bad one.
bool read_manifest(const std::string &path, std::vector<manifest_sprite> &out, std::string &error) {
    std::string text;
    if (!read_source_text(path, text, error)) return false;
    std::istringstream in(text);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        // A '#' cuts the line wherever it stands, even inside a word. Without one, find gives npos
        // and substr keeps the whole line.
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        manifest_sprite s;
        // Blank and comment lines are skipped here, but the loop still counts them, so s.line
        // matches what an editor shows.
        if (!(words >> s.name)) continue;
        const std::string where = path + ":" + std::to_string(number) + ": ";
        std::string phases, rest, why;
        // The read into rest has to fail: a fourth word makes the line malformed.
        if (!(words >> s.source >> phases) || (words >> rest))
            return error = where + "expected: name source phases", false;
        // The count was taken as a word, not read straight into an int, so that read_whole can
        // apply the range and word the refusal.
        if (!read_whole(phases, whole_range(1, max_manifest_phases), "the phase count", s.phases, why))
            return error = where + why, false;
        // As the build reads the manifest (data/game_pack.cmake): plain names, files of art/.
        if (!check_member_name(s.name, "the sprite name", why) ||
            !check_member_name(s.source, "the sprite's source", why))
            return error = where + why, false;
        s.line = number;
        out.push_back(s);
    }
    return true;
}

// The result only decorates another message, so a manifest that fails to read is no error here:
// the caller falls back to the file's own path. If a name occurs twice, the first line wins.
std::string sprite_place(const std::string &manifest, const std::string &name) {
    std::vector<manifest_sprite> sprites;
    std::string ignored;
    if (!read_manifest(manifest, sprites, ignored)) return "";
    for (const manifest_sprite &s : sprites)
        if (s.name == name) return manifest + ":" + std::to_string(s.line);
    return "";
}

bool check_sheet_size(int64_t width, int64_t height, int phases, std::string &why) {
    const std::string size = std::to_string(width) + " x " + std::to_string(height) + " pixels";
    // This bound comes first because it also keeps the later products small: 32767 x 32767 x 4 is
    // 4294705156, past 32 bits but far inside int64_t.
    if (width > max_drawn_side || height > max_drawn_side)
        return why = "a sheet of " + size + ": rsvg-convert draws at most " + std::to_string(max_drawn_side) +
                     " pixels a side",
               false;
    // Rounded up, so an uneven sheet is judged by its widest possible phase: 10 pixels in 3 phases
    // count as 4. Unevenness itself is left to the callers. A count below 1 treats the sheet as
    // one phase and avoids dividing by zero.
    const int64_t phase_width = phases > 0 ? (width + phases - 1) / phases : width;
    if (!image_size_valid(phase_width, height))
        return why = "a phase of " + std::to_string(phase_width) + " x " + std::to_string(height) +
                     " pixels is more than the game loads as one image (at most " +
                     std::to_string(max_image_bytes) + " bytes of pixels, as 4096 x 4096)",
               false;
    // This counts raw pixels, four bytes each, since the drawn content is not known yet;
    // slice_sheet later counts what the phases really keep.
    if (width * height * 4 > max_sprite_kept_bytes)
        return why = "a sheet of " + size + " holds " + std::to_string(width * height * 4) +
                     " bytes of pixels, more than the " + std::to_string(max_sprite_kept_bytes) +
                     " the game keeps of one sprite",
               false;
    return true;
}

std::string uneven_phases(int64_t width, int phases) {
    return "the sheet is " + std::to_string(width) + " pixels wide: not " + std::to_string(phases) +
           " equal phases";
}

// phases must be at least 1, the least read_manifest accepts, because the width is divided by it.
bool check_sprite_drawing(const std::string &svg, int phases, const std::string &depfile,
                          const std::string &target, const std::string &place, std::string &error) {
    std::string text, why;
    drawing_markup markup;
    if (!read_drawing_file(svg, text, error)) return false;
    // The reader's reason already begins with its line number, so only the path and a colon go
    // before it.
    if (!read_drawing(text, markup, why)) return error = svg + ":" + why, false;
    const std::string at_root = svg + ":" + line_of(text, markup.root.begin) + ": ";
    int64_t width = 0, height = 0;
    if (!declared_size(markup.root, width, height, why) || !check_sheet_size(width, height, phases, why))
        return error = at_root + why, false;
    // A width in other units was rounded up to whole pixels, so its remainder proves nothing yet;
    // slice_sheet tests the rendered width instead.
    if (declares_whole_width(markup.root) && width % phases != 0)
        return error = (place.empty() ? at_root : place + ": ") + uneven_phases(width, phases), false;
    std::vector<std::string> inputs, relative;
    // The rule is written last, so a refused drawing gets none. The drawing itself is the first of
    // the inputs.
    return drawing_inputs(svg, markup.names, inputs, relative, error) &&
           write_depfile(depfile, target, inputs, error);
}

bool slice_sheet(const std::string &sheet_path, int phases, const std::string &prefix,
                 const std::string &place, std::string &error) {
    const std::string where = (place.empty() ? sheet_path : place) + ": ";
    rgba_image sheet;
    std::string refused;
    // read_png puts the sheet's path before a size refusal, while this message should begin with
    // the manifest line. The reason is therefore kept aside in refused; when that stays empty, the
    // failure was in opening or decoding and read_png's own message stands.
    if (!read_png(sheet_path, sheet, error, [&](int64_t width, int64_t height, std::string &why) {
            if (check_sheet_size(width, height, phases, why)) return true;
            refused = why;
            return false;
        }))
        return error = refused.empty() ? error : where + refused, false;
    // The count is tested before the remainder is taken, since check_sheet_size lets a count below
    // 1 through.
    if (phases < 1 || sheet.width % phases != 0)
        return error = where + uneven_phases(sheet.width, phases), false;
    const int w = sheet.width / phases;
    // What the phases keep in the game, counted as the game counts it, before any is written.
    std::vector<rgba_image> cut;
    int64_t kept = 0;
    for (int k = 0; k < phases; ++k) {
        // A sheet 320 pixels wide with 4 phases gives w = 80 and columns starting at 0, 80, 160
        // and 240.
        cut.push_back(sheet.crop(k * w, 0, w, sheet.height));
        const int64_t phase = kept_in_game(cut.back());
        if (phase < 0)
            return error = where + "its phase " + std::to_string(k) +
                           " keeps more in the game than one image " + "may (" +
                           std::to_string(max_image_kept_bytes) + " bytes of runs and mask)",
                   false;
        kept += phase;
    }
    if (kept > max_sprite_kept_bytes)
        return error = where + "its " + std::to_string(phases) + " phases keep " + std::to_string(kept) +
                       " bytes in the game, more than the " + std::to_string(max_sprite_kept_bytes) +
                       " a sprite may keep (transparent pixels keep least)",
               false;
    // Numbering starts at 0, and write_contact_sheet builds the same names to find these files
    // again.
    for (int k = 0; k < phases; ++k)
        if (!write_png(prefix + "_" + std::to_string(k) + ".png", cut[size_t(k)], error)) return false;
    return true;
}

namespace {

bool read_bytes(const std::string &path, std::vector<unsigned char> &out) {
    // Binary mode matters: translated line ends would corrupt the PNG bytes embedded in the page.
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

} // namespace

bool write_contact_sheet(const std::string &out, const std::string &manifest, const std::string &art_dir,
                         std::string &error) {
    std::vector<manifest_sprite> sprites;
    if (!read_manifest(manifest, sprites, error)) return false;
    constexpr int page_width = 1600, margin = 16, label_height = 22, gap = 8, max_side = 200;
    std::ostringstream body;
    int y = margin;
    for (const manifest_sprite &s : sprites) {
        // y moves down when a row of phases wraps, so the label's place is remembered from the
        // start of the block.
        const int label_y = y;
        int x = margin, row_height = 0, w = 0, h = 0;
        // Collected apart from body because the label goes before the pictures but states a size
        // known only once they are read.
        std::ostringstream images;
        for (int k = 0; k < s.phases; ++k) {
            const std::string path = art_dir + "/" + s.name + "_" + std::to_string(k) + ".png";
            rgba_image phase;
            std::vector<unsigned char> bytes;
            // Each file is read twice: decoded for its width and height, and as raw bytes that go
            // into the page unchanged, so the page needs no other file.
            if (!read_png(path, phase, error) || !read_bytes(path, bytes)) return false;
            w = phase.width, h = phase.height;
            // Large pictures (wallpapers, logos) are shown at most max_side pixels on a side.
            const double shown = std::min(1.0, double(max_side) / std::max(w, h));
            // An 800 x 600 phase is scaled by 0.25 to 200 x 150; a 64 x 64 one keeps its size, as
            // the scale never exceeds 1.
            const int sw = int(w * shown), sh = int(h * shown);
            // The second test keeps the first picture of a row from wrapping, which would only
            // leave an empty row. With pictures 200 wide, the eighth would start at 1472 and end
            // at 1672, past the limit of 1584, so seven fit.
            if (x + sw > page_width - margin && x > margin) {
                x = margin;
                y += row_height + gap;
                row_height = 0;
            }
            images << "<rect x=\"" << x << "\" y=\"" << y + label_height << "\" width=\"" << sw
                   << "\" height=\"" << sh << "\" fill=\"url(#check)\"/>\n<image x=\"" << x << "\" y=\""
                   << y + label_height << "\" width=\"" << sw << "\" height=\"" << sh
                   << "\" href=\"data:image/png;base64," << base64(bytes) << "\"/>\n";
            x += sw + gap;
            row_height = std::max(row_height, sh);
        }
        // The size shown is the last phase's, in its real pixels and not as scaled for the page.
        body << "<text x=\"" << margin << "\" y=\"" << label_y + 16 << "\">" << s.name << "  (" << s.phases
             << (s.phases == 1 ? " phase, " : " phases, ") << w << " x " << h << ")</text>\n"
             << images.str();
        // The label's height is added once per sprite, however many rows its phases took: one row
        // 200 high moves y on by 22 + 200 + 16 = 238.
        y += label_height + row_height + 2 * gap;
    }
    // Opened only after every phase was read, so a missing picture leaves an earlier page
    // untouched; the page's height is not known before then either.
    std::ofstream file(out);
    if (!file) return error = "can not create " + out, false;
    file << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << page_width << "\" height=\"" << y + margin
         << "\">\n<defs><pattern id=\"check\" width=\"16\" height=\"16\" patternUnits=\"userSpaceOnUse\">"
            "<rect width=\"16\" height=\"16\" fill=\"#2a2d34\"/><rect width=\"8\" height=\"8\" "
            "fill=\"#363a43\"/>"
            "<rect x=\"8\" y=\"8\" width=\"8\" height=\"8\" fill=\"#363a43\"/></pattern></defs>\n"
            "<rect width=\"100%\" height=\"100%\" fill=\"#14161b\"/>\n"
            "<style>text{font-family:'DejaVu Sans';font-size:14px;fill:#e8e4d8}</style>\n"
         << body.str() << "</svg>\n";
    // Flushing brings out write errors still held back by the buffer, which the destructor would
    // swallow.
    if (!file.flush()) return error = "can not write " + out, false;
    return true;
}
