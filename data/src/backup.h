#pragma once

// The daily copy of the database file into the backup folder, with the
// retention of older copies.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/src/base/dates.h"

namespace korvane {

struct UiPrefs;

class AutoBackup {
 public:
  // Documents folder / "Korvane" / "Sicherungen".
  static std::string defaultDir();
  // The path of the new copy, or none when there was nothing to copy (a copy
  // of today exists without force, or there is no database file). A copy that
  // would be empty or does not read back complete raises a StateError and is
  // removed, so it never counts as the day's copy. An empty dbPath means
  // databaseLocation().
  static std::optional<std::string> run(const std::string& folder, bool force,
                                        const std::string& dbPath = "",
                                        const LocalDateTime& now = LocalDateTime::now());
  // Deletes what toRemove names among the folder's "korvane-*.db" files.
  static std::vector<std::string> prune(const std::string& folder, const LocalDateTime& now);
  // Of dated names: every copy of the last 30 days, before that the first of each month.
  static std::vector<std::string> toRemove(std::vector<std::string> names,
                                           const LocalDateTime& now);
  static std::string _date(const LocalDateTime& t) { return t.date().toIso(); }
  // Why a folder chosen for the copies cannot take them (German), none when
  // it can: it must be given in full, exist, be a folder, and take a file of
  // this user (a system folder, /proc or a read-only medium does not).
  static std::optional<std::string> folderProblem(const std::string& folder);
  // Reads a written copy back for the check; tests put in one that sees a
  // copy the disk cut short.
  static std::function<std::string(const std::string& path)> readBack;
};

// Runs the backup when switched on (always with force) and records its outcome
// in the preferences, which saveUi then stores. Failures end in backupError.
// An empty dbPath means databaseLocation().
std::optional<std::string> runAutoBackup(UiPrefs& ui, const std::function<void()>& saveUi,
                                         bool force = false, const std::string& dbPath = "");

}  // namespace korvane
