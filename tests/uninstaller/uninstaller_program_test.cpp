// uninstaller.exe for real, under Wine on an Xvfb of 1024 x 768: each test copies the program
// into a scratch folder beside a scratch tree and an uninstall.txt naming it, starts it, reads
// its window and controls from outside (WM_GETTEXT, styles, places, visibility), presses its
// buttons with the mouse (SendInput) or by posted commands, and looks at what is left on disk.
// The window pieces that cannot be read from outside (fonts, the bar's painting, the helpers
// nothing calls) are tested in this process on a window of the same class.
#include "tests/windows/wine_files.h"
#include "tests/windows/wine_messages.h"
#include "uninstaller/log_text.h"
#include "uninstaller/uninstaller_window.h"

#include <gtest/gtest.h>

#include <cstring>
#include <shlobj.h>
#include <string>
#include <vector>

namespace {

// The centring check and the mouse coordinates that click computes both rest on this size: on a
// screen of another size the clicks would land beside the buttons.
constexpr int display_width = 1024, display_height = 768;

// A Linux path of the build as Wine sees it (drive Z: is the root).
std::string windows_path(std::string path) {
    // The path must be absolute: "/build/a.exe" gives "Z:\build\a.exe", while "build/a.exe" would
    // give "Z:build\a.exe", which Windows resolves against the current folder of drive Z:.
    for (char &c : path)
        if (c == '/') c = '\\';
    return "Z:" + path;
}

const std::string program_file = windows_path(QUVANE_UNINSTALLER_EXE);
const std::string artifact_folder = windows_path(QUVANE_ARTIFACT_DIR);

// The system carries the WM_GETTEXT buffer across processes, so this reads controls of the started
// program as well, which GetWindowText does not do. The buffer starts zeroed, so a call that times
// out gives an empty string. A window that is busy but not hung can hold the caller for up to 5
// seconds.
std::string text_of(HWND window) {
    std::vector<char> buffer(65536, 0);
    DWORD_PTR copied = 0;
    SendMessageTimeoutA(window, WM_GETTEXT, buffer.size(), LPARAM(buffer.data()), SMTO_ABORTIFHUNG, 5000,
                        &copied);
    return std::string(buffer.data());
}

// Passes the RECT as two POINTs, so both corners move from screen to client coordinates in one
// call. Right and bottom stay exclusive: {5, 5, 405, 26} is a control 400 wide and 21 high.
RECT client_rect_of(HWND control, HWND parent) {
    RECT r;
    GetWindowRect(control, &r);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT *>(&r), 2);
    return r;
}

