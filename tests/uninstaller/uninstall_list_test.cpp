// The uninstall list: uninstall.txt's records as the reader takes them, the two-phase walk, the
// tag helpers, the blank-location rule and the bounded log text. Built natively and for Windows
// (run under Wine): the same cases on both.
#include "uninstaller/log_text.h"
#include "uninstaller/uninstall_list.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The list's text as load_uninstall_file leaves it: the bytes and a terminating zero.
void set_text(uninstall_list &list, const std::string &bytes) {
    // The list owns its text as an array from new[], so the old one is freed before it is
    // replaced; delete[] on a null pointer does nothing, which covers a list without text.
    delete[] list.text;
    list.text = new char[bytes.size() + 1];
    // Copies by length, because a test text may hold a zero byte in its middle, where a string
    // copy would stop.
    std::memcpy(list.text, bytes.data(), bytes.size());
    list.text[bytes.size()] = 0;
    // The length leaves out the terminating zero, as it does after a load.
    list.text_length = int(bytes.size());
}

// The location is only pointed to, so the string behind it must outlive the check. Null means that
// the record gave no location, which is different from an empty one.
struct item_seen {
    int type;
    const char *location; // null for none
};

// Makes the failure message readable: a file at a and a folder without a location give [1 "a"][0
// none]. The null check is needed because a std::string cannot be built from a null pointer.
std::string describe(const uninstall_list &list) {
    std::string out;
    for (int i = 0; i < list.count; ++i)
        out += "[" + std::to_string(list.items[i].type) + " " +
               (list.items[i].location ? "\"" + std::string(list.items[i].location) + "\"" : "none") + "]";
    return out;
}

void expect_items(const std::string &text, const std::vector<item_seen> &expected) {
    uninstall_list list;
    set_text(list, text);
    parse_uninstall_list(list);
    // A wrong count ends the helper here, since the loop below would otherwise read items that the
    // list does not have.
    ASSERT_EQ(list.count, int(expected.size())) << text << " gives " << describe(list);
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(list.items[i].type, expected[i].type) << text << " item " << i;
        if (expected[i].location)
            EXPECT_STREQ(list.items[i].location, expected[i].location) << text << " item " << i;
        else
            EXPECT_EQ(list.items[i].location, nullptr) << text << " item " << i;
    }
}

// A record without a valid type word still takes its place in the list with this type; it is the
// walk that passes over it.
constexpr int none = uninstall_no_type;

