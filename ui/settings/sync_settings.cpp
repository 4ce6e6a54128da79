/*
 * Turns the open store and its session into the lines, flags and rows shown for synchronisation,
 * and runs the server actions started there. The readers ask the store afresh on each call, and
 * changed() tells the page to read them again. Connecting, syncing, loading users, confirming a
 * code and changing the address go through busyWith, which lets one action run at a time. Saving a
 * user sets the same busy flag itself, because its outcome goes to the editor as a signal. Each
 * task guards the model with a QPointer and checks it after a wait before touching a member.
 */
#include "ui/settings/sync_settings.h"

#include <fmt/format.h>
#include <QClipboard>
#include <QGuiApplication>
#include <QUrl>
#include <QUrlQuery>

#include "core/src/base/de_format.h"
#include "core/src/sync/roles.h"
#include "data/src/store.h"
#include "data/src/sync_http_io.h"
#include "ui/common/store_call.h"
#include "ui/settings/e2e_ui.h"
#include "ui/settings/service_common.h"

namespace korvane::ui {

// Collects the parts that apply and joins them at the end, so a missing part leaves no stray
// separator and no parts at all give an empty text. With sent = {250, 1200} and no other part the
// result is "Upload läuft: 250 von 1200 gesendet".
std::string syncStatusLine(const std::optional<LocalDateTime>& lastSync, std::int64_t pending,
                           const std::optional<std::string>& error,
                           std::optional<std::pair<std::size_t, std::size_t>> sent) {
  std::vector<std::string> parts;
  if (lastSync) {
    // Date and clock time both come from the converted value, so a sync near midnight shows the
    // local day along with the local hour.
    const LocalDateTime t = lastSync->toLocal();
    parts.push_back(
        fmt::format("Letzter Abgleich {} {:02d}:{:02d}", dateDe(t.date()), t.hour(), t.minute()));
  }
  if (pending > 0)
    parts.push_back(counted(pending, "Änderung wartet", "Änderungen warten") + " auf Upload");
  if (sent)
    parts.push_back("Upload läuft: " + std::to_string(sent->first) + " von " +
                    std::to_string(sent->second) + " gesendet");
  if (error) parts.push_back("Fehler: " + *error);
  std::string out;
  for (const auto& p : parts) out += (out.empty() ? "" : " · ") + p;
  return out;
}

// Built from kRoles and permissions(), so the text follows those tables. Roles are parted by ". "
// and the last one gets its full stop on return.
std::string rolesLine() {
  std::string out = "Rollen: ";
  bool firstRole = true;
  for (const auto& role : kRoles) {
    out += (firstRole ? "" : ". ") + std::string(role.label) + ": ";
    firstRole = false;
    bool first = true;
    for (Permission p : permissions(role.value)) {
      out += (first ? "" : ", ") + std::string(label(p));
      first = false;
    }
  }
  return out + ".";
}

std::string otpSecret(const std::string& uri) {
  // FullyDecoded turns percent escapes back into characters: a query with secret=AB%3D%3D gives
  // "AB==".
  return QUrlQuery(QUrl(qstr(uri))).queryItemValue("secret", QUrl::FullyDecoded).toStdString();
}

void SyncSettingsModel::setStoreContext(StoreContext* context) {
  if (context_ == context) return;
  // Only the connection to the former context is cut. Without this its notices would still be
  // passed on as changed() after the switch.
  if (watch_) disconnect(watch_);
  context_ = context;
  if (context_)
    watch_ = connect(context_, &StoreContext::changed, this, &SyncSettingsModel::changed);
  emit storeContextChanged();
  emit changed();
}

// Null both without a context and with a context that has no open store. The QPointer turns null
// when the context is destroyed, so callers need only test the result.
Store* SyncSettingsModel::store() const { return context_ ? context_->store() : nullptr; }

// Means that a session is held, not that the server can be reached.
bool SyncSettingsModel::connected() const {
  Store* s = store();
  return s && s->session.has_value();
}

void SyncSettingsModel::setAddress(const QString& v) {
  address_ = v.trimmed();
  emit inputChanged();
}
void SyncSettingsModel::setEmail(const QString& v) {
  email_ = v.trimmed();
  emit inputChanged();
}
void SyncSettingsModel::setPassword(const QString& v) {
  // Not trimmed, unlike the other inputs, because spaces can belong to a password.
  password_ = v;
  emit inputChanged();
}
void SyncSettingsModel::setCode(const QString& v) {
  code_ = v.trimmed();
  emit inputChanged();
}

// Judges the address of the running session, not the one being typed into the input field.
QString SyncSettingsModel::warningLine() const {
  Store* s = store();
  if (!s || !s->session) return {};
  return syncUrlProblem(s->session->serverUrl)
             ? "Achtung: unverschlüsselte Verbindung über das Internet. Bitte eine HTTPS-Adresse "
               "verwenden."
             : QString();
}

QString SyncSettingsModel::connectedLine() const {
  Store* s = store();
  if (!s || !s->session) return {};
  const SyncUser& u = s->session->user;
  // A user without a name is shown by the email address.
  return qstr("Verbunden mit " + s->session->serverUrl + " als " +
              (u.name.empty() ? u.email : u.name) + " (" + std::string(label(u.role)) + ")");
}

QString SyncSettingsModel::statusLine() const {
  Store* s = store();
  if (!s || !s->session) return {};
  std::int64_t pending = 0;
  // A count that fails leaves pending at 0. The line then goes without that part, and the
  // exception does not escape from a property read.
  try {
    pending = s->pendingChanges();
  } catch (const std::exception&) {
  }
  std::optional<std::pair<std::size_t, std::size_t>> sent;
  if (s->syncSent) sent.emplace(s->syncSent->sent, s->syncSent->of);
  return qstr(syncStatusLine(s->session->lastSync, pending, s->syncError, sent));
}

QString SyncSettingsModel::serverAddress() const {
  Store* s = store();
  return s && s->session ? qstr(s->session->serverUrl) : QString();
}

// Two flags count here: busy_ covers the actions of this model, while syncing belongs to the store
// and can be set by a sync that did not start here.
bool SyncSettingsModel::canSync() const {
  Store* s = store();
  return s && !busy_ && !s->syncing;
}

bool SyncSettingsModel::recurringAuto() const {
  Store* s = store();
  // A choice never made counts as on, and so does a missing store.
  return !s || s->ui.recurringAuto.value_or(true);
}

bool SyncSettingsModel::showTotp() const {
  Store* s = store();
  return s && s->session && !s->session->user.totp;
}

bool SyncSettingsModel::canManageUsers() const {
  Store* s = store();
  return s && s->session && s->can(Permission::usersManage);
}

const std::vector<SyncUser>& SyncSettingsModel::userList() const {
  // The shared empty list lets the method return a reference before any users are loaded. The
  // reference into users_ holds only until the list is replaced or reset, so it must not be kept
  // across a wait.
  static const std::vector<SyncUser> none;
  return users_ ? *users_ : none;
}

// Rows keep the order of userList(), because editorFor and saveUser take the row number as an
// index into that list.
QVariantList SyncSettingsModel::users() const {
  QVariantList rows;
  for (const SyncUser& u : userList()) {
    std::string subtitle(label(u.role));
    if (u.totp) subtitle += " · Zwei-Faktor";
    if (!u.active) subtitle += " · gesperrt";
    rows << QVariantMap{{"title", qstr(u.name + " · " + u.email)},
                        {"subtitle", qstr(subtitle)},
                        {"active", u.active}};
  }
  return rows;
}

QString SyncSettingsModel::rolesText() const { return qstr(rolesLine()); }

QStringList SyncSettingsModel::roleLabels() const {
  QStringList out;
  for (const auto& r : kRoles) out << qstr(r.label);
  return out;
}

// Makes a client from the session's present address and token at each call, so one made earlier is
// not reused after a change of either. Throws StateError without a session, never returning null
// on that path; callers therefore need a catch or have to run inside busyWith. A factory set on
// the store takes the place of the HTTP one.
std::unique_ptr<SyncApi> SyncSettingsModel::api() const {
  Store* s = store();
  if (!s || !s->session) throw StateError("Nicht verbunden.");
  SyncApiFactory factory = s->apiFactory ? s->apiFactory : httpSyncApiFactory();
  return factory(s->session->serverUrl, s->session->token);
}

// Runs one action between two changed() notices. While another is running, the new action is
// dropped unrun and the result is false. The model may be destroyed during the wait, so busy_ is
// reset only if self still points to it.
QCoro::Task<bool> SyncSettingsModel::busyWith(ServerAction action) {
  if (busy_) co_return false;
  QPointer<SyncSettingsModel> self(this);
  busy_ = true;
  emit changed();
  const bool ok = co_await runShown(context_, this, std::move(action));
  if (!self) co_return false;
  busy_ = false;
  emit changed();
  co_return ok;
}

// QCoro tasks start at once and run on when the returned task is dropped, so the call returns at
// the first real wait while the work continues.
void SyncSettingsModel::connectDevice() { connectTask(); }

QCoro::Task<void> SyncSettingsModel::connectTask() {
  QPointer<SyncSettingsModel> self(this);
  // The inputs are copied before the first wait, so typing in the fields meanwhile does not alter
  // the attempt under way.
  const std::string address = address_.toStdString(), email = email_.toStdString(),
                    password = password_.toStdString();
  // An empty field is passed on as no code at all, which differs from a code that is empty.
  const std::optional<std::string> code =
      code_.isEmpty() ? std::nullopt : std::optional(code_.toStdString());
  // A coroutine lambda reads its captures from the lambda object, which must therefore live until
  // the action has ended. Moving it into busyWith hands that duty on.
  ServerAction action = [self, address, email, password, code]() -> QCoro::Task<void> {
    Store* s = self ? self->store() : nullptr;
    if (!s) co_return;
    co_await s->connect(address, email, password, code);
    // The model, its context and the session are tested again, since each can have gone during the
    // wait.
    if (!self || !self->context_ || !s->session) co_return;
    self->context_->toast(qstr("Verbunden als " + std::string(label(s->session->user.role))));
  };
  co_await busyWith(std::move(action));
}

void SyncSettingsModel::syncNow() { syncTask(); }

void SyncSettingsModel::compareWithServer() { syncTask(true); }

bool SyncSettingsModel::gapOffered() const {
  Store* s = store();
  return s && s->syncGapOffered;
}

// Both the ordinary sync and the full comparison return notes, so they share the reporting: no
// notes give the short confirmation, several are joined by line breaks into a single toast.
QCoro::Task<void> SyncSettingsModel::syncTask(bool full) {
  QPointer<SyncSettingsModel> self(this);
  ServerAction action = [self, full]() -> QCoro::Task<void> {
    Store* s = self ? self->store() : nullptr;
    if (!s) co_return;
    std::vector<std::string> notes;
    if (full)
      notes = co_await s->compareWithServer();
    else
      notes = co_await s->sync();
    if (!self || !self->context_) co_return;
    if (notes.empty()) {
      self->context_->toast("Abgeglichen");
    } else {
      std::string all;
      for (const auto& n : notes) all += (all.empty() ? "" : "\n") + n;
      self->context_->toast(qstr(all), true);
    }
  };
  co_await busyWith(std::move(action));
}

void SyncSettingsModel::setRecurringAuto(bool on) {
  Store* s = store();
  if (!s) return;
  // The value has to be in the store before saveUi(), which takes no argument and is handed
  // nothing else to write.
  s->ui.recurringAuto = on;
  storeCall(context_, [&] { s->saveUi(); });
  emit changed();
}

void SyncSettingsModel::loadUsers() { loadUsersTask(); }

// The list is replaced as a whole once the answer is there, so a refused request leaves the rows
// loaded earlier in place.
QCoro::Task<void> SyncSettingsModel::loadUsersTask() {
  QPointer<SyncSettingsModel> self(this);
  ServerAction action = [self]() -> QCoro::Task<void> {
    if (!self) co_return;
    auto client = self->api();
    std::vector<SyncUser> list = co_await client->users();
    if (!self) co_return;
    self->users_ = std::move(list);
    emit self->changed();
  };
  co_await busyWith(std::move(action));
}

QVariantMap SyncSettingsModel::editorFor(int index) const {
  const auto& list = userList();
  // An index outside the list, such as -1 or one left over after the list was reset, gives the
  // blank form.
  if (index < 0 || index >= static_cast<int>(list.size()))
    return {{"title", "Benutzer anlegen"},
            {"name", ""},
            {"email", ""},
            {"role", static_cast<int>(Role::staff)},
            {"active", true},
            {"passwordLabel", "Kennwort (mind. 10 Zeichen)"}};
  const SyncUser& u = list[static_cast<std::size_t>(index)];
  return {{"title", qstr("Benutzer " + u.email)},
          {"name", qstr(u.name)},
          {"email", qstr(u.email)},
          {"role", static_cast<int>(u.role)},
          {"active", u.active},
          {"passwordLabel", "Neues Kennwort (leer = unverändert)"}};
}

void SyncSettingsModel::saveUser(int index, const QString& name, const QString& email, int role,
                                 const QString& password, bool active) {
  SyncUserEdit edit;
  const auto& list = userList();
  // The id is set only for a row that exists; otherwise the edit goes out without one, as for a
  // new user.
  if (index >= 0 && index < static_cast<int>(list.size()))
    edit.id = list[static_cast<std::size_t>(index)].id;
  edit.name = name.toStdString();
  edit.email = email.trimmed().toStdString();
  // The number is a position in kRoles, the order in which roleLabels() lists the names. A number
  // outside it falls back to staff.
  edit.role = role >= 0 && role < static_cast<int>(kRoles.size())
                  ? kRoles[static_cast<std::size_t>(role)].value
                  : Role::staff;
  edit.active = active;
  // An empty field leaves the password unset, which is what the editor's label for an existing
  // user promises.
  if (!password.isEmpty()) edit.password = password.toStdString();
  saveUserTask(index, std::move(edit));
}

// A refusal keeps the editor open with its entries and the server's message.
QCoro::Task<void> SyncSettingsModel::saveUserTask(int, SyncUserEdit edit) {
  // Does not use busyWith, whose refusals become toasts; here the message has to reach the open
  // editor.
  if (busy_) co_return;
  QPointer<SyncSettingsModel> self(this);
  busy_ = true;
  emit changed();
  // The outcome is held back until busy_ is cleared and announced, so a listener to userSaved or
  // editorFailed finds the model free again.
  std::optional<std::string> refused;
  try {
    auto client = api();
    co_await client->saveUser(edit);
    if (!self) co_return;
    // Read again from the server, so the rows show what it holds now and a new user appears with
    // its id.
    std::vector<SyncUser> list = co_await client->users();
    if (!self) co_return;
    users_ = std::move(list);
  } catch (const SyncException& e) {
    refused = e.what();
  } catch (const StateError& e) {
    refused = e.what();
  } catch (const std::exception& e) {
    // The details go to the error report, and the editor gets only a general sentence.
    reportUnexpected(e);
    refused = "Speichern fehlgeschlagen.";
  }
  if (!self) co_return;
  busy_ = false;
  emit changed();
  if (refused)
    emit editorFailed(qstr(*refused));
  else
    emit userSaved();
}

void SyncSettingsModel::startTotp() { startTotpTask(); }

QCoro::Task<void> SyncSettingsModel::startTotpTask() {
  QPointer<SyncSettingsModel> self(this);
  std::string uri;
  try {
    auto client = api();
    uri = co_await client->totpSetup();
  } catch (const SyncException& e) {
    // self must be tested first: context_ is a member and cannot be read once the model is gone.
    if (self && context_) context_->toast(qstr(e.what()), true);
    co_return;
  } catch (const StateError& e) {
    if (self && context_) context_->toast(qstr(e.what()), true);
    co_return;
  }
  if (!self || uri.empty()) co_return;
  // Set only after the server answered with an address, so a refused setup leaves both values as
  // they were.
  totpUri_ = qstr(uri);
  totpSecret_ = qstr(otpSecret(uri));
  // Comes before totpReady, so bindings to the address and the secret are up to date when a
  // listener reacts to that signal.
  emit totpChanged();
  emit totpReady();
}

void SyncSettingsModel::confirmTotp(const QString& code) {
  confirmTotpTask(code.trimmed().toStdString());
}

QCoro::Task<void> SyncSettingsModel::confirmTotpTask(std::string code) {
  QPointer<SyncSettingsModel> self(this);
  ServerAction action = [self, code]() -> QCoro::Task<void> {
    if (!self) co_return;
    auto client = self->api();
    co_await client->totpConfirm(code);
    Store* s = self ? self->store() : nullptr;
    if (!s) co_return;
    // showTotp() reads the user held in the session, so that user is refreshed before success is
    // announced.
    co_await s->refreshUser();
    if (!self || !self->context_) co_return;
    self->context_->toast(
        "Zwei-Faktor-Anmeldung aktiv. Beim nächsten Anmelden wird der Code abgefragt.");
  };
  co_await busyWith(std::move(action));
}

void SyncSettingsModel::copyTotpUri() const {
  if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(totpUri_);
}

void SyncSettingsModel::changeAddress(const QString& address) {
  changeAddressTask(address.trimmed().toStdString());
}

QCoro::Task<void> SyncSettingsModel::changeAddressTask(std::string address) {
  QPointer<SyncSettingsModel> self(this);
  ServerAction action = [self, address]() -> QCoro::Task<void> {
    Store* s = self ? self->store() : nullptr;
    if (!s) co_return;
    co_await s->changeServerUrl(address);
    if (!self || !self->context_ || !s->session) co_return;
    // Shows the address as the session now holds it, which need not be the typed text letter for
    // letter.
    self->context_->toast(qstr("Adresse geändert: " + s->session->serverUrl));
  };
  co_await busyWith(std::move(action));
}

void SyncSettingsModel::disconnectDevice() {
  Store* s = store();
  if (!s) return;
  // The question said that changes not yet uploaded are lost for the server.
  storeCall(context_, [&] { s->disconnect(true); });
  // The list came from the server just left. Without the reset the page would go on showing its
  // users as loaded.
  users_.reset();
  emit changed();
}

}  // namespace korvane::ui
