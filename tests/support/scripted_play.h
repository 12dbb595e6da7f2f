// Scripted play of the demo pack without a window: the game loads the pack, starts a new game
// from its menu and, tick by tick, flies the ship one of three ways (by default it weaves left and
// right a second each way with fire held and the pointer on the ship), drawing every tick into an
// 800 x 600 memory frame with the software renderer and mixing the sound into a memory device, as
// the program does each tick. Outside play the fire key is pressed now and then, so an end screen,
// the top scores (and a name entry) and the menu lead back into a new game.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "game/game.h"
#include "render/software_screen.h"
#include "tests/support/memory_sound_device.h"

// How the ship is flown in play.
enum class flight {
    weave,   // fire held, left and right on the direction keys in turn, weave_ticks each way
    bonuses, // the same, but while a bonus that is not a mine shows on the screen, fire is let go
             // (a shot would turn it into points) and the pointer steers the ship onto the nearest
             // (one that a shot has turned into points is waited for until it turns back); between
             // bonuses the ship weaves its way back down to the bottom
    low,     // fire held, the pointer keeping the ship low in the middle of the screen, where each
             // level starts it
};

struct scripted_play {
    std::unique_ptr<game> g;
    memory_sound_device device;
    std::string failure; // empty while all is well
    int new_games = 0;   // games begun from the menu
    int levels_begun = 0;
    int ticks_played = 0; // ticks in play, not paused

    // Called after each tick's drawing, before the update (to finish or read back the frame).
    std::function<void(int t)> after_draw;
    // false: the ticks are played without drawing (for a run that only listens; nothing the game
    // does depends on its drawing).
    bool draw = true;
    ::flight flight = ::flight::weave;
    int weave_ticks = 40; // each way

    // Sets up the pools, the sound, a screen at scale 1, loads the pack and starts a new game
    // from the menu. failure says what went wrong. opengl: draw through the OpenGL renderer (a GL
    // context must be current; failure otherwise); smooth: the smooth_scroll option. drawn: a
    // software screen of the caller's to draw into in place of the game's own (the game owns it
    // from now on; ignored through OpenGL). draw_frames: the draw member's value, from the menu's
    // fade into the new game on.
    explicit scripted_play(const std::string &pack_path, bool opengl = false, bool smooth = true,
                           software_screen *drawn = nullptr, bool draw_frames = true);

    // One tick of the script: input for the tick number t, then render_frame (when draw is set),
    // after_draw and update_frame.
    void tick(int t);

    int playing() const { return g->transition.mode() == mode_playing; }

  private:
    int last_mode = -1;
    int last_level = -1;
    int ticks_in_mode = 0;
    void note_mode();
};
