// uninstaller.exe: registers the window class, opens the confirmation window and runs the message
// loop until the window ends the program. The command line is not read.
#include "uninstaller/uninstaller_window.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous_instance, LPSTR, int show_command) {
    if (!previous_instance) register_uninstaller_class(instance);
    uninstaller_instance = instance;
    uninstaller_window = create_uninstaller_window(instance);
    ShowWindow(uninstaller_window, show_command);

    // One message per pass, never waiting: the loop spins until the quit message is taken.
    MSG message = {};
    PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE);
    while (message.message != WM_QUIT) {
        if (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }
    return int(message.wParam);
}
