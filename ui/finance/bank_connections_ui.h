#pragma once

// The bank connections of this device: the settings section with its
// connection editor and bank directory tile, the PIN, TAN and choice dialogs
// a running bank access asks through, and the fetch from all banks.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "bank/src/bank_directory.h"
#include "bank/src/connector.h"
#include "data/src/credential_store.h"
#include "ui/projects/measurement_ui.h"
#include "ui/shell/store_context.h"

class QQuickWindow;

namespace korvane {
class Store;
}

namespace korvane::ui {

// The connectors keep their secrets in the application's store; API
// credentials of earlier versions become a connection while none is stored.
// Failures are ignored: the user can still set the connection up by hand.
void migrateBankConnections(Store& store, CredentialStore& secrets);

// The main window, whose current page shows prompts that have no page of
// their own (the local API's fetch, a page closed while its fetch runs).
void setAppWindow(QQuickWindow* window);
// The current page of the main window; null while none is shown.
QQuickItem* appNavigatorContext();

inline constexpr const char* kNotInForeground =
    "Korvane ist nicht im Vordergrund; PIN/TAN kann nicht abgefragt werden.";

// Wipes a secret's bytes before the buffer goes.
void wipe(std::string& secret);

// ---- the prompts ----

class PinDialogModel : public DialogModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the bank prompts")
  Q_PROPERTY(QString title READ title CONSTANT)
  Q_PROPERTY(QString text READ text CONSTANT)
  Q_PROPERTY(bool savePin READ savePin WRITE setSavePin NOTIFY savePinChanged)
  // False where the device has no keyring: the box is not offered.
  Q_PROPERTY(bool canSave READ canSave CONSTANT)

 public:
  PinDialogModel(const BankConnection& connection, bool canSave, QObject* parent = nullptr);
  bool canSave() const { return canSave_; }
  ~PinDialogModel() override { wipe(pin_); }
  QString title() const { return title_; }
  QString text() const { return text_; }
  bool savePin() const { return savePin_; }
  void setSavePin(bool on);
  // "Anmelden" and Enter: the field's text, untrimmed.
  Q_INVOKABLE void confirm(const QString& pin);
  // The typed PIN, taken out of the model (none after "Abbrechen").
  std::optional<std::string> takePin();

 signals:
  void savePinChanged();

 private:
  QString title_;
  QString text_;
  bool canSave_ = true;
  bool savePin_ = false;
  std::string pin_;
};

class TanDialogModel : public DialogModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the bank prompts")
  Q_PROPERTY(QString title READ title CONSTANT)
  Q_PROPERTY(QString heading READ heading CONSTANT)
  Q_PROPERTY(QString challenge READ challenge CONSTANT)
  // A data address of the challenge's picture; empty without one.
  Q_PROPERTY(QString image READ image CONSTANT)
  Q_PROPERTY(bool decoupled READ decoupled CONSTANT)
  Q_PROPERTY(bool manualConfirm READ manualConfirm CONSTANT)
  // 32767 (the field's own limit) when the method names none.
  Q_PROPERTY(int maxLength READ maxLength CONSTANT)
  Q_PROPERTY(bool numeric READ numeric CONSTANT)

 public:
  TanDialogModel(const BankConnection& connection, const TanRequest& request,
                 QObject* parent = nullptr);
  ~TanDialogModel() override { wipe(tan_); }
  QString title() const;
  QString heading() const { return heading_; }
  QString challenge() const { return challenge_; }
  QString image() const { return image_; }
  bool decoupled() const { return request_.decoupled; }
  bool manualConfirm() const { return !request_.decoupled || request_.canConfirm; }
  int maxLength() const { return request_.maxLength.value_or(32767); }
  bool numeric() const { return !request_.alphanumeric; }
  // Whether the field takes this text (digits only when numeric, at most maxLength).
  Q_INVOKABLE bool accepts(const QString& text) const;
  // "Bestätigen" and Enter: the trimmed TAN, none when empty.
  Q_INVOKABLE void confirm(const QString& tan);
  // "Freigegeben", or the bank saw the approval: the empty text.
  Q_INVOKABLE void approve();
  std::optional<std::string> takeTan();

 private:
  TanRequest request_;
  QString heading_;
  QString challenge_;
  QString image_;
  std::string tan_;
  bool answered_ = false;
};

class ChoiceDialogModel : public DialogModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the bank prompts")
  Q_PROPERTY(QString title READ title CONSTANT)
  Q_PROPERTY(QStringList options READ options CONSTANT)

 public:
  ChoiceDialogModel(const std::string& title, const std::vector<std::string>& options,
                    QObject* parent = nullptr);
  QString title() const { return title_; }
  QStringList options() const { return options_; }
  Q_INVOKABLE void pick(int index);
  std::optional<int> picked() const { return picked_; }

 private:
  QString title_;
  QStringList options_;
  std::optional<int> picked_;
};

