// Bank connections of this device: section, editor, directory tile, the
// prompts of a running bank access and the fetch from all banks.
#include "ui/finance/bank_connections_ui.h"

#include <QFile>
#include <QQuickWindow>
#include <algorithm>
#include <cstring>

#include "bank/src/bank_fetch.h"
#include "bank/src/connector_io.h"
#include "core/src/base/de_format.h"
#include "core/src/base/errors.h"
#include "core/src/base/text.h"
#include "data/src/store.h"
#include "fints/src/util/serial.h"
#include "ui/common/dialogs.h"
#include "ui/common/qstr.h"
#include "ui/common/screen_hooks.h"
#include "ui/common/store_call.h"
#include "ui/shell/shell.h"

namespace korvane::ui {

// Moves credentials of the single old-style access into a connection of its own, once: as soon as
// a connection exists, nothing is migrated. The credential store is handed to the connector before
// that test, so it is set on every call.
void migrateBankConnections(Store& store, CredentialStore& secrets) {
  connector::setSecrets(&secrets);
  if (!store.ui.bankConnections.empty()) return;
  std::optional<BankConnection> migrated;
  // If migrateLegacy itself throws, migrated is still empty and the handler has nothing to undo.
  // From the push_back on, a failure must be rolled back.
  try {
    migrated = connector::migrateLegacy();
    if (!migrated) return;
    store.ui.bankConnections.push_back(*migrated);
    store.saveUi();
  } catch (const std::exception&) {
    // Not saved: the credentials go back to the old entries for the next start.
    if (!migrated) return;
    // Takes the entry out of memory again, so the list matches what was stored and a later call
    // does not return early.
    std::erase_if(store.ui.bankConnections,
                  [&](const BankConnection& c) { return c.id == migrated->id; });
    // The old entries are written before the new ones are forgotten. If a write throws, forget is
    // skipped and the credentials stay under the new id. The failure is swallowed, so the caller
    // carries on without a migrated connection.
    try {
      const std::string id = migrated->id;
      if (auto login = secrets.read(connector::_k(id, "login")))
        secrets.write(connector::kLegacyLogin, *login);
      if (auto secret = secrets.read(connector::_k(id, "secret")))
        secrets.write(connector::kLegacySecret, *secret);
      connector::forget(id);
    } catch (const std::exception&) {
    }
  }
}

namespace {

// The QPointer turns null when the window is destroyed, so later callers find no window instead of
// a dangling pointer.
QPointer<QQuickWindow>& appWindow() {
  static QPointer<QQuickWindow> window;
  return window;
}

// Cuts one technical prefix at most: "Bad state: X" becomes "X". Other texts pass unchanged.
std::string withoutBadState(std::string text) {
  for (std::string_view prefix : {"Bad state: ", "StateError: "})
    if (text.starts_with(prefix)) return text.substr(prefix.size());
  return text;
}

// Takes an exception_ptr so that it can be called from a catch-all handler; what is thrown outside
// std::exception gets a general text.
std::string failureText(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return withoutBadState(e.what());
  } catch (...) {
    return "Unbekannter Fehler";
  }
}

// An unknown kind is shown by its raw name.
std::string kindLabel(const std::string& kind) {
  if (kind == "fints") return "Bank über FinTS (PIN/TAN)";
  if (kind == "qonto") return "Qonto Business-API";
  return kind;
}

// The page's own property wins over that of its window. The result is null when the page is null,
// or when neither has a context.
StoreContext* contextOf(QQuickItem* page) {
  if (!page) return nullptr;
  if (auto* c = page->property("storeContext").value<StoreContext*>()) return c;
  QQuickWindow* w = page->window();
  return w ? w->property("storeContext").value<StoreContext*>() : nullptr;
}

// A page counts as shown while it is part of a window.
bool shown(const QPointer<QQuickItem>& page) { return page && page->window(); }

// Removes blanks and tabs inside the text too, unlike trimming: "123 456 78" becomes "12345678".
std::string withoutBlanks(std::string_view text) {
  std::string out;
  for (char c : text)
    if (c != ' ' && c != '\t') out += c;
  return out;
}

}  // namespace

void setAppWindow(QQuickWindow* window) { appWindow() = window; }

QQuickItem* appNavigatorContext() { return navigatorContext(appWindow().data()); }

// The writes go through a volatile pointer because the compiler could otherwise drop them as
// having no effect; clear alone would leave the bytes in the buffer. Call it before a new value is
// assigned, as it covers just the current contents.
void wipe(std::string& secret) {
  volatile char* p = secret.data();
  for (std::size_t i = 0; i < secret.size(); ++i) p[i] = 0;
  secret.clear();
}

