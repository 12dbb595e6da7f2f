// Text from files, shown to people. A name or word read from a pack, a module or a list may hold
// any bytes; printed as they stand, its control bytes could retitle or clear a terminal, move its
// cursor, or break a message or a log line in two. Here every control byte (below 32, and 127)
// is written as an escape: tab, line feed and carriage return as \t, \n and \r, every other one
// as \x and two lowercase hexadecimal digits (ESC is \x1b). Every other byte, the backslash and
// bytes from 128 up (UTF-8) among them, is written as it is, so a clean name reads as before.
//
// The formatting calls take printf formats and escape each %s and %c argument, never the format:
// the format is the program's own text and keeps its line ends, the arguments are where names
// come in. They take every conversion of C's printf except %n and wide characters or strings.
// A precision on %s bounds the bytes read from the argument; a width pads the escaped text.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdio>

// Writes the length bytes of text, escaped, into out (capacity bytes: terminated whenever
// capacity is above 0, cut before the first piece that does not fit whole, so no escape is ever
// left half written). Returns the length of the whole escaped text.
size_t escape_control_bytes(char *out, size_t capacity, const char *text, size_t length);

// As vsnprintf, with every %s and %c argument escaped: the length of the whole text, or -1 for a
// format these calls do not take. out may be null when capacity is 0 (to measure).
int format_escaped_v(char *out, size_t capacity, const char *format, va_list arguments);
int format_escaped(char *out, size_t capacity, const char *format, ...) __attribute__((format(printf, 3, 4)));

// As fprintf, with every %s and %c argument escaped: the bytes written, or -1 on failure.
int print_escaped(FILE *stream, const char *format, ...) __attribute__((format(printf, 2, 3)));
