// The uninstaller's window, its controls and the removal run. The list is read once, when the
// window is created; nothing is removed before "Uninstall" is pressed, and uninstall.txt itself is
// only ever read.
#include "uninstaller/uninstaller_window.h"

#include "core/escaped_text.h"
#include "uninstaller/log_text.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <shlobj.h>

const char uninstaller_class_name[] = "UninstallerClass";
const char uninstaller_window_title[] = "Quvane: Project Brennic Uninstaller";

HWND uninstaller_window;
HINSTANCE uninstaller_instance;
uninstall_list the_uninstall_list;
HWND title_label, message_label, uninstall_button, cancel_button, log_edit, progress_bar, finish_button;
int progress_percent;
int uninstaller_run_state = state_confirm;
char uninstaller_folder[MAX_PATH];

namespace {

constexpr int client_width = 410, client_height = 362;

const char confirmation_text[] =
    "\r\n\r\nThis program will remove the game\r\n\r\nQuvane: Project Brennic\r\n\r\n"
    "from your machine. Are you sure you want to continue?";

struct control_row {
    HWND *handle;
    int id;
    const char *window_class, *text;
    DWORD style;
    int x, y, width, height;
    LONG weight;
};

const control_row control_rows[] = {
    {&title_label, title_label_id, "static", "Uninstall Quvane: Project Brennic", WS_CHILD | WS_VISIBLE, 5, 5,
     400, 21, FW_NORMAL},
    {&message_label, message_label_id, "static", confirmation_text, WS_CHILD | WS_VISIBLE, 5, 31, 400, 300,
     FW_BOLD},
    {&uninstall_button, uninstall_button_id, "button", "Uninstall", WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON,
     205, 336, 100, 21, FW_NORMAL},
    {&cancel_button, cancel_button_id, "button", "Cancel", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 305, 336,
     100, 21, FW_NORMAL},
    {&log_edit, log_edit_id, "edit", "", WS_CHILD | WS_BORDER | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE, 5, 31,
     400, 300, FW_NORMAL},
    {&progress_bar, progress_bar_id, "button", "", WS_CHILD | WS_BORDER | BS_OWNERDRAW, 5, 336, 400, 21,
     FW_NORMAL},
    {&finish_button, finish_button_id, "button", "Finish", WS_CHILD | BS_PUSHBUTTON, 305, 336, 100, 21,
     FW_NORMAL},
};
static_assert(sizeof control_rows / sizeof control_rows[0] == 7, "seven controls");

// The system font's description at 14 pixels, with the given weight and face (a font the
// program keeps for as long as it runs).
void give_font(HWND control, const char *face, int size, LONG weight) {
    LOGFONTA description = {};
    GetObjectA(GetStockObject(SYSTEM_FONT), sizeof description, &description);
    description.lfHeight = -size;
    description.lfWidth = 0;
    description.lfWeight = weight;
    description.lfOutPrecision = OUT_TT_ONLY_PRECIS;
    description.lfQuality = ANTIALIASED_QUALITY;
    lstrcpynA(description.lfFaceName, face, LF_FACESIZE);
    SendMessageA(control, WM_SETFONT, WPARAM(CreateFontIndirectA(&description)), TRUE);
}

// Halves rounded down, also below zero (a screen smaller than the window).
int half_down(int value) {
    return value >= 0 ? value / 2 : -((1 - value) / 2);
}

void set_progress(int percent) {
    progress_percent = percent < 0 ? 0 : percent > 100 ? 100 : percent;
    SetWindowLongPtrA(progress_bar, GWLP_USERDATA, LONG_PTR(progress_percent));
    InvalidateRect(progress_bar, nullptr, TRUE);
}

// part of total as a percentage, in 64 bits (a list of millions of items does not overflow).
int percent_of(int64_t hundredfold_part, int total) {
    return total > 0 ? int(hundredfold_part / total) : 100;
}

void paint_progress_bar(HDC dc) {
    RECT area;
    GetClientRect(progress_bar, &area);
    HBRUSH brush = CreateSolidBrush(GetSysColor(COLOR_BTNSHADOW));
    HGDIOBJ old_brush = SelectObject(dc, brush);
    HGDIOBJ old_pen = SelectObject(dc, GetStockObject(NULL_PEN));
    Rectangle(dc, area.left, area.top, progress_percent * (area.right + 1) / 100, area.bottom + 1);
    SelectObject(dc, old_pen);
    SelectObject(dc, old_brush);
    DeleteObject(brush);
}

// A log line made from a format and a path (the path may be as long as a value may be). A path
// from uninstall.txt may hold any bytes: its control bytes are shown escaped (a line end inside
// it as \r\n, a tab as \t), so it stays on its one line, and the log's own line ends are the
// only ones in the box. A line too long for the box is cut before an escape, never inside one.
void log_path_line(const char *format, const char *path) {
    char line[log_buffer_size + 64];
    format_escaped(line, sizeof line, format, path);
    log_line(line);
}

// True when path names the list the uninstaller reads: that file is kept whatever the list says.
bool names_the_list(const char *path) {
    char list_path[MAX_PATH + 32], list_full[MAX_PATH], full[MAX_PATH];
    std::snprintf(list_path, sizeof list_path, "%s\\uninstall.txt", uninstaller_folder);
    const DWORD a = GetFullPathNameA(list_path, sizeof list_full, list_full, nullptr);
    const DWORD b = GetFullPathNameA(path, sizeof full, full, nullptr);
    return a > 0 && a < sizeof list_full && b > 0 && b < sizeof full && lstrcmpiA(list_full, full) == 0;
}

// The folders the run removes last, longest path first.
struct pending_folders {
    char **paths = nullptr;
    int count = 0;
    explicit pending_folders(int capacity) : paths(new char *[capacity > 0 ? capacity : 1]) {}
    ~pending_folders() {
        for (int i = 0; i < count; ++i) delete[] paths[i];
        delete[] paths;
    }
    void add(const char *path) {
        const size_t length = std::strlen(path);
        paths[count] = new char[length + 1];
        std::memcpy(paths[count++], path, length + 1);
    }
    // Index of the longest path left; of equal lengths the one added first.
    int longest() const {
        int best = -1;
        size_t best_length = 0;
        for (int i = 0; i < count; ++i)
            if (paths[i] && (best < 0 || std::strlen(paths[i]) > best_length)) {
                best = i;
                best_length = std::strlen(paths[i]);
            }
        return best;
    }
};

} // namespace

