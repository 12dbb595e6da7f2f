// The key index table against the real keyboard mapping of Wine (the US layout of its X
// keyboard): both directions for every index, the layout keys, the left/right modifiers and the
// keys outside the table; the characters of the code entry box.
#include "platform/windows/key_index.h"

#include "game/options.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace {

TEST(KeyIndex, EveryIndexMapsToAVirtualKeyAndBack) {
    for (int k = 0; k < key_index_count; ++k) {
        const int vkey = vkey_from_key_index(k);
        ASSERT_NE(vkey, 0) << k;
        ASSERT_NE(vkey, 0xFF) << k; // the US layout types every punctuation character
        EXPECT_EQ(key_index_from_vkey(vkey), k) << "key index " << k << " virtual key " << vkey;
    }
}

TEST(KeyIndex, FixedVirtualKeys) {
    struct row {
        int key_index, vkey;
    };
    const row rows[] = {
        {0, 'A'},       {25, 'Z'},         {26, '0'},         {35, '9'},       {46, VK_LEFT},
        {47, VK_RIGHT}, {48, VK_UP},       {49, VK_DOWN},     {50, VK_RETURN}, {51, VK_SPACE},
        {52, VK_TAB},   {53, VK_BACK},     {54, VK_LSHIFT},   {55, VK_RSHIFT}, {56, VK_LMENU},
        {57, VK_RMENU}, {58, VK_LCONTROL}, {59, VK_RCONTROL},
    };
    for (const row &r : rows) {
        EXPECT_EQ(vkey_from_key_index(r.key_index), r.vkey) << r.key_index;
        EXPECT_EQ(key_index_from_vkey(r.vkey), r.key_index) << r.vkey;
    }
}

TEST(KeyIndex, PunctuationKeysComeFromTheLayout) {
    const char characters[] = ",./;'[]-=\\";
    for (int i = 0; i < 10; ++i) {
        const int vkey = vkey_from_key_index(36 + i);
        EXPECT_EQ(vkey, VkKeyScanA(characters[i]) & 0xFF) << i;
        EXPECT_EQ(MapVirtualKeyA(UINT(vkey), MAPVK_VK_TO_CHAR),
                  UINT(static_cast<unsigned char>(characters[i])))
            << "key index " << 36 + i << " types " << characters[i];
    }
    // The period, not the comma, and the two OEM keys of the US layout.
    EXPECT_EQ(vkey_from_key_index(37), VK_OEM_PERIOD);
    EXPECT_EQ(vkey_from_key_index(36), VK_OEM_COMMA);
    EXPECT_EQ(vkey_from_key_index(43), VK_OEM_MINUS);
}

TEST(KeyIndex, KeysOutsideTheTable) {
    for (int vkey : {VK_F1, VK_F12, VK_SHIFT, VK_CONTROL, VK_MENU, VK_ESCAPE, VK_NUMPAD0, VK_MULTIPLY,
                     VK_INSERT, VK_LBUTTON, 0, 0xFF, -1, 0x1000})
        EXPECT_EQ(key_index_from_vkey(vkey), -1) << vkey;
    for (int k : {-1, 60, 61, 1000, -1000}) EXPECT_EQ(vkey_from_key_index(k), 0) << k;
}

TEST(KeyIndex, CodeEntryCharacters) {
    struct row {
        int character, passed;
    };
    const row rows[] = {{'a', 'A'}, {'z', 'Z'}, {'m', 'M'}, {' ', ' '}, {8, 8},    {13, 10},  {'A', -1},
                        {'Z', -1},  {'0', -1},  {10, -1},   {27, -1},   {'`', -1}, {'{', -1}, {0, -1}};
    for (const row &r : rows) EXPECT_EQ(code_entry_character_from_char(r.character), r.passed) << r.character;
}

} // namespace
