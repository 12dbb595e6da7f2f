// The content tools' one way of reading an author's source text (a patch file, a song, a sprite
// manifest, a terrain style, a map) and of printing a message about it. A source is read whole
// or refused with one line that names it: no regular file (a FIFO would hang the reader, a
// character device feed it without end), a file that can not be read (with the system's reason),
// one past the size a source may have, a NUL byte (which C strings, CMake and the game's token
// reader all take as the end, so everything after it would be dropped without a word), or a
// UTF-8 byte-order mark (which the game's token reader would take as part of the first word).
#pragma once

#include <cstdint>
#include <string>

// The largest source text the tools read: the demo's largest source is some 60 KB.
constexpr int64_t max_source_text_bytes = 16 << 20;

// The whole file at path into text. False, with the message in error, for the cases above:
//   "PATH: is not a regular file", "PATH: can not be read (REASON)",
//   "PATH: is N bytes long; a source text holds at most 16777216", and those of
//   check_source_text.
bool read_source_text(const std::string &path, std::string &text, std::string &error);
// The same without check_source_text, for a reader that checks the bytes itself (a drawing, whose
// XML may begin with a byte-order mark and which the tools name line by line).
bool read_source_bytes(const std::string &path, std::string &text, std::string &error);

// The same for a file opened already (fd, left open; path names it in the messages): what a
// caller that opens a file its own way (without following a link, say) reads it with.
bool read_open_source_text(int fd, const std::string &path, std::string &text, std::string &error);

// Text read from path (a file, or bytes a fuzz target hands over) checked as read_source_text
// checks it: "PATH:LINE: holds a NUL byte" and "PATH:1: starts with a byte-order mark (save the
// file as UTF-8 without one)".
bool check_source_text(const std::string &path, const std::string &text, std::string &error);
// The same checks with the message "LINE: ...", for a reader whose messages are prefixed with the
// path by its caller.
bool check_source_lines(const std::string &text, std::string &error);

// "TOOL: MESSAGE" and a line end on standard error, every control byte of the message escaped
// (a NUL as \x00, so a message about one is not cut off there).
void print_tool_error(const char *tool, const std::string &message);
