#pragma once

// The FinTS connector and the secrets of bank connections in the secure
// credential store (never in the database): PIN, session state, chosen TAN
// method, API login and secret key.

#include <exception>
#include <functional>
#include <optional>
#include <string>

#include "bank/src/connector.h"
#include "data/src/credential_store.h"
#include "fints/src/v3/protocol.h"

namespace korvane::connector {

// "korvane.bank." + connection id + "." + name.
std::string _k(const std::string& id, const std::string& name);

bool hasPin(const std::string& id);
// False where the device has no credential store to keep a PIN in.
bool canKeepSecrets();
// Written when not empty, deleted otherwise.
void setPin(const std::string& id, const std::optional<std::string>& pin);
bool hasApiKey(const std::string& id);
// Both trimmed and written; both deleted when either is missing.
void setApiKey(const std::string& id, const std::optional<std::string>& login,
               const std::optional<std::string>& secret);
// Deletes every entry of the connection, of either kind.
void forget(const std::string& id);
// API credentials of earlier versions moved to a new connection, or none.
std::optional<BankConnection> migrateLegacy();

// The German message for a failure of the FinTS client.
std::string fintsError(const std::exception_ptr& error);

std::unique_ptr<BankConnector> openFints(const BankConnection& connection, BankPrompts& prompts);
std::unique_ptr<BankConnector> openApi(const BankConnection& connection);

// Where the connectors keep their secrets: the application's store unless
// set (tests give a memory store).
CredentialStore& secrets();
void setSecrets(CredentialStore* store);
// Test seam: the environment each FinTS client gets (a transport trusting
// the test bank's CA); the default environment checks against the system's
// certificates.
void setFintsEnvironment(std::function<fints::ProtocolEnvironment()> make);

inline constexpr const char* kLegacyLogin = "korvane.qonto.login";
inline constexpr const char* kLegacySecret = "korvane.qonto.secret";

}  // namespace korvane::connector
