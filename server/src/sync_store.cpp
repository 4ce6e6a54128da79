/*
 * Runs the SQL behind the server's sign-ins, change log, document numbers and restores, inside a
 * transaction the caller has opened. migrate has to run first: it makes the tables and the meta
 * row "logId", which logId, archiveLog and beginRestoredLog rely on. Changes live in one current
 * log; archiveLog and beginRestoredLog both give it a fresh id and record the earlier ids as its
 * lineage. After a restore, replacedState and beginRestoredLog either carry over the numbers and
 * the hold of the replaced database or start a hold. During a hold logins tell their numbers
 * through numbersReported and numbersTold, and releaseNumbers ends it.
 */
#include "server/src/sync_store.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <set>
#include <sstream>

#include "server/src/push_rules.h"
#include "server/src/secrets.h"

namespace korvane::server {

namespace {

// One role: `name` is the key stored in users.role, `label` the German text for people. The two
// flags are independent, so staff can write without being allowed to finalise.
struct RoleInfo {
  const char* name;
  const char* label;
  bool finalize;
  bool readOnly;
};

// As the desktop knows them.
constexpr RoleInfo kRoles[] = {
    {"owner", "Inhaber", true, false},
    {"accounting", "Buchhaltung", true, false},
    {"staff", "Mitarbeiter", false, false},
    {"taxAdvisor", "Steuerberater (nur lesen)", false, true},
};

// Exact, case-sensitive match. The pointer leads into the static table, so it stays valid; null
// means an unknown role, and each caller below decides what that implies.
const RoleInfo* roleInfo(const std::string& role) {
  for (const RoleInfo& r : kRoles)
    if (role == r.name) return &r;
  return nullptr;
}

// Run in this order by migrate, on SQLite and PostgreSQL alike, so the statements keep to what
// both understand. IF NOT EXISTS leaves an existing table as it is: a column added here reaches
// older databases only through an ALTER TABLE in migrate, as "received" does.
const char* kSchema[] = {
    "CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS users(id TEXT PRIMARY KEY, email TEXT NOT NULL UNIQUE, "
    "name TEXT NOT NULL, role TEXT NOT NULL, active BIGINT NOT NULL, password TEXT NOT NULL, "
    "totp TEXT, totp_pending TEXT, totp_step BIGINT NOT NULL DEFAULT 0)",
    "CREATE TABLE IF NOT EXISTS tokens(hash TEXT PRIMARY KEY, user_id TEXT NOT NULL, "
    "created BIGINT NOT NULL, expires BIGINT NOT NULL)",
    "CREATE INDEX IF NOT EXISTS tokens_user ON tokens(user_id)",
    "CREATE TABLE IF NOT EXISTS changes(seq BIGINT PRIMARY KEY, entity TEXT NOT NULL, "
    "rid TEXT NOT NULL, data TEXT, device TEXT NOT NULL, usr TEXT NOT NULL, at TEXT NOT NULL)",
    "CREATE INDEX IF NOT EXISTS changes_key ON changes(entity, rid, seq)",
    "CREATE TABLE IF NOT EXISTS archive(log_id TEXT NOT NULL, seq BIGINT NOT NULL, "
    "entity TEXT NOT NULL, rid TEXT NOT NULL, data TEXT, device TEXT NOT NULL, "
    "usr TEXT NOT NULL, at TEXT NOT NULL, PRIMARY KEY(log_id, seq))",
    "CREATE TABLE IF NOT EXISTS outcomes(key TEXT PRIMARY KEY, answer TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS ranges(key TEXT PRIMARY KEY, next BIGINT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS numbers(range_key TEXT NOT NULL, number TEXT NOT NULL, "
    "doc TEXT NOT NULL, device TEXT NOT NULL, at TEXT NOT NULL, PRIMARY KEY(range_key, number))",
    // Records carried in parts: each upload, and its parts in rows of their own.
    "CREATE TABLE IF NOT EXISTS uploads(id TEXT PRIMARY KEY, user_id TEXT NOT NULL, "
    "device TEXT NOT NULL, entity TEXT NOT NULL, rid TEXT NOT NULL, pieces BIGINT NOT NULL, "
    "bytes BIGINT NOT NULL, sha256 TEXT NOT NULL, created BIGINT NOT NULL, "
    "verified BIGINT NOT NULL DEFAULT 0, sealed BIGINT NOT NULL DEFAULT 0, "
    "committed BIGINT NOT NULL DEFAULT 0, received BIGINT NOT NULL DEFAULT 0)",
    "CREATE TABLE IF NOT EXISTS parts(upload TEXT NOT NULL, n BIGINT NOT NULL, body TEXT NOT NULL, "
    "PRIMARY KEY(upload, n))",
    // While numbering waits after a restore (meta "numbersHeld"): the
    // logins asked for their numbers (met 0) and those that told them (met 1).
    "CREATE TABLE IF NOT EXISTS number_hold(token TEXT PRIMARY KEY, user_id TEXT NOT NULL, "
    "created BIGINT NOT NULL, met BIGINT NOT NULL)",
    // The numbers each of those logins told.
    "CREATE TABLE IF NOT EXISTS number_reports(token TEXT NOT NULL, range_key TEXT NOT NULL, "
    "number TEXT NOT NULL, PRIMARY KEY(token, range_key, number))",
    // Each finalised document an archive took out of the log, by the place
    // of its latest version in the archive.
    "CREATE TABLE IF NOT EXISTS finalised(rid TEXT PRIMARY KEY, log_id TEXT NOT NULL, "
    "seq BIGINT NOT NULL)",
};

// Reads by position: the indexes follow the column order of kUserColumns, and both have to change
// together. A NULL in totp or totp_pending becomes an empty optional.
std::optional<UserRow> userFrom(const std::optional<Row>& r) {
  if (!r) return std::nullopt;
  const Row& v = *r;
  UserRow u;
  u.id = asText(v[0]);
  u.email = asText(v[1]);
  u.name = asText(v[2]);
  u.role = asText(v[3]);
  u.active = asInt(v[4]) != 0;
  u.passwordHash = asText(v[5]);
  if (!isNull(v[6])) u.totp = asText(v[6]);
  if (!isNull(v[7])) u.totpPending = asText(v[7]);
  u.totpStep = asInt(v[8]);
  return u;
}

// Ends in a blank because the callers append their WHERE or ORDER BY directly.
constexpr const char* kUserColumns =
    "SELECT id, email, name, role, active, password, totp, totp_pending, totp_step FROM users ";

// Stores a missing value as NULL, which userFrom turns back into an empty optional; an empty
// string would read as a secret that is present.
Value optional(const std::optional<std::string>& v) { return v ? Value(*v) : Value(nullptr); }

// Inserts the key or overwrites its value. Where a value already stored has to win, migrate uses
// its own insert with DO NOTHING instead.
void setMeta(Tx& tx, const std::string& key, const std::string& value) {
  tx.exec(
      "INSERT INTO meta(key, value) VALUES(?, ?) ON CONFLICT(key) DO UPDATE SET value = "
      "excluded.value",
      {key, value});
}

// The logs this database continues: archived ones, and those of the
// backups it was restored from.
std::vector<std::string> lineage(Tx& tx) {
  // Joins two sources, the blank-separated ids in meta and the ids found in the archive, so one id
  // can appear twice. keepLineage removes the repeats when it stores the list.
  std::vector<std::string> out;
  std::istringstream words(tx.text("SELECT value FROM meta WHERE key = 'lineage'").value_or(""));
  for (std::string w; words >> w;) out.push_back(w);
  for (const Row& r : tx.rows("SELECT DISTINCT log_id FROM archive")) out.push_back(asText(r[0]));
  return out;
}

// Replaces the stored list as a whole, so callers start from lineage() and add to it. Sorting
// comes first because unique only drops neighbours that are equal. The blank is the separator, so
// a log id must not contain one.
void keepLineage(Tx& tx, std::vector<std::string> logs) {
  std::sort(logs.begin(), logs.end());
  logs.erase(std::unique(logs.begin(), logs.end()), logs.end());
  std::string value;
  for (const std::string& l : logs) value += (value.empty() ? "" : " ") + l;
  setMeta(tx, "lineage", value);
}

bool contains(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

// The settings record's latest change in the log: none without one, a
// null inside for a deletion.
std::optional<std::optional<std::string>> companyInLog(Tx& tx) {
  auto r = tx.row(
      "SELECT data FROM changes WHERE entity = 'settings' AND rid = 'company' ORDER BY seq DESC "
      "LIMIT 1");
  if (!r) return std::nullopt;
  // Both branches give an optional string, which is then wrapped once more: a deletion returns a
  // filled outer value with nothing inside. That keeps it apart from the missing record above, and
  // archiveLog and companyRecord treat the two differently.
  return isNull((*r)[0]) ? std::nullopt : std::optional(asText((*r)[0]));
}

// A restore over the database the server ran on: what it handed out since
// the backup stays taken.
std::size_t keepNumbersOf(Tx& tx, const Replaced& replaced) {
  // The numbers the backup already holds, read up front so that `kept` counts only those added
  // from the replaced database.
  std::set<std::pair<std::string, std::string>> have;
  for (const Row& r : tx.rows("SELECT range_key, number FROM numbers"))
    have.emplace(asText(r[0]), asText(r[1]));
  std::size_t kept = 0;
  for (const Row& n : replaced.numbers) {
    if (have.contains({asText(n[0]), asText(n[1])})) continue;
    tx.exec(
        "INSERT INTO numbers(range_key, number, doc, device, at) VALUES(?, ?, ?, ?, ?) "
        "ON CONFLICT(range_key, number) DO NOTHING",
        n);
    ++kept;
  }
  // A range only moves forward. With 1005 in the backup and 1009 in the replaced database the next
  // number is 1009; the other way round 1009 stays too. Taking the lower one would hand out
  // numbers again.
  for (const Row& r : replaced.ranges)
    tx.exec(
        "INSERT INTO ranges(key, next) VALUES(?, ?) ON CONFLICT(key) DO UPDATE SET next = CASE "
        "WHEN excluded.next > ranges.next THEN excluded.next ELSE ranges.next END",
        r);
  return kept;
}

// The hold of the database that continued the backup is the later one.
void keepHoldOf(Tx& tx, const Replaced& replaced) {
  // The backup's own hold is dropped completely before the other is copied, so the two do not mix.
  // If the replaced database had no hold, one carried in the backup ends here as well.
  tx.exec("DELETE FROM number_hold");
  tx.exec("DELETE FROM number_reports");
  if (!replaced.held) {
    tx.exec("DELETE FROM meta WHERE key = 'numbersHeld'");
    return;
  }
  setMeta(tx, "numbersHeld", "1");
  for (const Row& h : replaced.hold)
    tx.exec("INSERT INTO number_hold(token, user_id, created, met) VALUES(?, ?, ?, ?)", h);
  for (const Row& r : replaced.reports)
    tx.exec("INSERT INTO number_reports(token, range_key, number) VALUES(?, ?, ?)", r);
}

// A restore without the database that continued the backup: which numbers
// were handed out since is unknown, and so is every device that finalised
// since (one that signed in after the backup is not in it). Numbering
// waits for the administrator; every device the backup knows, by its
// login, is asked to tell its numbers, those that told before it again.
std::size_t holdNumbering(Tx& tx, std::int64_t now) {
  setMeta(tx, "numbersHeld", "1");
  tx.exec("DELETE FROM number_hold");
  tx.exec("DELETE FROM number_reports");
  // Only logins that have not expired at `now` are asked; one that expires exactly then still
  // counts. Each starts with met 0, and reports left from an earlier hold are already gone.
  tx.exec(
      "INSERT INTO number_hold(token, user_id, created, met) SELECT hash, user_id, created, 0 "
      "FROM tokens WHERE expires >= ?",
      {now});
  return static_cast<std::size_t>(
      tx.integer("SELECT COUNT(*) FROM number_hold WHERE met = 0").value_or(0));
}

// Gives the sign-in time in the server's local time zone, to the minute.
std::string signedIn(const HeldDevice& d) {
  const std::time_t at = static_cast<std::time_t>(d.created);
  std::tm day{};
  ::localtime_r(&at, &day);
  char date[32];
  std::strftime(date, sizeof date, "%d.%m.%Y um %H:%M", &day);
  return d.email + " (angemeldet am " + date + ")";
}

// The first ten entries of `held` that pass `take`, each as `text` gives
// it, joined by ", ", and how many more there are.
template <class Take, class Text>
std::string listed(const std::vector<HeldDevice>& held, Take take, Text text) {
  constexpr std::size_t kNamed = 10;
  std::string out;
  std::size_t n = 0;
  for (const HeldDevice& d : held) {
    if (!take(d)) continue;
    // `n` counts past the limit so that the rest can be told: with 12 matching entries ten are
    // named and " und 2 weitere" follows. With exactly ten nothing is added.
    if (n++ < kNamed) out += (out.empty() ? "" : ", ") + text(d);
  }
  if (n > kNamed) out += " und " + std::to_string(n - kNamed) + " weitere";
  return out;
}

}  // namespace

bool knownRole(const std::string& role) { return roleInfo(role) != nullptr; }
bool mayFinalize(const std::string& role) {
  const RoleInfo* r = roleInfo(role);
  return r && r->finalize;
}
// An unknown role counts as read-only, and mayFinalize refuses it too, so a role missing from
// kRoles gets the fewest rights.
bool readOnlyRole(const std::string& role) {
  const RoleInfo* r = roleInfo(role);
  return !r || r->readOnly;
}
// An unknown role is shown by its raw name.
std::string roleLabel(const std::string& role) {
  const RoleInfo* r = roleInfo(role);
  return r ? r->label : role;
}

// Can run again on a database that is already set up: each step checks for what it would add. All
// steps share one transaction, so the markers in meta are stored together with the work they stand
// for.
void migrate(Db& db) {
  const bool postgres = db.engine() == "postgresql";
  db.transaction(true, [&](Tx& tx) {
    // Comes first because the steps below query uploads, meta and number_hold, which a new
    // database does not have yet.
    for (const char* sql : kSchema) tx.exec(sql);
    // The bytes an upload's parts hold, from before the server counted them.
    if (!tx.integer(postgres
                        ? "SELECT 1 FROM information_schema.columns WHERE table_schema = "
                          "current_schema() AND table_name = 'uploads' AND column_name = "
                          "'received'"
                        : "SELECT 1 FROM pragma_table_info('uploads') WHERE name = 'received'")) {
      // A new database already got the column from kSchema and skips this block. For older rows
      // the sum is filled in once, with 0 for an upload without parts.
      tx.exec("ALTER TABLE uploads ADD COLUMN received BIGINT NOT NULL DEFAULT 0");
      // Counts bytes, not characters: "ü" in UTF-8 is one character but two bytes. SQLite's
      // length() counts characters in a text, hence the cast to BLOB there.
      tx.exec(std::string("UPDATE uploads SET received = (SELECT COALESCE(SUM(") +
              (postgres ? "octet_length(p.body)" : "length(CAST(p.body AS BLOB))") +
              "), 0) FROM parts p WHERE p.upload = uploads.id)");
    }
    // The id must survive later runs. archiveLog and beginRestoredLog change it with a plain
    // UPDATE, which would do nothing without this row.
    if (!tx.text("SELECT value FROM meta WHERE key = 'logId'"))
      tx.exec("INSERT INTO meta(key, value) VALUES('logId', ?)", {"log-" + randomId()});
    tx.exec("INSERT INTO meta(key, value) VALUES('schema', '1') ON CONFLICT(key) DO NOTHING");
    // Logs from before the server kept the numbers its documents carry.
    if (!tx.text("SELECT value FROM meta WHERE key = 'numbers'")) {
      // The marker written next keeps this pass over the log from being repeated on later runs.
      keepLogNumbers(tx);
      tx.exec("INSERT INTO meta(key, value) VALUES('numbers', '1')");
    }
    // A hold from before it waited for the administrator: it still does.
    if (tx.integer("SELECT 1 FROM number_hold WHERE met = 0 LIMIT 1"))
      tx.exec(
          "INSERT INTO meta(key, value) VALUES('numbersHeld', '1') ON CONFLICT(key) DO NOTHING");
  });
}

// Leaves out the password hash and both sealed secrets. "totp" only says whether a second factor
// is confirmed; one still pending gives false.
Json userJson(const UserRow& u) {
  Json j = Json::object();
  j["id"] = u.id;
  j["email"] = u.email;
  j["name"] = u.name;
  j["role"] = u.role;
  j["active"] = u.active;
  j["totp"] = u.totp.has_value();
  return j;
}

std::optional<UserRow> userById(Tx& tx, const std::string& id) {
  return userFrom(tx.row(std::string(kUserColumns) + "WHERE id = ?", {id}));
}

// Finds the address however it was typed, because saveUser stores it in the same normal form.
std::optional<UserRow> userByEmail(Tx& tx, const std::string& email) {
  return userFrom(tx.row(std::string(kUserColumns) + "WHERE email = ?", {normalEmail(email)}));
}

std::vector<UserRow> allUsers(Tx& tx) {
  std::vector<UserRow> out;
  for (Row& r : tx.rows(std::string(kUserColumns) + "ORDER BY email"))
    out.push_back(*userFrom(std::move(r)));
  return out;
}

// Overwrites every column of an existing id, so pass a complete row, usually one read before and
// changed: an empty totp clears the stored secret. The conflict clause covers only the id; an
// address that belongs to another user breaks the UNIQUE rule and the statement fails.
void saveUser(Tx& tx, const UserRow& u) {
  tx.exec(
      "INSERT INTO users(id, email, name, role, active, password, totp, totp_pending, totp_step) "
      "VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT(id) DO UPDATE SET email = excluded.email, "
      "name = excluded.name, role = excluded.role, active = excluded.active, "
      "password = excluded.password, totp = excluded.totp, totp_pending = excluded.totp_pending, "
      "totp_step = excluded.totp_step",
      {u.id, normalEmail(u.email), u.name, u.role, std::int64_t{u.active ? 1 : 0}, u.passwordHash,
       optional(u.totp), optional(u.totpPending), u.totpStep});
}

int activeOwners(Tx& tx) {
  return static_cast<int>(
      tx.integer("SELECT COUNT(*) FROM users WHERE role = 'owner' AND active = 1").value_or(0));
}

// Ends all logins of the user at once; the user's own row is untouched.
void revokeTokens(Tx& tx, const std::string& userId) {
  tx.exec("DELETE FROM tokens WHERE user_id = ?", {userId});
}

// Throws std::bad_optional_access when the row is missing, as in a database migrate has not set
// up. replacedState counts on that.
std::string logId(Tx& tx) { return tx.text("SELECT value FROM meta WHERE key = 'logId'").value(); }

std::int64_t lastSeq(Tx& tx) { return tx.integer("SELECT MAX(seq) FROM changes").value_or(0); }

std::string archiveLog(Tx& tx) {
  const std::string old = logId(tx);
  // Three cases: a record in the log is copied to meta, a deletion removes the copy, and a log
  // without the record leaves the copy of an earlier archive in place. This has to happen before
  // the log is emptied.
  if (auto company = companyInLog(tx)) {
    if (*company)
      setMeta(tx, "company", **company);
    else
      tx.exec("DELETE FROM meta WHERE key = 'company'");
  }
  // A sealed firm stays sealed: its encryption record and the key shares
  // begin the new log, or the devices' sealed records would find a plain
  // server and no device could be unlocked any more.
  std::vector<Row> sealing;
  auto e2e = tx.row(
      "SELECT data FROM changes WHERE entity = 'settings' AND rid = 'e2e' ORDER BY seq DESC "
      "LIMIT 1");
  // Only when the latest encryption record is not a deletion. The query takes the newest version
  // of each record and drops those whose newest version is a deletion; it must read them before
  // the log is cleared below.
  if (e2e && !isNull((*e2e)[0]))
    sealing = tx.rows(
        "SELECT entity, rid, data, device, usr, at FROM changes c "
        "WHERE (entity = 'keyshares' OR (entity = 'settings' AND rid = 'e2e')) "
        "AND seq = (SELECT MAX(seq) FROM changes d WHERE d.entity = c.entity AND d.rid = c.rid) "
        "AND data IS NOT NULL ORDER BY seq");
  keepFinalisedOf(tx, old);
  // Rows keep their seq under the old log id, so the pair still names the same change once the new
  // log counts from 1 again.
  tx.exec(
      "INSERT INTO archive(log_id, seq, entity, rid, data, device, usr, at) "
      "SELECT ?, seq, entity, rid, data, device, usr, at FROM changes",
      {old});
  tx.exec("DELETE FROM changes");
  // The carried records are numbered anew in their old order: three of them become 1, 2 and 3, and
  // lastSeq then gives 3. Without a sealed firm the new log starts empty.
  std::int64_t seq = 0;
  for (Row& r : sealing)
    tx.exec(
        "INSERT INTO changes(seq, entity, rid, data, device, usr, at) VALUES (?, ?, ?, ?, ?, ?, ?)",
        {++seq, std::move(r[0]), std::move(r[1]), std::move(r[2]), std::move(r[3]), std::move(r[4]),
         std::move(r[5])});
  // A push's answer goes with its log: the device sends its changes again
  // into the new one. A finalisation's stays with the number it gave.
  tx.exec("DELETE FROM outcomes WHERE key NOT LIKE 'finalize:%' AND key NOT LIKE 'cancel:%'");
  std::vector<std::string> logs = lineage(tx);
  // Added by hand because lineage() finds archived logs by their rows, and a log that was empty
  // left none.
  logs.push_back(old);
  keepLineage(tx, std::move(logs));
  const std::string fresh = "log-" + randomId();
  tx.exec("UPDATE meta SET value = ? WHERE key = 'logId'", {fresh});
  return fresh;
}

std::optional<std::string> companyRecord(Tx& tx) {
  // An entry in the log decides even when it is a deletion: the result is then none, without
  // falling back to the copy in meta.
  if (auto company = companyInLog(tx)) return *company;
  return tx.text("SELECT value FROM meta WHERE key = 'company'");
}

// Reads everything in one transaction, so that numbers, ranges and hold belong to the same state.
// Any database error, such as a missing table, gives none for the whole, and beginRestoredLog then
// holds numbering.
std::optional<Replaced> replacedState(Db& db) {
  Replaced r;
  try {
    db.transaction(false, [&](Tx& tx) {
      r.logId = logId(tx);
      r.lastSeq = lastSeq(tx);
      r.lineage = lineage(tx);
      r.numbers = tx.rows("SELECT range_key, number, doc, device, at FROM numbers");
      r.ranges = tx.rows("SELECT key, next FROM ranges");
      r.held = numbersHeld(tx);
      r.hold = tx.rows("SELECT token, user_id, created, met FROM number_hold");
      r.reports = tx.rows("SELECT token, range_key, number FROM number_reports");
    });
  } catch (const DbError&) {
    return std::nullopt;
  } catch (const std::bad_optional_access&) {
    // Thrown by logId when meta has no log id.
    return std::nullopt;
  }
  return r;
}

// Works on the restored database, with `replaced` read from the other one beforehand. The changes
// keep their seq; only the log id is new.
RestoredLog beginRestoredLog(Tx& tx, const std::optional<Replaced>& replaced, std::int64_t now) {
  RestoredLog out;
  // Both values describe the backup, so the id has to be read before it is replaced below.
  const std::string backupLog = logId(tx);
  const std::int64_t backupLast = lastSeq(tx);
  std::vector<std::string> logs = lineage(tx);
  logs.push_back(backupLog);
  // Two ways to have continued the backup: still in the same log and at least as far, or in a
  // later log that lists the backup's among its earlier ones. With the backup at seq 120, a
  // replaced database at 150 in the same log continued it, while one at 100 did not.
  out.continued = replaced && ((replaced->logId == backupLog && replaced->lastSeq >= backupLast) ||
                               contains(replaced->lineage, backupLog));
  if (out.continued) {
    out.numbersKept = keepNumbersOf(tx, *replaced);
    keepHoldOf(tx, *replaced);
    out.held = replaced->held;
    // Logs begun after the backup are unknown to it, so the replaced database's ids join the
    // lineage. A later restore from a backup of one of them can then still be recognised.
    logs.insert(logs.end(), replaced->lineage.begin(), replaced->lineage.end());
    logs.push_back(replaced->logId);
  } else {
    out.devicesAsked = holdNumbering(tx, now);
    out.held = true;
  }
  keepLineage(tx, std::move(logs));
  out.logId = "log-" + randomId();
  tx.exec("UPDATE meta SET value = ? WHERE key = 'logId'", {out.logId});
  // Stored as the new log id, a blank and the seq where the backup ended; restoredAt takes it
  // apart again.
  setMeta(tx, "restored", out.logId + " " + std::to_string(backupLast));
  return out;
}

std::optional<std::int64_t> restoredAt(Tx& tx) {
  const std::optional<std::string> mark = tx.text("SELECT value FROM meta WHERE key = 'restored'");
  const std::string log = logId(tx);
  // The mark names the log it was made for, so it lapses by itself once archiveLog gives a new id.
  // The blank in the comparison makes the whole id match, not just its beginning.
  if (!mark || !mark->starts_with(log + " ")) return std::nullopt;
  return std::stoll(mark->substr(log.size() + 1));
}

// Only the presence of the key counts, not its value.
bool numbersHeld(Tx& tx) {
  return tx.text("SELECT value FROM meta WHERE key = 'numbersHeld'").has_value();
}

// Sorted by address, then by sign-in time. The LEFT JOIN keeps logins whose user no longer exists
// and shows the user id in place of the address.
std::vector<HeldDevice> numberHold(Tx& tx) {
  std::vector<HeldDevice> out;
  if (!numbersHeld(tx)) return out;
  constexpr std::int64_t kShown = 5;
  for (const Row& r :
       tx.rows("SELECT COALESCE(u.email, h.user_id), h.created, h.met, h.token FROM number_hold h "
               "LEFT JOIN users u ON u.id = h.user_id ORDER BY 1, 2")) {
    HeldDevice d{.email = asText(r[0]), .created = asInt(r[1]), .told = asInt(r[2]) != 0};
    // The full count, while `first` below takes at most kShown of the numbers. For seven numbers
    // told that gives 7 and a list of five.
    d.numbers =
        tx.integer("SELECT COUNT(*) FROM number_reports WHERE token = ?", {r[3]}).value_or(0);
    for (const Row& n : tx.rows("SELECT number FROM number_reports WHERE token = ? ORDER BY "
                                "range_key, number LIMIT ?",
                                {r[3], kShown}))
      d.first.push_back(asText(n[0]));
    out.push_back(std::move(d));
  }
  return out;
}

bool numbersAsked(Tx& tx, const std::string& tokenHash) {
  if (!numbersHeld(tx)) return false;
  // A login without a row counts as not yet met, so a device that signed in after the restore is
  // asked as well.
  return tx.integer("SELECT met FROM number_hold WHERE token = ?", {tokenHash}).value_or(0) == 0;
}

void numbersReported(Tx& tx, const std::string& tokenHash, const std::vector<Value>& numbers) {
  // A login that signed in after the restore is asked from its first report on.
  tx.exec(
      "INSERT INTO number_hold(token, user_id, created, met) SELECT hash, user_id, created, 0 "
      "FROM tokens WHERE hash = ? ON CONFLICT(token) DO NOTHING",
      {tokenHash});
  // Steps through the pairs: four values give (0, 1) and (2, 3), and a last value without a
  // partner is ignored. A report sent again adds nothing, so the counts in numberHold stay right.
  for (std::size_t i = 0; i + 1 < numbers.size(); i += 2)
    tx.exec(
        "INSERT INTO number_reports(token, range_key, number) VALUES(?, ?, ?) "
        "ON CONFLICT(token, range_key, number) DO NOTHING",
        {tokenHash, numbers[i], numbers[i + 1]});
}

// Also works without an earlier report, as for a device that carries no numbers: the row is then
// created with met 1. A hash that is not in tokens changes nothing.
void numbersTold(Tx& tx, const std::string& tokenHash) {
  tx.exec(
      "INSERT INTO number_hold(token, user_id, created, met) SELECT hash, user_id, created, 1 "
      "FROM tokens WHERE hash = ? ON CONFLICT(token) DO UPDATE SET met = 1",
      {tokenHash});
}

std::vector<HeldDevice> releaseNumbers(Tx& tx) {
  // Read before the deletes, since the list comes from the rows they remove. Without a hold it is
  // empty.
  std::vector<HeldDevice> held = numberHold(tx);
  tx.exec("DELETE FROM meta WHERE key = 'numbersHeld'");
  tx.exec("DELETE FROM number_hold");
  tx.exec("DELETE FROM number_reports");
  return held;
}

std::string heldText(const std::vector<HeldDevice>& held) {
  return listed(
      held, [](const HeldDevice& d) { return !d.told; }, signedIn);
}

std::string toldText(const std::vector<HeldDevice>& held) {
  return listed(
      held, [](const HeldDevice& d) { return d.told; },
      [](const HeldDevice& d) {
        // A login that told it was done without naming a number gets its own wording, so it is not
        // mistaken for one that has yet to answer.
        if (d.numbers == 0) return signedIn(d) + ": keine Belegnummern gemeldet";
        std::string out = signedIn(d) + ": " + std::to_string(d.numbers) +
                          (d.numbers == 1 ? " Belegnummer" : " Belegnummern") + " gemeldet (";
        for (std::size_t i = 0; i < d.first.size(); ++i) out += (i ? ", " : "") + d.first[i];
        // The ellipsis appears when more numbers were told than are listed, as with 7 told and 5
        // named.
        return out + (static_cast<std::int64_t>(d.first.size()) < d.numbers ? ", …)" : ")");
      });
}

std::string normalEmail(const std::string& email) {
  std::string out;
  const auto first = email.find_first_not_of(" \t\r\n");
  const auto last = email.find_last_not_of(" \t\r\n");
  // An empty or blank address gives an empty string. The check has to come before substr, which
  // throws when started at npos.
  if (first == std::string::npos) return out;
  // The cast matters because tolower is undefined for negative values, which bytes beyond ASCII
  // can be where char is signed.
  for (char c : email.substr(first, last - first + 1))
    out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace korvane::server
