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
