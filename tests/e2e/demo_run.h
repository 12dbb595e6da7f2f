// What the demo's play-throughs (the Linux program's, in both renderers, and the Windows
// program's under Wine) do and watch from level 1 on, written once: the pointer sweeping the
// ship from side to side, level 1's fight, and the run to the victory screen with the fire key
// held or let go and the boss watched.
#pragma once

#include "tests/e2e/demo_looks.h"

#include <chrono>
#include <functional>
#include <string>

// The pointer's sweep of the ship over the lower screen: one place every period.
class pointer_sweep {
  public:
    static constexpr int y = 440;
    explicit pointer_sweep(std::chrono::milliseconds period) : period(period) {}
    // The column to point at now, or -1 while the last move is recent.
    int step();

  private:
    std::chrono::milliseconds period;
    int next = 0;
    std::chrono::steady_clock::time_point due{};
};

// Level 1's fight: the ship, its shots, enemies and their explosions over the coast.
bool fight_seen(const demo_looks &d, const screenshot &s);

// The run from level 1's fight to the victory screen, one screenshot at a time. Fire is held,
// let go in the last fifth of the last level and for good once the boss has gone (the end screen
// would take the held key as "go on", and with ticks back to back the level's last stretch passes
// between two screenshots), and held again while the boss is on the screen. While the boss is
// there the scroll stands: the progress bar shows the same rows.
struct demo_run_watch {
    bool land_seen = false, on_last_level = false, boss_kept = false;
    int last_level_progress = 0;
    int boss_progress = -1, boss_progress_moved = 0, boss_frames = 0;
    // The screenshot of the boss where the bar had risen the most since it came (kept by a
    // play-through whose scroll check fails).
    screenshot boss_moved_shot;

    // Looks at one 800x600 screenshot; first_seen(stage) the first time "level2", "level3" or
    // "boss" shows. 1: the fire key is to be held, 0: let go, -1: left as it is (also for a
    // screenshot of another size).
    int look(const demo_looks &d, const screenshot &s,
             const std::function<void(const std::string &)> &first_seen);
    // What the run did not show that it must have (each level's terrain, the bar near the last
    // level's end, the boss fought for a while with the scroll standing: the bar risen by no more
    // than 2 % while it was there); empty when all was there.
    std::string missing(const demo_looks &d) const;
};
