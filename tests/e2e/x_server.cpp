// Starts X servers with -displayfd, so parallel tests never race for a display number.
#include "tests/e2e/x_server.h"

#include <X11/Xlib.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Starts an X server as a child process and proves it is usable before a test gets it. start_xvfb
// and start_xorg_dummy build an argument list and pass it to launch, which forks, reads the chosen
// display number from a pipe and then connects as a client. server_pid and name hold the running
// server between calls; when launch gives up on a started child it calls stop, the same path the
// destructor takes.
static const char xorg_dummy_config[] = R"(Section "Monitor"
    Identifier "Monitor0"
    HorizSync 5.0-1000.0
    VertRefresh 5.0-200.0
    Modeline "800x600" 40.00 800 840 968 1056 600 601 605 628 +hsync +vsync
    Modeline "640x480" 25.18 640 656 752 800 480 490 492 525 -hsync -vsync
EndSection
Section "Device"
    Identifier "Card0"
    Driver "dummy"
    VideoRam 16384
EndSection
Section "Screen"
    Identifier "Screen0"
    Device "Card0"
    Monitor "Monitor0"
    DefaultDepth DEPTH
    SubSection "Display"
        Depth DEPTH
        Modes "800x600" "640x480"
        Virtual 800 600
    EndSubSection
EndSection
Section "ServerLayout"
    Identifier "Layout0"
    Screen "Screen0"
EndSection
Section "ServerFlags"
    Option "AutoAddDevices" "false"
    Option "AutoEnableDevices" "false"
    Option "DontVTSwitch" "true"
EndSection
)";

// The paths are fixed, so an Xorg installed elsewhere counts as absent.
bool xorg_dummy_available() {
    return geteuid() == 0 && access("/usr/lib/xorg/Xorg", X_OK) == 0 &&
           access("/usr/lib/xorg/modules/drivers/dummy_drv.so", R_OK) == 0;
}

// argv must end with a null pointer and begin with a full path, because execv does not search
// PATH. The call blocks until a client has connected or a wait has failed; on false, why holds the
// reason.
bool x_server::launch(const char *const *argv) {
    int fds[2];
    if (pipe(fds) != 0) return why = "pipe failed", false;
    const pid_t child = fork();
    if (child < 0) return why = "fork failed", false;
    if (child == 0) {
        ::close(fds[0]);
        // -displayfd 3 in every argument list: the server writes its display number there.
        if (fds[1] != 3) {
            // Skipped when the write end is already descriptor 3: the close after dup2 would then
            // shut the very descriptor the server needs.
            dup2(fds[1], 3);
            ::close(fds[1]);
        }
        // Standard input, output and error go to /dev/null, which keeps the server's messages out
        // of the test's own output.
        const int null_fd = open("/dev/null", O_RDWR);
        dup2(null_fd, 0);
        dup2(null_fd, 1);
        dup2(null_fd, 2);
        // A process group of its own keeps a Ctrl-C meant for the test's group from reaching the
        // server directly.
        setpgid(0, 0);
        execv(argv[0], const_cast<char *const *>(argv));
        // Reached only when execv fails. _exit skips the exit handlers and stdio buffers copied
        // from the parent, which would otherwise run or be flushed twice.
        _exit(127);
    }
    ::close(fds[1]);
    server_pid = child;
    std::string number;
    // Generous deadlines: on a machine busy with other test programs a server may take seconds to
    // come up; both waits end as soon as it is there.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{fds[0], POLLIN, 0};
        // The 200 ms limit lets the loop go on to check for a dead child and for the deadline
        // while the pipe is silent.
        if (poll(&p, 1, 200) > 0) {
            char buffer[32];
            const ssize_t got = read(fds[0], buffer, sizeof buffer);
            // Zero means no write end is open any more, as after a failed execv. It can only
            // happen because the parent closed its own copy after the fork.
            if (got <= 0) break;
            number.append(buffer, size_t(got));
            // The number may come in pieces, such as "1" and then "2\n"; the newline marks it
            // complete.
            if (number.find('\n') != std::string::npos) break;
        }
        int status = 0;
        if (waitpid(server_pid, &status, WNOHANG) == server_pid) {
            // waitpid has reaped the child, so its id may be reused; -1 keeps stop from signalling
            // a stranger.
            server_pid = -1;
            break;
        }
    }
    ::close(fds[0]);
    while (!number.empty() && (number.back() == '\n' || number.back() == ' ')) number.pop_back();
    // An empty number covers a timeout and a closed pipe; a negative pid covers a server that
    // wrote its number and then exited.
    if (number.empty() || server_pid < 0) {
        why = std::string("server did not start: ") + argv[0];
        stop();
        return false;
    }
    name = ":" + number;
    // The number is written once the server listens; a first connection proves it.
    const auto connect_deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    do {
        if (Display *probe = XOpenDisplay(name.c_str())) {
            XCloseDisplay(probe);
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (std::chrono::steady_clock::now() < connect_deadline);
    why = "no connection to " + name;
    stop();
    return false;
}

bool x_server::start_xvfb(int width, int height, int depth, bool glx) {
    const std::string screen =
        std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(depth);
    // -noreset matters to launch: its probe may be the first client to leave, and without the
    // option the server would reset itself when the last client disconnects.
    const char *argv[] = {"/usr/bin/Xvfb", "-displayfd", "3",        "-screen",    "0",   screen.c_str(),
                          "-nolisten",     "tcp",        "-noreset", "-extension", "GLX", nullptr};
    // Entry 9 is "-extension"; a null there ends the list early, so "-extension GLX", which turns
    // GLX off, is not passed.
    if (glx) argv[9] = nullptr; // the server's default: GLX on, drawn by Mesa
    return launch(argv);
}

bool x_server::start_xorg_dummy(const std::string &work_folder, int depth) {
    std::string config = xorg_dummy_config;
    // Searching from the start again terminates because the digits put in contain no "DEPTH". The
    // match is case-sensitive, so the keywords DefaultDepth and Depth stay intact.
    for (size_t at; (at = config.find("DEPTH")) != std::string::npos;)
        config.replace(at, 5, std::to_string(depth));
    const std::string config_path = work_folder + "/xorg-dummy.conf";
    const std::string log_path = work_folder + "/xorg-dummy.log";
    // The temporary stream is destroyed at the end of this statement, so the config is flushed and
    // closed before Xorg reads it.
    std::ofstream(config_path) << config;
    const char *argv[] = {"/usr/lib/xorg/Xorg", "-displayfd",     "3",         "-config", config_path.c_str(),
                          "-logfile",           log_path.c_str(), "-nolisten", "tcp",     "-noreset",
                          "-novtswitch",        "-sharevts",      "-quiet",    nullptr};
    return launch(argv);
}

void x_server::stop() {
    // The test also guards kill itself: a pid of -1 would address every process this one may
    // signal.
    if (server_pid > 0) {
        kill(server_pid, SIGTERM);
        int status = 0;
        // Up to 100 polls 20 ms apart give the server about two seconds to exit before SIGKILL,
        // after which the blocking waitpid leaves no zombie.
        for (int i = 0; i < 100; ++i) {
            if (waitpid(server_pid, &status, WNOHANG) == server_pid) {
                server_pid = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (server_pid > 0) {
            kill(server_pid, SIGKILL);
            waitpid(server_pid, &status, 0);
        }
    }
    server_pid = -1;
    name.clear();
}
