/*
 * Holds what the service sections share for one run: the credential store in use, the call that
 * ends the program for a restart, and the QML files filling their slots. Only the address of the
 * installed store is kept, so it must outlive its use here.
 */
#include "ui/settings/service_common.h"

#include "data/src/credential_store.h"
#include "data/src/db_location.h"
#include "ui/common/screen_hooks.h"

namespace korvane::ui {

namespace {
CredentialStore* secretsInUse = nullptr;
}

CredentialStore& serviceSecrets() {
  return secretsInUse ? *secretsInUse : defaultCredentialStore();
}

void useServiceSecrets(CredentialStore* secrets) { secretsInUse = secrets; }

std::function<void()>& restartProgram() {
  static std::function<void()> quit = [] { quitForRestart(); };
  return quit;
}

void installServiceScreens(CredentialStore& secrets) {
  useServiceSecrets(&secrets);
  auto& places = screenHooks().settings;
  places.apiSettings = "ApiSettingsSection.qml";
  places.syncSettings = "SyncSettings.qml";
  places.sealedKeys = "SealedKeysSection.qml";
  places.autoBackup = "AutoBackupSection.qml";
  places.dbCrypt = "DbCryptSection.qml";
  places.update = "UpdateSection.qml";
}

}  // namespace korvane::ui
