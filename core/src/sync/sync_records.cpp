/*
 * Reads the sync protocol's JSON into records, writes records back, and turns unusable server
 * answers into SyncException. answerObject settles status and body first; its object is what
 * readPullPage, readPushResult and readChanges take apart. A pull page tolerates single unreadable
 * changes by setting them aside, while readChanges rejects the whole answer for one. pageGap then
 * needs both lists of a page, since a change set aside still occupies a number in the log.
 */
#include "core/src/sync/sync_records.h"

#include <algorithm>

#include "core/src/base/errors.h"
#include "core/src/base/json_lenient.h"
#include "core/src/base/text.h"
#include "core/src/sync/record_parts.h"
#include "core/src/sync/sync_json.h"

namespace korvane {

// ---- Records ----

SyncVersion SyncVersion::fromJson(const Json& j) {
  const Json& n = field(j, "n");
  const Json& d = field(j, "d");
  // The type test stands before get, which would otherwise throw the library's own type error
  // instead of this FormatError.
  if (!n.is_number_integer() || n.get<std::int64_t>() < 1 || !d.is_string())
    throw FormatError("Fassung des Datensatzes unlesbar.");
  SyncVersion v{n.get<std::int64_t>(), d.get<std::string>()};
  // A missing, negative or non-integer "t" leaves `taken` empty rather than failing, so the
  // version itself stays usable.
  if (const Json& t = field(j, "t"); t.is_number_integer() && t.get<std::int64_t>() >= 0)
    v.taken = t.get<std::int64_t>();
  if (const Json& l = field(j, "l"); l.is_string()) v.log = l.get<std::string>();
  return v;
}

Json SyncVersion::toJson() const {
  Json j = Json::object();
  j["n"] = n;
  j["d"] = device;
  // "l" is written only together with "t": a log name without a count is dropped.
  if (taken) {
    j["t"] = *taken;
    j["l"] = log;
  }
  return j;
}

namespace {

// Everything but the data, checked in the same order.
SyncChange changeWithoutData(const Json& j) {
  // A field that parseServerAnswer discarded for its depth must be refused before any other field
  // is read. The throw here is what lets readPullPage set aside that one change and keep the rest.
  SyncChange c;
  if (j.is_object())
    for (const auto& [key, value] : j.items())
      if (value.is_discarded())
        throw FormatError("Feld \"" + key + "\" tiefer als " + std::to_string(kJsonDepthLimit) +
                          " Ebenen verschachtelt");
  c.entity = requireText(j, "entity");
  c.id = requireText(j, "id");
  // A record in parts: its data stands for the parts, fetched later.
  if (const Json& parts = field(j, "parts"); !parts.is_null())
    c.parts = RecordParts::fromJson(parts);
  // With parts present the type of "data" is not checked, because both fromJson overloads then
  // ignore it and leave `data` null.
  const Json& data = field(j, "data");
  if (!c.parts && !data.is_null() && !data.is_object())
    throw TypeError("Feld \"data\" ist keine Map");
  c.seq = readInt(j, "seq");
  c.device = readText(j, "device");
  c.user = readText(j, "user");
  // Without a readable time, `at` keeps its default, the current UTC time.
  if (auto at = _date(field(j, "at"))) c.at = *at;
  return c;
}

}  // namespace

SyncChange SyncChange::fromJson(const Json& j) {
  SyncChange c = changeWithoutData(j);
  if (!c.parts) c.data = field(j, "data");
  return c;
}

// Everything that can be refused is checked before the data is moved out, so after a throw `j` is
// still whole. readPullPage relies on this when it names the failed change from the same element.
SyncChange SyncChange::fromJson(Json&& j) {
  SyncChange c = changeWithoutData(j);
  // A missing "data" leaves the null default, which without parts means a deletion.
  if (auto it = j.find("data"); it != j.end() && !c.parts) c.data = std::move(*it);
  return c;
}

RecordParts RecordParts::fromJson(const Json& j) {
  if (!j.is_object()) throw TypeError("Feld \"parts\" ist keine Map");
  RecordParts p{.upload = requireText(j, "upload"),
                .count = readInt(j, "count"),
                .bytes = readInt(j, "bytes"),
                .sha256 = requireText(j, "sha256")};
  // The upload's name goes into an address: letters, digits, '-' and '_' only.
  const bool plainName = std::all_of(p.upload.begin(), p.upload.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' ||
           c == '_';
  });
  // As count is at least 1, bytes < count also rules out zero and negative sizes: 3 parts with 2
  // bytes are refused, since some part would be empty.
  if (!plainName || p.upload.empty() || p.upload.size() > 64 || p.count < 1 ||
      p.count > static_cast<std::int64_t>(kMaxParts) || p.bytes < p.count ||
      p.bytes > static_cast<std::int64_t>(kMaxPartedBytes) || p.sha256.size() != 64)
    throw FormatError("Angaben zu den Teilen des Datensatzes unplausibel");
  return p;
}

