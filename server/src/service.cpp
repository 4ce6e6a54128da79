#include "server/src/service.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <map>
#include <set>
#include <tuple>

#include "core/src/base/errors.h"
#include "core/src/base/json_bounded.h"
#include "core/src/model/company_settings.h"
#include "core/src/model/doc_reader.h"
#include "core/src/model/numbering.h"
#include "core/src/model/sales_doc.h"
#include "core/src/sales/books.h"
#include "core/src/sync/record_parts.h"
#include "server/src/push_reader.h"
#include "server/src/push_rules.h"
#include "server/src/record_parts.h"

namespace korvane::server {
namespace {

// A refusal with its status; caught in handle() and answered.
struct Refusal {
  int status;
  std::string message;
  int retryAfter = 0;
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

std::string nowIso() { return LocalDateTime::nowUtc().toIso(); }

Json changeJson(std::int64_t seq, const std::string& entity, const std::string& id,
                const Json& data, const std::string& device, const std::string& user,
                const std::string& at) {
  Json c = Json::object();
  c["seq"] = seq;
  c["entity"] = entity;
  c["id"] = id;
  c["data"] = data;
  c["device"] = device;
  c["user"] = user;
  c["at"] = at;
  return c;
}

// A change of the log as JSON text, in changeJson's order. Its data goes in
// as stored: the server wrote it with dump(), and a pull page would
// otherwise parse and print every record once more.
// `parts`: the parts of a record stored as its upload's id.
void appendChangeText(std::string& out, const Row& r, const std::string* parts = nullptr) {
  out += "{\"seq\":";
  out += std::to_string(asInt(r[0]));
  out += ",\"entity\":";
  out += Json(asText(r[1])).dump();
  out += ",\"id\":";
  out += Json(asText(r[2])).dump();
  out += ",\"data\":";
  out += isNull(r[3]) ? std::string("null") : asText(r[3]);
  if (parts) {
    out += ",\"parts\":";
    out += *parts;
  }
  out += ",\"device\":";
  out += Json(asText(r[4])).dump();
  out += ",\"user\":";
  out += Json(asText(r[5])).dump();
  out += ",\"at\":";
  out += Json(asText(r[6])).dump();
  out += '}';
}

// Rows of `columns` values each, in statements of a power of two rows (at
// most 128): a push of thousands takes a few dozen statements, and each
// engine prepares at most eight shapes of them.
template <class Run>
void inChunks(std::size_t rows, Run run) {
  for (std::size_t from = 0; from < rows;) {
    std::size_t n = 128;
    while (n > rows - from) n /= 2;
    run(from, n);
    from += n;
  }
}

std::string placeholders(std::size_t rows, std::size_t columns) {
  std::string row = "(";
  for (std::size_t c = 0; c < columns; ++c) row += c ? ", ?" : "?";
  row += ')';
  std::string out;
  for (std::size_t r = 0; r < rows; ++r) {
    if (r) out += ", ";
    out += row;
  }
  return out;
}

// Rows of `columns` values each, in the order of `insert`'s columns; moved
// into the statements.
void insertRows(Tx& tx, const std::string& insert, std::size_t columns, std::vector<Value> values) {
  inChunks(values.size() / columns, [&](std::size_t from, std::size_t n) {
    const auto first = values.begin() + static_cast<std::ptrdiff_t>(from * columns);
    const auto end = first + static_cast<std::ptrdiff_t>(n * columns);
    tx.exec(insert + " VALUES " + placeholders(n, columns),
            std::vector<Value>(std::make_move_iterator(first), std::make_move_iterator(end)));
  });
}

// Rows of seq, entity, id, data, device, user and at.
void insertChanges(Tx& tx, std::vector<Value> values) {
  insertRows(tx, "INSERT INTO changes(seq, entity, rid, data, device, usr, at)", 7,
             std::move(values));
}

// Appends one change to the log under the next sequence number.
Json append(Tx& tx, const std::string& entity, const std::string& id, const Json& data,
            const std::string& device, const std::string& user, const std::string& at) {
  const std::int64_t seq = lastSeq(tx) + 1;
  insertChanges(tx, {seq, entity, id, data.is_null() ? Value(nullptr) : Value(data.dump()), device,
                     user, at});
  return changeJson(seq, entity, id, data, device, user, at);
}

// The document as the server holds it, in the log or finalised in an archive.
std::optional<Json> heldDocument(Tx& tx, const std::string& id) {
  auto held = heldDocuments(tx, {id});
  auto it = held.find(id);
  if (it == held.end() || !it->second) return std::nullopt;
  return parseJsonBounded(*it->second);
}

// Read on every push: whether the record is there, not what it holds.
bool encrypted(Tx& tx) {
  auto r = tx.row(
      "SELECT CASE WHEN data IS NULL THEN 0 ELSE 1 END FROM changes WHERE entity = 'settings' AND "
      "rid = 'e2e' "
      "ORDER BY seq DESC LIMIT 1");
  return r && asInt((*r)[0]) != 0;
}

// The firm's settings as the log holds them: whole when plain, only the
// number formats and counters when sealed.
CompanySettings company(Tx& tx) {
  const std::optional<std::string> text = companyRecord(tx);
  if (!text) return CompanySettings{};
  std::optional<Json> data = parseJsonBounded(*text);
  const Json readable = isEnvelope(*data) ? companyReadable(*data) : *data;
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

// After a restore without the database that continued the backup, no
// number goes out until the administrator releases numbering.
void refuseWhileHeld(Tx& tx) {
  if (!numbersHeld(tx)) return;
  const std::vector<HeldDevice> held = numberHold(tx);
  const std::string missing = heldText(held);
  refuse(409,
         "Nach dem Zurückspielen einer Sicherung auf eine neue Datenbank vergibt der Server erst "
         "wieder Belegnummern, wenn der Administrator die Nummernvergabe freigibt (korvane-sync "
         "admin --db … release-numbers): er weiß nicht, welche Geräte seit der Sicherung Belege "
         "abgeschlossen haben, und keine Nummer, die ein Gerät schon trägt, soll ein zweites Mal "
         "vergeben werden. Vorher jedes dieser Geräte abgleichen lassen. " +
             (!missing.empty() ? "Noch nicht abgeglichen: " + missing + "."
              : held.empty()   ? std::string()
                               : std::string("Die Geräte der Sicherung haben alle abgeglichen.")));
}

DocType typeOf(const Json& doc) {
  auto it = doc.find("type");
  if (it == doc.end() || !it->is_string()) refuse(400, "Ungültiger Beleg: Belegart fehlt.");
  for (const auto& e : kDocTypes)
    if (e.name == it->get_ref<const std::string&>()) return e.value;
  refuse(400, "Ungültiger Beleg: unbekannte Belegart.");
}

// Whether another document carries `number` of the range already.
bool carried(Tx& tx, const std::string& key, const std::string& number, const std::string& doc) {
  auto r = tx.text("SELECT doc FROM numbers WHERE range_key = ? AND number = ?", {key, number});
  return r && *r != doc;
}

// The range as the settings name it.
std::string rangeName(const std::string& key) {
  for (const NumberRange& range : kNumberRanges)
    if (range.key == key) return std::string(range.label);
  return key;
}

// The first counter from `next` on whose number for `date` no other
// document carries: after a restore, devices bring back documents numbered
// beyond the backup's counter. With %NUMBER in the format each counter
// gives a number of its own, so one more counters than numbers are taken
// hold a free one: the search ends there. A format whose text does not
// follow the counter (stored before the server checked formats) ends it at
// once.
std::int64_t freeCounter(Tx& tx, const std::string& key, const NumberSequence& seq,
                         const LocalDateTime& date, const std::string& doc) {
  std::int64_t next = seq.next;
  const std::string first = seq._render(next, date);
  if (!carried(tx, key, first, doc)) return next;
  if (next < std::numeric_limits<std::int64_t>::max() && seq._render(next + 1, date) == first)
    refuse(409, "Der Nummernkreis „" + rangeName(key) +
                    "“ gibt keine neue Belegnummer: sein Format „" + seq.pattern +
                    "“ enthält keine fortlaufende Nummer (%NUMBER), und " + first +
                    " ist schon vergeben. Bitte das Format in den Einstellungen unter "
                    "Nummernkreise ändern.");
  std::set<std::string> taken;
  for (Row& r : tx.rows("SELECT number FROM numbers WHERE range_key = ? AND doc <> ?", {key, doc}))
    taken.insert(asText(r[0]));
  for (std::size_t tried = 0; tried <= taken.size(); ++tried, ++next) {
    if (!taken.contains(seq._render(next, date))) return next;
    if (next == std::numeric_limits<std::int64_t>::max()) break;
  }
  refuse(409, "Der Nummernkreis „" + rangeName(key) +
                  "“ gibt keine freie Belegnummer mehr. Bitte in den Einstellungen unter "
                  "Nummernkreise das Format oder die nächste Nummer ändern.");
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
  const std::string id = doc.value("id", "");
  NumberSequence seq{numberFormatOf(firm, type), nextNumber(tx, key, firm)};
  std::string number;
  try {
    seq.next = freeCounter(tx, key, seq, date, id);
    number = seq.take(date);
  } catch (const std::exception& e) {
    refuse(409, e.what());
  }
  const bool reversal = type == DocType::creditNote || type == DocType::cancellation;
  doc["number"] = number;
  doc["finalizedAt"] = LocalDateTime::now().toIso();
  doc["status"] = reversal ? "paid" : "open";
  keepNumber(tx, key, seq.next, number, id, device);
}

// Runs the desktop's own finalising rules on a plain document, with the
// server's counter in place of the device's; `work` numbers a fresh copy
// each time it is called and gives it back. A number another document
// carries is passed over.
template <class Work>
SalesDoc withRange(Tx& tx, DocType type, const std::string& device, Work work) {
  CompanySettings firm = company(tx);
  const std::string key(sequenceKey(type));
  NumberSequence seq{numberFormatOf(firm, type), nextNumber(tx, key, firm)};
  auto run = [&](Books& books) {
    try {
      return work(books);
    } catch (const StateError& e) {
      refuse(409, e.what());
    } catch (const FormatError& e) {
      refuse(400, std::string("Ungültiger Beleg: ") + e.what());
    }
  };
  firm.nextNumbers[key] = seq.next;
  std::optional<Books> books(std::in_place, firm);
  SalesDoc numbered = run(*books);
  if (numbered.number && carried(tx, key, *numbered.number, numbered.id)) {
    firm.nextNumbers[key] = freeCounter(tx, key, seq, numbered.date, numbered.id);
    books.emplace(firm);
    numbered = run(*books);
  }
  keepNumber(tx, key, books->company.nextNumbers[key], numbered.number.value_or(""), numbered.id,
             device);
  return numbered;
}

// A document as every route reads it, refused in German naming the member.
SalesDoc docOf(const Json& j) {
  try {
    return readDoc(j);
  } catch (const FormatError& e) {
    refuse(400, std::string("Ungültiger Beleg: ") + e.what());
  }
}

DocHead headOf(const Json& j) {
  try {
    return readDocHead(j);
  } catch (const FormatError& e) {
    refuse(400, std::string("Ungültiger Beleg: ") + e.what());
  }
}

void refuseMode(const std::string& id, const Json& doc, bool e2e) {
  if (auto why = modeRefusal("documents", id, doc, e2e))
    refuse(409, "documents/" + id + ": " + *why);
}

// The device's state counts in another log: it takes this one first.
std::string otherLog(const std::string& log) {
  return "Der Server hat ein neues Protokoll begonnen (" + log +
         "). Das Gerät gleicht zuerst neu ab.";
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

// The stored answers of the given keys, looked up together.
std::map<std::string, std::string> outcomes(Tx& tx, const std::vector<std::string>& keys) {
  std::map<std::string, std::string> found;
  inChunks(keys.size(), [&](std::size_t from, std::size_t n) {
    std::string sql = "SELECT key, answer FROM outcomes WHERE key IN (";
    for (std::size_t i = 0; i < n; ++i) sql += i ? ", ?" : "?";
    sql += ')';
    std::vector<Value> params(keys.begin() + static_cast<std::ptrdiff_t>(from),
                              keys.begin() + static_cast<std::ptrdiff_t>(from + n));
    for (Row& r : tx.rows(sql, params)) found.emplace(asText(r[0]), asText(r[1]));
  });
  return found;
}

// Which of the records, given as pairs of entity and id, another device
// changed after `base`.
std::set<std::pair<std::string, std::string>> changedElsewhere(Tx& tx,
                                                               const std::vector<Value>& records,
                                                               std::int64_t base,
                                                               const std::string& device) {
  std::set<std::pair<std::string, std::string>> found;
  inChunks(records.size() / 2, [&](std::size_t from, std::size_t n) {
    const auto first = records.begin() + static_cast<std::ptrdiff_t>(from * 2);
    std::vector<Value> params(first, first + static_cast<std::ptrdiff_t>(n * 2));
    params.emplace_back(base);
    params.emplace_back(device);
    for (Row& r : tx.rows("SELECT DISTINCT c.entity, c.rid FROM (VALUES " + placeholders(n, 2) +
                              ") AS v JOIN changes c ON c.entity = v.column1 AND c.rid = v.column2 "
                              "WHERE c.seq > ? AND c.device <> ?",
                          params))
      found.emplace(asText(r[0]), asText(r[1]));
  });
  return found;
}

// The upload a push names for a record in parts: the user's own, of that
// record, whole and checked; none otherwise.
const UploadRow* partedRecord(const std::map<std::string, UploadRow>& uploads,
                              const std::string& upload, const UserRow& user,
                              const std::string& entity, const std::string& id) {
  auto it = uploads.find(upload);
  if (it == uploads.end() || it->second.userId != user.id || it->second.entity != entity ||
      it->second.rid != id || !it->second.complete || !travelsInParts(entity))
    return nullptr;
  return &it->second;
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
  if (e.failures >= 5)
    e.until = now + std::min<std::int64_t>(900, 1ll << std::min(e.failures - 5, 10));
  // A flood of addresses must not fill memory, nor clear the counts that
  // slow an attack: first what waits for nothing, then what has not yet
  // slowed anyone; only then everything.
  if (entries_.size() <= kMaxEntries) return;
  std::erase_if(entries_, [&](const auto& kv) { return kv.second.until <= now; });
  if (entries_.size() > kMaxEntries)
    std::erase_if(entries_, [](const auto& kv) { return kv.second.failures < 5; });
  if (entries_.size() > kMaxEntries) entries_.clear();
}

void LoginThrottle::succeeded(const std::string& key) {
  std::lock_guard lock(mutex_);
  entries_.erase(key);
}

// ---- Service ----

Service::Service(Db& db, SecretBox box, ServiceOptions options)
    : db_(db), box_(std::move(box)), options_(std::move(options)) {}

namespace {

template <class F>
Response answered(F&& f) {
  try {
    return f();
  } catch (const Refusal& r) {
    Response answer = error(r.status, r.message);
    answer.retryAfter = r.retryAfter;
    return answer;
  } catch (const DbUnavailable& e) {
    return error(503, e.what());
  } catch (const std::exception& e) {
    return error(500, std::string("Interner Fehler des Sync-Servers: ") + e.what());
  }
}

}  // namespace

Response Service::handle(const Request& request) {
  return answered([&] { return route(request); });
}

Service::Admission Service::admit(const Request& head) {
  Admission a;
  if (head.target.substr(0, head.target.find('?')) == "/api/v1/login" || head.authorization.empty())
    return a;
  Response r = answered([&] {
    a.user = authenticate(head.authorization);
    return Response{};
  });
  if (!r.body.empty()) a.refusal = std::move(r);
  return a;
}

std::optional<UserRow> Service::authenticate(const std::string& authorization) {
  const std::string token = bearer(authorization);
  if (token.empty() || token.size() > 200) return std::nullopt;
  const std::int64_t now = options_.now();
  std::optional<UserRow> user;
  std::int64_t expires = 0;
  const std::string hash = sha256Hex(token);
  db_.transaction(false, [&](Tx& tx) {
    auto r = tx.row("SELECT user_id, expires FROM tokens WHERE hash = ?", {hash});
    if (!r || asInt((*r)[1]) < now) return;
    expires = asInt((*r)[1]);
    user = userById(tx, asText((*r)[0]));
  });
  if (!user || !user->active) return std::nullopt;
  // Sliding expiry, renewed at most once a day so that reads stay reads.
  const std::int64_t renewed = now + options_.tokenDays * 86400;
  if (expires < renewed - 86400)
    db_.transaction(true, [&](Tx& tx) {
      tx.exec("UPDATE tokens SET expires = ? WHERE hash = ? AND expires < ?",
              {renewed, hash, renewed - 86400});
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
  const bool pushing = path == "/api/v1/changes" && !get;
  // A part of a record is a piece of its text, no JSON of its own.
  const bool part = path == "/api/v1/parts" && !get;
  PushTexts texts;
  if (!get && !part && !request.body.empty()) {
    try {
      if (pushing) {
        body = readPushBody(request.body, texts, {.changes = options_.maxChanges});
      } else {
        body = parseJsonBounded(request.body);
      }
    } catch (const PushRefused& e) {
      refuse(e.status, e.what());
    } catch (const JsonTooDeep& e) {
      refuse(400, std::string("Ungültige Anfrage: ") + e.what() + ".");
    } catch (const std::exception&) {
      refuse(400, "Ungültige Anfrage: kein lesbares JSON.");
    }
    if (!body.is_object()) refuse(400, "Ungültige Anfrage: JSON-Objekt erwartet.");
  }
  if (path == "/api/v1/login" && !get) return login(body, request.peer);
  std::optional<UserRow> user = request.user ? request.user : authenticate(request.authorization);
  if (!user) refuse(401, "Nicht angemeldet oder Anmeldung abgelaufen.");
  if (path == "/api/v1/me" && get) return me(*user);
  if (path == "/api/v1/me/totp" && !get) return totp(body, *user);
  if (path == "/api/v1/users") return users(request.method, body, *user);
  if (path == "/api/v1/changes" && get)
    return pull(query, *user, sha256Hex(bearer(request.authorization)));
  if (pushing) return push(body, texts, *user, {request.body.size(), request.claim});
  if (path == "/api/v1/parts") return parts(get, query, request.body, *user);
  if (path == "/api/v1/finalize" && !get) return finalize(body, *user);
  if (path == "/api/v1/cancel" && !get) return cancel(body, *user);
  if (path == "/api/v1/numbers" && !get)
    return numbers(body, sha256Hex(bearer(request.authorization)));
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
                    (wait == 1 ? " Sekunde" : " Sekunden") + " erneut versuchen.");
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
    if (!step || *step <= user->totpStep)
      failed(401, "Bestätigungscode falsch oder schon benutzt.");
    user->totpStep = *step;
  }
  // The address's failures stay: a login of one's own must not clear the
  // guesses at other accounts from there. They fade with time alone.
  throttle_.succeeded(byAccount);
  const std::string token = randomToken();
  db_.transaction(true, [&](Tx& tx) {
    if (user->totp)
      tx.exec("UPDATE users SET totp_step = ? WHERE id = ?", {user->totpStep, user->id});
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
  if (!user.totpPending) refuse(409, "Zuerst die Einrichtung der Zwei-Faktor-Anmeldung beginnen.");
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

Response Service::pull(const std::string& query, const UserRow& user,
                       const std::string& tokenHash) {
  std::int64_t since = 0;
  if (!query.empty()) {
    const std::string_view digits =
        std::string_view(query).substr(query.starts_with("since=") ? 6 : 0);
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), since);
    if (!query.starts_with("since=") || ec != std::errc() || end != digits.data() + digits.size() ||
        since < 0)
      refuse(400, "Ungültige Anfrage: since muss eine ganze Zahl ab 0 sein.");
  }
  std::string answer;
  db_.transaction(false, [&](Tx& tx) {
    const std::int64_t last = lastSeq(tx);
    auto [rows, more] = pageRows(tx, since);
    std::size_t size = 200;
    for (const Row& r : rows) size += 200 + (isNull(r[3]) ? 4 : asText(r[3]).size());
    answer.reserve(size);
    answer += "{\"logId\":";
    answer += Json(logId(tx)).dump();
    if (std::optional<std::int64_t> restored = restoredAt(tx)) {
      answer += ",\"restoredAt\":";
      answer += std::to_string(*restored);
    }
    if (numbersAsked(tx, tokenHash)) answer += ",\"reportNumbers\":true";
    answer += ",\"role\":";
    answer += Json(user.role).dump();
    answer += ",\"changes\":[";
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (i) answer += ',';
      const Row& r = rows[i];
      // Only the server writes a text in the place of a record: an upload's id.
      std::optional<std::string> parts;
      if (!isNull(r[3]) && asText(r[3]).starts_with('"'))
        parts = partsOf(tx, parseJsonBounded(asText(r[3])).get<std::string>());
      appendChangeText(answer, r, parts ? &*parts : nullptr);
    }
    answer += "],\"last\":";
    answer += std::to_string(more ? asInt(rows.back()[0]) : last);
    answer += ",\"more\":";
    answer += more ? "true" : "false";
    answer += '}';
  });
  return Response{200, std::move(answer)};
}

std::pair<std::vector<Row>, bool> Service::pageRows(Tx& tx, std::int64_t since) {
  // Sizes first: the page ends before the change that would take it past
  // kPageBytes (the first always comes), so that neither the server nor the
  // device holds more than a few records of megabytes at once.
  const std::string size =
      db_.engine() == "postgresql" ? "octet_length(data)" : "length(CAST(data AS BLOB))";
  const std::vector<Row> sizes =
      tx.rows("SELECT seq, " + size + " FROM changes WHERE seq > ? ORDER BY seq LIMIT ?",
              {since, static_cast<std::int64_t>(options_.pageSize) + 1});
  std::size_t take = 0, bytes = 0;
  for (; take < sizes.size() && take < options_.pageSize; ++take) {
    const auto n =
        isNull(sizes[take][1]) ? std::size_t{0} : static_cast<std::size_t>(asInt(sizes[take][1]));
    if (take > 0 && bytes + n > kPageBytes) break;
    bytes += n;
  }
  if (take == 0) return {};
  return {
      tx.rows(
          "SELECT seq, entity, rid, data, device, usr, at FROM changes WHERE seq > ? AND seq <= ? "
          "ORDER BY seq",
          {since, asInt(sizes[take - 1][0])}),
      take < sizes.size()};
}

Response Service::push(const Json& body, const PushTexts& texts, const UserRow& user,
                       const Sent& sent) {
  const std::string& device = text(body, "device", 200, "Gerätekennung");
  auto baseIt = body.find("baseSeq");
  if (baseIt == body.end() || !baseIt->is_number_integer() || baseIt->get<std::int64_t>() < 0)
    refuse(400, "Ungültige Anfrage: baseSeq fehlt oder ist keine Zahl.");
  const std::int64_t base = baseIt->get<std::int64_t>();
  const std::optional<std::string> knownLog = optionalText(body, "logId", 200);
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
    if (auto upload = c.find("upload"); upload != c.end()) {
      // A record in parts: its upload named, no data beside it.
      if (!upload->is_string() || !validUploadId(upload->get_ref<const std::string&>()) ||
          (data != c.end() && !data->is_null()))
        refuse(400, where + "\"upload\" ist ungültig.");
    } else if (data == c.end() || !(data->is_null() || data->is_object())) {
      refuse(400, where + "\"data\" muss ein Objekt oder null sein.");
    }
    auto key = c.find("idempotencyKey");
    if (key != c.end() && (!key->is_string() || key->get_ref<const std::string&>().size() > 1000))
      refuse(400, where + "\"idempotencyKey\" ist ungültig.");
  }
  Json rejected = Json::array(), conflicts = Json::array();
  std::int64_t count = 0;
  std::string log;
  db_.transaction(true, [&](Tx& tx) {
    std::int64_t last = lastSeq(tx);
    log = logId(tx);
    // The device's base counts in another log: it takes this one first.
    if (knownLog && *knownLog != log) refuse(409, otherLog(log));
    if (base > last)
      refuse(409, "Das Gerät kennt einen neueren Stand (" + std::to_string(base) +
                      ") als dieser Server (" + std::to_string(last) +
                      "). Ist es derselbe Server? Bitte neu synchronisieren.");
    if (readOnlyRole(user.role)) {
      for (const Json& c : list)
        rejected.push_back(c["entity"].get<std::string>() + "/" + c["id"].get<std::string>() +
                           ": keine Berechtigung (Rolle " + roleLabel(user.role) + ")");
      return;
    }
    // What the log needs to judge the whole push, asked once: earlier
    // outcomes of the same changes, and the records other devices changed
    // since the device's state. The push's own changes are this device's,
    // so they never count as changed elsewhere.
    std::vector<std::string> keys;
    std::vector<Value> records;
    for (const Json& c : list) {
      if (const std::string once = c.value("idempotencyKey", ""); !once.empty())
        keys.push_back("change:" + once);
      if (base < last) {
        records.emplace_back(c["entity"].get<std::string>());
        records.emplace_back(c["id"].get<std::string>());
      }
    }
    std::map<std::string, std::string> earlier = outcomes(tx, keys);
    std::vector<std::string> named, committed;
    for (const Json& c : list)
      if (auto upload = c.find("upload"); upload != c.end())
        named.push_back(upload->get<std::string>());
    const std::map<std::string, UploadRow> uploads = uploadsNamed(tx, named);
    const auto elsewhere = changedElsewhere(tx, records, base, device);
    bool e2e = encrypted(tx);
    // The stored versions the rules read come beside the push's body. What
    // the budget holds for the body leaves room for a version of its size
    // (a change of one document); the room for more is taken before they
    // are read. Waiting for it here would hold the write transaction that
    // the requests holding the budget may wait for.
    if (sent.claim) {
      const std::size_t held = heldDocumentBytes(tx, documentIds(list), db_.engine());
      if (held > sent.bytes && !sent.claim(kMemoryPerHeldByte * (held - sent.bytes)))
        throw Refusal{503, kBusyMessage, kRetryAfterSeconds};
    }
    PushRules rules(tx, user.role, list, texts);
    std::vector<Value> appended, kept;
    const auto keep = [&](const std::string& once, const Json& result) {
      if (once.empty()) return;
      const std::string answer = result.dump();
      earlier.emplace("change:" + once, answer);
      kept.emplace_back("change:" + once);
      kept.emplace_back(answer);
    };
    for (std::size_t index = 0; index < list.size(); ++index) {
      const Json& c = list[index];
      const std::string& entity = c["entity"].get_ref<const std::string&>();
      const std::string& id = c["id"].get_ref<const std::string&>();
      const std::string key = entity + "/" + id;
      const std::string once = c.value("idempotencyKey", "");
      if (!once.empty()) {
        if (auto was = earlier.find("change:" + once); was != earlier.end()) {
          const Json w = parseJsonBounded(was->second);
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
      static const Json none;
      const auto dataIt = c.find("data");
      const Json& data = dataIt == c.end() ? none : *dataIt;
      const auto uploadIt = c.find("upload");
      const UploadRow* parted = nullptr;
      std::optional<std::string> why;
      if (uploadIt != c.end()) {
        // Not kept as the change's outcome: sent again, its parts may be there.
        parted = partedRecord(uploads, uploadIt->get<std::string>(), user, entity, id);
        if (!parted) {
          rejected.push_back(key + ": die Teile des Datensatzes fehlen auf dem Server");
          continue;
        }
        why = partedRefusal(*parted, user.role, entity, id, e2e);
      } else {
        why = rules.refusal(index, e2e);
      }
      if (why) {
        rejected.push_back(key + ": " + *why);
        result["rejected"] = rejected.back();
        keep(once, result);
        continue;
      }
      if (elsewhere.contains({entity, id})) {
        conflicts.push_back(key + ": auch auf einem anderen Gerät geändert");
        result["conflict"] = conflicts.back();
      }
      auto at = c.find("at");
      const std::string when =
          at != c.end() && at->is_string() && at->get_ref<const std::string&>().size() <= 40
              ? at->get<std::string>()
              : nowIso();
      appended.emplace_back(++last);
      appended.emplace_back(entity);
      appended.emplace_back(id);
      if (parted) {
        // The upload's id stands in the log for the record.
        appended.emplace_back(Json(uploadIt->get<std::string>()).dump());
        committed.push_back(uploadIt->get<std::string>());
      } else if (data.is_null()) {
        appended.emplace_back(nullptr);
      } else {
        // The tree holds only the mark: without the text the record is not here.
        if (index >= texts.size() || !texts[index])
          throw std::logic_error("Änderung " + std::to_string(index + 1) + " ohne ihren Text");
        appended.emplace_back(std::string(*texts[index]));
      }
      appended.emplace_back(device);
      appended.emplace_back(user.email);
      appended.emplace_back(when);
      rules.stored(index, device, when);
      // The changes after it meet the server in its new mode.
      if (entity == "settings" && id == "e2e") e2e = !data.is_null();
      ++count;
      keep(once, result);
    }
    insertChanges(tx, std::move(appended));
    commitUploads(tx, committed);
    rules.finish();
    insertRows(tx, "INSERT INTO outcomes(key, answer)", 2, std::move(kept));
  });
  return ok(
      Json{{"logId", log}, {"accepted", count}, {"rejected", rejected}, {"conflicts", conflicts}});
}

Response Service::parts(bool get, const std::string& query, const std::string& body,
                        const UserRow& user) {
  try {
    if (get) return Response{200, answerParts(db_, user, query)};
    return ok(receivePart(db_, user, query, body, options_.now()));
  } catch (const PartRefused& e) {
    refuse(e.status, e.what());
  }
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
  headOf(doc);
  std::string answer;
  db_.transaction(true, [&](Tx& tx) {
    if (once)
      if (auto was = outcome(tx, "finalize:" + *once)) {
        answer = *was;
        return;
      }
    refuseWhileHeld(tx);
    // As the push's rules read it.
    if (std::optional<Json> stored = heldDocument(tx, id))
      if (std::optional<DocHead> held = storedHead(*stored); held && held->finalised())
        refuse(409, "Der Beleg ist schon abgeschlossen.");
    refuseMode(id, doc, encrypted(tx));
    if (isEnvelope(doc)) {
      numberEnvelope(tx, doc, device);
    } else {
      const SalesDoc draft = docOf(doc);
      if (draft.finalizedAt) refuse(409, "Der Beleg ist schon abgeschlossen.");
      // Finalising's own checks hold the figures to their bounds.
      doc = withRange(tx, draft.type, device, [&](Books& books) {
              SalesDoc d = draft;
              books.finalize(d);
              return d;
            }).toJson();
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
    refuseWhileHeld(tx);
    std::optional<Json> stored = heldDocument(tx, id);
    if (!stored) refuse(404, "Beleg nicht gefunden.");
    DocHead was;
    try {
      was = readDocHead(*stored);
    } catch (const FormatError& e) {
      refuse(409, std::string("Ungültiger Beleg: ") + e.what());
    }
    if (was.status == DocStatus::cancelled) refuse(409, "Beleg ist bereits storniert.");
    if (!was.finalised())
      refuse(409, "Nur abgeschlossene Belege können storniert werden. Entwürfe einfach löschen.");
    Json changes = Json::array();
    const std::string at = nowIso();
    const bool e2e = encrypted(tx);
    if (stornoIt != body.end()) refuseMode(id, *stornoIt, e2e);
    if (e2e || isEnvelope(*stored)) {
      // A server without the encryption cannot take the sealed cancellation.
      if (!e2e)
        refuse(409, "documents/" + id +
                        ": nur versiegelt gespeichert, auf diesem Server ist aber keine "
                        "Ende-zu-Ende-Verschlüsselung eingerichtet");
      // Sealed: the device prepared the cancellation and marks the cancelled
      // document itself; the server only numbers the cancellation.
      if (stornoIt == body.end()) refuse(409, "documents/" + id + ": unverschlüsselt abgelehnt");
      Json storno = *stornoIt;
      const std::string stornoId = text(storno, "id", 500, "ID der Stornorechnung");
      const DocHead head = headOf(storno);
      if (head.cancelsId != id)
        refuse(400, "Ungültige Anfrage: die Stornorechnung gehört zu einem anderen Beleg.");
      if (head.type != DocType::cancellation)
        refuse(400, "Ungültige Anfrage: das ist keine Stornorechnung.");
      numberEnvelope(tx, storno, device);
      changes.push_back(append(tx, "documents", stornoId, storno, device, user.email, at));
    } else {
      const SalesDoc original = docOf(*stored);
      const std::optional<SalesDoc> sent =
          stornoIt != body.end() ? std::optional(docOf(*stornoIt)) : std::nullopt;
      SalesDoc cancelled;
      // Finalising's own checks hold the figures to their bounds.
      const SalesDoc storno = withRange(tx, DocType::cancellation, device, [&](Books& books) {
        cancelled = original;
        if (!sent) return books.cancel(cancelled);
        SalesDoc s = *sent;
        if (s.type != DocType::cancellation || s.cancelsId != id)
          throw StateError("Die mitgeschickte Stornorechnung gehört nicht zu diesem Beleg.");
        books.finalize(s);
        cancelled.status = DocStatus::cancelled;
        cancelled.cancelledById = s.id;
        return s;
      });
      changes.push_back(
          append(tx, "documents", storno.id, storno.toJson(), device, user.email, at));
      changes.push_back(append(tx, "documents", id, cancelled.toJson(), device, user.email, at));
    }
    answer = Json{{"changes", changes}}.dump();
    if (once) keepOutcome(tx, "cancel:" + *once, answer);
  });
  return Response{200, answer};
}

Response Service::numbers(const Json& body, const std::string& tokenHash) {
  text(body, "device", 200, "Gerätekennung");  // as every device request names it
  const std::optional<std::string> knownLog = optionalText(body, "logId", 200);
  auto listIt = body.find("documents");
  if (listIt == body.end() || !listIt->is_array())
    refuse(400, "Ungültige Anfrage: Liste der Belege fehlt.");
  if (listIt->size() > kNumbersAtOnce)
    refuse(413,
           "Zu viele Belege in einer Anfrage (höchstens " + std::to_string(kNumbersAtOnce) + ").");
  auto doneIt = body.find("done");
  if (doneIt != body.end() && !doneIt->is_boolean())
    refuse(400, "Ungültige Anfrage: \"done\" ist kein Wahrheitswert.");
  const bool done = doneIt != body.end() && doneIt->get<bool>();
  std::vector<Value> rows;
  for (const Json& d : *listIt) {
    if (!d.is_object()) refuse(400, "Ungültige Anfrage: ein Beleg ist kein JSON-Objekt.");
    rows.emplace_back(std::string(sequenceKey(typeOf(d))));
    rows.emplace_back(text(d, "number", 200, "Belegnummer"));
    rows.emplace_back(text(d, "id", 500, "Beleg-ID"));
  }
  bool held = false;
  db_.transaction(true, [&](Tx& tx) {
    if (knownLog && *knownLog != logId(tx)) refuse(409, otherLog(logId(tx)));
    held = numbersHeld(tx);
    // Only while numbering waits for this login.
    if (!numbersAsked(tx, tokenHash)) return;
    // A number counts only where the server holds the finalised document
    // that carries it: no login moves the counter by a number no document
    // carries.
    std::set<std::tuple<std::string, std::string, std::string>> carried;
    inChunks(rows.size() / 3, [&](std::size_t from, std::size_t n) {
      const auto first = rows.begin() + static_cast<std::ptrdiff_t>(from * 3);
      const std::vector<Value> part(first, first + static_cast<std::ptrdiff_t>(n * 3));
      for (const Row& r :
           tx.rows("SELECT n.range_key, n.number, n.doc FROM (VALUES " + placeholders(n, 3) +
                       ") AS v JOIN numbers n ON n.range_key = v.column1 AND "
                       "n.number = v.column2 AND n.doc = v.column3",
                   part))
        carried.emplace(asText(r[0]), asText(r[1]), asText(r[2]));
    });
    std::vector<std::string> without;
    std::vector<Value> told;
    for (std::size_t i = 0; i < rows.size(); i += 3) {
      const std::string &key = asText(rows[i]), &number = asText(rows[i + 1]);
      if (!carried.contains({key, number, asText(rows[i + 2])})) {
        without.push_back(number);
        continue;
      }
      told.emplace_back(key);
      told.emplace_back(number);
    }
    if (!without.empty()) {
      constexpr std::size_t kNamed = 10;
      std::string list;
      for (std::size_t i = 0; i < without.size() && i < kNamed; ++i)
        list += (i ? ", " : "") + without[i];
      if (without.size() > kNamed)
        list += " und " + std::to_string(without.size() - kNamed) + " weitere";
      refuse(409, "Diese Belegnummern trägt kein abgeschlossener Beleg auf dem Server: " + list +
                      ". Eine Nummer zählt erst mit ihrem Beleg: zuerst das Gerät abgleichen "
                      "lassen, auf dem er abgeschlossen wurde.");
    }
    numbersReported(tx, tokenHash, told);
    if (done) numbersTold(tx, tokenHash);
  });
  return ok(Json{{"held", held}});
}

}  // namespace korvane::server
