// The name field every content record carries: looked up by name while loading, then the
// records refer to one another by list index.
#pragma once

#include <cstring>

constexpr int content_name_size = 64; // 63 characters and the zero

// True when a name looked up in a block names the record whose name field is `stored`. A name
// field keeps at most N - 1 characters of the word it was read from (a longer one is cut), so
// only that many characters of the looked-up name take part: a long name used alike where it is
// defined and where it is referred to finds its record.
template <int N> bool names_record(const char (&stored)[N], const char *name) {
    return std::strncmp(stored, name, N - 1) == 0;
}
