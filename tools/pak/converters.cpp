// The table of member converters; each converter adds its entry above the terminator.
#include "tools/pak/converters.h"

#include <cctype>
#include <cstring>

#include "tools/pak/wav_member.h"
#include "tools/pak/png_member.h"

// Picks a converter by the text after a path's last dot, compared without letter case. The search
// runs down the table until it meets the null extension, so that entry must stay last.
const member_converter member_converters[] = {
    {"wav", convert_wav_member},
    {"png", convert_png_member},
    {nullptr, nullptr},
};

const member_converter *find_member_converter(const char *path) {
    const char *dot = strrchr(path, '.');
    const char *slash = strrchr(path, '/');
    // A dot inside a folder's name starts no extension: "art.png/readme" gives nullptr.
    if (!dot || (slash && dot < slash)) return nullptr;
    const char *extension = dot + 1;
    for (const member_converter *c = member_converters; c->extension; ++c) {
        const char *a = extension, *b = c->extension;
        while (*a && *b && tolower((unsigned char)*a) == tolower((unsigned char)*b)) ++a, ++b;
        if (*a == '\0' && *b == '\0') return c;
    }
    return nullptr;
}