// Presses the left button at the centre of the control. The system decides by position which
// window gets the input, so the control has to be visible and uncovered there.
void click(HWND control) {
    RECT r;
    GetWindowRect(control, &r);
    const int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
    SetCursorPos(x, y);
    INPUT input[2] = {};
    for (INPUT &i : input) {
        i.type = INPUT_MOUSE;
        // Absolute mouse input runs from 0 to 65535 across the screen whatever its size, so pixels
        // are scaled: x = 512 gives 512 * 65535 / 1023 = 32799.
        i.mi.dx = x * 65535 / (display_width - 1);
        i.mi.dy = y * 65535 / (display_height - 1);
    }
    input[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_MOVE;
    input[1].mi.dwFlags = MOUSEEVENTF_LEFTUP | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_MOVE;
    SendInput(1, &input[0], sizeof(INPUT));
    // Press and release go out as two separate inputs with a pause between them, like a real
    // click, which gives the program time to react to the press first.
    Sleep(50);
    SendInput(1, &input[1], sizeof(INPUT));
}

// One started uninstaller.exe: a copy in <scratch>\program beside <scratch>\tree.
struct uninstaller_run {
    // As a member it is destroyed after the body of ~uninstaller_run, so the program has been
    // ended and waited for by the time the scratch folder's own destructor runs.
    wine_scratch_folder scratch{"uninstaller"};
    std::string program_folder, tree;
    // Stays all zero unless CreateProcessA succeeds; the destructor takes a null hProcess to mean
    // there is nothing to end or close.
    PROCESS_INFORMATION process = {};
    // Null until start has found the program's visible window. The control, title and log helpers
    // depend on it, so they are for use after a successful start.
    HWND window = nullptr;

    uninstaller_run() {
        program_folder = scratch.path + "\\program";
        tree = scratch.path + "\\tree";
        CreateDirectoryA(program_folder.c_str(), nullptr);
        CreateDirectoryA(tree.c_str(), nullptr);
        CreateDirectoryA((scratch.path + "\\cwd").c_str(), nullptr);
    }
    ~uninstaller_run() {
        if (process.hProcess) {
            // A wait of 0 only asks whether the program is still running. One that a failed test
            // left open is killed, and since TerminateProcess returns before the process is gone,
            // the second wait is what makes sure it no longer holds its files. For a program that
            // already ended that wait returns at once.
            if (WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT)
                TerminateProcess(process.hProcess, 1);
            WaitForSingleObject(process.hProcess, 5000);
            CloseHandle(process.hProcess);
            CloseHandle(process.hThread);
        }
    }
    std::string list_file() const { return program_folder + "\\uninstall.txt"; }
    std::string in_tree(const std::string &name) const { return tree + "\\" + name; }
    // Creates one level only, so a test has to make "game" before "game\data".
    void make_folder(const std::string &name) const { CreateDirectoryA(in_tree(name).c_str(), nullptr); }
    // The folder part of the name has to exist already. The content is never empty and differs by
    // name.
    void make_file(const std::string &name) const { write_whole_file(in_tree(name), "bytes of " + name); }

    // Starts the program (its current folder an empty one of its own) and waits for its window.
    bool start() {
        // The program looks for uninstall.txt in the folder of its own exe, so every run works on
        // a copy placed beside its own list and the built exe is left alone.
        const std::string copy = program_folder + "\\uninstaller.exe";
        if (!CopyFileA(program_file.c_str(), copy.c_str(), FALSE)) return false;
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        // The quotes keep a path with spaces together as the first argument. CreateProcessA takes
        // a writable string here, hence a std::string and &command[0] instead of c_str().
        std::string command = "\"" + copy + "\"";
        if (!CreateProcessA(copy.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr,
                            (scratch.path + "\\cwd").c_str(), &startup, &process))
            return false;
        // Tries for at least 20 seconds (400 times 50 ms). The class name alone is not enough to
        // find the window, because the UninstallerWindow tests open one of the same class in this
        // process; the process id tells them apart. Passing the previous hit back to FindWindowExA
        // continues the search after it, and a window not yet shown is skipped until a later try.
        for (int tries = 0; tries < 400 && !window; ++tries) {
            HWND found = nullptr;
            while ((found = FindWindowExA(nullptr, found, "UninstallerClass", nullptr))) {
                DWORD owner = 0;
                GetWindowThreadProcessId(found, &owner);
                if (owner == process.dwProcessId && IsWindowVisible(found)) window = found;
            }
            if (!window) Sleep(50);
        }
        if (window) pump_messages(300); // let it paint
        return window != nullptr;
    }
    HWND control(int id) const { return GetDlgItem(window, id); }
    std::string title() const { return text_of(control(title_label_id)); }
    std::string log() const { return text_of(control(log_edit_id)); }

    // Polls for at least 20 seconds. The title text and the Finish button change in separate
    // steps, so both are awaited; a test that went on after the first could look at controls still
    // being switched.
    bool wait_finished() const {
        for (int tries = 0; tries < 400; ++tries) {
            if (title() == "Uninstallation process finished" && IsWindowVisible(control(finish_button_id)))
                return true;
            Sleep(50);
        }
        return false;
    }
    // The exit status once the program has ended, -1 when it does not end.
    int wait_exit() const {
        // An abnormal end is told apart from a timeout: an access violation, 0xC0000005, comes
        // back as a negative number other than -1.
        if (WaitForSingleObject(process.hProcess, 15000) != WAIT_OBJECT_0) return -1;
        DWORD status = 0;
        GetExitCodeProcess(process.hProcess, &status);
        return int(status);
    }
};

// Puts the location between its tags exactly as given, with no trimming or escaping. The tests on
// blank locations and control bytes depend on that.
std::string record(const char *type, const std::string &location) {
    return "<item>\r\n  <type>" + std::string(type) + "</type>\r\n  <location>" + location +
           "</location>\r\n</item>\r\n";
}

// Writes a 24-bit bottom-up BMP file of the screen rectangle; false when the screen could not
// be read. pixels gets the colours, top row first.
bool capture(const RECT &area, const std::string &file, std::vector<COLORREF> &pixels) {
    const int width = area.right - area.left, height = area.bottom - area.top;
    HDC screen = GetDC(nullptr);
    // The screen is copied into a bitmap selected in a memory context, as its pixels can then be
    // read directly through bits. That memory belongs to the bitmap and is valid only until
    // DeleteObject.
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height; // bottom-up, as the file holds it
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    void *bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    // A failed copy does not stop the function: the file and pixels are still filled, and only the
    // return value tells the caller not to rely on them.
    const bool copied = BitBlt(memory, 0, 0, width, height, screen, area.left, area.top, SRCCOPY) != FALSE;
    // GDI may batch drawing calls, so the copy has to be flushed before the bitmap's memory is
    // read directly.
    GdiFlush();
    // Bitmap rows are padded to a multiple of 4 bytes: a width of 410 takes 1230 bytes of colour
    // and a stride of 1232.
    const int stride = (width * 3 + 3) & ~3;
    const unsigned char *rows = static_cast<const unsigned char *>(bits);
    pixels.assign(size_t(width) * height, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Row 0 in memory is the lowest on screen, so with a height of 362 the top row, y = 0,
            // is memory row 361. The bytes of a pixel are stored blue, green, red, which is why
            // p[2] goes first into RGB.
            const unsigned char *p = rows + size_t(height - 1 - y) * stride + x * 3;
            pixels[size_t(y) * width + x] = RGB(p[2], p[1], p[0]);
        }
    BITMAPFILEHEADER header = {};
    // The letters "BM" as a little-endian word. At 24 bits there is no colour table, so the pixels
    // begin right after the two headers, at 14 + 40 = 54.
    header.bfType = 0x4D42;
    header.bfOffBits = sizeof header + sizeof info.bmiHeader;
    header.bfSize = DWORD(header.bfOffBits + size_t(stride) * height);
    std::string bytes(reinterpret_cast<const char *>(&header), sizeof header);
    bytes.append(reinterpret_cast<const char *>(&info.bmiHeader), sizeof info.bmiHeader);
    bytes.append(static_cast<const char *>(bits), size_t(stride) * height);
    write_whole_file(file, bytes);
    // A bitmap cannot be deleted while it is selected into a context, so the old one goes back
    // first. The created context is deleted, the one from GetDC released.
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return copied;
}

// Distinct colours inside a rectangle of a captured image.
int colours_in(const std::vector<COLORREF> &pixels, int width, const RECT &r) {
    std::vector<COLORREF> seen;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) {
            const COLORREF c = pixels[size_t(y) * width + x];
            bool known = false;
            for (COLORREF s : seen) known |= s == c;
            if (!known) seen.push_back(c);
        }
    return int(seen.size());
}

