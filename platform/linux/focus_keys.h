// Which of the keys down are the game's. The server's key map shows every key down, whichever
// window it was pressed for, and the server repeats a held key to whatever window has the focus
// now: a key still down when the keyboard comes to the game's window (the Return of `exit` typed
// into a terminal that then closes, a key of another copy of the game, the last key of a window
// manager's shortcut) was pressed for another window. So a key counts only once it has been seen
// up while the window had the keyboard; one down when the keyboard comes (back) is taken as up
// until it is let go, for the polled key map of the tick and for the key-press events of the code
// entry box and the key capture alike. While another client holds the keyboard (a manager's
// shortcut or menu) every key is up. The pointer's first button is taken the same way, so the
// click that gives the window the focus does not act in the game.
#pragma once

class focus_keys {
  public:
    // The window's focus events in the order the server sent them. mode is the event's
    // NotifyNormal, NotifyGrab, NotifyUngrab or NotifyWhileGrabbed, detail its NotifyInferior and
    // the rest. focus_out is true when the keys stop reaching the window (the focus went
    // elsewhere or another client grabbed the keyboard), false when the focus only moved to a
    // window inside it.
    void focus_in(int mode);
    bool focus_out(int mode, int detail);
    // The key map of a KeymapNotify event (32 bytes, one bit per key code): the keys down at the
    // FocusIn before it, or as the pointer came into the window.
    void key_map_shown(const char *keys);

    // Whether a key press event of this key code (0..255) is the game's.
    bool takes_press(int keycode) const;

    // One tick. keyboard: the keys typed now reach the window, as the server's focus says. On
    // return key_map (the server's, 32 bytes) holds only the game's keys and button only the
    // game's press; both are up when the keys go elsewhere. The result is whether they reach the
    // window, another client's grab of the keyboard counted.
    bool tick(bool keyboard, char *key_map, int &button);

    bool keyboard_grabbed_elsewhere() const { return grabbed_elsewhere; }

  private:
    unsigned char stale[32] = {}; // keys down when the keyboard came, not seen up since
    bool button_stale = false;
    bool grabbed_elsewhere = false; // another client holds the keyboard
    bool had_keyboard = false;      // as the last tick found it
    bool key_map_due = false;       // a FocusIn came; the key map that follows it is its moment's
    bool key_map_taken = false;     // stale was set from such a key map since the last tick
    bool came_back = false;         // a FocusIn since the last tick: the button is looked at anew
};
