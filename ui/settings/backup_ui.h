#pragma once

// The automatic backup at the top of the card "Datensicherung": on or off,
// the folder, "Jetzt sichern", the last backup and its failure, where the
// error log lies and how a backup is restored.

#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <optional>
#include <string>

#include "ui/shell/store_context.h"

namespace korvane::ui {

// The backup of the context's repository: the copy is made on a worker
// (block by block, it needs no repository); its outcome goes into the
// preferences afterwards, while the same repository is still open. None
// when nothing was written (see runAutoBackup).
QCoro::Task<std::optional<std::string>> backupInBackground(QPointer<StoreContext> context,
                                                           bool force);

// "Letzte Sicherung: 07.03.2026 14:05 – <path>"; empty when the time does not read.
std::string lastBackupLine(const std::string& isoTime, const std::string& path);

class AutoBackupModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(
      StoreContext* storeContext READ storeContext WRITE setStoreContext NOTIFY storeContextChanged)
  Q_PROPERTY(bool enabled READ enabled NOTIFY changed)
  // "Ordner: …", the default folder with " (Standard)".
  Q_PROPERTY(QString folderLine READ folderLine NOTIFY changed)
  Q_PROPERTY(bool ownFolder READ ownFolder NOTIFY changed)
  Q_PROPERTY(bool busy READ busy NOTIFY changed)
  Q_PROPERTY(QString lastLine READ lastLine NOTIFY changed)
  Q_PROPERTY(QString errorLine READ errorLine NOTIFY changed)
  Q_PROPERTY(QString logLine READ logLine NOTIFY changed)
  // How a backup is put back by hand, with this device's data folder.
  Q_PROPERTY(QString restoreHint READ restoreHint CONSTANT)

 public:
  explicit AutoBackupModel(QObject* parent = nullptr);
  ~AutoBackupModel() override;

  StoreContext* storeContext() const { return context_; }
  void setStoreContext(StoreContext* context);
  bool enabled() const;
  QString folderLine() const;
  bool ownFolder() const;
  bool busy() const { return busy_; }
  QString lastLine() const;
  QString errorLine() const;
  QString logLine() const;
  QString restoreHint() const;

  Q_INVOKABLE void setEnabled(bool on);
  // The folder the dialog gave; nothing for an empty one.
  Q_INVOKABLE void chooseFolder(const QUrl& folder);
  Q_INVOKABLE void useDefaultFolder();
  Q_INVOKABLE void backupNow();
  QCoro::Task<void> backupNowTask();

 signals:
  void storeContextChanged();
  void changed();

 private:
  void savePrefs();
  QPointer<StoreContext> context_;
  QMetaObject::Connection watch_;
  std::string defaultDir_;
  bool busy_ = false;
};

}  // namespace korvane::ui
