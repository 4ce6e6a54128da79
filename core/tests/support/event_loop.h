#pragma once

// Waiting on the Qt event loop in a test without keeping a core busy: a bare
// processEvents loop spins while nothing happens, and takes that core from
// the tests running beside it.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <functional>

namespace korvane::testing {

// One turn of the loop: what is pending, else asleep until the next event,
// `ms` at most (a condition another thread changes is seen that late).
inline void turnLoop(qint64 ms = 5) {
  QTimer wake;
  wake.setSingleShot(true);
  wake.start(static_cast<int>(std::clamp<qint64>(ms, 0, 5)));
  QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

// Runs the loop for `ms`.
inline void runLoopFor(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) turnLoop(ms - t.elapsed());
}

// Runs the loop until `condition` holds or `ms` pass; whether it held.
inline bool runLoopUntil(const std::function<bool()>& condition, int ms) {
  QElapsedTimer t;
  t.start();
  while (!condition()) {
    if (t.elapsed() > ms) return false;
    turnLoop();
  }
  return true;
}

}  // namespace korvane::testing
