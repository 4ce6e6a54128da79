#pragma once

// The daily copy of the database file into the backup folder, with the
// retention of older copies. Devices that share a folder through a sync
// session name their copies after their device id, so that each one sees
// and prunes only its own.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/src/base/dates.h"

namespace korvane {

struct UiPrefs;
class Store;
namespace mervask {
class MervaskDatabase;
}

// A copy in a backup folder.
struct BackupFile {
  std::string path{};
  std::string name{};
  std::int64_t modifiedMicros = 0;  // since the epoch
};

// The folder's "korvane-*.db" files, newest first; none for a missing folder.
std::vector<BackupFile> listBackups(const std::string& folder);

class AutoBackup {
 public:
  // Documents folder / "Korvane" / "Sicherungen".
  static std::string defaultDir();
  using Chunks = std::function<bool(std::string_view)>;

  // The path of the new copy, or none when there was nothing to copy (a copy
  // of today exists without force, or, unforced, there is no database file).
  // The file is copied and hashed block by block, never held whole. A copy
  // that would be empty or does not read back the same raises a StateError
  // and is removed, so it never counts as the day's copy; a forced run
  // without database file raises "Keine Datenbankdatei gefunden.". An empty
  // dbPath means databaseLocation(); `device` (a sync session's device id)
  // goes into the names: "korvane-" + date + "-" + device + ".db".
  static std::optional<std::string> run(const std::string& folder, bool force,
                                        const std::string& dbPath = "",
                                        const LocalDateTime& now = LocalDateTime::now(),
                                        const std::string& device = "");
  // Deletes what toRemove names among the folder's copies of this device.
  static std::vector<std::string> prune(const std::string& folder, const LocalDateTime& now,
                                        const std::string& device = "");
  // Of this device's dated names (others are left alone): every copy of the
  // last 30 days, before that the first of each month.
  static std::vector<std::string> toRemove(std::vector<std::string> names, const LocalDateTime& now,
                                           const std::string& device = "");
  static std::string _date(const LocalDateTime& t) { return t.date().toIso(); }
  // The device id as it may stand in a file name: letters and digits only.
  static std::string _deviceTag(const std::string& device);
  // Why a folder chosen for the copies cannot take them (German), none when
  // it can: it must be given in full, exist, be a folder, and take a file of
  // this user (a system folder, /proc or a read-only medium does not).
  static std::optional<std::string> folderProblem(const std::string& folder);
  // The folder for the copies that the device preferences held in a database
  // name, read without a repository (a damaged file is not loaded); empty,
  // which means defaultDir(), when they name none or cannot be read.
  static std::string folderIn(mervask::MervaskDatabase& db);
  // The newest copy in that folder, empty without one: what an open that
  // finds no note of its own measures the file by.
  static std::string newestCopyOf(mervask::MervaskDatabase& db);
  // Reads a written copy back for the check, block by block; tests put in
  // one that sees a copy the disk cut short.
  static std::function<void(const std::string& path, const Chunks& chunk)> readBack;
};

// Runs `copy` (AutoBackup::run) and records its outcome: the time and path of
// a written copy with an empty backupError, or the failure's text there;
// then saveUi. Gives the path.
std::optional<std::string> recordBackup(UiPrefs& ui, const std::function<void()>& saveUi,
                                        const std::function<std::optional<std::string>()>& copy);

// Runs the backup when switched on (always with force) and records its outcome
// in the preferences, which saveUi then stores. Failures end in backupError.
// An empty dbPath means databaseLocation().
std::optional<std::string> runAutoBackup(UiPrefs& ui, const std::function<void()>& saveUi,
                                         bool force = false, const std::string& dbPath = "",
                                         const std::string& device = "");
// The same for the repository: its preferences, its sync session's device.
std::optional<std::string> runAutoBackup(Store& store, bool force = false,
                                         const std::string& dbPath = "");

}  // namespace korvane
