#include "data/src/backup.h"

#include <fmt/format.h>
#include <QStandardPaths>
#include <QString>
#include <algorithm>
#include <filesystem>
#include <map>

#include <unistd.h>

#include "core/src/base/errors.h"
#include "core/src/base/regex.h"
#include "data/src/db_encryption.h"
#include "data/src/db_location.h"
#include "data/src/ui_prefs.h"
#include "mervask/src/io/file_system.h"

namespace korvane {

namespace fs = std::filesystem;

std::function<std::string(const std::string&)> AutoBackup::readBack = [](const std::string& path) {
  return readWholeFile(path);
};

std::string AutoBackup::defaultDir() {
  QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (docs.isEmpty()) throw StateError("Der Dokumente-Ordner dieses Geräts ist nicht bestimmbar.");
  return (fs::path(docs.toStdString()) / "Korvane" / "Sicherungen").string();
}

std::optional<std::string> AutoBackup::run(const std::string& folder, bool force,
                                           const std::string& dbPathOrEmpty,
                                           const LocalDateTime& now) {
  const std::string dbPath = dbPathOrEmpty.empty() ? databaseLocation() : dbPathOrEmpty;
  fs::path dir = folder.empty() ? fs::path(defaultDir()) : fs::path(folder);
  // A folder made here is the user's alone, as is every copy (writeFileDurably).
  std::error_code made;
  mervask::createPrivateFolders(dir, made);
  if (made) throw fs::filesystem_error("Sicherungsordner nicht angelegt", dir, made);
  fs::path target = dir / ("korvane-" + _date(now) + ".db");
  if (fs::exists(target)) {
    if (!force) return std::nullopt;
    target = dir / fmt::format("korvane-{}-{:02d}{:02d}{:02d}.db", _date(now), now.hour(),
                               now.minute(), now.second());
  }
  if (!fs::is_regular_file(dbPath)) return std::nullopt;
  std::string bytes = readWholeFile(dbPath);
  // A line the engine is writing right now stays out of the copy.
  auto lastLf = bytes.rfind('\n');
  bytes.resize(lastLf == std::string::npos ? 0 : lastLf + 1);
  if (bytes.empty())
    throw StateError("Die Datenbankdatei enthält keine vollständige Zeile; keine Kopie angelegt.");
  const std::string path = target.string();
  writeFileDurably(path, bytes);
  std::string back;
  try {
    back = readBack(path);
  } catch (const std::exception&) {
  }
  if (back != bytes) {
    std::error_code ec;
    fs::remove(target, ec);
    throw StateError("Die Kopie " + path + " ist unvollständig (" + std::to_string(back.size()) +
                     " von " + std::to_string(bytes.size()) + " Byte) und wurde gelöscht.");
  }
  prune(dir.string(), now);
  return path;
}

std::optional<std::string> AutoBackup::folderProblem(const std::string& folder) {
  const fs::path dir(folder);
  // A relative folder would land wherever the program was started.
  if (!dir.is_absolute()) return "Ordner muss ein vollständiger Pfad sein";
  std::error_code ec;
  const fs::file_status st = fs::status(dir, ec);
  if (!fs::exists(st)) return "Ordner " + folder + " gibt es nicht";
  if (!fs::is_directory(st)) return folder + " ist kein Ordner";
  // Trying is the one answer that holds for rights, read-only media and
  // folders that only look like ones.
  const fs::path probe = dir / (".korvane-probe-" + std::to_string(::getpid()));
  bool written = false;
  try {
    writeFileDurably(probe.string(), "x");
    written = readWholeFile(probe.string()) == "x";
  } catch (const std::exception&) {
  }
  fs::remove(probe, ec);
  if (!written) return "In den Ordner " + folder + " kann Korvane keine Sicherung schreiben";
  return std::nullopt;
}

std::vector<std::string> AutoBackup::prune(const std::string& folder, const LocalDateTime& now) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) {
    std::error_code e2;
    std::string name = e.path().filename().string();
    if (e.is_regular_file(e2) && name.starts_with("korvane-") && name.ends_with(".db"))
      names.push_back(name);
  }
  auto removed = toRemove(std::move(names), now);
  for (const auto& name : removed) fs::remove(fs::path(folder) / name, ec);
  return removed;
}

std::vector<std::string> AutoBackup::toRemove(std::vector<std::string> names,
                                              const LocalDateTime& now) {
  static const Regex dated(R"(^korvane-(\d{4})-(\d{2})-(\d{2}))");
  std::vector<std::pair<std::string, Date>> matching;
  for (auto& n : names) {
    auto m = dated.search(n);
    if (!m) continue;
    auto num = [&](int g) { return std::stoi(std::string(*m->groups[g])); };
    int y = num(1), mo = num(2), d = num(3);
    if (!Date::isValid(y, mo, d)) continue;
    matching.emplace_back(n, Date{y, mo, d});
  }
  std::sort(matching.begin(), matching.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  std::map<std::pair<int, int>, std::string> firstOfMonth;
  for (const auto& [n, d] : matching) firstOfMonth.try_emplace({d.year, d.month}, n);
  // Calendar days, so a change of daylight saving never moves a day across the line.
  const Date cutoff = now.date().addDays(-30);
  std::vector<std::string> out;
  for (const auto& [n, d] : matching)
    if (d < cutoff && firstOfMonth[{d.year, d.month}] != n) out.push_back(n);
  return out;
}

std::optional<std::string> runAutoBackup(UiPrefs& ui, const std::function<void()>& saveUi,
                                         bool force, const std::string& dbPath) {
  if (!ui.backupEnabled && !force) return std::nullopt;
  try {
    auto path = AutoBackup::run(ui.backupDir, force, dbPath);
    if (!path) return std::nullopt;
    ui.backupLast = LocalDateTime::now().toIso();
    ui.backupLastPath = *path;
    ui.backupError.clear();
    saveUi();
    return path;
  } catch (const std::exception& e) {
    ui.backupError = e.what();
    try {
      saveUi();
    } catch (const std::exception&) {
    }
    return std::nullopt;
  }
}

}  // namespace korvane
