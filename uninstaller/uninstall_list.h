// The uninstaller's list: uninstall.txt, read whole as bytes, parsed into one item per
// "<item>" ... "</item>" record, and walked in two phases (files and links, then folders).
// Portable: no platform header, so the parser is tested and fuzzed natively as well.
#pragma once

// Item types, and what next_uninstall_item returns.
constexpr int uninstall_no_type = -1;
constexpr int uninstall_folder = 0;
constexpr int uninstall_file = 1;
constexpr int uninstall_link = 2;
constexpr int uninstall_end = 3;

// A tag or a value holds at most this many characters; buffers for them hold one more (the zero).
constexpr int uninstall_text_limit = 4095;
constexpr int uninstall_buffer_size = uninstall_text_limit + 1;

struct uninstall_item {
    int type;       // uninstall_folder, _file, _link or uninstall_no_type
    char *location; // the path exactly as written (at most uninstall_text_limit characters); null for none
};

struct uninstall_list {
    char *text;            // the whole file plus a terminating zero; null when nothing was read
    int text_length;       // bytes read
    uninstall_item *items; // one per record, in file order
    int count;
    int cursor; // index of the item returned last in the current phase; -1 before the first
    int phase;  // 0 files and links, 1 folders

    uninstall_list();
    ~uninstall_list();
    uninstall_list(const uninstall_list &) = delete;
    uninstall_list &operator=(const uninstall_list &) = delete;
};

// Reads "<folder>\uninstall.txt" (mode "rb") into the list's text. 1 when read, 0 when the file
// cannot be opened or holds nothing (the list then has no text).
int load_uninstall_file(uninstall_list &list, const char *folder);

// Builds the items from the text (none when there is no text). The text ends at its first zero
// byte. An element whose closing tag is missing from the rest of the text, or whose value is
// longer than uninstall_text_limit, sets nothing (an over-long location also drops an earlier
// one, so a record is never removed under a path cut short); reading goes on after its opening tag.
void parse_uninstall_list(uninstall_list &list);

// Copies into tag (uninstall_buffer_size bytes) the first complete tag, "<" up to the next ">",
// that starts at or after *position in a zero-terminated text, and moves *position past its ">".
// A tag longer than uninstall_text_limit is copied cut short (it then equals no known tag).
// 0 when no complete tag is left. The list is not used.
int next_tag(const uninstall_list &list, const char **position, char *tag);

// Phase 0, cursor -1.
void reset_item_iterator(uninstall_list &list);

// Copies the next item's location into path (uninstall_buffer_size bytes) and returns its type:
// every file (1) and link (2) in file order, then every folder (0), then 3 on every later call.
// Items without a type or without a location are never returned.
int next_uninstall_item(uninstall_list &list, char *path);

// Copies into value (uninstall_buffer_size bytes) the text between the first "<name>" in text
// and the first "</name>" after it, and returns the position after that closing tag. Null, with
// an empty value, when either tag is missing or the value is longer than uninstall_text_limit.
// Nothing in the program calls it.
const char *tag_value(const uninstall_list &list, const char *text, const char *name, char *value);

// True when the location is empty or holds only blanks, tabs and line ends: such a path names
// no file of the list (the system would take it as the current folder), so it is never removed.
bool location_is_blank(const char *location);