// ---- PIN ----

PinDialogModel::PinDialogModel(const BankConnection& connection, bool canSave, QObject* parent)
    : DialogModel(parent),
      title_(qstr("PIN für " + connection.label())),
      text_(qstr("Online-Banking-PIN für Anmeldename " + connection.userId + ".")),
      canSave_(canSave),
      savePin_(canSave && connection.savePin) {}

void PinDialogModel::setSavePin(bool on) {
  // Where PINs can't be kept the box stays as the constructor set it, which is off.
  if (!canSave_ || on == savePin_) return;
  savePin_ = on;
  emit savePinChanged();
}

void PinDialogModel::confirm(const QString& pin) {
  // A dialog already closed keeps its first answer, so a second press changes nothing.
  if (done()) return;
  wipe(pin_);
  pin_ = pin.toStdString();
  finish(1);
}

// Hands the PIN out and wipes the model's own copy. Call it once after the dialog has closed: a
// second call after a confirmed dialog would give an empty text, not nullopt. Cancelling gives
// nullopt.
std::optional<std::string> PinDialogModel::takePin() {
  if (result() != 1) return std::nullopt;
  std::optional<std::string> out(pin_);
  wipe(pin_);
  return out;
}

// ---- TAN ----

TanDialogModel::TanDialogModel(const BankConnection& connection, const TanRequest& request,
                               QObject* parent)
    : DialogModel(parent),
      request_(request),
      heading_(qstr(connection.label() + " · " + request.methodName)),
      challenge_(qstr(request.challenge)) {
  // The picture is embedded as a base64 data URL, so the dialog can show it without a file. It is
  // labelled as PNG whatever bytes the request holds.
  if (request.image && !request.image->empty()) {
    const QByteArray bytes(request.image->data(), static_cast<qsizetype>(request.image->size()));
    image_ = "data:image/png;base64," + QString::fromLatin1(bytes.toBase64());
  }
  if (request_.decoupled && request_.approval) {
    // The approval may be reported after the dialog is gone; the guarded pointer then turns the
    // callback into a no-op.
    QPointer<TanDialogModel> self(this);
    request_.approval->whenOpen([self] {
      if (self) self->approve();
    });
  }
}

QString TanDialogModel::title() const {
  return request_.decoupled ? "Freigabe in der Banking-App" : "TAN eingeben";
}

// Judges the field's whole contents, so an empty text is accepted. For a numeric TAN "12a" is
// refused, and only the digits 0 to 9 count, not those of other scripts.
bool TanDialogModel::accepts(const QString& text) const {
  if (text.size() > maxLength()) return false;
  if (!numeric()) return true;
  return std::all_of(text.begin(), text.end(), [](QChar c) { return c >= '0' && c <= '9'; });
}

void TanDialogModel::confirm(const QString& tan) {
  if (done()) return;
  const QString trimmed = tan.trimmed();
  // Confirming an empty or blank field counts as cancelling, so takeTan gives nullopt and no empty
  // TAN is passed on.
  if (trimmed.isEmpty()) {
    finish(0);
    return;
  }
  wipe(tan_);
  tan_ = trimmed.toStdString();
  answered_ = true;
  finish(1);
}

// Closes the dialog as answered but without a TAN. takeTan then returns an empty text, which the
// caller can tell apart from the nullopt of a cancelled dialog.
void TanDialogModel::approve() {
  if (done()) return;
  wipe(tan_);
  answered_ = true;
  finish(1);
}

std::optional<std::string> TanDialogModel::takeTan() {
  // answered_ is set by confirm and approve before they finish, so a dialog closed with result 1
  // in another way still yields no TAN.
  if (!answered_ || result() != 1) return std::nullopt;
  std::optional<std::string> out(tan_);
  wipe(tan_);
  return out;
}

// ---- choice ----

ChoiceDialogModel::ChoiceDialogModel(const std::string& title,
                                     const std::vector<std::string>& options, QObject* parent)
    : DialogModel(parent), title_(qstr(title)) {
  for (const auto& o : options) options_ << qstr(o);
}

void ChoiceDialogModel::pick(int index) {
  // The range is tested against the options shown, so choose passes on an index into the list it
  // was given.
  if (done() || index < 0 || index >= options_.size()) return;
  picked_ = index;
  finish(1);
}

// ---- DialogBankPrompts ----

