// Charset blocks, glyph cutting and text drawing.
#include "game/charset.h"

#include "core/error_text.h"
#include "core/pack_istream.h"
#include "game/game.h"
#include "render/screen.h"

#include <cstring>
#include <new>

static_assert(charset_first_code + charset_glyph_count == 256, "one glyph per code 32..255");

constexpr int glyph_of_m = 'M' - charset_first_code;

void charset::clear() {
    allocate_phases(charset_glyph_count);
    std::memset(widths, 0, sizeof widths);
}

// The codes of a run entry; false for a run with first > last, which walks no code. Codes
// outside 32..255 still take their cells in the walk (so the codes after them keep theirs) but
// get no glyph.
static bool run_codes(int32_t entry, int &first, int &last) {
    first = int16_t(entry >> 16);
    last = int16_t(entry & 0xFFFF);
    return first <= last;
}

// The x index of the rightmost pixel that is not fully transparent, 0 when there is none.
static int ink_width(const uint32_t *pixels, int w, int h) {
    int width = 0;
    for (int y = 0; y < h; y++)
        for (int x = width + 1; x < w; x++)
            if (!is_transparent(pixels[int64_t(y) * w + x])) width = x;
    return width;
}

int charset::cut_glyphs(double scale, const bitmap &image, const int32_t *runs, int count) {
    if (!image.pixels || image.width < 1 || image.height < 1 || phase_count != charset_glyph_count) return 0;
    int64_t total = 0;
    for (int k = 0; k < count; k++) {
        int first, last;
        if (run_codes(runs[k], first, last)) total += last - first + 1;
    }
    if (total == 0) return 0;
    const int64_t W = image.width, H = image.height;
    const int64_t rows = (total + charset_columns - 1) / charset_columns;
    const int cell_w = int(W / charset_columns), cell_h = int(H / rows);
    if (cell_w < 1 || cell_h < 1) return 0; // an image smaller than its grid has no glyphs to cut

    uint32_t *raw = new (std::nothrow) uint32_t[W * H];
    uint32_t *cell = new (std::nothrow) uint32_t[int64_t(cell_w) * cell_h];
    if (!raw || !cell) {
        delete[] raw;
        delete[] cell;
        return 0;
    }
    image.unpack_runs(raw);
    int64_t n = 0;
    for (int k = 0; k < count; k++) {
        int first, last;
        if (!run_codes(runs[k], first, last)) continue;
        for (int code = first; code <= last; code++, n++) {
            if (code < charset_first_code || code >= charset_first_code + charset_glyph_count) continue;
            const int64_t x0 = (W * (n % charset_columns)) / charset_columns;
            const int64_t y0 = (H * (n / charset_columns)) / rows;
            bitmap &glyph = phases[code - charset_first_code];
            if (!glyph.create(cell_w, cell_h, 0)) continue;
            for (int y = 0; y < cell_h; y++)
                std::memcpy(glyph.pixels + int64_t(y) * cell_w, raw + (y0 + y) * W + x0, size_t(cell_w) * 4);
            widths[code - charset_first_code] = ink_width(glyph.pixels, cell_w, cell_h);
            // glyphs are never hit-tested: the mask is allocated but not built
            std::memset(glyph.mask, 0, size_t(glyph.mask_stride()) * cell_h);
            if (!glyph.pack_runs()) glyph.release();
        }
    }
    delete[] cell;
    delete[] raw;
    if (scale != 1.0) {
        for (int k = 0; k < charset_glyph_count; k++) {
            if (!phases[k].pixels) continue;
            if (!phases[k].scale(scale)) return 0;
            widths[k] = int(widths[k] * scale);
        }
    }
    return 1;
}

int charset::load(double scale, packfile &pack, pack_istream &in, char **error) {
    clear();
    bitmap image;
    int32_t *runs = nullptr;
    int count = 0, capacity = 0;
    bool ok = false;
    char word[token_buffer_size];
    for (;;) {
        read_token(word, in);
        if (word[0] == 0 && in.eof()) break; // the member ended without end_charset
        if (std::strcmp(word, "run") == 0) {
            int first = 0, last = 0;
            in >> first >> last;
            if (count == capacity) {
                const int grown = capacity ? capacity * 2 : 16;
                int32_t *bigger = new (std::nothrow) int32_t[grown];
                if (!bigger) break;
                if (runs) std::memcpy(bigger, runs, sizeof(int32_t) * count);
                delete[] runs;
                runs = bigger;
                capacity = grown;
            }
            // Codes that do not fit 16 signed bits lie outside 32..255 either way: they are stored
            // saturated, which keeps every run's order and (up to 65536 codes) its length.
            if (first < -32768) first = -32768;
            if (first > 32767) first = 32767;
            if (last < -32768) last = -32768;
            if (last > 32767) last = 32767;
            runs[count++] = int32_t((uint32_t(first) << 16) | (uint32_t(last) & 0xFFFF));
        } else if (std::strcmp(word, "bitmap") == 0) {
            char member[token_buffer_size];
            in >> member;
            if (!image.load_packed(pack, member, error)) break;
        } else if (std::strcmp(word, "end_charset") == 0) {
            ok = count > 0 && image.pixels && cut_glyphs(scale, image, runs, count);
            break;
        }
    }
    delete[] runs;
    if (!ok) return append_error(error, "Charset load failed.\n");
    return 1;
}

int charset::load(game &g, packfile &pack, pack_istream &in, char **error) {
    return load(g.scale, pack, in, error);
}

int charset::height() const {
    const bitmap *m = sprite_phase(this, glyph_of_m);
    return m ? m->height : 0;
}

int charset::advance(char c) const {
    const signed char code = static_cast<signed char>(c);
    if (code > 32 && sprite_phase(this, code - charset_first_code))
        return widths[code - charset_first_code] + 2;
    return widths[glyph_of_m];
}

int charset::text_width(const char *text) const {
    int width = 0;
    for (const char *p = text; p && *p; p++) width += advance(*p);
    return width;
}

void charset::draw_text(const char *text, screen &target, int x, int y, int alpha) const {
    for (const char *p = text; p && *p; p++) {
        const signed char code = static_cast<signed char>(*p);
        if (code > 32 && sprite_phase(this, code - charset_first_code))
            target.draw_sprite_translucent(x, y, this, code - charset_first_code, alpha);
        x += advance(*p);
    }
}
