// Control bytes of text from files shown escaped: the escape table, formatting that escapes only
// its text arguments and otherwise prints as printf does, and cutting at whole escapes.
#include "core/escaped_text.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

// Formats the compiler's format check would refuse, for the cases that must be refused here.
int format_unchecked(char *out, size_t capacity, const char *format, ...) {
    va_list args;
    va_start(args, format);
    const int n = format_escaped_v(out, capacity, format, args);
    va_end(args);
    return n;
}

std::string escaped(const std::string &text) {
    const size_t n = escape_control_bytes(nullptr, 0, text.data(), text.size());
    std::string out(n + 1, '?');
    EXPECT_EQ(escape_control_bytes(&out[0], out.size(), text.data(), text.size()), n);
    out.resize(n);
    return out;
}

TEST(EscapedText, ControlBytesAreEscapedAndEveryOtherByteStays) {
    const struct {
        std::string text, shown;
    } rows[] = {
        {"", ""},
        {"ship_0.png", "ship_0.png"},
        {"with space", "with space"},
        {"a\tb", "a\\tb"},
        {"line\nbreak\r", "line\\nbreak\\r"},
        {"\x1b]0;title\x07", "\\x1b]0;title\\x07"},
        {"\x1b[2J", "\\x1b[2J"},
        {std::string("nul\0byte", 8), "nul\\x00byte"},
        {"\x01\x1f\x7f", "\\x01\\x1f\\x7f"},
        {"\x0b\x0c\x08", "\\x0b\\x0c\\x08"},
        // The backslash, DEL's neighbours and bytes from 128 up are not control bytes.
        {"C:\\game\\x1b", "C:\\game\\x1b"},
        {" ~", " ~"},
        {"\xc3\xa9t\xc3\xa9 \x80\xff", "\xc3\xa9t\xc3\xa9 \x80\xff"},
    };
    for (const auto &r : rows) EXPECT_EQ(escaped(r.text), r.shown) << r.shown;
}

TEST(EscapedText, CleanArgumentsFormatAsPrintfDoes) {
    char ours[256], theirs[256];
    const auto same = [&](int n, int m) {
        EXPECT_EQ(n, m);
        EXPECT_STREQ(ours, theirs);
    };
    same(format_escaped(ours, sizeof ours, "Can not read from file %s\n", "logo.png"),
         std::snprintf(theirs, sizeof theirs, "Can not read from file %s\n", "logo.png"));
    same(format_escaped(ours, sizeof ours, "Formation size %d is outside 0..%d in attack wave type %s.\n", -3,
                        64, "w"),
         std::snprintf(theirs, sizeof theirs, "Formation size %d is outside 0..%d in attack wave type %s.\n",
                       -3, 64, "w"));
    same(format_escaped(ours, sizeof ours, "module name ( %.20s ) read... %.4s", "twenty-two characters",
                        "M.K.!"),
         std::snprintf(theirs, sizeof theirs, "module name ( %.20s ) read... %.4s", "twenty-two characters",
                       "M.K.!"));
    same(format_escaped(ours, sizeof ours, "special effect (%.02x) %%|%5s|%-5s|%c|%*d|%-*d|%.*s|", 0xe, "ab",
                        "cd", 'z', 4, 7, 3, 8, 2, "xyz"),
         std::snprintf(theirs, sizeof theirs, "special effect (%.02x) %%|%5s|%-5s|%c|%*d|%-*d|%.*s|", 0xe,
                       "ab", "cd", 'z', 4, 7, 3, 8, 2, "xyz"));
    same(format_escaped(ours, sizeof ours, "%ld %lld %lu %zu %hhd %jd %td %+08.3f %g %e %X %o %#x", -5L,
                        -1234567890123LL, 99UL, size_t(42), 300, intmax_t(-9), ptrdiff_t(-2), 3.14159, 1e-7,
                        2.5, 0xABCu, 8u, 255u),
         std::snprintf(theirs, sizeof theirs, "%ld %lld %lu %zu %hhd %jd %td %+08.3f %g %e %X %o %#x", -5L,
                       -1234567890123LL, 99UL, size_t(42), 300, intmax_t(-9), ptrdiff_t(-2), 3.14159, 1e-7,
                       2.5, 0xABCu, 8u, 255u));
    // A number longer than any small buffer is printed whole.
    same(format_escaped(ours, sizeof ours, "%.150f", 1.0),
         std::snprintf(theirs, sizeof theirs, "%.150f", 1.0));
}

