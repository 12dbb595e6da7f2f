// The one growing error text that every loader appends to, oldest message first.
#pragma once

// Appends the formatted message to *error (allocating it when none). Text that comes from data
// is only ever an argument, never part of the format, and every %s and %c argument is written
// with its control bytes escaped (core/escaped_text.h): a name from a file cannot break its
// message in two or reach a terminal as a control sequence, while the format keeps its own line
// end. Always returns 0, so that a loader can write `return append_error(error, "...%s...\n", name);`.
int append_error(char **error, const char *format, ...) __attribute__((format(printf, 2, 3)));

// Appends text as it stands, line ends and all: for the program's own lines (a table of
// messages), never for text from a file. Returns 0, as append_error does.
int append_error_text(char **error, const char *text);

// Frees the text and sets *error to none.
void free_error(char **error);
