#include "core/src/model/doc_reader.h"

#include <algorithm>
#include <map>
#include <span>

#include "core/src/base/errors.h"
#include "core/src/base/json_bounded.h"
#include "core/src/base/model.h"
#include "core/src/base/sha256_stream.h"
#include "core/src/base/text.h"

namespace korvane {
namespace {

// How SalesDoc::fromJson and its parts read a member: each kind is one of
// their readers, called here as they call it.
enum class Kind : std::uint8_t {
  text,
  requiredText,
  date,
  requiredDate,
  decimal,
  integer,
  requiredInteger,
  boolean,
  texts,
  docType,
  docStatus,
  lineKind,
  taxKey,
  list,
};

struct ListOf;

struct Member {
  std::string_view key;
  std::string_view label;
  Kind kind;
  const ListOf* items = nullptr;
};

struct ListOf {
  std::string_view item;  // "Position", numbered from 1
  std::span<const Member> members;
};

namespace n = doc_names;

constexpr Member kLine[] = {
    {"id", "Kennung", Kind::text},
    {"kind", "Art", Kind::lineKind},
    {"oz", "Pos.", Kind::text},
    {"articleId", "Artikel", Kind::text},
    {"name", "Bezeichnung", Kind::text},
    {"description", "Beschreibung", Kind::text},
    {"quantity", n::quantity, Kind::decimal},
    {"unitCode", "Einheit", Kind::text},
    {"price", n::price, Kind::decimal},
    {"taxKey", "Steuerschlüssel", Kind::taxKey},
    {"discountPercent", n::discount, Kind::decimal},
    {"optional", "optional", Kind::boolean},
};
constexpr Member kDiscount[] = {
    {"percent", "Prozent", Kind::decimal},
    {"scopeOz", "Titel", Kind::text},
    {"title", "Titelname", Kind::text},
    {"amount", "Betrag", Kind::decimal},
    {"agreedAmount", "vereinbarter Betrag", Kind::decimal},
};
constexpr Member kPayment[] = {
    {"id", "Kennung", Kind::text},
    {"date", "Datum", Kind::requiredDate},
    {"amount", "Betrag brutto", Kind::decimal},
    {"method", "Zahlungsart", Kind::text},
    {"note", "Notiz", Kind::text},
    {"bankTxId", "Bankumsatz", Kind::text},
    {"cashEntryId", "Kassenbuchung", Kind::text},
};
constexpr Member kReminder[] = {
    {"level", "Mahnstufe", Kind::requiredInteger},
    {"date", "Datum", Kind::requiredDate},
    {"fee", "Mahngebühr", Kind::decimal},
    {"dueDate", "Fällig am", Kind::date},
};
constexpr ListOf kLines{n::position, kLine};
constexpr ListOf kDiscounts{"Nachlass", kDiscount};
constexpr ListOf kPayments{"Zahlung", kPayment};
constexpr ListOf kReminders{"Mahnung", kReminder};

// In SalesDoc::fromJson's order.
constexpr Member kDoc[] = {
    {"id", "Kennung", Kind::requiredText},
    {"type", "Belegart", Kind::docType},
    {"status", "Status", Kind::docStatus},
    {"number", "Belegnummer", Kind::text},
    {"date", "Belegdatum", Kind::date},
    {"deliveryDate", "Leistungsdatum", Kind::date},
    {"periodStart", "Zeitraum von", Kind::date},
    {"periodEnd", "Zeitraum bis", Kind::date},
    {"dueDate", "Fällig am", Kind::date},
    {"validUntil", "Gültig bis", Kind::date},
    {"contactId", "Kontakt", Kind::text},
    {"buyerName", "Empfänger: Name / Firma", Kind::text},
    {"buyerStreet", "Empfänger: Straße", Kind::text},
    {"buyerExtra", "Empfänger: Zusatz", Kind::text},
    {"buyerPostcode", "Empfänger: PLZ", Kind::text},
    {"buyerCity", "Empfänger: Ort", Kind::text},
    {"buyerCountry", "Empfänger: Land", Kind::text},
    {"buyerVatId", "Empfänger: USt-IdNr.", Kind::text},
    {"buyerEmail", "Empfänger: E-Mail (E-Rechnung)", Kind::text},
    {"buyerReference", "Empfänger: Leitweg-ID / Ihre Referenz", Kind::text},
    {"buyerContactName", "Empfänger: Ansprechpartner", Kind::text},
    {"buyerContactEmail", "Empfänger: E-Mail des Ansprechpartners", Kind::text},
    {"buyerContactPhone", "Empfänger: Telefon des Ansprechpartners", Kind::text},
    {"deliveryName", "Lieferanschrift: Empfänger", Kind::text},
    {"deliveryStreet", "Lieferanschrift: Straße", Kind::text},
    {"deliveryExtra", "Lieferanschrift: Zusatz", Kind::text},
    {"deliveryPostcode", "Lieferanschrift: PLZ", Kind::text},
    {"deliveryCity", "Lieferanschrift: Ort", Kind::text},
    {"deliveryCountry", "Lieferanschrift: Land", Kind::text},
    {"subject", "Betreff", Kind::text},
    {"headText", "Kopftext", Kind::text},
    {"footText", "Fußtext", Kind::text},
    {"lines", "Positionen", Kind::list, &kLines},
    {"discountPercent", n::docDiscount, Kind::decimal},
    {"discounts", "Nachlässe", Kind::list, &kDiscounts},
    {"skontoPercent", "Skonto", Kind::decimal},
    {"skontoDays", "Skonto-Tage", Kind::integer},
    {"payments", "Zahlungen", Kind::list, &kPayments},
    {"reminders", "Mahnungen", Kind::list, &kReminders},
    {"sourceDocId", "Ausgangsbeleg", Kind::text},
    {"projectId", "Projekt", Kind::text},
    {"cancelledById", "Stornorechnung", Kind::text},
    {"cancelsId", "stornierter Beleg", Kind::text},
    {"finalizedAt", "Abschlusszeit", Kind::date},
    {"sentAt", "Versandzeit", Kind::date},
    {"prepaidGross", "Vorauszahlungen (brutto)", Kind::decimal},
    {"sourceGross", "Summe des Ausgangsbelegs (brutto)", Kind::decimal},
    {"precedingNumbers", "Vorangegangene Belegnummern", Kind::texts},
    {"retentionPercent", "Sicherheitseinbehalt", Kind::decimal},
    {"internalNote", "Interne Notiz", Kind::text},
    {"createdAt", "Angelegt am", Kind::date},
    {"revenueAccount", "Erlöskonto", Kind::text},
    {"language", "Sprache", Kind::text},
    {"costCenter", "Kostenstelle", Kind::text},
};

// What an envelope keeps readable of a document.
constexpr std::string_view kHeadKeys[] = {"id",        "type",        "status",
                                          "number",    "date",        "finalizedAt",
                                          "cancelsId", "sourceDocId", "cancelledById"};

bool required(Kind k) {
  return k == Kind::requiredText || k == Kind::requiredDate || k == Kind::requiredInteger ||
         k == Kind::docType;
}

// The value as the complaint quotes it: a text or a number, shortened.
std::string quoted(const Json& v) {
  std::string shown = v.is_string() ? v.get<std::string>() : v.dump();
  if (codePointCount(shown) > 40) shown = cutChars(shown, 40) + "…";
  return " „" + shown + "“";
}

std::string complaint(const std::string& name, Kind kind, const Json& v) {
  if (v.is_null() && required(kind)) return name + " fehlt.";
  const bool shown = v.is_string() || v.is_number();
  switch (kind) {
    case Kind::date:
    case Kind::requiredDate:
      return name + (v.is_string() ? quoted(v) : "") + " ist kein Datum.";
    case Kind::decimal:
      return name + (shown ? quoted(v) : "") + " ist keine Zahl.";
    case Kind::integer:
    case Kind::requiredInteger:
      return name + (shown ? quoted(v) : "") + " ist keine ganze Zahl.";
    case Kind::boolean:
      return name + " ist kein Wahrheitswert.";
    case Kind::texts:
      return name + " ist keine Liste von Texten.";
    case Kind::docType:
    case Kind::docStatus:
    case Kind::lineKind:
      return name + (v.is_string() ? quoted(v) + " ist unbekannt." : " ist kein Text.");
    case Kind::list:
      return name + " ist keine Liste.";
    default:
      return name + " ist kein Text.";
  }
}

// Reads the member as the record's reader does; what it refuses comes back
// in the member's German name.
void read(const Json& map, const Member& m, const std::string& where) {
  const std::string name = where + std::string(m.label);
  const Json& v = field(map, m.key);
  try {
    switch (m.kind) {
      case Kind::text:
        readText(map, m.key);
        break;
      case Kind::requiredText:
        requireField(map, m.key);
        readText(map, m.key);
        break;
      case Kind::date:
        _date(v);
        break;
      case Kind::requiredDate:
        _date(requireField(map, m.key));
        break;
      case Kind::decimal:
        _dec(v);
        break;
      case Kind::integer:
        readOptInt(map, m.key);
        break;
      case Kind::requiredInteger:
        requireField(map, m.key);
        readInt(map, m.key);
        break;
      case Kind::boolean:
        readBool(map, m.key);
        break;
      case Kind::texts:
        readTexts(map, m.key);
        break;
      case Kind::docType:
        requireField(map, m.key);
        docTypeFromName(readText(map, m.key));
        break;
      case Kind::docStatus:
        readEnum(kDocStatuses, map, m.key, DocStatus::draft);
        break;
      case Kind::lineKind:
        readEnum(kLineKinds, map, m.key, LineKind::item);
        break;
      case Kind::taxKey:
        readTaxKey(map, m.key);
        break;
      case Kind::list:
        if (!v.is_null() && !v.is_array()) throw TypeError("");
        break;
    }
  } catch (const std::exception&) {
    throw FormatError(complaint(name, m.kind, v));
  }
  if (m.kind != Kind::list || v.is_null()) return;
  for (std::size_t i = 0; i < v.size(); ++i) {
    const std::string item = std::string(m.items->item) + " " + std::to_string(i + 1);
    if (!v[i].is_object()) throw FormatError(item + " ist kein Objekt.");
    for (const Member& inner : m.items->members) read(v[i], inner, item + ": ");
  }
}

void requireObject(const Json& doc) {
  if (!doc.is_object()) throw FormatError("Der Beleg ist kein JSON-Objekt.");
}

const Member* memberOf(std::span<const Member> members, std::string_view key) {
  auto it =
      std::find_if(members.begin(), members.end(), [&](const Member& m) { return m.key == key; });
  return it == members.end() ? nullptr : &*it;
}

bool listed(Kind k) { return k == Kind::list || k == Kind::texts; }

bool fixedWhenFinal(std::string_view key) {
  return std::find(kChangeableWhenFinal.begin(), kChangeableWhenFinal.end(), key) ==
         kChangeableWhenFinal.end();
}

// A text from this long on stands in the fixed content by its digest, behind
// a mark; one that begins with the mark does too, so that no text passes for
// another's digest. The readers take a text as it is and look no further
// than whether it is empty or "de": unequal texts stay unequal.
constexpr std::size_t kDigestFrom = 4096;
constexpr std::string_view kDigestMark = "\x01sha256:";

Json standIn(Json&& v, const Member* m) {
  if (!m || !v.is_string() ||
      (m->kind != Kind::text && m->kind != Kind::requiredText && m->kind != Kind::texts))
    return std::move(v);
  const std::string& text = v.get_ref<const std::string&>();
  if (text.size() < kDigestFrom && !text.starts_with(kDigestMark)) return std::move(v);
  Sha256Stream digest;
  digest.add(text);
  return Json(std::string(kDigestMark) + digest.hex());
}

// A list member (lines, discounts, payments, reminders, preceding numbers)
// read element by element: what readDoc would refuse of it, and the fixed
// form of its elements.
struct ListRead {
  std::optional<std::string> complaint{};  // the first, in readDoc's words
  bool unreadable = false;                 // an element the record's reader refuses
  std::size_t count = 0;                   // elements so far
  Sha256Stream elements{};                 // each element as the record writes it, a line each
};

// The document's text as readDoc(parseJsonBounded(text)) reads it, built
// without its lists and without what no reader of a document takes: members
// it does not know are passed over, a list or map where a single value
// belongs stands empty (refused alike), and each element of a list is read,
// checked and written on its own as it ends.
class FixedReader : public JsonValueEvents<FixedReader> {
 public:
  friend class JsonValueEvents<FixedReader>;
  bool key(std::string& k) {
    if (skipping()) return true;
    if (depth_ == 1) {
      key_ = std::move(k);
      member_ = memberOf(kDoc, key_);
      lists_.erase(key_);  // the last of two equal keys counts
    } else if (depth_ == 3) {
      innerKey_ = std::move(k);
      inner_ = memberOf(member_->items->members, innerKey_);
    }
    return true;
  }