Json RecordParts::toJson() const {
  return Json{{"upload", upload}, {"count", count}, {"bytes", bytes}, {"sha256", sha256}};
}

// Version, parts and `prepared` are not written, so they do not survive a round trip through
// fromJson.
Json SyncChange::toJson() const {
  Json j = Json::object();
  j["seq"] = seq;
  j["entity"] = entity;
  j["id"] = id;
  j["data"] = data;
  j["device"] = device;
  j["user"] = user;
  j["at"] = at.toIso();
  return j;
}

std::optional<std::string> SyncChange::idempotencyKey() const {
  if (!version) return std::nullopt;
  return key() + "@" + std::to_string(version->n) + "." + version->device;
}

SyncUser SyncUser::fromJson(const Json& j) {
  SyncUser u;
  u.id = requireText(j, "id");
  u.email = readText(j, "email");
  u.name = readText(j, "name");
  u.role = readEnumOr(kRoles, j, "role", Role::taxAdvisor);
  u.active = readBool(j, "active", true);
  u.totp = readBool(j, "totp", false);
  return u;
}

Json SyncUser::toJson() const {
  Json j = Json::object();
  j["id"] = id;
  j["email"] = email;
  j["name"] = name;
  // Qualified because the member `name` hides the function of that name here.
  j["role"] = std::string(korvane::name(role));
  j["active"] = active;
  j["totp"] = totp;
  return j;
}

SyncSession SyncSession::fromJson(const Json& j) {
  SyncSession s;
  s.serverUrl = requireText(j, "serverUrl");
  s.token = readText(j, "token");
  // Without a stored id the session keeps the fresh one from newId(), so each such reading yields
  // a different device.
  if (auto device = readOptText(j, "deviceId")) s.deviceId = *device;
  const Json& user = requireField(j, "user");
  if (!user.is_object()) throw TypeError("Feld \"user\" ist keine Map");
  s.user = SyncUser::fromJson(user);
  s.lastSeq = readInt(j, "lastSeq");
  s.lastSync = _date(field(j, "lastSync"));
  s.logId = readOptText(j, "logId");
  return s;
}

Json SyncSession::toJson() const {
  Json j = Json::object();
  j["serverUrl"] = serverUrl;
  j["deviceId"] = deviceId;
  j["user"] = user.toJson();
  j["lastSeq"] = lastSeq;
  j["lastSync"] = _iso(lastSync);
  if (logId) j["logId"] = *logId;
  return j;
}

// ---- Answers ----

SyncException unexpectedAnswer(const std::string& what) {
  return SyncException("Unerwartete Antwort des Servers: " + what, 0);
}

namespace {

// How a change that does not read is named: its key when entity and id are
// texts, else its place.
SetAside setAsideOf(const Json& change, std::size_t place, const std::string& reason) {
  // `place` counts from 1 and is used only when entity or id is no text. The sequence number is
  // read independently of the name, because pageGap can place a change exactly when it has one.
  SetAside s;
  const Json& entity = change.is_object() ? field(change, "entity") : change;
  const Json& id = change.is_object() ? field(change, "id") : change;
  if (change.is_object() && entity.is_string() && id.is_string()) {
    s.entity = entity.get<std::string>();
    s.id = id.get<std::string>();
    s.name = s.entity + "/" + s.id;
  } else {
    s.name = "Änderung " + std::to_string(place);
  }
  if (change.is_object())
    if (const Json& seq = field(change, "seq"); seq.is_number_integer())
      s.seq = seq.get<std::int64_t>();
  if (change.is_object())
    if (const Json& device = field(change, "device"); device.is_string())
      s.device = device.get<std::string>();
  s.reason = reason;
  return s;
}

// Missing and null both come back as a null value, which callers must expect.
const Json& changeList(const Json& answer) {
  const Json& list = field(answer, "changes");
  if (!list.is_null() && !list.is_array()) throw unexpectedAnswer("\"changes\" ist keine Liste");
  return list;
}

}  // namespace

