#pragma once

// The bank connections of the finance screens: what the start-up runs once.

#include "data/src/credential_store.h"

namespace korvane {
class Store;
}

namespace korvane::ui {

// The connectors keep their secrets in the application's store; API
// credentials of earlier versions become a connection while none is stored.
// Failures are ignored: the user can still set the connection up by hand.
void migrateBankConnections(Store& store, CredentialStore& secrets);

}  // namespace korvane::ui