// The two line ends at the start push the first words down, so the screenshot check looks for them
// from y = 60 and not from the top of the label at 31.
const char confirmation[] = "\r\n\r\nThis program will remove the game\r\n\r\nQuvane: Project Brennic\r\n\r\n"
                            "from your machine. Are you sure you want to continue?";

// Compares the window before any button is pressed with fixed values: first the frame, then each
// control, and last the pixels on the screen, which show that the text is really drawn and not
// merely set.
TEST(UninstallerProgram, TheConfirmationWindow) {
    uninstaller_run run;
    run.make_file("a.txt");
    write_whole_file(run.list_file(), record("file", run.in_tree("a.txt")));
    ASSERT_TRUE(run.start());

    char text[128] = {};
    GetWindowTextA(run.window, text, sizeof text);
    EXPECT_STREQ(text, "Quvane: Project Brennic Uninstaller");
    EXPECT_EQ(DWORD(GetWindowLongA(run.window, GWL_STYLE)) & WS_OVERLAPPEDWINDOW, DWORD(WS_OVERLAPPEDWINDOW));
    EXPECT_EQ(GetMenu(run.window), nullptr);
    RECT client, outer;
    GetClientRect(run.window, &client);
    GetWindowRect(run.window, &outer);
    // The client area is the controls plus a margin of 5: they reach 405 to the right and 357
    // down, which gives 410 by 362.
    EXPECT_EQ(client.right, 410);
    EXPECT_EQ(client.bottom, 362);
    const int width = outer.right - outer.left, height = outer.bottom - outer.top;
    // Centring goes by the outer size, with caption and borders, not by the client area.
    EXPECT_EQ(outer.left, (display_width - width) / 2);
    EXPECT_EQ(outer.top, (display_height - height) / 2);

    struct row {
        int id;
        const char *window_class, *text;
        DWORD style; // the style bits the control must have (besides WS_CHILD)
        RECT place;
        bool shown;
    };
    // Several controls share a place: the log box lies on the message, the bar on both buttons and
    // Finish on Cancel. Only the shown flags tell the confirmation view from the later one, so
    // visibility is checked as closely as position.
    const row rows[] = {
        {title_label_id, "Static", "Uninstall Quvane: Project Brennic", 0, {5, 5, 405, 26}, true},
        {message_label_id, "Static", confirmation, 0, {5, 31, 405, 331}, true},
        {uninstall_button_id, "Button", "Uninstall", BS_DEFPUSHBUTTON, {205, 336, 305, 357}, true},
        {cancel_button_id, "Button", "Cancel", BS_PUSHBUTTON, {305, 336, 405, 357}, true},
        {log_edit_id,
         "Edit",
         "",
         WS_BORDER | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE,
         {5, 31, 405, 331},
         false},
        {progress_bar_id, "Button", "", WS_BORDER | BS_OWNERDRAW, {5, 336, 405, 357}, false},
        {finish_button_id, "Button", "Finish", BS_PUSHBUTTON, {305, 336, 405, 357}, false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.id);
        HWND control = run.control(r.id);
        ASSERT_NE(control, nullptr);
        char class_name[32] = {};
        GetClassNameA(control, class_name, sizeof class_name);
        // The system may report a class in another case than it was created with, such as "Edit"
        // and "EDIT", so case is ignored.
        EXPECT_EQ(lstrcmpiA(class_name, r.window_class), 0) << class_name;
        EXPECT_EQ(text_of(control), r.text);
        const DWORD style = DWORD(GetWindowLongA(control, GWL_STYLE));
        EXPECT_EQ(style & WS_CHILD, DWORD(WS_CHILD));
        // In a button these four bits are one number and not separate flags (BS_OWNERDRAW is 0xB),
        // so they must match exactly. Of the higher bits, checked below, the wanted ones must be
        // present and others may be.
        EXPECT_EQ(style & 0xF, r.style & 0xF); // the button kind, the edit's multi-line bit
        // An edit control takes WS_BORDER off its style and draws the border itself.
        const DWORD kept = r.id == log_edit_id ? r.style & ~DWORD(WS_BORDER) : r.style;
        EXPECT_EQ(style & kept & ~DWORD(0xF), kept & ~DWORD(0xF));
        const RECT place = client_rect_of(control, run.window);
        EXPECT_EQ(place.left, r.place.left);
        EXPECT_EQ(place.top, r.place.top);
        EXPECT_EQ(place.right, r.place.right);
        EXPECT_EQ(place.bottom, r.place.bottom);
        EXPECT_EQ(IsWindowVisible(control) != FALSE, r.shown);
    }

    // The screenshot of the client area, kept beside the test: the title, the message and both
    // buttons hold text (more colours than the background's), the row left of the buttons does not.
    POINT origin = {0, 0};
    // The capture reads the screen, so the client origin is needed in screen coordinates. The
    // rectangles used afterwards are relative to the client area again, since the image starts
    // there.
    ClientToScreen(run.window, &origin);
    const RECT on_screen = {origin.x, origin.y, origin.x + client.right, origin.y + client.bottom};
    std::vector<COLORREF> pixels;
    const std::string shot = artifact_folder + "\\uninstaller_confirmation.bmp";
    ASSERT_TRUE(capture(on_screen, shot, pixels));
    EXPECT_TRUE(path_exists(shot));
    EXPECT_GT(colours_in(pixels, client.right, {5, 5, 405, 26}), 2);      // title
    EXPECT_GT(colours_in(pixels, client.right, {5, 60, 405, 200}), 2);    // message lines
    EXPECT_GT(colours_in(pixels, client.right, {215, 340, 295, 353}), 2); // "Uninstall"
    EXPECT_GT(colours_in(pixels, client.right, {315, 340, 395, 353}), 2); // "Cancel"
    EXPECT_EQ(colours_in(pixels, client.right, {10, 338, 195, 355}), 1);  // nothing left of the buttons
    EXPECT_EQ(pixels[size_t(345) * client.right + 100], GetSysColor(COLOR_BTNFACE)); // the class's background

    EXPECT_TRUE(path_exists(run.in_tree("a.txt"))); // nothing removed before "Uninstall"
}

