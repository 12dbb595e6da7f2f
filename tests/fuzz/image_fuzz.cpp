// libFuzzer target: the input is a packed image member's data. When it loads, the image is
// resampled, hit-tested against itself and drawn with every sprite operation at offsets that
// clip it on each side of a small frame.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/error_text.h"
#include "game/collision.h"
#include "game/sprite.h"
#include "render/software_screen.h"

// Feeds the input to the packed-image loader as phase 0 of a sprite, then builds phase 1 from the
// unpacked pixels and scales it by 0.64. Both phases are tested for collision with each other and
// go through the same drawing calls on a 64 x 48 frame. Input that does not load ends the run
// early.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    sprite s;
    s.allocate_phases(2);
    char *error = nullptr;
    const int loaded = s.phases[0].load_packed_bytes(data, int64_t(size), "fuzz.img", &error);
    free_error(&error);
    if (!loaded) return 0;
    const bitmap &image = s.phases[0];
    // The product is taken in 64 bits so that large sides cannot overflow int. 256 x 256 is
    // exactly 65536 and still runs.
    if (int64_t(image.width) * image.height > 1 << 16) return 0; // keep each run short
    std::vector<uint32_t> raw(size_t(image.width) * image.height);
    image.unpack_runs(raw.data());
    s.phases[1].create(image.width, image.height, 0);
    for (size_t k = 0; k < raw.size(); k++) s.phases[1].pixels[k] = raw[k];
    s.phases[1].build_mask();
    s.phases[1].pack_runs();
    s.phases[1].scale(0.64);
    bitmap_collide(&s.phases[0], 0, 0, 0, 0, 0, &s.phases[1], 300, -200, 0, 0, 0);
    bitmap_collide(&s.phases[0], 0, 0, 3, -4, 1, &s.phases[1], 300, -200, 0, 0, 0);

    // The frame is given this vector's raw pointer, so the vector is declared before screen and is
    // destroyed after it.
    std::vector<uint32_t> pixels(64 * 48, 0x00102030);
    software_screen screen;
    screen.frame.wrap(pixels.data(), 64, 48);
    const int w = image.width, h = image.height;
    // For a 10 x 8 image, x is -9, -1, 5, 59 and 63, and y is -7, 3 and 47. The sizes come from
    // phase 0 and serve for both phases.
    const int xs[] = {-w + 1, -1, 5, 64 - w / 2, 63}, ys[] = {-h + 1, 3, 47};
    for (int phase = 0; phase < 2; phase++)
        for (int x : xs)
            for (int y : ys) {
                screen.draw_sprite(x, y, &s, phase, 0);
                screen.draw_sprite(x, y, &s, phase, 77);
                screen.draw_sprite_tinted(x, y, &s, phase, 0x405060);
                screen.draw_sprite_shadow(x, y, &s, phase, 90);
                screen.draw_sprite_translucent(x, y, &s, phase, 30);
                screen.draw_sprite_partial(x, y, &s, phase, 60, 40);
                screen.draw_sprite_rotated(x, y, 2, -1, 3, 4, &s, phase, 0);
                screen.draw_sprite_rotated(x, y, 0, 0, 0, 0, &s, phase, 9);
                screen.draw_sprite_rotated_translucent(x, y, 1, 1, -5, 2, &s, phase, 40, 120);
                screen.draw_sprite_rotated_shadow(x, y, 0, 0, 7, -7, &s, phase, 100);
            }
    return 0;
}
