// The sync run, the connection to the sync server and the firm key of the
// end-to-end encryption.

#include <QAbstractEventDispatcher>
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTimer>
#include <QTimer>
#include <algorithm>
#include <deque>
#include <map>

#include "core/src/base/de_format.h"
#include "core/src/base/parallel.h"
#include "core/src/base/text.h"
#include "core/src/base/text_case.h"
#include "core/src/ledger/journal.h"
#include "core/src/sync/crypto.h"
#include "core/src/sync/db_crypt.h"
#include "core/src/sync/e2e_sync.h"
#include "data/src/store.h"

namespace korvane {

namespace mv = mervask;

namespace {

constexpr const char* kTokenEntry = "korvane.sync.token";
constexpr const char* kFirmKeyEntry = "korvane.e2e.firmenschluessel";
constexpr const char* kNewLogNote =
    "Der Server hat ein neues Protokoll begonnen; alles wurde neu abgeglichen.";
constexpr const char* kLockedNote =
    "Der Server ist Ende-zu-Ende verschlüsselt. Dieses Gerät erst freischalten (Einstellungen > "
    "Synchronisation).";

// The stores whose records travel to the server and come back from it.
const std::set<std::string>& syncStores() {
  static const std::set<std::string> stores{
      "documents", "contacts", "articles",          "projects",  "expenses", "bank",    "recurring",
      "cashbooks", "tasks",    "recurringExpenses", "employees", "bookings", "journal", "settings",
      "files",     "assets",   kEmployeeTimes};
  return stores;
}

// Refusals of these stores wait in the outbox for an update of the server.
bool newerStore(std::string_view text) {
  for (const char* s :
       {"tasks", "assets", "recurringExpenses", "employees", kEmployeeTimes, "journal", "bookings"})
    if (text.starts_with(std::string(s) + "/")) return true;
  return false;
}

// A push stays below both, so that a lost connection keeps what got through.
constexpr std::size_t kPushChanges = 2000;
constexpr std::size_t kPushBytes = 8u << 20;

// Puts a month's times in place of those the employee held for it, where
// the month falls among the others.
// Months as year * 100 + month.
void replaceMonth(std::vector<WorkTime>& times, int month, std::vector<WorkTime> fresh) {
  auto of = [](const WorkTime& w) { return w.date.year * 100 + w.date.month; };
  std::erase_if(times, [&](const WorkTime& w) { return of(w) == month; });
  auto at =
      std::find_if(times.begin(), times.end(), [&](const WorkTime& w) { return of(w) > month; });
  times.insert(at, std::make_move_iterator(fresh.begin()), std::make_move_iterator(fresh.end()));
}

std::string keyOfRefusal(const std::string& text) { return text.substr(0, text.find(':')); }

// Device-local: the versions held per record, the owner's pending choice,
// the records set aside.
constexpr const char* kVersions = "syncVersions";
constexpr const char* kChoiceRecord = "syncChoice";
constexpr const char* kSetAsideRecord = "syncSetAside";
constexpr const char* kChoiceNote =
    "Noch nichts übertragen: Bitte zuerst wählen, ob unverschlüsselt oder Ende-zu-Ende "
    "verschlüsselt synchronisiert wird (Einstellungen > Synchronisation).";
// Set while everything is queued for the server, with the keys left out.
constexpr const char* kQueueingRecord = "syncQueueing";
// Records queued per transaction.
constexpr std::size_t kQueuePart = 4096;
// Beyond this many, refused changes are counted in one note.
constexpr std::size_t kRefusedNotes = 10;

// The keys a queueing of everything leaves out, from its mark.
std::set<std::string> queueingExcept(const Json& mark) {
  std::set<std::string> except;
  if (const Json& keys = field(mark, "except"); keys.is_array())
    for (const Json& key : keys)
      if (key.is_string()) except.insert(key.get<std::string>());
  return except;
}

std::string notEmptyMessage(std::int64_t last) {
  return "Der Server ist nicht leer (" + counted(last, "Änderung", "Änderungen") +
         "). Verschlüsselung nur auf einem leeren Server einrichten: Protokoll auf dem "
         "Server archivieren und neu starten (Doku „Ende-zu-Ende-Verschlüsselung“).";
}

Json outboxEntry(const std::string& entity, const std::string& id, const Json& data) {
  Json entry = Json::object();
  entry["entity"] = entity;
  entry["id"] = id;
  entry["data"] = data;
  return entry;
}

// What a record is, for the notes.
std::string kindOf(const std::string& entity) {
  static const std::map<std::string, std::string> kinds{
      {"documents", "Beleg"},
      {"contacts", "Kontakt"},
      {"articles", "Artikel"},
      {"projects", "LV-Projekt"},
      {"expenses", "Ausgabe"},
      {"bank", "Bankumsatz"},
      {"recurring", "Wiederkehrender Beleg"},
      {"cashbooks", "Kassenbuch"},
      {"tasks", "Aufgabe"},
      {"recurringExpenses", "Wiederkehrende Ausgabe"},
      {"employees", "Mitarbeiter"},
      {kEmployeeTimes, "Arbeitszeiten"},
      {"bookings", "Buchung"},
      {"journal", "Journal"},
      {"settings", "Einstellung"},
      {"files", "Datei"},
      {"assets", "Anlage"}};
  auto it = kinds.find(entity);
  return it != kinds.end() ? it->second : entity;
}

// The version a device holds of one record, beside the push under way: the
// version assigned to content not yet confirmed, with that content's digest,
// and earlier assigned ones whose answers were lost.
struct HeldVersion {
  SyncVersion held{};  // n 0: none
  bool echo = false;   // pushed and confirmed; the server's copy has not come back yet
  std::int64_t pending = 0;
  std::string digest{};
  std::vector<std::int64_t> lost{};
  // The SHA-256 of the text the held version went up as in parts.
  std::string upload{};

  static HeldVersion of(const std::optional<Json>& record) {
    HeldVersion v;
    if (!record || !record->is_object()) return v;
    const Json& r = *record;
    v.held.n = readInt(r, "n");
    v.held.device = readText(r, "d");
    v.echo = readBool(r, "e");
    v.pending = readInt(r, "p");
    v.digest = readText(r, "h");
    if (const Json& l = field(r, "l"); l.is_array())
      for (const Json& n : l)
        if (n.is_number_integer()) v.lost.push_back(n.get<std::int64_t>());
    v.upload = readText(r, "u");
    return v;
  }
  Json toJson() const {
    Json j = Json::object();
    j["n"] = held.n;
    j["d"] = held.device;
    if (echo) j["e"] = true;
    if (pending > 0) {
      j["p"] = pending;
      j["h"] = digest;
    }
    if (!lost.empty()) j["l"] = lost;
    if (!upload.empty()) j["u"] = upload;
    return j;
  }
  std::int64_t highest() const {
    std::int64_t n = std::max(held.n, pending);
    for (std::int64_t l : lost) n = std::max(n, l);
    return n;
  }
};

HeldVersion heldVersion(mervask::DatabaseClient t, const std::string& key) {
  auto snap = textStore(kVersions).record(key).getSnapshot(t);
  return HeldVersion::of(snap ? std::optional<Json>(snap->value()) : std::nullopt);
}

void putVersion(mervask::DatabaseClient t, const std::string& key, const HeldVersion& v) {
  textStore(kVersions).record(key).put(t, v.toJson());
}

std::string digestOf(std::string_view text) {
  Bytes h = sha256(bytesOf(text));
  h.resize(16);
  return base64Encode(h);
}

Json setAsideJson(const std::vector<SetAside>& list) {
  Json records = Json::array();
  for (const SetAside& s : list) {
    Json r{
        {"entity", s.entity}, {"id", s.id}, {"seq", s.seq}, {"name", s.name}, {"reason", s.reason}};
    if (s.refused) {
      r["refused"] = true;
      r["label"] = s.label;
      r["digest"] = s.digest;
    }
    if (s.parts) r["parts"] = s.parts->toJson();
    records.push_back(std::move(r));
  }
  return Json{{"records", records}};
}

std::vector<SetAside> setAsideOf(const Json& stored) {
  std::vector<SetAside> list;
  const Json& records = field(stored, "records");
  if (!records.is_array()) return list;
  for (const Json& r : records) {
    list.push_back(SetAside{.entity = readText(r, "entity"),
                            .id = readText(r, "id"),
                            .seq = readInt(r, "seq"),
                            .reason = readText(r, "reason"),
                            .name = readText(r, "name"),
                            .refused = readBool(r, "refused"),
                            .label = readText(r, "label"),
                            .digest = readText(r, "digest")});
    if (const Json& parts = field(r, "parts"); !parts.is_null()) {
      try {
        list.back().parts = RecordParts::fromJson(parts);
      } catch (const std::exception&) {
      }
    }
  }
  return list;
}

// "1 Datensatz konnte nicht entschlüsselt werden: contacts/…: reason", and
// "1 Datensatz hat der Server nicht angenommen: Anhang „plan.pdf“: reason".
std::optional<std::string> setAsideSummary(const std::vector<SetAside>& list, bool sealed) {
  std::string text;
  for (const bool refused : {false, true}) {
    std::vector<const SetAside*> of;
    for (const SetAside& a : list)
      if (a.refused == refused) of.push_back(&a);
    if (of.empty()) continue;
    if (!text.empty()) text += ". ";
    if (refused)
      text += counted(of.size(), "Datensatz", "Datensätze") + " hat der Server nicht angenommen";
    else
      text += counted(of.size(), "Datensatz konnte", "Datensätze konnten") + " nicht " +
              std::string(sealed ? "entschlüsselt werden" : "gelesen werden");
    for (std::size_t i = 0; i < of.size() && i < 3; ++i)
      text +=
          (i == 0 ? ": " : "; ") + (refused ? of[i]->label : of[i]->name) + ": " + of[i]->reason;
    if (of.size() > 3) text += "; …";
  }
  if (text.empty()) return std::nullopt;
  return text;
}

// Device-local: how many of this device's sealed changes the server took,
// what this device saw of the others', and a gap the server could not fill.
constexpr const char* kTakenRecord = "syncTaken";
constexpr const char* kSeenRecord = "syncSeen";
constexpr const char* kGapRecord = "syncGap";
// The foreign key's id the server offered, said once.
constexpr const char* kForeignRecord = "e2eForeign";
constexpr const char* kMayDiffer =
    "Der Server kann die ausgelassenen Änderungen nicht liefern: Die Geräte können voneinander "
    "abweichen. Ein vollständiger Abgleich mit dem Stand des Servers ist unter Einstellungen > "
    "Synchronisation möglich.";

// Whether the firm key vouches for an encryption record.
bool vouches(const FirmKey& key, const Json& record) {
  if (!record.is_object()) return false;
  const Json& keyId = field(record, "keyId");
  const Json& check = field(record, "check");
  return keyId.is_string() && keyId.get<std::string>() == key.keyId() && check.is_string() &&
         key.matchesCheck(check.get<std::string>());
}

std::string foreignKeyNote(const std::string& keyId) {
  return "Der Server bietet einen fremden Firmenschlüssel an (Kennung " + keyId +
         "). Dieses Gerät bleibt bei seinem Schlüssel und synchronisiert weiter.";
}

// Of each other device, how many of its changes this device has seen in one
// log, grouped by the count of taken changes sealed with them.
struct SeenCounts {
  struct Of {
    std::int64_t group = -1;  // the highest count sealed so far
    std::int64_t below = 0;   // changes seen before that group
    std::int64_t in = 0;      // changes seen in it, or before any count came
  };
  std::map<std::string, Of> devices{};

