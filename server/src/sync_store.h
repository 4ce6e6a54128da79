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
  bool held = false;                   // numbering waited for the administrator
  std::vector<Row> hold{};             // token, user_id, created, met
  std::vector<Row> reports{};          // token, range_key, number
};
// None when there is no readable database of the server.
std::optional<Replaced> replacedState(Db& db);

struct RestoredLog {
  std::string logId{};
  // The replaced database continued the backup: its numbers stay taken.
  bool continued = false;
  std::size_t numbersKept = 0;
  // Numbering waits for the administrator's release.
  bool held = false;
  // The devices the backup knows, asked for their numbers.
  std::size_t devicesAsked = 0;
};
// After a restore: the backup's changes go on under a new log id, so that
// every device takes the log from its start; the place where the backup
// ended is kept beside it (restoredAt). Where `replaced` continued the
// backup, every number it handed out stays taken. Otherwise the server
// cannot know every device that finalised since the backup: numbering
// waits until the administrator releases it, and meanwhile every device
// is asked to tell the numbers it carries (see numberHold).
RestoredLog beginRestoredLog(Tx& tx, const std::optional<Replaced>& replaced, std::int64_t now);
// Where the backup ended, while the log is the one its restore began.
std::optional<std::int64_t> restoredAt(Tx& tx);

// A login asked for its numbers while numbering waits: e-mail address,
// when it signed in, and what it has told.
struct HeldDevice {
  std::string email{};
  std::int64_t created = 0;
  bool told = false;                 // it has told every number it carries
  std::int64_t numbers = 0;          // the numbers it told
  std::vector<std::string> first{};  // the first of them
};
// Whether numbering waits for the administrator after a restore.
bool numbersHeld(Tx& tx);
// Every login asked, whether it told or not; empty when not held.
std::vector<HeldDevice> numberHold(Tx& tx);
// Whether the device signed in with this token is asked for its numbers.
bool numbersAsked(Tx& tx, const std::string& tokenHash);
// Numbers this login told, as pairs of range and number; the caller has
// checked that each is carried by a document the server holds.
void numbersReported(Tx& tx, const std::string& tokenHash, const std::vector<Value>& numbers);
// The device signed in with this token has told all its numbers.
void numbersTold(Tx& tx, const std::string& tokenHash);
// The administrator ends the hold; gives the logins it asked.
std::vector<HeldDevice> releaseNumbers(Tx& tx);
// Those that have not told, as "kim@firma.de (angemeldet am 03.04.2025 um
// 08:15)" joined by ", "; empty when every login told.
std::string heldText(const std::vector<HeldDevice>& held);
// Those that have told, each with its numbers: "chefin@firma.de (angemeldet
// am …): 2 Belegnummern gemeldet (RE-25-1001, RE-25-1002)".
std::string toldText(const std::vector<HeldDevice>& held);

// "email" lower-cased and trimmed: addresses are compared this way.
std::string normalEmail(const std::string& email);

}  // namespace korvane::server
