// The tags of an XML text, read as XML writes them: a start tag's attributes may stand apart by
// any XML white space (space, tab, line ends) and be quoted with either quote, their values with
// the predefined entities, the character references and the entities the text declares replaced
// and their white space made spaces; comments, CDATA sections, processing instructions and
// declarations hold no tags. The drawings of a pack (tools/contentgen/drawing.h) and the terrain
// styles (tools/contentgen/tileset.h) are read through it; rsvg-convert, which renders them,
// reads them as XML too, so both see the same elements, ids and pictures.
//
// The reader also holds a text to what rsvg-convert's XML parser (libxml2 without its option for
// huge documents) takes, so that a drawing it would refuse is refused here at its own line:
// elements nest at most max_xml_depth deep, a tag is at most max_xml_tag_bytes long, a name at
// most max_xml_name_bytes, every end tag closes the element open, the text is UTF-8 (unless its
// declaration names another encoding) with no control bytes XML does not allow, and every '&'
// begins a reference to a character or to an entity the text declares.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The parser takes 257 elements open at once and stops near 10,000,000 bytes of one tag (the
// attributes with their values): these bounds stay inside what it reads.
constexpr int max_xml_depth = 256;
constexpr size_t max_xml_tag_bytes = size_t(8) << 20;
constexpr size_t max_xml_name_bytes = 50000;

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
    int depth = 0;                         // elements open around it (0 for the root)

    // The attribute's value, or null when the tag has none of that name.
    const std::string *attribute(const std::string &attribute_name) const;
};

// A processing instruction, <?TARGET CONTENT?>, as written.
struct xml_instruction {
    std::string target, content;
    size_t begin = 0;
};

class xml_reader {
  public:
    // What the reader makes of the entities a DOCTYPE declares: refused at their declaration, for
    // a text whose elements are copied into another without the DOCTYPE (a terrain style's), or
    // replaced where they are referenced.
    enum class declared_entities { refused, replaced };

    xml_reader(const std::string &text, declared_entities entities);

    // The next start or end tag. False at the end of the text, and false with a message in error,
    // "LINE: ...", where the markup is broken or passes a bound; error stays empty at the end.
    bool next(xml_tag &tag, std::string &error);
    // The character data of text[from, to), which holds no tags: CDATA sections as written,
    // comments and processing instructions left out but for their line ends, references replaced.
    bool character_data(size_t from, size_t to, std::string &out, std::string &error) const;
    // The processing instructions passed so far.
    const std::vector<xml_instruction> &instructions() const { return instructions_; }

  private:
    struct entity {
        std::string name, value; // the replacement text as declared
    };
    bool check_characters(std::string &error);
    bool read_declarations(size_t from, size_t to, std::string &error);
    bool replace_references(size_t from, size_t to, bool in_value, std::string &out,
                            std::string &error) const;
    bool expand_entity(const std::string &name, size_t at, bool in_value, int depth, std::string &out,
                       std::string &error) const;
    bool read_tag(size_t open, xml_tag &tag, std::string &error);

    const std::string &text_;
    declared_entities mode_;
    size_t at_ = 0;
    bool checked_ = false;
    std::vector<entity> entities_;
    std::vector<std::pair<std::string, size_t>> open_; // the elements open: name, '<'
    std::vector<xml_instruction> instructions_;
};

// The line of a place in a text, counted from 1, as a message names it.
std::string line_of(const std::string &text, size_t at);

// The lines of places in one text asked for in order, each answer counted on from the last (a
// place before the last is counted from the start again).
class line_counter {
  public:
    explicit line_counter(const std::string &text) : text_(text) {}
    int line(size_t at);

  private:
    const std::string &text_;
    size_t at_ = 0;
    int line_ = 1;
};
