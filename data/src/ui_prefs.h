#pragma once

// Preferences of one device and user, kept in "local"/"ui" and never synced.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/src/base/json.h"
#include "data/src/bank_connection.h"

namespace korvane {

class CredentialStore;

struct UiPrefs {
  std::string themeMode = "system";
  std::optional<std::int64_t> accent;
  bool apiEnabled = false;
  std::int64_t apiPort = 8137;
  // Lives in the credential store (kApiTokenEntry), never in the record:
  // toJson leaves it out; fromJson still reads a token stored by older
  // versions so that takeOverApiToken can move it.
  std::string apiToken;
  bool apiAllowFinalize = false;
  std::string smtpHost;
  std::int64_t smtpPort = 587;
  std::string smtpSecurity = "starttls";
  std::string smtpUser;
  std::string mailFromName;
  std::string mailFromAddress;
  bool mailBccSelf = true;
  bool mailSignature = true;
  std::string mailSignatureName;
  std::optional<Json> mailSignatureCustom;
  bool backupEnabled = true;
  std::string backupDir;
  std::string inboxDir;
  std::string backupLast;
  std::string backupLastPath;
  std::string backupError;
  std::optional<bool> recurringAuto;
  bool dockLabels = true;
  bool updateAuto = true;
  std::string updateQuelle;
  std::string updateGeprueft;
  std::string updateUebersprungen;
  std::vector<std::string> dismissedRuleSuggestions;
  std::vector<BankConnection> bankConnections;

  static constexpr const char* kApiTokenEntry = "korvane.api.token";

  bool smtpConfigured() const { return !smtpHost.empty() && !smtpUser.empty(); }

  // Missing or null keys take the defaults; a wrong type is a TypeError.
  static UiPrefs fromJson(const Json& j);
  Json toJson() const;

  // After loading: a token read from an older record goes to the credential
  // store (true: the record must be saved again to drop it); otherwise the
  // token is read from the store.
  bool takeOverApiToken(CredentialStore& store);
  // With every save: the token into the store, removed when empty.
  void storeApiToken(CredentialStore& store) const;
};

}  // namespace korvane