TEST(UninstallList, RecordsAsTheReaderTakesThem) {
    // Kept as an array so that sizeof still sees the bytes after the zero; a std::string made from
    // the bare pointer would end at b. The octal escape is one zero byte, because the c after it
    // is no octal digit.
    const char with_zero[] =
        "<item><type>file</type><location>a</location></item><item><location>b\0c</location>"
        "<type>file</type></item>";
    struct row {
        const char *what;
        std::string text;
        std::vector<item_seen> items;
    };
    // The number of items follows the number of complete opening item tags read as tags. The
    // nested row has two of them and expects two items: the first takes "a" and ends at the first
    // closing tag, the second stays empty because "b" then stands outside any record. In the last
    // row the zero byte cuts the second record inside its location, so that item has neither type
    // nor location.
    const row rows[] = {
        {"two records across line ends and indentation",
         "<item>\r\n\t<type>file</type>\r\n\t<location>C:\\q\\a.txt</location>\r\n</item>\r\n\r\n"
         "    <item>\n  <type>folder</type>\n  <location>C:\\q</location>\n  </item>\n",
         {{uninstall_file, "C:\\q\\a.txt"}, {uninstall_folder, "C:\\q"}}},
        {"type words are whole and case-sensitive",
         "<item><type>File</type><location>a</location></item><item><type> "
         "file</type><location>b</location></item>"
         "<item><type>link</type><location>c</location></item><item><type>files</type></item>",
         {{none, "a"}, {none, "b"}, {uninstall_link, "c"}, {none, nullptr}}},
        {"a location on its own line keeps its line ends",
         "<item><type>file</type><location>\r\nC:\\q\\a.txt\r\n</location></item>",
         {{uninstall_file, "\r\nC:\\q\\a.txt\r\n"}}},
        {"text and unknown tags outside records are ignored",
         "<?xml version=\"1.0\"?>\n<list><type>file</type><location>X</location>\n<item><type>link</type>"
         "<location>L</location></item> between <other/> <location>Y</location>"
         "<item><location>F</location><type>folder</type></item>\n</list> after",
         {{uninstall_link, "L"}, {uninstall_folder, "F"}}},
        {"a nested <item> is skipped and the record ends at the first </item>",
         "<item><type>file</type><item><location>a</location></item><location>b</location></item>",
         {{uninstall_file, "a"}, {none, nullptr}}},
        {"a later location replaces an earlier one; a later type only when it is a type word",
         "<item><location>first</location><type>file</type><location>second</location><type>Link</type></"
         "item>"
         "<item><type>file</type><type>folder</type></item>",
         {{uninstall_file, "second"}, {uninstall_folder, nullptr}}},
        {"unknown tags inside a record are skipped",
         "<item><name>x</name><type>file</type><Location>no</Location><location>yes</location></item>",
         {{uninstall_file, "yes"}}},
        {"a value runs to the element's first closing tag, tags and all",
         "<item><location>a<b>c</item>d</location><type>file</type></item>",
         {{uninstall_file, "a<b>c</item>d"}}},
        {"an unclosed element sets nothing and the record goes on after its opening tag",
         "<item><type>file</type><location>C:\\q</item><item><type>folder</type></item>",
         {{uninstall_file, nullptr}, {uninstall_folder, nullptr}}},
        {"an unclosed location leaves an earlier one",
         "<item><type>file</type><location>kept</location><location>C:\\q</item>",
         {{uninstall_file, "kept"}}},
        {"an unclosed type", "<item><location>p</location><type>file</item>", {{none, "p"}}},
        {"an empty location is a location",
         "<item><type>file</type><location></location></item>",
         {{uninstall_file, ""}}},
        {"a record left open at the end keeps what it read",
         "<item><type>link</type><location>s</location>",
         {{uninstall_link, "s"}}},
        {"a tag left open at the end is no tag",
         "<item><type>file</type></item><item",
         {{uninstall_file, nullptr}}},
        {"a \"<\" inside a tag belongs to it",
         "<a <item><item><type>file</type></item>",
         {{uninstall_file, nullptr}}},
        {"no records", "just text <and> tags </item>", {}},
        {"the text ends at its first zero byte",
         std::string(with_zero, sizeof with_zero - 1),
         {{uninstall_file, "a"}, {none, nullptr}}},
    };
    for (const row &r : rows) {
        // Adds the row's description to any failure reported from the helper, which otherwise
        // gives only the text.
        SCOPED_TRACE(r.what);
        expect_items(r.text, r.items);
    }
}

TEST(UninstallList, LongTagsAndValuesAreBounded) {
    // The limit itself must still be taken whole, and one byte more must not; the two strings
    // stand on either side of that edge.
    const std::string longest(uninstall_text_limit, 'x');
    const std::string too_long(uninstall_text_limit + 1, 'x');
    expect_items("<item><type>file</type><location>" + longest + "</location></item>",
                 {{uninstall_file, longest.c_str()}});
    // A location cut short could name another file: an over-long one is taken as none, also
    // when an earlier one was read.
    expect_items("<item><type>file</type><location>" + too_long + "</location></item>",
                 {{uninstall_file, nullptr}});
    // An over-long location takes away the earlier one, unlike an unclosed location, which leaves
    // it. The record said something else last, so going on with C:\q would act on a path it had
    // replaced.
    expect_items("<item><location>C:\\q</location><type>file</type><location>" + too_long +
                     "</location></item>",
                 {{uninstall_file, nullptr}});
    // An over-long type is no type word, and the location after it is still read.
    expect_items("<item><type>" + too_long + "</type><location>p</location></item>", {{none, "p"}});
    // A tag longer than a tag may be is an unknown tag: skipped, and the walk goes on past it.
    expect_items("<item " + too_long + "><item><type>link</type><location>s</location></item>",
                 {{uninstall_link, "s"}});
    // The long tag ends at the first closing bracket, the one after the word location. That word
    // is therefore part of the unknown tag and opens no element, and the second bracket is plain
    // text.
    expect_items("<item><" + too_long + "<location>>" + "<type>file</type></item>",
                 {{uninstall_file, nullptr}});
}

