#include "data/src/backup.h"

#include <fmt/format.h>
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>

#include <unistd.h>

#include "core/src/base/errors.h"
#include "core/src/base/regex.h"
#include "core/src/base/sha256_stream.h"
#include "data/src/db_encryption.h"
#include "data/src/db_location.h"
#include "data/src/store.h"
#include "data/src/ui_prefs.h"
#include "mervask/src/io/file_system.h"

namespace korvane {

namespace fs = std::filesystem;

std::function<void(const std::string&, const AutoBackup::Chunks&)> AutoBackup::readBack =
    [](const std::string& path, const Chunks& chunk) {
      mervask::defaultFileSystemIo().readChunks(path, chunk);
    };

namespace {

// The length of the file up to and including its last line feed: a line the
// engine is writing right now stays out of the copy. Only the tail is read.
std::uint64_t completeLength(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw StateError("Die Datenbankdatei lässt sich nicht lesen: " + file.string());
  in.seekg(0, std::ios::end);
  std::uint64_t end = static_cast<std::uint64_t>(in.tellg());
  std::vector<char> block(64 * 1024);
  while (end > 0) {
    const std::uint64_t n = std::min<std::uint64_t>(block.size(), end);
    in.seekg(static_cast<std::streamoff>(end - n));
    in.read(block.data(), static_cast<std::streamsize>(n));
    if (!in) throw StateError("Die Datenbankdatei lässt sich nicht lesen: " + file.string());
    for (std::uint64_t i = n; i > 0; --i)
      if (block[i - 1] == '\n') return end - n + i;
    end -= n;
  }
  return 0;
}

struct Copied {
  std::uint64_t size = 0;
  std::string digest;
};

// Reads `length` bytes of the file in blocks, each to `each`, and hashes them.
template <class Each>
Copied readHashed(const std::function<void(const std::string&, const AutoBackup::Chunks&)>& read,
                  const std::string& path, std::uint64_t length, Each&& each) {
  Sha256Stream hash;
  Copied c;
  read(path, [&](std::string_view chunk) {
    const std::string_view part =
        chunk.substr(0, std::min<std::uint64_t>(chunk.size(), length - c.size));
    each(part);
    hash.add(part);
    c.size += part.size();
    return c.size < length;
  });
  c.digest = hash.hex();
  return c;
}

}  // namespace

std::string AutoBackup::_deviceTag(const std::string& device) {
  std::string tag;
  for (char c : device)
    if (std::isalnum(static_cast<unsigned char>(c))) tag += c;
  return tag;
}

std::optional<std::string> AutoBackup::run(const std::string& folder, bool force,
                                           const std::string& dbPathOrEmpty,
                                           const LocalDateTime& now, const std::string& device) {
  const std::string dbPath = dbPathOrEmpty.empty() ? databaseLocation() : dbPathOrEmpty;
  fs::path dir = folder.empty() ? fs::path(defaultDir()) : fs::path(folder);
  // A folder made here is the user's alone, as is every copy (openAppend).
  std::error_code made;
  mervask::createPrivateFolders(dir, made);
  if (made || !fs::is_directory(dir))
    throw StateError("Der Sicherungsordner " + dir.string() + " lässt sich nicht anlegen.");
  const std::string tag = _deviceTag(device);
  const std::string stem = "korvane-" + _date(now) + (tag.empty() ? "" : "-" + tag);
  fs::path target = dir / (stem + ".db");
  if (fs::exists(target)) {
    if (!force) return std::nullopt;
    target =
        dir / fmt::format("{}-{:02d}{:02d}{:02d}.db", stem, now.hour(), now.minute(), now.second());
  }
  if (!fs::is_regular_file(dbPath)) {
    if (force) throw StateError("Keine Datenbankdatei gefunden.");
    return std::nullopt;
  }
  const std::uint64_t length = completeLength(dbPath);
  if (length == 0)
    throw StateError("Die Datenbankdatei enthält keine vollständige Zeile; keine Kopie angelegt.");
  const std::string path = target.string();
  auto& io = mervask::defaultFileSystemIo();
  const std::string tmp = path + ".tmp";
  Copied written;
  try {
    io.remove(tmp, false);
    auto sink = io.openAppend(tmp);
    written = readHashed([&io](const std::string& p, const Chunks& c) { io.readChunks(p, c); },
                         dbPath, length, [&](std::string_view part) { sink->write(part); });
    sink->sync();
    sink->close();
    io.rename(tmp, path);
    io.syncFolder(dir.string());
  } catch (const std::exception&) {
    std::error_code ec;
    fs::remove(tmp, ec);
    throw StateError("Die Sicherung " + path + " ließ sich nicht schreiben.");
  }
  Copied back;
  try {
    back = readHashed(readBack, path, length + 1, [](std::string_view) {});
  } catch (const std::exception&) {
  }
  if (back.size != written.size || back.digest != written.digest) {
    std::error_code ec;
    fs::remove(target, ec);
    if (back.size != written.size)
      throw StateError("Die Kopie " + path + " ist unvollständig (" + std::to_string(back.size) +
                       " von " + std::to_string(written.size) + " Byte) und wurde gelöscht.");
    throw StateError("Die Kopie " + path + " weicht vom Original ab und wurde gelöscht.");
  }
  prune(dir.string(), now, device);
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

std::vector<std::string> AutoBackup::prune(const std::string& folder, const LocalDateTime& now,
                                           const std::string& device) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) {
    std::error_code e2;
    std::string name = e.path().filename().string();
    if (e.is_regular_file(e2) && name.starts_with("korvane-") && name.ends_with(".db"))
      names.push_back(name);
  }
  auto removed = toRemove(std::move(names), now, device);
  for (const auto& name : removed) fs::remove(fs::path(folder) / name, ec);
  return removed;
}

