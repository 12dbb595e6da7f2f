// The one growing error text that every loader appends to, oldest message first.
#pragma once

// Appends the formatted message to *error (allocating it when none). Text that comes from data
// is only ever an argument, never part of the format. Always returns 0, so that a loader can
// write `return append_error(error, "...%s...\n", name);`.
int append_error(char **error, const char *format, ...) __attribute__((format(printf, 2, 3)));

// Frees the text and sets *error to none.
void free_error(char **error);
