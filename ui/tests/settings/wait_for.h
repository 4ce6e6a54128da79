#pragma once

// Runs the event loop until a condition holds, for the view-model tests that
// wait on the network, a coroutine or a dialog.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <functional>

namespace korvane::testing {

inline bool waitUntil(const std::function<bool()>& condition, int ms = 5000) {
  QElapsedTimer t;
  t.start();
  while (!condition()) {
    if (t.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

}  // namespace korvane::testing