// The prompts as dialogs over the page that started the bank access, else
// over the main window's current page.
class DialogBankPrompts : public BankPrompts {
 public:
  explicit DialogBankPrompts(QQuickItem* place = nullptr) : place_(place) {}
  // Where the dialogs show; a StateError when there is no screen.
  QQuickItem* _ctx() const;

  QCoro::Task<std::optional<std::string>> pin(BankConnection& connection) override;
  QCoro::Task<std::optional<std::string>> tan(const BankConnection& connection,
                                              TanRequest request) override;
  QCoro::Task<std::optional<int>> choose(std::string title,
                                         std::vector<std::string> options) override;
  QCoro::Task<void> notice(std::string text) override;

 private:
  QPointer<QQuickItem> place_;
};

// Answers the first PIN request from the PIN typed in the editor.
class OncePinPrompts : public BankPrompts {
 public:
  OncePinPrompts(BankPrompts& inner, std::optional<std::string> pin)
      : inner_(inner), pin_(std::move(pin)) {}
  ~OncePinPrompts() override {
    if (pin_) wipe(*pin_);
  }
  QCoro::Task<std::optional<std::string>> pin(BankConnection& connection) override;
  QCoro::Task<std::optional<std::string>> tan(const BankConnection& connection,
                                              TanRequest request) override {
    return inner_.tan(connection, std::move(request));
  }
  QCoro::Task<std::optional<int>> choose(std::string title,
                                         std::vector<std::string> options) override {
    return inner_.choose(std::move(title), std::move(options));
  }
  QCoro::Task<void> notice(std::string text) override { return inner_.notice(std::move(text)); }

 private:
  BankPrompts& inner_;
  std::optional<std::string> pin_;
};

// ---- the connection editor ----

class BankConnectionEditorModel : public DialogModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by editBankConnection")
  Q_PROPERTY(QString title READ title CONSTANT)
  Q_PROPERTY(bool isNew READ isNew CONSTANT)
  // name, kind, bankCode, url, userId, customerId, productId, savePin.
  Q_PROPERTY(QVariantMap form READ form NOTIFY changed)
  Q_PROPERTY(QString directoryLine READ directoryLine NOTIFY changed)
  Q_PROPERTY(QString pinLabel READ pinLabel NOTIFY changed)
  // Whether this device has a keyring to keep the PIN in.
  Q_PROPERTY(bool canKeepPin READ canKeepPin CONSTANT)
  Q_PROPERTY(QString loginLabel READ loginLabel NOTIFY changed)
  Q_PROPERTY(QString secretLabel READ secretLabel NOTIFY changed)
  Q_PROPERTY(QVariantList accounts READ accounts NOTIFY changed)
  Q_PROPERTY(QString chosenLine READ chosenLine NOTIFY changed)
  Q_PROPERTY(bool busy READ busy NOTIFY changed)
  Q_PROPERTY(QString error READ error NOTIFY changed)
  // Set when the dialog is shown (the place of the test's prompts).
  Q_PROPERTY(QQuickItem* place READ place WRITE setPlace NOTIFY changed)

 public:
  // `existing` none: a new connection, which inherits the firm's product registration.
  BankConnectionEditorModel(StoreContext* context, const std::optional<BankConnection>& existing,
                            QObject* parent = nullptr);
  ~BankConnectionEditorModel() override;

  QString title() const;
  bool isNew() const { return isNew_; }
  QVariantMap form() const;
  QString directoryLine() const;
  QString pinLabel() const;
  bool canKeepPin() const { return canKeepPin_; }
  QString loginLabel() const;
  QString secretLabel() const;
  QVariantList accounts() const;
  QString chosenLine() const;
  bool busy() const { return busy_; }
  QString error() const { return error_; }
  QQuickItem* place() const { return place_; }
  void setPlace(QQuickItem* place);
  const BankConnection& connection() const { return work_; }
  BankConnection& _connection() { return work_; }
  bool pinStored() const { return pinStored_; }
  bool keyStored() const { return keyStored_; }

  // "name", "bankCode", "url", "userId", "customerId", "productId".
  Q_INVOKABLE void setText(const QString& field, const QString& text);
  Q_INVOKABLE void setKind(const QString& kind);
  Q_INVOKABLE void setSavePin(bool on);
  // "pin", "login", "secret": held here only, never shown again.
  Q_INVOKABLE void setSecret(const QString& field, const QString& text);
  Q_INVOKABLE void setIban(const QString& iban, bool on);
  // "Verbindung testen und Konten laden".
  Q_INVOKABLE void test();
  // What "Speichern" still misses; empty when it may save.
  QStringList missing() const;
  // "Speichern": the "Es fehlt: " toast, or the dialog ends with 1.
  Q_INVOKABLE void save();
  // Writes the typed secrets to the credential store.
  void storeSecrets();

  QCoro::Task<void> runTest();

 signals:
  void changed();

 private:
  QPointer<StoreContext> context_;
  bool isNew_ = true;
  BankConnection work_;
  std::string pin_, login_, secret_;
  bool pinStored_ = false;
  bool canKeepPin_ = false;
  bool keyStored_ = false;
  std::vector<BankAccountInfo> accounts_;
  bool busy_ = false;
  QString error_;
  FintsDirectory directory_;
  std::string filledUrl_, filledName_;
  std::optional<FintsInstitute> entry_;
  QPointer<QQuickItem> place_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Shows the editor over `page`; completes when it closed and, after
