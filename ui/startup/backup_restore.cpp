#include "ui/startup/backup_restore.h"

#include <filesystem>
#include <system_error>

#include "core/src/base/dates.h"
#include "core/src/base/errors.h"
#include "data/src/db_encryption.h"

namespace korvane::ui {

namespace fs = std::filesystem;

namespace {

std::string keptSuffix() { return "vor-wiederherstellung-" + Date::today().toIso(); }

}  // namespace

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
    kept = datedSibling(dbPath, keptSuffix());
    fs::copy_file(dbPath, kept);
  }
  // The path never lacks a database: the copy replaces it in one rename.
  replaceDatabaseFile(dbPath, bytes, ".wiederherstellen-neu");
  return kept;
}

std::string restoreKeepsAs(const std::string& dbPath) {
  const std::string name = siblingName(dbPath, keptSuffix());
  // A second restore of the day adds the moment it ran, not known before.
  return fs::exists(name) ? name + ".…" : name;
}

}  // namespace korvane::ui
