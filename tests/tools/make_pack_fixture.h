// The small pack folders and the runs of scripts/make-pack.sh that its tests share. Each test
// works in a scratch folder of its own with a build tree of its own, whose bin/ links to this
// build's content tools: the command's work folders go into the scratch folder and away with it,
// and the tools are those of the build under test (the sanitizer build's in that build).
#pragma once

#include "core/error_text.h"
#include "core/packfile.h"
#include "game/game.h"
#include "game/pack_set.h"
#include "game/sprite.h"

#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

namespace make_pack_test {

const std::string source_dir = QUVANE_SOURCE_DIR;
const std::string bin_dir = QUVANE_BIN_DIR;
const std::string script = source_dir + "/scripts/make-pack.sh";

using run_result = shell_result;

// The text as one word of the shell, whatever it holds.
inline std::string quoted(const std::string &text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// As the command's messages show a path or a title: control bytes escaped.
inline std::string shown(const std::string &text) {
    std::string out;
    for (unsigned char c : text) {
        if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else if (c < 0x20 || c == 0x7F) {
            char escape[8];
            snprintf(escape, sizeof escape, "\\x%02x", c);
            out += escape;
        } else
            out += char(c);
    }
    return out;
}

inline void make_folder(const std::string &path) {
    mkdir(path.c_str(), 0755);
}

// A build tree at path whose bin/ links to the tools of this build.
inline void make_tool_tree(const std::string &path) {
    make_folder(path);
    make_folder(path + "/bin");
    for (const char *tool : {"contentgen", "sfxgen", "xmwriter", "pak", "packfolder"})
        if (symlink((bin_dir + "/" + tool).c_str(), (path + "/bin/" + tool).c_str()) != 0) return;
}

// Hands the folder and all it holds to the user as_user_without_root() runs commands as, when the
// tests run as root, so that a command run as that user writes its build tree and its packs.
inline void give_to_user_without_root(const std::string &folder) {
    if (geteuid() != 0) return;
    nftw(
        folder.c_str(),
        [](const char *name, const struct stat *, int, struct FTW *) { return lchown(name, 65534, 65534); },
        16, FTW_PHYS);
}

// The words that bound a command's time, and but in the sanitizer build (whose tools reserve
// address space of their own) its memory: a build that would hang or run away ends as a failed
// case (status 124 when it ran out of time).
inline std::string bounded_run(int seconds) {
#if defined(__SANITIZE_ADDRESS__)
    return "timeout -k 5 " + std::to_string(seconds) + " ";
#else
    return "ulimit -v 4194304; timeout -k 5 " + std::to_string(seconds) + " ";
#endif
}

// A test's scratch folder with its build tree (tree/).
struct workshop {
    scratch_folder folder;
    std::string tree;
    std::string runner; // put before the command: bounded_run, as_user_without_root
    explicit workshop(const std::string &prefix) : folder(prefix) {
        if (folder.path.empty()) return;
        // The script's builds run two jobs at once, as CTest counts these tests' processors, so
        // that a whole pack built beside the other tests does not starve those that keep time.
        setenv("CMAKE_BUILD_PARALLEL_LEVEL", "2", 1);
        tree = folder.path + "/tree";
        make_tool_tree(tree);
    }
    bool ready() const { return !folder.path.empty(); }
    std::string path(const std::string &name) const { return folder.path + "/" + name; }
    run_result make_pack(const std::vector<std::string> &arguments, const std::string &tree_dir = "") const {
        std::string command = runner + "bash " + quoted(script);
        for (const std::string &a : arguments) command += " " + quoted(a);
        command += " --tree " + quoted(tree_dir.empty() ? tree : tree_dir);
        return run_shell(command, folder.path);
    }
};

inline std::string square_svg(const std::string &colour) {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\">"
           "<rect width=\"16\" height=\"16\" fill=\"" +
           colour + "\"/></svg>\n";
}

// A sheet that rsvg-convert takes a while over: a noise filter over side x side pixels (1000:
// about a second and a half, 4000: some twenty).
inline std::string slow_svg(int side) {
    const std::string s = std::to_string(side);
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + s + "\" height=\"" + s +
           "\"><filter id=\"n\"><feTurbulence baseFrequency=\"0.01\" numOctaves=\"8\"/></filter>"
           "<rect width=\"" +
           s + "\" height=\"" + s + "\" filter=\"url(#n)\"/></svg>\n";
}

// The smallest game the loaders take: the charset the build sets, a weapon, the ship, the
// display's four elements on one background piece, and one level.
const char *const game_fragment = R"(start_weapon_type
  name gun
  start_projectiles
    projectile 0 0 0 256 ship
  end_projectiles
end_weapon_type
start_player
  start_weapons type gun end_weapons
  start_animation 0 sprite ship length 1 seq 0 0 1 end_animation
  start_animation 3 sprite ship length 1 seq 0 0 1 end_animation
end_player
start_hud
  background top_left panel 0
  lives 0 0 0 ship 0 horizontal
  body 0 0 0 panel 0
  shield 0 0 0 panel 0
  weapons 0 0 0 horizontal
end_hud
start_level
  length 1000
end_level
)";

// The folder at path (made here) with the ship in that colour and the game above.
inline void write_pack_folder(const std::string &folder, const std::string &ship_colour) {
    make_folder(folder);
    make_folder(folder + "/art");
    make_folder(folder + "/gamefile.d");
    write_file(folder + "/art/sprites.txt", "# name source phases\nship ship.svg 1\npanel panel.svg 1\n");
    write_file(folder + "/art/ship.svg", square_svg(ship_colour));
    write_file(folder + "/art/panel.svg", square_svg("#808080"));
    write_file(folder + "/gamefile.d/05-charset.txt",
               "start_charset\n  run 33 126\n  bitmap charset.png\nend_charset\n");
    write_file(folder + "/gamefile.d/40-game.txt", game_fragment);
}

// An instrument and a song of one pattern that plays it.
const char *const instruments_source = "patch tone\n  layer sine pitch 1\n  loop 0.1 0.2\nend\n";
const char *const song_source = "instruments instruments.txt\ninstrument tone\nrows 4\ntrack t tone\n"
                                "  C-4 . . .\nend\npattern p rows 4\n  t\nend\norder p\n";

// The pixel in the middle of a sprite's first phase as the engine loaded it (0x00RRGGBB when
// opaque), 0xFFFFFFFF when the pack or the sprite did not load (error says why), or when `side` is
// given and the phase is not side x side pixels.
inline uint32_t middle_pixel(const std::string &pack, const std::string &sprite_name, std::string &error,
                             int side = 0) {
    static const int pools = setup_pools();
    game g;
    char *text = nullptr;
    const int loaded = pools && g.load_game_file(pack.c_str(), &text);
    error = text ? text : "";
    free_error(&text);
    if (!loaded) return 0xFFFFFFFFu;
    const int index = g.find_sprite(sprite_name.c_str(), &text);
    free_error(&text);
    const bitmap *phase = index < 0 ? nullptr : sprite_phase(g.sprites[index], 0);
    if (!phase || (side && (phase->width != side || phase->height != side))) return 0xFFFFFFFFu;
    std::vector<uint32_t> pixels(size_t(phase->width) * size_t(phase->height));
    phase->unpack_runs(pixels.data());
    return pixels[size_t(phase->height / 2) * size_t(phase->width) + size_t(phase->width / 2)];
}

// The same for the ship of write_pack_folder's folder, 16 x 16 pixels.
inline uint32_t ship_pixel(const std::string &pack, std::string &error) {
    return middle_pixel(pack, "ship", error, 16);
}

// The members' names of a pack, in its order; empty when it does not open.
inline std::vector<std::string> pack_members(const std::string &path) {
    std::vector<std::string> names;
    packfile pack;
    if (!pack.open(path.c_str())) return names;
    for (int k = 0; k < pack.entry_count(); ++k) names.push_back(pack.entry(k)->name);
    return names;
}

inline bool has_member(const std::string &pack, const std::string &name) {
    const std::vector<std::string> names = pack_members(pack);
    return std::find(names.begin(), names.end(), name) != names.end();
}

// A member's bytes as the engine reads them; empty when it is not there.
inline std::string member_text(const std::string &path, const std::string &name) {
    std::string text;
    packfile pack;
    if (!pack.open(path.c_str())) return text;
    const int slot = pack.open_member(name.c_str());
    if (slot < 0) return text;
    char chunk[65536];
    while (!pack.eof(slot)) {
        const int before = pack.tell(slot);
        pack.read(chunk, int(sizeof chunk), slot);
        const int got = pack.tell(slot) - before;
        if (got <= 0) break;
        text.append(chunk, size_t(got));
    }
    pack.close_member(slot);
    return text;
}

// The title in a pack's description record (after the 16-byte game id, up to its zero).
inline std::string pack_title(const std::string &pack) {
    const std::string record = member_text(pack, "description.txt");
    if (record.size() != 80) return "(no description record)";
    return std::string(record.c_str() + 16);
}

// Whether a file of that name lies anywhere under the folder.
inline bool found_under(const std::string &folder, const std::string &name) {
    bool found = false;
    if (DIR *d = opendir(folder.c_str())) {
        while (dirent *e = readdir(d)) {
            const std::string entry = e->d_name;
            if (entry == "." || entry == "..") continue;
            const std::string path = folder + "/" + entry;
            struct stat s;
            if (entry == name) found = true;
            if (lstat(path.c_str(), &s) == 0 && S_ISDIR(s.st_mode)) found = found || found_under(path, name);
        }
        closedir(d);
    }
    return found;
}

// The command started in the background, its standard output and error going to files.
struct started_run {
    pid_t pid = -1;
    std::string out, err;
};

inline started_run start_make_pack(const workshop &w, const std::vector<std::string> &arguments,
                                   const std::string &tag) {
    started_run run;
    run.out = w.path(tag + ".out");
    run.err = w.path(tag + ".err");
    std::vector<std::string> words = {"bash", script};
    words.insert(words.end(), arguments.begin(), arguments.end());
    words.push_back("--tree");
    words.push_back(w.tree);
    std::vector<char *> argv;
    for (std::string &word : words) argv.push_back(&word[0]);
    argv.push_back(nullptr);
    run.pid = fork();
    if (run.pid == 0) {
        const int out = open(run.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(run.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(127);
        execvp("bash", argv.data());
        _exit(127);
    }
    return run;
}

// Waits up to seconds for the file to hold text.
inline bool wait_for_text(const std::string &file, const std::string &text, int seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (read_file(file).find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// The run's exit status, -1 when it did not exit within seconds (it is then killed).
inline int wait_for_exit(const started_run &run, int seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int raw = 0;
    while (std::chrono::steady_clock::now() < end) {
        const pid_t done = waitpid(run.pid, &raw, WNOHANG);
        if (done == run.pid) return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(run.pid, SIGKILL);
    waitpid(run.pid, &raw, 0);
    return -1;
}

// The processes whose command lines name something under the folder (the build a run started,
// whose tools read and write inside the test's build tree).
inline std::vector<pid_t> processes_naming(const std::string &folder) {
    std::vector<pid_t> found;
    if (DIR *d = opendir("/proc")) {
        while (dirent *e = readdir(d)) {
            const pid_t pid = pid_t(atoi(e->d_name));
            if (pid <= 0 || pid == getpid()) continue;
            std::string line = read_file("/proc/" + std::string(e->d_name) + "/cmdline");
            if (line.find(folder) != std::string::npos) found.push_back(pid);
        }
        closedir(d);
    }
    return found;
}

// Waits up to seconds for the processes naming the folder to end; those left are killed and
// returned.
inline std::vector<pid_t> processes_left(const std::string &folder, int seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    std::vector<pid_t> left = processes_naming(folder);
    while (!left.empty() && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        left = processes_naming(folder);
    }
    for (pid_t pid : left) kill(pid, SIGKILL);
    return left;
}

} // namespace make_pack_test