TEST(EscapedText, OnlyTheTextArgumentsAreEscaped) {
    char out[256];
    // The format's own line end stays; the argument's tab, line feed and ESC do not.
    const char shown[] = "Unknown sprite name: a\\tb\\nc\\x1b[2J\n";
    EXPECT_EQ(format_escaped(out, sizeof out, "Unknown sprite name: %s\n", "a\tb\nc\x1b[2J"),
              int(sizeof shown - 1));
    EXPECT_STREQ(out, shown);
    // The precision counts the argument's bytes, the width the escaped text.
    format_escaped(out, sizeof out, "[%.2s][%6s][%-6s][%c][%c]", "\x1b\x1b\x1b", "\t", "\t", '\x1b', 'q');
    EXPECT_STREQ(out, "[\\x1b\\x1b][    \\t][\\t    ][\\x1b][q]");
    // A percent sign in a name stays text.
    format_escaped(out, sizeof out, "%s", "%s%n%d");
    EXPECT_STREQ(out, "%s%n%d");
    // Formats these calls do not take.
    EXPECT_EQ(format_unchecked(out, sizeof out, "%ls", L"wide"), -1);
    EXPECT_EQ(format_unchecked(out, sizeof out, "%n", &out[0]), -1);
    EXPECT_EQ(format_unchecked(nullptr, 0, "%"), -1);
}

TEST(EscapedText, AShortBufferIsCutBeforeAnEscapeNeverInsideIt) {
    const std::string text = "ab\x1b[2J";
    const struct {
        size_t capacity;
        const char *kept;
    } rows[] = {{1, ""},   {2, "a"},       {3, "ab"},       {4, "ab"},
                {6, "ab"}, {7, "ab\\x1b"}, {8, "ab\\x1b["}, {20, "ab\\x1b[2J"}};
    for (const auto &r : rows) {
        char out[32];
        std::memset(out, '#', sizeof out);
        EXPECT_EQ(escape_control_bytes(out, r.capacity, text.data(), text.size()), 9u) << r.capacity;
        EXPECT_STREQ(out, r.kept) << r.capacity;
        EXPECT_EQ(format_escaped(out, r.capacity, "%s", text.c_str()), 9) << r.capacity;
        EXPECT_STREQ(out, r.kept) << r.capacity;
    }
    // Nothing after a cut piece is kept, even what would fit.
    char out[5];
    EXPECT_EQ(format_escaped(out, sizeof out, "%s%s", "abc\t", "z"), 6);
    EXPECT_STREQ(out, "abc");
}

TEST(EscapedText, PrintWritesTheWholeEscapedText) {
    char path[] = "/tmp/escaped_text_XXXXXX";
    const int descriptor = mkstemp(path);
    ASSERT_GE(descriptor, 0);
    FILE *file = fdopen(descriptor, "w+b");
    ASSERT_NE(file, nullptr);
    const std::string name = std::string(3000, 'n') + "\x1b";
    EXPECT_EQ(print_escaped(file, "%s\t%lu\n", name.c_str(), 17UL), int(name.size()) + 3 + 4);
    std::rewind(file);
    char back[4000] = {};
    const size_t got = std::fread(back, 1, sizeof back, file);
    std::fclose(file);
    unlink(path);
    EXPECT_EQ(std::string(back, got), std::string(3000, 'n') + "\\x1b\t17\n");
}

} // namespace