  bool value(Json&& v) {
    if (skipping()) return true;
    switch (depth_) {
      case 0:
        break;  // the root is no map
      case 1:
        if (member_) skeleton_[key_] = standIn(std::move(v), member_);
        break;
      case 2:
        element(standIn(std::move(v), member_));
        break;
      case 3:
        if (inner_) element_[innerKey_] = standIn(std::move(v), inner_);
        break;
    }
    return true;
  }
  bool open(Json&& empty) {
    if (++depth_ > kJsonDepthLimit) throw JsonTooDeep(kJsonDepthLimit);
    if (skipping()) return true;
    switch (depth_) {
      case 1:
        object_ = empty.is_object();
        if (!object_) skipFrom_ = 1;
        break;
      case 2:
        if (member_ && listed(member_->kind) && empty.is_array()) {
          skeleton_[key_] = Json::array();
          lists_.try_emplace(key_);
        } else {
          if (member_) skeleton_[key_] = std::move(empty);
          skipFrom_ = 2;
        }
        break;
      case 3:
        if (member_->kind == Kind::list && empty.is_object()) {
          element_ = std::move(empty);
        } else {
          element(std::move(empty));
          skipFrom_ = 3;
        }
        break;
      default:
        if (inner_) element_[innerKey_] = std::move(empty);
        skipFrom_ = depth_;
    }
    return true;
  }

