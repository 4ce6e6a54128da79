#include "server/src/push_rules.h"

#include <algorithm>
#include <exception>
#include <iterator>
#include <set>

#include "core/src/base/errors.h"
#include "core/src/base/json_bounded.h"
#include "core/src/model/company_settings.h"
#include "core/src/model/doc_reader.h"

namespace korvane::server {

namespace {

// The members the rules read of a document: what an envelope keeps readable
// and a sealed deletion's mark.
bool ruled(std::string_view key) {
  static constexpr std::string_view kRuled[] = {
      "id",        "type",        "status",        "number", "date",   "finalizedAt",
      "cancelsId", "sourceDocId", "cancelledById", "_e2e",   "deleted"};
  return std::find(std::begin(kRuled), std::end(kRuled), key) != std::end(kRuled);
}

// Builds those of the root map's members alone, a list or map among them
// empty. The library's reader with a callback would look through a map's
// members each time one of them that is a list or map ends.
class TopMembers : public JsonValueEvents<TopMembers> {
 public:
  Json fields = Json::object();
  bool object = false;  // the root is a map

  bool key(std::string& k) {
    if (depth_ == 1) key_ = std::move(k);
    return true;
  }
  bool end_object() { return --depth_, true; }
  bool end_array() { return --depth_, true; }
  template <class Exception>
  bool parse_error(std::size_t, const std::string&, const Exception&) {
    return false;
  }
  bool value(Json&& v) {
    if (depth_ == 1 && ruled(key_)) fields[key_] = std::move(v);
    return true;
  }
  bool open(Json&& empty) {
    if (depth_ == 0) object = empty.is_object();
    value(std::move(empty));
    ++depth_;
    return true;
  }

