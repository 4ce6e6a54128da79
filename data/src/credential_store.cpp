#include "data/src/credential_store.h"

#include <qt6keychain/keychain.h>
#include <QCoreApplication>
#include <QEventLoop>
#include <QString>
#include <memory>
#include <stdexcept>

#include "core/src/base/errors.h"

namespace korvane {

namespace {

const QString kService = QStringLiteral("korvane");

// Runs a keychain job to its end; the job lives on the caller's stack. The
// job reports on the Qt event loop, so there must be an application.
void runJob(QKeychain::Job& job) {
  if (!QCoreApplication::instance())
    throw std::runtime_error("Der Schlüsselbund ist ohne laufende Anwendung nicht erreichbar");
  job.setAutoDelete(false);
  bool finished = false;
  QEventLoop loop;
  QObject::connect(&job, &QKeychain::Job::finished, &loop, [&] {
    finished = true;
    loop.quit();
  });
  job.start();
  if (!finished) loop.exec();
}

// The job's error in words for the user; the keychain's own text (often a
// bare "Unknown error") goes along as the detail.
[[noreturn]] void fail(const QKeychain::Job& job) {
  const std::string detail = "Schlüsselbund (" + std::to_string(static_cast<int>(job.error())) +
                             "): " + job.errorString().toStdString();
  throw KeyringUnavailable(
      keychainProblem(job.error() == QKeychain::NoBackendAvailable ? KeychainProblem::missing
                      : job.error() == QKeychain::AccessDenied ||
                              job.error() == QKeychain::AccessDeniedByUser
                          ? KeychainProblem::refused
                          : KeychainProblem::failed),
      detail);
}

}  // namespace

std::string keychainProblem(KeychainProblem problem) {
  const char* what = problem == KeychainProblem::missing
                         ? "Auf diesem Gerät ist kein Schlüsselbund eingerichtet."
                     : problem == KeychainProblem::refused
                         ? "Der Schlüsselbund hat den Zugriff verweigert."
                         : "Der Schlüsselbund dieses Geräts ist nicht erreichbar.";
  return std::string(what) +
         " Zugangsschlüssel und Passwörter lassen sich so nicht sicher speichern; alles "
         "andere wird weiter gespeichert.";
}

std::optional<std::string> KeychainCredentialStore::read(const std::string& name) {
  QKeychain::ReadPasswordJob job(kService);
  job.setKey(QString::fromStdString(name));
  runJob(job);
  if (job.error() == QKeychain::EntryNotFound) return std::nullopt;
  if (job.error() != QKeychain::NoError) fail(job);
  return job.textData().toStdString();
}

void KeychainCredentialStore::write(const std::string& name, const std::string& value) {
  QKeychain::WritePasswordJob job(kService);
  job.setKey(QString::fromStdString(name));
  job.setTextData(QString::fromStdString(value));
  runJob(job);
  if (job.error() != QKeychain::NoError) fail(job);
}

void KeychainCredentialStore::remove(const std::string& name) {
  QKeychain::DeletePasswordJob job(kService);
  job.setKey(QString::fromStdString(name));
  runJob(job);
  if (job.error() != QKeychain::NoError && job.error() != QKeychain::EntryNotFound) fail(job);
}

namespace {
void failWhenUnavailable(const std::optional<std::string>& unavailable) {
  if (unavailable)
    throw KeyringUnavailable("Auf diesem Gerät ist kein Schlüsselbund erreichbar.", *unavailable);
}
}  // namespace

std::optional<std::string> MemoryCredentialStore::read(const std::string& name) {
  failWhenUnavailable(unavailable);
  if (readFailure) throw std::runtime_error(*readFailure);
  auto it = entries.find(name);
  if (it == entries.end()) return std::nullopt;
  return it->second;
}

void MemoryCredentialStore::write(const std::string& name, const std::string& value) {
  failWhenUnavailable(unavailable);
  if (!forgetWrites) entries[name] = value;
}

void MemoryCredentialStore::remove(const std::string& name) {
  failWhenUnavailable(unavailable);
  entries.erase(name);
}

CredentialStore& defaultCredentialStore() {
  static KeychainCredentialStore store;
  return store;
}

}  // namespace korvane
