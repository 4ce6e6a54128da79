/*
 * Answers the questions of a save dialog: where it opens, what a folder holds, and which path a
 * typed name stands for. The last used folder is shared process-wide behind a mutex; listing and
 * name resolution keep no state. A caller stores the folder after a save, and the next opening
 * reads it back if it is still a directory.
 */
#include "platform/src/file_dialogs.h"

#include <QCollator>
#include <QDir>
#include <QLocale>
#include <QStandardPaths>
#include <QString>
#include <algorithm>
#include <mutex>
#include <optional>
#include <system_error>

namespace korvane {

namespace fs = std::filesystem;

namespace {

struct LastFolder {
  std::mutex mutex;
  std::optional<fs::path> folder;
};

// The function-local static is built on first use, so no initialisation order matters; both
// callers lock its mutex before touching the folder.
LastFolder& lastFolder() {
  static LastFolder last;
  return last;
}

bool isFolder(const fs::path& p) {
  std::error_code ec;
  return !p.empty() && fs::is_directory(p, ec);
}

// Only the ends are cut: "  Meine Liste " becomes "Meine Liste". Nothing but blanks gives an empty
// string.
std::string trimmed(std::string_view s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string_view::npos) return {};
  return std::string(s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1));
}

}  // namespace

fs::path saveDialogFolder() {
  {
    std::lock_guard lock(lastFolder().mutex);
    // The lock is held over the check and the copy, so another thread cannot replace the path in
    // between.
    if (lastFolder().folder && isFolder(*lastFolder().folder)) return *lastFolder().folder;
  }
  const fs::path documents =
      QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString();
  if (isFolder(documents)) return documents;
  return QDir::homePath().toStdString();
}

void rememberSaveFolder(const fs::path& folder) {
  std::lock_guard lock(lastFolder().mutex);
  lastFolder().folder = folder;
}

std::vector<FolderEntry> folderEntries(const fs::path& folder) {
  std::vector<FolderEntry> out;
  // Errors go into this code instead of being thrown: an unreadable or missing folder gives an
  // empty list, and an error halfway keeps the entries read so far.
  std::error_code ec;
  for (fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
       !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name.empty() || name.front() == '.') continue;
    std::error_code typeError;
    out.push_back({std::move(name), it->is_directory(typeError)});
  }
  QCollator german{QLocale(QLocale::German, QLocale::Germany)};
  german.setCaseSensitivity(Qt::CaseInsensitive);
  // Digits compare as numbers, so "Beleg9" sorts before "Beleg10".
  german.setNumericMode(true);
  std::sort(out.begin(), out.end(), [&](const FolderEntry& a, const FolderEntry& b) {
    if (a.folder != b.folder) return a.folder;
    return german.compare(QString::fromStdString(a.name), QString::fromStdString(b.name)) < 0;
  });
  return out;
}

fs::path saveTarget(const fs::path& folder, std::string_view typed, std::string_view suggested) {
  std::string name = trimmed(typed);
  if (name.empty()) return {};
  fs::path path;
  // "~/a" drops two characters, since appending "/a" would replace the home path. A lone "~" ends
  // up with a trailing slash and so returns below without an extension.
  if (name == "~" || name.starts_with("~/"))
    path = fs::path(QDir::homePath().toStdString()) / name.substr(name.size() > 1 ? 2 : 1);
  else
    path = fs::path(name).is_absolute() ? fs::path(name) : folder / name;
  // Resolved on the text alone: "/home/meier/Dokumente/../RE-1" becomes "/home/meier/RE-1" without
  // touching the disk.
  path = path.lexically_normal();
  if (!path.has_filename()) return path;
  const fs::path wanted = fs::path(std::string(suggested)).extension();
  if (path.extension().empty() && !wanted.empty()) path += wanted;
  return path;
}

}  // namespace korvane
