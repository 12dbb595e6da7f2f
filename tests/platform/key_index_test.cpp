// The key index table both ways: every index maps to its keysym and back, and nothing else maps;
// key codes come from a real X server's keyboard map; the code entry box's characters.
#include <gtest/gtest.h>

#include "platform/linux/key_index.h"
#include "tests/e2e/x_server.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

// Literal pairs pin the numbering itself. A round trip alone would still pass if two keys swapped
// places in the table.
TEST(KeyIndex, TableRowsBothWays) {
    struct row {
        int index;
        unsigned long keysym;
    };
    // Letters and digits are sampled, with both ends of each run (0 and 25, 26 and 35). From 36 to
    // 59 each index has its own row, as those keysyms follow no simple sequence.
    const row rows[] = {
        {0, XK_a},
        {7, XK_h},
        {15, XK_p},
        {16, XK_q},
        {25, XK_z},
        {26, XK_0},
        {35, XK_9},
        {36, XK_comma},
        {37, XK_period},
        {38, XK_slash},
        {39, XK_semicolon},
        {40, XK_apostrophe},
        {41, XK_bracketleft},
        {42, XK_bracketright},
        {43, XK_minus},
        {44, XK_equal},
        {45, XK_backslash},
        {46, XK_Left},
        {47, XK_Right},
        {48, XK_Up},
        {49, XK_Down},
        {50, XK_Return},
        {51, XK_space},
        {52, XK_Tab},
        {53, XK_BackSpace},
        {54, XK_Shift_L},
        {55, XK_Shift_R},
        {56, XK_Alt_L},
        {57, XK_Alt_R},
        {58, XK_Control_L},
        {59, XK_Control_R},
    };
    for (const row &r : rows) {
        EXPECT_EQ(keysym_from_key_index(r.index), r.keysym) << "index " << r.index;
        EXPECT_EQ(key_index_from_keysym(r.keysym), r.index) << "keysym " << std::hex << r.keysym;
    }
}

// The round trip also proves uniqueness: if two indexes shared a keysym, the reverse lookup could
// return only one of them and the other would fail.
TEST(KeyIndex, EveryIndexRoundTripsAndIsUnique) {
    for (int i = 0; i < key_index_count; ++i) {
        const unsigned long keysym = keysym_from_key_index(i);
        // 0 is the answer for an index outside the table, so a 0 here would mean a gap in it.
        ASSERT_NE(keysym, 0ul) << i;
        EXPECT_EQ(key_index_from_keysym(keysym), i);
    }
    // Letters and digits run in order.
    for (int i = 0; i < 26; ++i) EXPECT_EQ(keysym_from_key_index(i), XK_a + unsigned(i));
    // Digits follow the 26 letters: i = 9 gives index 35, which must be XK_9.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(keysym_from_key_index(26 + i), XK_0 + unsigned(i));
}

TEST(KeyIndex, OutsideTheTable) {
    // -1 and 60 lie just past the two ends of the table, where an off-by-one bound would show.
    for (int index : {-1, 60, 61, -1000, 1 << 30}) EXPECT_EQ(keysym_from_key_index(index), 0ul) << index;
    // The match is exact: XK_A is refused although XK_a is index 0, and XK_KP_Enter although
    // XK_Return is 50. Keysym 0 must give -1, so a failed forward lookup never turns back into an
    // index.
    for (unsigned long keysym :
         {0ul, (unsigned long)XK_A, (unsigned long)XK_Z, (unsigned long)XK_Escape, (unsigned long)XK_F1,
          (unsigned long)XK_KP_Enter, (unsigned long)XK_Caps_Lock, (unsigned long)XK_Super_L, 0xFFFFFFFFul})
        EXPECT_EQ(key_index_from_keysym(keysym), -1) << std::hex << keysym;
}

TEST(KeyIndex, KeyCodesFromTheServersKeyboardMap) {
    x_server server;
    ASSERT_TRUE(server.start_xvfb(320, 240, 24)) << server.failure();
    Display *display = XOpenDisplay(server.display().c_str());
    ASSERT_NE(display, nullptr);
    for (int i = 0; i < key_index_count; ++i) {
        const int code = keycode_from_key_index(display, i);
        // XKeysymToKeycode returns 0 for a keysym that no key carries, so this bound also catches
        // an index missing from the server's map.
        EXPECT_GT(code, 7) << "index " << i; // X key codes start at 8
        EXPECT_LT(code, 256);
        EXPECT_EQ(code, XKeysymToKeycode(display, keysym_from_key_index(i)) % 256);
    }
    // The letter q (the default boss key) and the arrows are distinct keys.
    EXPECT_NE(keycode_from_key_index(display, 16), keycode_from_key_index(display, 15));
    EXPECT_NE(keycode_from_key_index(display, 46), keycode_from_key_index(display, 47));
    for (int index : {-1, 60, 1000}) EXPECT_EQ(keycode_from_key_index(display, index), 0) << index;
    // Index 0 is valid, so the 0 here can come only from the null display.
    EXPECT_EQ(keycode_from_key_index(nullptr, 0), 0);
    XCloseDisplay(display);
}

// Lower-case letter keysyms come out as capitals, Return as 10 and BackSpace as 8. Keys the box
// does not take give -1, digits and the shifted XK_A among them.
TEST(CodeEntry, CharactersOfKeyPresses) {
    struct row {
        unsigned long keysym;
        int character;
    };
    const row rows[] = {
        {XK_a, 'A'},       {XK_m, 'M'},       {XK_z, 'Z'},    {XK_space, ' '}, {XK_Return, 10},
        {XK_BackSpace, 8}, {XK_A, -1},        {XK_0, -1},     {XK_9, -1},      {XK_Escape, -1},
        {XK_Tab, -1},      {XK_KP_Enter, -1}, {XK_comma, -1}, {0, -1},
    };
    for (const row &r : rows) EXPECT_EQ(code_entry_character(r.keysym), r.character) << std::hex << r.keysym;
}
