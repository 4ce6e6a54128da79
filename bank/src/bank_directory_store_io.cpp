/*
 * Keeps one file as plain text, with no look at its content. An absent file and an empty optional
 * mean the same both ways: reading a missing file gives none, and writing none deletes it. Other
 * failures are thrown as StateError with a German message.
 */
#include "bank/src/bank_directory_store_io.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include "core/src/base/errors.h"

namespace korvane {

std::string _directoryFile() {
  const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  return QDir(dir).filePath("fints_banken.json").toStdString();
}

std::optional<std::string> readDirectory() {
  QFile file(QString::fromStdString(_directoryFile()));
  if (!file.exists()) return std::nullopt;
  if (!file.open(QIODevice::ReadOnly))
    throw StateError("Bankenliste nicht lesbar: " + file.errorString().toStdString());
  const QByteArray bytes = file.readAll();
  return bytes.toStdString();
}

void writeDirectory(const std::optional<std::string>& text) {
  const QString path = QString::fromStdString(_directoryFile());
  if (!text) {
    if (QFile::exists(path) && !QFile::remove(path))
      throw StateError("Bankenliste nicht löschbar: " + path.toStdString());
    return;
  }
  // QSaveFile does not create folders, so the path is made first; if that fails, the open below
  // fails and reports it.
  QDir().mkpath(QFileInfo(path).absolutePath());
  // Written beside the file and moved onto it.
  QSaveFile file(path);
  // Only commit replaces the old file; after a short write it stays as it was.
  if (!file.open(QIODevice::WriteOnly) ||
      file.write(text->data(), static_cast<qint64>(text->size())) !=
          static_cast<qint64>(text->size()) ||
      !file.commit())
    throw StateError("Bankenliste nicht speicherbar: " + file.errorString().toStdString());
}

}  // namespace korvane