// "Speichern", the list was saved.
QCoro::Task<void> editBankConnection(QQuickItem* page, StoreContext* context,
                                     std::optional<BankConnection> connection);

// ---- the settings section and the directory tile ----

class BankConnectionsSectionModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(
      StoreContext* storeContext READ storeContext WRITE setStoreContext NOTIFY storeContextChanged)
  // {id, title, subtitle} per connection, in list order.
  Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
  Q_PROPERTY(bool canFetch READ canFetch NOTIFY changed)
  Q_PROPERTY(QQuickItem* place READ place WRITE setPlace NOTIFY placeChanged)

 public:
  explicit BankConnectionsSectionModel(QObject* parent = nullptr) : QObject(parent) {}
  StoreContext* storeContext() const { return context_; }
  void setStoreContext(StoreContext* context);
  QVariantList rows() const;
  bool canFetch() const;
  QQuickItem* place() const { return place_; }
  void setPlace(QQuickItem* place);

  Q_INVOKABLE void fetchNow(const QString& id);
  Q_INVOKABLE void edit(const QString& id);
  Q_INVOKABLE void add();
  // The question of "Entfernen": its text for the confirmation dialog.
  Q_INVOKABLE QString removeQuestion(const QString& id) const;
  // After the confirmation: the entries in the store go, the transactions stay.
  Q_INVOKABLE void remove(const QString& id);

 signals:
  void storeContextChanged();
  void changed();
  void placeChanged();

 private:
  Store* store() const;
  const BankConnection* find(const QString& id) const;
  QPointer<StoreContext> context_;
  QMetaObject::Connection watch_;
  QPointer<QQuickItem> place_;
};

class FintsDirectoryTileModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(
      StoreContext* storeContext READ storeContext WRITE setStoreContext NOTIFY storeContextChanged)
  Q_PROPERTY(QString text READ text NOTIFY changed)
  Q_PROPERTY(QString importLabel READ importLabel NOTIFY changed)
  Q_PROPERTY(bool canRemove READ canRemove NOTIFY changed)

 public:
  explicit FintsDirectoryTileModel(QObject* parent = nullptr);
  StoreContext* storeContext() const { return context_; }
  void setStoreContext(StoreContext* context);
  QString text() const;
  QString importLabel() const;
  bool canRemove() const { return !directory_.isEmpty(); }
  // The picked file; an empty address means none was picked.
  Q_INVOKABLE void importFile(const QUrl& file);
  // The bytes of a list (the file read by importFile).
  void importBytes(const std::string& bytes);
  Q_INVOKABLE void remove();

 signals:
  void storeContextChanged();
  void changed();

 private:
  void toast(const std::string& text, bool error);
  QPointer<StoreContext> context_;
  FintsDirectory directory_;
};

// ---- the fetch ----

// "Umsätze abrufen" of the bank page: every connection of this device.
QCoro::Task<void> fetchAllBanks(QQuickItem* page, StoreContext* context);

// The dialog without a bank connection: "Abbrechen" or "Jetzt einrichten".
class BankQuestionModel : public DialogModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the bank fetch")
  Q_PROPERTY(QString title READ title CONSTANT)
  Q_PROPERTY(QString text READ text CONSTANT)
  Q_PROPERTY(QString ok READ ok CONSTANT)

 public:
  BankQuestionModel(QString title, QString text, QString ok, QObject* parent = nullptr)
      : DialogModel(parent), title_(std::move(title)), text_(std::move(text)), ok_(std::move(ok)) {}
  QString title() const { return title_; }
  QString text() const { return text_; }
  QString ok() const { return ok_; }

 private:
  QString title_, text_, ok_;
};

// The section's place in the settings and the bank page's fetch.
void installBankConnectionScreens();

}  // namespace korvane::ui
