// xmwriter: a song source (tools/xmwriter/song.h) written as an XM module, its instruments
// synthesized from their patches.
//
//   xmwriter SONG.txt OUT.xm [--depfile FILE]
//
// --depfile writes FILE as a rule of make ("OUT.xm: SONG.txt FOLDER/PATCHES"): the files the
// song was read from, the patches' file its instruments line names among them, so a build
// that reads it makes the module again when any of them changes, whatever the file is called
// and whichever the line names now. It is written whether the song was read or not (a file the
// song names and lacks is in it too). Failures print one line on standard error and exit with
// status 1; usage errors exit 2.
#include "sound/xm_module.h"
#include "tools/source_number/source_text.h"
#include "tools/xmwriter/song.h"
#include "tools/xmwriter/xm_file.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// A path as a word of a make rule: blanks and '#' escaped with '\', '$' doubled. A line end has
// no escape there: false.
bool make_word(const std::string &path, std::string &out) {
    out.clear();
    for (char c : path) {
        if (c == '\n' || c == '\r') return false;
        if (c == ' ' || c == '\t' || c == '#') out += '\\';
        if (c == '$') out += '$';
        out += c;
    }
    return true;
}

bool write_depfile(const std::string &path, const std::string &target, const std::vector<std::string> &inputs,
                   std::string &error) {
    std::string text, word;
    if (!make_word(target, word)) return error = target + ": a line end in a path of the depfile", false;
    text = word + ":";
    for (const std::string &input : inputs) {
        if (!make_word(input, word)) return error = input + ": a line end in a path of the depfile", false;
        text += " " + word;
    }
    text += "\n";
    FILE *file = fopen(path.c_str(), "wb");
    bool ok = file && fwrite(text.data(), 1, text.size(), file) == text.size();
    if (file && fclose(file) != 0) ok = false;
    if (!ok) {
        remove(path.c_str());
        return error = "can not write " + path, false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv) {
    const bool depfile = argc == 5 && std::string(argv[3]) == "--depfile";
    if (argc != 3 && !depfile) {
        fprintf(stderr, "usage: xmwriter SONG.txt OUT.xm [--depfile FILE]\n");
        return 2;
    }
    const std::string song = argv[1], out = argv[2];
    xm_module_data module;
    std::vector<unsigned char> bytes;
    std::vector<std::string> inputs;
    std::string error;
    bool ok = read_song(song, module, error, &inputs);
    // The song's lines keep the module inside the format's limits; what is left is named by file.
    if (ok && !encode_xm(module, bytes, error)) ok = false, error = song + ": " + error;
    if (ok && int64_t(bytes.size()) > xm_max_module_bytes)
        ok = false, error = song + ": the module is " + std::to_string(bytes.size()) +
                            " bytes long; the game loads one of at most " +
                            std::to_string(xm_max_module_bytes);
    if (ok) {
        FILE *file = fopen(out.c_str(), "wb");
        ok = file && fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
        if (file && fclose(file) != 0) ok = false;
        if (!ok) error = "can not write " + out;
        if (!ok) remove(out.c_str());
    }
    std::string depfile_error;
    if (depfile && !write_depfile(argv[4], out, inputs, depfile_error) && ok) {
        ok = false;
        error = depfile_error;
        remove(out.c_str());
    }
    if (!ok) {
        print_tool_error("xmwriter", error);
        return 1;
    }
    return 0;
}
