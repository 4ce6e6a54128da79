#include "ui/startup/backup_restore.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <system_error>

#include "core/src/base/dates.h"
#include "core/src/base/errors.h"
#include "data/src/db_encryption.h"

namespace korvane::ui {

namespace fs = std::filesystem;

std::vector<BackupFile> listBackups(const std::string& folder) {
  std::vector<BackupFile> out;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    std::error_code e2;
    std::string name = entry.path().filename().string();
    if (!entry.is_regular_file(e2) || !name.starts_with("korvane-") || !name.ends_with(".db"))
      continue;
    auto t = fs::last_write_time(entry.path(), e2);
    if (e2) continue;
    auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                      std::chrono::file_clock::to_sys(t).time_since_epoch())
                      .count();
    out.push_back({entry.path().string(), name, micros});
  }
  std::sort(out.begin(), out.end(), [](const BackupFile& a, const BackupFile& b) {
    return a.modifiedMicros != b.modifiedMicros ? a.modifiedMicros > b.modifiedMicros
                                                : a.name > b.name;
  });
  return out;
}

std::string restoreBackup(const std::string& backupPath, const std::string& dbPath) {
  std::optional<bool> head;
  try {
    head = isEncryptedDbFile(backupPath);
  } catch (const std::exception&) {
  }
  if (!head) throw StateError("Die Sicherung ist keine lesbare Datenbank: " + backupPath);
  const std::string bytes = readWholeFile(backupPath);
  auto held = holdDatabaseFile(dbPath);
  std::string kept;
  if (fs::exists(dbPath)) {
    kept = datedSibling(dbPath, "vor-wiederherstellung-" + Date::today().toIso());
    fs::copy_file(dbPath, kept);
  }
  // The path never lacks a database: the copy replaces it in one rename.
  writeFileDurably(dbPath, bytes, ".wiederherstellen-neu");
  return kept;
}

}  // namespace korvane::ui
