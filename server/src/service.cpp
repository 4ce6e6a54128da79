#include "server/src/service.h"

#include <algorithm>
#include <charconv>

#include "core/src/base/errors.h"
#include "core/src/model/company_settings.h"
#include "core/src/model/numbering.h"
#include "core/src/model/sales_doc.h"
#include "core/src/sales/books.h"

namespace korvane::server {
namespace {

// A refusal with its status; caught in handle() and answered.
struct Refusal {
  int status;
  std::string message;
};

[[noreturn]] void refuse(int status, std::string message) {
  throw Refusal{status, std::move(message)};
}

Response ok(const Json& j) { return Response{200, j.dump()}; }

Response error(int status, const std::string& message) {
  return Response{status, Json{{"error", message}}.dump()};
}

const std::string& text(const Json& body, const char* key, std::size_t max, const char* what) {
  auto it = body.find(key);
  if (it == body.end() || !it->is_string() || it->get_ref<const std::string&>().empty())
    refuse(400, std::string("Ungültige Anfrage: ") + what + " fehlt.");
  if (it->get_ref<const std::string&>().size() > max)
    refuse(400, std::string("Ungültige Anfrage: ") + what + " ist zu lang.");
  return it->get_ref<const std::string&>();
}

std::optional<std::string> optionalText(const Json& body, const char* key, std::size_t max) {
  auto it = body.find(key);
  if (it == body.end() || it->is_null()) return std::nullopt;
  if (!it->is_string() || it->get_ref<const std::string&>().size() > max)
    refuse(400, std::string("Ungültige Anfrage: Feld \"") + key + "\" ist kein gültiger Text.");
  return it->get<std::string>();
}

bool isEnvelope(const Json& data) {
  if (!data.is_object()) return false;
  auto it = data.find("_e2e");
  return it != data.end() && it->is_number_integer() && it->get<std::int64_t>() >= 1;
}

bool exempt(const std::string& entity, const std::string& id) {
  return (entity == "settings" && id == "e2e") || entity == "keyshares";
}

std::string nowIso() { return LocalDateTime::nowUtc().toIso(); }

Json changeJson(const Row& r) {
  Json c = Json::object();
  c["seq"] = asInt(r[0]);
  c["entity"] = asText(r[1]);
  c["id"] = asText(r[2]);
  c["data"] = isNull(r[3]) ? Json(nullptr) : Json::parse(asText(r[3]));
  c["device"] = asText(r[4]);
  c["user"] = asText(r[5]);
  c["at"] = asText(r[6]);
  return c;
}

// Appends one change to the log under the next sequence number.
Json append(Tx& tx, const std::string& entity, const std::string& id, const Json& data,
            const std::string& device, const std::string& user, const std::string& at) {
  const std::int64_t seq = lastSeq(tx) + 1;
  tx.exec("INSERT INTO changes(seq, entity, rid, data, device, usr, at) VALUES(?, ?, ?, ?, ?, ?, ?)",
          {seq, entity, id, data.is_null() ? Value(nullptr) : Value(data.dump()), device, user, at});
  return changeJson(Row{seq, entity, id, data.is_null() ? Value(nullptr) : Value(data.dump()),
                        device, user, at});
}

std::optional<Json> current(Tx& tx, const std::string& entity, const std::string& id) {
  auto r = tx.row("SELECT data FROM changes WHERE entity = ? AND rid = ? ORDER BY seq DESC LIMIT 1",
                  {entity, id});
  if (!r || isNull((*r)[0])) return std::nullopt;
  return Json::parse(asText((*r)[0]));
}

bool encrypted(Tx& tx) { return current(tx, "settings", "e2e").has_value(); }

// The firm's settings as the log holds them: whole when plain, only the
// number formats and counters when sealed.
CompanySettings company(Tx& tx) {
  std::optional<Json> data = current(tx, "settings", "company");
  if (!data) return CompanySettings{};
  Json readable = *data;
  if (isEnvelope(*data)) {
    readable = Json::object();
    for (const char* k : {"numberFormats", "nextNumbers"})
      if (auto it = data->find(k); it != data->end()) readable[k] = *it;
  }
  try {
    return CompanySettings::fromJson(readable);
  } catch (const std::exception& e) {
    refuse(409, std::string("Die Firmeneinstellungen im Protokoll sind unlesbar: ") + e.what());
  }
}

// The range's next number: the server's own counter, or the firm's setting
// where the owner has moved it further on.
std::int64_t nextNumber(Tx& tx, const std::string& key, const CompanySettings& firm) {
  std::int64_t next = tx.integer("SELECT next FROM ranges WHERE key = ?", {key}).value_or(0);
  auto it = firm.nextNumbers.find(key);
  const std::int64_t wanted = it != firm.nextNumbers.end() ? it->second : (next ? next : 1000);
  return std::max(next, wanted);
}

void keepNumber(Tx& tx, const std::string& key, std::int64_t next, const std::string& number,
                const std::string& doc, const std::string& device) {
  tx.exec("INSERT INTO ranges(key, next) VALUES(?, ?) ON CONFLICT(key) DO UPDATE SET next = ?",
          {key, next, next});
  if (tx.row("SELECT 1 FROM numbers WHERE range_key = ? AND number = ?", {key, number}))
    refuse(409, "Die Belegnummer " + number +
                    " ist schon vergeben. Bitte den Nummernkreis in den Einstellungen prüfen.");
  tx.exec("INSERT INTO numbers(range_key, number, doc, device, at) VALUES(?, ?, ?, ?, ?)",
          {key, number, doc, device, nowIso()});
}

DocType typeOf(const Json& doc) {
  auto it = doc.find("type");
  if (it == doc.end() || !it->is_string()) refuse(400, "Ungültiger Beleg: Belegart fehlt.");
  for (const auto& e : kDocTypes)
    if (e.name == it->get_ref<const std::string&>()) return e.value;
  refuse(400, "Ungültiger Beleg: unbekannte Belegart.");
}

// Numbers a sealed document in its readable entries only.
void numberEnvelope(Tx& tx, Json& doc, const std::string& device) {
  const DocType type = typeOf(doc);
  LocalDateTime date;
  try {
    date = LocalDateTime::parse(doc.at("date").get<std::string>());
  } catch (const std::exception&) {
    refuse(400, "Ungültiger Beleg: Belegdatum fehlt oder ist unlesbar.");
  }
  const CompanySettings firm = company(tx);
  const std::string key(sequenceKey(type));
  auto format = firm.numberFormats.find(key);
  NumberSequence seq{format != firm.numberFormats.end() ? format->second
                                                        : std::string(defaultFormat(type)),
                     nextNumber(tx, key, firm)};
  std::string number;
  try {
    number = seq.take(date);
  } catch (const std::exception& e) {
    refuse(409, e.what());
  }
  const bool reversal = type == DocType::creditNote || type == DocType::cancellation;
  doc["number"] = number;
  doc["finalizedAt"] = LocalDateTime::now().toIso();
  doc["status"] = reversal ? "paid" : "open";
  keepNumber(tx, key, seq.next, number, doc.value("id", ""), device);
}

// Runs the desktop's own finalising rules on a plain document, with the
// server's counter in place of the device's.
template <class Work>
void withRange(Tx& tx, DocType type, const std::string& docId, const std::string& device,
               Work work) {
  CompanySettings firm = company(tx);
  const std::string key(sequenceKey(type));
  firm.nextNumbers[key] = nextNumber(tx, key, firm);
  Books books(firm);
  std::string number;
  try {
    number = work(books);
  } catch (const StateError& e) {
    refuse(409, e.what());
  } catch (const FormatError& e) {
    refuse(400, std::string("Ungültiger Beleg: ") + e.what());
  }
  keepNumber(tx, key, books.company.nextNumbers[key], number, docId, device);
}

SalesDoc readDoc(const Json& j) {
  try {
    return SalesDoc::fromJson(j);
  } catch (const std::exception& e) {
    refuse(400, std::string("Ungültiger Beleg: ") + e.what());
  }
}

std::string bearer(const std::string& header) {
  constexpr std::string_view prefix = "Bearer ";
  if (!header.starts_with(prefix)) return {};
  return header.substr(prefix.size());
}

std::optional<std::string> outcome(Tx& tx, const std::string& key) {
  return tx.text("SELECT answer FROM outcomes WHERE key = ?", {key});
}

void keepOutcome(Tx& tx, const std::string& key, const std::string& answer) {
  tx.exec("INSERT INTO outcomes(key, answer) VALUES(?, ?)", {key, answer});
}

}  // namespace

// ---- Throttle ----

std::int64_t LoginThrottle::wait(const std::string& key, std::int64_t now) {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(key);
  if (it == entries_.end()) return 0;
  // Quiet for an hour: forgotten.
  if (now - it->second.last > 3600 && now >= it->second.until) {
    entries_.erase(it);
    return 0;
  }
  return std::max<std::int64_t>(0, it->second.until - now);
}

void LoginThrottle::failed(const std::string& key, std::int64_t now) {
  std::lock_guard lock(mutex_);
  Entry& e = entries_[key];
  ++e.failures;
  e.last = now;
  if (e.failures >= 5) e.until = now + std::min<std::int64_t>(900, 1ll << std::min(e.failures - 5, 10));
  if (entries_.size() > 100000) entries_.clear();  // a flood of addresses must not fill memory
}

void LoginThrottle::succeeded(const std::string& key) {
  std::lock_guard lock(mutex_);
  entries_.erase(key);
}

// ---- Service ----

Service::Service(Db& db, SecretBox box, ServiceOptions options)
    : db_(db), box_(std::move(box)), options_(std::move(options)) {}

Response Service::handle(const Request& request) {
  try {
    return route(request);
  } catch (const Refusal& r) {
    return error(r.status, r.message);
  } catch (const DbUnavailable& e) {
    return error(503, e.what());
  } catch (const std::exception& e) {
    return error(500, std::string("Interner Fehler des Sync-Servers: ") + e.what());
  }
}

std::optional<UserRow> Service::authenticate(const std::string& authorization) {
  const std::string token = bearer(authorization);
  if (token.empty() || token.size() > 200) return std::nullopt;
  const std::int64_t now = options_.now();
  std::optional<UserRow> user;
  db_.transaction(false, [&](Tx& tx) {
    auto r = tx.row("SELECT user_id, expires FROM tokens WHERE hash = ?", {sha256Hex(token)});
    if (!r || asInt((*r)[1]) < now) return;
    user = userById(tx, asText((*r)[0]));
  });
  if (!user || !user->active) return std::nullopt;
  // Sliding expiry, renewed at most once a day so that reads stay reads.
  const std::int64_t renewed = now + options_.tokenDays * 86400;
  db_.transaction(true, [&](Tx& tx) {
    tx.exec("UPDATE tokens SET expires = ? WHERE hash = ? AND expires < ?",
            {renewed, sha256Hex(token), renewed - 86400});
  });
  return user;
}

Response Service::route(const Request& request) {
  const std::string& target = request.target;
  const auto q = target.find('?');
  const std::string path = target.substr(0, q);
  const std::string query = q == std::string::npos ? "" : target.substr(q + 1);
  if (!path.starts_with("/api/v1/")) refuse(404, "Unbekannter Pfad.");
  const bool get = request.method == "GET";
  if (!get && request.method != "POST") refuse(405, "Methode nicht erlaubt.");
  Json body = Json::object();
  if (!get && !request.body.empty()) {
    try {
      body = Json::parse(request.body);
    } catch (const std::exception&) {
      refuse(400, "Ungültige Anfrage: kein lesbares JSON.");
    }
    if (!body.is_object()) refuse(400, "Ungültige Anfrage: JSON-Objekt erwartet.");
  }
  if (path == "/api/v1/login" && !get) return login(body, request.peer);
  std::optional<UserRow> user = authenticate(request.authorization);
  if (!user) refuse(401, "Nicht angemeldet oder Anmeldung abgelaufen.");
  if (path == "/api/v1/me" && get) return me(*user);
  if (path == "/api/v1/me/totp" && !get) return totp(body, *user);
  if (path == "/api/v1/users") return users(request.method, body, *user);
  if (path == "/api/v1/changes" && get) return pull(query, *user);
  if (path == "/api/v1/changes" && !get) return push(body, *user);
  if (path == "/api/v1/finalize" && !get) return finalize(body, *user);
  if (path == "/api/v1/cancel" && !get) return cancel(body, *user);
  refuse(404, "Unbekannter Pfad.");
}

Response Service::login(const Json& body, const std::string& peer) {
  const std::string email = normalEmail(text(body, "email", 320, "E-Mail-Adresse"));
  const std::string& password = text(body, "password", 1024, "Kennwort");
  const std::optional<std::string> code = optionalText(body, "code", 20);
  const std::int64_t now = options_.now();
  const std::string byAccount = "account:" + email, byAddress = "address:" + peer;
  if (std::int64_t wait = std::max(throttle_.wait(byAccount, now), throttle_.wait(byAddress, now)))
    refuse(429, "Zu viele fehlgeschlagene Anmeldungen. Bitte in " + std::to_string(wait) +
                    " Sekunden erneut versuchen.");
  std::optional<UserRow> user;
  db_.transaction(false, [&](Tx& tx) { user = userByEmail(tx, email); });
  // The same work for an unknown address, so that the answer's time tells nothing.
  static const std::string dummy = hashPassword("-");
  const bool passwordOk = verifyPassword(password, user ? user->passwordHash : dummy) && user;
  auto failed = [&](int status, const std::string& message) {
    throttle_.failed(byAccount, now);
    throttle_.failed(byAddress, now);
    refuse(status, message);
  };
  if (!passwordOk) failed(401, "Anmeldung fehlgeschlagen: E-Mail-Adresse oder Kennwort falsch.");
  if (!user->active) failed(403, "Dieser Zugang ist gesperrt. Bitte an den Inhaber wenden.");
  if (user->totp) {
    if (!code || code->empty())
      failed(401, "Bitte den Bestätigungscode aus der Authenticator-App angeben.");
    const std::optional<std::int64_t> step = totpMatch(box_.open(*user->totp), *code, now / 30);
    if (!step || *step <= user->totpStep) failed(401, "Bestätigungscode falsch oder schon benutzt.");
    user->totpStep = *step;
  }
  throttle_.succeeded(byAccount);
  throttle_.succeeded(byAddress);
  const std::string token = randomToken();
  db_.transaction(true, [&](Tx& tx) {
    if (user->totp) tx.exec("UPDATE users SET totp_step = ? WHERE id = ?", {user->totpStep, user->id});
    tx.exec("DELETE FROM tokens WHERE expires < ?", {now});
    tx.exec("INSERT INTO tokens(hash, user_id, created, expires) VALUES(?, ?, ?, ?)",
            {sha256Hex(token), user->id, now, now + options_.tokenDays * 86400});
  });
  return ok(Json{{"token", token}, {"user", userJson(*user)}});
}

Response Service::me(const UserRow& user) { return ok(Json{{"user", userJson(user)}}); }

Response Service::totp(const Json& body, const UserRow& user) {
  const std::optional<std::string> code = optionalText(body, "code", 20);
  if (!code) {
    // A new secret waits for its first code; one already active stays until then.
    const std::string secret = randomBytes(20);
    const std::string uri = "otpauth://totp/Korvane:" + user.email + "?secret=" + base32(secret) +
                            "&issuer=Korvane&algorithm=SHA1&digits=6&period=30";
    db_.transaction(true, [&](Tx& tx) {
      tx.exec("UPDATE users SET totp_pending = ? WHERE id = ?", {box_.seal(secret), user.id});
    });
    return ok(Json{{"otpauth", uri}});
  }
  if (!user.totpPending)
    refuse(409, "Zuerst die Einrichtung der Zwei-Faktor-Anmeldung beginnen.");
  const std::int64_t now = options_.now() / 30;
  auto step = totpMatch(box_.open(*user.totpPending), *code, now);
  if (!step) refuse(400, "Bestätigungscode falsch. Bitte den aktuellen Code der App eingeben.");
  UserRow next = user;
  db_.transaction(true, [&](Tx& tx) {
    tx.exec("UPDATE users SET totp = totp_pending, totp_pending = NULL, totp_step = ? WHERE id = ?",
            {*step, user.id});
    next = *userById(tx, user.id);
  });
  return ok(Json{{"totp", true}, {"user", userJson(next)}});
}

Response Service::users(const std::string& method, const Json& body, const UserRow& by) {
  if (by.role != "owner")
    refuse(403, "Keine Berechtigung: Benutzer verwalten (Rolle " + roleLabel(by.role) + ").");
  if (method == "GET") {
    Json list = Json::array();
    db_.transaction(false, [&](Tx& tx) {
      for (const UserRow& u : allUsers(tx)) list.push_back(userJson(u));
    });
    return ok(Json{{"users", list}});
  }
  const std::optional<std::string> id = optionalText(body, "id", 64);
  const std::string email = normalEmail(text(body, "email", 320, "E-Mail-Adresse"));
  if (email.find('@') == std::string::npos) refuse(400, "Ungültige E-Mail-Adresse.");
  const std::string name = optionalText(body, "name", 200).value_or("");
  const std::string role = optionalText(body, "role", 40).value_or("staff");
  if (!knownRole(role)) refuse(400, "Unbekannte Rolle: " + role);
  auto active = body.find("active");
  if (active != body.end() && !active->is_boolean())
    refuse(400, "Ungültige Anfrage: \"active\" ist kein Wahrheitswert.");
  const bool isActive = active == body.end() || active->get<bool>();
  const std::optional<std::string> password = optionalText(body, "password", 1024);
  if (password && password->size() < 10) refuse(400, "Kennwort zu kurz, mindestens 10 Zeichen");
  // Hashed before the transaction: it takes a tenth of a second.
  const std::optional<std::string> hash =
      password ? std::optional(hashPassword(*password)) : std::nullopt;
  UserRow saved;
  db_.transaction(true, [&](Tx& tx) {
    std::optional<UserRow> other = userByEmail(tx, email);
    if (other && other->id != id.value_or("")) refuse(409, "E-Mail-Adresse bereits vergeben");
    UserRow u;
    if (id) {
      std::optional<UserRow> existing = userById(tx, *id);
      if (!existing) refuse(404, "Benutzer nicht gefunden.");
      u = *existing;
    } else {
      if (!hash) refuse(400, "Kennwort zu kurz, mindestens 10 Zeichen");
      u.id = randomId();
    }
    const bool wasOwner = u.role == "owner" && u.active;
    const bool credentialsChange = (u.active && !isActive) || hash;
    u.email = email;
    u.name = name;
    u.role = role;
    u.active = isActive;
    if (hash) u.passwordHash = *hash;
    saveUser(tx, u);
    if (wasOwner && activeOwners(tx) == 0)
      refuse(409, "Der letzte aktive Inhaber kann weder gesperrt noch herabgestuft werden.");
    // A locked account or a new password ends every session of that user.
    if (credentialsChange && id) revokeTokens(tx, u.id);
    saved = u;
  });
  return ok(Json{{"user", userJson(saved)}});
}

Response Service::pull(const std::string& query, const UserRow& user) {
  std::int64_t since = 0;
  if (!query.empty()) {
    const std::string_view digits = std::string_view(query).substr(query.starts_with("since=") ? 6 : 0);
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), since);
    if (!query.starts_with("since=") || ec != std::errc() || end != digits.data() + digits.size() ||
        since < 0)
      refuse(400, "Ungültige Anfrage: since muss eine ganze Zahl ab 0 sein.");
  }
  Json answer = Json::object();
  db_.transaction(false, [&](Tx& tx) {
    const std::int64_t last = lastSeq(tx);
    Json changes = Json::array();
    const auto limit = static_cast<std::int64_t>(options_.pageSize);
    for (const Row& r : tx.rows("SELECT seq, entity, rid, data, device, usr, at FROM changes "
                                "WHERE seq > ? ORDER BY seq LIMIT ?",
                                {since, limit + 1}))
      changes.push_back(changeJson(r));
    const bool more = changes.size() > options_.pageSize;
    if (more) changes.erase(changes.size() - 1);
    answer["logId"] = logId(tx);
    answer["role"] = user.role;
    answer["changes"] = std::move(changes);
    answer["last"] = more ? answer["changes"].back()["seq"].get<std::int64_t>() : last;
    answer["more"] = more;
  });
  return ok(answer);
}

