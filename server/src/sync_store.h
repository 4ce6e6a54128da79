#pragma once

// What the sync server keeps, over any Db: users, tokens, the change log
// with its log id, the number ranges and the answers kept for repeated
// requests. Each operation takes the open transaction it works in.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/src/base/json.h"
#include "server/src/db.h"

namespace korvane::server {

struct UserRow {
  std::string id{};
  std::string email{};
  std::string name{};
  std::string role{};
  bool active = true;
  std::string passwordHash{};
  std::optional<std::string> totp{};       // sealed secret, once confirmed
  std::optional<std::string> totpPending{};  // sealed secret, until confirmed
  std::int64_t totpStep = 0;               // last step used: a code counts once
};

// The role names the client knows, and what the server checks of them.
bool knownRole(const std::string& role);
bool mayFinalize(const std::string& role);  // documentsFinalize
bool readOnlyRole(const std::string& role);
std::string roleLabel(const std::string& role);

// Creates or updates the tables; the log id is made once.
void migrate(Db& db);

Json userJson(const UserRow& u);
std::optional<UserRow> userById(Tx& tx, const std::string& id);
std::optional<UserRow> userByEmail(Tx& tx, const std::string& email);
std::vector<UserRow> allUsers(Tx& tx);
void saveUser(Tx& tx, const UserRow& u);
int activeOwners(Tx& tx);
void revokeTokens(Tx& tx, const std::string& userId);

std::string logId(Tx& tx);
std::int64_t lastSeq(Tx& tx);
// Archives the log into the table "archive" under its log id and starts a
// new, empty log with a new id. Users, number ranges, the numbers handed
// out, the answers to finalisations and cancellations and the firm's
// settings record stay: finalising goes on at once, and a finalisation
// sent again is answered as before.
std::string archiveLog(Tx& tx);
// The firm's settings record as finalising reads it: the log's latest
// version, or the one the last archive kept while the log holds none. None
// for no record or a deletion.
std::optional<std::string> companyRecord(Tx& tx);
// After a restore: the backup's changes go on under a new log id, so that
// every device takes the log from its start; the place where the backup
// ended is kept beside it (restoredAt). Gives the new id.
std::string beginRestoredLog(Tx& tx);
// Where the backup ended, while the log is the one its restore began.
std::optional<std::int64_t> restoredAt(Tx& tx);

// "email" lower-cased and trimmed: addresses are compared this way.
std::string normalEmail(const std::string& email);

}  // namespace korvane::server