  std::string digest(std::string_view text) {
    Json::sax_parse(text.begin(), text.end(), this);
    if (!object_) throw FormatError("Der Beleg ist kein JSON-Objekt.");
    // In readDoc's order: the first member it would refuse.
    bool unreadable = false;
    for (const Member& m : kDoc) {
      read(skeleton_, m, "");
      if (auto l = lists_.find(m.key); l != lists_.end()) {
        if (l->second.complaint) throw FormatError(*l->second.complaint);
        unreadable |= l->second.unreadable;
      }
    }
    std::optional<SalesDoc> doc;
    try {
      doc = SalesDoc::fromJson(skeleton_);
    } catch (const std::exception&) {
      unreadable = true;
    }
    if (unreadable) throw FormatError("Der Beleg ist unlesbar.");
    Sha256Stream all;
    all.add(doc->fixedContent());
    for (const Member& m : kDoc) {
      if (!listed(m.kind) || !fixedWhenFinal(m.key)) continue;
      auto l = lists_.find(m.key);
      all.add("\n");
      all.add(l == lists_.end() ? Sha256Stream().hex() : l->second.elements.hex());
    }
    return all.hex();
  }

 private:
  bool skipping() const { return skipFrom_ && depth_ >= skipFrom_; }
  bool close() {
    if (!skipping() && depth_ == 3 && member_->kind == Kind::list) element(std::move(element_));
    if (depth_-- == skipFrom_) skipFrom_ = 0;
    return true;
  }

