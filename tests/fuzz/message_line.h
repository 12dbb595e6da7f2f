// The content tools' messages begin "PATH:LINE: ": the fuzz targets of their readers check that
// every message a damaged source gives names its line.
#pragma once

#include <string>

inline bool names_its_line(const std::string &error, const std::string &path) {
    if (error.compare(0, path.size() + 1, path + ":") != 0) return false;
    size_t k = path.size() + 1;
    const size_t digits = k;
    while (k < error.size() && error[k] >= '0' && error[k] <= '9') ++k;
    return k > digits && k < error.size() && error[k] == ':';
}

// A source holding a NUL byte or starting with a UTF-8 byte-order mark, which every reader of the
// tools refuses (tools/source_number/source_text.h): a reader that takes one is at fault.
inline bool holds_what_no_source_may(const std::string &text) {
    return text.find('\0') != std::string::npos || text.compare(0, 3, "\xEF\xBB\xBF") == 0;
}
