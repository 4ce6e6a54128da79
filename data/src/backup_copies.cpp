#include "data/src/backup.h"

#include <QStandardPaths>
#include <QString>
#include <algorithm>
#include <filesystem>

#include "core/src/base/errors.h"
#include "core/src/base/model.h"
#include "data/src/db_encryption.h"
#include "mervask/src/api/store.h"

// Where the copies lie and which is newest: also read when a damaged database
// is opened, before any store exists.
namespace korvane {

namespace fs = std::filesystem;

std::vector<BackupFile> listBackups(const std::string& folder) {
  std::vector<BackupFile> out;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    std::error_code e2;
    std::string name = entry.path().filename().string();
    if (!entry.is_regular_file(e2) || !name.starts_with("korvane-") || !name.ends_with(".db"))
      continue;
    const auto micros = modifiedMicros(entry.path());
    if (!micros) continue;
    out.push_back({entry.path().string(), name, *micros});
  }
  std::sort(out.begin(), out.end(), [](const BackupFile& a, const BackupFile& b) {
    return a.modifiedMicros != b.modifiedMicros ? a.modifiedMicros > b.modifiedMicros
                                                : a.name > b.name;
  });
  return out;
}

std::string AutoBackup::defaultDir() {
  QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (docs.isEmpty()) throw StateError("Der Dokumente-Ordner dieses Geräts ist nicht bestimmbar.");
  return (fs::path(docs.toStdString()) / "Korvane" / "Sicherungen").string();
}

std::string AutoBackup::folderIn(mervask::MervaskDatabase& db) {
  try {
    const auto prefs = mervask::StoreRef("local", mervask::KeyKind::text).record("ui").getSnapshot(db);
    return prefs ? readText(*prefs->valuePtr(), "backupDir") : std::string();
  } catch (const std::exception&) {
    return {};  // unreadable preferences name no folder either
  }
}

std::string AutoBackup::newestCopyOf(mervask::MervaskDatabase& db) {
  std::string folder = folderIn(db);
  if (folder.empty()) {
    try {
      folder = defaultDir();
    } catch (const std::exception&) {
      return {};
    }
  }
  const std::vector<BackupFile> copies = listBackups(folder);
  return copies.empty() ? std::string() : copies.front().path;
}

}  // namespace korvane
