#include "core/src/model/doc_reader.h"

#include <span>

#include "core/src/base/errors.h"
#include "core/src/base/model.h"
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

}  // namespace korvane