ATOM register_uninstaller_class(HINSTANCE instance) {
    WNDCLASSA window_class = {};
    window_class.style = CS_VREDRAW | CS_HREDRAW;
    window_class.lpfnWndProc = uninstaller_window_procedure;
    window_class.hInstance = instance;
    window_class.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(uninstaller_icon_id));
    window_class.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    window_class.hbrBackground = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
    window_class.lpszMenuName = "UninstallerMenu";
    window_class.lpszClassName = uninstaller_class_name;
    return RegisterClassA(&window_class);
}

HWND create_uninstaller_window(HINSTANCE instance) {
    return CreateWindowExA(0, uninstaller_class_name, uninstaller_window_title, WS_OVERLAPPEDWINDOW, 0, 0,
                           CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance, nullptr);
}

void create_uninstaller_controls(HWND window, HINSTANCE instance) {
    RECT outer = {0, 0, client_width, client_height};
    AdjustWindowRect(&outer, DWORD(GetWindowLongA(window, GWL_STYLE)), FALSE);
    const int width = outer.right - outer.left, height = outer.bottom - outer.top;
    SetWindowPos(window, nullptr, half_down(GetSystemMetrics(SM_CXSCREEN) - width),
                 half_down(GetSystemMetrics(SM_CYSCREEN) - height), width, height, SWP_SHOWWINDOW);
    for (const control_row &row : control_rows)
        *row.handle =
            CreateWindowExA(0, row.window_class, row.text, row.style, row.x, row.y, row.width, row.height,
                            window, reinterpret_cast<HMENU>(INT_PTR(row.id)), instance, nullptr);
    for (const control_row &row : control_rows) give_font(*row.handle, "Arial", 14, row.weight);
}

LRESULT CALLBACK uninstaller_window_procedure(HWND window, UINT message, WPARAM first, LPARAM second) {
    switch (message) {
    case WM_CREATE: {
        uninstaller_window = window;
        create_uninstaller_controls(window, reinterpret_cast<const CREATESTRUCTA *>(second)->hInstance);
        char name[MAX_PATH] = {};
        GetModuleFileNameA(nullptr, name, sizeof name);
        name[sizeof name - 1] = 0;
        if (char *slash = std::strrchr(name, '\\')) *slash = 0;
        lstrcpynA(uninstaller_folder, name, sizeof uninstaller_folder);
        load_uninstall_file(the_uninstall_list, uninstaller_folder);
        parse_uninstall_list(the_uninstall_list);
        return 0;
    }
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT paint;
        BeginPaint(window, &paint);
        EndPaint(window, &paint);
        return 0;
    }
    case WM_SIZE:
        return 0;
    case WM_DRAWITEM:
        if (first == progress_bar_id)
            paint_progress_bar(reinterpret_cast<const DRAWITEMSTRUCT *>(second)->hDC);
        return 0;
    case WM_COMMAND:
        if (first == uninstall_button_id)
            run_removal();
        else if (first == cancel_button_id || first == finish_button_id)
            SendMessageA(window, WM_DESTROY, 0, 0);
        return 0;
    default:
        return DefWindowProcA(window, message, first, second);
    }
}

