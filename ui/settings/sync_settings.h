#pragma once

// "Synchronisation und Benutzer": connecting this device to the firm's own
// sync server, the connection's status, a sync on demand, the device's
// choice of creating recurring invoices, the second factor, the server's
// users and roles, a new address of the same server, and disconnecting.

#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/src/sync/sync.h"
#include "ui/settings/e2e_ui.h"
#include "ui/shell/store_context.h"

namespace korvane {
class Store;
}

namespace korvane::ui {

// The status line: last sync, waiting changes, the push under way (sent of
// all), last error, joined by " · ".
std::string syncStatusLine(const std::optional<LocalDateTime>& lastSync, std::int64_t pending,
                           const std::optional<std::string>& error,
                           std::optional<std::pair<std::size_t, std::size_t>> sent = {});
// "Rollen: Inhaber: Belege ansehen, …. Buchhaltung: …."
std::string rolesLine();
// The query parameter "secret" of an otpauth address; empty when missing.
std::string otpSecret(const std::string& uri);

class SyncSettingsModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(
      StoreContext* storeContext READ storeContext WRITE setStoreContext NOTIFY storeContextChanged)
  Q_PROPERTY(bool connected READ connected NOTIFY changed)
  Q_PROPERTY(QString address READ address WRITE setAddress NOTIFY inputChanged)
  Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY inputChanged)
  Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY inputChanged)
  Q_PROPERTY(QString code READ code WRITE setCode NOTIFY inputChanged)
  Q_PROPERTY(bool busy READ busy NOTIFY changed)
  Q_PROPERTY(QString warningLine READ warningLine NOTIFY changed)
  Q_PROPERTY(QString connectedLine READ connectedLine NOTIFY changed)
  Q_PROPERTY(QString statusLine READ statusLine NOTIFY changed)
  Q_PROPERTY(QString serverAddress READ serverAddress NOTIFY changed)
  Q_PROPERTY(bool canSync READ canSync NOTIFY changed)
  // The server left changes out and could not give them: a full comparison is offered.
  Q_PROPERTY(bool gapOffered READ gapOffered NOTIFY changed)
  Q_PROPERTY(bool recurringAuto READ recurringAuto NOTIFY changed)
  Q_PROPERTY(bool showTotp READ showTotp NOTIFY changed)
  Q_PROPERTY(bool canManageUsers READ canManageUsers NOTIFY changed)
  // {title, subtitle, active}; none until "Benutzer verwalten" loaded them.
  Q_PROPERTY(bool usersLoaded READ usersLoaded NOTIFY changed)
  Q_PROPERTY(QVariantList users READ users NOTIFY changed)
  Q_PROPERTY(QString rolesLine READ rolesText CONSTANT)
  Q_PROPERTY(QStringList roleLabels READ roleLabels CONSTANT)
  // The second-factor dialog, while one is set up.
  Q_PROPERTY(QString totpSecret READ totpSecret NOTIFY totpChanged)
  Q_PROPERTY(QString totpUri READ totpUri NOTIFY totpChanged)

 public:
  explicit SyncSettingsModel(QObject* parent = nullptr) : QObject(parent) {}

  StoreContext* storeContext() const { return context_; }
  void setStoreContext(StoreContext* context);
  bool connected() const;
  QString address() const { return address_; }
  void setAddress(const QString& v);
  QString email() const { return email_; }
  void setEmail(const QString& v);
  QString password() const { return password_; }
  void setPassword(const QString& v);
  QString code() const { return code_; }
  void setCode(const QString& v);
  bool busy() const { return busy_; }
  QString warningLine() const;
  QString connectedLine() const;
  QString statusLine() const;
  QString serverAddress() const;
  bool canSync() const;
  bool gapOffered() const;
  bool recurringAuto() const;
  bool showTotp() const;
  bool canManageUsers() const;
  bool usersLoaded() const { return users_.has_value(); }
  QVariantList users() const;
  QString rolesText() const;
  QStringList roleLabels() const;
  QString totpSecret() const { return totpSecret_; }
  QString totpUri() const { return totpUri_; }
  const std::vector<SyncUser>& userList() const;

  Q_INVOKABLE void connectDevice();
  Q_INVOKABLE void syncNow();
  Q_INVOKABLE void compareWithServer();
  Q_INVOKABLE void setRecurringAuto(bool on);
  Q_INVOKABLE void loadUsers();
  // The user editor of a row (-1: a new user): {title, name, email, role, active, passwordLabel}.
  Q_INVOKABLE QVariantMap editorFor(int index) const;
  // "Speichern" of the editor; `saved()` closes it, a refusal keeps it open
  // with its entries and `editorFailed(message)`.
  Q_INVOKABLE void saveUser(int index, const QString& name, const QString& email, int role,
                            const QString& password, bool active);
  Q_INVOKABLE void startTotp();
  Q_INVOKABLE void confirmTotp(const QString& code);
  Q_INVOKABLE void copyTotpUri() const;
  Q_INVOKABLE void changeAddress(const QString& address);
  // After "Verbindung trennen?" was confirmed.
  Q_INVOKABLE void disconnectDevice();

  QCoro::Task<void> connectTask();
  QCoro::Task<void> syncTask(bool full = false);
  QCoro::Task<void> loadUsersTask();
  QCoro::Task<void> saveUserTask(int index, SyncUserEdit edit);
  QCoro::Task<void> startTotpTask();
  QCoro::Task<void> confirmTotpTask(std::string code);
  QCoro::Task<void> changeAddressTask(std::string address);

 signals:
  void storeContextChanged();
  void changed();
  void inputChanged();
  void totpChanged();
  void totpReady();
  void userSaved();
  void editorFailed(const QString& message);

 private:
  Store* store() const;
  std::unique_ptr<SyncApi> api() const;
  // Busy for the action's length; refusals as error toasts (or to `failed`).
  QCoro::Task<bool> busyWith(ServerAction action);

  QPointer<StoreContext> context_;
  QMetaObject::Connection watch_;
  QString address_ = "https://", email_, password_, code_;
  bool busy_ = false;
  std::optional<std::vector<SyncUser>> users_;
  QString totpSecret_, totpUri_;
};

}  // namespace korvane::ui
