#include "tools/contentgen/tileset.h"

#include "tools/contentgen/drawing.h"
#include "tools/contentgen/image.h"
#include "tools/contentgen/sheet_tools.h"
#include "tools/contentgen/xml_tags.h"
#include "tools/source_number/member_name.h"
#include "tools/source_number/source_number.h"
#include "tools/source_number/source_text.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <vector>

static_assert(max_tileset_tiles * tile_side <= max_drawn_side,
              "a tile set's sheet is one that rsvg-convert draws");

namespace {

// Corners in clockwise order from the top left, and the edge that follows each corner
// clockwise (edge k runs from corner k to corner k + 1).
constexpr int corner_bit[4] = {1, 2, 4, 8};
struct point {
    double x, y;
};
constexpr point corner_at[4] = {{0, 0}, {tile_side, 0}, {tile_side, tile_side}, {0, tile_side}};
constexpr point edge_middle[4] = {
    {tile_side / 2.0, 0}, {tile_side, tile_side / 2.0}, {tile_side / 2.0, tile_side}, {0, tile_side / 2.0}};
// Inward normals of the edges: borders leave an edge along these.
constexpr point edge_normal[4] = {{0, 1}, {-1, 0}, {0, -1}, {1, 0}};

bool is_b(int set, int corner) {
    return (set & corner_bit[corner & 3]) != 0;
}
bool edge_mixed(int set, int edge) {
    return is_b(set, edge) != is_b(set, edge + 1);
}

// The edge where the border that enters at `edge` leaves again. Walking clockwise from a B
// corner, the border turns back towards the previous mixed edge, so each B corner region is cut
// off on its own (the two diagonal sets give two separate corners of B).
int partner_edge(int set, int edge) {
    // The B corner beside this edge: the corner before it (edge start) or after it (edge end).
    if (is_b(set, edge)) {
        for (int k = 1; k <= 4; ++k)
            if (edge_mixed(set, edge - k + 4)) return (edge - k + 4) & 3;
    } else {
        for (int k = 1; k <= 4; ++k)
            if (edge_mixed(set, edge + k)) return (edge + k) & 3;
    }
    return edge;
}

std::string fmt(double v) {
    char text[32];
    snprintf(text, sizeof text, "%.2f", v);
    std::string s = text;
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
    return s;
}

std::string pt(point p) {
    return fmt(p.x) + "," + fmt(p.y);
}

// A border curve from the middle of edge a to the middle of edge b: it leaves and meets each edge
// at right angles and bows a little inside the tile, by an amount fixed per pair of edges so that
// every tile of a set is drawn alike.
std::string border_curve(int a, int b) {
    const point p = edge_middle[a], q = edge_middle[b];
    const bool opposite = ((a + 2) & 3) == b;
    const double reach = opposite ? 46 : 34;
    const point c1 = {p.x + edge_normal[a].x * reach, p.y + edge_normal[a].y * reach};
    const point c2 = {q.x + edge_normal[b].x * reach, q.y + edge_normal[b].y * reach};
    if (!opposite) return "C" + pt(c1) + " " + pt(c2) + " " + pt(q);
    // Straight across: an S-bend through a point beside the centre keeps it from looking ruled.
    const double side = (a & 1) ? 1 : -1;
    const point m = {tile_side / 2.0 + (a & 1 ? 0 : side * 9), tile_side / 2.0 + (a & 1 ? side * 9 : 0)};
    const point d = {(q.x - p.x) / 6, (q.y - p.y) / 6};
    return "C" + pt(c1) + " " + pt({m.x - d.x, m.y - d.y}) + " " + pt(m) + " S" + pt(c2) + " " + pt(q);
}

// The outline of terrain B inside the tile, as SVG path data; empty for set 0.
std::string region_b(int set) {
    if (set == 15) return "M0,0 H128 V128 H0 Z";
    std::string path;
    bool visited[4] = {};
    for (int start = 0; start < 4; ++start) {
        if (!is_b(set, start) || visited[start]) continue;
        // Back up to the first B corner of this run, the one right after a mixed edge.
        int c = start;
        while (!edge_mixed(set, c + 3)) c = (c + 3) & 3;
        path += "M" + pt(corner_at[c]);
        for (;;) {
            visited[c] = true;
            const int edge = c;
            if (!edge_mixed(set, edge)) {
                c = (c + 1) & 3;
                path += " L" + pt(corner_at[c]);
                continue;
            }
            const int other = partner_edge(set, edge);
            path += " L" + pt(edge_middle[edge]) + " " + border_curve(edge, other);
            c = (other + 1) & 3;
            if (visited[c]) break;
            path += " L" + pt(corner_at[c]);
        }
        path += " Z ";
    }
    return path;
}

constexpr double border_overrun = 48;

// The borders alone (open curves), for the bands drawn along them.
std::string borders(int set) {
    std::string path;
    bool used[4] = {};
    for (int edge = 0; edge < 4; ++edge) {
        if (!edge_mixed(set, edge) || used[edge] || !is_b(set, edge)) continue;
        const int other = partner_edge(set, edge);
        used[edge] = used[other] = true;
        // Each end runs on straight out of the tile, where the neighbour's border continues it,
        // so bands that are blurred fade alike on both sides of the edge.
        const point a = edge_middle[edge], b = edge_middle[other];
        const point na = edge_normal[edge], nb = edge_normal[other];
        path += "M" + pt({a.x - na.x * border_overrun, a.y - na.y * border_overrun}) + " L" + pt(a) + " " +
                border_curve(edge, other) + " L" +
                pt({b.x - nb.x * border_overrun, b.y - nb.y * border_overrun}) + " ";
    }
    return path;
}

// Gradient noise that repeats every tile: the lattice wraps at `cells` cells a tile side, so a
// picture of it joins its own copies without a seam (feTurbulence's stitching in rsvg-convert
// does not). Octaves double the cells and halve the weight.
uint32_t lattice_hash(uint32_t seed, int i, int j) {
    uint32_t h = seed * 0x9e3779b9u ^ uint32_t(i) * 0x85ebca6bu ^ uint32_t(j) * 0xc2b2ae35u;
    h ^= h >> 16;
    h *= 0x7feb352du;
    h ^= h >> 15;
    h *= 0x846ca68bu;
    h ^= h >> 16;
    return h;
}

double gradient_noise(double x, double y, int cells, uint32_t seed) {
    const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    const double fx = x - x0, fy = y - y0;
    auto corner = [&](int dx, int dy) {
        const int i = ((x0 + dx) % cells + cells) % cells, j = ((y0 + dy) % cells + cells) % cells;
        const double angle = lattice_hash(seed, i, j) * (6.283185307179586 / 4294967296.0);
        return std::cos(angle) * (fx - dx) + std::sin(angle) * (fy - dy);
    };
    auto fade = [](double t) { return t * t * t * (t * (t * 6 - 15) + 10); };
    const double u = fade(fx), v = fade(fy);
    const double top = corner(0, 0) + (corner(1, 0) - corner(0, 0)) * u;
    const double bottom = corner(0, 1) + (corner(1, 1) - corner(0, 1)) * u;
    return top + (bottom - top) * v;
}

// The opacity of the inset window at (x, y): nothing within inset_clear pixels of the tile's
// edges, all of it from inset_clear + inset_fade inwards, a smooth step between.
constexpr double inset_clear = 6, inset_fade = 26;
double inset_weight(int x, int y) {
    const double edge =
        std::fmin(std::fmin(x + 0.5, tile_side - x - 0.5), std::fmin(y + 0.5, tile_side - y - 0.5));
    const double t = std::fmin(1.0, std::fmax(0.0, (edge - inset_clear) / inset_fade));
    return t * t * (3 - 2 * t);
}

std::string png_uri(const rgba_image &img, std::string &error) {
    std::vector<unsigned char> png;
    if (!encode_png(img, png, error)) return "";
    return "data:image/png;base64," + base64(png);
}

// A tile-sized grey picture of fractal noise as a PNG data URI.
bool noise_uri(int cells, int octaves, uint32_t seed, std::string &uri, std::string &error) {
    rgba_image img(tile_side, tile_side);
    for (int y = 0; y < tile_side; ++y)
        for (int x = 0; x < tile_side; ++x) {
            double sum = 0, weight = 0.5, total = 0;
            for (int o = 0, c = cells; o < octaves; ++o, c *= 2, weight *= 0.5) {
                sum += weight * gradient_noise((x + 0.5) * c / tile_side, (y + 0.5) * c / tile_side, c,
                                               seed + uint32_t(o));
                total += weight;
            }
            const int v = int(std::lround(std::fmin(255.0, std::fmax(0.0, 128 + sum / total * 230))));
            img.at(x, y) = 0xFF000000u | uint32_t(v) << 16 | uint32_t(v) << 8 | uint32_t(v);
        }
    uri = png_uri(img, error);
    return !uri.empty();
}

// What the generators use of a style: the bodies of its first <style> and <defs> elements as
// written (copied into the sheet), where the <defs> tag stands, the start tags inside <defs>
// and their ids, the attribute values that name generated pictures, and the files that what is
// copied into the sheet names (tools/contentgen/drawing.h).
struct style_markup {
    std::string style_body, defs_body;
    size_t defs_at = std::string::npos; // the <defs> tag's '<'
    std::vector<xml_tag> defined;
    std::set<std::string> ids;
    std::vector<xml_attribute> pictures; // values "periodic-noise:..." and "inset-window"
    std::vector<named_file> names;
    bool defines(const std::string &id) const { return ids.count(id) != 0; }
};

const std::string noise_key = "periodic-noise:", window_key = "inset-window";

// Reads the style's tags. False with "LINE: ..." when its markup is broken or passes a bound of
// what rsvg-convert reads (the sheet copies its <style> and <defs> without the rest, so a style
// declares no entities), or <defs> or <style> has no end. With `names`, also the files named.
bool read_style_markup(const std::string &text, style_markup &out, bool names, std::string &error) {
    out = style_markup();
    // The first element of each name whose body is wanted, while it is open: where its body
    // begins and how deep elements of its name nest inside it.
    struct capture {
        const char *name;
        std::string *body;
        size_t open_at = std::string::npos, body_at = 0;
        int depth = 0, tag_depth = 0;
        bool done = false;
    } captures[2] = {{"style", &out.style_body}, {"defs", &out.defs_body}};
    capture &defs = captures[1];
    xml_reader reader(text, xml_reader::declared_entities::refused);
    line_counter lines(text);
    size_t css_at = std::string::npos; // the text of a <style> copied into the sheet, while open
    xml_tag tag;
    while (reader.next(tag, error)) {
        const bool copied = defs.depth > 0 && !tag.closing; // inside <defs>: the sheet holds it
        if (copied) {
            if (const std::string *id = tag.attribute("id")) out.ids.insert(*id);
            out.defined.push_back(tag);
            // In the sheet the <defs> stand inside its <svg>, one element deep.
            if (tag.depth - defs.tag_depth + 1 >= max_xml_depth)
                return error = line_of(text, tag.begin) + ": elements nest more than " +
                               std::to_string(max_xml_depth) +
                               " deep in the tile set's sheet, whose <defs> " + "stand inside its <svg>",
                       false;
        }
        for (const xml_attribute &a : tag.attributes)
            if (a.value.compare(0, noise_key.size(), noise_key) == 0 || a.value == window_key)
                out.pictures.push_back(a);
        const bool first_style = !captures[0].done && captures[0].depth == 0 && tag.name == "style";
        if (names && (copied || first_style)) {
            const int line = lines.line(tag.begin);
            if (!tag_names(tag, line, out.names, error))
                return error = std::to_string(line) + ": " + error, false;
            if (tag.name == "style" && !tag.empty) css_at = tag.end;
        }
        if (names && tag.closing && tag.name == "style" && css_at != std::string::npos) {
            std::string css;
            if (!reader.character_data(css_at, tag.begin, css, error)) return false;
            css_names(css, lines.line(css_at), out.names);
            css_at = std::string::npos;
        }
        for (capture &c : captures) {
            if (c.done || tag.name != c.name) continue;
            if (c.depth == 0) {
                if (tag.closing) continue;
                c.open_at = tag.begin;
                c.tag_depth = tag.depth;
                if (tag.empty) {
                    c.done = true;
                    continue;
                }
                c.body_at = tag.end;
                c.depth = 1;
            } else if (tag.closing) {
                if (--c.depth == 0) {
                    *c.body = text.substr(c.body_at, tag.begin - c.body_at);
                    c.done = true;
                }
            } else if (!tag.empty) {
                ++c.depth;
            }
        }
    }
    if (!error.empty()) return false;
    for (const capture &c : captures)
        if (c.depth > 0)
            return error = line_of(text, c.open_at) + ": <" + c.name + "> has no </" + c.name + ">", false;
    out.defs_at = captures[1].open_at;
    return true;
}

// Replaces every attribute value "periodic-noise:CELLS:OCTAVES:SEED" of the text by the
// picture's data URI, and every value "inset-window" by a white tile that fades to transparent
// towards its edges (a mask that lets an overlay change the inside of a tile and leaves its
// edges to join its neighbours). The URIs hold no line ends: every line keeps its number. A
// picture is drawn once however often the style names it; more than max_noise_pictures names are
// refused at the first one past them, since each puts a tile of noise into the sheet's text.
bool expand_noise(std::string &text, std::string &error) {
    style_markup markup;
    if (!read_style_markup(text, markup, false, error)) return false;
    std::string window_uri;
    std::vector<std::string> uris;
    std::map<std::array<int64_t, 3>, std::string> drawn; // by cells, octaves and seed
    // Counted before any is drawn: a style past the bound costs nothing.
    int noise_pictures = 0;
    for (const xml_attribute &picture : markup.pictures)
        if (picture.value != window_key && ++noise_pictures > max_noise_pictures)
            return error = line_of(text, picture.value_begin) + ": the style names more than " +
                           std::to_string(max_noise_pictures) +
                           " noise pictures (periodic-noise), the most one " + "holds",
                   false;
    for (const xml_attribute &picture : markup.pictures) {
        auto where = [&] { return line_of(text, picture.value_begin) + ": "; };
        std::string uri;
        if (picture.value == window_key) {
            if (window_uri.empty()) {
                rgba_image img(tile_side, tile_side);
                for (int y = 0; y < tile_side; ++y)
                    for (int x = 0; x < tile_side; ++x)
                        img.at(x, y) = uint32_t(std::lround(255 * inset_weight(x, y))) << 24 | 0xFFFFFFu;
                window_uri = png_uri(img, error);
                if (window_uri.empty()) return error = where() + error, false;
            }
            uri = window_uri;
        } else {
            // The three numbers between the colons, each whole and in its range.
            std::string fields[3], why;
            const std::string spec = picture.value.substr(noise_key.size());
            size_t from = 0;
            for (int k = 0; k < 3; ++k) {
                const size_t colon = k < 2 ? spec.find(':', from) : spec.size();
                if (colon == std::string::npos)
                    return error = where() + "periodic-noise wants CELLS:OCTAVES:SEED, not '" + spec + "'",
                           false;
                fields[k] = spec.substr(from, colon - from);
                from = colon + 1;
            }
            int cells = 0, octaves = 0;
            int64_t seed = 0;
            if (!read_whole(fields[0], whole_range(1, tile_side), "periodic-noise's CELLS", cells, why) ||
                !read_whole(fields[1], whole_range(1, 6), "periodic-noise's OCTAVES", octaves, why) ||
                !read_whole(fields[2], whole_range(0, 4294967295), "periodic-noise's SEED", seed, why))
                return error = where() + why, false;
            std::string &known = drawn[{cells, octaves, seed}];
            if (known.empty() && !noise_uri(cells, octaves, unsigned(seed), known, error))
                return error = where() + error, false;
            uri = known;
        }
        uris.push_back(uri);
    }
    // From the last to the first, so that the places of those before stay as they are.
    for (size_t k = uris.size(); k-- > 0;)
        text.replace(markup.pictures[k].value_begin,
                     markup.pictures[k].value_end - markup.pictures[k].value_begin, uris[k]);
    return true;
}

bool write_text(const std::string &path, const std::string &text, std::string &error) {
    std::ofstream file(path, std::ios::binary);
    if (!file) return error = "can not create " + path, false;
    file << text;
    if (!file.flush()) return error = "can not write " + path, false;
    return true;
}

// One corner set's tile in a variant: terrain A with its overlay, terrain B with its overlay in
// B's region, then the border's bands.
void write_set_tile(std::ostream &svg, int set, int variant) {
    const std::string vary = variant > 0 ? std::to_string(variant) : "";
    if (set != 15) {
        svg << "<use xlink:href=\"#terrainA\"/>";
        if (!vary.empty()) {
            if (set != 0) svg << "<g clip-path=\"url(#a" << set << ")\">";
            svg << "<use xlink:href=\"#varyA" << vary << "\"/>";
            if (set != 0) svg << "</g>";
        }
    }
    if (set == 15) {
        svg << "<use xlink:href=\"#terrainB\"/>";
        if (!vary.empty()) svg << "<use xlink:href=\"#varyB" << vary << "\"/>";
    }
    if (set == 0 || set == 15) return;
    svg << "<g clip-path=\"url(#b" << set << ")\"><use xlink:href=\"#terrainB\"/>";
    if (!vary.empty()) svg << "<use xlink:href=\"#varyB" << vary << "\"/>";
    svg << "</g>";
    for (const char *band : {"bandA1", "bandA2", "bandA3", "bandA4"})
        svg << "<g clip-path=\"url(#a" << set << ")\"><use xlink:href=\"#border" << set
            << "\" fill=\"none\" class=\"" << band << "\"/></g>";
    for (const char *band : {"bandB1", "bandB2", "bandB3", "bandB4"})
        svg << "<g clip-path=\"url(#b" << set << ")\"><use xlink:href=\"#border" << set
            << "\" fill=\"none\" class=\"" << band << "\"/></g>";
}

int phase_count(const std::vector<landmark> &landmarks) {
    int count = first_landmark_phase;
    for (const landmark &l : landmarks) count += l.width * l.height;
    return count;
}

// The landmarks among the elements of the style's <defs>: those whose id begins "landmark-".
bool landmarks_of(const std::string &text, const style_markup &markup, std::vector<landmark> &out,
                  std::string &error) {
    const std::string key = "landmark-";
    int phase = first_landmark_phase;
    for (const xml_tag &tag : markup.defined) {
        const std::string *id = tag.attribute("id");
        if (!id || id->compare(0, key.size(), key) != 0) continue;
        const std::string where = line_of(text, tag.begin) + ": ";
        landmark l;
        l.name = id->substr(key.size());
        const std::string *tiles_value = tag.attribute("data-tiles"),
                          *terrain_value = tag.attribute("data-terrain");
        const std::string tiles = tiles_value ? *tiles_value : "",
                          terrain = terrain_value ? *terrain_value : "";
        if (l.name.empty() ||
            l.name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_") != std::string::npos)
            return error = where + "a landmark's name is lower case letters, digits and '_'", false;
        const size_t x = tiles.find('x');
        std::string why;
        if (x == std::string::npos)
            return error = where + "landmark " + l.name + " wants data-tiles=\"WxH\", not \"" + tiles + "\"",
                   false;
        if (!read_whole(tiles.substr(0, x), whole_range(1, 8), "landmark " + l.name + "'s width in tiles",
                        l.width, why) ||
            !read_whole(tiles.substr(x + 1), whole_range(1, 8), "landmark " + l.name + "'s height in tiles",
                        l.height, why))
            return error = where + why, false;
        if (terrain != "A" && terrain != "B")
            return error = where + "landmark " + l.name + " wants data-terrain=\"A\" or \"B\"", false;
        for (const landmark &other : out)
            if (other.name == l.name)
                return error = where + "landmark " + l.name + " is declared twice", false;
        if (phase + l.width * l.height > max_tileset_tiles)
            return error = where + "landmark " + l.name + " takes the tile set past " +
                           std::to_string(max_tileset_tiles) +
                           " tiles, the most one sheet holds (rsvg-convert " + "draws at most " +
                           std::to_string(max_drawn_side) + " pixels across)",
                   false;
        l.on_b = terrain == "B";
        l.first_phase = phase;
        phase += l.width * l.height;
        out.push_back(l);
    }
    return true;
}

} // namespace

bool read_landmarks(const std::string &style_text, std::vector<landmark> &out, std::string &error) {
    style_markup markup;
    return check_source_lines(style_text, error) && read_style_markup(style_text, markup, false, error) &&
           landmarks_of(style_text, markup, out, error);
}

bool tileset_svg(const std::string &style_path, std::string style, int phases, std::string &sheet,
                 std::string &error, std::vector<named_file> *names) {
    // The readers' messages begin with the line they name.
    style_markup markup;
    if (!check_source_lines(style, error) || !expand_noise(style, error) ||
        !read_style_markup(style, markup, true, error))
        return error = style_path + ":" + error, false;
    // What the <defs> lack is named at their tag (at the first line when there is none).
    const std::string at_defs =
        style_path + ":" + line_of(style, markup.defs_at == std::string::npos ? 0 : markup.defs_at) + ": ";
    for (const char *needed :
         {"terrainA", "terrainB", "varyA1", "varyA2", "varyA3", "varyB1", "varyB2", "varyB3"})
        if (!markup.defines(needed))
            return error = at_defs +
                           "its <defs> must hold terrainA, terrainB, varyA1 to varyA3 and varyB1 to varyB3",
                   false;
    std::vector<landmark> landmarks;
    if (!landmarks_of(style, markup, landmarks, error)) return error = style_path + ":" + error, false;
    const int count = phase_count(landmarks);
    if (count != phases)
        return error = at_defs + "the style makes " + std::to_string(count) + " tiles, not the " +
                       std::to_string(phases) + " of the manifest",
               false;
    const std::string &defs = markup.defs_body;
    std::ostringstream svg;
    svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\""
        << tile_side * count << "\" height=\"" << tile_side << "\">\n"
        << "<!-- Generated by contentgen tileset from " << style_path.substr(style_path.rfind('/') + 1)
        << " -->\n<style>" << markup.style_body << "</style>\n<defs>" << defs
        << "\n<clipPath id=\"tile\"><rect width=\"128\" height=\"128\"/></clipPath>\n";
    for (int set = 1; set < 15; ++set)
        svg << "<clipPath id=\"b" << set << "\"><path d=\"" << region_b(set) << "\"/></clipPath>\n"
            << "<clipPath id=\"a" << set << "\"><path d=\"M0,0 H128 V128 H0 Z " << region_b(set)
            << "\" clip-rule=\"evenodd\"/></clipPath>\n"
            << "<path id=\"border" << set << "\" d=\"" << borders(set) << "\"/>\n";
    svg << "</defs>\n";
    for (int phase = 0; phase < count; ++phase) {
        svg << "<g transform=\"translate(" << phase * tile_side << ",0)\"><g clip-path=\"url(#tile)\">";
        if (phase < corner_sets) {
            write_set_tile(svg, phase, 0);
        } else if (phase < first_variant_phase) {
            const bool b = phase >= corner_sets + decorations;
            const int k = (phase - corner_sets) % decorations + 1;
            const std::string decor = std::string(b ? "decorB" : "decorA") + std::to_string(k);
            svg << "<use xlink:href=\"#terrain" << (b ? 'B' : 'A') << "\"/>";
            if (markup.defines(decor)) svg << "<use xlink:href=\"#" << decor << "\"/>";
        } else if (phase < first_landmark_phase) {
            const int k = phase - first_variant_phase;
            write_set_tile(svg, k % corner_sets, k / corner_sets + 1);
        } else {
            const landmark *l = &landmarks[0];
            for (const landmark &candidate : landmarks)
                if (candidate.first_phase <= phase) l = &candidate;
            const int k = phase - l->first_phase;
            svg << "<use xlink:href=\"#terrain" << (l->on_b ? 'B' : 'A') << "\"/><use xlink:href=\"#landmark-"
                << l->name << "\" transform=\"translate(" << -tile_side * (k % l->width) << ","
                << -tile_side * (k / l->width) << ")\"/>";
        }
        svg << "</g></g>\n";
    }
    svg << "</svg>\n";
    sheet = svg.str();
    if (names) *names = markup.names;
    return true;
}

bool write_tileset_svg(const std::string &style_path, int phases, const std::string &out,
                       const std::string &depfile, const std::string &target, std::string &error) {
    std::string style, sheet;
    std::vector<named_file> names;
    std::vector<std::string> inputs, relative;
    if (!read_source_text(style_path, style, error) ||
        !tileset_svg(style_path, style, phases, sheet, error, &names) ||
        !drawing_inputs(style_path, names, inputs, relative, error))
        return false;
    // The files the style names, beside the sheet under the names the style gives them: there
    // rsvg-convert finds them as it finds a sprite's in art/.
    const std::string folder = out.substr(0, out.rfind('/') + 1);
    for (size_t k = 1; k < inputs.size(); ++k)
        if (!copy_named_file(inputs[k], folder, relative[k], out, error)) return false;
    return write_text(out, sheet, error) &&
           (depfile.empty() || write_depfile(depfile, target, inputs, error));
}

namespace {

// The phases a tile of this corner set may take, the plain variant first.
std::vector<int> choices(int set) {
    std::vector<int> phases = {set};
    for (int v = 1; v < set_variants; ++v)
        phases.push_back(first_variant_phase + corner_sets * (v - 1) + set);
    if (set == 0 || set == 15)
        for (int k = 0; k < decorations; ++k)
            phases.push_back(corner_sets + (set == 15 ? decorations : 0) + k);
    return phases;
}

// A plain tile shows a decoration one time in four and one of its variants otherwise; a border
// tile one of its variants. The pick is made among those that differ from the tiles left of it
// and above it (`near`) and, while that leaves a choice, from the tile two to the left (`far`),
// so that no two side-by-side tiles are the same picture and a row does not fall into a rhythm
// of two. The hash of the place makes the pick.
int pick_phase(int set, int x, int y, const std::vector<int> &near, const std::vector<int> &far) {
    const std::vector<int> phases = choices(set);
    const uint32_t h = lattice_hash(0x51ed270bu, x, y);
    const bool decorated = phases.size() > size_t(set_variants) && h % 4 == 0;
    std::vector<int> allowed(phases.begin() + (decorated ? set_variants : 0),
                             decorated ? phases.end() : phases.begin() + set_variants);
    auto without = [](std::vector<int> list, int phase) {
        list.erase(std::remove(list.begin(), list.end(), phase), list.end());
        return list;
    };
    for (int phase : near) allowed = without(allowed, phase);
    for (int phase : far) {
        std::vector<int> fewer = without(allowed, phase);
        if (!fewer.empty()) allowed = fewer;
    }
    return allowed[h / 4 % allowed.size()];
}

} // namespace

bool tile_block(const std::string &map_path, const std::string &map_text, const std::string &style_path,
                const std::string &style, std::string &out, std::string &error) {
    if (!check_source_text(map_path, map_text, error)) return false;
    std::vector<landmark> landmarks;
    if (!read_landmarks(style, landmarks, error)) return error = style_path + ":" + error, false;
    std::istringstream in(map_text);
    std::vector<std::string> rows;
    struct placed {
        const landmark *what;
        int x, y, line;
    };
    std::vector<placed> laid;
    std::string line, sprite;
    // The first line that is no comment, where the sprite line belongs; the sprite line; the
    // first corner row.
    int first_line = 0, sprite_line = 0, first_row_line = 0;
    for (int number = 1; std::getline(in, line); ++number) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        if (!first_line) first_line = number;
        const std::string where = map_path + ":" + std::to_string(number) + ": ";
        if (line.compare(0, 7, "sprite ") == 0 && sprite.empty() && rows.empty()) {
            sprite = line.substr(7);
            sprite_line = number;
            // The tile set's sprite, and the build's art/NAME.tiles.svg: one plain word.
            std::string why;
            if (!check_member_name(sprite, "the map's sprite", why)) return error = where + why, false;
            continue;
        }
        if (line.compare(0, 9, "landmark ") == 0) {
            std::istringstream words(line.substr(9));
            std::string name, x, y, extra, why;
            placed p = {nullptr, 0, 0, number};
            if (!(words >> name >> x >> y) || words >> extra)
                return error = where + "a landmark line is: landmark NAME X Y", false;
            // The fit inside the map is tested once the map is read; these bounds keep the sums
            // of that test far from overflowing.
            if (!read_whole(x, whole_range(-max_map_side, max_map_side), "a landmark's X", p.x, why) ||
                !read_whole(y, whole_range(-max_map_side, max_map_side), "a landmark's Y", p.y, why))
                return error = where + why, false;
            for (const landmark &l : landmarks)
                if (l.name == name) p.what = &l;
            if (!p.what) return error = where + style_path + " has no landmark " + name, false;
            laid.push_back(p);
            continue;
        }
        if (line.find_first_not_of(".X") != std::string::npos)
            return error = where + "a corner row holds only '.' and 'X'", false;
        if (!rows.empty() && line.size() != rows[0].size())
            return error = where + "every corner row must be as long as the first", false;
        if (line.size() > size_t(max_map_side) || rows.size() == size_t(max_map_side))
            return error = where + "a map holds at most " + std::to_string(max_map_side) +
                           " corners a row and as many rows",
                   false;
        // The tiles of the rows so far and this one: a row of n + 1 corners gives n tiles.
        if (int64_t(rows.size()) * (int64_t(line.size()) - 1) > max_map_tiles)
            return error = where + "the map passes " + std::to_string(max_map_tiles) +
                           " tiles, the most one map lays (past it the game takes ever longer to start: " +
                           "400000 tiles add some 16 s)",
                   false;
        if (rows.empty()) first_row_line = number;
        rows.push_back(line);
    }
    if (sprite.empty() || sprite.find_first_of(" \t") != std::string::npos)
        return error = map_path + ":" +
                       std::to_string(!sprite.empty() ? sprite_line : std::max(first_line, 1)) +
                       ": the first line must be: sprite NAME",
               false;
    if (rows.size() < 2 || rows[0].size() < 2)
        return error = map_path + ":" + std::to_string(std::max(first_row_line, 1)) +
                       ": needs at least two rows of two corners",
               false;
    const int tile_rows = int(rows.size()) - 1, columns = int(rows[0].size()) - 1;
    const int top_y = tile_rows - 5; // the bottom map row is tile row -4
    // A tile's place in the map, row after row (sides of up to max_map_side: in 64 bits).
    auto place = [columns](int r, int x) { return size_t(r) * size_t(columns) + size_t(x); };
    std::vector<int> sets(place(tile_rows, 0)), phases(place(tile_rows, 0), -1);
    for (int r = 0; r < tile_rows; ++r) {
        const std::string &top = rows[size_t(r)], &bottom = rows[size_t(r) + 1];
        for (int x = 0; x < columns; ++x)
            sets[place(r, x)] = (top[size_t(x)] == 'X' ? 1 : 0) | (top[size_t(x) + 1] == 'X' ? 2 : 0) |
                                (bottom[size_t(x) + 1] == 'X' ? 4 : 0) | (bottom[size_t(x)] == 'X' ? 8 : 0);
    }
    for (const placed &p : laid) {
        const landmark &l = *p.what;
        const std::string where = map_path + ":" + std::to_string(p.line) + ": landmark " + l.name + " ";
        if (p.x < 0 || p.x + l.width > columns || p.y > top_y || p.y - l.height + 1 < -4)
            return error = where + "at " + std::to_string(p.x) + " " + std::to_string(p.y) +
                           " does not fit inside the map: X lies from 0 to " +
                           std::to_string(columns - l.width) + ", Y from " + std::to_string(l.height - 5) +
                           " to " + std::to_string(top_y),
                   false;
        for (int j = 0; j < l.height; ++j)
            for (int i = 0; i < l.width; ++i) {
                const size_t at = place(top_y - p.y + j, p.x + i);
                if (sets[at] != (l.on_b ? 15 : 0))
                    return error = where + "must stand on terrain " + (l.on_b ? "B" : "A") + " alone", false;
                if (phases[at] >= 0) return error = where + "overlaps another landmark", false;
                phases[at] = l.first_phase + j * l.width + i;
            }
    }
    for (int r = 0; r < tile_rows; ++r)
        for (int x = 0; x < columns; ++x) {
            const size_t at = place(r, x);
            if (phases[at] >= 0) continue;
            auto phase_at = [&](int dr, int dx) {
                const int rr = r + dr, xx = x + dx;
                return rr >= 0 && xx >= 0 && xx < columns ? phases[place(rr, xx)] : -1;
            };
            phases[at] =
                pick_phase(sets[at], x, top_y - r, {phase_at(0, -1), phase_at(-1, 0)}, {phase_at(0, -2)});
        }
    std::ostringstream block;
    block << "# Generated by contentgen tiles from " << map_path.substr(map_path.rfind('/') + 1)
          << "\nstart_tiles\n";
    for (int r = 0; r < tile_rows; ++r)
        for (int x = 0; x < columns; ++x)
            block << "  tile " << x << " " << top_y - r << " " << sprite << " " << phases[place(r, x)]
                  << "\n";
    block << "end_tiles\n";
    out = block.str();
    return true;
}

bool write_tile_block(const std::string &map_path, const std::string &style_path, const std::string &out,
                      std::string &error) {
    std::string style, map, block;
    if (!read_source_text(style_path, style, error) || !read_source_text(map_path, map, error)) return false;
    return tile_block(map_path, map, style_path, style, block, error) && write_text(out, block, error);
}
