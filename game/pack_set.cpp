// base.pak's descriptor, the scan of the game packs and the two screens drawn before any game
// content exists: the pack choice and the loading screen with its progress bar.
#include "game/pack_set.h"

#include "core/error_text.h"
#include "core/numeric.h"
#include "core/pack_istream.h"
#include "core/packfile.h"
#include "core/path_text.h"
#include "game/charset.h"
#include "game/game.h"
#include "game/sprite.h"
#include "render/screen.h"

#include <cstring>

namespace {

constexpr uint32_t light_grey = 0xC0C0C0, dark_grey = 0x404040, black = 0;

// The description member must hold both fields whole: a shorter member belongs to no game.
// Its two texts are terminated at the end of their fields whatever the member holds there.
bool read_description(packfile &pack, char (&id)[pack_id_size], char (&title)[pack_title_size]) {
    // A missing member is turned away here as well, since its size is negative. The stored size
    // counts pack_seed_header_size bytes on top of the 80 bytes of the two fields.
    const int stored = pack.member_size("description.txt");
    if (stored < pack_seed_header_size + pack_description_size) return false;
    pack_istream in(&pack);
    if (!in.open("description.txt")) return false;
    unsigned char bytes[pack_description_size] = {};
    in.read(bytes, pack_description_size);
    in.close();
    std::memcpy(id, bytes, pack_id_size);
    std::memcpy(title, bytes + pack_id_size, pack_title_size);
    // The last byte of the field is given up, so at most 15 characters of the id take part in the
    // comparison in scan_packs.
    id[pack_id_size - 1] = 0;
    title[pack_title_size - 1] = 0;
    return true;
}

} // namespace

// Both objects exist from here on, still without content, so load_base_pack and draw use the
// pointers without a null test.
pack_set::pack_set() : loader_charset(new charset), loader_logo(new sprite) {}

pack_set::~pack_set() {
    // count bounds both arrays, so scan_packs has to set it before each return for the kept
    // entries to be freed here.
    for (int i = 0; i < count; ++i) {
        delete[] titles[i];
        delete[] file_names[i];
    }
    delete[] titles;
    delete[] file_names;
    delete loader_logo;
    delete loader_charset;
}

// The pack stays open until the end because the charset and the logo are read from it while the
// descriptor stream is still in use.
int pack_set::load_base_pack(game &g, const char *path, char **error) {
    packfile pack;
    if (!path || !pack.open(path))
        return append_error(error, "Can not open basic packfile %s\n", path ? path : "");
    pack_istream in(&pack);
    if (!in.open("descriptor.txt")) {
        pack.close();
        return append_error(error, "Can not open descriptor from basic packfile %s\n", path);
    }
    char word[token_buffer_size] = "";
    // Words before the block are skipped as they are; the comment rule starts inside it.
    while (std::strcmp(word, "start_base_data") != 0) {
        // The end is tested only after the last word was compared, so a start_base_data that
        // closes the member is still found.
        if (in.eof()) {
            in.close();
            pack.close();
            return append_error(error, "No start_base_data in descriptor of basic packfile %s\n", path);
        }
        in >> word;
    }
    // On entry word still holds start_base_data, which matches no branch. The end word is likewise
    // ignored by the branches below and stops the loop on the next pass.
    for (;;) {
        if (std::strcmp(word, "end_base_data") == 0) break;
        read_token(word, in);
        if (word[0] == 0 && in.eof()) {
            in.close();
            pack.close();
            return append_error(error, "Descriptor of basic packfile %s ends before end_base_data\n", path);
        }
        if (std::strcmp(word, "start_charset") == 0) {
            if (!loader_charset->load(g.scale, pack, in, error)) {
                in.close();
                pack.close();
                return append_error(error, "Could not load character set from base pak file.\n");
            }
        } else if (std::strcmp(word, "loader_logo") == 0) {
            char member[token_buffer_size];
            in >> member;
            // The frame must be allocated before phases[0] is touched; the || keeps that order.
            if (!loader_logo->allocate_phases(1) ||
                !loader_logo->phases[0].load_packed(pack, member, error)) {
                in.close();
                pack.close();
                return append_error(error, "Could not load loader logo from base pak file.\n");
            }
        }
    }
    in.close();
    pack.close();
    return 1;
}

