// The paths of the program's files, built once from its folder: whole or not at all (a folder too
// long for one of them counts as none), and base.pak taken out of the folder listing.
#include "game/program_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>

namespace {

TEST(ProgramPaths, BuiltWholeOrNotAtAll) {
    // The base pack's buffer is the smallest: the folder, one separator and "base.pak" must fit
    // with the terminating zero.
    const size_t longest = base_pack_path_size - 1 - 1 - 8;
    struct row {
        const char *what;
        std::string folder;
        bool built;
    };
    const row rows[] = {
        {"a short folder", "C:\\games\\quvane", true},
        {"the longest folder that fits", std::string(longest, 'x'), true},
        {"one character more", std::string(longest + 1, 'x'), false},
        {"far too long for every path", std::string(program_file_path_size + 10, 'x'), false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        program_paths paths;
        EXPECT_EQ(build_program_paths(paths, r.folder.c_str(), '\\'), r.built ? 1 : 0);
        if (r.built) {
            EXPECT_EQ(std::string(paths.config), r.folder + "/config.txt");
            EXPECT_EQ(std::string(paths.high_scores), r.folder + "/highscore.txt");
            EXPECT_EQ(std::string(paths.base_pack), r.folder + "\\base.pak");
        } else {
            EXPECT_STREQ(paths.config, "");
            EXPECT_STREQ(paths.high_scores, "");
            EXPECT_STREQ(paths.base_pack, "");
        }
    }
    program_paths paths;
    EXPECT_EQ(build_program_paths(paths, nullptr, '/'), 0);
    EXPECT_STREQ(paths.base_pack, "");
}

TEST(ProgramPaths, OnlyTheFirstBasePakIsTakenOutOfTheListing) {
    auto listing = [](std::initializer_list<const char *> names) {
        char **list = new char *[names.size() + 1];
        size_t i = 0;
        for (const char *name : names) {
            list[i] = new char[std::string(name).size() + 1];
            std::strcpy(list[i++], name);
        }
        list[i] = nullptr;
        return list;
    };
    auto text = [](char **list) {
        std::string out;
        for (char **p = list; *p; ++p) out += std::string(*p) + ";";
        return out;
    };
    struct row {
        std::initializer_list<const char *> names;
        const char *left;
    };
    const row rows[] = {
        {{"F\\a.pak", "F\\base.pak", "F\\b.pak"}, "F\\a.pak;F\\b.pak;"},
        {{"F\\base.pak"}, ""},
        {{"F\\base.pak", "F\\base.pak", "F\\c.pak"}, "F\\c.pak;F\\base.pak;"},
        {{"F\\xbase.pak", "F\\base.pak.pak", "G\\base.pak"}, "F\\xbase.pak;F\\base.pak.pak;G\\base.pak;"},
    };
    for (const row &r : rows) {
        char **list = listing(r.names);
        remove_base_pack(list, "F");
        EXPECT_EQ(text(list), r.left);
        for (char **p = list; *p; ++p) delete[] * p;
        delete[] list;
    }
}

} // namespace