QQuickItem* DialogBankPrompts::_ctx() const {
  // The page that started the access is preferred while it is still in a window; after leaving it,
  // prompts appear on the app's current page. With neither, the exception ends the prompt with a
  // text for the user.
  if (shown(place_)) return place_.data();
  if (QQuickItem* page = appNavigatorContext()) return page;
  throw StateError(kNotInForeground);
}

QCoro::Task<std::optional<std::string>> DialogBankPrompts::pin(BankConnection& connection) {
  QQuickItem* at = _ctx();
  // Asked once, so the same answer decides whether the box can be ticked and whether its state is
  // written back.
  const bool canSave = connector::canKeepSecrets();
  // The model lives in the coroutine's frame until the dialog has closed; runDialog gets only a
  // plain pointer to it. The connection is a reference, so the caller must keep it alive while
  // waiting.
  auto model = std::make_unique<PinDialogModel>(connection, canSave);
  co_await runDialog(at, "PinDialog.qml", model.get());
  // However it closed, the checkbox decides; where none was offered, the
  // connection keeps its choice for a device with a keyring.
  if (canSave) connection.savePin = model->savePin();
  co_return model->takePin();
}

// The request is taken by value because a coroutine keeps such parameters across its waits, while
// a reference could outlive the caller's object.
QCoro::Task<std::optional<std::string>> DialogBankPrompts::tan(const BankConnection& connection,
                                                               TanRequest request) {
  QQuickItem* at = _ctx();
  auto model = std::make_unique<TanDialogModel>(connection, request);
  co_await runDialog(at, "TanDialog.qml", model.get());
  co_return model->takeTan();
}

QCoro::Task<std::optional<int>> DialogBankPrompts::choose(std::string title,
                                                          std::vector<std::string> options) {
  QQuickItem* at = _ctx();
  auto model = std::make_unique<ChoiceDialogModel>(title, options);
  co_await runDialog(at, "ChoiceDialog.qml", model.get());
  co_return model->picked();
}

// Shows the message on the app's current page and does not wait for the user. A blank text, or a
// page without a store context, drops it.
QCoro::Task<void> DialogBankPrompts::notice(std::string text) {
  if (trimSpace(text).empty()) co_return;
  QQuickItem* page = appNavigatorContext();
  if (StoreContext* c = contextOf(page)) c->toast(qstr("Hinweis der Bank: " + text));
  co_return;
}

QCoro::Task<std::optional<std::string>> OncePinPrompts::pin(BankConnection& connection) {
  // The PIN already typed answers the first request only. A further request goes to the dialog, so
  // the same PIN is not handed out again.
  if (pin_) {
    std::optional<std::string> held = std::move(pin_);
    // An optional that was moved from still counts as filled. Without the reset the next request
    // would get the leftover string.
    pin_.reset();
    co_return held;
  }
  co_return co_await inner_.pin(connection);
}

// ---- the editor ----

BankConnectionEditorModel::BankConnectionEditorModel(StoreContext* context,
                                                     const std::optional<BankConnection>& existing,
                                                     QObject* parent)
    : DialogModel(parent), context_(context), isNew_(!existing) {
  canKeepPin_ = connector::canKeepSecrets();
  Store* s = context ? context->store() : nullptr;
  if (existing) {
    // The dialog works on a copy, so cancelling leaves the stored connection as it was.
    work_ = existing->copy();
    // If the lookup fails, the flags keep their values and the editor opens all the same.
    try {
      if (work_.kind == "qonto") keyStored_ = connector::hasApiKey(work_.id);
      if (work_.kind == "fints") pinStored_ = connector::hasPin(work_.id);
    } catch (const std::exception&) {
    }
  } else if (s) {
    // The product registration is the firm's: a second FinTS connection inherits it.
    for (const BankConnection& c : s->ui.bankConnections)
      if (c.kind == "fints" && !trimSpace(c.productId).empty()) {
        work_.productId = c.productId;
        break;
      }
  }
  // The entry is looked up at the start too, so an existing connection shows its bank before
  // anything is typed.
  directory_ = FintsDirectory::load();
  if (const FintsInstitute* e = directory_.lookup(work_.bankCode)) entry_ = *e;
}

// The flag is shared with a running runTest, which reads it after its waits and then leaves the
// destroyed model alone. The typed credentials are overwritten before their memory is given back.
BankConnectionEditorModel::~BankConnectionEditorModel() {
  *alive_ = false;
  wipe(pin_);
  wipe(login_);
  wipe(secret_);
}

