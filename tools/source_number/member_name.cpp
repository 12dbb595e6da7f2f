/*
 * Compares each byte with fixed ASCII ranges, so the locale has no say and a letter such as é, two
 * bytes in UTF-8, is refused.
 */
#include "tools/source_number/member_name.h"

namespace {

bool name_character(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == '.';
}

} // namespace

bool check_member_name(const std::string &name, const std::string &what, std::string &error) {
    // The empty test comes first, so name[0] is looked at only when there is one.
    bool plain = !name.empty() && name.size() <= max_member_name && name[0] != '.';
    for (char c : name) plain = plain && name_character(c);
    if (plain) return true;
    error = what + " '" + name +
            "' is not a plain name (1 to 63 letters, digits, '_', '-' and '.', not beginning with '.')";
    return false;
}
