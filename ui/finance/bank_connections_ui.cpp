#include "ui/finance/bank_connections_ui.h"

#include "bank/src/connector_io.h"
#include "data/src/store.h"

namespace korvane::ui {

void migrateBankConnections(Store& store, CredentialStore& secrets) {
  connector::setSecrets(&secrets);
  if (!store.ui.bankConnections.empty()) return;
  std::optional<BankConnection> migrated;
  try {
    migrated = connector::migrateLegacy();
    if (!migrated) return;
    store.ui.bankConnections.push_back(*migrated);
    store.saveUi();
  } catch (const std::exception&) {
    // Not saved: the credentials go back to the old entries for the next start.
    if (!migrated) return;
    std::erase_if(store.ui.bankConnections,
                  [&](const BankConnection& c) { return c.id == migrated->id; });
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

}  // namespace korvane::ui
