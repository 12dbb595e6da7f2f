// libFuzzer target: the input is gamefile.txt, read by the master loader with every block it
// loads, in a pack that also holds two images, a sound and a module. When it loads, the game
// data is used: the menu is drawn, a new game is started and played for some ticks with the
// ship steered and firing, the hud's other screens are drawn, then the game data is loaded
// again over it and freed.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/error_text.h"
#include "game/game.h"
#include "render/software_screen.h"
#include "tests/fuzz/gamefile_members.h"
#include "tests/support/content_play.h"
#include "tools/pak/pack_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const int pools = setup_pools();
    static const std::string path = "/tmp/quvane_gamefile_fuzz_" + std::to_string(getpid()) + ".pak";
    (void)pools;
    std::vector<pack_member> members = gamefile_fuzz_members();
    members.push_back({"gamefile.txt", std::vector<unsigned char>(data, data + size)});
    std::string werr;
    if (!write_pack(path, members, 1, werr)) return 0;

    game g;
    // A small frame: every draw is clipped to it.
    g.delete_screen();
    software_screen *target = new software_screen;
    target->init(96, 72);
    g.current_screen = target;
    g.scroll.init(*target, g.tile_size, g.scale);
    char *error = nullptr;
    if (g.load_game_file(path.c_str(), &error)) {
        play_new_game(g, 80, 60);
        draw_hud_screens(g);
        free_error(&error);
        g.load_game_file(path.c_str(), &error);
    }
    free_error(&error);
    return 0;
}
