/*
 * Reads XML as a stream of tags: a call of next() passes over text, comments, instructions and
 * declarations and hands out one start or end tag with its attributes' references replaced. The
 * first call checks the text's characters, and a DOCTYPE passed on the way fills the entity table
 * that later references are looked up in, so character_data() knows only the entities of a DOCTYPE
 * next() has already passed. A stack of open elements, shared between calls, pairs end tags with
 * start tags and gives their depth. Failures return false with a message that begins with the
 * line, while the end of the text returns false with an empty message.
 */
#include "tools/contentgen/xml_tags.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace {

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The characters of XML names as far as ASCII goes; every byte of a multi-byte character is
// taken as a name character, as the letters beyond ASCII are.
bool is_name_start(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' ||
           (unsigned char)c >= 0x80;
}
bool is_name_char(char c) {
    return is_name_start(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// A text that ends before the prefix does simply compares unequal, but compare() throws when `at`
// lies beyond the text's end, so callers must keep `at` at or below text.size().
bool starts_with(const std::string &text, size_t at, const char *prefix) {
    return text.compare(at, std::char_traits<char>::length(prefix), prefix) == 0;
}

size_t skip_spaces(const std::string &text, size_t at) {
    while (at < text.size() && is_space(text[at])) ++at;
    return at;
}

// Returns `at` itself when no name starts there; callers detect a missing name by comparing the
// result with the place they asked about.
size_t name_end(const std::string &text, size_t at) {
    if (at >= text.size() || !is_name_start(text[at])) return at;
    while (at < text.size() && is_name_char(text[at])) ++at;
    return at;
}

// Splits the number into groups of six bits behind a lead byte that tells the length: 0x20AC gives
// 0xE0 | 2, 0x80 | 2 and 0x80 | 0x2C, the bytes E2 82 AC. It checks no range itself;
// append_reference lets only numbers through that is_xml_char accepts.
void append_utf8(std::string &out, uint32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | c >> 6);
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | c >> 12);
        out += char(0x80 | (c >> 6 & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | c >> 18);
        out += char(0x80 | (c >> 12 & 0x3F));
        out += char(0x80 | (c >> 6 & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// Leaves out zero, most control characters, the surrogates D800 to DFFF and the two values FFFE
// and FFFF. It judges characters written as numbers, such as &#9;, while the text's own bytes go
// through check_characters.
bool is_xml_char(uint32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// The length of the UTF-8 character at text[at], 0 when the bytes there are none.
size_t utf8_length(const std::string &text, size_t at) {
    const unsigned char c = (unsigned char)text[at];
    if (c < 0x80) return 1;
    size_t length = 0;
    // Narrowing the second byte's range refuses what the lead byte alone cannot: after E0 a byte
    // below A0 would be an overlong form, after ED one above 9F a surrogate, after F0 one below 90
    // overlong again, and after F4 one above 8F a number past 10FFFF.
    unsigned char low = 0x80, high = 0xBF; // the second byte's range
    // C0 and C1 are left out because they could only begin overlong forms of ASCII characters.
    if (c >= 0xC2 && c <= 0xDF)
        length = 2;
    else if (c >= 0xE0 && c <= 0xEF)
        length = 3, low = c == 0xE0 ? 0xA0 : 0x80, high = c == 0xED ? 0x9F : 0xBF;
    else if (c >= 0xF0 && c <= 0xF4)
        length = 4, low = c == 0xF0 ? 0x90 : 0x80, high = c == 0xF4 ? 0x8F : 0xBF;
    else
        return 0;
    // A character cut off by the end of the text counts as none; the test also keeps the loop
    // below inside the text.
    if (at + length > text.size()) return 0;
    for (size_t k = 1; k < length; ++k) {
        const unsigned char next = (unsigned char)text[at + k];
        if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF)) return 0;
    }
    return length;
}

std::string hex_byte(unsigned char c) {
    char text[8];
    snprintf(text, sizeof text, "0x%02X", c);
    return text;
}

// A reference's name, between '&' and ';': one of XML's own entities or a character's number is
// appended to out (1); a number that is no character gives -1; any other name, an entity the
// text may declare, 0.
int append_reference(const std::string &name, std::string &out) {
    static const struct {
        const char *name;
        char c;
    } predefined[] = {{"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};
    for (const auto &entity : predefined)
        if (name == entity.name) return out += entity.c, 1;
    // A bare "#" is no number, so it returns 0 and then fails in expand_entity as an unknown
    // entity.
    if (name.size() < 2 || name[0] != '#') return 0;
    const bool hex = name[1] == 'x';
    const std::string digits = name.substr(hex ? 2 : 1);
    uint32_t code = 0;
    // Eight digits fit in 32 bits in either base (FFFFFFFF or 99999999), so a number that passes
    // cannot have wrapped round to look like a valid character. For a longer one the loop may
    // wrap, but its result is then thrown away.
    bool digits_ok = !digits.empty() && digits.size() <= 8;
    for (char d : digits) {
        const int v = d >= '0' && d <= '9'          ? d - '0'
                      : hex && d >= 'a' && d <= 'f' ? d - 'a' + 10
                      : hex && d >= 'A' && d <= 'F' ? d - 'A' + 10
                                                    : -1;
        digits_ok = digits_ok && v >= 0;
        // For "#x41" the code goes 4, then 4 * 16 + 1 = 65, the letter A. A wrong digit counts as
        // 0 here only to keep the sum defined, as digits_ok has already turned false.
        code = code * (hex ? 16 : 10) + uint32_t(std::max(v, 0));
    }
    if (!digits_ok || !is_xml_char(code)) return -1;
    append_utf8(out, code);
    return 1;
}

// Past the markup at `at` that holds no tags: a comment, a CDATA section, a processing
// instruction or a declaration (its internal subset in brackets included); npos when it has no
// end. `what` names it for the message.
size_t skip_markup(const std::string &text, size_t at, const char *&what) {
    if (starts_with(text, at, "<!--")) {
        // `what` is set before the search, so that the caller has its message ready when npos
        // comes back.
        what = "a comment without its end '-->'";
        // The search starts behind the opening characters, so the dashes of "<!--" cannot serve as
        // part of the end as well.
        const size_t end = text.find("-->", at + 4);
        return end == std::string::npos ? end : end + 3;
    }
    if (starts_with(text, at, "<![CDATA[")) {
        what = "a CDATA section without its end ']]>'";
        const size_t end = text.find("]]>", at + 9);
        return end == std::string::npos ? end : end + 3;
    }
    if (starts_with(text, at, "<?")) {
        what = "a processing instruction without its end '?>'";
        const size_t end = text.find("?>", at + 2);
        return end == std::string::npos ? end : end + 2;
    }
    what = "a declaration without its '>'";
    // Only a '>' outside quotes and brackets ends the declaration: in <!DOCTYPE svg [<!ENTITY a
    // "b">]> the first '>' stands at depth 1 and is passed over, the second at depth 0 ends it.
    int depth = 0;
    char quote = 0;
    for (size_t k = at + 2; k < text.size(); ++k) {
        const char c = text[k];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '[') {
            ++depth;
        } else if (c == ']') {
            depth = std::max(0, depth - 1);
        } else if (c == '>' && depth == 0) {
            // Tested before the comment branch, which is reached only by characters that are
            // neither quotes, brackets nor a closing '>'.
            return k + 1;
        } else if (starts_with(text, k, "<!--")) {
            // A comment within the subset is jumped over whole, since an apostrophe in its prose
            // would otherwise open a quote and hide the declaration's end. k lands on the
            // comment's last '>', and the loop's ++k steps past it.
            const size_t end = text.find("-->", k + 4);
            if (end == std::string::npos) return end;
            k = end + 2;
        }
    }
    return std::string::npos;
}

// The value of the pseudo-attribute NAME="VALUE" of an XML declaration's content, empty when it
// has none.
std::string declared(const std::string &content, const std::string &name) {
    // Only the first place where the name occurs is tried; a missing '=', quote or closing quote
    // gives the same empty string as a missing name.
    const size_t at = content.find(name);
    if (at == std::string::npos) return "";
    size_t k = skip_spaces(content, at + name.size());
    if (k >= content.size() || content[k] != '=') return "";
    k = skip_spaces(content, k + 1);
    if (k >= content.size() || (content[k] != '"' && content[k] != '\'')) return "";
    const size_t close = content.find(content[k], k + 1);
    return close == std::string::npos ? "" : content.substr(k + 1, close - k - 1);
}

} // namespace

// The pointer leads into this tag's own list, so it lasts only until the tag is changed, and
// read_tag empties the tag it is given. nullptr tells a missing attribute from one with an empty
// value.
const std::string *xml_tag::attribute(const std::string &attribute_name) const {
    for (const xml_attribute &a : attributes)
        if (a.name == attribute_name) return &a.value;
    return nullptr;
}

// Counts the line ends before `at` from the start of the text, so the first line is 1 and a place
// past the end gives the last line. The cost grows with the distance, which is fine for one
// message; line_counter serves repeated questions.
std::string line_of(const std::string &text, size_t at) {
    return std::to_string(
        1 + std::count(text.begin(), text.begin() + std::ptrdiff_t(std::min(at, text.size())), '\n'));
}

int line_counter::line(size_t at) {
    at = std::min(at, text_.size());
    // Counting goes on from the place last asked about, so places asked in rising order cost one
    // pass over the text together. A place further back starts again from the top.
    if (at < at_) at_ = 0, line_ = 1;
    line_ += int(std::count(text_.begin() + std::ptrdiff_t(at_), text_.begin() + std::ptrdiff_t(at), '\n'));
    at_ = at;
    return line_;
}

// The text is not examined here; a bad character is reported by the first call of next().
xml_reader::xml_reader(const std::string &text, declared_entities entities) : text_(text), mode_(entities) {}

// Every byte of the text a character XML allows: UTF-8 (unless the declaration names another
// encoding, which the reader then takes byte by byte) without the control bytes XML leaves out.
bool xml_reader::check_characters(std::string &error) {
    // The byte order mark is stepped over because the XML declaration is recognised only at the
    // very start of what follows it.
    size_t start = starts_with(text_, 0, "\xEF\xBB\xBF") ? 3 : 0;
    bool utf8 = true;
    // The white space after "<?xml" is required so that an instruction whose name merely begins
    // that way, such as xml-stylesheet, is not read as the declaration.
    if (starts_with(text_, start, "<?xml") && start + 5 < text_.size() && is_space(text_[start + 5])) {
        const size_t end = text_.find("?>", start);
        std::string encoding =
            declared(text_.substr(start, end == std::string::npos ? 0 : end - start), "encoding");
        for (char &c : encoding) c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        utf8 = encoding.empty() || encoding == "utf-8" || encoding == "utf8";
        if (!utf8 && mode_ == declared_entities::refused)
            return error = "1: the text declares the encoding '" + encoding +
                           "'; it is copied into a sheet read as UTF-8: save it as UTF-8",
                   false;
    }
    for (size_t k = start; k < text_.size();) {
        const unsigned char c = (unsigned char)text_[k];
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
            return error = line_of(text_, k) + ": holds the control byte " + hex_byte(c) +
                           ", which XML does not allow",
                   false;
        const size_t length = utf8 ? utf8_length(text_, k) : 1;
        if (length == 0)
            return error = line_of(text_, k) + ": holds the byte " + hex_byte(c) +
                           ", which begins no UTF-8 character (save the file as UTF-8)",
                   false;
        k += length;
    }
    return true;
}

// The entity declarations of a DOCTYPE's internal subset, text[from, to).
bool xml_reader::read_declarations(size_t from, size_t to, std::string &error) {
    // k moves from one declaration to the next inside the subset. Searches run over the whole
    // text, so each find that could leave the subset is compared with `to` afterwards.
    for (size_t k = from; k < to;) {
        if (is_space(text_[k])) {
            ++k;
            continue;
        }
        const char *what = "";
        if (starts_with(text_, k, "<!ENTITY")) {
            // Kept for the messages, as k moves on through the name and value while an error
            // should name the line where the declaration starts.
            const size_t declaration = k;
            k = skip_spaces(text_, k + 8);
            if (k < to && text_[k] == '%')
                return error = line_of(text_, k) + ": a parameter entity (<!ENTITY % ...>): the tools read " +
                               "none (declare the entity without '%')",
                       false;
            const size_t stop = name_end(text_, k);
            const std::string name = text_.substr(k, stop - k);
            k = skip_spaces(text_, stop);
            if (name.empty() || k >= to)
                return error =
                           line_of(text_, declaration) + ": an entity declaration without its name and value",
                       false;
            // Tested before the value is looked at, so in this mode an entity that names a file
            // gets this message too.
            if (mode_ == declared_entities::refused)
                return error = line_of(text_, declaration) + ": declares the entity " + name +
                               ", but the text is copied without its DOCTYPE: write the entity's value in " +
                               "its place",
                       false;
            if (text_[k] != '"' && text_[k] != '\'')
                return error = line_of(text_, declaration) + ": the entity " + name +
                               " names a file (SYSTEM or PUBLIC); a drawing takes no entity from outside it",
                       false;
            const size_t close = text_.find(text_[k], k + 1);
            if (close == std::string::npos || close >= to)
                return error =
                           line_of(text_, declaration) + ": the value of the entity " + name + " has no end",
                       false;
            bool known = false;
            for (const entity &e : entities_) known = known || e.name == name;
            // The value is stored as written; references inside it are replaced only on use, in
            // expand_entity, so it may name entities declared further down.
            if (!known) entities_.push_back({name, text_.substr(k + 1, close - k - 1)}); // the first counts
            k = text_.find('>', close);
            if (k == std::string::npos || k >= to)
                return error = line_of(text_, declaration) + ": the declaration of " + name + " has no '>'",
                       false;
            ++k;
        } else if (starts_with(text_, k, "<!--") || starts_with(text_, k, "<?") ||
                   starts_with(text_, k, "<!")) {
            // Other declarations, comments and instructions are skipped whole, so that an <!ENTITY
            // inside a comment declares nothing.
            const size_t end = skip_markup(text_, k, what);
            if (end == std::string::npos || end > to) return error = line_of(text_, k) + ": " + what, false;
            k = end;
        } else {
            ++k; // a parameter entity's reference, or what the parser alone makes something of
        }
    }
    return true;
}

bool xml_reader::expand_entity(const std::string &name, size_t at, bool in_value, int depth, std::string &out,
                               std::string &error) const {
    const entity *found = nullptr;
    // The loop runs on after a match, which does no harm because read_declarations keeps a name
    // only once.
    for (const entity &e : entities_)
        if (e.name == name) found = &e;
    if (!found)
        return error = line_of(text_, at) + ": '&" + name + ";' is no entity of XML's own (&lt; &gt; &amp; " +
                       "&quot; &apos; or a character's number)" +
                       (entities_.empty() ? "" : " nor one the text declares"),
               false;
    // replace_references starts at depth 1 and each nested entity adds one, so the ninth level is
    // refused. This is also what ends an entity that refers to itself, directly or through others.
    if (depth > 8)
        return error = line_of(text_, at) + ": the entity &" + name + "; nests entities more than 8 deep",
               false;
    const std::string &value = found->value;
    for (size_t k = 0; k < value.size(); ++k) {
        const char c = value[k];
        // Only a '<' written literally in the value is refused; one written as &lt; goes through
        // append_reference and arrives as plain text.
        if (c == '<')
            return error = line_of(text_, at) + ": the entity &" + name + "; holds markup, which " +
                           (in_value ? "an attribute's value may not" : "the tools read from no entity") +
                           ": write it in place",
                   false;
        if (c != '&') {
            out += in_value && is_space(c) ? ' ' : c;
        } else {
            const size_t semicolon = value.find(';', k);
            if (semicolon == std::string::npos)
                return error =
                           line_of(text_, at) + ": a '&' in the entity &" + name + "; begins no reference",
                       false;
            const std::string inner = value.substr(k + 1, semicolon - k - 1);
            const int kind = append_reference(inner, out);
            if (kind < 0)
                return error = line_of(text_, at) + ": '&" + inner + ";' in the entity &" + name +
                               "; is no character",
                       false;
            // `at` is handed down unchanged: an entity's value has no place of its own to report,
            // so errors at any depth name the line of the outermost reference.
            if (kind == 0 && !expand_entity(inner, at, in_value, depth + 1, out, error)) return false;
            k = semicolon;
        }
        // Checked after each step, as nesting multiplies: ten references on each of seven levels
        // would make ten million copies of the text on the eighth. `out` also counts what the
        // caller had gathered before this entity.
        if (out.size() > max_xml_tag_bytes)
            return error = line_of(text_, at) + ": the entity &" + name + "; grows past " +
                           std::to_string(max_xml_tag_bytes) + " bytes",
                   false;
    }
    return true;
}

// text[from, to) with its references replaced: in an attribute's value (in_value) also each
// literal white space character (a line end "\r\n" counting as one) made a space.
bool xml_reader::replace_references(size_t from, size_t to, bool in_value, std::string &out,
                                    std::string &error) const {
    // Results are appended to `out`, which is not cleared here: character_data joins several
    // pieces this way. A white space character written as a number, such as &#10;, stays what it
    // is even in an attribute's value, because only literal ones become spaces.
    for (size_t k = from; k < to; ++k) {
        const char c = text_[k];
        if (c == '<' && in_value)
            return error = line_of(text_, k) + ": an attribute's value holds a '<'", false;
        if (in_value && c == '\r') {
            if (k + 1 < to && text_[k + 1] == '\n') ++k;
            out += ' ';
            continue;
        }
        if (in_value && is_space(c)) {
            out += ' ';
            continue;
        }
        if (c != '&') {
            out += c;
            continue;
        }
        const size_t semicolon = text_.find(';', k);
        if (semicolon == std::string::npos || semicolon >= to)
            return error = line_of(text_, k) + ": a '&' " + (in_value ? "in an attribute's value " : "") +
                           "begins no reference (write '&amp;' for a '&')",
                   false;
        const std::string name = text_.substr(k + 1, semicolon - k - 1);
        const int kind = append_reference(name, out);
        if (kind < 0) return error = line_of(text_, k) + ": '&" + name + ";' is no character", false;
        if (kind == 0 && !expand_entity(name, k, in_value, 1, out, error)) return false;
        // The scan goes on behind the reference and does not look at what was put in its place, so
        // &amp;lt; yields the text &lt; and not a '<'.
        k = semicolon;
    }
    return true;
}

bool xml_reader::character_data(size_t from, size_t to, std::string &out, std::string &error) const {
    out.clear();
    to = std::min(to, text_.size());
    // Takes turns between a stretch of text and the markup that follows it. The range must hold no
    // element's tags: skip_markup would take one for a declaration and drop it, leaving only its
    // line ends.
    for (size_t k = from; k < to;) {
        const size_t open = std::min(text_.find('<', k), to);
        if (!replace_references(k, open, false, out, error)) return false;
        if (open >= to) break;
        const char *what = "";
        const size_t end = skip_markup(text_, open, what);
        if (end == std::string::npos || end > to) return error = line_of(text_, open) + ": " + what, false;
        // The content of a CDATA section is copied as it stands, with no references replaced: for
        // <![CDATA[a&b]]> at 0, end is 15 and the 15 - 3 - 9 = 3 characters from 9 on are a&b.
        if (starts_with(text_, open, "<![CDATA["))
            out.append(text_, open + 9, end - 3 - (open + 9));
        else // a comment or an instruction leaves its line ends, so that lines count as in the text
            out.append(size_t(std::count(text_.begin() + std::ptrdiff_t(open),
                                         text_.begin() + std::ptrdiff_t(end), '\n')),
                       '\n');
        k = end;
    }
    return true;
}

// Expects a '<' at `open` and leaves the reader's place and its stack alone; next() moves both on
// once the tag has been read.
bool xml_reader::read_tag(size_t open, xml_tag &tag, std::string &error) {
    tag = xml_tag();
    tag.begin = open;
    size_t k = open + 1;
    tag.closing = k < text_.size() && text_[k] == '/';
    if (tag.closing) ++k;
    const size_t name_stop = name_end(text_, k);
    if (name_stop == k) return error = line_of(text_, open) + ": a '<' that begins no tag", false;
    if (name_stop - k > max_xml_name_bytes)
        return error = line_of(text_, open) + ": an element's name is " + std::to_string(name_stop - k) +
                       " bytes long; a name holds at most " + std::to_string(max_xml_name_bytes),
               false;
    tag.name = text_.substr(k, name_stop - k);
    k = name_stop;
    // Both messages are built only when called, by which time tag.name is filled in.
    auto unended = [&] { return line_of(text_, open) + ": the tag <" + tag.name + "> has no '>'"; };
    auto too_long = [&] {
        return line_of(text_, open) + ": the tag <" + tag.name + "> is more than " +
               std::to_string(max_xml_tag_bytes) + " bytes long; a tag holds at most that";
    };
    if (tag.closing) {
        k = skip_spaces(text_, k);
        if (k >= text_.size()) return error = unended(), false;
        if (text_[k] != '>')
            return error = line_of(text_, k) + ": the end tag </" + tag.name + "> holds more than its name",
                   false;
        tag.end = k + 1;
        return true;
    }
    for (;;) {
        const size_t before = k;
        k = skip_spaces(text_, k);
        // The limit is measured in the text as written, here after white space and again below at
        // the end of each value, before that value's references are replaced.
        if (k - open > max_xml_tag_bytes) return error = too_long(), false;
        if (k >= text_.size()) return error = unended(), false;
        if (text_[k] == '>' || starts_with(text_, k, "/>")) {
            tag.empty = text_[k] == '/';
            tag.end = k + (tag.empty ? 2 : 1);
            return true;
        }
        const size_t attribute_stop = name_end(text_, k);
        // k == before means that nothing separated this attribute from what came before it, so
        // a="1"b="2" is refused at the b. A '/' without its '>' ends up here as well, since it
        // starts no name.
        if (attribute_stop == k || k == before)
            return error = line_of(text_, k) + ": the tag <" + tag.name + "> is broken at '" + text_[k] +
                           "' (attributes are NAME=\"VALUE\", apart by white space)",
                   false;
        if (attribute_stop - k > max_xml_name_bytes)
            return error = line_of(text_, k) + ": an attribute's name is " +
                           std::to_string(attribute_stop - k) + " bytes long; a name holds at most " +
                           std::to_string(max_xml_name_bytes),
                   false;
        const std::string name = text_.substr(k, attribute_stop - k);
        k = skip_spaces(text_, attribute_stop);
        if (k >= text_.size() || text_[k] != '=')
            return error = line_of(text_, k) + ": the attribute " + name + " of <" + tag.name +
                           "> has no '=' and value",
                   false;
        k = skip_spaces(text_, k + 1);
        if (k >= text_.size() || (text_[k] != '"' && text_[k] != '\''))
            return error = line_of(text_, k) + ": the value of the attribute " + name + " of <" + tag.name +
                           "> wants quotes",
                   false;
        // The value runs to the matching quote whatever lies between, so a '>' inside it does not
        // end the tag.
        const size_t close = text_.find(text_[k], k + 1);
        if (close == std::string::npos) return error = unended(), false;
        if (close - open > max_xml_tag_bytes) return error = too_long(), false;
        std::string value;
        if (!replace_references(k + 1, close, true, value, error)) return false;
        if (tag.attribute(name))
            return error = line_of(text_, k) + ": the tag <" + tag.name + "> has two attributes " + name,
                   false;
        // Value and place differ in length once there are references: in <g id="a&amp;b"> the
        // value is a&b, while the places 7 and 14 enclose the seven characters between the quotes
        // as written.
        tag.attributes.push_back({name, value, k + 1, close});
        k = close + 1;
    }
}

bool xml_reader::next(xml_tag &tag, std::string &error) {
    // Cleared on every call, because a caller tells the end of the text from a failure only by
    // whether the message is empty.
    error.clear();
    if (!checked_) {
        // Set before the check, so the check runs once, even if it fails; a caller must therefore
        // stop at the first error instead of calling again.
        checked_ = true;
        if (!check_characters(error)) return false;
    }
    for (;;) {
        const size_t open = text_.find('<', std::min(at_, text_.size()));
        // The text before it: its references must name characters.
        std::string ignored;
        // The replaced text is thrown away; the pass is made only so that a broken or unknown
        // reference between tags is reported with its line.
        if (!replace_references(at_, std::min(open, text_.size()), false, ignored, error)) return false;
        if (open == std::string::npos) {
            at_ = text_.size();
            // Of several elements left open the innermost is reported, at the line of its start
            // tag.
            if (!open_.empty())
                return error = line_of(text_, open_.back().second) + ": <" + open_.back().first +
                               "> has no </" + open_.back().first + ">",
                       false;
            return false;
        }
        // CDATA sections are passed over here too, so anything in them that looks like a tag is
        // not handed out.
        if (starts_with(text_, open, "<!") || starts_with(text_, open, "<?")) {
            const char *what = "";
            const size_t end = skip_markup(text_, open, what);
            if (end == std::string::npos) return error = line_of(text_, open) + ": " + what, false;
            if (starts_with(text_, open, "<!DOCTYPE")) {
                // Its internal subset, between the first '[' outside quotes and the last ']'.
                char quote = 0;
                size_t subset = std::string::npos;
                // Quotes are followed because a '[' may stand in the DOCTYPE's quoted identifiers,
                // where it opens no subset.
                for (size_t k = open + 9; k < end && subset == std::string::npos; ++k) {
                    if (quote) {
                        if (text_[k] == quote) quote = 0;
                    } else if (text_[k] == '"' || text_[k] == '\'') {
                        quote = text_[k];
                    } else if (text_[k] == '[') {
                        subset = k + 1;
                    }
                }
                const size_t subset_end = text_.rfind(']', end);
                if (subset != std::string::npos && subset_end != std::string::npos && subset_end >= subset &&
                    !read_declarations(subset, subset_end, error))
                    return false;
            } else if (starts_with(text_, open, "<?")) {
                const size_t stop = name_end(text_, open + 2);
                // Keeps the name, the content up to the "?>" and the place: <?a b?> gives "a" and
                // " b", the leading space included. The XML declaration is recorded in the same
                // way, under the name xml.
                instructions_.push_back(
                    {text_.substr(open + 2, stop - open - 2), text_.substr(stop, end - 2 - stop), open});
            }
            at_ = end;
            continue;
        }
        if (!read_tag(open, tag, error)) return false;
        at_ = tag.end;
        if (tag.closing) {
            if (open_.empty())
                return error = line_of(text_, open) + ": the end tag </" + tag.name + "> ends no element",
                       false;
            // Blames the element that was left open, at the line of its start tag, and names the
            // end tag's line besides, since the missing end tag belongs somewhere between the two.
            if (open_.back().first != tag.name)
                return error = line_of(text_, open_.back().second) + ": <" + open_.back().first +
                               "> has no </" + open_.back().first + "> (the end tag </" + tag.name +
                               "> of line " + line_of(text_, open) + " comes first)",
                       false;
            open_.pop_back();
            // Taken after the pop, so an end tag has the depth of its start tag: in <a><b/></a>
            // the depths are 0, 1 and 0.
            tag.depth = int(open_.size());
            return true;
        }
        tag.depth = int(open_.size());
        if (tag.depth >= max_xml_depth)
            return error = line_of(text_, open) + ": elements nest more than " +
                           std::to_string(max_xml_depth) + " deep, the most a drawing holds",
                   false;
        // An empty element has no end tag to take it off the stack again, so it is not put there;
        // the caller gets a single tag with `empty` set.
        if (!tag.empty) open_.push_back({tag.name, open});
        return true;
    }
}
