/*
 * Frees both bitmaps once derived destructors have finished; the optional texture hooks default to
 * no-ops.
 */
#include "render/screen.h"

screen::~screen() {
    scratch.release();
    frame.release();
}

void screen::flush_textures() {}

void screen::upload_background_rows(const uint32_t *, int, int) {}
