// The drawings of a pack's art/ folder as rsvg-convert reads them, checked before it renders one:
// the files a drawing names, the size it declares, and the make rule of what the build made
// from it.
//
// A drawing names files in every way rsvg-convert loads one: the value of an attribute href or
// xlink:href (an <image>, a <use>, a gradient's or pattern's template, an XInclude), a url(...)
// in an attribute's value or in a <style> element (fill: url(other.svg#paint)), a CSS @import and
// the href of an <?xml-stylesheet?> instruction. A value that begins with '#' names a part of the
// drawing itself and a data: URI holds its picture; every other name is a file of the drawing's
// own folder, named by plain names apart by '/' (as parts/wing.svg): rsvg-convert reads no file
// outside that folder. A file named that is itself a drawing (its text begins with '<') names
// files too, and rsvg-convert finds those from the first drawing's folder as well (a drawing
// sub/q.svg that names p.svg has it read p.svg, not sub/p.svg). Every file named must be there,
// a regular file of at most max_source_text_bytes, or the drawing is refused at the line that
// names it: rsvg-convert would draw nothing in its place and say nothing.
#pragma once

#include "tools/contentgen/xml_tags.h"

#include <cstdint>
#include <string>
#include <vector>

// A file a drawing names: the name as written without its '#' part, and the line it stands on.
struct named_file {
    std::string name;
    int line = 0;
};

// The files the tag on that line names (its attributes' values), appended to names. False, with
// the reason in error, for an xml:base attribute, which turns rsvg-convert's reading of the names
// under it elsewhere.
bool tag_names(const xml_tag &tag, int line, std::vector<named_file> &names, std::string &error);
// The files a style sheet names (its url(...) and @import), css being the character data of a
// <style> element whose text begins on first_line, its line ends kept.
void css_names(const std::string &css, int first_line, std::vector<named_file> &names);

// What a drawing's text holds for the build: its root element and the files it names.
struct drawing_markup {
    xml_tag root;
    std::vector<named_file> names;
};

// Reads a whole drawing (an SVG of art/) through xml_reader, the entities it declares replaced.
// False with "LINE: ..." in error where it is broken, passes a bound of the reader, or has no
// root element <svg>.
bool read_drawing(const std::string &text, drawing_markup &out, std::string &error);

// The size in pixels rsvg-convert gives the drawing whose root is `root`: its width and height
// (px or none, in, cm, mm, pt, pc, em, ex; rounded up to whole pixels), else what its viewBox
// gives them. False with the reason in error when they give none (a drawing without a declared
// size is drawn as large as what it draws, which no bound can foresee).
bool declared_size(const xml_tag &root, int64_t &width, int64_t &height, std::string &error);
// Whether the declared width is whole pixels as written ("320", "320px"), which rsvg-convert
// draws exactly.
bool declares_whole_width(const xml_tag &root);

// The text of the drawing at path as read_source_bytes reads it, refused when it is no XML text
// the tools read: compressed (gzip), or holding a NUL byte. A UTF-8 byte-order mark is taken.
bool read_drawing_file(const std::string &path, std::string &text, std::string &error);
// The same checks on a drawing's text read already.
bool check_drawing_bytes(const std::string &path, const std::string &text, std::string &error);

// Every file the drawing at path (its names read already, in `names`) needs: the drawing
// itself, then each file it names, and the files those name in turn, each once, all found from
// the drawing's folder. False with "PATH:LINE: ..." naming the file and the line that names a
// file that is not there or no regular file, or a name of the wrong shape. `relative` gets each
// file's name as written, in the same order (the drawing's own: "").
bool drawing_inputs(const std::string &path, const std::vector<named_file> &names,
                    std::vector<std::string> &inputs, std::vector<std::string> &relative, std::string &error);

// A copy of the file at source as folder + name (name as drawing_inputs gives it), its folders
// made as needed; nothing when that is the file itself. Refused when the copy would take the
// place of `keep` (the sheet that names it).
bool copy_named_file(const std::string &source, const std::string &folder, const std::string &name,
                     const std::string &keep, std::string &error);

// Writes the make rule "TARGET: INPUT ..." as DEPFILE, which the build reads after the command:
// the output is made again when one of the inputs changes.
bool write_depfile(const std::string &depfile, const std::string &target,
                   const std::vector<std::string> &inputs, std::string &error);