QString BankConnectionEditorModel::title() const {
  return isNew_ ? "Bankverbindung hinzufügen" : "Bankverbindung bearbeiten";
}

// PIN, login and secret are left out on purpose of this map; the form learns through the labels
// whether they are stored.
QVariantMap BankConnectionEditorModel::form() const {
  return {{"name", qstr(work_.name)},           {"kind", qstr(work_.kind)},
          {"bankCode", qstr(work_.bankCode)},   {"url", qstr(work_.url)},
          {"userId", qstr(work_.userId)},       {"customerId", qstr(work_.customerId)},
          {"productId", qstr(work_.productId)}, {"savePin", work_.savePin}};
}

// The order of the tests matters. A directory entry comes first, an incomplete bank code gives no
// line, and only then does the text tell an empty directory from one that lacks this bank.
QString BankConnectionEditorModel::directoryLine() const {
  if (entry_) {
    std::string line = "Bankenliste: " + entry_->label();
    if (!entry_->bic.empty()) line += " (" + entry_->bic + ")";
    return qstr(line + ", Adresse übernommen.");
  }
  if (!bankCodeFrom(work_.bankCode)) return {};
  if (directory_.isEmpty())
    return "Keine Bankenliste importiert: FinTS-Adresse bitte von Hand eintragen oder unter "
           "Einstellungen > Bankverbindungen die Liste der Deutschen Kreditwirtschaft "
           "importieren.";
  return "Diese Bankleitzahl steht nicht mit FinTS-Adresse in der Bankenliste. Adresse bitte bei "
         "der Bank erfragen.";
}

QString BankConnectionEditorModel::pinLabel() const {
  return pinStored_ ? "PIN (gespeichert, leer lassen = behalten)" : "PIN";
}
QString BankConnectionEditorModel::loginLabel() const {
  return keyStored_ ? "Kennung (gespeichert)" : "Kennung (Login)";
}
QString BankConnectionEditorModel::secretLabel() const {
  return keyStored_ ? "Geheimschlüssel (gespeichert)" : "Geheimschlüssel";
}

// The list comes from the last test, the ticks from the chosen IBANs. A chosen IBAN the bank did
// not report stays chosen without a row.
QVariantList BankConnectionEditorModel::accounts() const {
  QVariantList out;
  for (const BankAccountInfo& a : accounts_) {
    const bool ticked =
        std::find(work_.ibans.begin(), work_.ibans.end(), a.iban) != work_.ibans.end();
    out << QVariantMap{{"iban", qstr(a.iban)},
                       {"label", qstr(a.label())},
                       {"balance", a.balance ? qstr("Kontostand " + *a.balance) : QString()},
                       {"ticked", ticked}};
  }
  return out;
}

QString BankConnectionEditorModel::chosenLine() const {
  // Once accounts have been fetched the tick list shows the choice, so this line is needed only
  // before a test.
  if (!accounts_.empty() || work_.ibans.empty()) return {};
  std::string line;
  for (const auto& i : work_.ibans) line += (line.empty() ? "" : ", ") + i;
  return qstr("Gewählte Konten: " + line);
}

void BankConnectionEditorModel::setPlace(QQuickItem* place) {
  if (place_ == place) return;
  place_ = place;
  emit changed();
}

void BankConnectionEditorModel::setText(const QString& field, const QString& text) {
  const std::string t = text.toStdString();
  if (field == "name") {
    work_.name = t;
  } else if (field == "bankCode") {
    const auto code = bankCodeFrom(t);
    // A text that yields no bank code yet is kept trimmed, so a half-typed number stays in the
    // field.
    work_.bankCode = code ? *code : std::string(trimSpace(t));
    const FintsInstitute* e = directory_.lookup(t);
    entry_ = e ? std::optional<FintsInstitute>(*e) : std::nullopt;
    if (e) {
      // Only what the directory filled in itself is replaced.
      if (trimSpace(work_.url).empty() || work_.url == filledUrl_) {
        // Example: the first code fills in address A, and the second replaces A with B. An address
        // typed by hand differs from filledUrl_ and stays. The name below follows the same rule.
        work_.url = e->url;
        filledUrl_ = e->url;
      }
      if (trimSpace(work_.name).empty() || work_.name == filledName_) {
        work_.name = e->name;
        filledName_ = e->name;
      }
    }
  } else if (field == "url") {
    work_.url = t;
  } else if (field == "userId") {
    work_.userId = t;
  } else if (field == "customerId") {
    work_.customerId = t;
  } else if (field == "productId") {
    work_.productId = t;
  } else {
    return;
  }
  emit changed();
}

