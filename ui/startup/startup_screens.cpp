/*
 * Backs the three screens a user may meet before the main window and builds the German texts for a
 * database that cannot be opened as it stands. User actions on the screens end in attempt(), which
 * holds the shared busy flag and error text and calls the completion on success. The work itself
 * lies in callbacks handed in from outside, and these report failure by throwing. ErrorScreen
 * begins as a general failure, and showDamage or showInUse then switches its title, its advice and
 * what it offers. Functions that take a backup list treat its first entry as the newest.
 */
#include "ui/startup/startup_screens.h"

#include <fmt/format.h>
#include <QVariantMap>

#include "core/src/base/dates.h"
#include "core/src/base/de_format.h"
#include "core/src/sync/db_crypt.h"
#include "data/src/db_location.h"
#include "data/src/error_log.h"

namespace korvane::ui {

std::string _when(std::int64_t epochMicros) {
  auto t = LocalDateTime::fromEpochMicros(epochMicros);
  return fmt::format("{}, {:02d}:{:02d} Uhr", dateDe(t), t.hour(), t.minute());
}

bool StartupScreen::attempt(const std::function<void()>& operation) {
  // A call that arrives while an operation runs, for instance from a slot reacting to
  // stateChanged, is turned away without touching the error text. So false does not imply that a
  // message was set.
  if (busy_) return false;
  busy_ = true;
  error_.clear();
  emit stateChanged();
  bool ok = false;
  try {
    // Runs synchronously. A callback signals failure by throwing a std::exception, whose what() is
    // shown to the user as it is.
    operation();
    ok = true;
  } catch (const std::exception& e) {
    error_ = QString::fromStdString(e.what());
  }
  busy_ = false;
  emit stateChanged();
  // Comes last, when the busy flag is down and the final state is announced, so the completion may
  // start another attempt. It stands outside the try: what it throws reaches the caller and does
  // not become error text.
  if (ok && done_) done_();
  return ok;
}

// ---- set-up ----------------------------------------------------------------

SetupScreen::SetupScreen(OnSetup onSetup, bool hasData, std::function<void()> done, QObject* parent)
    : StartupScreen(std::move(done), parent), onSetup_(std::move(onSetup)), hasData_(hasData) {}

QString SetupScreen::intro() const {
  QString text = hasData_ ? "Die vorhandene Datenbank ist noch nicht verschlüsselt. " : "";
  return text +
         "Korvane kann die Datenbank auf diesem Gerät verschlüsseln. Dann sieht niemand ohne "
         "Schlüssel Kunden, Belege oder Bankumsätze, auch nicht in Sicherungen. Der Schlüssel "
         "liegt im Schlüsselbund des Geräts, dazu gibt es einen Wiederherstellungsschlüssel zum "
         "Ausdrucken. Ein Schlüssel kann für alle Geräte des Betriebs gelten.";
}

// Another call makes another key, so the caller must keep the returned text and pass that same
// text to run.
QString SetupScreen::newRecoveryCode() const {
  return QString::fromStdString(recoveryCodeOf(newDbKey()));
}

bool SetupScreen::run(const QString& recoveryCode) { return _run(recoveryCode.toStdString()); }

bool SetupScreen::runPlain() { return _run(std::nullopt); }

bool SetupScreen::_run(const std::optional<std::string>& recoveryCode) {
  // Capturing by reference works because attempt has finished the operation before it returns.
  return attempt([&] { onSetup_(recoveryCode); });
}

// ---- unlock ----------------------------------------------------------------

UnlockScreen::UnlockScreen(OnUnlock onUnlock, std::string problemText,
                           std::optional<PlainCopy> plainCopy, OnRestore onRestore,
                           std::function<void()> done, QObject* parent)
    : StartupScreen(std::move(done), parent),
      onUnlock_(std::move(onUnlock)),
      problemText_(std::move(problemText)),
      plainCopy_(std::move(plainCopy)),
      onRestore_(std::move(onRestore)) {}

QString UnlockScreen::intro() const {
  return problemText() +
         " Bitte den ausgedruckten Wiederherstellungsschlüssel eingeben (14 Gruppen zu je 4 "
         "Zeichen). Er wird geprüft und danach wieder im Schlüsselbund dieses Geräts abgelegt.";
}

QString UnlockScreen::plainCopyWhen() const {
  return plainCopy_ ? QString::fromStdString(_when(plainCopy_->modifiedMicros)) : QString();
}

bool UnlockScreen::unlock(const QString& recoveryCode) {
  return attempt([&] { onUnlock_(recoveryCode.toStdString()); });
}

bool UnlockScreen::restore() {
  // Leaves before attempt, so no signal is sent and an earlier error text stays.
  if (!plainCopy_) return false;
  return attempt([&] { onRestore_(); });
}

// ---- error -----------------------------------------------------------------

ErrorScreen::ErrorScreen(std::string message, std::string details, std::vector<BackupFile> backups,
                         OnRestore onRestore, std::function<void()> done, QObject* parent)
    : StartupScreen(std::move(done), parent),
      message_(std::move(message)),
      details_(std::move(details)),
      backups_(std::move(backups)),
      onRestore_(std::move(onRestore)) {}

QString ErrorScreen::advice() const {
  // Damage is tested before in-use, so the text given to showDamage wins if both were set.
  if (damage_) return QString::fromStdString(advice_);
  if (inUse_)
    return QStringLiteral(
        "Bitte im schon geöffneten Korvane-Fenster weiterarbeiten. Ist es inzwischen "
        "geschlossen, „Erneut versuchen“ wählen.");
  QString s = QStringLiteral(
      "Bitte „Erneut versuchen“ wählen; oft war die Datei nur kurz von einem anderen Programm "
      "belegt.");
  if (!backups_.empty())
    s += QStringLiteral(
        " Hilft das nicht, unten eine Sicherung als Datenbank einsetzen. Die bisherige Datei "
        "bleibt dabei erhalten.");
  else
    s += QStringLiteral(
        " Hilft das nicht, das Fehlerprotokoll (unter „Details“) an den Support schicken.");
  return s;
}

QString ErrorScreen::logPath() const {
  auto path = ErrorLog::path();
  // Without a log path the bare file name still gives the user something to look for.
  return path ? QString::fromStdString(*path) : QString("fehler.log");
}

QVariantList ErrorScreen::backups() const {
  QVariantList out;
  // Rows keep the order of backups_, because restoreBackup and restoreNote take a position in this
  // list. Sorting or filtering here alone would make an index name a different file.
  for (const auto& b : backups_)
    out.append(QVariantMap{{"name", QString::fromStdString(b.name)},
                           {"when", QString::fromStdString(_when(b.modifiedMicros))}});
  return out;
}

bool ErrorScreen::restoreBackup(int index) {
  // The index comes from QML. With three backups 0 to 2 pass, while -1 and 3 return false without
  // an error text; a negative value must not reach the cast to size_t below, where it would turn
  // huge.
  if (index < 0 || index >= static_cast<int>(backups_.size())) return false;
  return attempt([&] { onRestore_(backups_[static_cast<std::size_t>(index)].path); });
}

// Asks restoreNote_ on the first request for an index and answers later ones from the map. The
// index can serve as key because backups_ does not change after construction. Entries are not
// dropped, so a callback set later does not alter notes already given.
QString ErrorScreen::restoreNote(int index) {
  if (!restoreNote_ || index < 0 || index >= static_cast<int>(backups_.size())) return {};
  auto it = restoreNotes_.find(index);
  // Tests for presence, not for text, so an empty note is remembered too and that backup is not
  // counted again.
  if (it == restoreNotes_.end())
    it = restoreNotes_
             .emplace(index, QString::fromStdString(
                                 restoreNote_(backups_[static_cast<std::size_t>(index)])))
             .first;
  return it->second;
}

bool ErrorScreen::retry() {
  // The empty operation cannot fail, so the whole effect is that attempt clears the error and
  // calls the completion, which lets the start-up open the database again.
  return attempt([] {});
}

void ErrorScreen::showDamage(std::string title, std::string advice, std::string carryOnText,
                             std::function<void()> carryOn) {
  damage_ = true;
  title_ = std::move(title);
  advice_ = std::move(advice);
  carryOnText_ = std::move(carryOnText);
  // Tests the member, since the parameter of that name has just been moved from. Without a label
  // the callback is not taken over.
  if (!carryOnText_.empty()) carryOn_ = std::move(carryOn);
  emit stateChanged();
}

void ErrorScreen::showInUse() {
  // Withdraws the backups through offersBackups but leaves canRetry alone, as only damage turns
  // that off.
  inUse_ = true;
  title_ = "Korvane läuft bereits";
  emit stateChanged();
}

bool ErrorScreen::carryOn() {
  // Calling an empty std::function would throw std::bad_function_call, and attempt would show its
  // technical text as the error.
  if (!carryOn_) return false;
  return attempt(carryOn_);
}

namespace {

std::string backupQuestion(const std::vector<BackupFile>& backups) {
  // An empty result lets callers append it unconditionally; otherwise the leading space joins it
  // to a finished sentence.
  if (backups.empty()) return "";
  return " Aus der Sicherung vom " + _when(backups.front().modifiedMicros) + " wiederherstellen?";
}

}  // namespace

std::string damagedMessage(const std::string& damage, const std::vector<BackupFile>& backups,
                           std::optional<std::int64_t> missing) {
  std::string text = "Die Datenbank war beschädigt: " + damage;
  // The comparison needs both a positive count and a backup to name, which also keeps front() off
  // an empty vector. A count of 27 gives "fehlen", 1 gives "fehlt", and none or 0 drops the
  // sentence.
  if (missing && *missing > 0 && !backups.empty())
    text += " Gegenüber der Sicherung vom " + _when(backups.front().modifiedMicros) +
            (*missing == 1 ? " fehlt " : " fehlen ") + recordsText(*missing) + ".";
  return text + backupQuestion(backups);
}

namespace {

// Unlike damagedMessage, this says outright when no backup exists.
std::string withBackupQuestion(std::string text, const std::vector<BackupFile>& backups) {
  return text + (backups.empty() ? std::string(" Im Sicherungsordner liegt keine Sicherung.")
                                 : backupQuestion(backups));
}

}  // namespace

std::string restoreLossText(std::int64_t lacking, const std::string& kept) {
  if (lacking <= 0) return "";
  // The singular needs its own sentence because verbs and pronoun change with it: "er bleibt"
  // against "sie bleiben".
  if (lacking == 1)
    return " 1 Datensatz, der jetzt lesbar ist, fehlt in der Sicherung; er bleibt nur in „" + kept +
           "“ erhalten.";
  return " " + std::to_string(lacking) +
         " Datensätze, die jetzt lesbar sind, fehlen in der Sicherung; sie bleiben nur in „" +
         kept + "“ erhalten.";
}

std::string emptyFileMessage(const std::string& path, const std::vector<BackupFile>& backups) {
  return withBackupQuestion("Die Datenbankdatei " + path + " ist leer (0 Byte).", backups);
}

std::string foreignFileMessage(const std::string& path, const std::vector<BackupFile>& backups) {
  return withBackupQuestion("Die Datei " + path + " ist keine Korvane-Datenbank.", backups);
}

}  // namespace korvane::ui
