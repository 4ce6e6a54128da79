/*
 * Gathers error entries in memory, appends them to a log file with one earlier generation, and
 * reports when the event loop stalls. record queues an entry in the process-wide LogState; with a
 * Qt application a queued call runs _flush later, without one it runs at once. _flush empties the
 * queue in rounds and holds the mutex only while taking text out, not while writing. Failures of
 * logging itself are swallowed, so record can be called while another error is being handled.
 */
#include "data/src/error_log.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QTimer>
#include <filesystem>
#include <mutex>
#include <sstream>

#include "core/src/base/dates.h"
#include "core/src/base/de_format.h"
#include "core/src/base/text.h"
#include "data/src/db_location.h"
#include "mervask/src/io/file_system.h"

namespace korvane {

namespace fs = std::filesystem;

namespace {

// One event loop owns the log; the mutex only guards against a hook that
// reports from another thread.
struct LogState {
  std::mutex mutex;
  std::vector<std::string> pending;
  std::size_t pendingBytes = 0;
  std::size_t dropped = 0;
  // Lets one _flush write at a time; scheduled instead marks a queued call that has not started
  // yet.
  bool flushing = false;
  bool scheduled = false;
  std::optional<std::string> logPath;
  // Tells "no path worked out yet" from a path set to none by usePath, which switches the file
  // off.
  bool pathFixed = false;
  QTimer* watchdog = nullptr;
  QElapsedTimer lastTick;
};

LogState& state() {
  static LogState s;
  return s;
}

std::string trimmed(const std::string& s) {
  auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

std::string previousGeneration(const std::string& path) {
  // "fehler.log" becomes "fehler.alt.log"; a name without that ending just gets ".alt.log" added.
  return path.ends_with(".log") ? path.substr(0, path.size() - 4) + ".alt.log" : path + ".alt.log";
}

}  // namespace

std::optional<std::string> ErrorLog::path() {
  auto& s = state();
  {
    // The mutex is not recursive, so this lock ends before the one below. A failure is not
    // remembered, and the next call tries again.
    std::lock_guard lock(s.mutex);
    if (s.logPath || s.pathFixed) return s.logPath;
  }
  try {
    auto p = (fs::path(appDataDir()) / "fehler.log").string();
    std::lock_guard lock(s.mutex);
    s.logPath = p;
    return p;
  } catch (...) {
    return std::nullopt;
  }
}

void ErrorLog::usePath(const std::optional<std::string>& path) {
  std::lock_guard lock(state().mutex);
  state().logPath = path;
  state().pathFixed = true;
}

std::string ErrorLog::entryText(const std::string& source, const std::string& error,
                                const std::optional<std::string>& stackTrace) {
  std::string e = LocalDateTime::now().toIso() + " [" + source + "] " + error;
  if (stackTrace) {
    std::string t = trimmed(*stackTrace);
    if (!t.empty()) {
      std::istringstream in(t);
      std::string line;
      for (int n = 0; n < 25 && std::getline(in, line); ++n) e += "\n" + line;
    }
  }
  // Whatever an entry quotes (a file's bytes, a parser's text), the log stays UTF-8.
  return lenientUtf8(e + "\n");
}

void ErrorLog::record(const std::string& source, const std::string& error,
                      const std::optional<std::string>& stackTrace) {
  try {
    std::string entry = entryText(source, error, stackTrace);
    auto& s = state();
    bool schedule = false;
    {
      std::lock_guard lock(s.mutex);
      // When the queue is full the new entry is dropped, not an old one, so the first errors of a
      // series survive.
      if (s.pending.size() >= kMaxPending || s.pendingBytes + entry.size() > kMaxPendingBytes) {
        ++s.dropped;
      } else {
        s.pendingBytes += entry.size();
        s.pending.push_back(std::move(entry));
      }
      if (QCoreApplication::instance()) {
        schedule = !s.scheduled;
        s.scheduled = true;
      }
    }
    if (auto* app = QCoreApplication::instance()) {
      // One queued flush takes every entry recorded before it runs.
      if (schedule)
        QMetaObject::invokeMethod(
            app,
            [] {
              {
                std::lock_guard lock(state().mutex);
                // Cleared before the flush: an entry recorded while it runs queues another call
                // and is not left waiting.
                state().scheduled = false;
              }
              _flush();
            },
            Qt::QueuedConnection);
    } else {
      _flush();
    }
  } catch (...) {
  }
}

void ErrorLog::_flush() {
  auto& s = state();
  {
    std::lock_guard lock(s.mutex);
    if (s.flushing) return;
    s.flushing = true;
  }
  try {
    auto p = path();
    if (p) {
      auto& io = mervask::defaultFileSystemIo();
      for (;;) {
        std::string text;
        {
          std::lock_guard lock(s.mutex);
          // Drops alone also keep the loop going, so that their number is written.
          if (s.pending.empty() && s.dropped == 0) break;
          for (auto& e : s.pending) text += e;
          s.pending.clear();
          s.pendingBytes = 0;
          if (s.dropped > 0) {
            text += entryText("Fehlerprotokoll",
                              counted(s.dropped, "weiterer Eintrag", "weitere Einträge") +
                                  " verworfen (Warteschlange voll)",
                              std::nullopt);
            s.dropped = 0;
          }
        }
        std::error_code ec;
        // Measured before the append, so a file may exceed the limit by its last batch.
        if (fs::is_regular_file(*p, ec) && fs::file_size(*p, ec) > kRotateAbove) {
          std::string prev = previousGeneration(*p);
          io.remove(prev, false);
          io.rename(*p, prev);
        }
        fs::create_directories(fs::path(*p).parent_path(), ec);
        auto sink = io.openAppend(*p);
        sink->write(text);
        sink->sync();
        sink->close();
      }
    }
  } catch (...) {
  }
  // Reached after an exception too; if flushing stayed true, nothing would be written for the rest
  // of the run.
  std::lock_guard lock(s.mutex);
  s.flushing = false;
}

std::optional<std::string> ErrorLog::stallText(std::int64_t elapsedMicros) {
  // The timer's own second is taken off: 7.5 s between ticks is a lag of 6.5 s, reported as 6 s. A
  // lag of exactly 5 s is not reported.
  std::int64_t lag = elapsedMicros - 1'000'000;
  if (lag <= 5'000'000) return std::nullopt;
  return "Oberfläche reagierte etwa " + std::to_string(lag / 1'000'000) + " s nicht";
}

void ErrorLog::watchUi() {
  auto& s = state();
  if (s.watchdog) {
    s.watchdog->stop();
    delete s.watchdog;
  }
  // The timer has no parent, so a repeated call deletes the old one above. A blocked loop delivers
  // the tick late, and that delay is what gets measured.
  s.watchdog = new QTimer();
  s.lastTick.start();
  QObject::connect(s.watchdog, &QTimer::timeout, [] {
    auto& st = state();
    if (auto text = stallText(st.lastTick.nsecsElapsed() / 1000)) record("Blockade", *text);
    st.lastTick.restart();
  });
  s.watchdog->start(1000);
}

std::size_t ErrorLog::pendingCount() {
  std::lock_guard lock(state().mutex);
  return state().pending.size();
}

// Falls back to 0 once a flush has taken the number into its text.
std::size_t ErrorLog::droppedCount() {
  std::lock_guard lock(state().mutex);
  return state().dropped;
}

}  // namespace korvane
