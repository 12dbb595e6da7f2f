// libFuzzer target: the input is a whole gamefile.txt, in a pack that also holds four small
// images (a.img 5x3, f.img 60x30, s.img 24x24, t.img 32x32). Everything the master loader takes
// is read by its row; when the game data loads and has a level, a new game is played for 120
// ticks at scale 0.5 (steering, firing, drawing every tick), so the loaded player, weapons,
// levels and tiles are used as play uses them.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/error_text.h"
#include "game/game.h"
#include "game/level.h"
#include "tests/fuzz/image_members.h"
#include "tools/pak/pack_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const std::string path = "/tmp/quvane_gamefile_fuzz_" + std::to_string(getpid()) + ".pak";
    static const bool pools = setup_pools();
    if (!pools) return 0;
    std::string werr;
    if (!write_pack(path,
                    {{"gamefile.txt", std::vector<unsigned char>(data, data + size)},
                     {"a.img", fuzz_solid_member(5, 3)},
                     {"f.img", fuzz_grid_member(60, 30)},
                     {"s.img", fuzz_grid_member(24, 24)},
                     {"t.img", fuzz_solid_member(32, 32)}},
                    1, werr))
        return 0;
    auto g = std::make_unique<game>();
    g->scale = 0.5;
    g->delete_screen();
    if (!g->create_screen(nullptr)) return 0;
    char *error = nullptr;
    const int loaded = g->load_game_file(path.c_str(), &error);
    free_error(&error);
    if (!loaded || g->level_count() < 1) return 0;
    g->transition.start(mode_menu);
    g->player.lives = -1;
    g->transition.switch_to(request_new_game);
    for (int t = 0; t < 120; t++) {
        // Input only in play: a key in the menu would restart its fade-out.
        if (g->transition.mode() == mode_playing) {
            if (t % 20 < 10)
                g->on_left();
            else
                g->on_right();
            g->on_up();
            g->on_fire();
            g->on_pointer(t * 7 % 400, t * 13 % 300, t % 3 == 0);
        }
        g->render_frame();
        g->update_frame();
    }
    return 0;
}
