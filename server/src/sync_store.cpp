#include "server/src/sync_store.h"

#include <algorithm>
#include <cctype>

#include "server/src/push_rules.h"
#include "server/src/secrets.h"

namespace korvane::server {

namespace {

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

const RoleInfo* roleInfo(const std::string& role) {
  for (const RoleInfo& r : kRoles)
    if (role == r.name) return &r;
  return nullptr;
}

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
    "committed BIGINT NOT NULL DEFAULT 0)",
    "CREATE TABLE IF NOT EXISTS parts(upload TEXT NOT NULL, n BIGINT NOT NULL, body TEXT NOT NULL, "
    "PRIMARY KEY(upload, n))",
};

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

constexpr const char* kUserColumns =
    "SELECT id, email, name, role, active, password, totp, totp_pending, totp_step FROM users ";

Value optional(const std::optional<std::string>& v) { return v ? Value(*v) : Value(nullptr); }

}  // namespace

bool knownRole(const std::string& role) { return roleInfo(role) != nullptr; }
bool mayFinalize(const std::string& role) {
  const RoleInfo* r = roleInfo(role);
  return r && r->finalize;
}
bool readOnlyRole(const std::string& role) {
  const RoleInfo* r = roleInfo(role);
  return !r || r->readOnly;
}
std::string roleLabel(const std::string& role) {
  const RoleInfo* r = roleInfo(role);
  return r ? r->label : role;
}

void migrate(Db& db) {
  db.transaction(true, [](Tx& tx) {
    for (const char* sql : kSchema) tx.exec(sql);
    if (!tx.text("SELECT value FROM meta WHERE key = 'logId'"))
      tx.exec("INSERT INTO meta(key, value) VALUES('logId', ?)", {"log-" + randomId()});
    tx.exec("INSERT INTO meta(key, value) VALUES('schema', '1') ON CONFLICT(key) DO NOTHING");
    // Logs from before the server kept the numbers its documents carry.
    if (!tx.text("SELECT value FROM meta WHERE key = 'numbers'")) {
      keepLogNumbers(tx);
      tx.exec("INSERT INTO meta(key, value) VALUES('numbers', '1')");
    }
  });
}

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

std::optional<UserRow> userByEmail(Tx& tx, const std::string& email) {
  return userFrom(tx.row(std::string(kUserColumns) + "WHERE email = ?", {normalEmail(email)}));
}

std::vector<UserRow> allUsers(Tx& tx) {
  std::vector<UserRow> out;
  for (Row& r : tx.rows(std::string(kUserColumns) + "ORDER BY email"))
    out.push_back(*userFrom(std::move(r)));
  return out;
}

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

void revokeTokens(Tx& tx, const std::string& userId) {
  tx.exec("DELETE FROM tokens WHERE user_id = ?", {userId});
}

std::string logId(Tx& tx) { return tx.text("SELECT value FROM meta WHERE key = 'logId'").value(); }

std::int64_t lastSeq(Tx& tx) { return tx.integer("SELECT MAX(seq) FROM changes").value_or(0); }

std::string archiveLog(Tx& tx) {
  const std::string old = logId(tx);
  tx.exec(
      "INSERT INTO archive(log_id, seq, entity, rid, data, device, usr, at) "
      "SELECT ?, seq, entity, rid, data, device, usr, at FROM changes",
      {old});
  tx.exec("DELETE FROM changes");
  tx.exec("DELETE FROM outcomes");
  const std::string fresh = "log-" + randomId();
  tx.exec("UPDATE meta SET value = ? WHERE key = 'logId'", {fresh});
  return fresh;
}

std::string beginRestoredLog(Tx& tx) {
  const std::string fresh = "log-" + randomId();
  const std::string mark = fresh + " " + std::to_string(lastSeq(tx));
  tx.exec("UPDATE meta SET value = ? WHERE key = 'logId'", {fresh});
  tx.exec(
      "INSERT INTO meta(key, value) VALUES('restored', ?) ON CONFLICT(key) DO UPDATE SET value = ?",
      {mark, mark});
  return fresh;
}

std::optional<std::int64_t> restoredAt(Tx& tx) {
  const std::optional<std::string> mark = tx.text("SELECT value FROM meta WHERE key = 'restored'");
  const std::string log = logId(tx);
  if (!mark || !mark->starts_with(log + " ")) return std::nullopt;
  return std::stoll(mark->substr(log.size() + 1));
}

std::string normalEmail(const std::string& email) {
  std::string out;
  const auto first = email.find_first_not_of(" \t\r\n");
  const auto last = email.find_last_not_of(" \t\r\n");
  if (first == std::string::npos) return out;
  for (char c : email.substr(first, last - first + 1))
    out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace korvane::server
