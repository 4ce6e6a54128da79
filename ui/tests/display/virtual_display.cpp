#include "ui/tests/display/virtual_display.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <utility>

namespace korvane::testing {

namespace {

// A child process of the test that ends with it, its output dropped.
pid_t spawn(const char* const argv[], pid_t parent) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (getppid() != parent) _exit(1);
  const int devnull = open("/dev/null", O_WRONLY);
  if (devnull >= 0) {
    dup2(devnull, STDOUT_FILENO);
    dup2(devnull, STDERR_FILENO);
  }
  execvp(argv[0], const_cast<char* const*>(argv));
  _exit(127);
}

// The length in bytes of a property of the root window, 0 while it is unset.
int rootPropertyLength(xcb_connection_t* c, const char* name, xcb_atom_t type) {
  int length = 0;
  xcb_intern_atom_reply_t* a =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, std::strlen(name), name), nullptr);
  if (a && a->atom != XCB_ATOM_NONE) {
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_get_property_reply_t* p = xcb_get_property_reply(
        c, xcb_get_property(c, 0, screen->root, a->atom, type, 0, 4), nullptr);
    if (p) length = xcb_get_property_value_length(p);
    std::free(p);
  }
  std::free(a);
  return length;
}

// True once a window manager runs on the display and has published the work
// area: the root window names its check window (EWMH), as a window manager
// sets it when it has taken over, and _NET_WORKAREA, which openbox writes
// a moment later. Tests and the program read the work area, so both must
// be there before either starts.
bool windowManagerReady(const std::string& display) {
  xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
  bool ready = false;
  if (!xcb_connection_has_error(c))
    ready = rootPropertyLength(c, "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW) == 4 &&
            rootPropertyLength(c, "_NET_WORKAREA", XCB_ATOM_CARDINAL) >= 16;
  xcb_disconnect(c);
  return ready;
}

}  // namespace

VirtualDisplay::VirtualDisplay() {
  if (const char* given = std::getenv("KORVANE_DISPLAY"); given && *given) {
    name_ = given;
    setenv("DISPLAY", given, 1);
    return;
  }
  startServer();
  if (name_.empty()) return;
  const std::string name = std::exchange(name_, {});
  setenv("DISPLAY", name.c_str(), 1);
  // A window manager as on a desktop: it frames, places and focuses the
  // window and closes it on the title bar's button.
  const char* const wm[] = {"openbox", "--sm-disable", nullptr};
  windowManager_ = spawn(wm, getpid());
  // The deadline the suite's waits use: on a busy machine openbox may take
  // seconds to take over.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline && !windowManagerReady(name)) {
    int status = 0;
    if (windowManager_ > 0 && waitpid(windowManager_, &status, WNOHANG) == windowManager_) {
      windowManager_ = -1;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (!windowManagerReady(name)) {
    error_ = "Der Fenstermanager startete nicht (Paket openbox, siehe tools/install-deps.sh)";
    return;
  }
  name_ = name;
}

VirtualDisplay::VirtualDisplay(Bare) { startServer(); }

void VirtualDisplay::startServer() {
  int fds[2];
  if (pipe(fds) != 0) {
    error_ = "pipe fehlgeschlagen";
    return;
  }
  const pid_t parent = getpid();
  pid_t pid = fork();
  if (pid < 0) {
    error_ = "fork fehlgeschlagen";
    close(fds[0]);
    close(fds[1]);
    return;
  }
  if (pid == 0) {
    // The server goes with the test process, however that ends.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(1);
    close(fds[0]);
    const std::string fd = std::to_string(fds[1]);
    const int devnull = open("/dev/null", O_WRONLY);
    if (devnull >= 0) {
      dup2(devnull, STDOUT_FILENO);
      dup2(devnull, STDERR_FILENO);
    }
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1600x1000x24", "-nolisten",
           "tcp", "-noreset", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  server_ = pid;
  // Xvfb writes its display number once it accepts connections.
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  while (poll(&p, 1, 20000) > 0) {
    char c;
    if (read(fds[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  close(fds[0]);
  if (number.empty()) {
    error_ = "Xvfb startete nicht (Paket xvfb, siehe tools/install-deps.sh)";
    return;
  }
  name_ = ":" + number;
}

VirtualDisplay::~VirtualDisplay() {
  for (pid_t pid : {windowManager_, server_}) {
    if (pid <= 0) continue;
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
  }
}

}  // namespace korvane::testing
