#pragma once

// The sealed exchange with the tax consultant: his public key in the card
// "Steuerberater (DATEV)" and this device's own key handed out; sealing any
// file for a pasted key, checking and opening a sealed file, and
// `saveForConsultant`, which the exports use.

#include <QtQml/qqmlregistration.h>
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/src/model/company_settings.h"
#include "core/src/sync/sealed.h"
#include "ui/common/asker.h"
#include "ui/settings/settings.h"
#include "ui/shell/store_context.h"

namespace korvane {
class CredentialStore;
}

namespace korvane::ui {

inline constexpr std::string_view kSealedSuffix = ".korvane-versiegelt";

// What saveForConsultant offers to save: the bytes sealed for the stored
// consultant's key under fileName + ".korvane-versiegelt" (`recipient` his
// key's name, "den Steuerberater" when it has none), or the plain file when
// no key is stored.
struct ConsultantFile {
  std::string fileName{};
  std::string bytes{};
  std::optional<std::string> recipient{};
};
// Throws StateError "Schlüssel des Steuerberaters ist ungültig: <reason>
// Datei nicht gespeichert." for a stored key that does not parse (the file
// never goes out plain in its place), and "Verschlüsseln fehlgeschlagen:
// <reason>" when sealing fails.
ConsultantFile forConsultant(const CompanySettings& company, CredentialStore& secrets,
                             const std::string& fileName, std::string bytes);

// Offers an export for the tax consultant in the save dialog over `page`
// (an item whose `storeContext` holds the repository): sealed for his key
// from the stored company settings when one is stored, plain otherwise. The
// toast "Verschlüsselt für …" follows only a save that happened; a refusal
// is an error toast and nothing is offered. `saved`, when given, learns
// whether a file was written (false for a refusal or a cancelled dialog).
void saveForConsultant(QQuickItem* page, const std::string& fileName, const std::string& bytes,
                       std::function<void(bool saved)> saved = {});

// Hears the end of one consultant save and says whether a file was written.
class ConsultantSaveListener : public QObject {
  Q_OBJECT
 public:
  ConsultantSaveListener(std::function<void(bool saved)> fn, QObject* saver)
      : QObject(saver), fn_(std::move(fn)) {}
 public slots:
  void finish();

 private:
  std::function<void(bool saved)> fn_;
};

// The name a decrypted file is offered under: the base name of the one inside
// the sealed file (outside input), made safe; "entschluesselt" when nothing is left.
std::string openedFileName(std::string_view inner);
// "vom hinterlegten Steuerberater „…“" and the other two ways a sender is named.
std::string senderText(const SealedFile& file, const SealedPublicKey& own,
                       const CompanySettings& settings);
// The text of "Datei geprüft".
std::string checkedText(const SealedFile& file, const std::string& sender,
                        const std::string& safetyNumber);

class SealedKeysModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(
      StoreContext* storeContext READ storeContext WRITE setStoreContext NOTIFY storeContextChanged)
  Q_PROPERTY(SettingsModel* settingsModel READ settingsModel WRITE setSettingsModel NOTIFY
                 settingsModelChanged)
  Q_PROPERTY(QString consultantKey READ consultantKey NOTIFY changed)
  Q_PROPERTY(QString keyError READ keyError NOTIFY changed)
  Q_PROPERTY(QString keyInfo READ keyInfo NOTIFY changed)
  Q_PROPERTY(bool identityLoaded READ identityLoaded NOTIFY changed)
  Q_PROPERTY(QString ownLine READ ownLine NOTIFY changed)

 public:
  explicit SealedKeysModel(QObject* parent = nullptr) : QObject(parent) {}

  StoreContext* storeContext() const { return context_; }
  void setStoreContext(StoreContext* context);
  SettingsModel* settingsModel() const { return settings_; }
  void setSettingsModel(SettingsModel* settings);
  QString consultantKey() const;
  QString keyError() const;
  QString keyInfo() const;
  bool identityLoaded() const { return identity_.has_value(); }
  QString ownLine() const;
  const Question& question() const { return asker_.current(); }
  const std::optional<SealedIdentity>& identity() const { return identity_; }

  // Every change of the key field: its trimmed text into the page's copy.
  Q_INVOKABLE void setConsultantKey(const QString& text);
  Q_INVOKABLE void copyOwnKey();
  // "Datei versiegeln", step by step (`sealAnyFile`): the recipient's key
  // from the dialog (false with an error toast when it does not parse), then
  // the chosen file, sealed and offered to save.
  Q_INVOKABLE bool takeRecipient(const QString& text);
  Q_INVOKABLE void sealFile(const QUrl& file);
  // "Versiegelte Datei öffnen" (`openSealedFile`): the chosen file checked,
  // the question "Datei geprüft", then the content offered to save.
  Q_INVOKABLE void openSealedFile(const QUrl& file);
  Q_INVOKABLE void answer(int id, bool confirmed);

 signals:
  void storeContextChanged();
  void settingsModelChanged();
  void changed();
  void ask(int id, const QString& kind, const QVariantMap& content);
  void saveFile(const QString& fileName, const QByteArray& bytes);

 private:
  void loadMe();
  CompanySettings settings() const;
  void refusal(const std::string& message);

  QPointer<StoreContext> context_;
  QPointer<SettingsModel> settings_;
  std::optional<SealedIdentity> identity_;
  std::string ownSafety_;
  std::string loadError_;  // why the own identity did not load
  std::optional<SealedPublicKey> recipient_;
  Asker asker_;
};

}  // namespace korvane::ui
