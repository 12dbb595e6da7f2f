// Escaping of control bytes in text from files, and printf formatting that escapes its text
// arguments (see escaped_text.h). Conversions other than %s and %c are handed to snprintf one at
// a time, with the width and precision of a * already read, so numbers look as printf makes them.
#include "core/escaped_text.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

namespace {

// Where formatted text goes: the bytes that fit into out, and the length of the whole.
struct text_sink {
    char *out;
    size_t capacity;
    size_t stored = 0; // bytes kept in out
    size_t length = 0; // bytes of the whole text
    bool cut = false;  // a piece did not fit: nothing after it is kept

    text_sink(char *buffer, size_t size) : out(buffer), capacity(buffer ? size : 0) {}

    // Plain bytes: as many as fit.
    void put(const char *bytes, size_t n) {
        length += n;
        if (cut) return;
        const size_t room = capacity > stored + 1 ? capacity - stored - 1 : 0;
        const size_t kept = n < room ? n : room;
        if (kept) std::memcpy(out + stored, bytes, kept);
        stored += kept;
        cut = kept < n;
    }
    // An escape: whole or not at all.
    void put_whole(const char *bytes, size_t n) {
        if (!cut && stored + n < capacity) {
            std::memcpy(out + stored, bytes, n);
            stored += n;
            length += n;
            return;
        }
        cut = true;
        length += n;
    }
    void put_blanks(size_t n) {
        static const char blanks[] = "                ";
        while (n > 0) {
            const size_t k = n < sizeof blanks - 1 ? n : sizeof blanks - 1;
            put(blanks, k);
            n -= k;
        }
    }
    void finish() {
        if (capacity) out[stored] = 0;
    }
};

bool is_control(unsigned char c) {
    return c < 32 || c == 127;
}

size_t escaped_length(const char *text, size_t length) {
    size_t n = 0;
    for (size_t k = 0; k < length; ++k) {
        const unsigned char c = static_cast<unsigned char>(text[k]);
        n += !is_control(c) ? 1 : (c == '\t' || c == '\n' || c == '\r') ? 2 : 4;
    }
    return n;
}

void put_escaped(text_sink &sink, const char *text, size_t length) {
    static const char hex[] = "0123456789abcdef";
    size_t plain = 0; // start of the run of plain bytes not yet put
    for (size_t k = 0; k < length; ++k) {
        const unsigned char c = static_cast<unsigned char>(text[k]);
        if (!is_control(c)) continue;
        sink.put(text + plain, k - plain);
        plain = k + 1;
        char escape[4] = {'\\', 'x', hex[c >> 4], hex[c & 15]};
        if (c == '\t' || c == '\n' || c == '\r') {
            escape[1] = c == '\t' ? 't' : c == '\n' ? 'n' : 'r';
            sink.put_whole(escape, 2);
        } else {
            sink.put_whole(escape, 4);
        }
    }
    sink.put(text + plain, length - plain);
}

// One conversion other than %s and %c, printed by snprintf from its own spec.
template <class T> bool put_converted(text_sink &sink, const char *spec, T value) {
    char piece[128];
    const int n = std::snprintf(piece, sizeof piece, spec, value);
    if (n < 0) return false;
    if (size_t(n) < sizeof piece) {
        sink.put(piece, size_t(n));
        return true;
    }
    char *large = new (std::nothrow) char[size_t(n) + 1];
    if (!large) return false;
    std::snprintf(large, size_t(n) + 1, spec, value);
    sink.put(large, size_t(n));
    delete[] large;
    return true;
}

// A decimal count of a format (a width or a precision), held below INT_MAX.
int read_count(const char *&p) {
    long value = 0;
    while (*p >= '0' && *p <= '9') {
        if (value < INT_MAX / 10) value = value * 10 + (*p - '0');
        ++p;
    }
    return int(value);
}

// An integer argument of type T, or of its unsigned partner.
template <class T, bool is_signed> bool put_integer_of(text_sink &sink, const char *spec, va_list *args) {
    using type = typename std::conditional<is_signed, T, typename std::make_unsigned<T>::type>::type;
    return put_converted(sink, spec, va_arg(*args, type));
}

// An integer conversion's argument at the width its length mark ("", "hh", "h", "l", "ll", "j",
// "z" or "t") gives; false for "L", which no integer takes.
template <bool is_signed>
bool put_integer(text_sink &sink, const char *spec, const char *mark, va_list *args) {
    if (std::strcmp(mark, "ll") == 0) return put_integer_of<long long, is_signed>(sink, spec, args);
    if (std::strcmp(mark, "l") == 0) return put_integer_of<long, is_signed>(sink, spec, args);
    if (std::strcmp(mark, "j") == 0) return put_integer_of<intmax_t, is_signed>(sink, spec, args);
    if (std::strcmp(mark, "z") == 0)
        return put_integer_of<std::make_signed<size_t>::type, is_signed>(sink, spec, args);
    if (std::strcmp(mark, "t") == 0) return put_integer_of<ptrdiff_t, is_signed>(sink, spec, args);
    if (std::strcmp(mark, "L") == 0) return false;
    return put_integer_of<int, is_signed>(sink, spec, args); // hh and h: promoted to int
}

} // namespace

