#include "tests/e2e/demo_run.h"

#include <algorithm>
#include <cstdlib>

int pointer_sweep::step() {
    static const int columns[] = {120, 400, 680, 400};
    const auto now = std::chrono::steady_clock::now();
    if (now < due) return -1;
    due = now + period;
    return columns[next++ % 4];
}

bool fight_seen(const demo_looks &d, const screenshot &s) {
    return d.ship_seen(s) && d.shots_seen(s) && demo_looks::share(s, d.coast) > 0.2 &&
           (!d.has_enemies || (d.enemies_seen(s) && d.explosions_seen(s)));
}

int demo_run_watch::look(const demo_looks &d, const screenshot &s,
                         const std::function<void(const std::string &)> &first_seen) {
    if (s.width != demo_screen_w || s.height != demo_screen_h) return -1;
    if (!land_seen && demo_looks::share(s, d.land) > 0.3) {
        land_seen = true;
        first_seen("level2");
    }
    if (!on_last_level && demo_looks::share(s, d.base) > 0.3) {
        on_last_level = true;
        first_seen("level3");
    }
    // The boss on the last level in play, with the code's sprite and the progress bar as drawn
    // near the level's end (a fade, which darkens the bar's bright rows first, also makes some of
    // the boss's own colours).
    const int progress = d.progress(s);
    const bool boss = on_last_level && d.boss_seen(s) && d.cheat_shown(s) && progress >= 80;
    if (boss && !boss_kept) {
        boss_kept = true;
        boss_progress = progress;
        first_seen("boss");
    }
    if (boss) {
        ++boss_frames;
        // Only a rise of the bar is the scroll going on: a shot, an explosion or a ship passing
        // over the bar hides some of its rows, which then read lower.
        if (progress - boss_progress > boss_progress_moved) {
            boss_progress_moved = progress - boss_progress;
            boss_moved_shot = s;
        }
    }
    if (on_last_level) last_level_progress = std::max(last_level_progress, progress);
    if (boss || !on_last_level) return 1;
    return boss_kept || progress >= 80 ? 0 : -1;
}

std::string demo_run_watch::missing(const demo_looks &d) const {
    std::string text;
    if (!land_seen) text += "the second level's terrain was not seen; ";
    if (!on_last_level) text += "the last level's terrain was not seen; ";
    if (last_level_progress < 80) text += "the progress bar did not come near the last level's end; ";
    if (boss_kept != d.has_boss) text += "the boss was not seen; ";
    if (d.has_boss && boss_frames < 3) text += "the boss was not fought for a while; ";
    if (boss_progress_moved > 2)
        text += "the scroll went on with the boss on the screen (progress " + std::to_string(boss_progress) +
                "% rose by " + std::to_string(boss_progress_moved) + "); ";
    return text;
}
