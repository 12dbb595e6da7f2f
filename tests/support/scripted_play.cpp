#include "tests/support/scripted_play.h"

#include "core/error_text.h"

#include "core/ptrlist.h"
#include "game/bonus.h"
#include "game/level.h"
#include "render/opengl_screen.h"

#include <algorithm>
#include <cstdint>

namespace {

// The longest a mode other than play may last under the script before the run counts as stuck:
// every fade, the end screen and a name entry are done well within it.
constexpr int stuck_ticks = 2000;

// The bonus on the screen nearest the ship that is not a mine (kind death), as a screen position
// in pixels, and whether a shot has turned it into points for the moment; false when there is none.
bool bonus_to_take(const game &g, int &column, int &row, bool &converted) {
    int64_t nearest = INT64_MAX;
    for (const bonus *b : g.bonuses.slots) {
        if (!b) continue;
        const bonus_type *t = ptrlist_at(g.bonus_types, b->type);
        if (!t || t->kind == bonus_death) continue;
        const int64_t x = b->x >> 8, y = (int64_t(g.scroll_position) - b->y) >> 8;
        if (x < 0 || x >= g.screen_width() || y < 0 || y >= g.screen_height()) continue;
        const int64_t dx = x - (g.player.x >> 8), dy = y - ((int64_t(g.scroll_position) - g.player.y) >> 8);
        if (dx * dx + dy * dy < nearest) {
            nearest = dx * dx + dy * dy;
            column = int(x);
            row = int(y);
            converted = b->converted != 0;
        }
    }
    return nearest != INT64_MAX;
}

} // namespace

scripted_play::scripted_play(const std::string &pack_path, bool opengl, bool smooth, software_screen *drawn,
                             bool draw_frames)
    : g(std::make_unique<game>()), draw(draw_frames) {
    std::unique_ptr<software_screen> own(drawn);
    if (!setup_pools()) {
        failure = "the object pools could not be sized";
        return;
    }
    device.frames_per_update = 44100 / 40; // one tick's worth, as the program's device takes
    g->sound->set_device(&device);
    g->setup_sound();
    g->delete_screen();
    g->options.hardware_render = opengl;
    g->options.smooth_scroll = smooth;
    if (!g->create_screen(nullptr)) {
        failure = "no screen";
        return;
    }
    if (opengl && !dynamic_cast<opengl_screen *>(g->current_screen)) {
        failure = "no OpenGL screen (no GL context current)";
        return;
    }
    if (own && !opengl) {
        // The caller's screen in place of the one just made, at its size, before anything is drawn.
        own->init(g->current_screen->frame.width, g->current_screen->frame.height);
        g->delete_screen();
        g->current_screen = own.release();
        g->scroll.init(*g->current_screen, g->tile_size, g->scale);
    }
    char *error = nullptr;
    if (!g->load_game_file(pack_path.c_str(), &error)) {
        failure = pack_path + ": " + std::string(error ? error : "did not load");
        free_error(&error);
        return;
    }
    free_error(&error);
    if (g->level_count() < 1) {
        failure = pack_path + " has no level";
        return;
    }
    // The menu's first item is the new game: its fade-out ends, the first level begins.
    g->transition.start(mode_menu);
    g->player.lives = -1;
    g->transition.switch_to(request_new_game);
    for (int t = 0; t < 100 && !playing(); t++) {
        if (draw) g->render_frame();
        g->update_frame();
        note_mode();
    }
    if (!playing()) failure = "no new game from the menu";
}

void scripted_play::note_mode() {
    const int mode = g->transition.mode();
    if (mode == mode_playing && last_mode != mode_playing) ++new_games;
    if (mode == mode_playing && (g->current_level != last_level || last_mode != mode_playing)) ++levels_begun;
    ticks_in_mode = mode == last_mode && mode != mode_playing ? ticks_in_mode + 1 : 0;
    last_mode = mode;
    last_level = g->current_level;
    if (ticks_in_mode > stuck_ticks && failure.empty())
        failure =
            "stuck in mode " + std::to_string(mode) + " for " + std::to_string(ticks_in_mode) + " ticks";
}

void scripted_play::tick(int t) {
    int column = 0, row = 0;
    bool converted = false;
    if (playing() && flight == ::flight::bonuses && !g->is_paused() &&
        bonus_to_take(*g, column, row, converted)) {
        // One that a shot has just turned into points is left alone until it turns back, a
        // moment later, so that the ship takes what it is.
        if (converted) {
            column = g->player.x >> 8;
            row = int((int64_t(g->scroll_position) - g->player.y) >> 8);
        }
        g->on_pointer(column, row, 0);
        ++ticks_played;
    } else if (playing() && flight == ::flight::low) {
        // The bottom edge's middle: the ship steers there and stays as low as the screen lets it.
        g->on_fire();
        g->on_pointer(g->screen_width() >> 1, g->screen_height() - 1, 0);
        if (!g->is_paused()) ++ticks_played;
    } else if (playing()) {
        if ((t / std::max(weave_ticks, 1)) % 2)
            g->on_left();
        else
            g->on_right();
        // Back down after a bonus taken, to weave where the weave without them does, not where
        // the next bonus comes in.
        if (flight == ::flight::bonuses) g->on_down();
        g->on_fire();
        g->on_pointer(g->player.x >> 8, (g->scroll_position - g->player.y) >> 8, 0);
        if (!g->is_paused()) ++ticks_played;
    } else if (!g->transition.is_fading() && t % 16 == 0) {
        g->on_fire(); // the end screen on, a name done, the top scores left, a new game
    }
    if (draw) g->render_frame();
    if (after_draw) after_draw(t);
    g->update_frame();
    note_mode();
}
