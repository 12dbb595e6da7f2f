// A long scripted run on the demo pack, headless, for the memory checkers: valgrind's memcheck
// (scripts/soak-valgrind.sh) and the sanitizer build (CTest). The script plays from a new game
// on, weaving and firing through the levels; it pauses for two seconds at tick 3000 and abandons
// the game for the menu at tick 8000, from where the fire key starts a new one. When play ends
// by itself the end screen and the top scores lead back to a new game the same way.
//
//   play_soak [TICKS [PACK]]      (10000 ticks of build/dist/demo.pak by default)
//
// Each tick checks that the ship in play stays on the screen and the view keeps moving; the
// last line counts the games, the levels and the ticks played. Exit status 0 when every tick ran.
#include "tests/support/scripted_play.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr int pause_at = 3000, pause_ticks = 80, abandon_at = 8000;

// The ship's centre on the screen while it can be steered; the text of what is wrong, or empty.
std::string ship_off_screen(const game &g) {
    if (g.transition.mode() != mode_playing || g.player_dying() || g.player.lives < 1) return {};
    const int column = g.player.x >> 8, row = (g.scroll_position - g.player.y) >> 8;
    if (column >= 0 && column < g.screen_width() && row >= 0 && row < g.screen_height()) return {};
    return "the ship left the screen at " + std::to_string(column) + "," + std::to_string(row);
}

} // namespace

int main(int argc, char **argv) {
    const int ticks = argc > 1 ? std::atoi(argv[1]) : 10000;
    const std::string pack = argc > 2 ? argv[2] : std::string(QUVANE_DIST_DIR) + "/demo.pak";
    if (ticks < 1) {
        std::fprintf(stderr, "play_soak: TICKS must be a positive number\n");
        return 2;
    }
    scripted_play d(pack);
    int paused_ticks = 0, still_ticks = 0, last_view = 0;
    for (int t = 0; t < ticks && d.failure.empty(); t++) {
        game &g = *d.g;
        if (t == pause_at && d.playing()) g.set_paused(1);
        if (g.is_paused()) {
            // Paused: no input but the frame goes on; the fire key ends the pause.
            if (++paused_ticks >= pause_ticks) g.on_fire();
            g.render_frame();
            g.update_frame();
            continue;
        }
        if (t == abandon_at && d.playing()) g.on_back_key();
        d.tick(t);
        const std::string off = ship_off_screen(g);
        if (!off.empty()) d.failure = "tick " + std::to_string(t) + ": " + off;
        // In play, unpaused and with no boss, the view moves every tick.
        if (d.playing() && !g.transition.is_fading() && !g.boss_present && g.scroll_position == last_view)
            ++still_ticks;
        last_view = g.scroll_position;
    }
    if (d.failure.empty() && ticks > pause_at + pause_ticks && paused_ticks < pause_ticks)
        d.failure = "the pause at tick 3000 did not happen";
    if (d.failure.empty() && still_ticks > 0)
        d.failure = "the view stood still for " + std::to_string(still_ticks) + " ticks of play";
    if (d.failure.empty() && ticks > abandon_at && d.new_games < 2)
        d.failure = "no second game after the one abandoned";
    std::printf("play_soak: %d ticks, %d games, %d levels begun, %d ticks played, %d paused\n", ticks,
                d.new_games, d.levels_begun, d.ticks_played, paused_ticks);
    if (!d.failure.empty()) {
        std::fprintf(stderr, "play_soak: %s\n", d.failure.c_str());
        return 1;
    }
    return 0;
}
