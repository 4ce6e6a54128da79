#pragma once

// A private X server (Xvfb) with a window manager (openbox) for one test
// process: started before the application object, stopped when the process
// ends, and ended by the kernel should the test process die first. Each process has its own server,
// so the display tests run side by side without taking each other's keyboard focus.

#include <sys/types.h>

#include <string>

namespace korvane::testing {

class VirtualDisplay {
 public:
  // Starts Xvfb on a free display number and the window manager on it, and
  // sets DISPLAY to it. With
  // KORVANE_DISPLAY set (":0" to watch the tests on the desktop) that display
  // is used instead and nothing is started.
  VirtualDisplay();
  // A further server of its own without a window manager, as a session that
  // runs none; DISPLAY stays as it is. A test starts the program there.
  struct Bare {};
  explicit VirtualDisplay(Bare);
  ~VirtualDisplay();
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  // ":N", or empty with the reason in `error` when no server could be started.
  const std::string& name() const { return name_; }
  const std::string& error() const { return error_; }

 private:
  // The server, its name in name_ once it accepts connections.
  void startServer();
  pid_t server_ = -1;
  pid_t windowManager_ = -1;
  std::string name_;
  std::string error_;
};

}  // namespace korvane::testing
