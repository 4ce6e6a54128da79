/*
 * Looks for a newer version of the program, offers it and installs it. The check at start and the
 * search of the card both go through checkForUpdates, and what it finds is handed to the dialog,
 * whose model downloads the package, backs up the database, starts the installation and restarts.
 * The store's UI preferences carry the state shared between these steps: the time of the last
 * check, the automatic check and the skipped version. Store, window and models can vanish during a
 * wait, so they are looked up or tested again afterwards.
 */
#include "ui/settings/update_ui.h"

#include <fmt/format.h>
#include <QCoro/QCoroTimer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <chrono>
#include <cmath>

#include "core/src/base/de_format.h"
#include "data/src/credential_store.h"
#include "data/src/store.h"
#include "data/src/updater_io.h"
#include "ui/common/store_call.h"
#include "ui/settings/backup_ui.h"
#include "ui/settings/service_common.h"
#include "ui/shell/shell.h"

namespace korvane::ui {

namespace {

// A missing and an unreadable time both come back as none, so a damaged preference counts as never
// checked and does not stop a caller.
std::optional<LocalDateTime> readTime(const std::string& iso) {
  if (iso.empty()) return std::nullopt;
  try {
    return LocalDateTime::parse(iso);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

// Counts 1024 * 1024 bytes as one MB and swaps the point for a decimal comma: 5767168 bytes give
// "5,5 MB".
std::string megabytes(std::int64_t bytes) {
  std::string text = fmt::format("{:.1f}", static_cast<double>(bytes) / 1024.0 / 1024.0);
  for (char& c : text)
    if (c == '.') c = ',';
  return text + " MB";
}

std::string updateTime(const LocalDateTime& t) {
  return fmt::format("{}, {:02d}:{:02d} Uhr", dateDe(t.date()), t.hour(), t.minute());
}

// Due when the automatic check is on and no readable time is stored, or when at least
// kUpdateCheckEvery whole seconds have passed since then.
bool updateCheckDue(const UiPrefs& prefs, const LocalDateTime& now) {
  if (!prefs.updateAuto) return false;
  const auto last = readTime(prefs.updateGeprueft);
  if (!last) return true;
  // Microseconds are cut to whole seconds, so 1999999 of them count as 1.
  const std::int64_t seconds = (now.toEpochMicros() - last->toEpochMicros()) / 1'000'000;
  return seconds >= kUpdateCheckEvery;
}

std::string quellToken(const std::string& source) {
  // A blank source needs no token, so the credential store is not touched at all. If reading it
  // fails, the check goes on with an empty token.
  if (source.find_first_not_of(" \t\r\n") == std::string::npos) return {};
  try {
    return serviceSecrets().read(kUpdateTokenEntry).value_or("");
  } catch (const std::exception&) {
    return {};
  }
}

// Throws when no store is open or the query fails. The time of the check is written only after an
// answer, so after a failure updateCheckDue still judges by the earlier time.
QCoro::Task<UpdateInfo> checkForUpdates(QPointer<StoreContext> context) {
  Store* store = context ? context->store() : nullptr;
  if (!store) throw StateError("Keine Datenbank geöffnet.");
  // Copied, because the store can be closed while the query is waiting.
  const std::string source = store->ui.updateQuelle;
  UpdateInfo info = co_await UpdateInfo::pruefen(installierteVersion(), source, quellToken(source));
  // The preferences are touched only if the same store is still open; after a switch the old
  // pointer must not be used. A failure to save them does not cost the caller the result.
  if (context && context->store() == store) {
    store->ui.updateGeprueft = LocalDateTime::now().toIso();
    try {
      store->saveUi();
    } catch (const std::exception&) {
    }
  }
  co_return info;
}

QCoro::Task<void> pruefeUpdateBeimStart(QPointer<StoreContext> context,
                                        QPointer<QQuickWindow> window) {
  try {
    Store* store = context ? context->store() : nullptr;
    if (!store || !updateCheckDue(store->ui, LocalDateTime::now())) co_return;
    UpdateInfo info = co_await checkForUpdates(context);
    // Fetched anew after the wait, since the pointer from before it may no longer be valid.
    store = context ? context->store() : nullptr;
    if (!store || !window || !info.verfuegbar() ||
        info.paket->version == store->ui.updateUebersprungen)
      co_return;
    // The QML objects are reached by property name, and if either is missing the offer is left
    // out.
    QObject* shell = window->property("shell").value<QObject*>();
    QObject* notice = shell ? shell->property("notice").value<QObject*>() : nullptr;
    if (!notice) co_return;
    const QString text = qstr("Korvane " + info.paket->version +
                              " ist verfügbar (installiert: " + info.installiert + ").");
    QMetaObject::invokeMethod(notice, "offer", Q_ARG(QVariant, text),
                              Q_ARG(QVariant, QString("Ansehen")), Q_ARG(QVariant, 20'000));
    // Made after the call to offer, because it gives itself up on shown(); created earlier, it
    // would be dropped by a shown() sent during that very call. The notice owns it as its parent.
    new NoticeAction(notice, [context, window, info] {
      // The page is looked up when the button is pressed, not when the offer appears, as the user
      // may have moved on by then.
      if (QQuickItem* page = navigatorContext(window)) zeigeUpdateDialog(page, context, info);
    });
  } catch (const std::exception&) {
    // Silent: the next start tries again.
  }
}

void zeigeUpdateDialog(QQuickItem* page, StoreContext* context, const UpdateInfo& info) {
  // The package is required here because the dialog's model reads info_.paket without testing it.
  if (!page || !context || !info.paket) return;
  QQmlEngine* engine = qmlEngine(page);
  if (!engine) return;
  // The unique_ptr keeps the model until a dialog exists to own it, so the early return below
  // frees it.
  auto model = std::make_unique<UpdateDialogModel>(context, info);
  QQmlComponent component(engine, QUrl("qrc:/Korvane/Shell/UpdateDialog.qml"));
  QObject* dialog = component.createWithInitialProperties(
      {{"model", QVariant::fromValue(model.get())}, {"parent", QVariant::fromValue(page)}});
  if (!dialog) {
    reportUnexpected(std::runtime_error(component.errorString().toStdString()));
    return;
  }
  // From here the dialog owns its model and the page owns the dialog. Closing deletes the dialog
  // and the model with it, which is why installTask checks its own pointer after each wait.
  model.release()->setParent(dialog);
  dialog->setParent(page);
  QObject::connect(dialog, SIGNAL(closed()), dialog, SLOT(deleteLater()));
  QMetaObject::invokeMethod(dialog, "open");
}

NoticeAction::NoticeAction(QObject* notice, std::function<void()> what)
    : QObject(notice), what_(std::move(what)) {
  // Connected by name because the notice is a QML object whose signals have no C++ declaration to
  // point to.
  connect(notice, SIGNAL(actionTriggered()), this, SLOT(trigger()));
  connect(notice, SIGNAL(shown()), this, SLOT(drop()));
}

// The function is moved out before it runs, so a second press finds nothing to call. deleteLater
// is used because the object is still inside its own slot.
void NoticeAction::trigger() {
  auto what = std::move(what_);
  what_ = nullptr;
  deleteLater();
  if (what) what();
}

// A notice shown later takes over the same button, so the earlier offer must no longer answer to
// it.
void NoticeAction::drop() {
  what_ = nullptr;
  deleteLater();
}

// ---- the card ----

UpdateSectionModel::UpdateSectionModel(QObject* parent)
    : QObject(parent), installed_(installierteVersion()) {}

void UpdateSectionModel::setStoreContext(StoreContext* context) {
  if (context_ == context) return;
  // Cuts only the link to the former context, whose changes must no longer refresh this card.
  if (watch_) disconnect(watch_);
  context_ = context;
  if (context_)
    watch_ = connect(context_, &StoreContext::changed, this, &UpdateSectionModel::changed);
  emit storeContextChanged();
  emit changed();
}

QString UpdateSectionModel::installedLine() const {
  // An empty installed version is shown as "…".
  return qstr("Installiert: Korvane " + (installed_.empty() ? std::string("…") : installed_) +
              " für " + std::string(plattformName()));
}

QString UpdateSectionModel::checkedLine() const {
  Store* s = context_ ? context_->store() : nullptr;
  const auto t = s ? readTime(s->ui.updateGeprueft) : std::nullopt;
  return t ? qstr("Zuletzt gesucht: " + updateTime(*t)) : QString();
}

QString UpdateSectionModel::installLabel() const {
  // Stays empty until a search has found a newer version.
  if (!info_ || !info_->verfuegbar()) return {};
  return qstr("Version " + info_->paket->version + " installieren");
}

bool UpdateSectionModel::autoCheck() const {
  Store* s = context_ ? context_->store() : nullptr;
  return !s || s->ui.updateAuto;
}

void UpdateSectionModel::setAutoCheck(bool on) {
  Store* s = context_ ? context_->store() : nullptr;
  if (!s) return;
  s->ui.updateAuto = on;
  storeCall(context_, [&] { s->saveUi(); });
  emit changed();
}

void UpdateSectionModel::search() { searchTask(); }

// One search at a time. The exception text is kept in failure and shown only after the model is
// known to be alive, because the catch block runs after the wait too.
QCoro::Task<void> UpdateSectionModel::searchTask() {
  if (searching_ || !context_) co_return;
  QPointer<UpdateSectionModel> self(this);
  searching_ = true;
  message_.clear();
  emit changed();
  std::optional<UpdateInfo> found;
  QString failure;
  try {
    found = co_await checkForUpdates(context_);
  } catch (const std::exception& e) {
    failure = qstr(e.what());
  }
  if (!self) co_return;
  searching_ = false;
  if (found) {
    info_ = std::move(found);
    // Three outcomes: a newer version clears the message, as the install label speaks for it; no
    // package names the platform; otherwise the installed version is called current.
    if (info_->verfuegbar())
      message_.clear();
    else if (!info_->paket)
      message_ = qstr("Für " + std::string(plattformName()) + " liegt noch kein Paket bereit.");
    else
      message_ = qstr("Korvane ist aktuell (Version " + info_->installiert + ").");
  } else {
    message_ = failure;
  }
  emit changed();
}

void UpdateSectionModel::openDialog(QQuickItem* page) {
  if (info_ && info_->verfuegbar()) zeigeUpdateDialog(page, context_, *info_);
}

// ---- the dialog ----

UpdateDialogModel::UpdateDialogModel(StoreContext* context, UpdateInfo info, QObject* parent)
    : QObject(parent), context_(context), info_(std::move(info)) {}

QString UpdateDialogModel::title() const { return qstr("Korvane " + info_.paket->version); }

QString UpdateDialogModel::intro() const {
  std::string text =
      "Installiert ist " + info_.installiert + ". Paket für " + std::string(plattformName());
  // A size below 1 is taken as unknown and left out.
  if (info_.paket->groesse >= 1) text += ", " + megabytes(info_.paket->groesse);
  return qstr(text + ".");
}

QVariantList UpdateDialogModel::notes() const {
  QVariantList out;
  // At most the first eight entries are shown; with twelve the last four are left out, with three
  // all three appear.
  const std::size_t n = std::min<std::size_t>(8, info_.hinweise.size());
  for (std::size_t i = 0; i < n; ++i) {
    const UpdateHinweis& h = info_.hinweise[i];
    QStringList items;
    for (const auto& p : h.punkte) items << qstr("• " + p);
    out << QVariantMap{
        {"heading", qstr("Version " + h.version + (h.titel.empty() ? "" : ": " + h.titel))},
        {"items", items}};
  }
  return out;
}

QString UpdateDialogModel::statusLine() const {
  std::string line = status_;
  if (progress_)
    line += " " + std::to_string(static_cast<int>(std::lround(*progress_ * 100))) + " %";
  return qstr(line);
}

void UpdateDialogModel::install() { installTask(); }

// The order matters: the package is loaded first, the backup follows while the program still runs,
// and only then does the installation start. An exception on the way ends in the catch block,
// which frees the model for another try.
QCoro::Task<void> UpdateDialogModel::installTask() {
  if (busy_ || !context_ || !context_->store()) co_return;
  QPointer<UpdateDialogModel> self(this);
  busy_ = true;
  error_.clear();
  progress_.reset();
  status_ = "Lade " + info_.paket->dateiname() + " …";
  emit changed();
  try {
    const std::string source = context_->store()->ui.updateQuelle;
    // Lives in the coroutine's frame across the waits, since the same object later starts the
    // installation.
    UpdateDownload download(*info_.paket, source, quellToken(source));
    // Named: GCC 12 destroys the captures of a lambda temporary inside a co_await twice.
    UpdateDownload::Progress onProgress = [self](std::optional<double> fraction) {
      // The download reports from outside this coroutine's flow, so the callback has to test the
      // model itself.
      if (!self) return;
      self->progress_ = fraction;
      emit self->changed();
    };
    co_await download.laden(std::move(onProgress));
    if (!self) co_return;
    // Clears the percentage, which would otherwise be appended to the next status text.
    progress_.reset();
    status_ = "Prüfsumme in Ordnung. Sichere die Datenbank …";
    emit changed();
    // A failed backup does not stop the update; it notes its own error.
    co_await backupInBackground(context_, true);
    if (!self) co_return;
    status_ = "Starte die Installation …";
    emit changed();
    const bool started = co_await download.installieren();
    if (!self || !started) co_return;
    status_ = "Korvane wird beendet und startet nach der Installation neu.";
    emit changed();
    // The pause returns to the event loop, so the page can show the last status before the program
    // ends.
    co_await QCoro::sleepFor(std::chrono::milliseconds(800));
    // restartProgram() returns the function to call; the second pair of parentheses runs it.
    restartProgram()();
  } catch (const std::exception& e) {
    if (!self) co_return;
    busy_ = false;
    progress_.reset();
    error_ = qstr(e.what());
    emit changed();
  }
}

void UpdateDialogModel::skip() {
  Store* s = context_ ? context_->store() : nullptr;
  if (s) {
    // pruefeUpdateBeimStart compares with exactly this version, so a later one is offered again,
    // and the card's own search does not ask for it.
    s->ui.updateUebersprungen = info_.paket->version;
    storeCall(context_, [&] { s->saveUi(); });
  }
  emit closeRequested();
}

}  // namespace korvane::ui
