// uninstall.txt: records "<item>" ... "</item>", each with an optional "<type>" and "<location>"
// element; text and tags outside what the reader knows are skipped. The parser walks the
// zero-terminated text with strchr and strstr only, so it never reads past the text's end.
#include "uninstaller/uninstall_list.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <new>

uninstall_list::uninstall_list()
    : text(nullptr), text_length(0), items(nullptr), count(0), cursor(-1), phase(0) {}

static void free_items(uninstall_list &list) {
    for (int i = 0; i < list.count; ++i) delete[] list.items[i].location;
    delete[] list.items;
    list.items = nullptr;
    list.count = 0;
}

uninstall_list::~uninstall_list() {
    delete[] text;
    free_items(*this);
}

int load_uninstall_file(uninstall_list &list, const char *folder) {
    delete[] list.text;
    list.text = nullptr;
    list.text_length = 0;
    char path[uninstall_buffer_size];
    const int written = std::snprintf(path, sizeof path, "%s\\uninstall.txt", folder ? folder : "");
    if (written < 0 || written >= int(sizeof path)) return 0;
    FILE *file = std::fopen(path, "rb");
    if (!file) return 0;
    long length = -1;
    if (std::fseek(file, 0, SEEK_END) == 0) length = std::ftell(file);
    // A length the text's 32-bit count cannot hold (with its zero) has no safe use.
    if (length <= 0 || length >= long(INT_MAX) || std::fseek(file, 0, SEEK_SET) != 0) {
        std::fclose(file);
        return 0;
    }
    char *text = new (std::nothrow) char[size_t(length) + 1];
    if (!text) {
        std::fclose(file);
        return 0;
    }
    const size_t got = std::fread(text, 1, size_t(length), file);
    std::fclose(file);
    if (got == 0) {
        delete[] text;
        return 0;
    }
    text[got] = 0;
    list.text = text;
    list.text_length = int(got);
    return 1;
}

int next_tag(const uninstall_list &, const char **position, char *tag) {
    const char *open = std::strchr(*position, '<');
    if (!open) return 0;
    const char *close = std::strchr(open, '>');
    if (!close) return 0;
    size_t length = size_t(close - open) + 1;
    if (length > size_t(uninstall_text_limit)) length = uninstall_text_limit;
    std::memcpy(tag, open, length);
    tag[length] = 0;
    *position = close + 1;
    return 1;
}

namespace {

// The search for one element's closing tag. Once the tag is missing from some position on it is
// missing from every later one, and a tag found stays the first one for every start up to it:
// remembering both keeps a file of many unclosed elements linear instead of quadratic.
struct closing_search {
    const char *closing; // "</type>" or "</location>"
    const char *found;   // the last match, or null
    bool missing;
};

const char *find_closing(closing_search &search, const char *from) {
    if (search.missing) return nullptr;
    if (search.found && from <= search.found) return search.found;
    search.found = std::strstr(from, search.closing);
    search.missing = search.found == nullptr;
    return search.found;
}

enum element_result { element_taken, element_unclosed, element_too_long };

// The value from start up to the element's closing tag, into value; *after is the position after
// the closing tag (start itself when the element is not closed).
element_result element_value(closing_search &search, const char *start, char *value, const char **after) {
    value[0] = 0;
    *after = start;
    const char *close = find_closing(search, start);
    if (!close) return element_unclosed;
    *after = close + std::strlen(search.closing);
    const size_t length = size_t(close - start);
    if (length > size_t(uninstall_text_limit)) return element_too_long;
    std::memcpy(value, start, length);
    value[length] = 0;
    return element_taken;
}

int type_of_word(const char *word) {
    if (std::strcmp(word, "file") == 0) return uninstall_file;
    if (std::strcmp(word, "folder") == 0) return uninstall_folder;
    if (std::strcmp(word, "link") == 0) return uninstall_link;
    return uninstall_no_type;
}

char *copy_text(const char *text) {
    const size_t length = std::strlen(text);
    char *copy = new char[length + 1];
    std::memcpy(copy, text, length + 1);
    return copy;
}

} // namespace

void parse_uninstall_list(uninstall_list &list) {
    free_items(list);
    if (!list.text) return;
    char tag[uninstall_buffer_size];

    int records = 0;
    for (const char *position = list.text; next_tag(list, &position, tag);)
        if (std::strcmp(tag, "<item>") == 0) ++records;
    if (records == 0) return;
    list.items = new uninstall_item[records];
    for (int i = 0; i < records; ++i) list.items[i] = {uninstall_no_type, nullptr};
    list.count = records;

    closing_search type_search = {"</type>", nullptr, false};
    closing_search location_search = {"</location>", nullptr, false};
    char value[uninstall_buffer_size];
    int current = 0;     // the item the next record fills
    bool inside = false; // between "<item>" and "</item>"
    const char *position = list.text;
    while (next_tag(list, &position, tag)) {
        if (!inside) {
            // A value may hold text that looked like "<item>" to the count, never the reverse,
            // so there is always an item left for a record; the test guards all the same.
            if (std::strcmp(tag, "<item>") == 0 && current < list.count) inside = true;
            continue;
        }
        uninstall_item &item = list.items[current];
        if (std::strcmp(tag, "</item>") == 0) {
            inside = false;
            ++current;
        } else if (std::strcmp(tag, "<type>") == 0) {
            if (element_value(type_search, position, value, &position) == element_taken) {
                const int type = type_of_word(value);
                if (type != uninstall_no_type) item.type = type;
            }
        } else if (std::strcmp(tag, "<location>") == 0) {
            const element_result result = element_value(location_search, position, value, &position);
            if (result != element_unclosed) {
                delete[] item.location;
                item.location = result == element_taken ? copy_text(value) : nullptr;
            }
        }
    }
}

void reset_item_iterator(uninstall_list &list) {
    list.phase = 0;
    list.cursor = -1;
}

int next_uninstall_item(uninstall_list &list, char *path) {
    if (list.phase == 0) {
        while (++list.cursor < list.count) {
            const uninstall_item &item = list.items[list.cursor];
            if ((item.type == uninstall_file || item.type == uninstall_link) && item.location) {
                std::snprintf(path, uninstall_buffer_size, "%s", item.location);
                return item.type;
            }
        }
        list.phase = 1;
        list.cursor = -1;
    }
    if (list.cursor < list.count) {
        while (++list.cursor < list.count) {
            const uninstall_item &item = list.items[list.cursor];
            if (item.type == uninstall_folder && item.location) {
                std::snprintf(path, uninstall_buffer_size, "%s", item.location);
                return uninstall_folder;
            }
        }
    }
    return uninstall_end;
}

const char *tag_value(const uninstall_list &, const char *text, const char *name, char *value) {
    value[0] = 0;
    char opening[uninstall_buffer_size], closing[uninstall_buffer_size];
    const int open_length = std::snprintf(opening, sizeof opening, "<%s>", name);
    const int close_length = std::snprintf(closing, sizeof closing, "</%s>", name);
    if (open_length < 0 || open_length >= int(sizeof opening) || close_length < 0 ||
        close_length >= int(sizeof closing))
        return nullptr;
    const char *open = std::strstr(text, opening);
    if (!open) return nullptr;
    closing_search search = {closing, nullptr, false};
    const char *after;
    if (element_value(search, open + open_length, value, &after) != element_taken) {
        value[0] = 0;
        return nullptr;
    }
    return after;
}

bool location_is_blank(const char *location) {
    if (!location) return true;
    for (const char *c = location; *c; ++c)
        if (*c != ' ' && *c != '\t' && *c != '\r' && *c != '\n') return false;
    return true;
}