TEST(UninstallList, NextTagCopiesTheFirstCompleteTag) {
    uninstall_list list;
    char tag[uninstall_buffer_size];
    const char text[] = "a <b> c<d\r\ne>f <g";
    const char *position = text;
    ASSERT_EQ(next_tag(list, &position, tag), 1);
    EXPECT_STREQ(tag, "<b>");
    // The position moves just past the tag: it covers offsets 2 to 4, so the next search starts at
    // 5. Callers loop on this, and a position left on the tag would find it again for ever.
    EXPECT_EQ(position, text + 5);
    ASSERT_EQ(next_tag(list, &position, tag), 1);
    EXPECT_STREQ(tag, "<d\r\ne>");
    EXPECT_STREQ(position, "f <g");
    // With no complete tag left the call returns 0 and leaves the position where it was, so the
    // caller can still see the unread rest.
    EXPECT_EQ(next_tag(list, &position, tag), 0); // "<g" has no ">"
    EXPECT_STREQ(position, "f <g");

    // The tag is 10002 characters long. Only the first part, up to the limit, is copied, but the
    // position must pass the whole of it; otherwise its remaining letters would be read as text of
    // the list.
    const std::string huge = "<" + std::string(10000, 'y') + ">rest";
    position = huge.c_str();
    ASSERT_EQ(next_tag(list, &position, tag), 1);
    EXPECT_EQ(std::strlen(tag), size_t(uninstall_text_limit));
    EXPECT_STREQ(position, "rest");
}

TEST(UninstallList, TagValueTakesTheFirstElement) {
    uninstall_list list;
    char value[uninstall_buffer_size];
    const char text[] = "x<location> C:\\a </location>y<location>b</location>";
    // The result points just after the closing tag, so that the caller can go on from there.
    // Blanks inside the value are kept, and the second location is not looked at.
    const char *after = tag_value(list, text, "location", value);
    EXPECT_STREQ(value, " C:\\a ");
    EXPECT_STREQ(after, "y<location>b</location>");
    EXPECT_EQ(tag_value(list, "<type>file", "type", value), nullptr); // no closing tag
    // The buffer held the path from the call above, so this shows that a failed call empties it
    // and leaves no old value to be taken for a new one.
    EXPECT_STREQ(value, "");
    EXPECT_EQ(tag_value(list, "file</type>", "type", value), nullptr); // no opening tag
    const std::string too_long = "<type>" + std::string(uninstall_text_limit + 1, 'z') + "</type>";
    // An element that is properly closed still fails when its value is over the limit; no
    // shortened value is handed out.
    EXPECT_EQ(tag_value(list, too_long.c_str(), "type", value), nullptr);
    EXPECT_STREQ(value, "");
}

// Every call's result and path until the walk has reported its end twice.
std::vector<std::pair<int, std::string>> walk(uninstall_list &list) {
    std::vector<std::pair<int, std::string>> out;
    char path[uninstall_buffer_size];
    int ends = 0;
    // Going on to a second end shows that the walk stays finished when it is called again. The
    // bound of 100 stops a walk that would never report its end.
    while (ends < 2 && out.size() < 100) {
        // Cleared before each call, so a call that reports an item without writing its path shows
        // up as an empty string and not as the path before it.
        path[0] = 0;
        const int type = next_uninstall_item(list, path);
        // At the end the path has no meaning, so an empty string is recorded whatever the buffer
        // holds.
        out.push_back({type, type == uninstall_end ? "" : path});
        if (type == uninstall_end) ++ends;
    }
    return out;
}