void BankConnectionEditorModel::setKind(const QString& kind) {
  // The kind can be chosen only while the connection is new, and only from the two known ones.
  if (!isNew_ || (kind != "fints" && kind != "qonto")) return;
  work_.kind = kind.toStdString();
  emit changed();
}

void BankConnectionEditorModel::setSavePin(bool on) {
  // Without a keyring the box is off: ticking it would keep nothing.
  if (work_.savePin == on || (on && !canKeepPin_)) return;
  work_.savePin = on;
  emit changed();
}

// Sends no changed signal, as the form does not show these values. The old value is wiped first
// because an assignment may move to a new buffer and leave the old bytes behind.
void BankConnectionEditorModel::setSecret(const QString& field, const QString& text) {
  std::string* target = field == "pin"      ? &pin_
                        : field == "login"  ? &login_
                        : field == "secret" ? &secret_
                                            : nullptr;
  if (!target) return;
  wipe(*target);
  *target = text.toStdString();
}

// Ticking an IBAN twice adds it once, and the list keeps the order of ticking.
void BankConnectionEditorModel::setIban(const QString& iban, bool on) {
  const std::string i = iban.toStdString();
  auto& list = work_.ibans;
  const auto at = std::find(list.begin(), list.end(), i);
  if (on && at == list.end()) list.push_back(i);
  if (!on && at != list.end()) list.erase(at);
  emit changed();
}

// Runs at a test as well as after saving, so a test already writes to the credential store. A
// login and secret are written only as a pair. With savePin on, an empty PIN field keeps the
// stored PIN; with it off, the stored PIN is deleted.
void BankConnectionEditorModel::storeSecrets() {
  if (work_.kind == "qonto" && !trimSpace(login_).empty() && !trimSpace(secret_).empty()) {
    connector::setApiKey(work_.id, login_, secret_);
    keyStored_ = true;
  }
  if (work_.kind == "fints" && work_.savePin && !pin_.empty()) {
    connector::setPin(work_.id, pin_);
    pinStored_ = true;
  }
  if (work_.kind == "fints" && !work_.savePin) {
    connector::setPin(work_.id, std::nullopt);
    pinStored_ = false;
  }
}

void BankConnectionEditorModel::test() {
  if (busy_) return;
  // The pointer is passed as a parameter, not captured: the lambda object is gone after this
  // statement, while parameters live on in the coroutine's frame.
  [](QPointer<BankConnectionEditorModel> self) -> QCoro::Task<void> {
    co_await self->runTest();
  }(this);
}

QCoro::Task<void> BankConnectionEditorModel::runTest() {
  // Own share of the flag, which stays readable after the model has been destroyed during a wait.
  std::shared_ptr<bool> alive = alive_;
  DialogBankPrompts dialogs(place_);
  busy_ = true;
  error_.clear();
  accounts_.clear();
  emit changed();
  std::unique_ptr<BankConnector> connector;
  std::optional<std::string> failure;
  std::vector<BankAccountInfo> found;
  {
    // A PIN that is not to be saved never reaches the credential store, so it is handed over for
    // the first request. With savePin on, storeSecrets puts it there instead.
    const bool handPin = work_.kind == "fints" && !work_.savePin && !pin_.empty();
    OncePinPrompts prompts(dialogs, handPin ? std::optional<std::string>(pin_) : std::nullopt);
    SavePinKeeper keeper(prompts, work_);
    try {
      // Stored before the connector is opened, so typed credentials are in place by then. Inside
      // the try, a failure to store them shows as the test's error.
      storeSecrets();
      connector = openBankConnector(work_, keeper);
      found = co_await connector->accounts();
    } catch (...) {
      failure = failureText(std::current_exception());
    }
    // Closing waits, and C++ allows no co_await inside a catch handler, so the failure is kept as
    // text and closing comes after it. An error while closing is swallowed and does not replace
    // the first one.
    if (connector) {
      try {
        co_await connector->close();
      } catch (...) {
      }
    }
  }
  // From here on members are written, which needs the model to be still there.
  if (!*alive) co_return;
  accounts_ = std::move(found);
  if (failure)
    error_ = qstr(*failure);
  else if (accounts_.empty())
    error_ = "Verbunden, aber die Bank meldet keine Konten.";
  busy_ = false;
  emit changed();
}

