/*
 * Copies the database into the backup folder on a worker thread and shows the backup preferences
 * with the outcome of the last run. backupInBackground reads what it needs from the store first,
 * awaits the copy, and records the result only if the same store is still open. AutoBackupModel
 * reads its lines from the store's ui settings and writes changes back through savePrefs(). Its
 * manual backup uses the same coroutine with force set, and busy_ keeps a second run from starting
 * meanwhile.
 */
#include "ui/settings/backup_ui.h"

#include <fmt/format.h>
#include <QCoro/QCoroFuture>
#include <QDir>
#include <QtConcurrent/QtConcurrentRun>

#include "core/src/base/dates.h"
#include "core/src/base/de_format.h"
#include "core/src/base/errors.h"
#include "data/src/backup.h"
#include "data/src/db_location.h"
#include "data/src/error_log.h"
#include "data/src/store.h"
#include "ui/common/store_call.h"
#include "ui/settings/service_common.h"

namespace korvane::ui {

namespace {

// Brings the outcome back from the worker as a plain value. Both fields are empty when the run
// ended without a path and without an error.
struct Copied {
  std::optional<std::string> path;
  std::optional<std::string> error;
};

}  // namespace

// The context is taken by value as a QPointer, so it survives the suspension and turns null if the
// object is destroyed meanwhile.
QCoro::Task<std::optional<std::string>> backupInBackground(QPointer<StoreContext> context,
                                                           bool force) {
  Store* store = context ? context->store() : nullptr;
  // force overrides a switched-off backup, but not a missing store.
  if (!store || (!store->ui.backupEnabled && !force)) co_return std::nullopt;
  // Folder, path and device are copied here so that the worker never touches the store.
  std::string folder = store->ui.backupDir, dbPath, early;
  const std::string device = store->session ? store->session->deviceId : std::string();
  try {
    if (folder.empty()) folder = AutoBackup::defaultDir();
    dbPath = databaseLocation();
  } catch (const std::exception& e) {
    // Failing to find the folder or the database is kept as text and goes through recordBackup
    // like a failed copy.
    early = e.what();
  }
  Copied copied;
  if (early.empty()) {
    // A named future: GCC 12 frees a lambda temporary of a co_await twice.
    QFuture<Copied> copy = QtConcurrent::run([folder, dbPath, device, force] {
      // Exceptions become a value inside the worker, so the await yields a Copied for a failed
      // copy too.
      try {
        return Copied{AutoBackup::run(folder, force, dbPath, LocalDateTime::now(), device), {}};
      } catch (const std::exception& e) {
        return Copied{std::nullopt, std::string(e.what())};
      }
    });
    copied = co_await copy;
  } else {
    copied.error = early;
  }
  // The repository may have gone while the copy was made.
  if (!context || context->store() != store) co_return std::nullopt;
  co_return recordBackup(
      store->ui, [store] { store->saveUi(); },
      [&]() -> std::optional<std::string> {
        // Rethrown inside the callback, so that recordBackup meets a failed copy as an exception
        // and a successful one as a path.
        if (copied.error) throw StateError(*copied.error);
        return copied.path;
      });
}

std::string lastBackupLine(const std::string& isoTime, const std::string& path) {
  if (isoTime.empty()) return {};
  LocalDateTime t;
  try {
    // A stored time that cannot be parsed gives an empty line instead of an error.
    t = LocalDateTime::parse(isoTime);
  } catch (const std::exception&) {
    return {};
  }
  // Hour and minute are padded to two digits, as in "05.03.2026 09:07".
  return fmt::format("Letzte Sicherung: {} {:02d}:{:02d} – {}", dateDe(t.date()), t.hour(),
                     t.minute(), path);
}

AutoBackupModel::AutoBackupModel(QObject* parent) : QObject(parent) {
  try {
    // If the standard folder cannot be determined, defaultDir_ stays empty and the model can still
    // be created.
    defaultDir_ = AutoBackup::defaultDir();
  } catch (const std::exception&) {
  }
}

AutoBackupModel::~AutoBackupModel() = default;

void AutoBackupModel::setStoreContext(StoreContext* context) {
  if (context_ == context) return;
  if (watch_) disconnect(watch_);
  context_ = context;
  if (context_) watch_ = connect(context_, &StoreContext::changed, this, &AutoBackupModel::changed);
  emit storeContextChanged();
  emit changed();
}

bool AutoBackupModel::enabled() const {
  Store* s = context_ ? context_->store() : nullptr;
  return s && s->ui.backupEnabled;
}

QString AutoBackupModel::restoreHint() const {
  QString folder;
  try {
    // If the data folder cannot be determined, the hint is shown without its path.
    folder = QDir::toNativeSeparators(QString::fromStdString(appDataDir()));
  } catch (const std::exception&) {
  }
  return QStringLiteral(
             "Wiederherstellen: Korvane schließen, die gewünschte Sicherung als korvane.db in den "
             "Datenordner ") +
         (folder.isEmpty() ? QString() : folder + " ") +
         QStringLiteral(
             "kopieren, vorher die aktuelle Datei umbenennen. Sicherungen einer verschlüsselten "
             "Datenbank öffnen sich auf einem anderen Gerät nur mit dem "
             "Wiederherstellungsschlüssel.");
}

QString AutoBackupModel::folderLine() const {
  Store* s = context_ ? context_->store() : nullptr;
  // An empty backupDir stands for the standard folder, here as in backupInBackground.
  if (s && !s->ui.backupDir.empty()) return qstr("Ordner: " + s->ui.backupDir);
  return qstr("Ordner: " + defaultDir_ + " (Standard)");
}

bool AutoBackupModel::ownFolder() const {
  Store* s = context_ ? context_->store() : nullptr;
  return s && !s->ui.backupDir.empty();
}

QString AutoBackupModel::lastLine() const {
  Store* s = context_ ? context_->store() : nullptr;
  return s ? qstr(lastBackupLine(s->ui.backupLast, s->ui.backupLastPath)) : QString();
}

QString AutoBackupModel::errorLine() const {
  Store* s = context_ ? context_->store() : nullptr;
  if (!s || s->ui.backupError.empty()) return {};
  return qstr("Fehler bei der letzten Sicherung: " + s->ui.backupError);
}

QString AutoBackupModel::logLine() const {
  const auto path = ErrorLog::path();
  if (!path) return {};
  return qstr("Fehlerprotokoll: " + *path +
              " (unerwartete Fehler und Blockaden, ohne Inhalte aus der Datenbank)");
}

void AutoBackupModel::savePrefs() {
  Store* s = context_ ? context_->store() : nullptr;
  if (s) storeCall(context_, [&] { s->saveUi(); });
  emit changed();
}

void AutoBackupModel::setEnabled(bool on) {
  Store* s = context_ ? context_->store() : nullptr;
  if (!s) return;
  s->ui.backupEnabled = on;
  savePrefs();
}

void AutoBackupModel::chooseFolder(const QUrl& folder) {
  Store* s = context_ ? context_->store() : nullptr;
  // A local file URL becomes a plain path; another URL is kept as its text. An empty result leaves
  // the stored folder unchanged.
  const QString path = folder.isLocalFile() ? folder.toLocalFile() : folder.toString();
  if (!s || path.isEmpty()) return;
  s->ui.backupDir = path.toStdString();
  savePrefs();
}

void AutoBackupModel::useDefaultFolder() {
  Store* s = context_ ? context_->store() : nullptr;
  if (!s) return;
  s->ui.backupDir.clear();
  savePrefs();
}

// Starts the task without waiting for it, so the call returns while the copy is still running.
void AutoBackupModel::backupNow() { backupNowTask(); }

QCoro::Task<void> AutoBackupModel::backupNowTask() {
  if (busy_ || !context_ || !context_->store()) co_return;
  // The model may be destroyed during the await. After it, self has to be checked before any
  // member is touched, including busy_.
  QPointer<AutoBackupModel> self(this);
  // Set before the first suspension, so a second call during the copy returns at once.
  busy_ = true;
  emit changed();
  const auto path = co_await backupInBackground(context_, true);
  if (!self) co_return;
  busy_ = false;
  emit changed();
  // Fetched again after the await, as the store may have been closed; then there is no notice.
  Store* s = context_ ? context_->store() : nullptr;
  if (!s) co_return;
  if (path)
    context_->toast(qstr("Gesichert: " + *path));
  else
    context_->toast(qstr("Sicherung fehlgeschlagen: " + s->ui.backupError), true);
}

}  // namespace korvane::ui
