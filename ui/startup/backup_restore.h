#pragma once

// Putting a copy of the backup folder back as the firm's database, for the
// error screen of a database that cannot be opened.

#include <cstdint>
#include <string>
#include <vector>

namespace korvane::ui {

// A copy in the backup folder.
struct BackupFile {
  std::string path{};
  std::string name{};
  std::int64_t modifiedMicros = 0;  // since the epoch
};

// The folder's "korvane-*.db" files, newest first; none for a missing folder.
std::vector<BackupFile> listBackups(const std::string& folder);
// Copies the backup over dbPath. The file it replaces is kept beside it as
// "<db>.vor-wiederherstellung-<date>.db" and gives that path (empty when
// there was none). A backup without a complete line is refused with a
// StateError, a database another process holds open with a DbInUse; nothing
// is changed then.
std::string restoreBackup(const std::string& backupPath, const std::string& dbPath);

}  // namespace korvane::ui
