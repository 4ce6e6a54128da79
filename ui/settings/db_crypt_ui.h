#pragma once

// How this device's database is protected, in the middle of the card
// "Datensicherung": print and confirm the recovery code, show it, take over
// another device's key, switch the encryption off or on, delete the plain
// copy of the last conversion. A rewrite of the file closes the repository
// and always ends the program. Also the reminder after the first frame.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <functional>
#include <optional>
#include <string>

#include "data/src/db_location.h"
#include "ui/settings/settings.h"
#include "ui/shell/store_context.h"

namespace korvane::ui {

// The line under the lock icon.
std::string dbCryptStatusText(const DbCryptInfo& info);
// Whether the reminder asks at all: encrypted, unconfirmed, a code at hand.
bool remindsRecovery(const DbCryptInfo& info);

// Asks once, over the window of `context`, to print the unconfirmed recovery
// code; records the confirmed printout. Nothing for an unencrypted database
// or a confirmed printout.
void remindRecoveryPrinted(QQuickItem* context, const std::string& firmName);

class DbCryptModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(
      StoreContext* storeContext READ storeContext WRITE setStoreContext NOTIFY storeContextChanged)
  Q_PROPERTY(SettingsModel* settingsModel READ settingsModel WRITE setSettingsModel NOTIFY
                 settingsModelChanged)
  Q_PROPERTY(bool encrypted READ encrypted NOTIFY changed)
  Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
  Q_PROPERTY(QString warning READ warning NOTIFY changed)
  Q_PROPERTY(bool confirmed READ confirmed NOTIFY changed)
  Q_PROPERTY(QString keyId READ keyId NOTIFY changed)
  Q_PROPERTY(QString recoveryCode READ recoveryCode NOTIFY changed)
  Q_PROPERTY(bool offerSwitchOn READ offerSwitchOn NOTIFY changed)
  Q_PROPERTY(QString plainBackup READ plainBackup NOTIFY changed)
  Q_PROPERTY(QString firmName READ firmName NOTIFY changed)
  // The rewrite waits for its dialog, runs, and leaves its result.
  Q_PROPERTY(bool working READ working NOTIFY workChanged)
  Q_PROPERTY(bool resultShown READ resultShown NOTIFY workChanged)
  Q_PROPERTY(QString resultTitle READ resultTitle NOTIFY workChanged)
  Q_PROPERTY(QString resultText READ resultText NOTIFY workChanged)

 public:
  explicit DbCryptModel(QObject* parent = nullptr) : QObject(parent) {}

  StoreContext* storeContext() const { return context_; }
  void setStoreContext(StoreContext* context);
  SettingsModel* settingsModel() const { return settings_; }
  void setSettingsModel(SettingsModel* settings);

  bool encrypted() const { return info().encrypted; }
  QString statusText() const;
  QString warning() const;
  bool confirmed() const { return info().confirmed; }
  QString keyId() const;
  QString recoveryCode() const;
  bool offerSwitchOn() const;
  QString plainBackup() const;
  QString firmName() const;
  bool working() const { return static_cast<bool>(work_); }
  bool resultShown() const { return resultShown_; }
  QString resultTitle() const { return resultTitle_; }
  QString resultText() const { return resultText_; }

  // "Ausdrucken und bestätigen" confirmed: the key id goes into the mode file.
  Q_INVOKABLE void printed();
  // The other device's code, accepted by the code dialog: the rewrite waits.
  Q_INVOKABLE void takeOverKey(const QString& code);
  // After "Ausschalten": the rewrite waits.
  Q_INVOKABLE void disable();
  // After "Einschalten und beenden": mode "an", then the end.
  Q_INVOKABLE void enable();
  // After "Endgültig löschen".
  Q_INVOKABLE void deletePlainCopy();
  // The work dialog is shown: the waiting rewrite runs.
  Q_INVOKABLE void runWork();
  // "Korvane beenden".
  Q_INVOKABLE void quit();

 signals:
  void storeContextChanged();
  void settingsModelChanged();
  void changed();
  void workChanged();

 private:
  DbCryptInfo info() const;
  // Closes the repository first: the file is rewritten under it.
  std::function<void()> closer() const;
  void wait(std::function<std::string()> work);

  QPointer<StoreContext> context_;
  QPointer<SettingsModel> settings_;
  QMetaObject::Connection watch_;
  std::function<std::string()> work_;
  bool resultShown_ = false;
  QString resultTitle_, resultText_;
};

}  // namespace korvane::ui