// Texts for what still has to be filled in; empty when the connection can be saved. A missing PIN
// is not listed, because it can be asked for during access. For Qonto a stored key is enough,
// otherwise both parts must be typed.
QStringList BankConnectionEditorModel::missing() const {
  QStringList out;
  if (work_.kind == "fints") {
    const std::string code = withoutBlanks(work_.bankCode);
    if (code.size() != 8 ||
        !std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; }))
      out << "Bankleitzahl (8 Ziffern)";
    if (!isSecureBankUrl(work_.url)) out << "FinTS-Adresse (https://…)";
    if (trimSpace(work_.userId).empty()) out << "Anmeldename";
    if (trimSpace(work_.productId).empty()) out << "Produktregistrierung";
  } else if (work_.kind == "qonto") {
    if (!keyStored_ && (trimSpace(login_).empty() || trimSpace(secret_).empty()))
      out << "Kennung und Geheimschlüssel";
  }
  return out;
}

// With something missing the dialog stays open and a message names it. Otherwise it only closes
// with result 1; editBankConnection does the storing.
void BankConnectionEditorModel::save() {
  const QStringList lacking = missing();
  if (!lacking.isEmpty()) {
    if (context_) context_->toast("Es fehlt: " + lacking.join(", "), true);
    return;
  }
  finish(1);
}

QCoro::Task<void> editBankConnection(QQuickItem* page, StoreContext* context,
                                     std::optional<BankConnection> connection) {
  // Page and context may vanish while the dialog is open, so both are held as guarded pointers and
  // tested again after the wait.
  QPointer<QQuickItem> at(page);
  QPointer<StoreContext> ctx(context);
  if (!ctx || !ctx->store()) co_return;
  auto model = std::make_unique<BankConnectionEditorModel>(ctx, connection);
  if (!shown(at)) co_return;
  const int result = co_await runDialog(at, "BankConnectionDialog.qml", model.get());
  Store* s = ctx ? ctx->store() : nullptr;
  const BankConnection& work = model->connection();
  if (result != 1 || !s) {
    // A test may have stored credentials under the new id, and they would be left without a
    // connection. For an existing connection they must stay.
    if (model->isNew()) {
      try {
        connector::forget(work.id);
      } catch (const std::exception&) {
      }
    }
    co_return;
  }
  try {
    // Comes before the list is touched, so a failure here leaves the connections unchanged and
    // only shows a message.
    model->storeSecrets();
    auto& list = s->ui.bankConnections;
    // Kept so that a failed save can put the list in memory back to what it was; the rethrow then
    // leads to the message below.
    const auto before = list;
    // The id decides between replacing and appending, so the entry may have moved in the meantime.
    auto it = std::find_if(list.begin(), list.end(),
                           [&](const BankConnection& c) { return c.id == work.id; });
    if (it != list.end())
      *it = work;
    else
      list.push_back(work);
    try {
      saveBankConnections(*s);
    } catch (...) {
      list = before;
      throw;
    }
  } catch (const std::exception& e) {
    if (ctx) ctx->toast(qstr(withoutBadState(e.what())), true);
    co_return;
  }
  if (shown(at) && ctx) ctx->toast(qstr("Bankverbindung „" + work.label() + "“ gespeichert"));
}

// ---- the section ----

void BankConnectionsSectionModel::setStoreContext(StoreContext* context) {
  if (context_ == context) return;
  // Without this the former context would go on triggering changed. On the first call watch_ holds
  // no connection and disconnecting does nothing.
  QObject::disconnect(watch_);
  context_ = context;
  if (context_)
    watch_ = connect(context_, &StoreContext::changed, this, &BankConnectionsSectionModel::changed);
  emit storeContextChanged();
  emit changed();
}

void BankConnectionsSectionModel::setPlace(QQuickItem* place) {
  if (place_ == place) return;
  place_ = place;
  emit placeChanged();
}

Store* BankConnectionsSectionModel::store() const { return context_ ? context_->store() : nullptr; }

// The pointer leads into the store's own list and holds only until that list changes, so copy what
// is needed for longer.
const BankConnection* BankConnectionsSectionModel::find(const QString& id) const {
  Store* s = store();
  if (!s) return nullptr;
  for (const BankConnection& c : s->ui.bankConnections)
    if (qstr(c.id) == id) return &c;
  return nullptr;
}

