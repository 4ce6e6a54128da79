#include "server/src/push_rules.h"

#include <exception>

#include "core/src/base/json_bounded.h"
#include "core/src/model/sales_doc.h"

namespace korvane::server {

namespace {

// The record's top members that are no map or list: all a rule reads of a
// document, without building the rest of it.
Json topFields(const std::string& text) {
  Json::parser_callback_t plain = [](int depth, Json::parse_event_t event, Json&) {
    if (event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start)
      return depth == 0;
    return true;
  };
  try {
    Json top = Json::parse(text, plain);
    return top.is_object() ? top : Json::object();
  } catch (const std::exception&) {
    return Json::object();
  }
}

const Json& member(const Json& map, const char* key) {
  static const Json none;
  auto it = map.find(key);
  return it == map.end() || it->is_discarded() ? none : *it;
}

std::optional<std::string> textOf(const Json& map, const char* key) {
  const Json& v = member(map, key);
  if (!v.is_string()) return std::nullopt;
  return v.get<std::string>();
}

bool sealed(const Json& map) {
  const Json& mark = member(map, "_e2e");
  return mark.is_number_integer() && mark.get<std::int64_t>() >= 1;
}

std::string rangeOf(const std::string& type) {
  for (const auto& e : kDocTypes)
    if (e.name == type) return std::string(sequenceKey(e.value));
  return type;
}

std::string denied(std::string_view what, Role role) {
  return "keine Berechtigung: " + std::string(what) + " (Rolle " + std::string(label(role)) + ")";
}

constexpr const char* kFixed =
    "Abgeschlossene Belege können nicht geändert werden (GoBD). Bitte stornieren.";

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

std::optional<std::pair<std::string, std::string>> carriedNumber(const Json& doc) {
  const std::optional<std::string> number = textOf(doc, "number");
  if (!number || number->empty() || member(doc, "finalizedAt").is_null()) return std::nullopt;
  return std::pair{rangeOf(textOf(doc, "type").value_or("")), *number};
}

// A document of the push or of the log: its readable top, and its text.
struct PushRules::Doc {
  Json top;
  const std::string* text = nullptr;
  bool finalised() const { return !member(top, "finalizedAt").is_null(); }
};

PushRules::PushRules(Tx& tx, const std::string& role, const Json& list,
                     const std::vector<std::optional<std::string>>& texts)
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
  inParts(ids.size(), [&](std::size_t from, std::size_t n) {
    std::vector<Value> part(ids.begin() + static_cast<std::ptrdiff_t>(from),
                            ids.begin() + static_cast<std::ptrdiff_t>(from + n));
    for (Row& r : tx_.rows("SELECT c.rid, c.data FROM changes c JOIN (SELECT rid, MAX(seq) AS seq "
                           "FROM changes WHERE entity = 'documents' AND rid IN " +
                               marks(1, n) + " GROUP BY rid) l ON c.seq = l.seq",
                           part))
      if (!isNull(r[1])) held_[asText(r[0])] = asText(r[1]);
  });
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
  return Doc{topFields(*texts_[index]), &*texts_[index]};
}

std::optional<std::string> PushRules::refusal(std::size_t index) {
  const Json& c = list_[index];
  const std::string& entity = c["entity"].get_ref<const std::string&>();
  const std::string& id = c["id"].get_ref<const std::string&>();
  if (!mayWrite(role_, entity, id)) {
    const std::optional<Permission> p = writePermission(entity, id);
    return denied(p ? label(*p) : std::string_view("Verschlüsselung einrichten"), role_);
  }
  if (entity != "documents") return std::nullopt;
  const bool finalises = can(role_, Permission::documentsFinalize);
  const std::optional<Doc> next = incoming(index);
  std::optional<Doc> before;
  if (const auto& held = held_[id]) before = Doc{topFields(*held), &*held};

  if (before && before->finalised()) {
    if (!next)
      return "abgeschlossene Belege können nicht gelöscht werden (GoBD). Bitte stornieren.";
    if (member(next->top, "number") != member(before->top, "number") || !next->finalised())
      return "die Nummer " + textOf(before->top, "number").value_or("") +
             " eines abgeschlossenen Belegs bleibt (GoBD).";
    for (const char* k : {"id", "type", "date", "cancelsId", "sourceDocId"})
      if (member(next->top, k) != member(before->top, k)) return kFixed;
    if (!sealed(before->top) && !sealed(next->top)) {
      try {
        // Bounded: the stored version may come from a server that took any depth.
        if (!SalesDoc::changeAllowed(parseJsonBounded(*before->text),
                                     parseJsonBounded(*next->text)))
          return kFixed;
      } catch (const std::exception& e) {
        return std::string("Beleg unlesbar: ") + e.what();
      }
    }
    // Cancelling is finalising's work.
    const bool cancels =
        member(next->top, "cancelledById") != member(before->top, "cancelledById") ||
        (member(next->top, "status") == "cancelled") !=
            (member(before->top, "status") == "cancelled");
    if (cancels && !finalises) return denied(label(Permission::documentsFinalize), role_);
    return std::nullopt;
  }
  if (!next) return std::nullopt;  // a draft's deletion
  const bool numbered = next->finalised() || !member(next->top, "number").is_null();
  if (numbered && !finalises) return denied(label(Permission::documentsFinalize), role_);
  if (auto n = carriedNumber(next->top)) {
    auto it = numbers_.find(*n);
    if (it != numbers_.end() && it->second != id)
      return "Die Belegnummer " + n->second + " ist schon vergeben.";
  }
  return std::nullopt;
}

void PushRules::stored(std::size_t index, const std::string& device, const std::string& at) {
  const Json& c = list_[index];
  if (c["entity"] != "documents") return;
  const std::string& id = c["id"].get_ref<const std::string&>();
  const std::optional<Doc> next = incoming(index);
  held_[id] = next ? std::optional(*next->text) : std::nullopt;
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

}  // namespace korvane::server
