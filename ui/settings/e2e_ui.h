#pragma once

// The end-to-end encryption of the sync, inside the sync settings: set up on
// an empty server, the firm key as a printable code, handing it to a new
// device sealed for that device's key after a telephone comparison of
// safety numbers, and fetching that hand-over or typing the firm key on the
// new device. The cryptography and the protocol are the repository's.

#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <optional>
#include <string>

#include "core/src/sync/sealed.h"
#include "ui/common/asker.h"
#include "ui/shell/store_context.h"

namespace korvane::ui {

inline constexpr const char* kFirmKeyPurpose =
    "Wofür: Schaltet ein Gerät für den Ende-zu-Ende-verschlüsselten Abgleich frei, wenn kein "
    "freigeschaltetes Gerät mehr da ist. Ohne diesen Schlüssel und ohne freigeschaltetes Gerät "
    "sind die Daten auf dem Server nicht mehr lesbar.";

// A server action of a section. Callers name it before awaiting it: GCC 12
// destroys the captures of a lambda temporary inside a co_await twice.
using ServerAction = std::function<QCoro::Task<void>()>;

// Runs a server action of a section: a refusal of the server, the repository
// or a text is shown as an error toast with its message while the section
// (`shown`) is still there; anything else goes to the error log. True when
// the action ended normally.
QCoro::Task<bool> runShown(QPointer<StoreContext> context, QPointer<QObject> shown,
                           ServerAction action);

class E2eModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(
      StoreContext* storeContext READ storeContext WRITE setStoreContext NOTIFY storeContextChanged)
  // "unlocked", "locked", "setup" or "hidden".
  Q_PROPERTY(QString state READ state NOTIFY changed)
  Q_PROPERTY(bool busy READ busy NOTIFY changed)
  Q_PROPERTY(bool identityLoaded READ identityLoaded NOTIFY changed)
  Q_PROPERTY(QString ownSafetyNumber READ ownSafetyNumber NOTIFY changed)
  Q_PROPERTY(QString instructions READ instructions NOTIFY changed)
  Q_PROPERTY(bool canShare READ canShare NOTIFY changed)
  Q_PROPERTY(bool canShowFirmKey READ canShowFirmKey NOTIFY changed)
  Q_PROPERTY(QString firmName READ firmName NOTIFY changed)
  Q_PROPERTY(QString firmKeyPurpose READ firmKeyPurpose CONSTANT)
  // The hand-over dialog: the other device's key text, parsed at every change.
  Q_PROPERTY(bool shareReady READ shareReady NOTIFY shareChanged)
  Q_PROPERTY(QString shareSafetyNumber READ shareSafetyNumber NOTIFY shareChanged)
  Q_PROPERTY(QString shareError READ shareError NOTIFY shareChanged)

 public:
  explicit E2eModel(QObject* parent = nullptr);
  ~E2eModel() override;

  StoreContext* storeContext() const { return context_; }
  void setStoreContext(StoreContext* context);
  QString state() const;
  bool busy() const { return busy_; }
  bool identityLoaded() const { return identity_.has_value(); }
  QString ownSafetyNumber() const;
  QString instructions() const;
  bool canShare() const;
  bool canShowFirmKey() const;
  QString firmName() const;
  QString firmKeyPurpose() const { return kFirmKeyPurpose; }
  bool shareReady() const { return shareKey_.has_value(); }
  QString shareSafetyNumber() const { return shareSafety_; }
  QString shareError() const { return shareError_; }
  const Question& question() const { return asker_.current(); }

  // The firm key as a recovery code, for "Firmenschlüssel anzeigen"; empty
  // without the right or the key.
  Q_INVOKABLE QString firmRecoveryCode() const;
  // After "Einrichten" in the question.
  Q_INVOKABLE void setUp();
  Q_INVOKABLE void copyOwnKey();
  Q_INVOKABLE void fetchShare();
  Q_INVOKABLE void unlockWithCode(const QString& code);
  Q_INVOKABLE void setShareText(const QString& text);
  Q_INVOKABLE void share();
  Q_INVOKABLE void answer(int id, bool confirmed);
  QCoro::Task<void> setUpTask();
  QCoro::Task<void> fetchShareTask();
  QCoro::Task<void> unlockTask(std::string code);
  QCoro::Task<void> shareTask();

 signals:
  void storeContextChanged();
  void changed();
  void shareChanged();
  void ask(int id, const QString& kind, const QVariantMap& content);

 private:
  void load();
  // Busy for the action's length; the refusals as toasts.
  QCoro::Task<void> busyWith(ServerAction action);

  QPointer<StoreContext> context_;
  QMetaObject::Connection watch_;
  std::optional<SealedIdentity> identity_;
  std::string ownSafety_;
  bool busy_ = false;
  std::optional<SealedPublicKey> shareKey_;
  QString shareSafety_, shareError_;
  Asker asker_;
};

}  // namespace korvane::ui