Response Service::push(const Json& body, const UserRow& user) {
  const std::string& device = text(body, "device", 200, "Gerätekennung");
  auto baseIt = body.find("baseSeq");
  if (baseIt == body.end() || !baseIt->is_number_integer() || baseIt->get<std::int64_t>() < 0)
    refuse(400, "Ungültige Anfrage: baseSeq fehlt oder ist keine Zahl.");
  const std::int64_t base = baseIt->get<std::int64_t>();
  auto listIt = body.find("changes");
  if (listIt == body.end() || !listIt->is_array())
    refuse(400, "Ungültige Anfrage: Liste der Änderungen fehlt.");
  const Json& list = *listIt;
  if (list.size() > options_.maxChanges)
    refuse(413, "Zu viele Änderungen in einer Anfrage (höchstens " +
                    std::to_string(options_.maxChanges) + ").");
  // Checked whole before anything is stored.
  for (std::size_t i = 0; i < list.size(); ++i) {
    const Json& c = list[i];
    const std::string where = "Änderung " + std::to_string(i + 1) + ": ";
    if (!c.is_object()) refuse(400, where + "kein JSON-Objekt.");
    for (const char* k : {"entity", "id"}) {
      auto it = c.find(k);
      if (it == c.end() || !it->is_string() || it->get_ref<const std::string&>().empty() ||
          it->get_ref<const std::string&>().size() > 500)
        refuse(400, where + "\"" + k + "\" fehlt oder ist ungültig.");
    }
    auto data = c.find("data");
    if (data == c.end() || !(data->is_null() || data->is_object()))
      refuse(400, where + "\"data\" muss ein Objekt oder null sein.");
    auto key = c.find("idempotencyKey");
    if (key != c.end() && (!key->is_string() || key->get_ref<const std::string&>().size() > 1000))
      refuse(400, where + "\"idempotencyKey\" ist ungültig.");
  }
  Json accepted = 0, rejected = Json::array(), conflicts = Json::array();
  std::int64_t count = 0;
  db_.transaction(true, [&](Tx& tx) {
    const std::int64_t last = lastSeq(tx);
    if (base > last)
      refuse(409, "Das Gerät kennt einen neueren Stand (" + std::to_string(base) +
                      ") als dieser Server (" + std::to_string(last) +
                      "). Ist es derselbe Server? Bitte neu synchronisieren.");
    bool e2e = encrypted(tx);
    for (const Json& c : list) {
      const std::string& entity = c["entity"].get_ref<const std::string&>();
      const std::string& id = c["id"].get_ref<const std::string&>();
      const std::string key = entity + "/" + id;
      if (readOnlyRole(user.role)) {
        rejected.push_back(key + ": keine Berechtigung (Rolle " + roleLabel(user.role) + ")");
        continue;
      }
      const std::string once = c.value("idempotencyKey", "");
      if (!once.empty()) {
        if (auto was = outcome(tx, "change:" + once)) {
          const Json w = Json::parse(*was);
          if (w.contains("rejected")) {
            rejected.push_back(w["rejected"]);
            continue;
          }
          if (w.contains("conflict")) conflicts.push_back(w["conflict"]);
          ++count;
          continue;
        }
      }
      Json result = Json::object();
      const Json& data = c["data"];
      if (e2e && !exempt(entity, id) && !data.is_null() && !isEnvelope(data)) {
        rejected.push_back(key + ": unverschlüsselt abgelehnt");
        result["rejected"] = rejected.back();
        if (!once.empty()) keepOutcome(tx, "change:" + once, result.dump());
        continue;
      }
      if (tx.row("SELECT 1 FROM changes WHERE entity = ? AND rid = ? AND seq > ? AND device <> ? "
                 "LIMIT 1",
                 {entity, id, base, device})) {
        conflicts.push_back(key + ": auch auf einem anderen Gerät geändert");
        result["conflict"] = conflicts.back();
      }
      auto at = c.find("at");
      const std::string when = at != c.end() && at->is_string() && at->get_ref<const std::string&>().size() <= 40
                                   ? at->get<std::string>()
                                   : nowIso();
      append(tx, entity, id, data, device, user.email, when);
      if (entity == "settings" && id == "e2e" && !data.is_null()) e2e = true;
      ++count;
      if (!once.empty()) keepOutcome(tx, "change:" + once, result.dump());
    }
  });
  accepted = count;
  return ok(Json{{"accepted", accepted}, {"rejected", rejected}, {"conflicts", conflicts}});
}

