/*
 * Drives the section for the encrypted sync: it derives what the section shows from the store,
 * loads this device's identity and runs the server actions as coroutines. Each task wraps its work
 * in a ServerAction and sends it through busyWith(), which admits one at a time, and on through
 * runShown(), which turns expected refusals into toasts. Fetching a share also raises a question
 * through asker_ and the ask() signal; answer() passes the reply to the callback stored under its
 * id. The section or the context can go during a wait, so the actions hold QPointers and check
 * them again before they use them.
 */
#include "ui/settings/e2e_ui.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTimer>
#include <coroutine>
#include <memory>

#include "core/src/sync/sync.h"
#include "data/src/sealed_keys.h"
#include "data/src/store.h"
#include "ui/common/store_call.h"
#include "ui/settings/service_common.h"

namespace korvane::ui {

namespace {

// A yes or no that a coroutine waits for: given by the dialog, or no once
// the question is dropped unanswered (its section went). The waiter resumes
// from the event loop, never inside the call that answers.
struct Answer {
  // Empty as long as the question is open.
  std::optional<bool> value;
  std::coroutine_handle<> waiter;

  void give(bool yes) {
    // The first answer counts; later ones are ignored.
    if (value) return;
    value = yes;
    // Exchanging the handle for an empty one makes sure that the coroutine is resumed at most
    // once, since resuming it again would be undefined. When nobody waits yet, only the value is
    // stored and await_ready() later skips the suspension.
    if (auto h = std::exchange(waiter, {})) QTimer::singleShot(0, [h] { h.resume(); });
  }
};

struct AnswerAwaiter {
  std::shared_ptr<Answer> answer;
  bool await_ready() const noexcept { return answer->value.has_value(); }
  void await_suspend(std::coroutine_handle<> h) noexcept { answer->waiter = h; }
  bool await_resume() const noexcept { return answer->value.value_or(false); }
};

// Gives no when it goes unanswered.
struct Giver {
  std::shared_ptr<Answer> answer;
  ~Giver() { answer->give(false); }
};

void copyToClipboard(const std::string& text) {
  if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(qstr(text));
}

}  // namespace

QCoro::Task<bool> runShown(QPointer<StoreContext> context, QPointer<QObject> shown,
                           ServerAction action) {
  std::optional<std::string> refusal;
  try {
    // The action is a by-value parameter and so lives in this coroutine's frame until the end.
    // That matters because a lambda coroutine reads its captures from the closure object, which
    // must outlast each suspension.
    co_await action();
    co_return true;
  } catch (const SyncException& e) {
    refusal = e.what();
  } catch (const StateError& e) {
    refusal = e.what();
  } catch (const FormatError& e) {
    refusal = e.what();
  } catch (const std::exception& e) {
    // Only logged: refusal stays empty, so no toast follows, but the caller still gets false.
    reportUnexpected(e);
  }
  if (refusal && context && shown) context->toast(qstr(*refusal), true);
  co_return false;
}

E2eModel::E2eModel(QObject* parent) : QObject(parent) {}

E2eModel::~E2eModel() = default;

void E2eModel::setStoreContext(StoreContext* context) {
  if (context_ == context) return;
  if (watch_) disconnect(watch_);
  context_ = context;
  if (context_) watch_ = connect(context_, &StoreContext::changed, this, &E2eModel::changed);
  // Loaded before the signals go out, so that whoever reads the properties in response already
  // finds the identity.
  load();
  emit storeContextChanged();
  emit changed();
}

// `_load`: the identity and its safety number, once; a failure leaves them empty.
void E2eModel::load() {
  Store* s = context_ ? context_->store() : nullptr;
  // An identity once loaded is kept, even when the context changes later.
  if (!s || identity_) return;
  try {
    SealedIdentity me = ownIdentity(serviceSecrets(), s->company().name);
    // The number is computed before identity_ is set: if either step throws, both members end up
    // empty together.
    ownSafety_ = me.publicKey().safetyNumber();
    identity_ = std::move(me);
  } catch (const std::exception&) {
    identity_.reset();
    ownSafety_.clear();
  }
}

// The order of the checks decides. A firm key at hand means "unlocked" whatever the role; a locked
// store comes next, so an employee's new device can still be unlocked. Only then does the role
// count: "setup" is for the owner or for a store without a session, while a session with another
// role gets "hidden".
QString E2eModel::state() const {
  Store* s = context_ ? context_->store() : nullptr;
  if (!s) return "hidden";
  if (s->_loadFirmKey()) return "unlocked";
  if (s->e2eLocked) return "locked";
  if (s->session && s->session->user.role != Role::owner) return "hidden";
  return "setup";
}

// The ellipsis stands in while no identity is loaded, which also keeps the numbered instructions
// from showing a gap.
QString E2eModel::ownSafetyNumber() const { return ownSafety_.empty() ? "…" : qstr(ownSafety_); }

QString E2eModel::instructions() const {
  return "1. Schlüssel dieses Geräts kopieren und an den Inhaber schicken (Mail genügt, er ist "
         "öffentlich).\n2. Der Inhaber wählt auf seinem Gerät „Anderes Gerät freischalten“ und "
         "vergleicht am Telefon die Sicherheitsnummer:\n    " +
         ownSafetyNumber() + "\n3. Hier „Freischaltung abholen“.";
}

bool E2eModel::canShare() const {
  Store* s = context_ ? context_->store() : nullptr;
  return s && s->can(Permission::settingsWrite);
}

// The firm key opens the whole encrypted data on the server: only who may
// change the firm's settings sees it.
bool E2eModel::canShowFirmKey() const { return canShare(); }

QString E2eModel::firmName() const {
  Store* s = context_ ? context_->store() : nullptr;
  return s ? qstr(s->company().name) : QString();
}

QString E2eModel::firmRecoveryCode() const {
  Store* s = context_ ? context_->store() : nullptr;
  // The right is checked here again because QML can call this method without looking at
  // canShowFirmKey first.
  if (!s || !canShowFirmKey()) return {};
  try {
    return qstr(s->firmRecoveryCode().value_or(""));
  } catch (const std::exception& e) {
    reportUnexpected(e);
    return {};
  }
}

QCoro::Task<void> E2eModel::busyWith(ServerAction action) {
  // A second action during a running one is dropped without a message; it is not queued.
  if (busy_) co_return;
  QPointer<E2eModel> self(this);
  busy_ = true;
  emit changed();
  co_await runShown(context_, this, std::move(action));
  // The model may have been destroyed during the wait, and busy_ with it, so no member may be
  // touched before this check.
  if (!self) co_return;
  busy_ = false;
  emit changed();
}

// The returned task is discarded; a QCoro coroutine runs on to its end without it. The other
// invokable starters below work the same way.
void E2eModel::setUp() { setUpTask(); }

QCoro::Task<void> E2eModel::setUpTask() {
  QPointer<StoreContext> context = context_;
  QPointer<E2eModel> self(this);
  ServerAction action = [context, self]() -> QCoro::Task<void> {
    Store* s = context ? context->store() : nullptr;
    if (!s) co_return;
    // Problems come back as a list, not as an exception; an empty list means success. Two problems
    // "a" and "b" become one error toast with two lines.
    const std::vector<std::string> problems = co_await s->enableE2e();
    if (!self || !context) co_return;
    if (problems.empty()) {
      context->toast("Verschlüsselung eingerichtet");
    } else {
      std::string all;
      for (const auto& p : problems) all += (all.empty() ? "" : "\n") + p;
      context->toast(qstr(all), true);
    }
  };
  co_await busyWith(std::move(action));
}

void E2eModel::copyOwnKey() {
  if (!identity_ || !context_) return;
  copyToClipboard(identity_->publicKey().code());
  context_->toast("Schlüssel dieses Geräts kopiert");
}

void E2eModel::fetchShare() { fetchShareTask(); }

QCoro::Task<void> E2eModel::fetchShareTask() {
  if (!identity_) co_return;
  QPointer<StoreContext> context = context_;
  QPointer<E2eModel> self(this);
  // A copy, so that the action does not depend on the model's member while it waits for the
  // server.
  const SealedIdentity me = *identity_;
  // Asks "Absender prüfen"; no when the section is gone.
  ConfirmSender confirm = [self](std::string name, std::string number) -> QCoro::Task<bool> {
    if (!self) co_return false;
    auto answer = std::make_shared<Answer>();
    const Question q = self->asker_.ask(
        "confirm",
        {{"title", "Absender prüfen"},
         {"message",
          qstr("Die Freischaltung stammt von „" + name + "“ mit der Sicherheitsnummer\n\n" +
               number +
               "\n\nBitte am Telefon mit dem Inhaber vergleichen. Er sieht sie auf seinem Gerät "
               "im Fenster „Anderes Gerät freischalten“ als „Sicherheitsnummer dieses Geräts“. "
               "Nur übernehmen, wenn alle Ziffern übereinstimmen.")},
         {"ok", "Stimmt überein, übernehmen"}},
        [giver = std::make_shared<Giver>(Giver{answer})](bool yes, const QVariantMap&) {
          giver->answer->give(yes);
        });
    emit self->ask(q.id, q.kind, q.content);
    co_return co_await AnswerAwaiter{answer};
  };
  ServerAction action = [context, self, me, confirm]() -> QCoro::Task<void> {
    Store* s = context ? context->store() : nullptr;
    if (!s) co_return;
    const std::string sender = co_await s->fetchKeyShare(me, confirm);
    // The context may have opened another store during the wait. The old pointer is only compared
    // here, and the sync starts only if it is still the current store.
    if (!self || !context || context->store() != s) co_return;
    co_await s->sync();
    if (!self || !context) co_return;
    context->toast(qstr("Freigeschaltet von „" + sender + "“, Daten werden abgeglichen."));
  };
  co_await busyWith(std::move(action));
}

void E2eModel::unlockWithCode(const QString& code) { unlockTask(code.toStdString()); }

QCoro::Task<void> E2eModel::unlockTask(std::string code) {
  QPointer<StoreContext> context = context_;
  QPointer<E2eModel> self(this);
  ServerAction action = [context, self, code]() -> QCoro::Task<void> {
    Store* s = context ? context->store() : nullptr;
    if (!s) co_return;
    // Runs before the sync and without a wait; if it throws, the sync does not start and
    // runShown() deals with the exception.
    s->unlockE2eWithCode(code);
    co_await s->sync();
    if (!self || !context) co_return;
    context->toast("Freigeschaltet, Daten werden abgeglichen.");
  };
  co_await busyWith(std::move(action));
}

void E2eModel::setShareText(const QString& text) {
  // Cleared before parsing, so that a key from the earlier text can never be shared while the
  // field shows something else.
  shareKey_.reset();
  shareSafety_.clear();
  shareError_.clear();
  const std::string t = text.toStdString();
  try {
    SealedPublicKey key = SealedPublicKey::parse(t);
    // The safety number is taken before the key is stored: shareReady() turns true only when there
    // is a number to compare.
    shareSafety_ = qstr(key.safetyNumber());
    shareKey_ = std::move(key);
  } catch (const FormatError& e) {
    // Blank text counts as not yet filled in and shows no error.
    if (!text.trimmed().isEmpty()) shareError_ = qstr(e.what());
  }
  emit shareChanged();
}

void E2eModel::share() { shareTask(); }

QCoro::Task<void> E2eModel::shareTask() {
  if (!shareKey_ || !identity_) co_return;
  QPointer<StoreContext> context = context_;
  const SealedIdentity me = *identity_;
  // The key is fixed at this moment; editing the text during the wait does not change for whom the
  // firm key is sealed.
  const SealedPublicKey other = *shareKey_;
  QPointer<E2eModel> self(this);
  ServerAction action = [context, self, me, other]() -> QCoro::Task<void> {
    Store* s = context ? context->store() : nullptr;
    if (!s) co_return;
    co_await s->shareFirmKey(me, other);
    if (!self || !context) co_return;
    context->toast("Freischaltung hinterlegt. Auf dem neuen Gerät „Freischaltung abholen“.");
  };
  co_await busyWith(std::move(action));
}

void E2eModel::answer(int id, bool confirmed) {
  // Without a callback for this id nothing happens.
  if (Asker::Resume resume = asker_.take(id)) resume(confirmed, {});
}

}  // namespace korvane::ui
