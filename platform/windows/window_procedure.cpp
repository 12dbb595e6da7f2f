// The game window: its class, its creation and its procedure. Activation starts and stops the
// ticks and takes and frees the cursor; a paint redraws the current state without advancing it;
// character messages feed the code entry box and key-down messages the key capture. Every
// key-down and system key-down is answered here, so Alt+F4 does not close the game.
#include "platform/windows/windows_program.h"

#include "platform/windows/key_index.h"

const char *const window_class_name = "QuvaneClass";
const char *const window_title = "QUVANE: Project Brennic";

ATOM register_window_class(HINSTANCE instance) {
    WNDCLASSA window_class = {};
    window_class.style = CS_VREDRAW | CS_HREDRAW | CS_OWNDC;
    window_class.lpfnWndProc = window_procedure;
    window_class.hInstance = instance;
    window_class.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(program_icon));
    window_class.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    window_class.hbrBackground = static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
    window_class.lpszMenuName = "QuvaneMenu"; // no such menu resource: the window has no menu
    window_class.lpszClassName = window_class_name;
    return RegisterClassA(&window_class);
}

HWND create_game_window(HINSTANCE instance) {
    return CreateWindowExA(0, window_class_name, window_title, 0, 0, 0, CW_USEDEFAULT, CW_USEDEFAULT, nullptr,
                           nullptr, instance, nullptr);
}

void size_window_client(HWND window, int w, int h) {
    SetWindowPos(window, HWND_TOP, 0, 0, w, h, 0);
    RECT client;
    if (!GetClientRect(window, &client)) return;
    SetWindowPos(window, HWND_TOP, 0, 0, w + (w - int(client.right)), h + (h - int(client.bottom)), 0);
}

static void on_character(int character) {
    if (the_game.transition.mode() != mode_menu || the_game.transition.is_fading()) return;
    const int passed = code_entry_character_from_char(character);
    if (passed != -1) the_game.hud.code_entry_character(the_game, passed);
}

static void on_key_down(int vkey) {
    if (the_game.transition.mode() != mode_menu || !the_game.hud.bindings_shown) return;
    const int key_index = key_index_from_vkey(sided_virtual_key(vkey));
    if (key_index != -1) the_game.hud.capture_key_event(the_game, key_index);
}

LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM first, LPARAM second) {
    switch (message) {
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    case WM_MOVE:
        window_moved = 1;
        return 0;
    case WM_SIZE:
        confine_cursor(1);
        return 0;
    case WM_ACTIVATE:
        switch (LOWORD(first)) {
        case WA_INACTIVE:
            confine_cursor(0);
            ShowCursor(TRUE);
            running = 0;
            break;
        case WA_ACTIVE:
        case WA_CLICKACTIVE:
            confine_cursor(1);
            ShowCursor(FALSE);
            running = 1;
            break;
        }
        return 0;
    case WM_PAINT:
        the_game.render_frame();
        present_current_screen();
        ValidateRect(window, nullptr);
        return 0;
    case WM_CHAR:
        on_character(int(first & 0xFF));
        return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        on_key_down(int(first));
        return 0;
    default:
        return DefWindowProcA(window, message, first, second);
    }
}
