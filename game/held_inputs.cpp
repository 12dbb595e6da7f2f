// Which selecting inputs were held over the last change of mode.
#include "game/held_inputs.h"

void held_inputs::read(int fire_key, int return_key, int button) {
    down[held_fire] = fire_key != 0;
    down[held_return] = return_key != 0;
    down[held_button] = button != 0;
    for (int i = 0; i < held_input_count; ++i)
        if (!down[i]) held_over[i] = 0;
}

void held_inputs::mode_changed() {
    for (int i = 0; i < held_input_count; ++i) held_over[i] = down[i];
}
