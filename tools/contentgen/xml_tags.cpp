#include "tools/contentgen/xml_tags.h"

#include <algorithm>
#include <cstdint>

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

bool starts_with(const std::string &text, size_t at, const char *prefix) {
    return text.compare(at, std::char_traits<char>::length(prefix), prefix) == 0;
}

size_t skip_spaces(const std::string &text, size_t at) {
    while (at < text.size() && is_space(text[at])) ++at;
    return at;
}

size_t name_end(const std::string &text, size_t at) {
    if (at >= text.size() || !is_name_start(text[at])) return at;
    while (at < text.size() && is_name_char(text[at])) ++at;
    return at;
}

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

bool is_xml_char(uint32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// The value between its quotes, raw[from, to) of the text: references replaced, each literal
// white space character (a line end "\r\n" counting as one) made a space.
bool attribute_value(const std::string &text, size_t from, size_t to, std::string &value,
                     std::string &error) {
    value.clear();
    for (size_t k = from; k < to; ++k) {
        const char c = text[k];
        if (c == '<') return error = line_of(text, k) + ": an attribute's value holds a '<'", false;
        if (c == '\r') {
            if (k + 1 < to && text[k + 1] == '\n') ++k;
            value += ' ';
            continue;
        }
        if (is_space(c)) {
            value += ' ';
            continue;
        }
        if (c != '&') {
            value += c;
            continue;
        }
        const size_t semicolon = text.find(';', k);
        if (semicolon == std::string::npos || semicolon >= to)
            return error = line_of(text, k) + ": a '&' in an attribute's value begins no reference", false;
        const std::string name = text.substr(k + 1, semicolon - k - 1);
        static const struct {
            const char *name;
            char c;
        } predefined[] = {{"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};
        bool known = false;
        for (const auto &entity : predefined)
            if (name == entity.name) value += entity.c, known = true;
        if (!known && name.size() > 1 && name[0] == '#') {
            const bool hex = name[1] == 'x';
            const std::string digits = name.substr(hex ? 2 : 1);
            uint32_t code = 0;
            bool digits_ok = !digits.empty() && digits.size() <= 8;
            for (char d : digits) {
                const int v = d >= '0' && d <= '9'          ? d - '0'
                              : hex && d >= 'a' && d <= 'f' ? d - 'a' + 10
                              : hex && d >= 'A' && d <= 'F' ? d - 'A' + 10
                                                            : -1;
                digits_ok = digits_ok && v >= 0;
                code = code * (hex ? 16 : 10) + uint32_t(std::max(v, 0));
            }
            if (!digits_ok || !is_xml_char(code))
                return error = line_of(text, k) + ": '&" + name + ";' is no character", false;
            append_utf8(value, code);
            known = true;
        }
        if (!known)
            return error = line_of(text, k) + ": '&" + name +
                           ";' is no entity of XML's own (&lt; &gt; &amp; " +
                           "&quot; &apos; or a character's number)",
                   false;
        k = semicolon;
    }
    return true;
}

// Past the markup at `at` that holds no tags: a comment, a CDATA section, a processing
// instruction or a declaration (its internal subset in brackets included); npos when it has no
// end. `what` names it for the message.
size_t skip_markup(const std::string &text, size_t at, const char *&what) {
    if (starts_with(text, at, "<!--")) {
        what = "a comment without its end '-->'";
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
            return k + 1;
        } else if (starts_with(text, k, "<!--")) {
            const size_t end = text.find("-->", k + 4);
            if (end == std::string::npos) return end;
            k = end + 2;
        }
    }
    return std::string::npos;
}

} // namespace

const std::string *xml_tag::attribute(const std::string &attribute_name) const {
    for (const xml_attribute &a : attributes)
        if (a.name == attribute_name) return &a.value;
    return nullptr;
}

std::string line_of(const std::string &text, size_t at) {
    return std::to_string(
        1 + std::count(text.begin(), text.begin() + std::ptrdiff_t(std::min(at, text.size())), '\n'));
}

bool next_xml_tag(const std::string &text, size_t &at, xml_tag &tag, std::string &error) {
    error.clear();
    for (;;) {
        const size_t open = text.find('<', std::min(at, text.size()));
        if (open == std::string::npos) {
            at = text.size();
            return false;
        }
        if (starts_with(text, open, "<!") || starts_with(text, open, "<?")) {
            const char *what = "";
            const size_t end = skip_markup(text, open, what);
            if (end == std::string::npos) return error = line_of(text, open) + ": " + what, false;
            at = end;
            continue;
        }
        tag = xml_tag();
        tag.begin = open;
        size_t k = open + 1;
        tag.closing = k < text.size() && text[k] == '/';
        if (tag.closing) ++k;
        const size_t name_stop = name_end(text, k);
        if (name_stop == k) return error = line_of(text, open) + ": a '<' that begins no tag", false;
        tag.name = text.substr(k, name_stop - k);
        k = name_stop;
        auto unended = [&] { return line_of(text, open) + ": the tag <" + tag.name + "> has no '>'"; };
        if (tag.closing) {
            k = skip_spaces(text, k);
            if (k >= text.size()) return error = unended(), false;
            if (text[k] != '>')
                return error =
                           line_of(text, k) + ": the end tag </" + tag.name + "> holds more than its name",
                       false;
            tag.end = at = k + 1;
            return true;
        }
        for (;;) {
            const size_t before = k;
            k = skip_spaces(text, k);
            if (k >= text.size()) return error = unended(), false;
            if (text[k] == '>' || starts_with(text, k, "/>")) {
                tag.empty = text[k] == '/';
                tag.end = at = k + (tag.empty ? 2 : 1);
                return true;
            }
            const size_t attribute_stop = name_end(text, k);
            if (attribute_stop == k || k == before)
                return error = line_of(text, k) + ": the tag <" + tag.name + "> is broken at '" + text[k] +
                               "' (attributes are NAME=\"VALUE\", apart by white space)",
                       false;
            const std::string name = text.substr(k, attribute_stop - k);
            k = skip_spaces(text, attribute_stop);
            if (k >= text.size() || text[k] != '=')
                return error = line_of(text, k) + ": the attribute " + name + " of <" + tag.name +
                               "> has no '=' and value",
                       false;
            k = skip_spaces(text, k + 1);
            if (k >= text.size() || (text[k] != '"' && text[k] != '\''))
                return error = line_of(text, k) + ": the value of the attribute " + name + " of <" +
                               tag.name + "> wants quotes",
                       false;
            const size_t close = text.find(text[k], k + 1);
            if (close == std::string::npos) return error = unended(), false;
            std::string value;
            if (!attribute_value(text, k + 1, close, value, error)) return false;
            if (tag.attribute(name))
                return error = line_of(text, k) + ": the tag <" + tag.name + "> has two attributes " + name,
                       false;
            tag.attributes.push_back({name, value, k + 1, close});
            k = close + 1;
        }
    }
}
