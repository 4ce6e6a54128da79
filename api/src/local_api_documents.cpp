// Document routes.

#include <algorithm>

#include "api/src/local_api.h"
#include "core/src/base/errors.h"
#include "core/src/base/regex.h"
#include "core/src/base/text_case.h"
#include "core/src/ledger/period_lock.h"
#include "core/src/model/doc_bounds.h"
#include "core/src/model/numbering.h"
#include "core/src/render/render.h"
#include "data/src/store.h"

namespace korvane::api {

namespace {

// Turns a tax word into its key, ignoring case. Short forms are tried first, then the names in
// kTaxKeys; an unknown word throws, so a mistyped rate does not fall back to a default.
TaxKey _tax(const Json& value, std::string_view name) {
  const std::string word = lowerText(_checkedText(value, name, TextKind::code));
  // The input is lowercased before the comparison, so a new entry must be written in lower case or
  // it will not match.
  static const std::pair<std::string_view, TaxKey> kWords[] = {
      {"19", TaxKey::standard19},        {"standard19", TaxKey::standard19},
      {"7", TaxKey::reduced7},           {"reduced7", TaxKey::reduced7},
      {"13b", TaxKey::reverseCharge13b}, {"reversecharge13b", TaxKey::reverseCharge13b},
      {"0pv", TaxKey::pvZero},           {"pv", TaxKey::pvZero},
      {"pvzero", TaxKey::pvZero},
  };
  for (const auto& [w, key] : kWords)
    if (w == word) return key;
  for (const TaxKeyInfo& info : kTaxKeys)
    if (lowerText(info.name) == word) return info.key;
  throw FormatError("steuer unbekannt: " + word);
}

ApiReply noDoc() { return ApiReply::error(404, "Beleg nicht gefunden"); }

// Accepts an id or a contact number. The pointer refers to the record in the store and is null
// when nothing matches.
ContactRecord* contactByKey(Store& s, const std::string& key) {
  for (ContactRecord& c : s.contacts)
    if (c.id == key || c.number == key) return &c;
  return nullptr;
}

// Builds one document line. A value in the item comes first, then that of the named article, then
// a fixed default; the tax key also takes the contact into account. The contact may be null.
DocLine lineOf(Store& s, const Json& item, const ContactRecord* contact) {
  if (!item.is_object()) throw FormatError("positionen: jede Position muss ein JSON-Objekt sein");
  constexpr std::string_view kWhere = "positionen.";
  DocLine line;
  const std::string kindWord = _textOr(item, "typ", "", TextKind::line, kWhere);
  // Any other word, or none, makes an ordinary item line.
  line.kind = kindWord == "text"            ? LineKind::text
              : kindWord == "zwischensumme" ? LineKind::subtotal
                                            : LineKind::item;
  const Article* article = nullptr;
  // An article that is named but not found throws, because going on would produce a line without
  // its name and price.
  if (const auto key = _textOf(item, "artikel", TextKind::code, kWhere)) {
    const std::string& text = *key;
    for (const Article& a : s.articles)
      if (a.id == text || a.number == text) {
        article = &a;
        break;
      }
    if (!article) throw FormatError("Artikel " + text + " nicht gefunden");
    line.articleId = article->id;
  }
  auto text = [&](const char* key, const std::string& byDefault, TextKind kind) {
    return _textOr(item, key, byDefault, kind, kWhere);
  };
  line.oz = text("oz", "", TextKind::code);
  line.name = text("name", article ? article->name : "", TextKind::line);
  line.description = text("beschreibung", article ? article->description : "", TextKind::text);
  // A missing quantity counts as 1.
  line.quantity = _decOf(item, "menge", Measure::quantity, kWhere).value_or(Decimal(1));
  line.unitCode = text("einheit", article ? article->unitCode : "C62", TextKind::code);
  line.price =
      _decOf(item, "preis", Measure::price, kWhere).value_or(article ? article->price : Decimal());
  // Order of precedence: the item's own tax, the contact's default, the article's key. The contact
  // comes before the article here, so its default overrides the article's usual rate. If none of
  // them applies, the key a new DocLine starts with remains.
  const Json& tax = _get(item, "steuer");
  if (!tax.is_null())
    line.taxKey = _tax(tax, "positionen.steuer");
  else if (contact && contact->defaultTaxKey)
    line.taxKey = contact->defaultTaxKey.value_or(TaxKey::standard19);
  else if (article)
    line.taxKey = article->taxKey;
  line.discountPercent = _decOf(item, "rabatt", Measure::percent, kWhere).value_or(Decimal());
  const Json& optional = _get(item, "optional");
  // Accepts true, the text "true" and the integer 1; other values mean false. Text and subtotal
  // lines are never optional.
  line.optional = line.kind == LineKind::item &&
                  ((optional.is_boolean() && optional.get<bool>()) ||
                   (optional.is_string() && optional.get<std::string>() == "true") ||
                   (optional.is_number_integer() && optional.get<std::int64_t>() == 1));
  return line;
}

// Applies a document body; later members override what earlier ones set.
void _fill(Store& s, SalesDoc& d, const Json& body, bool recipientRequired) {
  // The contact is applied before "empfaenger", so single recipient fields can override what it
  // supplied. createDoc insists on one of the two; deriveDoc and changeDoc do not, since they
  // start from an existing document.
  if (const auto key = _textOf(body, "kontakt", TextKind::code)) {
    const std::string& text = *key;
    ContactRecord* c = contactByKey(s, text);
    if (!c) throw FormatError("Kontakt " + text + " nicht gefunden");
    s.books().applyContact(d, *c);
  } else if (recipientRequired && !_get(body, "empfaenger").is_object()) {
    throw FormatError("kontakt (ID oder Kundennummer) oder empfaenger angeben");
  }
  // Fields absent from "empfaenger" keep their value, for instance the one just taken from the
  // contact.
  if (const Json& to = _get(body, "empfaenger"); to.is_object()) {
    const std::pair<const char*, SharedText SalesDoc::*> kFields[] = {
        {"name", &SalesDoc::buyerName},
        {"zusatz", &SalesDoc::buyerExtra},
        {"strasse", &SalesDoc::buyerStreet},
        {"plz", &SalesDoc::buyerPostcode},
        {"ort", &SalesDoc::buyerCity},
        {"email", &SalesDoc::buyerEmail},
        {"leitwegId", &SalesDoc::buyerReference},
    };
    for (const auto& [key, field] : kFields)
      if (auto v =
              _textOf(to, key, std::string_view(key) == "plz" ? TextKind::code : TextKind::line,
                      "empfaenger."))
        d.*field = std::move(*v);
  }
  // A null keeps the text, as a missing member does.
  const std::tuple<const char*, SharedText SalesDoc::*, TextKind> kTexts[] = {
      {"betreff", &SalesDoc::subject, TextKind::line},
      {"kopftext", &SalesDoc::headText, TextKind::text},
      {"fusstext", &SalesDoc::footText, TextKind::text},
      {"interneNotiz", &SalesDoc::internalNote, TextKind::text},
  };
  for (const auto& [key, field, kind] : kTexts)
    if (auto v = _textOf(body, key, kind)) d.*field = std::move(*v);
  if (auto date = _date(_get(body, "datum"))) d.date = *date;
  if (auto date = _date(_get(body, "leistungsdatum"))) d.deliveryDate = *date;
  if (auto date = _date(_get(body, "gueltigBis"))) d.validUntil = *date;
  if (auto percent = _decOf(body, "rabattProzent", Measure::percent)) d.discountPercent = *percent;
  // A list replaces all lines; nothing is merged, so a caller changing one line must send them
  // all, and an empty list removes every line. Without a list the lines stay.
  if (const Json& lines = _get(body, "positionen"); lines.is_array()) {
    // Looked up after "kontakt" was applied, so the default tax key comes from the document's new
    // contact.
    const ContactRecord* c = s.contact(d.contactId);
    std::vector<DocLine> next;
    for (const Json& item : lines) next.push_back(lineOf(s, item, c));
    d.lines = std::move(next);
  }
  // Checked last, on the finished document, so kept values are covered as well as new ones. The
  // names passed are those of this body; takeOverDoc passes those of the record form.
  checkDocBounds(d, {"positionen", "menge", "preis", "rabatt", "rabattProzent"});
}

// A private copy of a stored document, through its record form.
SalesDoc copyOf(const SalesDoc& d) { return SalesDoc::fromJson(d.toJson()); }

// Filters the documents, searches what is left, and sends summaries with the newest first.
ApiReply listDocs(LocalApi& api, const ApiCall& call) {
  Store& s = api.store();
  std::optional<DocType> type;
  // A word the type reader does not know filters nothing.
  if (const std::string* t = _param(call.query, "typ")) type = _type(*t);
  const std::string* status = _param(call.query, "status");
  const std::string* contact = _param(call.query, "kontakt");
  std::vector<SalesDoc*> kept;
  for (SalesDoc& d : s.docs) {
    if (type && d.type != *type) continue;
    if (status && name(d.status) != *status) continue;
    // Compares with the contact's id alone; a contact number, which contactByKey would accept,
    // finds nothing here.
    if (contact && d.contactId != *contact) continue;
    kept.push_back(&d);
  }
  // A document without a number adds empty text, so it can still be found by buyer or subject.
  kept = _search<SalesDoc>(kept, _param(call.query, "suche"), [](const SalesDoc& d) {
    return d.number.value_or("") + " " + d.buyerName + " " + d.subject;
  });
  // Only the first `limit` need their order: the rest is never sent.
  const auto limit = std::min<std::size_t>(kept.size(), _limit(call.query, 50));
  std::partial_sort(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(limit), kept.end(),
                    [](const SalesDoc* a, const SalesDoc* b) { return a->date > b->date; });
  Json out = Json::array();
  for (std::size_t i = 0; i < limit; ++i) out.push_back(api._summary(*kept[i]));
  return {.value = out};
}

// The summary comes with the full record under "daten", the member name from which takeOverDoc
// reads a record.
ApiReply getDoc(LocalApi& api, const ApiCall& call) {
  SalesDoc* found = api._doc(call.args[0]);
  if (!found) return noDoc();
  SalesDoc& d = *found;
  Json out = api._summary(d);
  out["daten"] = d.toJson();
  return {.value = out};
}

ApiReply attachToDoc(LocalApi& api, const ApiCall& call) {
  Store& s = api.store();
  SalesDoc* found = api._doc(call.args[0]);
  if (!found) return noDoc();
  SalesDoc& d = *found;
  const Json& body = _map(call.body);
  const Json& encoded = _get(body, "base64");
  if (encoded.is_null()) throw FormatError("base64 fehlt");
  const std::string bytes = _base64(encoded);
  // The name is made safe before the comparison, so the duplicate check and the saved attachment
  // use the same name.
  const std::string fileName = safeFileName(_textOr(body, "name", "Anhang.pdf"));
  // Same name and same byte count is treated as a duplicate; the content is not compared. A file
  // of the same name with a different size is added.
  for (const Attachment& a : s.attachments("doc", d.id))
    if (a.name == fileName && a.size == static_cast<std::int64_t>(bytes.size()))
      return ApiReply::error(409, "Gleicher Anhang ist schon da");
  const std::string note = _textOr(body, "notiz", "", TextKind::text);
  const Attachment added = s.addAttachment("doc", d.id, fileName, bytes, note);
  return {.status = 201,
          .value = Json{{"id", added.id}, {"name", added.name}, {"groesse", added.size}}};
}

ApiReply docPdf(LocalApi& api, const ApiCall& call) {
  Store& s = api.store();
  SalesDoc* found = api._doc(call.args[0]);
  if (!found) return noDoc();
  SalesDoc& d = *found;
  // Loaded on the first request and shared by later ones. If loading throws, the next request
  // tries again.
  static const PdfResources resources = PdfResources::load();
  DocumentRenderer renderer(s.books(), resources);
  return {.contentType = "application/pdf", .bytes = renderer.pdf(d, s.contact(d.contactId))};
}

ApiReply createDoc(LocalApi& api, const ApiCall& call) {
  Store& s = api.store();
  auto type = _type(_str(call.body).value_or("angebot"));
  if (!type) throw FormatError("typ unbekannt");
  // The document is built locally and saved after _fill has accepted the body, so a refused body
  // leaves no draft behind.
  SalesDoc d;
  d.type = *type;
  d.status = DocStatus::draft;
  _fill(s, d, _map(call.body), true);
  SalesDoc& saved = s.saveDoc(d, "angelegt über Schnittstelle");
  return {.status = 201, .value = api._summary(saved)};
}

std::string rightRefusal(const Store& s, Permission p) {
  return "Keine Berechtigung: " + std::string(label(p)) + " (Rolle " +
         std::string(label(s.role())) + ").";
}

// Takes over a finished invoice-like document from another system, keeping its id and number. The
// checks run before saving: form, id, number, period lock, rights. Afterwards the number sequence
// is moved on, so that newly issued numbers follow the one taken over.
ApiReply takeOverDoc(LocalApi& api, const ApiCall& call) {
  Store& s = api.store();
  const Json& body = _map(call.body);
  const Json& data = _get(body, "daten");
  if (data.is_null()) throw FormatError("daten fehlt");
  Json record = data;
  if (!record.is_object()) throw FormatError("daten muss ein JSON-Objekt sein");
  // Filled in when missing so that the document counts as finalized, which makes changeDoc refuse
  // to edit it.
  if (_get(record, "finalizedAt").is_null()) record["finalizedAt"] = LocalDateTime::now().toIso();
  SalesDoc d;
  // Different kinds of read errors are turned into one FormatError whose text starts with "daten:
  // ", so the caller sees which member was at fault.
  try {
    d = SalesDoc::fromJson(record);
  } catch (const std::invalid_argument& e) {
    throw FormatError("daten: " + _argumentText(e.what()));
  } catch (const TypeError& e) {
    throw FormatError(std::string("daten: ") + e.what());
  } catch (const FormatError& e) {
    throw FormatError(std::string("daten: ") + e.what());
  }
  checkDocBounds(d,
                 {"daten.lines", "quantity", "price", "discountPercent", "daten.discountPercent"});

  // The id must start with lowercase letters followed by "-inv-": "altsystem-inv-123" passes,
  // "Altsystem-inv-123" does not.
  static const Regex kTakenOver("^[a-z]+-inv-");
  if (!kTakenOver.search(d.id))
    throw FormatError("Kennung muss <system>-inv-<nr> lauten (z. B. sevdesk-inv-123)");
  if (!isInvoiceLike(d.type) || !d.number || d.number->empty())
    throw FormatError("Nur abgeschlossene Rechnungen, Gutschriften und Stornos mit Nummer");
  // Sending the same document again gets a 409 with its id, so a repeated import can tell that it
  // is already there.
  if (s.doc(d.id))
    return {.status = 409, .value = Json{{"fehler", "Beleg ist schon übernommen"}, {"id", d.id}}};
  // Numbers must be unique within a sequence, not across all documents. Types sharing a sequence
  // key block each other's numbers; the same number in another sequence is accepted.
  const std::string seq(sequenceKey(d.type));
  for (const SalesDoc& other : s.docs)
    if (other.number == d.number && sequenceKey(other.type) == seq)
      return {.status = 409,
              .value = Json{{"fehler", "Nummer " + *d.number + " ist schon vergeben"},
                            {"id", other.id}}};
  if (auto locked = PeriodLock::check(s.company(), d.date, "Ein übernommener Beleg"))
    return ApiReply::error(409, *locked);
  // Both rights before anything is stored: the number sequence is a firm setting.
  for (Permission p : {Permission::documentsWrite, Permission::settingsWrite})
    if (!s.can(p)) return ApiReply::error(409, rightRefusal(s, p));

  SalesDoc& saved = s.saveDoc(d, "aus Vorsystem übernommen");
  const Json summary = api._summary(saved);
  const Date date = saved.date.date();
  const std::string number = *saved.number;
  CompanySettings& firm = s.company();
  // The firm's own format for this sequence comes first, then the default of the document type. It
  // must be the pattern the number was built with, or no counter can be read from it.
  auto form = firm.numberFormats.find(seq);
  const std::string pattern =
      form != firm.numberFormats.end() ? form->second : std::string(defaultFormat(saved.type));
  // Moves the counter forward, never back. If the number yields 57 and the next number is 40 or
  // 57, it becomes 58; if it is already 100, it stays. A number that does not fit the pattern
  // leaves the counter alone.
  if (auto n = sequenceNumberOf(pattern, number, LocalDateTime(date))) {
    auto next = firm.nextNumbers.find(seq);
    const std::int64_t current = next == firm.nextNumbers.end() ? 0 : next->second;
    if (*n >= current) {
      firm.nextNumbers[seq] = *n + 1;
      s.saveCompany();
    }
  }
  Json out = summary;
  // Read again after the possible change, so the reply shows the current next number, or null if
  // the sequence has none.
  auto next = s.company().nextNumbers.find(seq);
  out["naechsteNummer"] =
      next == s.company().nextNumbers.end() ? Json(nullptr) : Json(next->second);
  return {.status = 201, .value = out};
}

// Creates a document of another type from an existing one, for example an invoice from an offer.
// Values set here come before _fill, so matching members of the body override them.
ApiReply deriveDoc(LocalApi& api, const ApiCall& call) {
  Store& s = api.store();
  SalesDoc* found = api._doc(call.args[0]);
  if (!found) return noDoc();
  SalesDoc& source = *found;
  Json body = _map(call.body);
  auto type = _type(_textOr(body, "typ", "rechnung"));
  if (!type) throw FormatError("typ unbekannt");
  if (*type == source.type)
    return ApiReply::error(400, "Zum Kopieren in denselben Typ die App verwenden.");
  SalesDoc d = source.derive(*type);
  // The source's opening and closing texts are not carried over; the body can supply new ones.
  d.headText.clear();
  d.footText.clear();
  if (isInvoiceLike(*type)) {
    const ContactRecord* c = s.contact(source.contactId);
    // The contact's own payment term wins over the firm's default and is counted from today, not
    // from the source's date: 14 days on 1 March gives 15 March.
    const std::int64_t days =
        c && c->paymentDays ? *c->paymentDays : s.company().defaultPaymentDays;
    d.dueDate = LocalDateTime::now().addDays(days);
  }
  // Replaces the first "Angebot", which is 7 characters long, so "Angebot Dach" becomes "Rechnung
  // Dach". A subject without the word stays as it is.
  if (*type == DocType::invoice && source.type == DocType::offer)
    if (auto at = d.subject.view().find("Angebot"); at != std::string::npos)
      d.subject = std::string(d.subject).replace(at, 7, "Rechnung");
  body.erase("typ");
  _fill(s, d, body, false);
  // The history entry names the source by its number, or as "Entwurf" while it has none.
  const std::string action = "erstellt aus " + std::string(label(source.type)) + " " +
                             source.number.value_or("Entwurf") + " über Schnittstelle";
  SalesDoc& saved = s.saveDoc(d, action);
  return {.status = 201, .value = api._summary(saved)};
}

ApiReply changeDoc(LocalApi& api, const ApiCall& call) {
  Store& s = api.store();
  SalesDoc* found = api._doc(call.args[0]);
  if (!found) return noDoc();
  SalesDoc& d = *found;
  // A finalized document is refused before the body is read, so even an empty change gets the 409.
  if (d.finalizedAt)
    return ApiReply::error(409, "Beleg ist abgeschlossen und kann nicht geändert werden (GoBD).");
  // _fill works on a copy because it may throw halfway through; the stored document then keeps all
  // its old values.
  SalesDoc next = copyOf(d);
  _fill(s, next, _map(call.body), false);
  SalesDoc& saved = s.saveDoc(next, "geändert über Schnittstelle");
  return {.value = api._summary(saved)};
}

}  // namespace

// "uebernehmen" stands where other routes have "{beleg}". They do not clash, because no POST route
// here consists of "belege" and "{beleg}" alone; adding one would make the two overlap.
std::vector<Route> documentRoutes() {
  return {
      {7, "GET", {"belege"}, listDocs, nullptr, {"typ", "status", "kontakt", "suche", "limit"}},
      {8, "GET", {"belege", "{beleg}"}, getDoc},
      {9, "POST", {"belege", "{beleg}", "anhang"}, attachToDoc},
      {10, "GET", {"belege", "{beleg}", "pdf"}, docPdf},
      {11, "POST", {"belege"}, createDoc},
      {12, "POST", {"belege", "uebernehmen"}, takeOverDoc},
      {13, "POST", {"belege", "{beleg}", "weiterfuehren"}, deriveDoc},
      {14, "PUT", {"belege", "{beleg}"}, changeDoc},
  };
}

}  // namespace korvane::api
