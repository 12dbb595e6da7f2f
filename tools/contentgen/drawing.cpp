/*
 * Finds out which files an SVG drawing depends on and how large it declares itself to be.
 * read_drawing walks the markup once and collects file names from attributes, style elements and
 * style sheet instructions, along with the root tag that declared_size and declares_whole_width
 * work on. drawing_inputs starts from such a list of names and follows it through the drawings
 * named in turn. The resulting paths suit write_depfile, and the names relative to the drawing's
 * folder suit copy_named_file. Functions that can fail return false and leave the reason in error.
 */
#include "tools/contentgen/drawing.h"

#include "tools/source_number/member_name.h"
#include "tools/source_number/source_text.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sys/stat.h>

namespace {

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// Changes ASCII letters only and keeps the length, so a position found in the folded text is also
// valid in the original.
std::string lower(std::string text) {
    for (char &c : text) c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return text;
}

// Text of nothing but white space gives an empty string.
std::string trimmed(const std::string &text) {
    size_t from = 0, to = text.size();
    while (from < to && is_space(text[from])) ++from;
    while (to > from && is_space(text[to - 1])) --to;
    return text.substr(from, to - from);
}

// The part of a name after a namespace prefix: "xlink:href" is an href, "svg:style" a style.
std::string local_name(const std::string &name) {
    const size_t colon = name.rfind(':');
    return colon == std::string::npos ? name : name.substr(colon + 1);
}

// A name as a file: the part before '#', nothing for a part of the drawing itself or a data: URI.
void add_name(const std::string &written, int line, std::vector<named_file> &names) {
    // "parts/wing.svg#tip" becomes "parts/wing.svg", while "#ink0" becomes empty and is skipped
    // below.
    const std::string name = trimmed(written.substr(0, written.find('#')));
    if (name.empty() || lower(name.substr(0, 5)) == "data:") return;
    names.push_back({name, line});
}

// The url(...) of CSS text from `from`: each found is added with the line it stands on.
void url_names(const std::string &css, int first_line, std::vector<named_file> &names) {
    // Used for searching only, as CSS keywords may be in either case. The names themselves are cut
    // from css, because file names keep their case.
    const std::string folded = lower(css);
    int line = first_line;
    size_t counted = 0;
    auto line_at = [&](size_t at) {
        for (; counted < at; ++counted) line += css[counted] == '\n';
        return line;
    };
    for (size_t at = folded.find("url("); at != std::string::npos; at = folded.find("url(", at + 4)) {
        size_t k = at + 4;
        while (k < css.size() && is_space(css[k])) ++k;
        std::string written;
        // A quoted name runs to the same kind of quote, so it may hold a ')'. Without a closing
        // quote it takes the rest of the text.
        if (k < css.size() && (css[k] == '"' || css[k] == '\'')) {
            const size_t close = css.find(css[k], k + 1);
            written = css.substr(k + 1, close == std::string::npos ? std::string::npos : close - k - 1);
        } else {
            // White space before the ')' is still in the text here; add_name trims it.
            const size_t close = css.find(')', k);
            written = css.substr(k, close == std::string::npos ? std::string::npos : close - k);
        }
        add_name(written, line_at(at), names);
    }
    // @import "file.css" (the form with url() is found above).
    for (size_t at = folded.find("@import"); at != std::string::npos; at = folded.find("@import", at + 7)) {
        size_t k = at + 7;
        while (k < css.size() && is_space(css[k])) ++k;
        // Without a quote this is the url() form, which the loop above has already added.
        if (k >= css.size() || (css[k] != '"' && css[k] != '\'')) continue;
        const size_t close = css.find(css[k], k + 1);
        add_name(css.substr(k + 1, close == std::string::npos ? std::string::npos : close - k - 1),
                 line_at(at), names);
    }
}

// CSS text without its comments, their line ends kept.
std::string without_comments(const std::string &css) {
    std::string out;
    for (size_t k = 0; k < css.size();) {
        if (css.compare(k, 2, "/*") == 0) {
            const size_t end = css.find("*/", k + 2);
            // A comment that is never closed runs to the end of the text.
            const size_t stop = end == std::string::npos ? css.size() : end + 2;
            for (size_t j = k; j < stop; ++j)
                if (css[j] == '\n') out += '\n';
            k = stop;
        } else {
            out += css[k++];
        }
    }
    return out;
}

// A length of the root's width or height in pixels, as rsvg-convert reads it at 96 pixels an
// inch and a 12-pixel font; false for a percentage, a length that is none, or one not above 0.
bool length_in_pixels(const std::string *written, double &pixels, bool &whole) {
    // A missing attribute arrives as a null pointer and counts as no length.
    if (!written) return false;
    const std::string text = trimmed(*written);
    size_t k = 0;
    // A minus sign is read like any other, and the value is then turned down by the test for above
    // 0.
    if (k < text.size() && (text[k] == '+' || text[k] == '-')) ++k;
    const size_t digits_at = k;
    while (k < text.size() && text[k] >= '0' && text[k] <= '9') ++k;
    const bool integral = k > digits_at;
    bool fraction = false;
    if (k < text.size() && text[k] == '.') {
        ++k;
        const size_t fraction_at = k;
        while (k < text.size() && text[k] >= '0' && text[k] <= '9') ++k;
        fraction = k > fraction_at;
    }
    // Digits on either side of the point are enough: ".5" is a number, "." is not.
    if (!integral && !fraction) return false;
    // The 'e' belongs to the number only when digits follow. "2e1px" is 20 pixels, whereas in
    // "2em" the scan stops before the 'e' and leaves "em" as the unit.
    if (k < text.size() && (text[k] == 'e' || text[k] == 'E')) {
        size_t e = k + 1;
        if (e < text.size() && (text[e] == '+' || text[e] == '-')) ++e;
        const size_t exponent_at = e;
        while (e < text.size() && text[e] >= '0' && text[e] <= '9') ++e;
        if (e > exponent_at) k = e, fraction = true;
    }
    // strtod gets just the characters scanned above, so forms it would otherwise accept, such as
    // "inf" or hexadecimal, never reach it.
    const double value = std::strtod(text.substr(0, k).c_str(), nullptr);
    const std::string unit = lower(text.substr(k));
    // Pixels for one of each unit: "12pt" is 12 * 96 / 72 = 16. A unit not listed, '%' among them,
    // falls through to false.
    static const struct {
        const char *unit;
        double pixels;
    } units[] = {{"", 1},           {"px", 1},        {"in", 96}, {"cm", 96 / 2.54}, {"mm", 96 / 25.4},
                 {"pt", 96.0 / 72}, {"pc", 96.0 / 6}, {"em", 12}, {"ex", 6}};
    for (const auto &u : units)
        if (unit == u.unit) {
            pixels = value * u.pixels;
            // Judges the way the length is written, not its value: "64" and "64px" are whole,
            // "64.0" and "1in" are not.
            whole = !fraction && u.pixels == 1;
            return std::isfinite(pixels) && pixels > 0;
        }
    return false;
}

// The four numbers of a viewBox, apart by white space or commas; its width and height above 0.
bool view_box(const std::string *written, double &width, double &height) {
    if (!written) return false;
    double numbers[4];
    const char *p = written->c_str();
    // The loop over separators stops at the string's closing zero, where strtod reads nothing and
    // leaves end at p; fewer than four numbers therefore fail.
    for (double &n : numbers) {
        while (is_space(*p) || *p == ',') ++p;
        char *end = nullptr;
        n = std::strtod(p, &end);
        if (end == p || !std::isfinite(n)) return false;
        p = end;
    }
    width = numbers[2], height = numbers[3];
    return width > 0 && height > 0;
}

// Whether text begins, after a byte-order mark and white space, with '<': a drawing, not a
// raster image.
bool is_drawing_text(const std::string &text) {
    // An empty file, or one of white space alone, is no drawing either.
    size_t k = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    while (k < text.size() && is_space(text[k])) ++k;
    return k < text.size() && text[k] == '<';
}

// The folder part of a path, with its '/', or "" for a name alone.
std::string folder_of(const std::string &path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// A name a drawing gives a file: plain names apart by '/'; false with the reason.
bool check_file_name(const std::string &name, std::string &why) {
    // The colon rules out addresses with a scheme as well as drive letters. Names come from
    // add_name, which drops empty ones, so there is a first character to look at.
    if (name.find(':') != std::string::npos || name[0] == '/')
        return why = "'" + name +
                     "' is no file of the drawing's folder (rsvg-convert reads none but those, " +
                     "named from the drawing's folder as parts/wing.svg)",
               false;
    // Checks the parts one after another: for "parts/wing.svg" first "parts", then "wing.svg",
    // whose missing slash ends the loop.
    for (size_t from = 0;;) {
        const size_t slash = name.find('/', from);
        const std::string part =
            name.substr(from, slash == std::string::npos ? std::string::npos : slash - from);
        if (!check_member_name(part, "the file name's part", why))
            return why = "the file '" + name + "': " + why + ", apart by '/'", false;
        if (slash == std::string::npos) return true;
        from = slash + 1;
    }
}

} // namespace

// Adds the files that one opening tag refers to, all under the tag's own line. The error text
// carries no line number; read_drawing puts it in front.
bool tag_names(const xml_tag &tag, int line, std::vector<named_file> &names, std::string &error) {
    const std::string element = local_name(tag.name);
    for (const xml_attribute &a : tag.attributes) {
        if (a.name == "xml:base")
            return error = "xml:base: rsvg-convert then reads none of the files named under it; name them " +
                           std::string("from the drawing's folder instead"),
                   false;
        // A link (<a href>) or a script is never read by rsvg-convert.
        if (local_name(a.name) == "href" && element != "a" && element != "script")
            add_name(a.value, line, names);
        // Any attribute may hold a url(), such as fill, filter or style. Folding here is just a
        // quick test, and url_names does the actual search. A reference like url(#ink0) is looked
        // at too but add_name discards it.
        if (lower(a.value).find("url(") != std::string::npos) url_names(a.value, line, names);
    }
    return true;
}

// Comments go first so that a url() in a commented-out rule does not become a dependency; the line
// ends left behind keep first_line counting right.
void css_names(const std::string &css, int first_line, std::vector<named_file> &names) {
    url_names(without_comments(css), first_line, names);
}

// Resets out, then fills it in a single pass. Names are kept in the order met and may repeat;
// drawing_inputs weeds out the repeats. Messages made here start with a line number and no path,
// so a caller can put the path and a colon before them.
bool read_drawing(const std::string &text, drawing_markup &out, std::string &error) {
    out = drawing_markup();
    xml_reader reader(text, xml_reader::declared_entities::replaced);
    line_counter lines(text);
    xml_tag tag;
    bool rooted = false;
    size_t style_body = std::string::npos; // where the text of an open <style> begins
    while (reader.next(tag, error)) {
        // The first tag decides: it must open an svg element, with or without a namespace prefix.
        if (!rooted) {
            if (tag.closing || local_name(tag.name) != "svg")
                return error = line_of(text, tag.begin) + ": the drawing's first element is <" + tag.name +
                               ">, not <svg>",
                       false;
            // A copy, because the reader fills the same tag again on its next step.
            out.root = tag;
            rooted = true;
        }
        const int line = lines.line(tag.begin);
        if (tag.closing) {
            // The CSS of a style element is complete only at its closing tag, so it is taken here,
            // from the end of the opening tag to the start of this one.
            if (style_body != std::string::npos && local_name(tag.name) == "style") {
                std::string css;
                if (!reader.character_data(style_body, tag.begin, css, error)) return false;
                css_names(css, lines.line(style_body), out.names);
                style_body = std::string::npos;
            }
            continue;
        }
        if (!tag_names(tag, line, out.names, error))
            return error = std::to_string(line) + ": " + error, false;
        // A self-closed <style/> has no text and no closing tag to wait for.
        if (local_name(tag.name) == "style" && !tag.empty) style_body = tag.end;
    }
    // The loop ends in the same way at the end of the text and on broken markup; error tells the
    // two apart.
    if (!error.empty()) return false;
    if (!rooted) return error = "1: the drawing holds no element <svg>", false;
    // Instructions are gone through after the walk, so their names follow those of the tags.
    for (const xml_instruction &instruction : reader.instructions()) {
        if (instruction.target != "xml-stylesheet") continue;
        // Its pseudo-attributes read as a tag's attributes are.
        const std::string as_tag = "<x " + instruction.content + "/>";
        // Content such as href="a.css" type="text/css" turns into one empty tag x with two
        // attributes.
        xml_reader pseudo(as_tag, xml_reader::declared_entities::refused);
        xml_tag attributes;
        std::string ignored;
        // An instruction that cannot be read this way adds no name and does not fail the drawing.
        if (pseudo.next(attributes, ignored))
            if (const std::string *href = attributes.attribute("href"))
                add_name(*href, lines.line(instruction.begin), out.names);
    }
    return true;
}

// Takes width and height where both are usable lengths, and otherwise works out what is missing
// from the viewBox. A percentage counts as missing. Fractions are rounded up, so 10.2 pixels
// become 11.
bool declared_size(const xml_tag &root, int64_t &width, int64_t &height, std::string &error) {
    double w = 0, h = 0, box_w = 0, box_h = 0;
    bool whole = false;
    const bool has_w = length_in_pixels(root.attribute("width"), w, whole);
    const bool has_h = length_in_pixels(root.attribute("height"), h, whole);
    const bool has_box = view_box(root.attribute("viewBox"), box_w, box_h);
    // One usable side keeps its value and the viewBox supplies the proportion: width 64 with a
    // viewBox of 32 by 16 gives a height of 64 * 16 / 32 = 32. With neither side the viewBox's own
    // size is used.
    if (!(has_w && has_h)) {
        if (!has_box)
            return error =
                       "declares no size: give its <svg> a width and a height in pixels (or a viewBox); " +
                       std::string("without one it is drawn as large as what it draws"),
                   false;
        if (has_w)
            h = w * box_h / box_w;
        else if (has_h)
            w = h * box_w / box_h;
        else
            w = box_w, h = box_h;
    }
    // Far past every bound, before they are made whole numbers.
    constexpr double far = 1e12;
    // The cap comes before the conversion because turning a double too large for int64_t into one
    // is undefined. It also catches a side that overflowed to infinity in the scaling above.
    width = int64_t(std::ceil(std::fmin(w, far)));
    height = int64_t(std::ceil(std::fmin(h, far)));
    return true;
}

// True only when both sides are written as plain whole pixel counts, so a size taken from the
// viewBox does not qualify. The order matters: whole is tested for the width before the second
// call overwrites it with the height's.
bool declares_whole_width(const xml_tag &root) {
    double pixels = 0;
    bool whole = false;
    return length_in_pixels(root.attribute("width"), pixels, whole) && whole &&
           length_in_pixels(root.attribute("height"), pixels, whole);
}

// When reading fails the check is skipped, so error keeps the reason for the failed read.
bool read_drawing_file(const std::string &path, std::string &text, std::string &error) {
    return read_source_bytes(path, text, error) && check_drawing_bytes(path, text, error);
}

// The test for gzip comes first, so a compressed drawing gets a message that says how to mend it
// rather than a complaint about its bytes.
bool check_drawing_bytes(const std::string &path, const std::string &text, std::string &error) {
    if (text.compare(0, 2, "\x1F\x8B") == 0)
        return error = path + ": is compressed (gzip); save the drawing as plain SVG", false;
    // A byte-order mark is XML's own; what check_source_text finds beyond it is refused.
    const bool marked = text.compare(0, 3, "\xEF\xBB\xBF") == 0;
    // Just one mark at the very start is taken off; the rest of the text goes to the check as it
    // is.
    return check_source_text(path, marked ? text.substr(3) : text, error);
}

// Fills inputs and relative side by side: entry i of one is the path to open and entry i of the
// other the name as written in a drawing. Entry 0 is the drawing itself, with an empty name. After
// a failure both may be partly filled.
bool drawing_inputs(const std::string &path, const std::vector<named_file> &names,
                    std::vector<std::string> &inputs, std::vector<std::string> &relative,
                    std::string &error) {
    inputs = {path};
    relative = {""};
    // rsvg-convert finds every name from the first drawing's folder, also those of the files that
    // drawing names: so does this, each name once.
    const std::string folder = folder_of(path);
    struct pending {
        std::string path;
        std::vector<named_file> names;
    };
    // Drawings whose names are still to be followed. The list is used as a stack, so the drawing
    // found last is worked on first.
    std::vector<pending> work = {{path, names}};
    std::set<std::string> seen;
    while (!work.empty()) {
        // Copied out, because pop_back destroys the entry and the loop below pushes new ones.
        const pending file = work.back();
        work.pop_back();
        for (const named_file &named : file.names) {
            const std::string where = file.path + ":" + std::to_string(named.line) + ": ";
            std::string why, bytes;
            if (!check_file_name(named.name, why)) return error = where + why, false;
            // Besides skipping repeats, this ends the walk when drawings name each other in a
            // circle.
            if (!seen.insert(named.name).second) continue;
            const std::string full = folder + named.name;
            if (!read_source_bytes(full, bytes, why))
                return error = where + "names " + named.name + ": " + why, false;
            inputs.push_back(full);
            relative.push_back(named.name);
            // A file that does not begin with '<', such as a PNG, is an input but is not searched
            // for further names.
            if (!is_drawing_text(bytes)) continue;
            drawing_markup markup;
            // This check is given the path and writes its own message into error, while
            // read_drawing knows no path and needs it added.
            if (!check_drawing_bytes(full, bytes, error)) return false;
            if (!read_drawing(bytes, markup, why)) return error = full + ":" + why, false;
            work.push_back({full, markup.names});
        }
    }
    return true;
}

// Copies a file to the same relative name under another folder, so a drawing placed there still
// finds it. The name is appended to folder directly, so folder must end with '/' or be empty. keep
// is a path that must not be overwritten, compared as text.
bool copy_named_file(const std::string &source, const std::string &folder, const std::string &name,
                     const std::string &keep, std::string &error) {
    const std::string copy = folder + name;
    if (copy == keep)
        return error = copy + ": the file " + name + " a drawing names would take this place", false;
    // Creates the parent folders from the outside in: for "a/b/c.svg" first "a", then "a/b".
    for (size_t slash = name.find('/'); slash != std::string::npos; slash = name.find('/', slash + 1)) {
        const std::string part = folder + name.substr(0, slash);
        struct stat status;
        // mkdir also fails when the folder is already there, so a failure counts only if the path
        // is not a directory.
        if (mkdir(part.c_str(), 0777) != 0 && (stat(part.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)))
            return error = "can not create the folder " + part + " (" + std::strerror(errno) + ")", false;
    }
    // Device and inode together identify a file, however its path is spelled. Opening the copy
    // would empty the source itself in that case, and a failed write would then lose it.
    struct stat from, to;
    if (stat(source.c_str(), &from) == 0 && stat(copy.c_str(), &to) == 0 && from.st_dev == to.st_dev &&
        from.st_ino == to.st_ino)
        return true; // the copy's place is the file itself
    std::string bytes;
    if (!read_source_bytes(source, bytes, error)) return false;
    std::ofstream file(copy, std::ios::binary);
    if (!file) return error = "can not create " + copy, false;
    file << bytes;
    // Flushing here brings a write error to light while it can still be reported; the destructor
    // would swallow it.
    if (!file.flush()) return error = "can not write " + copy, false;
    return true;
}

// Writes a single make rule, the target followed by each input on a continued line of its own, so
// that a change to any input makes the target out of date.
bool write_depfile(const std::string &depfile, const std::string &target,
                   const std::vector<std::string> &inputs, std::string &error) {
    // Make's own escapes in a rule: a blank and '#' after a backslash, '$' doubled.
    auto escaped = [](const std::string &path) {
        std::string out;
        for (char c : path) {
            if (c == ' ' || c == '#' || c == '\\') out += '\\';
            // Adds the first of the two '$'; the line below adds the character itself.
            if (c == '$') out += '$';
            out += c;
        }
        return out;
    };
    std::string rule = escaped(target) + ":";
    for (const std::string &input : inputs) rule += " \\\n  " + escaped(input);
    rule += "\n";
    std::ofstream file(depfile, std::ios::binary);
    if (!file) return error = "can not create " + depfile, false;
    file << rule;
    if (!file.flush()) return error = "can not write " + depfile, false;
    return true;
}
