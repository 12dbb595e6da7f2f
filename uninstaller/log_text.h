// The text of the uninstaller's log box, rebuilt for every line: the old text read back, the new
// line and "\r\n". The box never holds more than log_text_limit characters; past that the oldest
// lines give way, so a long run still shows its latest lines. Portable.
#pragma once

// Characters of the log box's text kept and read back; a buffer holds one more (the zero).
constexpr int log_text_limit = 4095;
constexpr int log_buffer_size = log_text_limit + 1;

// Writes into out (log_buffer_size bytes) old_text (cut at log_text_limit characters) followed
// by line and "\r\n". When that is longer than log_text_limit, whole lines are dropped from the
// start of the old text until it fits (or the old text's start is cut where no line end helps);
// a line that alone is too long keeps its start and its "\r\n". out may not be old_text.
void compose_log_text(const char *old_text, const char *line, char *out);