TEST(UninstallerProgram, TheProgramHoldsIconGroup200OfThreeSizes) {
    // As a data file the exe is mapped without running any of its code, which is enough for the
    // resource calls.
    HMODULE program = LoadLibraryExA(program_file.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(program, nullptr);
    HRSRC group =
        FindResourceA(program, MAKEINTRESOURCEA(uninstaller_icon_id), MAKEINTRESOURCEA(14)); // RT_GROUP_ICON
    ASSERT_NE(group, nullptr);
    // An icon group is a header of 6 bytes followed by 14 bytes per icon, so three icons need at
    // least 6 + 42 = 48 bytes. Checking this first keeps the reads below inside the resource.
    ASSERT_GE(SizeofResource(program, group), 6u + 3 * 14);
    const unsigned char *directory =
        static_cast<const unsigned char *>(LockResource(LoadResource(program, group)));
    ASSERT_EQ(directory[4] | directory[5] << 8, 3); // entries
    std::vector<int> sides;
    // The first byte of an entry is the icon's width; the entries begin at offsets 6, 20 and 34.
    // The comparison also fixes their order, smallest first.
    for (int i = 0; i < 3; ++i) sides.push_back(directory[6 + 14 * i]);
    EXPECT_EQ(sides, (std::vector<int>{16, 32, 48}));
    for (int side : {16, 32, 48}) {
        // LoadImageA scales the nearest icon when a size is lacking, so success here shows that
        // the image data loads; that all three sizes exist is shown by the directory above. The
        // icons are not shared, so each one is destroyed.
        HICON icon = static_cast<HICON>(
            LoadImageA(program, MAKEINTRESOURCEA(uninstaller_icon_id), IMAGE_ICON, side, side, 0));
        EXPECT_NE(icon, nullptr) << side;
        if (icon) DestroyIcon(icon);
    }
    FreeLibrary(program);
}

TEST(UninstallerProgram, CancelEndsItWithNothingTouched) {
    uninstaller_run run;
    run.make_folder("game");
    run.make_file("game\\a.txt");
    // The list names a file, its folder and the list itself, so any removal started by mistake
    // would show in one of the checks below.
    const std::string list = record("file", run.in_tree("game\\a.txt")) +
                             record("folder", run.in_tree("game")) + record("file", run.list_file());
    write_whole_file(run.list_file(), list);
    ASSERT_TRUE(run.start());
    click(run.control(cancel_button_id));
    // Waiting for the exit comes first, so the disk is looked at when the program can no longer
    // change it.
    EXPECT_EQ(run.wait_exit(), 0);
    EXPECT_TRUE(path_exists(run.in_tree("game\\a.txt")));
    EXPECT_TRUE(path_exists(run.in_tree("game")));
    EXPECT_EQ(read_whole_file(run.list_file()), list);
}

TEST(UninstallerProgram, UninstallRemovesFilesAndShortcutsThenFoldersLongestFirst) {
    uninstaller_run run;
    for (const char *folder : {"game", "game\\data", "game\\bb", "game\\aa", "links", "keep"})
        run.make_folder(folder);
    for (const char *file :
         {"game\\quvane.exe", "game\\data\\demo.pak", "links\\Quvane.lnk", "keep\\saved.txt"})
        run.make_file(file);
    // The order is mixed on purpose: "game" comes before its own files and subfolders, so taking
    // the records as they stand would try to remove a folder that is still full.
    const std::string list =
        "<?xml version=\"1.0\"?>\r\n<uninstall>\r\n" + record("folder", run.in_tree("game")) +
        record("file", run.in_tree("game\\quvane.exe")) + record("folder", run.in_tree("game\\data")) +
        record("folder", run.in_tree("game\\bb")) + record("folder", run.in_tree("game\\aa")) +
        record("link", run.in_tree("links\\Quvane.lnk")) + record("folder", run.in_tree("links")) +
        record("folder", run.in_tree("keep")) + record("file", run.in_tree("game\\data\\demo.pak")) +
        record("file", run.list_file()) + "</uninstall>\r\n";
    write_whole_file(run.list_file(), list);
    ASSERT_TRUE(run.start());
    click(run.control(uninstall_button_id));
    ASSERT_TRUE(run.wait_finished()) << run.title();

    // Files and shortcuts come first, in list order. Folders follow by falling path length, which
    // puts a subfolder before its parent because its path is longer: "game\data", then "game\bb"
    // and "game\aa", then "links", then "game" and "keep". Equal lengths keep their list order, so
    // bb stays ahead of aa. The log names each attempt, and therefore also "keep", which cannot be
    // removed.
    const std::string expected_log = "Uninstalling files...\r\n\r\n"
                                     "Removing file: " +
                                     run.in_tree("game\\quvane.exe") +
                                     "\r\n"
                                     "Removing shortcut: " +
                                     run.in_tree("links\\Quvane.lnk") +
                                     "\r\n"
                                     "Removing file: " +
                                     run.in_tree("game\\data\\demo.pak") +
                                     "\r\n"
                                     "Keeping the uninstall list: " +
                                     run.list_file() +
                                     "\r\n"
                                     "\r\nUninstalling folders...\r\n\r\n"
                                     "Removing folder: " +
                                     run.in_tree("game\\data") +
                                     "\r\n"
                                     "Removing folder: " +
                                     run.in_tree("game\\bb") +
                                     "\r\n"
                                     "Removing folder: " +
                                     run.in_tree("game\\aa") +
                                     "\r\n"
                                     "Removing folder: " +
                                     run.in_tree("links") +
                                     "\r\n"
                                     "Removing folder: " +
                                     run.in_tree("game") +
                                     "\r\n"
                                     "Removing folder: " +
                                     run.in_tree("keep") + "\r\n";
    EXPECT_EQ(run.log(), expected_log);
    for (const char *gone : {"game", "links", "game\\quvane.exe"})
        EXPECT_FALSE(path_exists(run.in_tree(gone))) << gone;
    EXPECT_TRUE(path_exists(run.in_tree("keep\\saved.txt"))); // a folder still holding a file stays
    EXPECT_TRUE(path_exists(run.in_tree("keep")));
    EXPECT_EQ(read_whole_file(run.list_file()), list); // the list itself is only read

    EXPECT_FALSE(IsWindowVisible(run.control(message_label_id)));
    EXPECT_FALSE(IsWindowVisible(run.control(uninstall_button_id)));
    EXPECT_FALSE(IsWindowVisible(run.control(cancel_button_id)));
    EXPECT_FALSE(IsWindowVisible(run.control(progress_bar_id)));
    EXPECT_TRUE(IsWindowVisible(run.control(log_edit_id)));
    // The bar keeps its percentage in the window's user data, which other processes can read and
    // which remains after the bar is hidden.
    EXPECT_EQ(GetWindowLongPtrA(run.control(progress_bar_id), GWLP_USERDATA), 100);
    click(run.control(finish_button_id));
    EXPECT_EQ(run.wait_exit(), 0);
}

TEST(UninstallerProgram, AFilesOnlyListEndsAtAHundredWithoutAFolderLine) {
    struct row {
        const char *what;
        int untyped; // records without a type word, counted in the total all the same
        LONG_PTR percent;
    };
    // Three files are removed in both rows. With one more record of an unknown type the total is
    // 4, so the bar ends at 3 * 100 / 4 = 75.
    for (const row &r : {row{"every record typed", 0, 100}, row{"one of four untyped", 1, 75}}) {
        SCOPED_TRACE(r.what);
        uninstaller_run run;
        std::string list;
        for (const char *file : {"one.txt", "two.txt", "three.txt"}) {
            run.make_file(file);
            list += record("file", run.in_tree(file));
        }
        // Type words are matched by case: "File" is not "file", so this record counts in the total
        // but is never acted on.
        for (int i = 0; i < r.untyped; ++i) list += record("File", run.in_tree("one.txt"));
        write_whole_file(run.list_file(), list);
        ASSERT_TRUE(run.start());
        // Looks to the program like a click on the button, without depending on the mouse. It is
        // posted because sending it would block this test until the whole run was over.
        PostMessageA(run.window, WM_COMMAND, uninstall_button_id, 0);
        ASSERT_TRUE(run.wait_finished());
        const std::string log = run.log();
        EXPECT_EQ(log.find("Uninstalling folders"), std::string::npos) << log;
        EXPECT_NE(log.find("Removing file: " + run.in_tree("three.txt") + "\r\n"), std::string::npos) << log;
        EXPECT_EQ(GetWindowLongPtrA(run.control(progress_bar_id), GWLP_USERDATA), r.percent);
        for (const char *file : {"one.txt", "two.txt", "three.txt"})
            EXPECT_FALSE(path_exists(run.in_tree(file)));
    }
}

TEST(UninstallerProgram, WithoutAListTheRunRemovesNothingAndSaysSo) {
    struct row {
        const char *what;
        int kind; // 0 no file, 1 an empty file, 2 a folder of that name
    };
    // A folder named uninstall.txt stands for a list that exists but cannot be opened as a file.
    // All three cases have to end in the same message, and whatever bore the name stays in place.
    for (const row &r : {row{"missing", 0}, row{"empty", 1}, row{"unreadable", 2}}) {
        SCOPED_TRACE(r.what);
        uninstaller_run run;
        run.make_file("a.txt");
        if (r.kind == 1) write_whole_file(run.list_file(), "");
        if (r.kind == 2) CreateDirectoryA(run.list_file().c_str(), nullptr);
        ASSERT_TRUE(run.start());
        PostMessageA(run.window, WM_COMMAND, uninstall_button_id, 0);
        ASSERT_TRUE(run.wait_finished());
        EXPECT_EQ(run.log(), "Uninstalling files...\r\n\r\nCould not read " + run.program_folder +
                                 "\\uninstall.txt: nothing was removed.\r\n");
        EXPECT_TRUE(path_exists(run.in_tree("a.txt")));
        EXPECT_EQ(path_exists(run.list_file()), r.kind != 0);
    }
}

TEST(UninstallerProgram, BlankLocationsLeaveTheCurrentFolderAlone) {
    uninstaller_run run;
    // A blank path would be taken as the current folder: the program's (empty) one must stay.
    const std::string list = record("folder", "  ") + record("folder", "\r\n") + record("file", " ") +
                             record("folder", "") + record("link", "\t");
    write_whole_file(run.list_file(), list);
    ASSERT_TRUE(run.start());
    PostMessageA(run.window, WM_COMMAND, uninstall_button_id, 0);
    ASSERT_TRUE(run.wait_finished());
    EXPECT_TRUE(path_exists(run.scratch.path + "\\cwd"));
    // Each is logged, its line end or tab shown escaped on its own line.
    const std::string log = run.log();
    // The tab appears as a backslash and the letter t; the CR LF after it is the log's own line
    // end.
    EXPECT_NE(log.find("Removing shortcut: \\t\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Removing folder: \\r\\n\r\n"), std::string::npos) << log;
    // Three spaces: one belongs to the log's wording and two are the location itself, which is not
    // trimmed.
    EXPECT_NE(log.find("Removing folder:   \r\n"), std::string::npos) << log;
}

// A location is every byte between its tags. In the log its control bytes are shown escaped
// (the backslashes of a path stay as they are), so every item keeps to its one line and the log's
// own CR LF are the only line ends in the box.
TEST(UninstallerProgram, ControlBytesOfALocationAreShownEscapedInTheLog) {
    uninstaller_run run;
    run.make_file("kept.txt");
    // Names an existing file with line ends and spaces around it. If the program trimmed
    // locations, kept.txt would be removed and the last check would fail.
    const std::string spread = "\r\n    " + run.in_tree("kept.txt") + "\r\n  ";
    // None of these three names exists on disk, so nothing can be removed, yet each still gets its
    // log line. In "tab\there" the \t is a real tab, which the log shows as a backslash and a t.
    write_whole_file(run.list_file(), record("file", run.in_tree("\x1b]0;pwned\x07\x1b[2J.txt")) +
                                          record("link", spread) +
                                          record("folder", run.in_tree("tab\there")));
    ASSERT_TRUE(run.start());
    PostMessageA(run.window, WM_COMMAND, uninstall_button_id, 0);
    ASSERT_TRUE(run.wait_finished());
    EXPECT_EQ(run.log(), "Uninstalling files...\r\n\r\n"
                         "Removing file: " +
                             run.in_tree("\\x1b]0;pwned\\x07\\x1b[2J.txt") +
                             "\r\n"
                             "Removing shortcut: \\r\\n    " +
                             run.in_tree("kept.txt") +
                             "\\r\\n  \r\n"
                             "\r\nUninstalling folders...\r\n\r\n"
                             "Removing folder: " +
                             run.in_tree("tab\\there") + "\r\n");
    EXPECT_TRUE(path_exists(run.in_tree("kept.txt"))) << "the location with its line ends names no file";
}

TEST(UninstallerProgram, TheRunHappensOnceAndClosingTheWindowEndsIt) {
    {
        uninstaller_run run;
        run.make_file("a.txt");
        write_whole_file(run.list_file(), record("file", run.in_tree("a.txt")));
        ASSERT_TRUE(run.start());
        PostMessageA(run.window, WM_COMMAND, uninstall_button_id, 0);
        PostMessageA(run.window, WM_COMMAND, uninstall_button_id, 0); // queued while the first runs
        ASSERT_TRUE(run.wait_finished());
        // Leaves time for the second command to be handled if it was still waiting when the first
        // run finished; a second run would have added to the log.
        pump_messages(200);
        EXPECT_EQ(run.log(), "Uninstalling files...\r\n\r\nRemoving file: " + run.in_tree("a.txt") + "\r\n");
        PostMessageA(run.window, WM_CLOSE, 0, 0); // closing the finished window ends it too
        EXPECT_EQ(run.wait_exit(), 0);
    }
    {
        // Closed while the run starts: the run stops before it removes anything and the program
        // ends (the quit message taken inside the run still reaches the main loop).
        uninstaller_run run;
        run.make_file("a.txt");
        write_whole_file(run.list_file(), record("file", run.in_tree("a.txt")));
        ASSERT_TRUE(run.start());
        PostMessageA(run.window, WM_COMMAND, uninstall_button_id, 0);
        // Posted messages keep their order, so the close request waits right behind the command
        // that starts the run.
        PostMessageA(run.window, WM_CLOSE, 0, 0);
        EXPECT_EQ(run.wait_exit(), 0);
        EXPECT_TRUE(path_exists(run.in_tree("a.txt")));
    }
}

// The window of this process, made as WinMain makes it (the test program has no uninstall.txt
// beside it).
class UninstallerWindow : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        uninstaller_instance = GetModuleHandleA(nullptr);
        // Registering has to come before creating, as the window is created from this class. A
        // result of 0 means it failed, and the assertion then skips the rest of the setup.
        ASSERT_NE(register_uninstaller_class(uninstaller_instance), 0);
        uninstaller_window = create_uninstaller_window(uninstaller_instance);
        ASSERT_NE(uninstaller_window, nullptr);
        ShowWindow(uninstaller_window, SW_SHOW);
        pump_messages(200);
    }
    static void TearDownTestSuite() { DestroyWindow(uninstaller_window); }
};