Response Service::finalize(const Json& body, const UserRow& user) {
  if (!mayFinalize(user.role))
    refuse(403, "Keine Berechtigung: Belege abschließen und stornieren (Rolle " +
                    roleLabel(user.role) + ").");
  const std::string& device = text(body, "device", 200, "Gerätekennung");
  const std::optional<std::string> once = optionalText(body, "idempotencyKey", 1000);
  auto docIt = body.find("doc");
  if (docIt == body.end() || !docIt->is_object()) refuse(400, "Ungültige Anfrage: Beleg fehlt.");
  Json doc = *docIt;
  const std::string id = text(doc, "id", 500, "Beleg-ID");
  std::string answer;
  db_.transaction(true, [&](Tx& tx) {
    if (once)
      if (auto was = outcome(tx, "finalize:" + *once)) {
        answer = *was;
        return;
      }
    if (std::optional<Json> stored = current(tx, "documents", id))
      if (stored->contains("finalizedAt") && !(*stored)["finalizedAt"].is_null())
        refuse(409, "Der Beleg ist schon abgeschlossen.");
    const bool e2e = encrypted(tx);
    if (isEnvelope(doc)) {
      numberEnvelope(tx, doc, device);
    } else {
      if (e2e) refuse(409, "documents/" + id + ": unverschlüsselt abgelehnt");
      SalesDoc d = readDoc(doc);
      if (d.finalizedAt) refuse(409, "Der Beleg ist schon abgeschlossen.");
      withRange(tx, d.type, id, device, [&](Books& books) {
        books.finalize(d);
        return d.number.value_or("");
      });
      doc = d.toJson();
    }
    Json changes = Json::array();
    changes.push_back(append(tx, "documents", id, doc, device, user.email, nowIso()));
    answer = Json{{"changes", changes}}.dump();
    if (once) keepOutcome(tx, "finalize:" + *once, answer);
  });
  return Response{200, answer};
}

