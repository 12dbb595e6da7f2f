// libFuzzer target: the input is the combat part of a gamefile.txt (particle, debris, weapon,
// enemy, boss part, boss, wave type, bonus type and level blocks, in any order and damage), read by
// the master loader after a fixed head of sprites and a sound, in a pack with two small images.
// What loads is then played: weapons fire and their shots fly, enemies of every type fly, fire,
// smoke, are shot at and killed, every boss comes on and is shot at
// until it dies or time runs out, explosions run, bonuses are released, picked up and shot, every
// level's attack waves are triggered and release their enemies and bosses, and the world is
// cleared with every pool full again.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/error_text.h"
#include "game/game.h"
#include "tests/fuzz/image_members.h"
#include "tests/support/content_play.h"
#include "tools/pak/pack_writer.h"

namespace {

struct scratch_pack {
    std::string path = "/tmp/quvane_combat_fuzz_" + std::to_string(getpid()) + ".pak";
    ~scratch_pack() { std::remove(path.c_str()); }
};

const char head[] =
    "start_game_data\n"
    "start_sprite name puff size 3 start_phases phase a.img phase a.img phase f.img end_phases "
    "end_sprite\n"
    "start_sprite name bolt size 1 start_phases phase a.img end_phases end_sprite\n"
    "start_sound name beep file beep.raw end_sound\n";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const scratch_pack scratch;
    static const int pools_ready = setup_pools();
    if (!pools_ready) return 0;
    std::string text = head;
    text.append(reinterpret_cast<const char *>(data), size);
    text += "\nend_game_data\n";
    const std::vector<unsigned char> sound = {5, 0, 0, 0, 0x40, 0x1F, 0, 0, 4, 0, 0, 0, 1, 2, 3, 4};
    std::string werr;
    if (!write_pack(scratch.path,
                    {{"gamefile.txt", pack_bytes(text)},
                     {"a.img", fuzz_solid_member(6, 4)},
                     {"f.img", fuzz_grid_member(30, 20)},
                     {"beep.raw", sound}},
                    1, werr))
        return 0;
    const pool_counts full;
    {
        game g;
        g.options.detail_flags = 31;
        char *error = nullptr;
        const int loaded = g.load_game_file(scratch.path.c_str(), &error);
        free_error(&error);
        if (loaded) exercise_content(g);
    }
    if (!(pool_counts() == full)) std::abort(); // a pool element was lost
    return 0;
}
