/*
 * Turns SIGTERM and SIGINT into a normal quit of the Qt event loop. The signal handler only writes
 * a byte into one end of a socket pair; a notifier on the other end wakes the loop, reads that
 * byte and calls quit there.
 */
#include "host/quit_signals.h"

#ifndef _WIN32
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>
#endif

namespace korvane::host {

#ifndef _WIN32
namespace {

int g_pipe[2] = {-1, -1};

// Only a write is safe inside a signal handler; the loop does the rest.
void onSignal(int) {
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
}

}  // namespace

void quitOnSignals() {
  auto* app = QCoreApplication::instance();
  // An open pair means an earlier call got this far, so a repeated call adds no second notifier.
  if (!app || g_pipe[0] >= 0) return;
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_pipe) != 0) return;
  auto* notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, app);
  QObject::connect(notifier, &QSocketNotifier::activated, app, [] {
    char byte;
    [[maybe_unused]] const ssize_t n = ::read(g_pipe[0], &byte, 1);
    QCoreApplication::quit();
  });
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &action, nullptr);
  ::sigaction(SIGINT, &action, nullptr);
}
#else
void quitOnSignals() {}
#endif

}  // namespace korvane::host
