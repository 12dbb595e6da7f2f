// The key index table on Windows: letters and digits by their virtual keys, the punctuation row
// through the layout's character mapping, arrows and the few special keys by fixed virtual keys.
#include "platform/windows/key_index.h"

#include "game/options.h" // key_index_count

#include <windows.h>

namespace {

constexpr int letter_first = 0, digit_first = 26, punctuation_first = 36, fixed_first = 46;

// The characters of key indices 36..45, in index order.
constexpr char punctuation[fixed_first - punctuation_first] = {',', '.', '/', ';', '\'',
                                                               '[', ']', '-', '=', '\\'};

// Virtual keys of key indices 46..59.
constexpr int fixed_keys[key_index_count - fixed_first] = {
    VK_LEFT, VK_RIGHT,  VK_UP,     VK_DOWN,  VK_RETURN, VK_SPACE,    VK_TAB,
    VK_BACK, VK_LSHIFT, VK_RSHIFT, VK_LMENU, VK_RMENU,  VK_LCONTROL, VK_RCONTROL,
};

constexpr int key_left = 46, key_down = 49, key_return = 50, key_space = 51, key_tab = 52, key_back = 53,
              key_left_shift = 54;

int fixed_index(int vkey) {
    for (int i = 0; i < key_index_count - fixed_first; ++i)
        if (fixed_keys[i] == vkey) return fixed_first + i;
    return -1;
}

} // namespace

int key_index_from_vkey(int vkey) {
    if (vkey >= 'A' && vkey <= 'Z') return letter_first + vkey - 'A';
    if (vkey >= '0' && vkey <= '9') return digit_first + vkey - '0';
    const UINT character = MapVirtualKeyA(UINT(vkey), MAPVK_VK_TO_CHAR);
    if (character == 0) {
        // Keys that type nothing: only the arrows and the left/right modifiers are in the table.
        const int index = fixed_index(vkey);
        const bool types_nothing = (index >= key_left && index <= key_down) || index >= key_left_shift;
        return types_nothing ? index : -1;
    }
    switch (vkey) {
    case VK_TAB:
        return key_tab;
    case VK_BACK:
        return key_back;
    case VK_RETURN:
        return key_return;
    case VK_SPACE:
        return key_space;
    }
    for (int i = 0; i < fixed_first - punctuation_first; ++i)
        if (UINT(static_cast<unsigned char>(punctuation[i])) == character) return punctuation_first + i;
    return -1;
}

int vkey_from_key_index(int key_index) {
    if (key_index < 0 || key_index >= key_index_count) return 0;
    if (key_index < digit_first) return 'A' + key_index - letter_first;
    if (key_index < punctuation_first) return '0' + key_index - digit_first;
    if (key_index < fixed_first) return VkKeyScanA(punctuation[key_index - punctuation_first]) & 0xFF;
    return fixed_keys[key_index - fixed_first];
}

int code_entry_character_from_char(int character) {
    if (character >= 'a' && character <= 'z') return character - 32;
    if (character == ' ' || character == 8) return character;
    if (character == 13) return 10;
    return -1;
}
