// The tags of an XML text, read as XML writes them: a start tag's attributes may stand apart by
// any XML white space (space, tab, line ends) and be quoted with either quote, their values with
// the predefined entities and character references replaced and their white space made spaces;
// comments, CDATA sections, processing instructions and declarations hold no tags. The terrain
// styles (tools/contentgen/tileset.h) are read through it; rsvg-convert, which renders them, reads
// them as XML too, so both see the same elements and ids.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct xml_attribute {
    std::string name, value;
    size_t value_begin = 0, value_end = 0; // the value as written, between its quotes
};

struct xml_tag {
    std::string name;
    std::vector<xml_attribute> attributes; // in the order written
    size_t begin = 0, end = 0;             // its '<', and one past its '>'
    bool closing = false;                  // an end tag: </name>
    bool empty = false;                    // <name ... />

    // The attribute's value, or null when the tag has none of that name.
    const std::string *attribute(const std::string &attribute_name) const;
};

// The next start or end tag of the text from `at`, which moves past it. False at the end of the
// text, and false with a message in error, "LINE: ...", where the markup is broken; error stays
// empty at the end.
bool next_xml_tag(const std::string &text, size_t &at, xml_tag &tag, std::string &error);

// The line of a place in a text, counted from 1, as a message names it.
std::string line_of(const std::string &text, size_t at);
