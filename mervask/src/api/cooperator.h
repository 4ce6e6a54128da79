#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace korvane::mervask {

// Long engine work (searches, sorts, deletions, compaction, export) calls
// cooperate() at its cooperation points; after more than 4 ms of work the
// pause hook runs for about 100 microseconds. The engine's calls are
// synchronous, so the default pause does nothing; an application with an
// event loop installs a hook that lets waiting work run.
class Cooperator {
 public:
  static constexpr std::int64_t cooperatorDelayMicroseconds = 4000;
  static constexpr std::int64_t cooperatorPauseMicroseconds = 100;

  using Pause = std::function<void(std::chrono::microseconds)>;

  Cooperator() : start_(Clock::now()) {}

  bool needCooperate() const {
    return cooperating_ ||
           Clock::now() - start_ > std::chrono::microseconds(cooperatorDelayMicroseconds);
  }
  void cooperate();
  // Cheap form for tight loops: reads the clock only every 256th call.
  void cooperateSometimes() {
    if ((++ticks_ & 0xFF) == 0) cooperate();
  }

  void setPause(Pause pause) { pause_ = std::move(pause); }
  std::int64_t pauseCount() const { return pauses_; }

 private:
  using Clock = std::chrono::steady_clock;
  Clock::time_point start_;
  bool cooperating_ = false;
  std::uint32_t ticks_ = 0;
  std::int64_t pauses_ = 0;
  Pause pause_;
};

// One for the process, shared by every database.
Cooperator& globalCooperator();

}  // namespace korvane::mervask