std::vector<std::string> AutoBackup::toRemove(std::vector<std::string> names,
                                              const LocalDateTime& now, const std::string& device) {
  // Only this device's names: "korvane-" date ["-" device] ["-" time] ".db".
  const std::string tag = _deviceTag(device);
  const Regex dated(R"(^korvane-(\d{4})-(\d{2})-(\d{2}))" + (tag.empty() ? "" : "-" + tag) +
                    R"((-\d{6})?\.db$)");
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

std::optional<std::string> recordBackup(UiPrefs& ui, const std::function<void()>& saveUi,
                                        const std::function<std::optional<std::string>()>& copy) {
  std::optional<std::string> path;
  try {
    path = copy();
  } catch (const std::exception& e) {
    ui.backupError = e.what();
    try {
      saveUi();
    } catch (const std::exception&) {
    }
    return std::nullopt;
  }
  if (!path) return std::nullopt;
  ui.backupLast = LocalDateTime::now().toIso();
  ui.backupLastPath = *path;
  ui.backupError.clear();
  // The copy is made: preferences that cannot all be stored (a token
  // without a keyring) do not turn it into a failed backup.
  try {
    saveUi();
  } catch (const std::exception&) {
  }
  return path;
}

std::optional<std::string> runAutoBackup(UiPrefs& ui, const std::function<void()>& saveUi,
                                         bool force, const std::string& dbPath,
                                         const std::string& device) {
  if (!ui.backupEnabled && !force) return std::nullopt;
  return recordBackup(ui, saveUi, [&] {
    return AutoBackup::run(ui.backupDir, force, dbPath, LocalDateTime::now(), device);
  });
}

std::optional<std::string> runAutoBackup(Store& store, bool force, const std::string& dbPath) {
  return runAutoBackup(
      store.ui, [&store] { store.saveUi(); }, force, dbPath,
      store.session ? store.session->deviceId : std::string());
}

}  // namespace korvane
