// The member text stream over scrambled members: the word, number and line rules, the comment
// rule with its line-feed quirk, bounded words, and the growing error text.
#include "core/error_text.h"
#include "core/pack_istream.h"
#include "core/packfile.h"

#include "tests/core/reference_bank.h"
#include "tests/core/temp_dir.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>

namespace {

temp_dir scratch;
int pack_number = 0;

// An archive holding one member "m" with the text, opened.
struct text_pack {
    packfile pack;
    pack_istream in{&pack};
    explicit text_pack(const std::string &text) {
        const std::string path = scratch.write("t" + std::to_string(pack_number++) + ".pak",
                                               reference_archive({{"m", text, {7, 6, 5, 4, 3}}}));
        EXPECT_EQ(pack.open(path.c_str()), 1);
        EXPECT_TRUE(in.open("m"));
    }
};

struct words_case {
    const char *what;
    std::string text;
    std::vector<std::string> words; // then "" for ever
};

TEST(PackIstream, WordsAreSplitAtWhiteSpaceAndEndWithEmptyWords) {
    const words_case cases[] = {
        {"no final line end", "abc", {"abc"}},
        {"tab, CR and LF separate", "a\tb\r\nc", {"a", "b", "c"}},
        {"leading and trailing space", " \n\v\f x  y \r\n", {"x", "y"}},
        {"only white space", " \t\r\n ", {}},
        {"empty member", "", {}},
        {"high bytes are not white space", "\xA0x\xFF y", {"\xA0x\xFF", "y"}},
        {"one letter at the end", "ab c", {"ab", "c"}},
    };
    for (const words_case &c : cases) {
        SCOPED_TRACE(c.what);
        text_pack t(c.text);
        char word[token_buffer_size];
        for (const std::string &expected : c.words) {
            t.in >> word;
            EXPECT_EQ(std::string(word), expected);
        }
        for (int k = 0; k < 3; k++) {
            t.in >> word;
            EXPECT_STREQ(word, "");
        }
        EXPECT_TRUE(t.in.eof());
    }
}

TEST(PackIstream, LongWordsAreCutToTheBufferAndTheirRestIsDropped) {
    const std::string long_word(5000, 'w');
    text_pack t(long_word + " next abcdef gh");
    char word[token_buffer_size];
    memset(word, 0x55, sizeof word);
    t.in >> word;
    EXPECT_EQ(std::string(word), long_word.substr(0, token_buffer_size - 1));
    t.in >> word;
    EXPECT_STREQ(word, "next");
    char small[4];
    t.in >> small;
    EXPECT_STREQ(small, "abc");
    t.in.read_word(small, 1); // room for the terminator only
    EXPECT_STREQ(small, "");
    t.in >> word;
    EXPECT_STREQ(word, "");
}

// A word over the readers' bound of 1023 characters is noted with its first 40 characters,
// whatever buffer it was read into, until the note is cleared or a member is opened again; the
// first such word is the one kept. A comment word of any length is dropped without a note.
TEST(PackIstream, WordsOverTheBoundAreNotedWithTheirStart) {
    const std::string bound(token_buffer_size - 1, 'b');
    const std::string over = "0123456789" + std::string(token_buffer_size, 'o');
    const std::string later = "later" + std::string(2000, 'l');
    text_pack t(bound + " " + over + " x " + later + " #" + later + " tail\n" + over + " end");
    char word[token_buffer_size], name[8];
    t.in >> word;
    EXPECT_EQ(t.in.long_word(), nullptr) << "1023 characters are within the bound";
    t.in >> name; // cut to 7, and noted
    EXPECT_STREQ(name, "0123456");
    ASSERT_NE(t.in.long_word(), nullptr);
    EXPECT_EQ(std::string(t.in.long_word()), over.substr(0, 40));
    t.in >> word >> word;
    EXPECT_EQ(std::string(t.in.long_word()), over.substr(0, 40)) << "the first one stays";
    t.in.clear_long_word();
    read_token(word, t.in); // the comment word and the rest of its line
    EXPECT_EQ(std::string(word), over.substr(0, token_buffer_size - 1));
    ASSERT_NE(t.in.long_word(), nullptr) << "the word after the comment";
    t.in.clear_long_word();
    read_token(word, t.in);
    EXPECT_STREQ(word, "end");
    EXPECT_EQ(t.in.long_word(), nullptr);
    // Opening the member again starts without a note.
    t.in.close();
    ASSERT_TRUE(t.in.open("m"));
    t.in >> word >> word;
    ASSERT_NE(t.in.long_word(), nullptr);
    t.in.close();
    ASSERT_TRUE(t.in.open("m"));
    EXPECT_EQ(t.in.long_word(), nullptr);
}

TEST(PackIstream, NumbersSaturateToThirtyTwoBits) {
    text_pack t("12 -7 x 12x 99999999999 -99999999999 2147483647 -2147483648 +5 2.5 y 1e3 7");
    int v = -1;
    const int expected_ints[] = {12, -7, 0, 12, INT_MAX, INT_MIN, INT_MAX, INT_MIN, 5};
    for (int e : expected_ints) {
        t.in >> v;
        EXPECT_EQ(v, e);
    }
    double d = -1;
    t.in >> d;
    EXPECT_EQ(d, 2.5);
    t.in >> d;
    EXPECT_EQ(d, 0.0);
    t.in >> d;
    EXPECT_EQ(d, 1000.0);
    long l = -1;
    t.in >> l;
    EXPECT_EQ(l, 7);
    t.in >> l; // at the end
    EXPECT_EQ(l, 0);
    t.in >> v;
    EXPECT_EQ(v, 0);

    text_pack wide("99999999999");
    wide.in >> l;
    EXPECT_EQ(l, INT_MAX) << "long holds the 32-bit range on every build";
}

struct lines_case {
    const char *what;
    std::string text;
    int max;
    std::vector<std::string> lines;
    std::string next_word; // what a word read gives afterwards
};

TEST(PackIstream, LinesEndAtCrOrLfAndSwallowOneMore) {
    const lines_case cases[] = {
        {"max 3 leaves the rest", "abcdef", 3, {"abc", "def"}, ""},
        {"CR LF", "line1\r\nline2\r\n", 100, {"line1", "line2"}, ""},
        {"LF LF swallows the empty line", "line1\n\nline2", 100, {"line1", "line2"}, ""},
        {"LF CR is one line end", "a\n\rb c", 100, {"a"}, "b"},
        {"a byte after LF is put back", "ab\ncd e", 100, {"ab", "cd e"}, ""},
        {"line at the member's end", "last", 100, {"last"}, ""},
        {"max 0 stores nothing", "xy z", 0, {""}, "xy"},
    };
    for (const lines_case &c : cases) {
        SCOPED_TRACE(c.what);
        text_pack t(c.text);
        char line[1024];
        for (const std::string &expected : c.lines) {
            EXPECT_EQ(t.in.getline(line, c.max), 1);
            EXPECT_EQ(std::string(line), expected);
        }
        char word[token_buffer_size];
        t.in >> word;
        EXPECT_EQ(std::string(word), c.next_word);
    }
}

struct token_case {
    const char *what;
    std::string text;
    std::vector<std::string> tokens;
};

std::string long_comment() {
    return "# " + std::string(1023, 'a') + "tail after\n";
}

TEST(PackIstream, CommentRuleWithItsLineFeedQuirk) {
    const token_case cases[] = {
        // A comment word alone on a line ended by a lone LF takes the whole next line with it.
        {"#note then LF", "#note\nname x\nvolume 5\n", {"volume", "5"}},
        {"# note with a blank", "# note\nname x\nvolume 5\n", {"name", "x", "volume", "5"}},
        {"#note then CR LF", "#note\r\nname x\r\n", {"name", "x"}},
        {"comment words in a row", "#a b\n#c d\nword", {"word"}},
        {"comment in the middle", "one # two three\nfour", {"one", "four"}},
        {"a # inside a word is kept", "a#b", {"a#b"}},
        {"comment at the member's end", "x #", {"x"}},
        {"line beyond 1023 characters", long_comment(), {"tail", "after"}},
    };
    for (const token_case &c : cases) {
        SCOPED_TRACE(c.what);
        text_pack t(c.text);
        char word[token_buffer_size];
        for (const std::string &expected : c.tokens) {
            read_token(word, t.in);
            EXPECT_EQ(std::string(word), expected);
        }
        read_token(word, t.in);
        EXPECT_STREQ(word, "");
    }
}

// Two streams over one archive, their tokens read alternately (with the comment push-backs
// moving each member back while the other moves the shared file), give what each gives alone.
TEST(PackIstream, InterleavedStreamsOnOneArchive) {
    std::string first, second;
    for (int k = 0; k < 300; k++) {
        first += (k % 3 ? "word" + std::to_string(k) + " " + std::to_string(k * 7) : "#skip") + "\n";
        second += (k % 4 ? "other" + std::to_string(k) : "# note " + std::to_string(k)) + "\r\n";
    }
    const std::string path = scratch.write(
        "two.pak",
        reference_archive({{"first.txt", first, {1, 2, 3, 4, 5}}, {"second.txt", second, {5, 4, 3, 2, 1}}}));
    auto alone = [&](const char *member) {
        packfile pack;
        pack.open(path.c_str());
        pack_istream in(&pack);
        in.open(member);
        std::vector<std::string> tokens;
        char word[token_buffer_size];
        for (read_token(word, in); word[0]; read_token(word, in)) tokens.push_back(word);
        return tokens;
    };
    const std::vector<std::string> expected[2] = {alone("first.txt"), alone("second.txt")};
    // Each "#skip" alone on an LF line takes the next line with it: 100 lines of two words remain.
    ASSERT_EQ(expected[0].size(), 200u);
    ASSERT_EQ(expected[0][0], "word2");
    ASSERT_EQ(expected[1].size(), 225u);

    packfile pack;
    ASSERT_EQ(pack.open(path.c_str()), 1);
    pack_istream a(&pack), b(&pack);
    ASSERT_TRUE(a.open("first.txt"));
    ASSERT_TRUE(b.open("second.txt"));
    pack_istream *streams[2] = {&a, &b};
    std::vector<std::string> got[2];
    char word[token_buffer_size];
    for (bool any = true; any;) {
        any = false;
        for (int k = 0; k < 2; k++) {
            read_token(word, *streams[k]);
            if (word[0]) got[k].push_back(word), any = true;
        }
    }
    EXPECT_EQ(got[0], expected[0]);
    EXPECT_EQ(got[1], expected[1]);
}

// Arbitrary bytes, heavy in comment marks and line ends, read by every operation with small
// buffers: every word and line stays inside its buffer and terminated, and the member ends.
TEST(PackIstream, ArbitraryBytesStayInsideTheirBuffers) {
    std::mt19937 gen(99);
    const char alphabet[] = "#\r\n \t ab-1\x80\xff";
    for (int round = 0; round < 60; round++) {
        std::string text(gen() % 3000, '\0');
        for (char &c : text)
            c = gen() % 4 ? alphabet[gen() % (sizeof alphabet - 1)] : static_cast<char>(gen());
        text_pack t(text);
        for (int step = 0; step < 20000 && !t.in.eof(); step++) {
            const int size = 1 + int(gen() % 8);
            std::vector<char> buffer(size_t(size) + 1, '\x55');
            switch (gen() % 4) {
            case 0:
                t.in.read_word(buffer.data(), size);
                break;
            case 1:
                read_token(buffer.data(), size, t.in);
                break;
            case 2:
                t.in.getline(buffer.data(), size - 1);
                break; // max + 1 bytes
            default: {
                int v;
                t.in >> v;
                continue;
            }
            }
            ASSERT_LT(strlen(buffer.data()), size_t(size));
            ASSERT_EQ(buffer[size_t(size)], '\x55') << "nothing written past the buffer";
        }
        EXPECT_TRUE(t.in.eof()) << "round " << round;
    }
}

TEST(PackIstream, StreamsWithoutPackOrMember) {
    pack_istream none;
    char word[16] = "junk";
    none >> word;
    EXPECT_STREQ(word, "");
    int v = 5;
    none >> v;
    EXPECT_EQ(v, 0);
    double d = 5;
    none >> d;
    EXPECT_EQ(d, 0.0);
    strcpy(word, "junk");
    EXPECT_EQ(none.getline(word, 10), 0);
    EXPECT_STREQ(word, "");
    EXPECT_EQ(none.read(word, 4), 0);
    EXPECT_TRUE(none.eof());
    EXPECT_FALSE(none.open("m"));

    text_pack t("raw bytes");
    EXPECT_FALSE(t.in.open("m")) << "a stream opens one member at a time";
    char raw[4] = {};
    EXPECT_EQ(t.in.read(raw, 3), 1);
    EXPECT_EQ(std::string(raw, 3), "raw");
    t.in.close();
    EXPECT_EQ(t.in.member_slot(), -1);
    EXPECT_TRUE(t.in.eof());
    EXPECT_FALSE(t.in.open("absent"));
    {
        pack_istream scoped(&t.pack);
        EXPECT_TRUE(scoped.open("m"));
        EXPECT_EQ(scoped.member_slot(), 0);
    }
    EXPECT_EQ(t.pack.tell(0), -1) << "the destructor closes the member";
}

TEST(ErrorText, MessagesAppendInOrderAndDataIsNeverAFormat) {
    char *error = nullptr;
    EXPECT_EQ(append_error(&error, "Can not open file %s from .pak file.\n", "logo.png"), 0);
    EXPECT_EQ(append_error(&error, "Bad count %d\n", -7), 0);
    ASSERT_NE(error, nullptr);
    EXPECT_STREQ(error, "Can not open file logo.png from .pak file.\nBad count -7\n");

    // A word from data full of conversions stays text.
    append_error(&error, "Unknown word %s\n", "%s%n%d%%");
    EXPECT_STREQ(error, "Can not open file logo.png from .pak file.\nBad count -7\nUnknown word %s%n%d%%\n");

    // A message far beyond 255 characters is kept whole.
    const std::string before = error;
    const std::string word(5000, 'q');
    append_error(&error, "Unknown word %s\n", word.c_str());
    EXPECT_EQ(std::string(error), before + "Unknown word " + word + "\n");
    free_error(&error);
    EXPECT_EQ(error, nullptr);
}

// A name from a file reaches the text with its control bytes escaped; the message's own line end,
// and the program's own lines appended as they stand, keep theirs.
TEST(ErrorText, NamesAreEscapedAndTheMessagesKeepTheirLineEnds) {
    char *error = nullptr;
    append_error(&error, "Unknown sprite name: %s\n", "\x1b]0;pwned\x07\x1b[2J");
    append_error(&error, "Invalid animation for particle type %s.\n", "tab\there\nnext");
    append_error_text(&error, "Particle type load failed.\n");
    append_error(&error, "Animation slot %d is outside 0..%d for %s %s.\n", 9, 3, "enemy type",
                 "\xc3\xa9\\x");
    EXPECT_STREQ(error, "Unknown sprite name: \\x1b]0;pwned\\x07\\x1b[2J\n"
                        "Invalid animation for particle type tab\\there\\nnext.\n"
                        "Particle type load failed.\n"
                        "Animation slot 9 is outside 0..3 for enemy type \xc3\xa9\\x.\n");
    free_error(&error);
    append_error_text(&error, "first\n");
    EXPECT_STREQ(error, "first\n");
    free_error(&error);
}

} // namespace