Response Service::cancel(const Json& body, const UserRow& user) {
  if (!mayFinalize(user.role))
    refuse(403, "Keine Berechtigung: Belege abschließen und stornieren (Rolle " +
                    roleLabel(user.role) + ").");
  const std::string& device = text(body, "device", 200, "Gerätekennung");
  const std::string& id = text(body, "id", 500, "Beleg-ID");
  const std::optional<std::string> once = optionalText(body, "idempotencyKey", 1000);
  auto stornoIt = body.find("storno");
  if (stornoIt != body.end() && !stornoIt->is_object())
    refuse(400, "Ungültige Anfrage: Stornorechnung ist kein Objekt.");
  std::string answer;
  db_.transaction(true, [&](Tx& tx) {
    if (once)
      if (auto was = outcome(tx, "cancel:" + *once)) {
        answer = *was;
        return;
      }
    std::optional<Json> stored = current(tx, "documents", id);
    if (!stored) refuse(404, "Beleg nicht gefunden.");
    if (stored->value("status", "") == "cancelled") refuse(409, "Beleg ist bereits storniert.");
    if (!stored->contains("finalizedAt") || (*stored)["finalizedAt"].is_null())
      refuse(409, "Nur abgeschlossene Belege können storniert werden. Entwürfe einfach löschen.");
    Json changes = Json::array();
    const std::string at = nowIso();
    if (encrypted(tx) || isEnvelope(*stored)) {
      // Sealed: the device prepared the cancellation and marks the cancelled
      // document itself; the server only numbers the cancellation.
      if (stornoIt == body.end() || !isEnvelope(*stornoIt))
        refuse(409, "documents/" + id + ": unverschlüsselt abgelehnt");
      Json storno = *stornoIt;
      const std::string stornoId = text(storno, "id", 500, "ID der Stornorechnung");
      if (storno.value("cancelsId", "") != id)
        refuse(400, "Ungültige Anfrage: die Stornorechnung gehört zu einem anderen Beleg.");
      if (typeOf(storno) != DocType::cancellation)
        refuse(400, "Ungültige Anfrage: das ist keine Stornorechnung.");
      numberEnvelope(tx, storno, device);
      changes.push_back(append(tx, "documents", stornoId, storno, device, user.email, at));
    } else {
      SalesDoc cancelled = readDoc(*stored);
      SalesDoc storno;
      withRange(tx, DocType::cancellation, id, device, [&](Books& books) {
        if (stornoIt != body.end()) {
          storno = readDoc(*stornoIt);
          if (storno.type != DocType::cancellation || storno.cancelsId != id)
            throw StateError("Die mitgeschickte Stornorechnung gehört nicht zu diesem Beleg.");
          books.finalize(storno);
          cancelled.status = DocStatus::cancelled;
          cancelled.cancelledById = storno.id;
        } else {
          storno = books.cancel(cancelled);
        }
        return storno.number.value_or("");
      });
      changes.push_back(append(tx, "documents", storno.id, storno.toJson(), device, user.email, at));
      changes.push_back(append(tx, "documents", id, cancelled.toJson(), device, user.email, at));
    }
    answer = Json{{"changes", changes}}.dump();
    if (once) keepOutcome(tx, "cancel:" + *once, answer);
  });
  return Response{200, answer};
}

}  // namespace korvane::server
