// The main menu: a fixed tree of 42 items, one list shown at a time in the screen's bottom-right
// corner (the siblings of the selected item), walked with the direction, fire and back keys and
// the pointer. Leaf items act at once on the options, the sound, the display or the game mode.
#include "game/hud.h"

#include "game/game.h"

namespace {

struct menu_item_entry {
    const char *label;
    int parent;
    int kind;
};

// The tree in item order; the order within each list is the order here.
constexpr menu_item_entry menu_tree[menu_item_count] = {
    {"NEW GAME", -1, item_plain},
    {"DIFFICULTY", -1, item_plain},
    {"TOP SCORES", -1, item_plain},
    {"OPTIONS", -1, item_plain},
    {"QUIT GAME", -1, item_plain},
    {"BEGINNER", item_difficulty, item_plain},
    {"EASY", item_difficulty, item_plain},
    {"NORMAL", item_difficulty, item_plain},
    {"MEDIUM", item_difficulty, item_plain},
    {"HARD", item_difficulty, item_plain},
    {"AUDIO OPTIONS", item_options, item_plain},
    {"VIDEO OPTIONS", item_options, item_plain},
    {"CONTROLS", item_options, item_plain},
    {"BACK", item_options, item_plain},
    {"VOLUME", item_audio_options, item_slider},
    {"MIXING FREQUENCY", item_audio_options, item_plain},
    {"MIXING QUALITY", item_audio_options, item_plain},
    {"STEREO", item_audio_options, item_checkbox},
    {"FLIP STEREO", item_audio_options, item_checkbox},
    {"BACK", item_audio_options, item_plain},
    {"11025 HZ", item_mixing_frequency, item_plain},
    {"22050 HZ", item_mixing_frequency, item_plain},
    {"44100 HZ", item_mixing_frequency, item_plain},
    {"8 BIT", item_mixing_quality, item_plain},
    {"16 BIT", item_mixing_quality, item_plain},
    {"RESOLUTION", item_video_options, item_plain},
    {"FINE SCROLL", item_video_options, item_checkbox},
    {"FULL SCREEN", item_video_options, item_checkbox},
    {"USE OPENGL", item_video_options, item_checkbox},
    {"DETAILS", item_video_options, item_plain},
    {"BACK", item_video_options, item_plain},
    {"400X300", item_resolution, item_plain},
    {"512X384", item_resolution, item_plain},
    {"640X480", item_resolution, item_plain},
    {"800X600", item_resolution, item_plain},
    {"BACK", item_resolution, item_plain},
    {"SMOKE", item_details, item_checkbox},
    {"FLAMES", item_details, item_checkbox},
    {"DEBRIS", item_details, item_checkbox},
    {"SHOCKWAVES", item_details, item_checkbox},
    {"PROJECTILES", item_details, item_checkbox},
    {"BACK", item_details, item_plain},
};

} // namespace

const char *menu_item_label(int item) {
    return item >= 0 && item < menu_item_count ? menu_tree[item].label : "";
}

void hud::init_menu_tree() {
    for (int i = 0; i < menu_item_count; ++i) {
        item_parent[i] = menu_tree[i].parent;
        item_state[i] = menu_item_state{menu_tree[i].kind, 0};
    }
}