QVariantList BankConnectionsSectionModel::rows() const {
  QVariantList out;
  Store* s = store();
  if (!s) return out;
  for (const BankConnection& c : s->ui.bankConnections) {
    // The subtitle joins the parts that exist with a dot: kind, chosen IBANs, last fetch with its
    // result, last error. A new connection without accounts shows its kind alone.
    std::vector<std::string> parts{kindLabel(c.kind)};
    if (!c.ibans.empty()) {
      std::string ibans;
      for (const auto& i : c.ibans) ibans += (ibans.empty() ? "" : ", ") + i;
      parts.push_back(ibans);
    }
    if (!c.lastFetch.empty()) {
      std::string date;
      try {
        date = dateDe(LocalDateTime::parse(c.lastFetch));
      } catch (const std::exception&) {
        // A time that can't be parsed is shown as stored, so one bad entry does not break the
        // whole list.
        date = c.lastFetch;
      }
      parts.push_back("zuletzt " + date + ": " + c.lastResult);
    }
    if (!c.lastError.empty()) parts.push_back("Fehler: " + c.lastError);
    std::string subtitle;
    for (const auto& p : parts) subtitle += (subtitle.empty() ? "" : " · ") + p;
    out << QVariantMap{
        {"id", qstr(c.id)}, {"title", qstr(c.label())}, {"subtitle", qstr(subtitle)}};
  }
  return out;
}

bool BankConnectionsSectionModel::canFetch() const {
  Store* s = store();
  return s && s->can(Permission::financeWrite);
}

void BankConnectionsSectionModel::fetchNow(const QString& id) {
  if (!canFetch()) return;
  // Everything the coroutine needs is passed by value, for the section may be closed while the
  // bank answers.
  [](QPointer<BankConnectionsSectionModel> self, QPointer<StoreContext> ctx,
     QPointer<QQuickItem> place, std::string id) -> QCoro::Task<void> {
    Store* s = ctx ? ctx->store() : nullptr;
    if (!s) co_return;
    DialogBankPrompts prompts(place);
    try {
      const auto results = co_await fetchBanks(*s, prompts, id);
      // One connection is asked for by its id, so the first result is the one to show. A closed
      // section gets no message.
      if (!self || !ctx || results.empty()) co_return;
      ctx->toast(qstr(results.front().summary()), results.front().fehler.has_value());
      emit self->changed();
    } catch (const std::exception& e) {
      if (self && ctx) ctx->toast(qstr(withoutBadState(e.what())), true);
    }
  }(this, context_, place_, id.toStdString());
}

void BankConnectionsSectionModel::edit(const QString& id) {
  const BankConnection* c = find(id);
  if (!c) return;
  // The task is not awaited; a QCoro task starts running at the call. The connection is passed as
  // a copy, so changes to the list during the dialog do no harm to it.
  editBankConnection(place_, context_, *c);
}

void BankConnectionsSectionModel::add() { editBankConnection(place_, context_, std::nullopt); }

QString BankConnectionsSectionModel::removeQuestion(const QString& id) const {
  const BankConnection* c = find(id);
  if (!c) return {};
  return qstr("„" + c->label() +
              "“ entfernen? Bereits abgerufene Umsätze bleiben erhalten; PIN und Schlüssel "
              "werden aus dem Schlüsselbund gelöscht.");
}

void BankConnectionsSectionModel::remove(const QString& id) {
  Store* s = store();
  // An id that is no longer in the list does nothing, so no credentials are deleted for it.
  if (!s || !find(id)) return;
  try {
    // If this throws, the list has not been touched yet and the connection stays.
    connector::forget(id.toStdString());
    auto& list = s->ui.bankConnections;
    // As in editBankConnection, a failed save restores the list in memory.
    const auto before = list;
    std::erase_if(list, [&](const BankConnection& c) { return qstr(c.id) == id; });
    try {
      saveBankConnections(*s);
    } catch (...) {
      list = before;
      throw;
    }
  } catch (const std::exception& e) {
    if (context_) context_->toast(qstr(withoutBadState(e.what())), true);
  }
  emit changed();
}

// ---- the directory tile ----

FintsDirectoryTileModel::FintsDirectoryTileModel(QObject* parent) : QObject(parent) {
  // An unreadable directory counts as an empty one, so the tile offers the import.
  try {
    directory_ = FintsDirectory::load();
  } catch (const std::exception&) {
  }
}

void FintsDirectoryTileModel::setStoreContext(StoreContext* context) {
  if (context_ == context) return;
  context_ = context;
  emit storeContextChanged();
}