TEST_F(UninstallerWindow, TheWindowClass) {
    WNDCLASSA window_class = {};
    ASSERT_TRUE(GetClassInfoA(uninstaller_instance, "UninstallerClass", &window_class));
    EXPECT_EQ(window_class.style, UINT(CS_VREDRAW | CS_HREDRAW));
    EXPECT_EQ(window_class.lpfnWndProc, &uninstaller_window_procedure);
    EXPECT_EQ(window_class.cbClsExtra, 0);
    EXPECT_EQ(window_class.cbWndExtra, 0);
    EXPECT_STREQ(window_class.lpszMenuName, "UninstallerMenu");
    // System cursors are shared, so loading the arrow again returns the same handle and the two
    // can be compared directly.
    EXPECT_EQ(window_class.hCursor, LoadCursorA(nullptr, IDC_ARROW));
    LOGBRUSH brush = {};
    // This needs a real brush in the class. The usual shorthand of a system colour number plus one
    // is not a GDI object, so GetObjectA could not describe it.
    ASSERT_NE(GetObjectA(window_class.hbrBackground, sizeof brush, &brush), 0);
    EXPECT_EQ(brush.lbStyle, UINT(BS_SOLID));
    EXPECT_EQ(brush.lbColor, GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(GetMenu(uninstaller_window), nullptr); // no menu resource of that name
    // The window procedure's quiet messages.
    EXPECT_EQ(SendMessageA(uninstaller_window, WM_SIZE, 0, MAKELPARAM(100, 100)), 0);
    // No control has the id 999, so the command must be ignored and the state below must still be
    // the one before a run.
    EXPECT_EQ(SendMessageA(uninstaller_window, WM_COMMAND, 999, 0), 0);
    EXPECT_EQ(uninstaller_run_state, state_confirm);
}

TEST_F(UninstallerWindow, EveryControlHasItsOwnArialFont) {
    HFONT seen[7] = {};
    // Relies on the seven ids being consecutive from the title label to the Finish button; they
    // also index the array of fonts seen.
    for (int id = title_label_id; id <= finish_button_id; ++id) {
        SCOPED_TRACE(id);
        HFONT font =
            reinterpret_cast<HFONT>(SendMessageA(GetDlgItem(uninstaller_window, id), WM_GETFONT, 0, 0));
        ASSERT_NE(font, nullptr);
        for (HFONT other : seen) EXPECT_NE(font, other);
        seen[id - title_label_id] = font;
        LOGFONTA description = {};
        ASSERT_NE(GetObjectA(font, sizeof description, &description), 0);
        // A negative height asks for the size of the characters themselves, without the internal
        // leading that a positive cell height includes.
        EXPECT_EQ(description.lfHeight, -14);
        EXPECT_EQ(description.lfWidth, 0);
        EXPECT_EQ(description.lfWeight, id == message_label_id ? 700 : 400);
        EXPECT_EQ(description.lfOutPrecision, OUT_TT_ONLY_PRECIS);
        EXPECT_EQ(description.lfQuality, ANTIALIASED_QUALITY);
        EXPECT_STREQ(description.lfFaceName, "Arial");
    }
    // The size is given as a positive number and stored negated, 20 as -20. The title label keeps
    // this font for the tests that follow.
    set_control_font(title_label, "Courier New", 20);
    LOGFONTA description = {};
    GetObjectA(reinterpret_cast<HFONT>(SendMessageA(title_label, WM_GETFONT, 0, 0)), sizeof description,
               &description);
    EXPECT_EQ(description.lfHeight, -20);
    EXPECT_STREQ(description.lfFaceName, "Courier New");
}

TEST_F(UninstallerWindow, TheBarPaintsItsFilledPartInTheShadowColour) {
    // Pixels can only be read back from a visible window, so the bar, hidden at first, is shown
    // for this test and hidden again at the end.
    ShowWindow(progress_bar, SW_SHOW);
    RECT area;
    GetClientRect(progress_bar, &area);
    const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
    for (int percent : {0, 50, 100}) {
        SCOPED_TRACE(percent);
        set_progress_and_pump(percent);
        // Forces a paint that is still pending, so the pixels read below belong to this percentage
        // and not to the last one.
        UpdateWindow(progress_bar);
        EXPECT_EQ(progress_percent, percent);
        // Rectangle without a pen fills up to one column short of its right edge, so the bar
        // paints the columns below percent x (right + 1) / 100 - 1: all of them at 100.
        const int unpainted = percent * (area.right + 1) / 100 - 1;
        // With a client width of 398, for example, 50 percent gives 50 * 399 / 100 - 1 = 198:
        // column 197 is filled and 198 is not. At 100 the result is 398, beyond the last column,
        // so only the filled side is checked. At 0 it is -1, which skips both checks and leaves
        // the one for an empty bar.
        HDC dc = GetDC(progress_bar);
        if (unpainted > 0) {
            EXPECT_EQ(GetPixel(dc, 0, area.bottom / 2), shadow);
            EXPECT_EQ(GetPixel(dc, (unpainted < area.right ? unpainted : area.right) - 1, area.bottom / 2),
                      shadow);
        }
        if (unpainted >= 0 && unpainted < area.right) {
            EXPECT_NE(GetPixel(dc, unpainted, area.bottom / 2), shadow);
        }
        if (percent == 0) {
            EXPECT_NE(GetPixel(dc, 0, area.bottom / 2), shadow);
        }
        ReleaseDC(progress_bar, dc);
    }
    ShowWindow(progress_bar, SW_HIDE);
}

TEST_F(UninstallerWindow, TheLogBoxKeepsItsLatestLinesWithinItsLimit) {
    SetWindowTextA(log_edit, "");
    append_log_line(nullptr); // nothing
    EXPECT_EQ(GetWindowTextLengthA(log_edit), 0);
    std::string last;
    for (int i = 0; i < 150; ++i) {
        last = "Removing file: C:\\quvane\\data\\member" + std::to_string(i) + ".pak";
        append_log_line(last.c_str());
    }
    const int length = GetWindowTextLengthA(log_edit);
    EXPECT_LE(length, log_text_limit);
    // A line here is at most 45 characters with its line end, so a box that drops whole old lines
    // to make room still ends within 60 of its limit. A much shorter text would mean that too much
    // was thrown away.
    EXPECT_GT(length, log_text_limit - 60);
    std::vector<char> text(size_t(length) + 1);
    GetWindowTextA(log_edit, text.data(), length + 1);
    const std::string log = text.data();
    // The 2 is for the CR LF that ends the newest line; that line has to survive complete while
    // older ones go.
    EXPECT_EQ(log.substr(log.size() - last.size() - 2), last + "\r\n");
    // A line longer than the log box is cut, never written past a buffer.
    const std::string huge(3 * log_text_limit, 'h');
    log_line(huge.c_str());
    // Exactly the limit: the oversized line takes up the whole box, and none of the earlier lines
    // is left beside it.
    EXPECT_EQ(GetWindowTextLengthA(log_edit), log_text_limit);
}

TEST_F(UninstallerWindow, TheHelpersNothingCalls) {
    wine_scratch_folder scratch("uninstaller-helpers");
    ASSERT_FALSE(scratch.path.empty());
    SetWindowTextA(log_edit, "");
    const std::string folder = scratch.path + "\\made";
    EXPECT_TRUE(create_folder_logged(folder.c_str()));
    EXPECT_TRUE(path_exists(folder));
    // A folder that exists already counts as success, so the call can be repeated.
    EXPECT_TRUE(create_folder_logged(folder.c_str())); // already there: fine
    const std::string missing_parent = scratch.path + "\\no\\such";
    // Only the last level is created, so a missing parent makes the call fail. The log line is
    // written all the same, as the comparison below shows.
    EXPECT_FALSE(create_folder_logged(missing_parent.c_str()));
    char text[log_buffer_size];
    GetWindowTextA(log_edit, text, sizeof text);
    EXPECT_EQ(std::string(text), "Creating folder: " + folder + "\r\nCreating folder: " + folder +
                                     "\r\nCreating folder: " + missing_parent + "\r\n");

    char path[MAX_PATH];
    EXPECT_TRUE(get_special_folder_path(CSIDL_DESKTOPDIRECTORY, path));
    EXPECT_NE(path[0], 0);
    EXPECT_TRUE(get_special_folder_path(CSIDL_PROGRAMS, path));
    EXPECT_NE(std::strstr(path, "Programs"), nullptr) << path;
    // Nothing is checked afterwards; the call only has to return.
    read_shortcut_folders();
}

} // namespace
