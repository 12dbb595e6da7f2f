// The inputs that select on a screen outside play: the fire binding, Return and the pointer's
// button. One still held when the mode changes was pressed on the screen that has gone (fire held
// through the last moments of play, the Return that chose a menu item); on the new screen it
// acts only once it has been let go and pressed again, so a held fire key neither skips the end
// screen and the name entry nor starts a game from the menu. One pressed after the change (also
// during the new screen's fade-in) acts at once, and a key pressed on the screen itself keeps the
// menus' key repeat. Play takes no notice: fire held into play fires at once.
#pragma once

enum held_input { held_fire = 0, held_return = 1, held_button = 2, held_input_count = 3 };

struct held_inputs {
    int down[held_input_count] = {};      // as the frame tick read them last
    int held_over[held_input_count] = {}; // down since before the last change of mode

    // This tick's state, read by the frame tick every tick (also during the fades that take no
    // other input). An input that is up is no longer held over.
    void read(int fire_key, int return_key, int button);
    // A new mode has begun: whatever is down now is held over into it.
    void mode_changed();
};