int pack_set::scan_packs(char *const *candidates, const char *game_id, char **error) {
    // A second scan replaces the first.
    for (int i = 0; i < count; ++i) {
        delete[] titles[i];
        delete[] file_names[i];
    }
    delete[] titles;
    delete[] file_names;
    titles = file_names = nullptr;
    count = selected = 0;

    int candidate_count = 0;
    if (candidates)
        while (candidates[candidate_count]) ++candidate_count;
    // Sized for the case that every candidate is kept. The extra entry gives an empty list a real
    // array too.
    titles = new char *[candidate_count + 1]();
    file_names = new char *[candidate_count + 1]();
    int kept = 0;
    for (int i = 0; i < candidate_count; ++i) {
        const char *path = candidates[i];
        packfile pack;
        if (!pack.open(path)) {
            count = kept;
            return append_error(error, "Can not open packfile %s\n", path);
        }
        // A pack without the member ends the whole scan with an error, while one whose member is
        // too short or carries another id is only passed over.
        if (pack.member_size("description.txt") < 0) {
            count = kept;
            return append_error(error, "Can not open descriptor from packfile %s\n", path);
        }
        char id[pack_id_size], title[pack_title_size];
        const bool described = read_description(pack, id, title);
        pack.close();
        // described comes first because id is not filled in when the read fails. A null game_id
        // counts as an empty one and matches packs whose id field is empty.
        if (!described || std::strcmp(id, game_id ? game_id : "") != 0) continue;
        titles[kept] = new char[pack_title_size];
        std::memcpy(titles[kept], title, pack_title_size);
        file_names[kept] = copy_path(path);
        ++kept;
    }
    selected = 0;
    count = kept;
    if (kept == 0) return append_error(error, "No valid pack files found.\n");
    // With a single pack the counters are set at once; with several, choose sets them for the
    // player's pick.
    if (kept == 1) open_game_pack();
    return 1;
}

void pack_set::open_game_pack() {
    total_bytes = 0;
    // Without a usable pack the counters stay at -1 and 0, for which progress_width gives 0 and
    // draw leaves the bar out.
    loaded_bytes = -1;
    if (selected < 0 || selected >= count) return;
    packfile pack;
    if (!pack.open(file_names[selected])) return;
    total_bytes = pack.total_size();
    // The count starts at the size of gamefile.txt, not at zero, so the bar can show a part before
    // any loader adds to it.
    loaded_bytes = pack.member_size("gamefile.txt");
    pack.close();
}

void pack_set::previous(game &g) {
    if (g.transition.mode() == mode_pack_choice && selected > 0) --selected;
}

void pack_set::next(game &g) {
    // With an empty list the bound is -1, so selected stays 0.
    if (g.transition.mode() == mode_pack_choice && selected < count - 1) ++selected;
}

void pack_set::choose(game &g) {
    if (g.transition.mode() != mode_pack_choice) return;
    // The counters are set before the mode switch is requested, so they already belong to the
    // chosen pack when loading starts.
    open_game_pack();
    g.transition.switch_to(request_continue);
}

int pack_set::progress_width(int64_t loaded, int64_t total, int inner_width) {
    if (total <= 0 || loaded <= 0 || inner_width <= 0) return 0;
    // The product is formed in double because it could overflow 64 bits. With 250 of 1000 bytes
    // and an inner width of 198 it is 49.5, cut to 49.
    const double width = double(loaded) * double(inner_width) / double(total);
    // Not capped at the strip: a member read twice counts twice. Bounded only to stay an int.
    return width >= double(INT32_MAX) ? INT32_MAX : int(width);
}

void pack_set::draw(game &g) {
    screen *target = g.current_screen;
    if (!target) return;
    const int W = target->frame.width, H = target->frame.height;
    target->fill_rect(0, 0, W, H, black);
    const int mode = g.transition.mode();
    if (mode == mode_pack_choice) {
        const int h = loader_charset->height();
        // The selection frame reaches 2 pixels above and below the text, so 6 leaves 4 clear
        // pixels between it and the next title. With h = 10 the titles start at 40, 56, 72.
        const int step = h + 6;
        for (int i = 0; i < count; ++i) {
            // In 64 bits, saturated: the loader charset's glyphs may be of any height.
            const int top = clamp_int32(pack_choice_top + int64_t(i) * step);
            if (i == selected) {
                const int w = loader_charset->text_width(titles[i]);
                // The dark box is one pixel smaller on each side, which leaves a light outline;
                // the title must be drawn after both.
                target->fill_rect(pack_choice_left - 2, top - 2, w + 4, h + 4, light_grey);
                target->fill_rect(pack_choice_left - 1, top - 1, w + 2, h + 2, dark_grey);
            }
            loader_charset->draw_text(titles[i], *target, pack_choice_left, top, 0);
        }
    } else if (mode == mode_loading) {
        const bitmap *logo = sprite_phase(loader_logo, 0);
        const int lw = logo ? logo->width : 0, lh = logo ? logo->height : 0;
        const int x = (W - lw) >> 1, y = (H - lh) >> 1;
        if (logo) target->draw_sprite(x, y, loader_logo, 0, 0);
        // The bar takes its width from the logo, so without a logo there is none, and lw > 2 keeps
        // the inside at least one pixel wide.
        if (total_bytes > 0 && lw > 2) {
            // b is the row just below the logo: with H = 480 and lh = 100 the logo starts at 190,
            // b is 290 and the bar covers rows 300 to 307.
            const int b = (H + lh) >> 1;
            target->fill_rect(x, b + 10, lw, 8, light_grey);
            target->fill_rect(x + 1, b + 11, lw - 2, 6, dark_grey);
            const int p = progress_width(lw - 2);
            if (p > 0) target->fill_rect(x + 1, b + 11, p, 6, light_grey);
        }
    }
}
