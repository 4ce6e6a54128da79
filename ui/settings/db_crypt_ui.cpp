/*
 * Turns the state of the database's protection into texts and flags for the settings card and
 * carries out the changes to it. No state is cached: the getters ask dbCryptInfo() anew at each
 * read, so the changed() signal is enough to refresh the card. A rewrite of the file takes two
 * steps: takeOverKey() and disable() only park a closure in work_, and runWork() later executes it
 * and leaves a title and a text as the result. enable() needs no such step and goes straight on to
 * the restart.
 */
#include "ui/settings/db_crypt_ui.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTimer>

#include "data/src/error_log.h"
#include "data/src/store.h"
#include "ui/common/store_call.h"
#include "ui/settings/recovery.h"
#include "ui/settings/service_common.h"

namespace korvane::ui {

std::string dbCryptStatusText(const DbCryptInfo& info) {
  if (info.encrypted)
    return "Datenbank auf diesem Gerät verschlüsselt (AES-256-GCM, Schlüssel im Schlüsselbund, "
           "Kennung " +
           info.keyId.value_or("") + "). Auch die automatischen Sicherungen sind verschlüsselt.";
  return "Datenbank auf diesem Gerät nicht verschlüsselt. " + info.reason;
}

// The check for a code belongs here because remindRecoveryPrinted() dereferences recoveryCode
// without asking again.
bool remindsRecovery(const DbCryptInfo& info) {
  return info.encrypted && !info.confirmed && info.recoveryCode.has_value();
}

void remindRecoveryPrinted(QQuickItem* context, const std::string& firmName) {
  const DbCryptInfo info = dbCryptInfo();
  if (!context || !context->window() || !remindsRecovery(info)) return;
  QQmlEngine* engine = qmlEngine(context);
  if (!engine) return;
  QQmlComponent component(engine, QUrl("qrc:/Korvane/Shell/RecoveryReminder.qml"));
  // Inside the page, so that the shell's notice is in reach.
  QQuickItem* host = context;
  QObject* reminder =
      component.createWithInitialProperties({{"parent", QVariant::fromValue(host)},
                                             {"code", qstr(*info.recoveryCode)},
                                             {"keyId", qstr(info.keyId.value_or(""))},
                                             {"firmName", qstr(firmName)}});
  // Creation yields null when the QML does not load; the component's error text then goes to the
  // log and the user sees nothing.
  if (!reminder) {
    reportUnexpected(std::runtime_error(component.errorString().toStdString()));
    return;
  }
  // Owned by the page; gone once it is answered.
  reminder->setParent(host);
  // The signal is declared in QML, so there is no C++ member to point to and the connection has to
  // go by name.
  QObject::connect(reminder, SIGNAL(done()), reminder, SLOT(deleteLater()));
  QMetaObject::invokeMethod(reminder, "ask");
}

void DbCryptModel::setStoreContext(StoreContext* context) {
  if (context_ == context) return;
  if (watch_) disconnect(watch_);
  context_ = context;
  // The connection is kept in watch_ so that the next change of context can cut it; otherwise the
  // old context would go on triggering changed() here.
  if (context_) watch_ = connect(context_, &StoreContext::changed, this, &DbCryptModel::changed);
  emit storeContextChanged();
  emit changed();
}

void DbCryptModel::setSettingsModel(SettingsModel* settings) {
  if (settings_ == settings) return;
  settings_ = settings;
  if (settings_) connect(settings_, &SettingsModel::changed, this, &DbCryptModel::changed);
  emit settingsModelChanged();
  emit changed();
}

DbCryptInfo DbCryptModel::info() const { return dbCryptInfo(); }

QString DbCryptModel::statusText() const { return qstr(dbCryptStatusText(info())); }
QString DbCryptModel::warning() const { return qstr(info().warning); }
QString DbCryptModel::keyId() const { return qstr(info().keyId.value_or("")); }
QString DbCryptModel::recoveryCode() const { return qstr(info().recoveryCode.value_or("")); }
QString DbCryptModel::plainBackup() const { return qstr(info().plainBackup); }

bool DbCryptModel::offerSwitchOn() const {
  const DbCryptInfo i = info();
  return !i.encrypted && i.byChoice;
}

// The name in the settings model's copy wins; the store is asked only when there is no settings
// model, and with neither the name is empty.
QString DbCryptModel::firmName() const {
  if (settings_) return qstr(settings_->copy().name);
  Store* s = context_ ? context_->store() : nullptr;
  return s ? qstr(s->company().name) : QString();
}

void DbCryptModel::printed() {
  try {
    confirmAppRecoveryPrinted();
  } catch (const std::exception& e) {
    if (context_) context_->toast(qstr(e.what()), true);
  }
  // Sent after a failure too, so that the card reads the actual state again.
  emit changed();
}

// The closure holds the context, not the model or the store, and looks the store up only when it
// runs. If either has gone by then, there is nothing to close.
std::function<void()> DbCryptModel::closer() const {
  QPointer<StoreContext> context = context_;
  return [context] {
    if (Store* s = context ? context->store() : nullptr) s->close();
  };
}

void DbCryptModel::wait(std::function<std::string()> work) {
  // A rewrite already waiting is not replaced: a second request is dropped until runWork() has
  // taken the first.
  if (work_) return;
  work_ = std::move(work);
  resultShown_ = false;
  emit workChanged();
}

void DbCryptModel::takeOverKey(const QString& code) {
  const std::string typed = code.toStdString();
  // The code and the closer are captured by value because this runs later, from runWork(), when
  // the caller's text may be gone.
  wait([typed, close = closer()] {
    const std::string kept = changeAppDbKey(typed, close, serviceSecrets());
    return "Die Datenbank nutzt jetzt den Schlüssel mit der Kennung " + keyIdOfCode(typed) +
           ". Die bisherige Datei liegt noch als " + kept +
           " (mit dem alten Schlüssel verschlüsselt). Korvane wird jetzt beendet, bitte neu "
           "starten.";
  });
}

void DbCryptModel::disable() {
  wait([close = closer()] {
    const std::string kept = disableAppDbEncryption(close);
    return "Die Datenbank ist jetzt unverschlüsselt. Die verschlüsselte Kopie liegt als " + kept +
           ". Korvane wird jetzt beendet, bitte neu starten.";
  });
}

void DbCryptModel::enable() {
  try {
    enableAppDbEncryption();
  } catch (const std::exception& e) {
    if (context_) context_->toast(qstr(e.what()), true);
    // Without the switch there is no restart: the program goes on running after the toast.
    return;
  }
  restartProgram()();
}

void DbCryptModel::deletePlainCopy() {
  deletePlainBackup();
  emit changed();
}

void DbCryptModel::runWork() {
  if (!work_) return;
  // Taken out before the call, so that a second runWork() during or after it finds nothing to run.
  // The explicit null is needed because a moved-from std::function has no guaranteed state.
  // working() is false from here on, but views hear of it only with workChanged() at the end.
  auto work = std::move(work_);
  work_ = nullptr;
  try {
    resultText_ = qstr(work());
    resultTitle_ = "Fertig";
  } catch (const std::exception& e) {
    resultTitle_ = "Nicht ausgeführt";
    resultText_ = qstr(std::string(e.what()) +
                       "\n\nDie Datenbank ist unverändert. Korvane wird beendet, bitte neu "
                       "starten.");
  }
  resultShown_ = true;
  emit workChanged();
}

void DbCryptModel::quit() { restartProgram()(); }

}  // namespace korvane::ui