// Walks the sorted numbers and lets each unnumbered change fill one missing place. With since 10,
// numbers 11 and 13, last 14 and one unnumbered change, 12 is covered by it; 14 then has nothing
// left to cover it, and the gap is reported.
std::optional<std::string> pageGap(std::int64_t since, const PullPage& page) {
  std::vector<std::int64_t> seqs;
  seqs.reserve(page.changes.size() + page.setAside.size());
  std::int64_t unnumbered = 0;
  for (const SyncChange& c : page.changes) seqs.push_back(c.seq);
  for (const SetAside& s : page.setAside) {
    if (s.seq > 0)
      seqs.push_back(s.seq);
    else
      ++unnumbered;
  }
  // The numbers come from two lists, and `held` can only advance correctly in ascending order.
  std::sort(seqs.begin(), seqs.end());
  const auto nr = [](std::int64_t n) { return "Nr. " + std::to_string(n); };
  std::int64_t held = since;  // the log is whole up to here
  for (std::int64_t seq : seqs) {
    if (seq <= since) return nr(seq) + " liegt vor dem Stand " + std::to_string(since);
    if (seq > page.last)
      return nr(seq) + " nach dem angegebenen Stand " + std::to_string(page.last);
    if (seq <= held) continue;  // the same number twice leaves nothing out
    const std::int64_t missing = seq - held - 1;
    if (missing > unnumbered) return "nach " + nr(held) + " folgt " + nr(seq);
    unnumbered -= missing;
    held = seq;
  }
  if (page.last > held && page.last - held > unnumbered)
    return "Stand " + std::to_string(page.last) + ", die Änderungen reichen nur bis " + nr(held);
  return std::nullopt;
}

Json answerObject(int status, std::string_view body) {
  const std::string code = std::to_string(status);
  Json map = Json::object();
  if (!trimSpace(body).empty()) {
    // The body is parsed before the status is judged, so a non-JSON error page ends as unreachable
    // with status 0, whatever its code.
    auto parsed = parseServerAnswer(body);
    if (!parsed || !parsed->is_object())
      throw SyncException("Server nicht erreichbar (Antwort " + code + " ohne Daten)", 0);
    map = std::move(*parsed);
  }
  const Json& error = field(map, "error");
  // A blank text explains nothing: the status speaks then.
  const bool hasError =
      error.is_string() && !trimSpace(error.get_ref<const std::string&>()).empty();
  // A 503 with an empty body is reported with status 0; one whose "error" holds text falls through
  // and keeps 503 and that text.
  if ((status == 502 || status == 503 || status == 504) && !hasError)
    throw SyncException("Server nicht erreichbar (Antwort " + code + ")", 0);
  if (status >= 400)
    throw SyncException(hasError ? error.get<std::string>() : "Fehler " + code, status);
  return map;
}

// Takes the answer by value because the data of its changes is moved out.
PullPage readPullPage(Json answer, std::size_t position) {
  PullPage page;
  readAnswer([&] {
    page.logId = readOptText(answer, "logId");
    page.role = readOptText(answer, "role");
  });
  if (const Json& restored = field(answer, "restoredAt"); restored.is_number_integer())
    page.restoredAt = restored.get<std::int64_t>();
  // Only a JSON true counts; the number 1 or a text compares unequal.
  page.reportNumbers = field(answer, "reportNumbers") == Json(true);
  // Called for its check alone: a "changes" that is neither null nor a list throws here, before
  // the lookup below would skip it silently.
  changeList(answer);
  if (auto found = answer.find("changes"); found != answer.end() && found->is_array()) {
    Json& list = *found;
    page.changes.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
      try {
        // Its data taken, not copied: the page's answer is the reader's own.
        page.changes.push_back(SyncChange::fromJson(std::move(list[i])));
      } catch (const std::exception& e) {
        // With position 200, the first unreadable element of this page without a key is named
        // "Änderung 201".
        page.setAside.push_back(
            setAsideOf(list[i], position + i + 1,
                       "Änderung des Servers unlesbar (" + std::string(e.what()) + ")"));
      }
    }
  }
  const Json& last = field(answer, "last");
  if (last.is_null()) throw unexpectedAnswer("\"last\" fehlt");
  if (!last.is_number_integer()) throw unexpectedAnswer("\"last\" ist keine ganze Zahl");
  page.last = last.get<std::int64_t>();
  page.more = readAnswer([&] { return readBool(answer, "more"); });
  return page;
}

PushResult readPushResult(const Json& answer) {
  PushResult r;
  // Each reading is wrapped so that a type error reaches the caller as SyncException.
  r.accepted = readAnswer([&] { return readInt(answer, "accepted"); });
  r.rejected = readAnswer([&] { return readTexts(answer, "rejected"); });
  r.conflicts = readAnswer([&] { return readTexts(answer, "conflicts"); });
  return r;
}

std::vector<SyncChange> readChanges(const Json& answer) {
  const Json& list = changeList(answer);
  std::vector<SyncChange> out;
  if (list.is_null()) return out;
  out.reserve(list.size());
  for (std::size_t i = 0; i < list.size(); ++i) {
    try {
      // Copies, as the answer is const and stays with the caller.
      out.push_back(SyncChange::fromJson(list[i]));
    } catch (const std::exception& e) {
      throw unexpectedAnswer("Änderung " + std::to_string(i + 1) + ": " + e.what());
    }
  }
  return out;
}

}  // namespace korvane
