// The message pump of the Windows tests that make windows: lets the window system deliver what
// it queued (paints, sizes, activation, key messages and the characters made from them).
#pragma once

#include <windows.h>

// Dispatches every queued message, again every 5 ms, until milliseconds have passed.
inline void pump_messages(DWORD milliseconds) {
    const DWORD start = GetTickCount();
    MSG message;
    do {
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        Sleep(5);
    } while (GetTickCount() - start < milliseconds);
}
