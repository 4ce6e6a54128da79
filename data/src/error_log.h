#pragma once

// Unexpected errors appended to "fehler.log" in the data folder; rotated
// beyond 1 MiB; a watchdog notes when the event loop stalled.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace korvane {

class ErrorLog {
 public:
  static constexpr std::uint64_t kRotateAbove = 1'048'576;
  // The queue waits for a folder that may never come: beyond these limits new
  // entries are counted, not kept, and the count is written with the rest.
  static constexpr std::size_t kMaxPending = 1000;
  static constexpr std::size_t kMaxPendingBytes = 1'048'576;

  // The full path of "fehler.log", or none when the data folder is unknown.
  static std::optional<std::string> path();
  // Fixes the log file (tests, or a host that knows its folder); none holds
  // every entry in the queue.
  static void usePath(const std::optional<std::string>& path);
  // Never throws, never waits for the disk when an event loop runs.
  static void record(const std::string& source, const std::string& error,
                     const std::optional<std::string>& stackTrace = std::nullopt);
  // Writes what is pending; does nothing while a flush runs.
  static void _flush();
  // Starts (or restarts) the one-second watchdog on the Qt event loop.
  static void watchUi();

  // One entry: time, " [source] ", error, up to 25 lines of the trace, line
  // feed; a byte that is no UTF-8 becomes U+FFFD.
  static std::string entryText(const std::string& source, const std::string& error,
                               const std::optional<std::string>& stackTrace);
  // The "Blockade" text for a tick that came elapsedMicros after the last, or none.
  static std::optional<std::string> stallText(std::int64_t elapsedMicros);

  static std::size_t pendingCount();
  static std::size_t droppedCount();
};

}  // namespace korvane
