#pragma once

// Putting a copy of the backup folder back as the firm's database, for the
// error screen of a database that cannot be opened.

#include <string>

#include "data/src/backup.h"

namespace korvane::ui {
// Copies the backup over dbPath. The file it replaces is kept beside it as
// "<db>.vor-wiederherstellung-<date>.db" and gives that path (empty when
// there was none). A backup without a complete line is refused with a
// StateError, a database another process holds open with a DbInUse; nothing
// is changed then.
std::string restoreBackup(const std::string& backupPath, const std::string& dbPath);
// Where a restore would keep the file it replaces, for the user to read
// (a second restore of the day: the name with "…" for its number).
std::string restoreKeepsAs(const std::string& dbPath);

}  // namespace korvane::ui
