#pragma once

// The screens shown before the main window: setting up the database's
// protection, unlocking it with the recovery code, and the error screen for a
// database or window that cannot be opened. Each holds the operation the
// start-up gives it; success of that operation is the start-up's signal to
// try opening again, a failure stays on the screen as its error text.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "data/src/db_encryption.h"
#include "ui/startup/backup_restore.h"

namespace korvane::ui {

// "03.02.2025, 09:05 Uhr" for a local time given in microseconds since the epoch.
std::string _when(std::int64_t epochMicros);

// Busy flag and error text of a screen whose operations run one at a time.
class StartupScreen : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Created by the start-up")
  Q_PROPERTY(bool busy READ busy NOTIFY stateChanged)
  Q_PROPERTY(QString error READ error NOTIFY stateChanged)

 public:
  explicit StartupScreen(std::function<void()> done, QObject* parent = nullptr)
      : QObject(parent), done_(std::move(done)) {}
  bool busy() const { return busy_; }
  QString error() const { return error_; }

 signals:
  void stateChanged();

 protected:
  // Runs the operation; true and the completion when it succeeded, otherwise
  // its message as the error text.
  bool attempt(const std::function<void()>& operation);

 private:
  std::function<void()> done_;
  bool busy_ = false;
  QString error_;
};

class SetupScreen : public StartupScreen {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Created by the start-up")
  Q_PROPERTY(bool hasData READ hasData CONSTANT)
  Q_PROPERTY(QString intro READ intro CONSTANT)

 public:
  // None sets up the database without encryption.
  using OnSetup = std::function<void(const std::optional<std::string>& recoveryCode)>;
  SetupScreen(OnSetup onSetup, bool hasData, std::function<void()> done, QObject* parent = nullptr);

  bool hasData() const { return hasData_; }
  QString intro() const;

  // A fresh key as its recovery code; nothing is stored until `run` succeeds.
  Q_INVOKABLE QString newRecoveryCode() const;
  Q_INVOKABLE bool run(const QString& recoveryCode);
  Q_INVOKABLE bool runPlain();

 private:
  bool _run(const std::optional<std::string>& recoveryCode);
  OnSetup onSetup_;
  bool hasData_ = false;
};

class UnlockScreen : public StartupScreen {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Created by the start-up")
  Q_PROPERTY(QString problemText READ problemText CONSTANT)
  Q_PROPERTY(QString intro READ intro CONSTANT)
  Q_PROPERTY(bool hasPlainCopy READ hasPlainCopy CONSTANT)
  Q_PROPERTY(QString plainCopyWhen READ plainCopyWhen CONSTANT)

 public:
  using OnUnlock = std::function<void(const std::string& recoveryCode)>;
  using OnRestore = std::function<void()>;
  UnlockScreen(OnUnlock onUnlock, std::string problemText, std::optional<PlainCopy> plainCopy,
               OnRestore onRestore, std::function<void()> done, QObject* parent = nullptr);

  QString problemText() const { return QString::fromStdString(problemText_); }
  QString intro() const;
  bool hasPlainCopy() const { return plainCopy_.has_value(); }
  QString plainCopyWhen() const;

  Q_INVOKABLE bool unlock(const QString& recoveryCode);
  Q_INVOKABLE bool restore();

 private:
  OnUnlock onUnlock_;
  std::string problemText_;
  std::optional<PlainCopy> plainCopy_;
  OnRestore onRestore_;
};

class ErrorScreen : public StartupScreen {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Created by the start-up")
  Q_PROPERTY(QString message READ message CONSTANT)
  Q_PROPERTY(QString advice READ advice CONSTANT)
  Q_PROPERTY(QString details READ details CONSTANT)
  Q_PROPERTY(QString logPath READ logPath CONSTANT)
  Q_PROPERTY(QVariantList backups READ backups CONSTANT)
  Q_PROPERTY(QString title READ title NOTIFY stateChanged)
  Q_PROPERTY(bool canRetry READ canRetry NOTIFY stateChanged)
  Q_PROPERTY(QString carryOnText READ carryOnText NOTIFY stateChanged)
  // False for a database another process holds: it is whole, no backup replaces it.
  Q_PROPERTY(bool offersBackups READ offersBackups NOTIFY stateChanged)