TEST(UninstallList, FilesAndLinksComeBeforeFoldersEachInFileOrder) {
    uninstall_list list;
    set_text(list, "<item><type>folder</type><location>A</location></item>"
                   "<item><type>file</type><location>B</location></item>"
                   "<item><type>Folder</type><location>untyped</location></item>"
                   "<item><type>link</type><location>C</location></item>"
                   "<item><type>file</type></item>"
                   "<item><type>folder</type><location>D</location></item>");
    parse_uninstall_list(list);
    // The walk keeps its place inside the list, so it is set to the start after parsing and again
    // before a second walk.
    reset_item_iterator(list);
    // Of the six records four come out: B and C in the first phase, then A and D. "Folder" with a
    // capital is no type word, and the file without a location has nothing to remove, so both are
    // passed over. A folder can normally be removed only when it is empty, which is why its files
    // must come first.
    const std::vector<std::pair<int, std::string>> expected = {{1, "B"}, {2, "C"}, {0, "A"},
                                                               {0, "D"}, {3, ""},  {3, ""}};
    EXPECT_EQ(walk(list), expected);
    reset_item_iterator(list); // a new walk from the start
    EXPECT_EQ(walk(list), expected);

    uninstall_list folders_only;
    set_text(folders_only, "<item><type>folder</type><location>F</location></item>");
    parse_uninstall_list(folders_only);
    reset_item_iterator(folders_only);
    // With no file or link in the list, the first call must go on into the folder phase by itself;
    // an end reported between the phases would leave F behind.
    EXPECT_EQ(walk(folders_only), (std::vector<std::pair<int, std::string>>{{0, "F"}, {3, ""}, {3, ""}}));

    uninstall_list nothing; // no text at all
    // Parsing must accept a list whose text was never set and leave it with no items, as after a
    // load that failed.
    parse_uninstall_list(nothing);
    EXPECT_EQ(nothing.count, 0);
    reset_item_iterator(nothing);
    EXPECT_EQ(walk(nothing), (std::vector<std::pair<int, std::string>>{{3, ""}, {3, ""}}));
}