 private:
  std::size_t depth_ = 0;
  std::string key_{};
};

// The record's top members that a rule reads, a map or list among them
// standing empty: all a rule reads of a document, without building the rest
// of it, and enough to tell a member of the wrong kind from a missing one.
Json topFields(std::string_view text) {
  TopMembers top;
  if (!Json::sax_parse(text, &top) || !top.object) return Json::object();
  return std::move(top.fields);
}

const Json& member(const Json& map, const char* key) {
  static const Json none;
  auto it = map.find(key);
  return it == map.end() || it->is_discarded() ? none : *it;
}

bool sealed(const Json& map) {
  const Json& mark = member(map, "_e2e");
  return mark.is_number_integer() && mark.get<std::int64_t>() >= 1;
}

// A sealed deletion: its readable "deleted" mark, nothing else of it.
bool sealedDeletion(const Json& top) { return sealed(top) && member(top, "deleted") == true; }

std::string denied(std::string_view what, Role role) {
  return "keine Berechtigung: " + std::string(what) + " (Rolle " + std::string(label(role)) + ")";
}

constexpr const char* kFixed =
    "Abgeschlossene Belege können nicht geändert werden (GoBD). Bitte stornieren.";
constexpr const char* kStaysCancelled =
    "Ein stornierter Beleg bleibt storniert (GoBD), mit seiner Stornorechnung.";
constexpr const char* kSealedOnPlain =
    "versiegelt abgelehnt (auf diesem Server ist keine Ende-zu-Ende-Verschlüsselung "
    "eingerichtet)";

// Rows of `columns` values each, in statements of at most 128 rows.
template <class Run>
void inParts(std::size_t rows, Run run) {
  for (std::size_t from = 0; from < rows; from += 128)
    run(from, std::min<std::size_t>(128, rows - from));
}

std::string marks(std::size_t rows, std::size_t columns) {
  std::string row = "(";
  for (std::size_t c = 0; c < columns; ++c) row += c ? ", ?" : "?";
  row += ')';
  std::string out;
  for (std::size_t r = 0; r < rows; ++r) out += (r ? ", " : "") + row;
  return out;
}

}  // namespace

std::optional<DocHead> storedHead(const Json& doc) {
  try {
    return readDocHead(doc);
  } catch (const FormatError&) {
    return std::nullopt;
  }
}

bool exemptFromSealing(const std::string& entity, const std::string& id) {
  return (entity == "settings" && id == "e2e") || entity == "keyshares";
}

std::optional<std::string> modeRefusal(const std::string& entity, const std::string& id,
                                       const Json& data, bool sealedServer) {
  if (data.is_null() || exemptFromSealing(entity, id) || sealed(data) == sealedServer)
    return std::nullopt;
  return sealedServer ? "unverschlüsselt abgelehnt" : kSealedOnPlain;
}

std::optional<std::pair<std::string, std::string>> carriedNumber(const Json& doc) {
  const std::optional<DocHead> head = storedHead(doc);
  if (!head || !head->number || head->number->empty() || !head->finalised()) return std::nullopt;
  return std::pair{std::string(sequenceKey(head->type)), *head->number};
}

// A document of the push or of the log: its readable top, and its text.
struct PushRules::Doc {
  Json top;
  std::string_view text;
};

PushRules::PushRules(Tx& tx, const std::string& role, const Json& list, const PushTexts& texts)
    : tx_(tx), role_(roleByName(role)), list_(list), texts_(texts) {
  std::vector<Value> ids;
  std::vector<Value> carried;
  for (std::size_t i = 0; i < list_.size(); ++i) {
    if (list_[i]["entity"] != "documents") continue;
    const std::string& id = list_[i]["id"].get_ref<const std::string&>();
    if (held_.emplace(id, std::nullopt).second) ids.emplace_back(id);
    if (std::optional<Doc> d = incoming(i))
      if (auto n = carriedNumber(d->top)) {
        carried.emplace_back(n->first);
        carried.emplace_back(n->second);
      }
  }
  for (auto& [id, data] : heldDocuments(tx_, ids))
    if (data) held_[id] = logged_[id] = std::move(*data);
  inParts(carried.size() / 2, [&](std::size_t from, std::size_t n) {
    const auto first = carried.begin() + static_cast<std::ptrdiff_t>(from * 2);
    std::vector<Value> part(first, first + static_cast<std::ptrdiff_t>(n * 2));
    for (Row& r : tx_.rows("SELECT n.range_key, n.number, n.doc FROM (VALUES " + marks(n, 2) +
                               ") AS v JOIN numbers n ON n.range_key = v.column1 AND "
                               "n.number = v.column2",
                           part))
      numbers_[{asText(r[0]), asText(r[1])}] = asText(r[2]);
  });
}

std::optional<PushRules::Doc> PushRules::incoming(std::size_t index) const {
  if (index >= texts_.size() || !texts_[index]) return std::nullopt;
  if (tops_.size() <= index) tops_.resize(texts_.size());
  if (!tops_[index]) tops_[index] = topFields(*texts_[index]);
  return Doc{*tops_[index], *texts_[index]};
}

std::optional<std::string> PushRules::refusal(std::size_t index, bool sealedServer) {
  const Json& c = list_[index];
  const std::string& entity = c["entity"].get_ref<const std::string&>();
  const std::string& id = c["id"].get_ref<const std::string&>();
  if (auto why = modeRefusal(entity, id, c["data"], sealedServer)) return why;
  if (!mayWrite(role_, entity, id)) {
    const std::optional<Permission> p = writePermission(entity, id);
    return denied(p ? label(*p) : std::string_view("Verschlüsselung einrichten"), role_);
  }
  if (entity == "settings" && id == "company") return companyRefusal(index);
  if (entity != "documents") return std::nullopt;
  const bool finalises = can(role_, Permission::documentsFinalize);
  std::optional<Doc> next = incoming(index);
  if (next && sealedDeletion(next->top)) next.reset();
  // What is sent is read as every route reads a document.
  std::optional<DocHead> head;
  try {
    if (next) head = readDocHead(next->top);
  } catch (const FormatError& e) {
    return std::string("Ungültiger Beleg: ") + e.what();
  }
  std::optional<Doc> before;
  if (const auto& held = held_[id]) before = Doc{topFields(*held), *held};
  const std::optional<DocHead> was = before ? storedHead(before->top) : std::nullopt;

  if (was && was->finalised()) {
    if (!next)
      return "abgeschlossene Belege können nicht gelöscht werden (GoBD). Bitte stornieren.";
    if (member(next->top, "number") != member(before->top, "number") || !head->finalised())
      return "die Nummer " + was->number.value_or("") +
             " eines abgeschlossenen Belegs bleibt (GoBD).";
    for (const char* k : {"id", "type", "date", "cancelsId", "sourceDocId"})
      if (member(next->top, k) != member(before->top, k)) return kFixed;
    const bool wasSealed = sealed(before->top), isSealed = sealed(next->top);
    // Sealed content cannot be compared with what replaces it plainly. Plain
    // content replaced by a sealed version comes only to a sealed server
    // (the owner's device seals everything anew once it set up the
    // encryption): like sealed content, it is judged by what stays readable.
    if (wasSealed && !isSealed) return kFixed;
    if (!wasSealed && !isSealed) {
      // As SalesDoc::changeAllowed compares them, one version after the
      // other and each a member at a time: a version's whole tree is many
      // times its text.
      std::string fixed;
      try {
        fixed = fixedContentDigest(before->text);
      } catch (const std::exception& e) {
        return std::string("Gespeicherter Beleg unlesbar: ") + e.what();
      }
      try {
        if (fixedContentDigest(next->text) != fixed) return kFixed;
      } catch (const std::exception& e) {
        return std::string("Ungültiger Beleg: ") + e.what();
      }
    }
    // A cancellation stands: what it cancelled stays cancelled, by it (a
    // device that took a payment on its older copy would open it again).
    if (was->status == DocStatus::cancelled &&
        (head->status != DocStatus::cancelled ||
         (was->cancelledById && head->cancelledById != was->cancelledById)))
      return kStaysCancelled;
    // Cancelling is finalising's work.
    const bool cancels =
        head->cancelledById != was->cancelledById ||
        (head->status == DocStatus::cancelled) != (was->status == DocStatus::cancelled);
    if (cancels && !finalises) return denied(label(Permission::documentsFinalize), role_);
    return std::nullopt;
  }
  if (!next) return std::nullopt;  // a draft's deletion
  const bool numbered = head->finalised() || head->number;
  if (numbered && !finalises) return denied(label(Permission::documentsFinalize), role_);
  if (auto n = carriedNumber(next->top)) {
    auto it = numbers_.find(*n);
    if (it != numbers_.end() && it->second != id)
      return "Die Belegnummer " + n->second + " ist schon vergeben.";
  }
  return std::nullopt;
}

std::optional<std::string> PushRules::companyRefusal(std::size_t index) const {
  if (index >= texts_.size() || !texts_[index]) return std::nullopt;  // a deletion
  // Finalising numbers from these settings: what the settings would not
  // save, or finalising could not read, is not kept. Sealed, only the
  // number formats and counters can be read.
  Json record;
  try {
    record = parseJsonBounded(*texts_[index]);
  } catch (const std::exception& e) {
    return std::string("Firmeneinstellungen unlesbar: ") + e.what();
  }
  return companyRecordProblem(sealed(record) ? companyReadable(record) : record);
}

void PushRules::stored(std::size_t index, const std::string& device, const std::string& at) {
  const Json& c = list_[index];
  if (c["entity"] != "documents") return;
  const std::string& id = c["id"].get_ref<const std::string&>();
  const std::optional<Doc> next = incoming(index);
  held_[id] = next ? std::optional(next->text) : std::nullopt;
  // The version the log held is judged: not kept beside the new one while
  // it is stored.
  logged_.erase(id);
  if (!next) return;
  if (auto n = carriedNumber(next->top); n && numbers_.emplace(*n, id).second)
    for (Value v : {Value(n->first), Value(n->second), Value(id), Value(device), Value(at)})
      fresh_.push_back(std::move(v));
}

void PushRules::finish() {
  inParts(fresh_.size() / 5, [&](std::size_t from, std::size_t n) {
    const auto first = fresh_.begin() + static_cast<std::ptrdiff_t>(from * 5);
    tx_.exec("INSERT INTO numbers(range_key, number, doc, device, at) VALUES " + marks(n, 5),
             std::vector<Value>(first, first + static_cast<std::ptrdiff_t>(n * 5)));
  });
  fresh_.clear();
}

void keepLogNumbers(Tx& tx) {
  std::vector<Row> docs = tx.rows(
      "SELECT c.rid, c.data, c.device, c.at FROM changes c JOIN (SELECT rid, MAX(seq) AS seq FROM "
      "changes WHERE entity = 'documents' GROUP BY rid) l ON c.seq = l.seq WHERE c.data IS NOT "
      "NULL");
  std::vector<Value> rows;
  for (Row& r : docs)
    if (auto n = carriedNumber(topFields(asText(r[1])))) {
      for (Value v : {Value(n->first), Value(n->second), r[0], r[2], r[3]})
        rows.push_back(std::move(v));
    }
  inParts(rows.size() / 5, [&](std::size_t from, std::size_t n) {
    const auto first = rows.begin() + static_cast<std::ptrdiff_t>(from * 5);
    tx.exec("INSERT INTO numbers(range_key, number, doc, device, at) VALUES " + marks(n, 5) +
                " ON CONFLICT(range_key, number) DO NOTHING",
            std::vector<Value>(first, first + static_cast<std::ptrdiff_t>(n * 5)));
  });
}

void keepFinalisedOf(Tx& tx, const std::string& logId) {
  const std::vector<Row> latest = tx.rows(
      "SELECT c.seq, length(c.data) FROM changes c JOIN (SELECT rid, MAX(seq) AS seq FROM changes "
      "WHERE entity = 'documents' GROUP BY rid) l ON c.seq = l.seq WHERE c.data IS NOT NULL "
      "ORDER BY c.seq");
  // Read a few at a time: a document may be of many megabytes.
  constexpr std::int64_t kBytes = 16 << 20;
  for (std::size_t from = 0; from < latest.size();) {
    std::vector<Value> seqs;
    std::int64_t bytes = 0;
    for (; from < latest.size() && seqs.size() < 128 && (seqs.empty() || bytes < kBytes); ++from) {
      seqs.push_back(latest[from][0]);
      bytes += asInt(latest[from][1]);
    }
    for (const Row& r : tx.rows(
             "SELECT seq, rid, data FROM changes WHERE seq IN " + marks(1, seqs.size()), seqs)) {
      const std::optional<DocHead> head = storedHead(topFields(asText(r[2])));
      if (!head || !head->finalised()) continue;
      tx.exec(
          "INSERT INTO finalised(rid, log_id, seq) VALUES(?, ?, ?) ON CONFLICT(rid) DO UPDATE SET "
          "log_id = excluded.log_id, seq = excluded.seq",
          {r[1], logId, r[0]});
    }
  }
}

namespace {

// `column` of the latest version the server holds of each of these
// documents, as heldDocuments finds it, by id.
std::map<std::string, Value> heldColumn(Tx& tx, const std::vector<Value>& ids,
                                        const std::string& column) {
  std::map<std::string, Value> held;
  std::vector<Value> unnamed;
  inParts(ids.size(), [&](std::size_t from, std::size_t n) {
    std::vector<Value> part(ids.begin() + static_cast<std::ptrdiff_t>(from),
                            ids.begin() + static_cast<std::ptrdiff_t>(from + n));
    for (Row& r : tx.rows("SELECT c.rid, " + column +
                              " FROM changes c JOIN (SELECT rid, MAX(seq) AS seq "
                              "FROM changes WHERE entity = 'documents' AND rid IN " +
                              marks(1, n) + " GROUP BY rid) l ON c.seq = l.seq",
                          part))
      held[asText(r[0])] = std::move(r[1]);
    for (Value& id : part)
      if (!held.contains(asText(id))) unnamed.push_back(std::move(id));
  });
  inParts(unnamed.size(), [&](std::size_t from, std::size_t n) {
    std::vector<Value> part(unnamed.begin() + static_cast<std::ptrdiff_t>(from),
                            unnamed.begin() + static_cast<std::ptrdiff_t>(from + n));
    std::string archived = column;
    archived.replace(archived.find("c.data"), 6, "a.data");
    for (Row& r : tx.rows("SELECT f.rid, " + archived +
                              " FROM finalised f JOIN archive a ON a.log_id = "
                              "f.log_id AND a.seq = f.seq WHERE f.rid IN " +
                              marks(1, n),
                          part))
      held[asText(r[0])] = std::move(r[1]);
  });
  return held;
}

}  // namespace

std::map<std::string, std::optional<std::string>> heldDocuments(Tx& tx,
                                                                const std::vector<Value>& ids) {
  std::map<std::string, std::optional<std::string>> held;
  for (auto& [id, data] : heldColumn(tx, ids, "c.data"))
    held[id] = isNull(data) ? std::nullopt : std::optional(std::get<std::string>(std::move(data)));
  return held;
}

std::size_t heldDocumentBytes(Tx& tx, const std::vector<Value>& ids, const std::string& engine) {
  std::size_t bytes = 0;
  for (const auto& [id, size] :
       heldColumn(tx, ids,
                  engine == "postgresql" ? "octet_length(c.data)" : "length(CAST(c.data AS BLOB))"))
    if (!isNull(size)) bytes += static_cast<std::size_t>(asInt(size));
  return bytes;
}

std::vector<Value> documentIds(const Json& list) {
  std::vector<Value> ids;
  std::set<std::string_view> seen;
  for (const Json& c : list)
    if (c["entity"] == "documents") {
      const std::string& id = c["id"].get_ref<const std::string&>();
      if (seen.insert(id).second) ids.emplace_back(id);
    }
  return ids;
}

}  // namespace korvane::server
