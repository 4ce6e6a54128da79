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

// What a restore takes over from the database it replaces: the numbers it
// handed out since the backup, and its hold on numbering.
struct Replaced {
  std::string logId{};
  std::int64_t lastSeq = 0;
  std::vector<std::string> lineage{};  // earlier logs this database continues
  std::vector<Row> numbers{};          // range_key, number, doc, device, at
  std::vector<Row> ranges{};           // key, next
  std::vector<Row> hold{};             // token, user_id, created, met
};
// None when there is no readable database of the server.
std::optional<Replaced> replacedState(Db& db);

struct RestoredLog {
  std::string logId{};
  // The replaced database continued the backup: its numbers stay taken.
  bool continued = false;
  std::size_t numbersKept = 0;
  // Otherwise numbering waits for this many devices the backup knows.
  std::size_t devicesHeld = 0;
};
// After a restore: the backup's changes go on under a new log id, so that
// every device takes the log from its start; the place where the backup
// ended is kept beside it (restoredAt). Where `replaced` continued the
// backup, every number it handed out stays taken; else numbering waits
// until each device the backup knows has told which numbers it carries
// (see numberHold), or the administrator releases it.
RestoredLog beginRestoredLog(Tx& tx, const std::optional<Replaced>& replaced, std::int64_t now);
// Where the backup ended, while the log is the one its restore began.
std::optional<std::int64_t> restoredAt(Tx& tx);

// The devices numbering waits for, by their login: e-mail address and when
// they signed in. Empty when numbering is not held.
struct HeldDevice {
  std::string email{};
  std::int64_t created = 0;
};
std::vector<HeldDevice> numberHold(Tx& tx);
// Whether the device signed in with this token is asked for its numbers.
bool numbersAsked(Tx& tx, const std::string& tokenHash);
// The device signed in with this token has told its numbers.
void numbersTold(Tx& tx, const std::string& tokenHash);
// The administrator ends the hold; gives the devices it still waited for.
std::vector<HeldDevice> releaseNumbers(Tx& tx);
// "kim@firma.de (angemeldet am 03.04.2025 um 08:15)", joined by ", ".
std::string heldText(const std::vector<HeldDevice>& held);

// "email" lower-cased and trimmed: addresses are compared this way.
std::string normalEmail(const std::string& email);

}  // namespace korvane::server
