#include "mervask/src/api/cooperator.h"

namespace korvane::mervask {

void Cooperator::cooperate() {
  if (!needCooperate()) return;
  ++pauses_;
  const std::chrono::microseconds pause(cooperatorPauseMicroseconds);
  if (cooperating_) {
    // Someone else's pause is under way: wait too, without restarting the clock.
    if (pause_) pause_(pause);
    return;
  }
  cooperating_ = true;
  try {
    if (pause_) pause_(pause);
  } catch (...) {
    cooperating_ = false;
    throw;
  }
  start_ = Clock::now();
  cooperating_ = false;
}

Cooperator& globalCooperator() {
  static Cooperator c;
  return c;
}

}  // namespace korvane::mervask