bool pump_messages() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            // The window was closed during the run: the main loop must still see the quit.
            PostQuitMessage(int(message.wParam));
            return false;
        }
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return true;
}

void log_line(const char *line) {
    char old_text[log_buffer_size] = {};
    GetWindowTextA(log_edit, old_text, sizeof old_text);
    char text[log_buffer_size];
    compose_log_text(old_text, line, text);
    SetWindowTextA(log_edit, text);
    // Setting the text shows its top; the latest lines are at its end.
    const WPARAM end = WPARAM(std::strlen(text));
    SendMessageA(log_edit, EM_SETSEL, end, LPARAM(end));
    SendMessageA(log_edit, EM_SCROLLCARET, 0, 0);
}

void run_removal() {
    if (uninstaller_run_state != state_confirm) return; // the run happens at most once
    uninstaller_run_state = state_working;
    ShowWindow(message_label, SW_HIDE);
    ShowWindow(uninstall_button, SW_HIDE);
    ShowWindow(cancel_button, SW_HIDE);
    SetWindowTextA(title_label, "Uninstalling...");
    ShowWindow(title_label, SW_SHOW);
    ShowWindow(log_edit, SW_SHOW);
    ShowWindow(progress_bar, SW_SHOW);
    set_progress(0);
    if (!pump_messages()) return;

    log_line("Uninstalling files...\r\n");
    if (!pump_messages()) return;

    uninstall_list &list = the_uninstall_list;
    const int total = list.count;
    int done = 0;
    pending_folders folders(list.count);
    reset_item_iterator(list);
    char path[uninstall_buffer_size];
    for (bool more = true; more;) {
        const int type = next_uninstall_item(list, path);
        switch (type) {
        case uninstall_file:
        case uninstall_link:
            ++done;
            set_progress(percent_of(int64_t(100) * done, total));
            if (!pump_messages()) return;
            if (names_the_list(path)) {
                log_path_line("Keeping the uninstall list: %s", path);
            } else {
                if (!location_is_blank(path)) std::remove(path);
                log_path_line(type == uninstall_file ? "Removing file: %s" : "Removing shortcut: %s", path);
            }
            if (!pump_messages()) return;
            break;
        case uninstall_folder:
            folders.add(path);
            break;
        default:
            more = false;
        }
    }

    if (folders.count > 0) {
        log_line("\r\nUninstalling folders...\r\n");
        if (!pump_messages()) return;
        for (int taken = 1; taken <= folders.count; ++taken) {
            const int next = folders.longest();
            set_progress(percent_of(int64_t(100) * done + int64_t(100) * taken, total));
            if (!pump_messages()) return;
            if (!location_is_blank(folders.paths[next])) RemoveDirectoryA(folders.paths[next]);
            log_path_line("Removing folder: %s", folders.paths[next]);
            if (!pump_messages()) return;
            delete[] folders.paths[next];
            folders.paths[next] = nullptr;
        }
    }

    // An empty log would leave the user guessing why nothing happened.
    if (!list.text)
        log_path_line("Could not read %s\\uninstall.txt: nothing was removed.", uninstaller_folder);
    else if (done == 0 && folders.count == 0)
        log_path_line("%s\\uninstall.txt lists nothing to remove.", uninstaller_folder);

    SetWindowTextA(title_label, "Uninstallation process finished");
    ShowWindow(progress_bar, SW_HIDE);
    ShowWindow(finish_button, SW_SHOW);
    uninstaller_run_state = state_finished;
}

void set_control_font(HWND control, const char *face, int size) {
    give_font(control, face, size, FW_NORMAL);
}

bool create_folder_logged(const char *path) {
    log_path_line("Creating folder: %s", path);
    pump_messages();
    return CreateDirectoryA(path, nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

void append_log_line(const char *text) {
    if (text) log_line(text);
    pump_messages();
}

void set_progress_and_pump(int percent) {
    set_progress(percent);
    pump_messages();
}

bool get_special_folder_path(int folder_id, char *path) {
    path[0] = 0;
    const HRESULT com = CoInitialize(nullptr);
    bool found = false;
    LPITEMIDLIST items = nullptr;
    if (SUCCEEDED(SHGetSpecialFolderLocation(uninstaller_window, folder_id, &items)) && items) {
        found = SHGetPathFromIDListA(items, path) != FALSE;
        IMalloc *allocator = nullptr;
        if (SUCCEEDED(SHGetMalloc(&allocator)) && allocator) {
            allocator->Free(items);
            allocator->Release();
        }
    }
    if (SUCCEEDED(com)) CoUninitialize();
    return found;
}

void read_shortcut_folders() {
    char desktop[MAX_PATH], programs[MAX_PATH];
    get_special_folder_path(CSIDL_DESKTOPDIRECTORY, desktop);
    get_special_folder_path(CSIDL_PROGRAMS, programs);
}
