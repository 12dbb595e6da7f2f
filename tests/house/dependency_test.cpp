// The house's arrows, checked on the sources and on the built libraries: which folder's headers
// each folder includes, where the platform headers (X11, GLX, OSS, windows.h, libpng) appear, and
// which libraries' symbols each engine library uses.
//
//   core  <-  render, sound  <-  game  <-  platform/linux, platform/windows
//   render may include only the leaf header game/sprite.h of the game
//   uninstaller (core only)      tools (core, render, sound, and game/sprite.h for the bounds of
//                                       what the game loads of a sprite)
#include <gtest/gtest.h>

#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

const std::string source_dir = QUVANE_SOURCE_DIR;

bool is_directory(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool ends_with(const std::string &text, const std::string &end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Every .h and .cpp below folder (relative to the source tree), sorted.
void sources_below(const std::string &folder, std::vector<std::string> &out) {
    DIR *dir = opendir((source_dir + "/" + folder).c_str());
    if (!dir) return;
    std::vector<std::string> names;
    while (dirent *entry = readdir(dir)) names.push_back(entry->d_name);
    closedir(dir);
    for (const std::string &name : names) {
        if (name == "." || name == "..") continue;
        const std::string path = folder + "/" + name;
        if (is_directory(source_dir + "/" + path))
            sources_below(path, out);
        else if (ends_with(name, ".h") || ends_with(name, ".cpp"))
            out.push_back(path);
    }
}

struct include_line {
    int line;
    bool quoted; // "..." rather than <...>
    std::string name;
};

std::vector<include_line> includes_of(const std::string &file) {
    std::vector<include_line> out;
    std::ifstream in(source_dir + "/" + file);
    std::string text;
    for (int n = 1; std::getline(in, text); ++n) {
        const size_t hash = text.find_first_not_of(" \t");
        if (hash == std::string::npos || text.compare(hash, 8, "#include") != 0) continue;
        const size_t open = text.find_first_of("\"<", hash + 8);
        if (open == std::string::npos) continue;
        const size_t close = text.find(text[open] == '"' ? '"' : '>', open + 1);
        if (close == std::string::npos) continue;
        out.push_back({n, text[open] == '"', text.substr(open + 1, close - open - 1)});
    }
    return out;
}

// The project folder a quoted include names ("core", "game", "platform/linux", ...).
std::string folder_of(const std::string &header) {
    const size_t slash = header.find('/');
    if (slash == std::string::npos) return "";
    const std::string top = header.substr(0, slash);
    if (top == "platform" || top == "tests") {
        const size_t second = header.find('/', slash + 1);
        return second == std::string::npos ? top : header.substr(0, second);
    }
    return top;
}

struct folder_rule {
    const char *folder;
    std::set<std::string> may_include;    // project folders
    std::set<std::string> single_headers; // further headers allowed one by one
};

const folder_rule folder_rules[] = {
    {"core", {"core"}, {}},
    {"render", {"core", "render"}, {"game/sprite.h"}},
    {"sound", {"core", "sound"}, {}},
    {"game", {"core", "render", "sound", "game"}, {}},
    {"platform/linux", {"core", "render", "sound", "game", "platform/linux"}, {}},
    {"platform/windows", {"core", "render", "sound", "game", "platform/windows"}, {}},
    {"uninstaller", {"core", "uninstaller"}, {}},
    {"tools", {"core", "render", "sound", "tools"}, {"game/sprite.h"}},
};

TEST(HouseArrows, FoldersIncludeOnlyWhatTheirArrowsAllow) {
    int checked = 0;
    for (const folder_rule &rule : folder_rules) {
        std::vector<std::string> files;
        sources_below(rule.folder, files);
        for (const std::string &file : files) {
            for (const include_line &inc : includes_of(file)) {
                if (!inc.quoted) continue;
                ++checked;
                const std::string folder = folder_of(inc.name);
                if (folder.empty()) continue; // a header of the same folder, by its bare name
                const bool allowed = rule.may_include.count(folder) || rule.single_headers.count(inc.name);
                EXPECT_TRUE(allowed) << file << ":" << inc.line << " includes " << inc.name;
            }
        }
    }
    EXPECT_GT(checked, 100); // the tree was found and read
}

// A platform header and the folders of product and portable test code that may include it.
struct platform_header {
    const char *prefix;
    std::set<std::string> folders;
};

const platform_header platform_headers[] = {
    {"X11/", {"platform/linux"}},
    {"GL/glx.h", {"platform/linux"}},
    {"GL/", {"render", "platform/linux", "platform/windows"}},
    {"sys/soundcard.h", {"platform/linux"}},
    {"linux/soundcard.h", {"platform/linux"}},
    {"windows.h", {"platform/windows", "uninstaller"}},
    {"mmsystem.h", {"platform/windows"}},
    {"png.h", {"tools"}},
};

// Code that must build on both systems, or that knows no platform at all.
const char *const portable_folders[] = {
    "core",        "render",         "sound",           "game",         "tools",
    "uninstaller", "tests/core",     "tests/game",      "tests/render", "tests/sound",
    "tests/fuzz",  "platform/linux", "platform/windows"};

TEST(HouseArrows, PlatformHeadersStayInTheirFolders) {
    for (const char *root : portable_folders) {
        std::vector<std::string> files;
        sources_below(root, files);
        for (const std::string &file : files) {
            for (const include_line &inc : includes_of(file)) {
                for (const platform_header &h : platform_headers) {
                    if (inc.name.compare(0, std::string(h.prefix).size(), h.prefix) != 0) continue;
                    bool inside = false;
                    for (const std::string &folder : h.folders)
                        inside |= file.compare(0, folder.size() + 1, folder + "/") == 0;
                    EXPECT_TRUE(inside) << file << ":" << inc.line << " includes <" << inc.name << ">";
                    break; // the most specific prefix decides (GL/glx.h before GL/)
                }
            }
        }
    }
}

// Symbols of a static library: defined (global, weak included) and used but not defined in it.
struct library_symbols {
    std::set<std::string> defined, undefined;
};

std::set<std::string> nm_symbols(const std::string &arguments) {
    std::set<std::string> out;
    FILE *pipe = popen(("nm " + arguments + " 2>/dev/null").c_str(), "r");
    if (!pipe) return out;
    char line[4096];
    while (std::fgets(line, sizeof line, pipe)) {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        const size_t space = text.find_last_of(' ');
        if (space == std::string::npos || text.find(':') == text.size() - 1) continue;
        out.insert(text.substr(space + 1));
    }
    pclose(pipe);
    return out;
}

library_symbols symbols_of(const std::string &archive) {
    library_symbols s;
    s.defined = nm_symbols("-g --defined-only " + archive);
    for (const std::string &u : nm_symbols("-u " + archive))
        if (!s.defined.count(u)) s.undefined.insert(u);
    return s;
}

// The call-backs game/platform.h declares: the game calls them, each platform defines them. As
// mangled-name prefixes (_Z, the name's length, the name).
std::set<std::string> platform_call_backs() {
    std::set<std::string> out;
    std::ifstream in(source_dir + "/game/platform.h");
    std::string line;
    while (std::getline(in, line)) {
        const size_t open = line.find('(');
        if (open == std::string::npos || line.compare(0, 2, "//") == 0) continue;
        const size_t space = line.find_last_of(' ', open);
        if (space == std::string::npos) continue;
        const std::string name = line.substr(space + 1, open - space - 1);
        out.insert("_Z" + std::to_string(name.size()) + name);
    }
    return out;
}

bool is_call_back(const std::set<std::string> &call_backs, const std::string &symbol) {
    for (const std::string &prefix : call_backs)
        if (symbol.compare(0, prefix.size(), prefix) == 0) return true;
    return false;
}

struct library_rule {
    const char *name;
    const char *archive;
    std::set<std::string> may_use;
};

TEST(HouseArrows, LibrariesUseOnlyTheLibrariesTheirArrowsAllow) {
    const library_rule libraries[] = {
        {"core", QUVANE_LIB_CORE, {}},
        {"render", QUVANE_LIB_RENDER, {"core"}},
        {"sound", QUVANE_LIB_SOUND, {"core"}},
        {"game", QUVANE_LIB_GAME, {"core", "render", "sound"}},
        {"linux", QUVANE_LIB_LINUX, {"core", "render", "sound", "game"}},
    };
    const std::set<std::string> call_backs = platform_call_backs();
    ASSERT_EQ(call_backs.size(), 7u);
    std::map<std::string, library_symbols> symbols;
    for (const library_rule &l : libraries) {
        symbols[l.name] = symbols_of(l.archive);
        ASSERT_FALSE(symbols[l.name].defined.empty()) << l.archive;
    }
    for (const library_rule &user : libraries) {
        for (const library_rule &owner : libraries) {
            if (&user == &owner || user.may_use.count(owner.name)) continue;
            for (const std::string &symbol : symbols[user.name].undefined)
                EXPECT_FALSE(symbols[owner.name].defined.count(symbol) && !is_call_back(call_backs, symbol))
                    << user.name << " uses " << symbol << " of " << owner.name;
        }
    }
}

} // namespace