// A folder of one test's own; the list's file name is made as the uninstaller makes it.
struct scratch_folder {
    std::filesystem::path root;
    std::string folder; // what load_uninstall_file is given
    scratch_folder() {
        // The clock's stamp keeps separate runs apart, and the serial separates two folders made
        // by one run within the same clock tick.
        static int serial;
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        root = std::filesystem::temp_directory_path() /
               ("quvane-uninstall-" + std::to_string(stamp) + "-" + std::to_string(++serial));
        // The list folder lies one level below the root for a reason: outside Windows the
        // backslash is part of a file name, so the list file lands beside that folder. It is then
        // still inside the root and is removed with it.
        std::filesystem::create_directories(root / "list");
        folder = (root / "list").string();
    }
    ~scratch_folder() {
        // With an error code remove_all reports a failure instead of throwing, and an exception
        // leaving a destructor would end the whole test program.
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
    // "<folder>\uninstall.txt": on Windows inside the folder, elsewhere a file of that name beside it.
    std::string list_file() const { return folder + "\\uninstall.txt"; }
    void write(const std::string &bytes) const {
        // Binary mode matters on Windows, where text mode would turn each \n into \r\n and the
        // byte comparison in the load test would fail.
        FILE *f = std::fopen(list_file().c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
};

TEST(UninstallList, LoadReadsTheWholeFileAsBytes) {
    scratch_folder scratch;
    // One list serves all the loads below, so each of them also has to deal with what the one
    // before it left.
    uninstall_list list;
    EXPECT_EQ(load_uninstall_file(list, scratch.folder.c_str()), 0); // missing
    EXPECT_EQ(list.text, nullptr);

    scratch.write("");
    // An empty file counts as no list: the same result as a missing one, with no empty text
    // allocated.
    EXPECT_EQ(load_uninstall_file(list, scratch.folder.c_str()), 0); // empty
    EXPECT_EQ(list.text, nullptr);

    // The bytes E9 followed by a letter or a dot are not valid UTF-8, so a reader that decoded or
    // converted the text would change them.
    const std::string bytes =
        "<item>\r\n<type>file</type>\r\n<location>C:\\\xE9t\xE9.txt</location>\r\n</item>\r\n";
    scratch.write(bytes);
    // The lines below read the text, which is null after a failed load, so a failure has to stop
    // the test.
    ASSERT_EQ(load_uninstall_file(list, scratch.folder.c_str()), 1);
    EXPECT_EQ(list.text_length, int(bytes.size()));
    EXPECT_EQ(std::string(list.text, size_t(list.text_length)), bytes); // no line-end or code-page change
    // The parser stops at a zero byte, so the load must add one after the file's own bytes, and
    // the length does not count it.
    EXPECT_EQ(list.text[list.text_length], 0);
    parse_uninstall_list(list);
    ASSERT_EQ(list.count, 1);
    EXPECT_STREQ(list.items[0].location, "C:\\\xE9t\xE9.txt");

    // A folder name too long for a path is no file.
    const std::string long_folder(uninstall_buffer_size, 'f');
    EXPECT_EQ(load_uninstall_file(list, long_folder.c_str()), 0);
    // The load before this one succeeded, so this shows that a failed load also drops the earlier
    // text. Otherwise an old list could be parsed as if it had just been read.
    EXPECT_EQ(list.text, nullptr);
}

TEST(UninstallList, BlankLocations) {
    for (const char *blank : {"", " ", "\t", "\r\n", "  \r\n\t "})
        EXPECT_TRUE(location_is_blank(blank)) << blank;
    // Null stands for a record without a location, so a caller can use this one check for missing
    // and blank ones alike.
    EXPECT_TRUE(location_is_blank(nullptr));
    // One character that is not white space is enough to make a path, even with blanks or line
    // ends around it, and a single dot is one too.
    for (const char *path : {"a", " C:\\q ", "\r\nC:\\q\r\n", "."})
        EXPECT_FALSE(location_is_blank(path)) << path;
}

TEST(LogText, LinesAreAppendedWithTheirLineEnd) {
    char out[log_buffer_size];
    // The line end is added even when the line already has one, which is how an empty line gets
    // into the log.
    compose_log_text("", "Uninstalling files...\r\n", out);
    EXPECT_STREQ(out, "Uninstalling files...\r\n\r\n");
    char more[log_buffer_size];
    compose_log_text(out, "Removing file: C:\\q\\a%s.txt", more); // a % is text
    EXPECT_STREQ(more, "Uninstalling files...\r\n\r\nRemoving file: C:\\q\\a%s.txt\r\n");
    // Null counts as empty text on both sides, so only the added line end remains.
    compose_log_text(nullptr, nullptr, out);
    EXPECT_STREQ(out, "\r\n");
}

TEST(LogText, ALongLogKeepsItsLatestLinesWithinTheLimit) {
    char log[log_buffer_size] = "";
    char next[log_buffer_size];
    std::string last;
    for (int i = 0; i < 1000; ++i) {
        last = "Removing file: C:\\quvane\\data\\file" + std::to_string(i) + ".pak";
        compose_log_text(log, last.c_str(), next);
        // The new text goes to a second buffer and is copied back, because the old text is still
        // being read while the result is written.
        std::memcpy(log, next, sizeof log);
        // Checked after every line and not just at the end, so a failure stops at the first line
        // that breaks the limit.
        ASSERT_LE(std::strlen(log), size_t(log_text_limit));
    }
    const std::string text = log;
    // The 2 is the \r\n that follows the last line.
    EXPECT_EQ(text.substr(text.size() - last.size() - 2), last + "\r\n");
    EXPECT_EQ(text.compare(0, 15, "Removing file: "), 0); // whole lines were dropped
    EXPECT_NE(text.find("file998.pak\r\n"), std::string::npos);
    // Whole lines are dropped, and the lines here are at most 43 bytes with their line end. The
    // unused room therefore stays below one line, well within the 60 allowed.
    EXPECT_GT(text.size(), size_t(log_text_limit - 60)); // no more was dropped than needed

    // Old text longer than the limit is read only up to it; a line longer than the log keeps its
    // start and its line end.
    const std::string huge_old(3 * log_text_limit, 'o');
    const std::string huge_line(2 * log_text_limit, 'n');
    compose_log_text(huge_old.c_str(), "tail", next);
    // The new line takes 6 bytes with its line end, and the old text fills the rest up to the
    // limit. It has no line end to cut at, so it is shortened in the middle of a line instead of
    // being dropped whole.
    EXPECT_EQ(std::strlen(next), size_t(log_text_limit));
    EXPECT_EQ(std::string(next).substr(log_text_limit - 6), "tail\r\n");
    compose_log_text("one\r\ntwo\r\n", huge_line.c_str(), next);
    // Two bytes of the limit go to the line end, which leaves the limit minus 2 for the line, and
    // nothing of "one" and "two" remains.
    EXPECT_EQ(std::string(next), std::string(log_text_limit - 2, 'n') + "\r\n");
}

} // namespace
