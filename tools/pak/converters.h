// Member converters of `pak create`: a source file whose extension matches (letter case aside)
// is turned into the packs' own format for that kind of member; the member keeps its name.
#pragma once

#include <string>
#include <vector>

struct member_converter {
    const char *extension; // without the dot, e.g. "png"; nullptr ends the table
    bool (*convert)(const char *path, std::vector<unsigned char> &out, std::string &error);
};

extern const member_converter member_converters[];

// The converter for a file name, or nullptr when none matches.
const member_converter *find_member_converter(const char *path);
