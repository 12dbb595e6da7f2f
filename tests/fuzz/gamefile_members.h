// The members beside gamefile.txt in the gamefile fuzz target's pack, and the names its seeds
// use for them: four packed images (a.img 6 x 4, f.img a 60 x 30 font sheet, s.img a 24 x 24
// ship, t.img a 32 x 32 tile), a raw sound (beep.raw) and a one-pattern XM module (tune.xm).
#pragma once

#include "tests/fuzz/image_members.h"
#include "tests/sound/xm_fixture.h"
#include "tools/pak/pack_writer.h"

#include <vector>

inline std::vector<pack_member> gamefile_fuzz_members() {
    xm_fixture xm;
    xm_fixture_pattern p;
    p.rows = 2;
    add_empty(p.packed, 2 * xm.channels);
    xm.patterns.push_back(p);
    const std::vector<uint8_t> module = xm.bytes();
    const std::vector<unsigned char> sound = {5, 0, 0, 0, 0x40, 0x1F, 0, 0, 4, 0, 0, 0, 9, 18, 27, 36};
    return {{"a.img", fuzz_solid_member(6, 4)},
            {"f.img", fuzz_grid_member(60, 30)},
            {"s.img", fuzz_grid_member(24, 24)},
            {"t.img", fuzz_solid_member(32, 32)},
            {"beep.raw", sound},
            {"tune.xm", std::vector<unsigned char>(module.begin(), module.end())}};
}