  static SeenCounts of(const std::optional<Json>& record, const std::string& where) {
    SeenCounts s;
    if (!record || !record->is_object() || readText(*record, "at") != where) return s;
    const Json& devices = field(*record, "devices");
    if (!devices.is_object()) return s;
    for (auto it = devices.begin(); it != devices.end(); ++it)
      if (it.value().is_object())
        s.devices[it.key()] = Of{.group = readInt(it.value(), "g", -1),
                                 .below = readInt(it.value(), "b"),
                                 .in = readInt(it.value(), "i")};
    return s;
  }
  Json toJson(const std::string& where) const {
    Json out = Json::object();
    for (const auto& [device, of] : devices)
      out[device] = Json{{"g", of.group}, {"b", of.below}, {"i", of.in}};
    return Json{{"at", where}, {"devices", out}};
  }
};

// strict: from the log's start; fromHere: a device first seen now is taken
// at its word once; trusting: the server's state is taken as it stands.
enum class Counting { strict, fromHere, trusting };

// Counts a pull's changes of the other devices. Names the first place where
// a device's sealed count says the server took more of its changes than
// came: the server cannot hide that by numbering its log anew.
std::optional<std::string> countGap(SeenCounts& seen, const PullResult& pulled,
                                    const std::string& me, const std::string& log, Counting mode) {
  auto of = [&](const std::string& device) -> SeenCounts::Of* {
    if (device.empty() || device == me) return nullptr;
    return &seen.devices[device];
  };
  // Changes set aside still took their place in the log; they are named anyway.
  for (const SetAside& a : pulled.setAside)
    if (SeenCounts::Of* o = of(a.device)) ++o->in;
  for (const SyncChange& c : pulled.changes) {
    if (c.prepared || E2eSyncApi::exempt(c.entity, c.id)) continue;
    SeenCounts::Of* o = of(c.version ? c.version->device : c.device);
    if (!o) continue;
    if (c.version && c.version->taken && c.version->log == log && *c.version->taken > o->group) {
      const std::int64_t taken = *c.version->taken;
      const bool first = o->group < 0;
      o->below += o->in;
      o->in = 0;
      o->group = taken;
      if (mode == Counting::trusting || (first && mode == Counting::fromHere))
        o->below = std::max(o->below, taken);
      if (o->below < taken) {
        const std::int64_t missing = taken - o->below;
        return counted(missing, "Änderung eines anderen Geräts fehlt",
                       "Änderungen eines anderen Geräts fehlen");
      }
    }
    ++o->in;
  }
  return std::nullopt;
}

}  // namespace

// What one run's version check needs and gathers.
struct SyncPullCheck {
  std::string device;
  // Versions are checked where they are sealed; a plain server can write
  // anything anyway.
  bool sealed = false;
  // A pull from 0 again after a new log or role: the history comes again.
  bool repull = false;
  // A log restored from a backup: its changes up to here this device had
  // seen already; its own records stand for them.
  std::int64_t heldUpTo = 0;
  // Records that came in a good version, with the latest such change's seq.
  std::map<std::string, std::int64_t> taken{};
  // Opened, but not readable as their record type: set aside.
  std::vector<SetAside> unreadable{};
  // What was refused, for the notes (the first few of them).
  std::vector<std::string> refused{};
  std::size_t refusedCount = 0;
  // This device's own changes come back as they stand here, left out of the
  // pull's result as they arrived: a first upload holds no second copy of
  // the firm. Each is still weighed at its place (before the kept change
  // `at`), by its sealed version alone.
  struct Echo {
    std::size_t at = 0;
    SyncChange change{};  // without data
  };
  std::vector<Echo> echoes{};
  std::size_t kept = 0;  // changes of the pull kept so far
  // The key held: an encryption record it does not vouch for is not stored.
  const FirmKey* key = nullptr;
  std::optional<std::string> foreignKeyId{};
  bool keyVouched = false;  // the server's latest encryption record is the firm's

