// The player's ship record, as far as the mode machine and the input actions use it. The player
// block's loader and the ship's behaviour extend it.
#pragma once

constexpr int player_slot_dying = 3; // animation slot of the dying ship

struct player {
    int x = 0;      // 24.8, centre of the ship
    int y = 0;      // 24.8, y grows upward
    int lives = -1; // -1 outside a game
    int score = 0;
    int start_lives = 0; // set by the player block
    int animation_slot = 0;
};