 public:
  using OnRestore = std::function<void(const std::string& backupPath)>;
  // `message` says in German what went wrong, `details` is the technical text
  // (a parser's message, engine warnings) shown only on request.
  ErrorScreen(std::string message, std::string details, std::vector<BackupFile> backups,
              OnRestore onRestore, std::function<void()> done, QObject* parent = nullptr);

  QString message() const { return QString::fromStdString(message_); }
  // What the user can do next, in German.
  QString advice() const;
  QString details() const { return QString::fromStdString(details_); }
  QString logPath() const;
  // Newest first; each a map of "name" and "when".
  QVariantList backups() const;

  Q_INVOKABLE bool restoreBackup(int index);
  // What putting that backup in place gives up that is readable now, with
  // where it stays; empty when nothing. Counted once per backup.
  Q_INVOKABLE QString restoreNote(int index);
  void setRestoreNote(std::function<std::string(const BackupFile&)> note) {
    restoreNote_ = std::move(note);
  }
  // Opening again without changing anything.
  Q_INVOKABLE bool retry();

  // A database the engine mended, or a file it cannot take: the screen
  // names the damage, opening again is no way out, and `carryOn` (when it
  // has a text) goes on without the backup.
  void showDamage(std::string title, std::string advice, std::string carryOnText,
                  std::function<void()> carryOn);
  QString title() const { return QString::fromStdString(title_); }
  bool canRetry() const { return !damage_; }
  QString carryOnText() const { return QString::fromStdString(carryOnText_); }
  Q_INVOKABLE bool carryOn();
  // The database is open in another process: opening again once it ended
  // is the way out.
  void showInUse();
  bool offersBackups() const { return !inUse_; }

 private:
  std::string message_;
  std::string details_;
  std::vector<BackupFile> backups_;
  OnRestore onRestore_;
  bool damage_ = false;
  bool inUse_ = false;
  std::string title_ = "Korvane konnte nicht starten";
  std::string advice_;
  std::string carryOnText_;
  std::function<void()> carryOn_;
  std::function<std::string(const BackupFile&)> restoreNote_;
  std::map<int, QString> restoreNotes_;
};

// What the start-up shows of a damaged database: what the file itself tells
// of the loss (`damage`, damageText of the database), then, with the newest
// backup (the first of `backups`), how many records it holds more than could
// be read (`missing`), and the question: "Die Datenbank war beschädigt: 1
// Zeile ließ sich nicht lesen. Die Datei bricht mitten in einer Zeile ab: Was
// danach stand, fehlt. Lesbar sind noch 23 Datensätze. Gegenüber der
// Sicherung vom … fehlen 27 Datensätze. Aus der Sicherung vom …
// wiederherstellen?"
std::string damagedMessage(const std::string& damage, const std::vector<BackupFile>& backups,
                           std::optional<std::int64_t> missing = std::nullopt);
// What a restore gives up, for its question: " 20 Datensätze, die jetzt
// lesbar sind, fehlen in der Sicherung; sie bleiben nur in „…“ erhalten."
// (`kept` the name of the file the restore sets aside); empty for none.
std::string restoreLossText(std::int64_t lacking, const std::string& kept);
// The same for an empty (0-byte) file.
std::string emptyFileMessage(const std::string& path, const std::vector<BackupFile>& backups);
// The same for a file of another kind: "Die Datei … ist keine Korvane-Datenbank."
std::string foreignFileMessage(const std::string& path, const std::vector<BackupFile>& backups);

}  // namespace korvane::ui
