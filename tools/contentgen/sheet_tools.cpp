#include "tools/contentgen/sheet_tools.h"

#include "tools/contentgen/image.h"
#include "tools/source_number/member_name.h"
#include "tools/source_number/source_number.h"
#include "tools/source_number/source_text.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

bool read_manifest(const std::string &path, std::vector<manifest_sprite> &out, std::string &error) {
    std::string text;
    if (!read_source_text(path, text, error)) return false;
    std::istringstream in(text);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        manifest_sprite s;
        if (!(words >> s.name)) continue;
        const std::string where = path + ":" + std::to_string(number) + ": ";
        std::string phases, rest, why;
        if (!(words >> s.source >> phases) || (words >> rest))
            return error = where + "expected: name source phases", false;
        if (!read_whole(phases, whole_range(1, max_manifest_phases), "the phase count", s.phases, why))
            return error = where + why, false;
        // As the build reads the manifest (data/game_pack.cmake): plain names, files of art/.
        if (!check_member_name(s.name, "the sprite name", why) ||
            !check_member_name(s.source, "the sprite's source", why))
            return error = where + why, false;
        out.push_back(s);
    }
    return true;
}

bool slice_sheet(const std::string &sheet_path, int phases, const std::string &prefix, std::string &error) {
    rgba_image sheet;
    if (!read_png(sheet_path, sheet, error)) return false;
    if (phases < 1 || sheet.width % phases != 0)
        return error = sheet_path + ": width " + std::to_string(sheet.width) + " is not " +
                       std::to_string(phases) + " equal phases",
               false;
    const int w = sheet.width / phases;
    for (int k = 0; k < phases; ++k)
        if (!write_png(prefix + "_" + std::to_string(k) + ".png", sheet.crop(k * w, 0, w, sheet.height),
                       error))
            return false;
    return true;
}

namespace {

bool read_bytes(const std::string &path, std::vector<unsigned char> &out) {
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
        const int label_y = y;
        int x = margin, row_height = 0, w = 0, h = 0;
        std::ostringstream images;
        for (int k = 0; k < s.phases; ++k) {
            const std::string path = art_dir + "/" + s.name + "_" + std::to_string(k) + ".png";
            rgba_image phase;
            std::vector<unsigned char> bytes;
            if (!read_png(path, phase, error) || !read_bytes(path, bytes)) return false;
            w = phase.width, h = phase.height;
            // Large pictures (wallpapers, logos) are shown at most max_side pixels on a side.
            const double shown = std::min(1.0, double(max_side) / std::max(w, h));
            const int sw = int(w * shown), sh = int(h * shown);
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
        body << "<text x=\"" << margin << "\" y=\"" << label_y + 16 << "\">" << s.name << "  (" << s.phases
             << (s.phases == 1 ? " phase, " : " phases, ") << w << " x " << h << ")</text>\n"
             << images.str();
        y += label_height + row_height + 2 * gap;
    }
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
    if (!file.flush()) return error = "can not write " + out, false;
    return true;
}