  // The next element of the list being read, as readDoc and the record's
  // reader take it.
  void element(Json&& e) {
    ListRead& l = lists_.at(key_);
    const std::size_t number = ++l.count;
    if (l.complaint) return;
    const std::string name = std::string(member_->label);
    if (member_->kind == Kind::texts) {
      if (!e.is_string())
        l.complaint = complaint(name, Kind::texts, e);
      else if (fixedWhenFinal(key_))
        l.elements.add(e.dump() + "\n");
      return;
    }
    const std::string item = std::string(member_->items->item) + " " + std::to_string(number);
    if (!e.is_object()) {
      l.complaint = item + " ist kein Objekt.";
      return;
    }
    try {
      for (const Member& inner : member_->items->members) read(e, inner, item + ": ");
    } catch (const FormatError& refused) {
      l.complaint = refused.what();
      return;
    }
    if (l.unreadable) return;
    try {
      std::string fixed;
      if (key_ == "lines")
        fixed = DocLine::fromJson(e).toJson().dump();
      else if (key_ == "discounts")
        fixed = DocDiscount::fromJson(e).toJson().dump();
      else if (key_ == "payments")
        Payment::fromJson(e);
      else
        ReminderEntry::fromJson(e);
      if (fixedWhenFinal(key_)) l.elements.add(fixed + "\n");
    } catch (const std::exception&) {
      l.unreadable = true;
    }
  }

  std::size_t depth_ = 0;     // levels open in the text
  std::size_t skipFrom_ = 0;  // from this level on nothing is built
  bool object_ = false;       // the root is a map
  Json skeleton_ = Json::object();
  std::string key_{};  // the root's member being read
  const Member* member_ = nullptr;
  std::map<std::string, ListRead, std::less<>> lists_{};
  Json element_{};  // the element of a list being read
  std::string innerKey_{};
  const Member* inner_ = nullptr;
};

}  // namespace

DocHead readDocHead(const Json& doc) {
  requireObject(doc);
  for (const Member& m : kDoc)
    for (std::string_view k : kHeadKeys)
      if (m.key == k) read(doc, m, "");
  return DocHead{
      .id = readText(doc, "id"),
      .type = docTypeFromName(readText(doc, "type")),
      .status = readEnum(kDocStatuses, doc, "status", DocStatus::draft),
      .number = readOptText(doc, "number"),
      .date = _date(field(doc, "date")),
      .finalizedAt = _date(field(doc, "finalizedAt")),
      .cancelsId = readOptText(doc, "cancelsId"),
      .sourceDocId = readOptText(doc, "sourceDocId"),
      .cancelledById = readOptText(doc, "cancelledById"),
  };
}

SalesDoc readDoc(const Json& doc) {
  requireObject(doc);
  for (const Member& m : kDoc) read(doc, m, "");
  try {
    return SalesDoc::fromJson(doc);
  } catch (const std::exception&) {
    // Every member passed above: the record's reader refuses only what the
    // table does not know yet.
    throw FormatError("Der Beleg ist unlesbar.");
  }
}

std::string fixedContentDigest(std::string_view text) { return FixedReader().digest(text); }

}  // namespace korvane
