// Real X servers for the tests: Xvfb at a chosen depth, or Xorg with the dummy video driver (which
// has the XFree86 video-mode extension). Each server picks a free display number itself and is
// stopped by its process id.
#pragma once

#include <string>
#include <sys/types.h>

class x_server {
  public:
    x_server() = default;
    ~x_server() { stop(); }
    x_server(const x_server &) = delete;
    x_server &operator=(const x_server &) = delete;

    // Xvfb with one screen of width x height at depth, with or without the GLX extension. True
    // once a client can connect.
    bool start_xvfb(int width, int height, int depth, bool glx = true);
    // Xorg (as root) with the dummy driver and modes 800x600 and 640x480, desktop at 800x600
    // unless first_mode says otherwise. Its config and log go to work_folder.
    bool start_xorg_dummy(const std::string &work_folder, int depth = 24);
    void stop();

    const std::string &display() const { return name; } // ":N"
    pid_t pid() const { return server_pid; }
    const std::string &failure() const { return why; }

  private:
    bool launch(const char *const *argv);
    pid_t server_pid = -1;
    std::string name;
    std::string why;
};

// True when Xorg and the dummy driver are installed and this process may start Xorg (root).
bool xorg_dummy_available();
