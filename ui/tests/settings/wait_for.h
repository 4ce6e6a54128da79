#pragma once

// Runs the event loop until a condition holds, for the view-model tests that
// wait on the network, a coroutine or a dialog.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <functional>

#include "core/tests/support/event_loop.h"

namespace korvane::testing {

inline bool waitUntil(const std::function<bool()>& condition, int ms = 30000) {
  return runLoopUntil(condition, ms);
}

}  // namespace korvane::testing