size_t escape_control_bytes(char *out, size_t capacity, const char *text, size_t length) {
    text_sink sink(out, capacity);
    if (text) put_escaped(sink, text, length);
    sink.finish();
    return sink.length;
}

int format_escaped_v(char *out, size_t capacity, const char *format, va_list arguments) {
    // A copy of its own, so that the integer conversions can read it through a pointer.
    va_list args;
    va_copy(args, arguments);
    text_sink sink(out, capacity);
    bool ok = format != nullptr;
    const char *p = format ? format : "";
    while (ok && *p) {
        if (*p != '%') {
            const char *start = p;
            while (*p && *p != '%') ++p;
            sink.put(start, size_t(p - start));
            continue;
        }
        ++p;
        if (*p == '%') {
            sink.put("%", 1);
            ++p;
            continue;
        }

        // flags, width, precision, length and conversion, rebuilt into spec for snprintf
        char spec[64];
        size_t s = 0;
        spec[s++] = '%';
        bool left = false;
        while (*p && std::strchr("-+ #0", *p)) {
            left |= *p == '-';
            if (s < 8) spec[s++] = *p;
            ++p;
        }
        int width = -1;
        if (*p == '*') {
            ++p;
            const int given = va_arg(args, int);
            if (given < 0) left = true;
            width = given < 0 ? (given == INT_MIN ? INT_MAX : -given) : given;
            if (given < 0) spec[s++] = '-';
        } else if (*p >= '0' && *p <= '9') {
            width = read_count(p);
        }
        int precision = -1;
        if (*p == '.') {
            ++p;
            if (*p == '*') {
                ++p;
                const int given = va_arg(args, int);
                precision = given < 0 ? -1 : given;
            } else {
                precision = read_count(p);
            }
        }
        if (width >= 0) s += size_t(std::snprintf(spec + s, sizeof spec - s, "%d", width));
        if (precision >= 0) s += size_t(std::snprintf(spec + s, sizeof spec - s, ".%d", precision));
        char size_mark[3] = {0, 0, 0};
        if ((p[0] == 'h' && p[1] == 'h') || (p[0] == 'l' && p[1] == 'l')) {
            size_mark[0] = p[0];
            size_mark[1] = p[1];
            p += 2;
        } else if (*p && std::strchr("hljztL", *p)) {
            size_mark[0] = *p++;
        }
        for (const char *m = size_mark; *m; ++m) spec[s++] = *m;
        const char conversion = *p;
        if (!conversion) {
            ok = false;
            break;
        }
        ++p;
        spec[s++] = conversion;
        spec[s] = 0;
        const char mark = size_mark[0], mark_twice = size_mark[1];

        switch (conversion) {
        case 's':
        case 'c': {
            if (mark) {
                ok = false; // wide characters and strings
                break;
            }
            char byte = 0;
            const char *text = &byte;
            size_t length = 1;
            if (conversion == 'c') {
                byte = static_cast<char>(va_arg(args, int));
            } else {
                text = va_arg(args, const char *);
                if (!text) text = "(null)";
                // A precision bounds what is read: the argument may be a field with no terminator.
                if (precision < 0) {
                    length = std::strlen(text);
                } else {
                    const void *end = std::memchr(text, 0, size_t(precision));
                    length = end ? size_t(static_cast<const char *>(end) - text) : size_t(precision);
                }
            }
            const size_t shown = escaped_length(text, length);
            const size_t pad = width > 0 && size_t(width) > shown ? size_t(width) - shown : 0;
            if (!left) sink.put_blanks(pad);
            put_escaped(sink, text, length);
            if (left) sink.put_blanks(pad);
            break;
        }
        case 'd':
        case 'i':
            ok = put_integer<true>(sink, spec, size_mark, &args);
            break;
        case 'o':
        case 'u':
        case 'x':
        case 'X':
            ok = put_integer<false>(sink, spec, size_mark, &args);
            break;
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G':
        case 'a':
        case 'A':
            if (mark == 'L')
                ok = put_converted(sink, spec, va_arg(args, long double));
            else if (!mark || (mark == 'l' && !mark_twice))
                ok = put_converted(sink, spec, va_arg(args, double));
            else
                ok = false;
            break;
        case 'p':
            ok = !mark && put_converted(sink, spec, va_arg(args, void *));
            break;
        default:
            ok = false; // %n, or no conversion at all
        }
    }
    va_end(args);
    sink.finish();
    if (!ok || sink.length > size_t(INT_MAX)) return -1;
    return int(sink.length);
}

int format_escaped(char *out, size_t capacity, const char *format, ...) {
    va_list args;
    va_start(args, format);
    const int n = format_escaped_v(out, capacity, format, args);
    va_end(args);
    return n;
}

int print_escaped(FILE *stream, const char *format, ...) {
    va_list args;
    va_start(args, format);
    va_list measure;
    va_copy(measure, args);
    const int n = format_escaped_v(nullptr, 0, format, measure);
    va_end(measure);
    char *text = n < 0 ? nullptr : new (std::nothrow) char[size_t(n) + 1];
    if (text) format_escaped_v(text, size_t(n) + 1, format, args);
    va_end(args);
    if (!text) return -1;
    const bool written = std::fwrite(text, 1, size_t(n), stream) == size_t(n);
    delete[] text;
    return written ? n : -1;
}
