// libFuzzer target: the input is the text of a content block (a sprite, animation or charset
// block, chosen by its first word) in a pack that also holds two small images. What loads is
// then used: the charset draws text, the animation is played to its end.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/error_text.h"
#include "core/pack_istream.h"
#include "core/packfile.h"
#include "game/animation.h"
#include "game/charset.h"
#include "game/sprite.h"
#include "render/software_screen.h"
#include "tests/fuzz/image_members.h"
#include "tools/pak/pack_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const std::string path = "/tmp/quvane_block_fuzz_" + std::to_string(getpid()) + ".pak";
    std::string werr;
    if (!write_pack(path,
                    {{"block.txt", std::vector<unsigned char>(data, data + size)},
                     {"a.img", fuzz_solid_member(5, 3)},
                     {"f.img", fuzz_grid_member(60, 30)}},
                    1, werr))
        return 0;
    packfile pack;
    if (!pack.open(path.c_str())) return 0;
    pack_istream in(&pack);
    if (!in.open("block.txt")) return 0;
    char word[token_buffer_size];
    read_token(word, in);
    char *error = nullptr;
    std::vector<uint32_t> pixels(80 * 40, 0);
    software_screen screen;
    screen.frame.wrap(pixels.data(), 80, 40);
    if (std::strcmp(word, "start_sprite") == 0) {
        sprite s;
        sprite_load_env env;
        env.pack = &pack;
        env.scale = 0.8;
        if (s.load(env, in, &error))
            for (int k = -1; k <= s.phase_count; k++) screen.draw_sprite(-2, 30, &s, k, 0);
    } else if (std::strcmp(word, "start_animation") == 0) {
        sprite a, b;
        std::strcpy(a.name, "a");
        std::strcpy(b.name, "b");
        a.allocate_phases(3);
        b.allocate_phases(1);
        sprite *list[] = {&a, &b, nullptr};
        animation table[1];
        if (table[0].load(list, in, &error)) {
            animation_player p;
            p.start(table, 0);
            for (int k = 0; k < 10000 && !p.tick(table); k++) p.progress(table);
            table[0].total_length();
        }
    } else if (std::strcmp(word, "start_charset") == 0) {
        charset font;
        if (font.load(0.8, pack, in, &error)) {
            char text[96];
            for (int k = 0; k < 95; k++) text[k] = char(k * 7 + 1);
            text[95] = 0;
            font.draw_text(text, screen, -3, 2, 0);
            font.text_width(text);
            font.height();
        }
    }
    free_error(&error);
    return 0;
}