  void refuse(std::string note) {
    if (repull) return;
    if (refused.size() < kRefusedNotes) refused.push_back(std::move(note));
    ++refusedCount;
  }
};

namespace {

std::optional<LocalDateTime> dateField(const Json& map, const char* key) {
  const Json& v = field(map, key);
  if (!v.is_string()) return std::nullopt;
  try {
    return LocalDateTime::parse(v.get<std::string>());
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::string trimmedAddress(std::string_view address) {
  std::string url(trimSpace(address));
  if (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

}  // namespace

// ---- session ----

void Store::_loadSession() {
  session.reset();
  syncChoicePending = _read("local", kChoiceRecord).has_value();
  syncGapOffered = _read("local", kGapRecord).has_value();
  auto aside = _read("local", kSetAsideRecord);
  syncSetAside = aside ? setAsideOf(*aside) : std::vector<SetAside>{};
  auto record = _read("settings", "sync");
  if (!record) return;
  Json j = *record;
  // Older records name the user without a server id.
  if (auto u = j.find("user"); u != j.end() && u->is_object() && !u->contains("id"))
    (*u)["id"] = "";
  try {
    session = SyncSession::fromJson(j);
  } catch (const std::exception& e) {
    unreadableRecord("settings", "sync", e.what());
    return;
  }
  if (!secrets_) return;
  const std::string inRecord = session->token;
  try {
    if (auto token = secrets_->read(kTokenEntry))
      session->token = *token;
    else if (!inRecord.empty())
      secrets_->write(kTokenEntry, inRecord);
    if (!inRecord.empty() && secrets_->read(kTokenEntry) == inRecord) {
      textStore("settings").record("sync").put(Client(*db_), session->toJson());
      // The older line still holds the token until the file is rewritten.
      db_->txnCompact();
    }
  } catch (const std::exception& e) {
    if (errorSink_)
      errorSink_("Die Anmeldung am Sync-Server ist im Schlüsselbund nicht erreichbar: " +
                 std::string(e.what()));
  }
}

void Store::_writeSession() {
  if (!session) return;
  if (secrets_ && !session->token.empty()) secrets_->write(kTokenEntry, session->token);
  textStore("settings").record("sync").put(Client(*db_), session->toJson());
}

std::unique_ptr<SyncApi> Store::_plainApi(const std::string& url,
                                          const std::optional<std::string>& token) const {
  if (!apiFactory)
    throw SyncException("Server nicht erreichbar (kein HTTP-Zugang eingerichtet)", 0);
  return apiFactory(url, token);
}

std::unique_ptr<SyncApi> Store::_api() {
  if (!session) throw StateError("Nicht verbunden.");
  // Finalising sends the document: not before the owner has chosen.
  if (syncChoicePending) throw StateError(kChoiceNote);
  std::optional<std::string> token;
  if (!session->token.empty()) token = session->token;
  auto plain = _plainApi(session->serverUrl, token);
  auto key = _loadFirmKey();
  if (!key) return plain;
  auto sealed = E2eSyncApi::over(*plain, *key);
  E2eSyncApi* self = sealed.get();
  sealed->publish = [this, self](std::vector<SyncChange> changes) {
    return _publish(*self, std::move(changes));
  };
  return sealed;
}

// ---- firm key ----

std::optional<FirmKey> Store::_loadFirmKey() {
  if (firmKeyLoaded_) return firmKey_;
  firmKey_.reset();
  try {
    if (secrets_) {
      if (auto text = secrets_->read(kFirmKeyEntry)) {
        Bytes raw = base64Decode(*text);
        firmKey_ = FirmKey::fromBytes(raw);
        wipeBytes(raw);
      }
    }
  } catch (const std::exception&) {
    firmKey_.reset();  // unreadable counts as none
  }
  firmKeyLoaded_ = true;
  return firmKey_;
}

void Store::_saveFirmKey(const FirmKey& key) {
  const char* failed = "Firmenschlüssel ließ sich im Schlüsselbund nicht ablegen.";
  if (!secrets_) throw StateError(failed);
  Bytes raw(key.bytes().view().begin(), key.bytes().view().end());
  std::string text = base64Encode(raw);
  wipeBytes(raw);
  std::optional<std::string> back;
  try {
    secrets_->write(kFirmKeyEntry, text);
    back = secrets_->read(kFirmKeyEntry);
  } catch (const std::exception&) {
    back.reset();
  }
  const bool same = back && *back == text;
  std::fill(text.begin(), text.end(), '\0');
  if (back) std::fill(back->begin(), back->end(), '\0');
  if (!same) throw StateError(failed);
  firmKey_ = key;
  firmKeyLoaded_ = true;
  e2eLocked = false;
}

void Store::_dropFirmKey() {
  if (secrets_) secrets_->remove(kFirmKeyEntry);
  firmKey_.reset();
  firmKeyLoaded_ = true;
}

void Store::_checkAndStoreKey(const FirmKey& key, const std::vector<SyncChange>* serverChanges) {
  // The copy held, then what the server offers: a forged record among them
  // does not hide the firm's own.
  std::vector<Json> records;
  if (auto held = _read("settings", "e2e")) records.push_back(std::move(*held));
  if (serverChanges)
    for (const SyncChange& c : *serverChanges)
      if (c.entity == "settings" && c.id == "e2e" && !c.isDeletion()) records.push_back(c.data);
  if (records.empty()) throw StateError("Auf dem Server ist keine Verschlüsselung eingerichtet.");
  auto fits = std::find_if(records.begin(), records.end(),
                           [&](const Json& record) { return vouches(key, record); });
  if (fits == records.end())
    throw StateError("Dieser Schlüssel gehört nicht zur Verschlüsselung auf dem Server.");
  _saveFirmKey(key);
  textStore("settings").record("e2e").put(Client(*db_), *fits);
  _notify();
}

std::optional<std::string> Store::firmRecoveryCode() {
  auto key = _loadFirmKey();
  if (!key) return std::nullopt;
  Bytes raw(key->bytes().view().begin(), key->bytes().view().end());
  std::string code = recoveryCodeOf(raw);
  wipeBytes(raw);
  return code;
}

void Store::unlockE2eWithCode(const std::string& code) {
  Bytes raw = keyFromRecoveryCode(code);
  FirmKey key = FirmKey::fromBytes(raw);
  wipeBytes(raw);
  _checkAndStoreKey(key, nullptr);
}

// ---- connection ----

void Store::_queueAll(const std::set<std::string>& except) {
  // Marked first: a queueing cut off midway is done again by the next run.
  Json mark = Json::object();
  mark["except"] = Json::array();
  for (const std::string& key : except) mark["except"].push_back(key);
  _write([&](Client t) { textStore("local").record(kQueueingRecord).put(t, mark); });
  for (const std::string& name : syncStores()) {
    const std::vector<mervask::MervaskRecordSnapshot> records = textStore(name).find(Client(*db_));
    // In parts: a transaction holds the text of every record it writes until
    // its commit writes them all at once, a whole firm's twice over.
    for (std::size_t from = 0; from < records.size(); from += kQueuePart)
      _write([&](Client t) {
        for (std::size_t i = from; i < std::min(records.size(), from + kQueuePart); ++i) {
          const auto& snap = records[i];
          const std::string key = name + "/" + snap.key().text();
          if (key == "settings/sync" || except.contains(key)) continue;
          // Unpacked one at a time: value() would keep every record's tree
          // with its snapshot until the whole store is queued.
          textStore("outbox").record(key).put(
              t, outboxEntry(name, snap.key().text(), *snap.valuePtr()));
        }
      });
  }
  _write([&](Client t) {
    // Everything is queued; the one-time queueing of newer stores is done.
    textStore("local").record("requeue-v1").put(t, Json{{"at", LocalDateTime::now().toIso()}});
    textStore("local").record(kQueueingRecord).delete_(t);
  });
}

void Store::_queueWhatTheBackupLacks(const std::vector<SyncChange>& changes,
                                     const SyncPullCheck& check) {
  // The server's latest change of each record, with its place; no change
  // where it is this device's own as it stands (an echo kept aside).
  std::map<std::string, std::pair<std::int64_t, const SyncChange*>> latest;
  for (const SyncChange& c : changes) latest[c.key()] = {c.seq, &c};
  for (const auto& e : check.echoes)
    if (auto& held = latest[e.change.key()]; held.first < e.change.seq)
      held = {e.change.seq, nullptr};
  // What came after the backup is taken as any change is.
  std::set<std::string> newer;
  for (auto it = latest.begin(); it != latest.end();) {
    if (it->second.first <= check.heldUpTo) {
      ++it;
      continue;
    }
    newer.insert(it->first);
    it = latest.erase(it);
  }
  const Role role = session->user.role;
  auto writable = [&](const std::string& entity, const std::string& id, const Json* record) {
    if (E2eSyncApi::exempt(entity, id) || (entity == "settings" && id == "sync")) return false;
    if (!mayWrite(role, entity, id)) return false;
    // Finalised documents come back through those who may finalise.
    return entity != "documents" || !record || field(*record, "finalizedAt").is_null() ||
           korvane::can(role, Permission::documentsFinalize);
  };
  _write([&](Client t) {
    for (const std::string& name : syncStores())
      for (const auto& snap : textStore(name).find(t)) {
        const std::string id = snap.key().text();
        const std::string key = name + "/" + id;
        if (newer.contains(key)) continue;
        const auto value = snap.valuePtr();
        const Json& record = *value;
        auto server = latest.find(key);
        if (server != latest.end()) {
          const SyncChange* c = server->second.second;
          latest.erase(server);
          if (!c || c->data == record) continue;
        }
        if (writable(name, id, &record))
          textStore("outbox").record(key).put(t, outboxEntry(name, id, record));
      }
    // Held by the backup, gone here: deleted after it.
    for (const auto& [key, held] : latest)
      if (const SyncChange* c = held.second; c && !c->isDeletion() &&
                                             syncStores().contains(c->entity) &&
                                             writable(c->entity, c->id, &c->data))
        textStore("outbox").record(key).put(t, outboxEntry(c->entity, c->id, nullptr));
  });
}

QCoro::Task<void> Store::_reportNumbers(SyncApi& api, const std::vector<SyncChange>& pulled) {
  std::set<std::pair<std::string, std::string>> shown;
  for (const SyncChange& c : pulled)
    if (c.entity == "documents" && !c.isDeletion() && !field(c.data, "finalizedAt").is_null())
      if (const Json& number = field(c.data, "number"); number.is_string())
        shown.emplace(c.id, number.get<std::string>());
  std::vector<Json> carried;
  for (const SalesDoc& d : docs)
    if (d.finalizedAt && d.number && !shown.contains({d.id, *d.number}))
      carried.push_back(
          Json{{"id", d.id}, {"type", std::string(name(d.type))}, {"number", *d.number}});
  const std::string device = session->deviceId;
  constexpr std::size_t kPart = 1000;  // well below the server's bound of a request
  for (std::size_t from = 0;; from += kPart) {
    const std::size_t to = std::min(carried.size(), from + kPart);
    Json part = Json::array();
    for (std::size_t i = from; i < to; ++i) part.push_back(std::move(carried[i]));
    co_await api.reportNumbers(device, std::move(part), to == carried.size());
    if (to == carried.size()) break;
  }
}

void Store::_setChoicePending(bool pending) {
  _write([&](Client t) {
    if (pending)
      textStore("local").record(kChoiceRecord).put(t, Json{{"pending", true}});
    else
      textStore("local").record(kChoiceRecord).delete_(t);
  });
  syncChoicePending = pending;
}

QCoro::Task<void> Store::connect(std::string address, std::string email, std::string password,
                                 std::optional<std::string> code, std::optional<SyncMode> mode) {
  if (auto problem = syncUrlProblem(address)) throw StateError(*problem);
  const std::string url = trimmedAddress(address);
  auto api = _plainApi(url, std::nullopt);
  SyncSession s = co_await api->login(email, password, code);
  session = std::move(s);
  _writeSession();
  const std::string connected =
      session->user.email + " (" + std::string(label(session->user.role)) + ")";
  if (session->user.role == Role::owner) {
    auto withToken = _plainApi(url, session->token);
    withToken->fetchParts = false;  // only the keys the server holds are asked for
    PullResult all = co_await withToken->pull(0);
    if (!session) co_return;
    const bool empty = all.last == 0 && all.changes.empty() && all.setAside.empty();
    bool sealedServer = false;
    for (const SyncChange& c : all.changes)
      sealedServer = sealedServer || (c.entity == "settings" && c.id == "e2e" && !c.isDeletion());
    // Nothing of the firm leaves the device before its owner has chosen.
    if (empty && mode == SyncMode::endToEnd) {
      _log("sync", url, "verbunden", connected);
      co_await enableE2e();
      co_return;
    }
    if ((empty && !mode) || (mode == SyncMode::endToEnd && !sealedServer)) {
      _setChoicePending(true);
      _write([&](Client t) {
        textStore("local").record("requeue-v1").put(t, Json{{"at", LocalDateTime::now().toIso()}});
      });
      _log("sync", url, "verbunden", connected);
      _keepNotes({kChoiceNote});
      _notify();
      if (!empty) throw StateError(notEmptyMessage(all.last));
      co_return;
    }
    std::set<std::string> known;
    for (const SyncChange& c : all.changes) known.insert(c.key());
    for (const SetAside& a : all.setAside) known.insert(a.name);
    _queueAll(known);
  } else {
    _write([&](Client t) {
      textStore("local").record("requeue-v1").put(t, Json{{"at", LocalDateTime::now().toIso()}});
    });
  }
  if (!session) co_return;
  _log("sync", url, "verbunden", connected);
  co_await sync();
}

QCoro::Task<std::vector<std::string>> Store::chooseSyncMode(SyncMode mode) {
  if (!session) throw StateError("Nicht mit einem Server verbunden.");
  if (session->user.role != Role::owner)
    throw StateError("Wie die Firma synchronisiert, wählt der Inhaber.");
  if (mode == SyncMode::endToEnd) co_return co_await enableE2e();
  auto api = _plainApi(session->serverUrl, session->token);
  api->fetchParts = false;  // only the keys the server holds are asked for
  PullResult all = co_await api->pull(0);
  if (!session) throw StateError("Nicht mit einem Server verbunden.");
  std::set<std::string> known;
  for (const SyncChange& c : all.changes) {
    if (c.entity == "settings" && c.id == "e2e" && !c.isDeletion())
      throw StateError(
          "Auf diesem Server ist die Verschlüsselung schon eingerichtet. Dieses Gerät über "
          "„Freischaltung abholen“ oder den Wiederherstellungsschlüssel freischalten.");
    known.insert(c.key());
  }
  _setChoicePending(false);
  _queueAll(known);
  _log("sync", session->serverUrl, "unverschlüsselt gewählt", session->user.email);
  _notify();
  co_return co_await sync();
}

void Store::disconnect(bool discardPending) {
  if (!session) return;
  const std::int64_t pending = pendingChanges();
  if (pending > 0 && !discardPending)
    throw StateError(std::string(pending == 1 ? "Es wartet noch " : "Es warten noch ") +
                     counted(pending, "Änderung", "Änderungen") +
                     " auf die Übertragung zum Server. Bitte erst synchronisieren "
                     "oder das Verwerfen ausdrücklich bestätigen.");
  const std::string url = session->serverUrl;
  std::string detail = session->user.email;
  if (pending > 0)
    detail += " (" +
              counted(pending, "nicht übertragene Änderung", "nicht übertragene Änderungen") +
              " verworfen)";
  _write([&](Client t) {
    textStore("settings").record("sync").delete_(t);
    for (const auto& snap : textStore("outbox").find(t))
      textStore("outbox").record(snap.key().text()).delete_(t);
    textStore("local").record(kChoiceRecord).delete_(t);
    textStore("local").record(kSetAsideRecord).delete_(t);
    textStore("local").record(kQueueingRecord).delete_(t);
    textStore("local").record(kGapRecord).delete_(t);
    _log("sync", url, "getrennt", detail, t);
  });
  session.reset();
  syncChoicePending = false;
  syncGapOffered = false;
  syncSetAside.clear();
  if (secrets_) {
    try {
      secrets_->remove(kTokenEntry);
    } catch (const std::exception& e) {
      if (errorSink_)
        errorSink_("Anmeldung nicht aus dem Schlüsselbund entfernt: " + std::string(e.what()));
    }
  }
  _notify();
}

QCoro::Task<void> Store::changeServerUrl(std::string address) {
  if (!session) throw StateError("Nicht verbunden.");
  const std::string url = trimmedAddress(address);
  if (auto problem = syncUrlProblem(url)) throw StateError(*problem);
  auto api = _plainApi(url, session->token);
  SyncUser user;
  PullResult probe;
  std::optional<SyncException> failure;
  try {
    user = co_await api->me();
    probe = co_await api->pull(std::int64_t{1} << 62);
  } catch (const SyncException& e) {
    failure = e;
  }
  if (failure) {
    if (failure->status() == 401)
      throw StateError("Unter dieser Adresse ist die Anmeldung ungültig. Ist es derselbe Server?");
    throw StateError("Server unter der neuen Adresse nicht erreichbar: " +
                     std::string(failure->what()));
  }
  if (!session) throw StateError("Nicht verbunden.");
  if (user.id != session->user.id || probe.last < session->lastSeq)
    throw StateError(
        "Unter dieser Adresse läuft ein anderer Server oder ein älterer Stand. Adresse nicht "
        "geändert.");
  const std::string old = session->serverUrl;
  session->serverUrl = url;
  _writeSession();
  _log("sync", url, "Server-Adresse geändert", "vorher " + old);
  _notify();
  co_await sync();
}

QCoro::Task<void> Store::refreshUser() {
  if (!session) co_return;
  auto api = _plainApi(session->serverUrl, session->token);
  SyncUser user = co_await api->me();
  if (!session) co_return;
  session->user = std::move(user);
  _writeSession();
  _notify();
}

void Store::clearSyncNotes() {
  syncNotes.clear();
  _notify();
}

QCoro::Task<std::vector<std::string>> Store::compareWithServer() {
  if (!session) throw StateError("Nicht mit einem Server verbunden.");
  fullComparison_ = true;
  co_return co_await sync();
}

// ---- end-to-end encryption ----

QCoro::Task<std::vector<std::string>> Store::enableE2e() {
  if (!session) throw StateError("Nicht mit einem Server verbunden.");
  if (session->user.role != Role::owner)
    throw StateError("Die Verschlüsselung richtet der Inhaber ein.");
  auto api = _plainApi(session->serverUrl, session->token);
  api->fetchParts = false;  // only the encryption record is asked for
  PullResult all = co_await api->pull(0);
  for (const SyncChange& c : all.changes)
    if (c.entity == "settings" && c.id == "e2e")
      throw StateError(
          "Auf diesem Server ist die Verschlüsselung schon eingerichtet. Dieses Gerät über "
          "„Freischaltung abholen“ oder den Wiederherstellungsschlüssel freischalten.");
  if (all.last != 0) throw StateError(notEmptyMessage(all.last));
  if (!session) throw StateError("Nicht mit einem Server verbunden.");
  FirmKey key = FirmKey::generate();
  Json record = E2eSyncApi::settingsRecord(key);
  _saveFirmKey(key);
  std::optional<std::string> failure;
  bool unanswered = false;
  try {
    std::vector<SyncChange> one(1);
    one[0].entity = "settings";
    one[0].id = "e2e";
    one[0].data = record;
    // Plain arguments only: g++ 12 destroys a ?: temporary inside co_await twice.
    std::string device = session ? session->deviceId : std::string();
    PushResult r = co_await api->push(std::move(device), 0, std::move(one));
    if (r.accepted != 1) {
      std::string joined;
      for (const std::string& text : r.rejected) joined += (joined.empty() ? "" : "; ") + text;
      failure = "Server hat die Verschlüsselung abgelehnt: " + joined;
    }
  } catch (const SyncException& e) {
    failure = e.what();
    unanswered = e.status() == 0;
  } catch (const std::exception& e) {
    failure = e.what();
  }
  if (failure && unanswered && session) {
    // The answer may have been lost after the server stored the record:
    // dropping the key then would leave the server sealed under a key no
    // device holds.
    try {
      PullResult now = co_await api->pull(0);
      for (const SyncChange& c : now.changes)
        if (c.entity == "settings" && c.id == "e2e" && field(c.data, "keyId") == Json(key.keyId()))
          failure.reset();
    } catch (const std::exception&) {
    }
  }
  if (failure || !session) {
    _dropFirmKey();
    throw StateError(failure ? *failure : "Nicht mit einem Server verbunden.");
  }
  textStore("settings").record("e2e").put(Client(*db_), record);
  session->lastSeq = 0;
  session->logId = api->logId();
  _writeSession();
  std::set<std::string> except;
  except.insert("settings/e2e");
  _queueAll(except);
  if (syncChoicePending) _setChoicePending(false);
  _log("sync", session->serverUrl, "Ende-zu-Ende-Verschlüsselung eingerichtet",
       "Schlüsselkennung " + key.keyId());
  _notify();
  co_return co_await sync();
}

QCoro::Task<std::string> Store::fetchKeyShare(SealedIdentity identity, ConfirmSender confirm) {
  if (!session) throw StateError("Nicht verbunden.");
  auto api = _plainApi(session->serverUrl, session->token);
  api->fetchParts = false;  // only the key shares and the encryption record are asked for
  PullResult all = co_await api->pull(0);
  const std::string shareId = E2eSyncApi::keyShareId(identity.publicKey());
  const SyncChange* share = nullptr;
  for (const SyncChange& c : all.changes)
    if (c.entity == "keyshares" && c.id == shareId && !c.isDeletion()) share = &c;
  if (!share) throw StateError("Noch keine Freischaltung für dieses Gerät hinterlegt.");
  std::pair<FirmKey, SealedPublicKey> opened = E2eSyncApi::openKeyShare(share->data, identity);
  const FirmKey& key = opened.first;
  const SealedPublicKey& sender = opened.second;
  const std::string safety = sender.safetyNumber();
  const bool confirmed = co_await confirm(sender.name, safety);
  if (!confirmed)
    throw StateError(
        "Freischaltung nicht übernommen: Sicherheitsnummer des Absenders nicht bestätigt.");
  _checkAndStoreKey(key, &all.changes);
  _log("sync", sender.name, "Freischaltung übernommen", safety);
  co_return sender.name;
}

QCoro::Task<void> Store::shareFirmKey(SealedIdentity identity, SealedPublicKey recipient) {
  if (!session || !_loadFirmKey()) throw StateError("Dieses Gerät hat keinen Firmenschlüssel.");
  _require(Permission::settingsWrite);
  SyncChange share = E2eSyncApi::keyShareFor(*firmKey_, identity, recipient);
  auto api = _api();
  std::vector<SyncChange> one{share};  // no braced list inside co_await (g++ 12)
  PushResult r = co_await api->push(session->deviceId, session->lastSeq, std::move(one));
  if (r.accepted != 1) {
    std::string joined;
    for (const std::string& text : r.rejected) joined += (joined.empty() ? "" : "; ") + text;
    throw StateError("Freischaltung abgelehnt: " + joined);
  }
  _log("sync", recipient.name, "Gerät freigeschaltet", share.id);
}

// ---- the run ----

QCoro::Task<std::vector<std::string>> Store::sync() {
  // A repository loaded without network access (tools, tests) never syncs.
  if (!session || !apiFactory) co_return std::vector<std::string>{};
  if (syncing && run_) {
    // The caller needs the data synced (start-up's recurring run): wait.
    QFuture<std::vector<std::string>> running = *run_;
    co_return co_await running;
  }
  auto promise = std::make_shared<QPromise<std::vector<std::string>>>();
  promise->start();
  run_ = promise->future();
  std::vector<std::string> notes;
  std::exception_ptr error;
  try {
    notes = co_await _runSync();
  } catch (...) {
    error = std::current_exception();
  }
  if (error) {
    promise->setException(error);
    promise->finish();
    std::rethrow_exception(error);
  }
  promise->addResult(notes);
  promise->finish();
  co_return notes;
}

void Store::_keepNotes(const std::vector<std::string>& list) {
  // Every run's notes reach the user, the periodic ones too.
  for (const std::string& n : list)
    if (std::find(syncNotes.begin(), syncNotes.end(), n) == syncNotes.end()) syncNotes.push_back(n);
}

QCoro::Task<std::vector<std::string>> Store::_runSync() {
  // A run writes every record it sends or takes more than once: the file is
  // rewritten once at its end, not again and again during a first upload.
  struct CompactionHold {
    std::shared_ptr<mervask::MervaskDatabase> db;
    explicit CompactionHold(std::shared_ptr<mervask::MervaskDatabase> d) : db(std::move(d)) {
      db->holdCompaction();
    }
    ~CompactionHold() { db->releaseCompaction(); }
  } hold(db_);
  std::vector<std::string> notes;
  syncing = true;
  _notify();
  auto stillConnected = [&] {
    if (!session) throw SyncException("Die Verbindung zum Server wurde getrennt.", 0);
  };
  std::optional<SyncException> failure;
  bool busy = false;
  bool locked = false;
  try {
    std::optional<FirmKey> key = _loadFirmKey();
    std::optional<Json> e2e = _read("settings", "e2e");
    if (syncChoicePending) {
      locked = true;
      notes.push_back(kChoiceNote);
    } else if (!key) {
      // Without a key nothing vouches for the server's record: the latest
      // one is held, for the recovery code to be checked against.
      auto probe = _plainApi(session->serverUrl, session->token);
      // Records in parts are of no use without the key.
      probe->fetchParts = false;
      PullResult seen = co_await probe->pull(session->lastSeq);
      stillConnected();
      std::optional<Json> found;
      bool envelopes = false;
      for (const SyncChange& c : seen.changes) {
        if (c.entity == "settings" && c.id == "e2e" && !c.isDeletion()) found = c.data;
        envelopes = envelopes || isEnvelope(c.data);
      }
      if (found) textStore("settings").record("e2e").put(Client(*db_), *found);
      locked = found || envelopes || e2e;
      if (locked) {
        e2eLocked = true;
        notes.push_back(kLockedNote);
      }
    }
    if (!locked) {
      if (key && e2e && !vouches(*key, *e2e)) {
        // A copy a forged record replaced before such records were refused:
        // the firm's own comes back from the log while the server holds it.
        auto plain = _plainApi(session->serverUrl, session->token);
        plain->checkSequence = false;
        plain->fetchParts = false;
        PullResult all = co_await plain->pull(0);
        stillConnected();
        std::optional<Json> own;
        for (const SyncChange& c : all.changes)
          if (c.entity == "settings" && c.id == "e2e" && vouches(*key, c.data)) own = c.data;
        if (!own)
          throw SyncException("Der Firmenschlüssel dieses Geräts passt nicht zum Server.", 0);
        textStore("settings").record("e2e").put(Client(*db_), *own);
      }
      e2eLocked = false;
      // A queueing of everything that an earlier run left unfinished.
      if (auto mark = _read("local", kQueueingRecord)) _queueAll(queueingExcept(*mark));
      auto api = _api();
      api->knownLog = session->logId;
      // This device's own records in parts come back as they went up.
      api->ownParts = [this, me = session->deviceId](const SyncChange& c) {
        return c.device == me && c.parts &&
               heldVersion(Client(*db_), c.key()).upload == c.parts->sha256;
      };
      // A server that has begun a new log (an archive, a restore) refuses
      // the push: the new log is taken from its start first, then what this
      // device still holds goes out.
      bool newLog = false;
      try {
        co_await _push(*api, notes);
      } catch (const SyncException& e) {
        if (e.status() != 409) throw;
        newLog = true;
      }
      stillConnected();

      api->onReceived = [this](std::int64_t received) {
        syncReceived = received;
        _notify();
      };
      SyncPullCheck check{.device = session->deviceId, .sealed = key.has_value()};
      if (key) check.key = &*key;
      if (check.sealed)
        api->onPage = [this, &check](std::vector<SyncChange>& page) {
          _keepEchoesAside(page, check);
        };
      auto pullAgain = [&check] {
        check.repull = true;
        check.echoes.clear();
        check.kept = 0;
      };
      const bool full = std::exchange(fullComparison_, false);
      if (full) {
        session->lastSeq = 0;
        pullAgain();
        api->checkSequence = false;
      }
      // The device's place in the log it left, when it meets a new one.
      std::optional<std::int64_t> leftAt;
      if (newLog) {
        leftAt = session->lastSeq;
        session->lastSeq = 0;
        session->logId.reset();
        pullAgain();
        notes.push_back(kNewLogNote);
      }
      // A pull that leaves changes out is refused and asked for once more
      // from the same place; what the server then still leaves out it cannot
      // give.
      PullResult pulled;
      SeenCounts seen;
      std::string seenAt;
      for (bool again = false;; again = true) {
        std::optional<std::string> gap;
        const std::int64_t since = session->lastSeq;
        try {
          pulled = co_await api->pull(since);
          stillConnected();
          if (api->logId() && session->logId && *api->logId() != *session->logId) {
            leftAt = since;
            session->lastSeq = 0;
            pullAgain();
            pulled = co_await api->pull(0);
            stillConnected();
            notes.push_back(kNewLogNote);
          }
          if (api->logId()) session->logId = api->logId();
          if (api->role() && *api->role() != name(session->user.role)) {
            SyncUser user = co_await api->me();
            stillConnected();
            session->user = std::move(user);
            session->lastSeq = 0;
            pullAgain();
            pulled = co_await api->pull(0);
            stillConnected();
            notes.push_back("Ihre Rolle wurde geändert (" + std::string(label(session->user.role)) +
                            "); alles wurde neu abgeglichen.");
          }
        } catch (const SyncGap& e) {
          gap = e.what();
        }
        if (!gap && check.sealed) {
          const std::string log = session->logId.value_or("");
          seenAt = session->serverUrl + " " + log;
          const bool fromStart = session->lastSeq == 0;
          seen = fromStart ? SeenCounts{} : SeenCounts::of(_read("local", kSeenRecord), seenAt);
          const Counting mode = full        ? Counting::trusting
                                : fromStart ? Counting::strict
                                            : Counting::fromHere;
          if (auto missing = countGap(seen, pulled, session->deviceId, log, mode))
            gap = SyncGap(*missing).what();
        }
        if (!gap) break;
        if (again) {
          syncGapOffered = true;
          _write([&](Client t) {
            textStore("local")
                .record(kGapRecord)
                .put(t, Json{{"am", LocalDateTime::now().toIso()}, {"grund", *gap}});
          });
          throw SyncException(kMayDiffer, 0);
        }
        notes.push_back(*gap);
        check.echoes.clear();
        check.kept = 0;
      }
      api->onReceived = {};
      api->onPage = {};
      if (!check.repull) co_await _fetchAgain(*api, pulled, check);
      stillConnected();
      // A restored backup: what this device had seen of the log it left
      // stands as it holds it, and what the backup lacks or holds older
      // goes up again.
      if (leftAt && api->restoredAt()) {
        check.heldUpTo = std::min(*leftAt, *api->restoredAt());
        _queueWhatTheBackupLacks(pulled.changes, check);
        newLog = true;
      }
      _applyChanges(pulled.changes, notes, &check);
      if (check.foreignKeyId || check.keyVouched) {
        auto said = _read("local", kForeignRecord);
        if (check.foreignKeyId && (!said || readText(*said, "keyId") != *check.foreignKeyId)) {
          notes.push_back(foreignKeyNote(*check.foreignKeyId));
          _write([&](Client t) {
            textStore("local").record(kForeignRecord).put(t, Json{{"keyId", *check.foreignKeyId}});
          });
        } else if (!check.foreignKeyId && said) {
          _write([&](Client t) { textStore("local").record(kForeignRecord).delete_(t); });
        }
      }
      notes.insert(notes.end(), check.refused.begin(), check.refused.end());
      if (check.refusedCount > check.refused.size())
        notes.push_back("… und " +
                        counted(check.refusedCount - check.refused.size(), "weitere Änderung",
                                "weitere Änderungen") +
                        " vom Server abgelehnt");

      // A record stays set aside until a good version of it comes.
      // One the server refused stays while its entry waits in the outbox.
      std::vector<SetAside> aside;
      {
        Client t(*db_);
        for (SetAside& a : syncSetAside)
          if (a.refused ? textStore("outbox").record(a.name).getSnapshot(t).has_value()
                        : !check.taken.contains(a.name))
            aside.push_back(std::move(a));
      }
      pulled.setAside.insert(pulled.setAside.end(), check.unreadable.begin(),
                             check.unreadable.end());
      for (SetAside& a : pulled.setAside) {
        auto taken = check.taken.find(a.name);
        if (taken != check.taken.end() && (a.seq == 0 || taken->second > a.seq)) continue;
        std::erase_if(aside,
                      [&](const SetAside& held) { return !held.refused && held.name == a.name; });
        aside.push_back(std::move(a));
      }
      const bool asideChanged = !aside.empty() || !syncSetAside.empty();
      syncSetAside = std::move(aside);
      // Counted before the position moves on: a run cut off between the two
      // counts some changes twice, which hides nothing.
      _write([&](Client t) {
        if (check.sealed) textStore("local").record(kSeenRecord).put(t, seen.toJson(seenAt));
        if (full) textStore("local").record(kGapRecord).delete_(t);
      });
      if (full) syncGapOffered = false;
      session->lastSeq = pulled.last;
      session->lastSync = LocalDateTime::now();
      _writeSession();
      if (asideChanged) _writeSetAside();
      syncError = setAsideSummary(syncSetAside, key.has_value());
      if (syncError) notes.push_back(*syncError);
      if (newLog) {
        api->knownLog = session->logId;
        co_await _push(*api, notes);
        stillConnected();
      }
      // After the push: a number counts with the document the server holds.
      if (api->numbersAsked()) {
        api->knownLog = session->logId;
        co_await _reportNumbers(*api, pulled.changes);
        stillConnected();
      }
    }
  } catch (const SyncBusy& e) {
    // Nothing of it failed: what was not taken goes again later.
    busy = true;
    _syncLater(e, notes);
  } catch (const SyncException& e) {
    failure = e;
  } catch (...) {
    syncing = false;
    syncReceived.reset();
    syncSent.reset();
    _notify();
    throw;
  }
  if (failure) {
    syncError = failure->what();
    if (failure->status() == 401) notes.push_back("Anmeldung abgelaufen, bitte neu anmelden.");
    notes.push_back(failure->what());
  }
  syncing = false;
  syncReceived.reset();
  syncSent.reset();
  _keepNotes(notes);
  _notify();
  if (!failure && !busy && !locked && !finalizeQueue.empty() && !finalizeRunning) {
    std::vector<std::string> more = co_await _runFinalizeQueue();
    _keepNotes(more);
    notes.insert(notes.end(), more.begin(), more.end());
    if (!more.empty()) _notify();
  }
  co_return notes;
}

QCoro::Task<void> Store::_push(SyncApi& api, std::vector<std::string>& notes) {
  // Entries wait as the engine holds them, each copied once for its batch:
  // a whole firm's first upload holds no second copy of every record. Their
  // size and digest are taken up front, on several threads.
  struct Entry {
    std::string key;
    std::optional<mervask::MervaskRecordSnapshot> read;  // the entry as it was read
    std::size_t size = 0;
    std::string digest{};
    bool aside = false;  // refused by the server as it stands: not sent
  };
  std::vector<Entry> entries;
  for (auto& snap : textStore("outbox").find(Client(*db_)))
    entries.push_back({.key = snap.key().text(), .read = std::move(snap)});
  if (entries.empty()) co_return;
  forBlocks(
      entries.size(), 256,
      [&](std::size_t, std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) {
          // Not kept: held for every entry, the unpacked values would be a
          // second copy of the firm until each batch is sent.
          const std::string text = entries[i].read->valuePtr()->dump();
          entries[i].size = text.size();
          entries[i].digest = digestOf(text);
        }
      },
      256);
  std::map<std::string, std::string> refusedBefore;
  // What came damaged on the way was no refusal of the record: it goes again.
  for (const SetAside& a : syncSetAside)
    if (a.refused && !damagedOnTheWay(a.reason)) refusedBefore[a.name] = a.digest;
  for (Entry& e : entries)
    if (auto it = refusedBefore.find(e.key); it != refusedBefore.end() && it->second == e.digest) {
      e.aside = true;
      e.read.reset();
    }
  syncSent = SyncSent{0, entries.size()};
  const std::string me = session->deviceId;
  const std::int64_t baseSeq = session->lastSeq;
  // Sealed with each change: how many of this device's changes the server
  // took in this log before it went out. The other devices count against it.
  const bool sealed = dynamic_cast<const E2eSyncApi*>(&api) != nullptr;
  const std::string log = session->logId.value_or("");
  const std::string takenAt = session->serverUrl + " " + log + " " + me;
  std::int64_t taken = 0;
  if (auto held = _read("local", kTakenRecord);
      held && held->is_object() && readText(*held, "at") == takenAt)
    taken = readInt(*held, "n");

  // A batch made ready to go: its entries, their versions and the request.
  struct Batch {
    std::vector<std::size_t> members{};
    std::size_t next = 0;  // the first entry after the batch
    std::set<std::string> pushed{};
    std::vector<SyncVersion> versions{};
    PushRequest request{};
    std::map<std::string, std::string> parted{};  // key → the SHA-256 of its text
  };
  // Entries before this go one to a push: a push of several was too large.
  std::size_t aloneUntil = 0;
  auto ready = [&](std::size_t first) -> std::optional<Batch> {
    Batch b;
    std::size_t bytes = 0;
    std::size_t at = first;
    for (; at < entries.size() && b.members.size() < kPushChanges; ++at) {
      const Entry& e = entries[at];
      if (e.aside) continue;
      if (!b.members.empty() && (at < aloneUntil || bytes + e.size > kPushBytes)) break;
      bytes += e.size;
      b.members.push_back(at);
      if (at < aloneUntil) {
        ++at;
        break;
      }
    }
    b.next = at;
    if (b.members.empty()) return std::nullopt;
    std::vector<SyncChange> batch(b.members.size());
    const LocalDateTime when = LocalDateTime::nowUtc();
    forBlocks(
        batch.size(), 64,
        [&](std::size_t, std::size_t from, std::size_t to) {
          for (std::size_t i = from; i < to; ++i) {
            const Json& value = entries[b.members[i]].read->value();
            batch[i] = SyncChange{.entity = readText(value, "entity"),
                                  .id = readText(value, "id"),
                                  .data = field(value, "data"),
                                  .at = when};
          }
        },
        64);
    // The versions are stored before they go out: after a lost answer the
    // same content goes again under the same version, which the server
    // knows by its idempotency key; changed content gets the next one.
    std::vector<std::pair<std::string, HeldVersion>> assigned;
    {
      Client t(*db_);
      for (std::size_t k = 0; k < b.members.size(); ++k) {
        const Entry& e = entries[b.members[k]];
        HeldVersion v = heldVersion(t, e.key);
        if (v.pending <= v.held.n || v.digest != e.digest) {
          if (v.pending > 0) {
            v.lost.push_back(v.pending);
            if (v.lost.size() > 8) v.lost.erase(v.lost.begin());
          }
          v.pending = v.highest() + 1;
          v.digest = e.digest;
          assigned.emplace_back(e.key, v);
        }
        batch[k].version = SyncVersion{v.pending, me};
        if (sealed) {
          batch[k].version->taken = taken;
          batch[k].version->log = log;
        }
      }
    }
    if (!assigned.empty())
      _write([&](Client t) {
        for (const auto& [key, v] : assigned) putVersion(t, key, v);
      });
    for (const SyncChange& c : batch) {
      b.pushed.insert(c.key());
      b.versions.push_back(*c.version);
    }
    b.request = api.pushRequest(me, baseSeq, std::move(batch));
    for (const PushRequest::Parted& p : b.request.parted)
      b.parted[p.entity + "/" + p.id] = p.sha256;
    return b;
  };

  std::set<std::string> keep;
  std::vector<std::string> refused;
  std::vector<std::string> conflicts;
  // Records the server refused as they stand, and those no longer refused:
  // taken, or to go again.
  std::vector<SetAside> asideNow;
  std::set<std::string> notRefused;
  auto trimmed = [](std::string reason) {
    while (!reason.empty() && (reason.back() == '.' || reason.back() == ' ')) reason.pop_back();
    return reason;
  };
  auto setAside = [&](Entry& e, const std::string& reason) {
    const Json& value = e.read->value();
    SetAside a{.entity = readText(value, "entity"),
               .id = readText(value, "id"),
               .reason = reason,
               .name = e.key,
               .refused = true,
               .digest = e.digest};
    a.label = _recordLabel(a.entity, a.id, field(value, "data"));
    refused.push_back("Abgelehnt: " + e.key + ": " + trimmed(reason) + " – " + a.label +
                      " bleibt nur auf diesem Gerät.");
    std::erase_if(asideNow, [&](const SetAside& held) { return held.name == a.name; });
    asideNow.push_back(std::move(a));
    e.aside = true;
  };
  // Damaged on the way: the entry waits in the outbox for the next run.
  std::set<std::string> again;
  auto later = [&](Entry& e, const std::string& reason) {
    const Json& value = e.read->value();
    refused.push_back(
        "Nicht übertragen: " + e.key + ": " + trimmed(reason) + " – " +
        _recordLabel(readText(value, "entity"), readText(value, "id"), field(value, "data")) +
        " geht beim nächsten Abgleich noch einmal an den Server.");
    std::erase_if(asideNow, [&](const SetAside& held) { return held.name == e.key; });
    again.insert(e.key);
    notRefused.insert(e.key);
    e.aside = true;
  };
  std::optional<Batch> following = ready(0);
  while (following) {
    Batch b = std::move(*following);
    following.reset();
    QCoro::Task<PushResult> answer = api.sendPush(std::move(b.request));
    if (b.next < entries.size()) {
      // The next batch is made ready while this one travels; the line
      // takes the request first.
      if (QAbstractEventDispatcher::instance())
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
      std::exception_ptr failed;
      try {
        if (session) following = ready(b.next);
      } catch (...) {
        failed = std::current_exception();
      }
      if (failed) {
        try {
          co_await answer;
        } catch (const std::exception&) {
        }
        std::rethrow_exception(failed);
      }
    }
    PushResult r;
    std::optional<SyncChangeRefused> refusedOne;
    bool tooLarge = false;
    try {
      r = co_await answer;
    } catch (const SyncChangeRefused& e) {
      refusedOne = e;
    } catch (const SyncException& e) {
      // Too large as a whole: its entries go one to a push, so that the one
      // too large is named.
      if (e.status() != 413 || b.members.size() < 2) throw;
      tooLarge = true;
    }
    if (!session) throw SyncException("Die Verbindung zum Server wurde getrennt.", 0);
    if (refusedOne || tooLarge) {
      if (refusedOne) {
        Entry& e = entries[b.members.at(refusedOne->index())];
        if (refusedOne->again())
          later(e, refusedOne->what());
        else
          setAside(e, refusedOne->what());
      } else {
        aloneUntil = b.next;
      }
      // The batch again without it; the one made ready meanwhile waits.
      following = ready(b.members.front());
      continue;
    }

    bool named = true;
    for (const std::string& text : r.rejected)
      named = named && b.pushed.contains(keyOfRefusal(text));
    // Entries leave only when the server accounted for every one of them.
    if (!named || r.accepted < 0 ||
        static_cast<std::size_t>(r.accepted) + r.rejected.size() != b.versions.size())
      throw SyncException("Der Server hat die Änderungen nicht bestätigt.", 0);

    std::vector<std::string> journalRefusals;
    std::map<std::string, std::string> notTaken;
    for (const std::string& text : r.rejected) {
      const std::string key = keyOfRefusal(text);
      notTaken[key] = text.size() > key.size() + 2 ? text.substr(key.size() + 2) : text;
      if (damagedOnTheWay(text)) continue;  // goes again, named below
      const bool denied = text.find("keine Berechtigung") != std::string::npos;
      const bool journal = text.starts_with("journal/") && !denied;
      // A store the role may not write waits for no update.
      const bool waiting = !journal && !denied && newerStore(text);
      const bool plain = text.find("unverschlüsselt abgelehnt") != std::string::npos;
      if (waiting || plain) keep.insert(key);
      if (journal) journalRefusals.push_back(key);
      // Set aside below, and named there.
      if (!waiting && (journal || plain)) refused.push_back("Abgelehnt: " + text);
    }
    for (const std::string& text : r.conflicts)
      conflicts.push_back("Gleichzeitig geändert: " + text);

    // What the server refused for good stays in the outbox, set aside: the
    // record stands on this device as it was made, and waits until it
    // changes. A refused journal batch goes: the device makes it anew.
    std::set<std::string> asideKeys;
    for (std::size_t k = 0; k < b.members.size(); ++k) {
      Entry& e = entries[b.members[k]];
      auto why = notTaken.find(e.key);
      if (why == notTaken.end()) {
        notRefused.insert(e.key);
        continue;
      }
      if (damagedOnTheWay(why->second)) {
        later(e, why->second);
        continue;
      }
      const bool journal =
          std::find(journalRefusals.begin(), journalRefusals.end(), e.key) != journalRefusals.end();
      if (!journal && !keep.contains(e.key)) {
        setAside(e, why->second);
        asideKeys.insert(e.key);
      }
    }

    _write([&](Client t) {
      std::int64_t confirmed = 0;
      for (std::size_t k = 0; k < b.members.size(); ++k) {
        const Entry& e = entries[b.members[k]];
        if (!notTaken.contains(e.key)) {
          // The server holds this version now; its copy comes back once.
          HeldVersion v = heldVersion(t, e.key);
          if (v.pending == b.versions[k].n) {
            v.held = b.versions[k];
            v.echo = true;
            v.pending = 0;
            v.digest.clear();
            auto parted = b.parted.find(e.key);
            v.upload = parted != b.parted.end() ? parted->second : std::string();
            putVersion(t, e.key, v);
            const std::size_t slash = e.key.find('/');
            confirmed +=
                sealed && !E2eSyncApi::exempt(e.key.substr(0, slash), e.key.substr(slash + 1));
          }
        }
        if (keep.contains(e.key) || asideKeys.contains(e.key) || again.contains(e.key)) continue;
        auto record = textStore("outbox").record(e.key);
        auto now = record.getSnapshot(t);
        // An entry rewritten while the push was under way stays for the next run.
        const Json& read = e.read->value();
        if (now && (&now->value() == &read || now->value() == read)) record.delete_(t);
      }
      for (const std::string& key : journalRefusals)
        textStore("journal").record(key.substr(8)).delete_(t);
      if (confirmed > 0) {
        taken += confirmed;
        textStore("local").record(kTakenRecord).put(t, Json{{"at", takenAt}, {"n", taken}});
      }
    });
    if (!journalRefusals.empty()) {
      std::set<std::string> gone;
      for (const std::string& key : journalRefusals) gone.insert(key.substr(8));
      std::erase_if(journal, [&](const Json& batchMap) {
        auto to = dateField(batchMap, "to");
        return to && gone.contains(journalBatchId(to->date()));
      });
      journalCheck_.reset();
    }
    // Sent and settled: the engine may let go of the entries read.
    for (std::size_t k : b.members) entries[k].read.reset();
    syncSent = SyncSent{b.next, entries.size()};
    _notify();
  }
  _keepRefused(std::move(asideNow), notRefused);
  notes.insert(notes.end(), refused.begin(), refused.end());
  if (!keep.empty())
    notes.push_back(counted(keep.size(),
                            "Eintrag (Aufgaben, Anlagen, wiederkehrende Ausgaben) wartet",
                            "Einträge (Aufgaben, Anlagen, wiederkehrende Ausgaben) warten") +
                    " auf ein Update des Servers.");
  notes.insert(notes.end(), conflicts.begin(), conflicts.end());
  syncSent.reset();
}

QCoro::Task<void> Store::_fetchAgain(SyncApi& api, PullResult& pulled, const SyncPullCheck& check) {
  // Records in parts that came damaged before, unless this pull brought a
  // later change of them.
  std::vector<SyncChange> again;
  for (const SetAside& a : syncSetAside)
    if (a.parts && !a.refused)
      again.push_back(SyncChange{
          .entity = a.entity, .id = a.id, .seq = a.seq, .device = a.device, .parts = a.parts});
  if (again.empty()) co_return;
  std::set<std::string> came;
  for (const SyncChange& c : pulled.changes) came.insert(c.key());
  for (const SetAside& a : pulled.setAside) came.insert(a.name);
  for (const SyncPullCheck::Echo& e : check.echoes) came.insert(e.change.key());
  std::erase_if(again, [&](const SyncChange& c) { return came.contains(c.key()); });
  if (again.empty()) co_return;
  PullResult fetched = co_await api.fetchAgain(std::move(again));
  // Whole now, each is fetched no more: it is taken, or set aside as any other.
  std::set<std::string> damaged;
  for (const SetAside& a : fetched.setAside)
    if (a.parts) damaged.insert(a.name);
  for (SetAside& a : syncSetAside)
    if (a.parts && !a.refused && !came.contains(a.name) && !damaged.contains(a.name))
      a.parts.reset();
  // After the pull's changes: each is older than any of them.
  pulled.changes.insert(pulled.changes.end(), std::make_move_iterator(fetched.changes.begin()),
                        std::make_move_iterator(fetched.changes.end()));
  pulled.setAside.insert(pulled.setAside.end(), std::make_move_iterator(fetched.setAside.begin()),
                         std::make_move_iterator(fetched.setAside.end()));
}

void Store::_writeSetAside() {
  _write([&](Client t) {
    if (syncSetAside.empty())
      textStore("local").record(kSetAsideRecord).delete_(t);
    else
      textStore("local").record(kSetAsideRecord).put(t, setAsideJson(syncSetAside));
  });
}

void Store::_keepRefused(std::vector<SetAside> now, const std::set<std::string>& notRefused) {
  const std::size_t before = syncSetAside.size();
  std::erase_if(syncSetAside, [&](const SetAside& a) {
    return a.refused && (notRefused.contains(a.name) ||
                         std::any_of(now.begin(), now.end(),
                                     [&](const SetAside& n) { return n.name == a.name; }));
  });
  if (now.empty() && syncSetAside.size() == before) return;
  for (SetAside& a : now) syncSetAside.push_back(std::move(a));
  _writeSetAside();
}

std::string Store::_recordLabel(const std::string& entity, const std::string& id,
                                const Json& data) const {
  auto quoted = [](const std::string& name) { return "„" + name + "“"; };
  const std::string name = readText(data, "name");
  if (entity == "files") {
    if (id.starts_with("gaeb-")) {
      const Project* p = projects.find(id.substr(5));
      return "GAEB-Datei des LV-Projekts " + quoted(p ? p->name : id.substr(5));
    }
    if (id.starts_with("expense-")) {
      const Expense* e = expenses.find(id.substr(8));
      std::string label = "Beleg " + quoted(name.empty() ? id : name);
      if (e && !e->supplierName.empty()) label += " der Ausgabe " + quoted(e->supplierName);
      return label;
    }
    if (id.starts_with("att-")) return "Anhang " + quoted(name.empty() ? id.substr(4) : name);
    if (id.starts_with("mail-")) return "Versandkopie " + quoted(readText(data, "subject"));
    return "Datei " + quoted(name.empty() ? id : name);
  }
  if (entity == "documents") {
    const SalesDoc* d = docs.find(id);
    if (!d) return "Beleg " + id;
    return std::string(label(d->type)) + " " + d->number.value_or("(Entwurf)") +
           (d->buyerName.empty() ? "" : " an " + d->buyerName.str());
  }
  if (entity == "projects") {
    const Project* p = projects.find(id);
    return "LV-Projekt " + quoted(p ? p->name : name.empty() ? id : name);
  }
  if (entity == "expenses") {
    const Expense* e = expenses.find(id);
    const std::string supplier = e ? e->supplierName : readText(data, "supplierName");
    return "Ausgabe " + quoted(supplier.empty() ? id : supplier);
  }
  if (!name.empty()) return kindOf(entity) + " " + quoted(name);
  return kindOf(entity) + " " + id;
}

QCoro::Task<void> Store::_publish(SyncApi& api, std::vector<SyncChange> changes) {
  if (!session) co_return;
  _write([&](Client t) {
    for (const SyncChange& c : changes)
      textStore("outbox").record(c.key()).put(t, outboxEntry(c.entity, c.id, c.data));
  });
  std::vector<std::string> notes;
  try {
    co_await _push(api, notes);
  } catch (const SyncBusy& e) {
    _syncLater(e, notes);
  } catch (const SyncException& e) {
    notes.push_back(e.what());  // the next run sends it
  }
  syncSent.reset();
  _keepNotes(notes);
}

void Store::_syncLater(const SyncBusy& busy, std::vector<std::string>& notes) {
  // At least a second, and no later than a quarter of an hour: a server's
  // odd answer neither hammers it nor puts the run off for good.
  const auto after =
      std::clamp(busy.retryAfter(), std::chrono::seconds(1), std::chrono::seconds(15 * 60));
  const auto n = after.count();
  notes.push_back(busy.what());
  notes.push_back("Der Abgleich wird in " + counted(n, "Sekunde", "Sekunden") + " wiederholt.");
  if (!syncLater_) {
    syncLater_ = std::make_unique<QTimer>();
    syncLater_->setSingleShot(true);
    QObject::connect(syncLater_.get(), &QTimer::timeout, [this] {
      // A run under way sends what waits; after a disconnect nothing does.
      if (!session || syncing) return;
      [](Store* store) -> QCoro::Task<> {
        try {
          co_await store->sync();
        } catch (const std::exception& e) {
          // Server failures the run reports itself; this is any other.
          if (store->errorSink_) store->errorSink_(std::string("Abgleich: ") + e.what());
        }
      }(this);
    });
  }
  syncLater_->start(std::chrono::duration_cast<std::chrono::milliseconds>(after));
}

namespace {

enum class Take { newer, echo, refused };

// Decides on a sealed change by its version against the one held and keeps
// the newer. Older or equal ones are refused and named, but this device's
// own copy coming back once, its lost pushes, and the history of a pull from
// 0 again.
Take takeVersion(mervask::DatabaseClient t, const SyncChange& c, SyncPullCheck& check) {
  if (E2eSyncApi::exempt(c.entity, c.id)) return Take::newer;
  const std::string key = c.key();
  HeldVersion held = heldVersion(t, key);
  auto refuse = [&](bool tell) {
    if (tell) check.refuse(kindOf(c.entity) + " " + c.id + ": ältere Fassung vom Server abgelehnt");
    return Take::refused;
  };
  // The first format carries no version: taken only while none is held.
  if (!c.version) return held.held.n >= 1 ? refuse(true) : Take::newer;
  const SyncVersion& v = *c.version;
  if (held.held.n == 0 || v > held.held) {
    held.held = v;
    held.echo = false;
    putVersion(t, key, held);
    return Take::newer;
  }
  if (v == held.held) {
    if (v.device == check.device && held.echo) {
      held.echo = false;
      putVersion(t, key, held);
      return Take::echo;
    }
    return refuse(true);
  }
  if (v.device == check.device) {
    if (auto it = std::find(held.lost.begin(), held.lost.end(), v.n); it != held.lost.end()) {
      held.lost.erase(it);
      putVersion(t, key, held);
      return refuse(false);
    }
  }
  // Two devices that changed a record at once wrote the same counter: the
  // order of their ids decides, on every device alike; that is no rollback.
  return refuse(v.n < held.held.n);
}

// Whether applying `c` would take it as this device's own copy come back
// and write nothing: its sealed version is the one this device holds as
// pushed and not yet seen again, and the record stands as it came (or waits
// in the outbox, which wins anyway). A server that names another device's
// change as this one's cannot pass: the version is under the firm key.
bool standingEcho(mervask::DatabaseClient t, const SyncChange& c, const SyncPullCheck& check) {
  if (!check.sealed || c.prepared || !c.version || c.version->device != check.device) return false;
  if (E2eSyncApi::exempt(c.entity, c.id) || !syncStores().contains(c.entity)) return false;
  if (c.entity == "settings" && (c.id == "company" || c.id == "sync")) return false;
  const HeldVersion held = heldVersion(t, c.key());
  if (!held.echo || held.held != *c.version) return false;
  if (c.entity != "documents" && textStore("outbox").record(c.key()).getSnapshot(t)) return true;
  auto current = textStore(c.entity).record(c.id).getSnapshot(t);
  return current ? current->value() == c.data : c.isDeletion();
}

}  // namespace

void Store::_keepEchoesAside(std::vector<SyncChange>& page, SyncPullCheck& check) {
  Client t(*db_);
  std::size_t kept = 0;
  for (std::size_t i = 0; i < page.size(); ++i) {
    SyncChange& c = page[i];
    if (standingEcho(t, c, check)) {
      SyncChange marker{.entity = std::move(c.entity),
                        .id = std::move(c.id),
                        .seq = c.seq,
                        .at = c.at,
                        .version = std::move(c.version)};
      check.echoes.push_back({check.kept + kept, std::move(marker)});
      continue;
    }
    if (kept != i) page[kept] = std::move(c);
    ++kept;
  }
  page.resize(kept);
  check.kept += kept;
}

void Store::_apply(const std::vector<SyncChange>& changes, std::vector<std::string>& notes) {
  _applyChanges(changes, notes, nullptr);
}

void Store::_applyChanges(const std::vector<SyncChange>& changes, std::vector<std::string>& notes,
                          SyncPullCheck* check) {
  if (changes.empty() && (!check || check->echoes.empty())) return;
  std::vector<CacheStep> steps;
  bool mail = false;
  std::deque<SyncChange> amended;  // company settings that keep their lock
  bool olderEmployee = false;      // a record of the form that carried all times
  _write([&](Client t) {
    std::size_t echo = 0;
    // The own copies that came before the kept change `at`: each weighed as
    // it would have been in its place; none writes the record.
    auto echoesBefore = [&](std::size_t at) {
      if (!check) return;
      for (; echo < check->echoes.size() && check->echoes[echo].at <= at; ++echo) {
        const SyncChange& e = check->echoes[echo].change;
        if (takeVersion(t, e, *check) == Take::refused) continue;
        auto& seq = check->taken[e.key()];
        seq = std::max(seq, e.seq);
      }
    };
    for (std::size_t i = 0; i <= changes.size(); ++i) {
      echoesBefore(i);
      if (i == changes.size()) break;
      const SyncChange& c = changes[i];
      if (check && c.seq <= check->heldUpTo) continue;
      if (!syncStores().contains(c.entity)) continue;
      const bool company = c.entity == "settings" && c.id == "company";
      // The device's own login never comes from the server.
      if (c.entity == "settings" && c.id == "sync") continue;
      if (c.entity == "settings" && c.id == "e2e" && check && check->key) {
        // Only a record the firm key vouches for replaces the one held.
        if (!vouches(*check->key, c.data)) {
          const Json& keyId = c.data.is_object() ? field(c.data, "keyId") : c.data;
          check->foreignKeyId = keyId.is_string() ? keyId.get<std::string>() : "unbekannt";
          check->keyVouched = false;
          continue;
        }
        check->foreignKeyId.reset();
        check->keyVouched = true;
      }
      if (c.prepared) {
        // The number of a finalisation another device asked for: that device
        // seals the numbered document. A different number for one held
        // finalised already is the server's own.
        auto held = textStore(c.entity).record(c.id).getSnapshot(t);
        if (check && held && !field(held->value(), "finalizedAt").is_null() &&
            field(held->value(), "number") != field(c.data, "number"))
          check->refuse(kindOf(c.entity) + " " + c.id +
                        ": Nummer vom Server ohne Abschlussauftrag abgelehnt");
        continue;
      }
      bool echo = false;
      if (check) {
        const Take take = check->sealed ? takeVersion(t, c, *check) : Take::newer;
        if (take == Take::refused) continue;
        auto& seq = check->taken[c.key()];
        seq = std::max(seq, c.seq);
        echo = take == Take::echo;
      }
      if (c.entity != "documents" && !company && textStore("outbox").record(c.key()).getSnapshot(t))
        continue;  // the local change still to be pushed wins
      auto current = textStore(c.entity).record(c.id).getSnapshot(t);
      // This device's own change come back: nothing to write when it stands.
      if (echo && (current ? current->value() == c.data : c.isDeletion())) continue;
      const SyncChange* next = &c;
      if (c.entity == "documents" && current) {
        bool allowed = false;
        try {
          allowed = c.isDeletion() ? field(current->value(), "finalizedAt").is_null()
                                   : SalesDoc::changeAllowed(current->value(), c.data);
        } catch (const std::exception&) {
          allowed = false;
        }
        if (!allowed) {
          notes.push_back("Abgelehnt: " + c.key());
          continue;
        }
      }
      if (company && current) {
        if (c.isDeletion()) {
          notes.push_back("Abgelehnt: " + c.key());
          continue;
        }
        // Closed periods stay closed, whatever another device sends.
        auto held = dateField(current->value(), "lockedUntil");
        auto coming = dateField(c.data, "lockedUntil");
        if (held && (!coming || LocalDateTime::compare(*coming, *held) < 0)) {
          amended.push_back(c);
          amended.back().data["lockedUntil"] = field(current->value(), "lockedUntil");
          next = &amended.back();
        }
      }
      CacheStep step;
      if (auto problem = _readForCache(*next, step)) {
        // Stored as it was; named until a readable version comes.
        if (check) {
          check->taken.erase(c.key());
          check->unreadable.push_back(SetAside{.entity = c.entity,
                                               .id = c.id,
                                               .seq = c.seq,
                                               .reason = "Datensatz unlesbar (" + *problem + ")",
                                               .name = c.key()});
        } else {
          notes.push_back("Abgelehnt: " + c.key() + ": Datensatz unlesbar (" + *problem + ")");
        }
        continue;
      }
      auto record = textStore(c.entity).record(c.id);
      olderEmployee = olderEmployee || (c.entity == "employees" && !next->isDeletion() &&
                                        next->data.is_object() && next->data.contains("times"));
      if (next->isDeletion())
        record.delete_(t);
      else
        record.put(t, next->data);
      steps.push_back(std::move(step));
      mail = mail || (c.entity == "settings" && c.id == "mail");
    }
  });
  std::set<std::string> resort;
  for (CacheStep& step : steps) step(resort);
  if (resort.contains("contacts"))
    contacts.sort(
        [](const ContactRecord& a, const ContactRecord& b) { return germanLess(a.name, b.name); });
  if (resort.contains("employees"))
    employees.sort([](const Employee& a, const Employee& b) { return germanLess(a.name, b.name); });
  if (resort.contains("bookings"))
    bookings.sort([](const ManualBooking& a, const ManualBooking& b) { return a.date < b.date; });
  if (resort.contains("bank"))
    bankTx.sort([](const BankTransaction& a, const BankTransaction& b) {
      return LocalDateTime::compare(a.date, b.date) > 0;
    });
  if (resort.contains("journal")) {
    journal.clear();
    for (const auto& snap : textStore("journal").find(Client(*db_)))
      journal.push_back(snap.value());
    std::stable_sort(journal.begin(), journal.end(), [](const Json& a, const Json& b) {
      return readText(a, "to") < readText(b, "to");
    });
    journalCheck_.reset();
  }
  // Split like at the start, then the employee as stored: the months the
  // record lacked stay.
  if (olderEmployee)
    for (const std::string& id : _splitEmployeeTimes()) {
      Employee* cached = employees.find(id);
      auto stored = _storedEmployee(id);
      if (!cached || !stored) continue;
      cached->times = std::move(stored->times);
      _keepDigest(id, digestOf(*cached, *_read("employees", id)));
    }
  if (mail) _applyMailSettings();
  _notify();
}

std::optional<std::string> Store::_readForCache(const SyncChange& c, CacheStep& step) {
  const std::string id = c.id;
  const std::string s = c.entity;
  // Read now, so that a record its type cannot read is never written.
  auto typed = [&](auto& list, bool sorted) -> std::optional<std::string> {
    using T = std::decay_t<decltype(list[0])>;
    std::shared_ptr<T> record;
    if (!c.isDeletion()) {
      try {
        record = std::make_shared<T>(T::fromJson(c.data));
      } catch (const std::exception& e) {
        return std::string(e.what());
      }
    }
    step = [&list, record, id, sorted, s](std::set<std::string>& resort) {
      if (!record)
        list.remove(id);
      else if (T* cached = list.find(id))
        *cached = std::move(*record);
      else
        list.add(std::move(*record));
      if (sorted) resort.insert(s);
    };
    return std::nullopt;
  };
  if (s == "documents") {
    auto problem = typed(docs, false);
    if (problem) return problem;
    step = [this, id, cached = std::move(step)](std::set<std::string>& resort) {
      if (const SalesDoc* d = docs.find(id)) booksUnshare(*d);
      cached(resort);
      if (const SalesDoc* d = docs.find(id))
        booksKeep(*d);
      else
        booksDrop(id);
    };
    return std::nullopt;
  }
  if (s == "contacts") return typed(contacts, true);
  if (s == "articles") return typed(articles, false);
  if (s == "projects") return typed(projects, false);
  if (s == "expenses") return typed(expenses, false);
  if (s == "bank") return typed(bankTx, true);
  if (s == "recurring") return typed(plans, false);
  if (s == "cashbooks") return typed(cashBooks, false);
  if (s == "tasks") return typed(tasks, false);
  if (s == "recurringExpenses") return typed(recurringExpenses, false);
  if (s == "employees") {
    std::shared_ptr<Employee> record;
    const bool withTimes = !c.isDeletion() && c.data.is_object() && c.data.contains("times");
    if (!c.isDeletion()) {
      try {
        record = std::make_shared<Employee>(Employee::fromJson(c.data));
      } catch (const std::exception& e) {
        return std::string(e.what());
      }
    }
    step = [this, record, id, withTimes, master = c.data](std::set<std::string>& resort) {
      resort.insert("employees");
      if (!record) {
        employees.remove(id);
        employeeDigests_.erase(id);
        return;
      }
      Employee* cached = employees.find(id);
      // The times travel in month records of their own.
      if (!withTimes) {
        if (cached)
          record->times = std::move(cached->times);
        else if (auto stored = _storedEmployee(id))
          record->times = std::move(stored->times);
      }
      if (cached)
        *cached = std::move(*record);
      else
        cached = &employees.add(std::move(*record));
      _keepDigest(id, digestOf(*cached, master));
    };
    return std::nullopt;
  }
  if (s == kEmployeeTimes) {
    const auto slash = id.rfind('/');
    if (slash == std::string::npos) return std::string("Schlüssel ohne Monat");
    const std::string employeeId = id.substr(0, slash), month = id.substr(slash + 1);
    auto fresh = std::make_shared<std::vector<WorkTime>>();
    if (!c.isDeletion()) {
      try {
        TimeMonth m = TimeMonth::fromJson(c.data);
        if (TimeMonth::key(m.employeeId, m.month) != id)
          return std::string("Schlüssel passt nicht zum Datensatz");
        for (const WorkTime& w : m.times)
          if (TimeMonth::monthOf(w.date) != month)
            return "Arbeitszeit vom " + w.date.toIso() + " außerhalb des Monats " + month;
        *fresh = std::move(m.times);
      } catch (const std::exception& e) {
        return std::string(e.what());
      }
    }
    int number = 0;
    try {
      const Date first = Date::parse(month + "-01");
      number = first.year * 100 + first.month;
    } catch (const std::exception&) {
      return "Monat " + month + " unlesbar";
    }
    step = [this, employeeId, number, fresh](std::set<std::string>&) {
      Employee* e = employees.find(employeeId);
      if (!e) return;
      auto held = employeeDigests_.find(employeeId);
      if (held != employeeDigests_.end()) {
        if (fresh->empty())
          held->second.months.erase(number);
        else
          held->second.months[number] = monthDigest(*fresh);
      }
      replaceMonth(e->times, number, std::move(*fresh));
    };
    return std::nullopt;
  }
  if (s == "bookings") return typed(bookings, true);
  if (s == "journal") {
    step = [](std::set<std::string>& resort) { resort.insert("journal"); };
  } else if (s == "files") {
    step = [this](std::set<std::string>&) {
      attachmentIndex_.reset();
      receiptSums_.clear();
    };
  } else if (s == "settings" && id == "company") {
    auto company = std::make_shared<CompanySettings>();
    if (!c.isDeletion()) {
      try {
        *company = CompanySettings::fromJson(c.data);
      } catch (const std::exception& e) {
        return std::string(e.what());
      }
    }
    step = [this, company](std::set<std::string>&) {
      companyUnreadable_ = false;
      company_ = std::move(*company);
      if (books_) books_->company = CompanySettings(*company_);
    };
  } else if (s == "settings" && id.starts_with("plan-")) {
    std::shared_ptr<BudgetPlan> plan;
    if (!c.isDeletion()) {
      try {
        plan = std::make_shared<BudgetPlan>(BudgetPlan::fromJson(c.data));
      } catch (const std::exception& e) {
        return std::string(e.what());
      }
    }
    step = [this, plan, id](std::set<std::string>&) {
      std::erase_if(budgets,
                    [&](const auto& kv) { return "plan-" + std::to_string(kv.first) == id; });
      if (plan) budgets[plan->year] = std::move(*plan);
    };
  } else {
    step = [](std::set<std::string>&) {};
  }
  return std::nullopt;
}

}  // namespace korvane