QString FintsDirectoryTileModel::text() const {
  if (directory_.isEmpty())
    return "FinTS-Bankenliste: nicht importiert. Mit der eigenen Produktregistrierung schickt die "
           "Deutsche Kreditwirtschaft die Liste aller Banken mit ihren FinTS-Adressen (CSV). "
           "Einmal importiert, füllt Korvane die Adresse anhand von Bankleitzahl oder IBAN selbst "
           "aus. Die Liste bleibt auf diesem Gerät.";
  std::string text =
      "FinTS-Bankenliste: " + counted(directory_.length(), "Bankleitzahl", "Bankleitzahlen");
  // A date that can't be parsed is left out, and the number of banks is shown all the same.
  try {
    if (!directory_.imported.empty())
      text += ", importiert am " + dateDe(LocalDateTime::parse(directory_.imported));
  } catch (const std::exception&) {
  }
  return qstr(text + ". Bleibt auf diesem Gerät.");
}

QString FintsDirectoryTileModel::importLabel() const {
  return directory_.isEmpty() ? "Bankenliste importieren" : "Neue Liste importieren";
}

void FintsDirectoryTileModel::toast(const std::string& text, bool error) {
  if (context_) context_->toast(qstr(text), error);
}

void FintsDirectoryTileModel::importFile(const QUrl& file) {
  if (file.isEmpty()) return;
  const auto opened = openFile(file);
  if (!opened) {
    reportUnexpected(std::runtime_error("Die Datei ließ sich nicht lesen."));
    return;
  }
  importBytes(opened->bytes);
}

void FintsDirectoryTileModel::importBytes(const std::string& bytes) {
  // Parsed into a separate object, so a file that is refused leaves the present directory in use.
  FintsDirectory parsed;
  try {
    parsed = FintsDirectory::parseCsv(bytes);
  } catch (const FormatError& e) {
    toast(e.what(), true);
    return;
  }
  try {
    FintsDirectory::save(parsed);
  } catch (const std::exception& e) {
    toast(withoutBadState(e.what()), true);
    return;
  }
  // Read back from storage, so the tile and the count in the message reflect what was really
  // saved.
  directory_ = FintsDirectory::load();
  emit changed();
  toast("Bankenliste importiert: " +
            counted(directory_.length(), "Bankleitzahl", "Bankleitzahlen") + " mit FinTS-Adresse",
        false);
}

void FintsDirectoryTileModel::remove() {
  // The stored list goes first; if that fails, the tile keeps showing the directory that is still
  // there.
  try {
    FintsDirectory::clear();
  } catch (const std::exception& e) {
    toast(withoutBadState(e.what()), true);
    return;
  }
  directory_ = FintsDirectory();
  emit changed();
}

// ---- the fetch ----

QCoro::Task<void> fetchAllBanks(QQuickItem* page, StoreContext* context) {
  QPointer<QQuickItem> at(page);
  // A caller without a context may pass null, and it is then looked up from the page or its
  // window.
  QPointer<StoreContext> ctx(context ? context : contextOf(page));
  Store* s = ctx ? ctx->store() : nullptr;
  if (!s) co_return;
  // With no connection the fetch becomes an offer to set one up. It ends there even after a
  // successful setup, and the user starts the fetch anew.
  if (s->ui.bankConnections.empty()) {
    BankQuestionModel question(
        "Keine Bankverbindung",
        "Bitte zuerst eine Bankverbindung einrichten. Alternativ einen Kontoauszug (CAMT.053, "
        "MT940 oder CSV) importieren.",
        "Jetzt einrichten");
    const int answer = co_await runDialog(at, "BankQuestionDialog.qml", &question);
    if (answer == 1 && shown(at)) co_await editBankConnection(at, ctx, std::nullopt);
    co_return;
  }
  ctx->toast("Rufe Umsätze ab …");
  DialogBankPrompts prompts(at);
  try {
    const auto results = co_await fetchBanks(*s, prompts);
    // If the page was left in the meantime the results are not announced.
    if (!shown(at) || !ctx) co_return;
    std::string text;
    bool failed = false;
    // One line per bank. A single failed bank marks the whole message as an error, though the
    // lines of the others are still shown.
    for (const auto& r : results) {
      text += (text.empty() ? "" : "\n") + r.summary();
      failed = failed || r.fehler.has_value();
    }
    ctx->toast(qstr(text), failed);
  } catch (const std::exception& e) {
    if (shown(at) && ctx) ctx->toast(qstr(withoutBadState(e.what())), true);
  }
}

void installBankConnectionScreens() {
  screenHooks().settings.bankConnections = "BankConnectionsSection.qml";
  // Passes no context, so fetchAllBanks finds it from the page. The task is dropped because it
  // runs on by itself.
  screenHooks().fetchAllBanks = [](QQuickItem* page) { fetchAllBanks(page, nullptr); };
}

}  // namespace korvane::ui
