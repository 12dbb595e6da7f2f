// contentgen: the demo content's own generators and sheet tools, run by the build.
//
//   contentgen charset-svg OUT.svg              the charset's glyph sheet as SVG text
//   contentgen charset-align IN.png OUT.png     glyphs of the rendered sheet moved to their cells' left edges
//   contentgen drawing SVG PHASES DEPFILE TARGET [MANIFEST NAME]
//                                               a sprite's drawing checked before it is rendered,
//                                               the files it reads written as TARGET's make rule
//   contentgen slice SHEET.png PHASES PREFIX [MANIFEST NAME]
//                                               one PNG per phase: PREFIX_0.png, PREFIX_1.png, ...
//   contentgen contact OUT.svg MANIFEST ARTDIR  every sprite of the manifest on one page
//   contentgen tileset STYLE.svg PHASES OUT.svg [DEPFILE TARGET]
//                                               the PHASES terrain tiles of a style as one SVG sheet
//   contentgen tiles MAP STYLE.svg OUT.txt      a level's tile block from a corner map
//   contentgen description OUT GAME_ID TITLE    the 80-byte description.txt record of a game pack
//   contentgen icon OUT.ico IN.png...           a Windows icon file of square images
//
// MANIFEST NAME: the sprite's manifest and name, whose line a message about its sheet names.
// Every failure prints one line on standard error and exits with status 1; usage errors exit 2.
#include "core/escaped_text.h"
#include "tools/source_number/source_text.h"
#include "tools/contentgen/charset_sheet.h"
#include "tools/contentgen/icon_file.h"
#include "tools/contentgen/sheet_tools.h"
#include "tools/contentgen/tileset.h"
#include "tools/source_number/source_number.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// description.txt: a 16-byte game id and a 64-byte title, each zero-terminated within its field.
constexpr size_t game_id_bytes = 16, title_bytes = 64;

bool make_description(const std::string &path, const std::string &id, const std::string &title,
                      std::string &error) {
    if (id.size() > game_id_bytes - 1)
        return error = "the game id '" + id + "' is " + std::to_string(id.size()) +
                       " bytes long; it holds at most " + std::to_string(game_id_bytes - 1),
               false;
    if (title.size() > title_bytes - 1)
        return error = "the title '" + title + "' is " + std::to_string(title.size()) +
                       " bytes long; it holds at most " + std::to_string(title_bytes - 1),
               false;
    unsigned char record[game_id_bytes + title_bytes] = {};
    memcpy(record, id.data(), id.size());
    memcpy(record + game_id_bytes, title.data(), title.size());
    FILE *file = fopen(path.c_str(), "wb");
    if (!file) return error = "can not create " + path, false;
    const bool written = fwrite(record, 1, sizeof record, file) == sizeof record;
    if (fclose(file) != 0 || !written) return error = "can not write " + path, false;
    return true;
}

// A phase count argument, 1 to 4096; 0 after a line naming it when the text is not one.
int phase_count_argument(const char *text) {
    int phases = 0;
    std::string error;
    if (read_whole(text, whole_range(1, max_manifest_phases), "PHASES", phases, error)) return phases;
    print_tool_error("contentgen", error);
    return 0;
}

int usage() {
    fprintf(stderr, "usage: contentgen charset-svg OUT.svg | charset-align IN.png OUT.png\n"
                    "       contentgen drawing SVG PHASES DEPFILE TARGET [MANIFEST NAME]\n"
                    "       contentgen slice SHEET.png PHASES PREFIX [MANIFEST NAME]\n"
                    "       contentgen contact OUT.svg MANIFEST ARTDIR\n"
                    "       contentgen tileset STYLE.svg PHASES OUT.svg [DEPFILE TARGET]\n"
                    "       contentgen tiles MAP STYLE.svg OUT.txt\n"
                    "       contentgen description OUT GAME_ID TITLE | icon OUT.ico IN.png...\n");
    return 2;
}

} // namespace

int main(int argc, char **argv) {
    const std::string what = argc > 1 ? argv[1] : "";
    std::string error;
    bool ok = false;
    const charset_layout layout;
    if (what == "charset-svg" && argc == 3)
        ok = write_charset_svg(argv[2], layout, error);
    else if (what == "charset-align" && argc == 4)
        ok = align_charset(argv[2], argv[3], layout, error);
    else if (what == "drawing" && (argc == 6 || argc == 8)) {
        const int phases = phase_count_argument(argv[3]);
        if (!phases) return usage();
        ok = check_sprite_drawing(argv[2], phases, argv[4], argv[5],
                                  argc == 8 ? sprite_place(argv[6], argv[7]) : "", error);
    } else if (what == "slice" && (argc == 5 || argc == 7)) {
        const int phases = phase_count_argument(argv[3]);
        if (!phases) return usage();
        ok = slice_sheet(argv[2], phases, argv[4], argc == 7 ? sprite_place(argv[5], argv[6]) : "", error);
    } else if (what == "contact" && argc == 5)
        ok = write_contact_sheet(argv[2], argv[3], argv[4], error);
    else if (what == "tileset" && (argc == 5 || argc == 7)) {
        const int phases = phase_count_argument(argv[3]);
        if (!phases) return usage();
        ok = write_tileset_svg(argv[2], phases, argv[4], argc == 7 ? argv[5] : "", argc == 7 ? argv[6] : "",
                               error);
    } else if (what == "tiles" && argc == 5)
        ok = write_tile_block(argv[2], argv[3], argv[4], error);
    else if (what == "description" && argc == 5)
        ok = make_description(argv[2], argv[3], argv[4], error);
    else if (what == "icon" && argc >= 4)
        ok = write_icon_file(argv[2], std::vector<std::string>(argv + 3, argv + argc), error);
    else
        return usage();
    if (!ok) print_tool_error("contentgen", error);
    return ok ? 0 : 1;
}
