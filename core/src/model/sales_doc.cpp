#include "core/src/model/sales_doc.h"

#include <concepts>
#include <unordered_set>

#include "core/src/base/money.h"
#include "core/src/base/text_case.h"

namespace korvane {
namespace {

// Appends without the key search of operator[]: every record writes each key
// once, and documents are written by the hundred thousand.
void put(Json& j, const char* key, Json v) {
  j.get_ref<Json::object_t&>().append(key, std::move(v));
}

// Room for every key at once: growing would copy each (const) key again.
Json objectFor(std::size_t keys) {
  Json j = Json::object();
  j.get_ref<Json::object_t&>().reserve(keys);
  return j;
}

// Only for shared texts themselves: a std::string would convert to one too.
template <std::same_as<SharedText> T>
void put(Json& j, const char* key, const T& v) {
  put(j, key, Json(v.str()));
}

template <std::same_as<ShortText> T>
void put(Json& j, const char* key, const T& v) {
  put(j, key, Json(v.str()));
}

Json optText(const std::optional<std::string>& v) { return v ? Json(*v) : Json(nullptr); }
Json optText(const std::optional<SharedText>& v) { return v ? Json(v->str()) : Json(nullptr); }
Json optInt(const std::optional<std::int64_t>& v) { return v ? Json(*v) : Json(nullptr); }

std::optional<LocalDateTime> readDate(const Json& m, std::string_view key) {
  return _date(field(m, key));
}

LocalDateTime readDateOrNow(const Json& m, std::string_view key) {
  auto d = readDate(m, key);
  return d ? *d : LocalDateTime::now();
}

LocalDateTime docDate(const Json& m, std::string_view key) { return *_date(requireField(m, key)); }

std::string docText(const Json& m, std::string_view key) {
  requireField(m, key);
  return readText(m, key);
}

std::string docIdOrNew(const Json& m) {
  auto id = readOptText(m, "id");
  return id ? std::move(*id) : newId();
}

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

// fmtDe without a final ",00": 5 gives 5, 2.5 gives 2,50.
std::string percentDe(const Decimal& v) {
  std::string s = fmtDe(v);
  auto at = s.find(",00");
  if (at != std::string::npos && at + 3 == s.size()) s.erase(at);
  return s;
}

}  // namespace

// ---- Types ----

std::string_view defaultFormat(DocType t) {
  switch (t) {
    case DocType::offer:
      return "AN-%YY-%NUMBER";
    case DocType::orderConfirmation:
      return "AB-%YY-%NUMBER";
    case DocType::deliveryNote:
      return "LS-%YY-%NUMBER";
    case DocType::invoice:
    case DocType::partialInvoice:
    case DocType::finalInvoice:
      return "RE-%YY-%NUMBER";
    case DocType::creditNote:
      return "GU-%YY-%NUMBER";
    case DocType::cancellation:
      return "ST-%YY-%NUMBER";
    case DocType::reminder:
      return "MA-%YY-%NUMBER";
  }
  return {};
}

bool isInvoiceLike(DocType t) {
  return t == DocType::invoice || t == DocType::partialInvoice || t == DocType::finalInvoice ||
         t == DocType::creditNote || t == DocType::cancellation;
}

std::string_view sequenceKey(DocType t) {
  if (t == DocType::partialInvoice || t == DocType::finalInvoice) return "invoice";
  return name(t);
}

// ---- Lines ----

DocLine DocLine::fromJson(const Json& j) {
  return DocLine{
      .id = docIdOrNew(j),
      .kind = readEnum(kLineKinds, j, "kind", LineKind::item),
      .oz = readText(j, "oz"),
      .articleId = readOptText(j, "articleId"),
      .name = readText(j, "name"),
      .description = readText(j, "description"),
      .quantity = _decZ(field(j, "quantity")),
      .unitCode = readText(j, "unitCode", "C62"),
      .price = _decZ(field(j, "price")),
      .taxKey = readTaxKey(j, "taxKey"),
      .discountPercent = _decZ(field(j, "discountPercent")),
      .optional = readBool(j, "optional"),
  };
}

Json DocLine::toJson() const {
  Json j = objectFor(12);
  put(j, "id", id);
  put(j, "kind", korvane::name(kind));
  put(j, "oz", oz.str());
  put(j, "articleId", optText(articleId));
  put(j, "name", name.str());
  put(j, "description", description.str());
  put(j, "quantity", decJson(quantity));
  put(j, "unitCode", unitCode.str());
  put(j, "price", decJson(price));
  put(j, "taxKey", korvane::name(taxKey));
  put(j, "discountPercent", decJson(discountPercent));
  put(j, "optional", optional);
  return j;
}

Decimal DocLine::effectivePrice() const {
  if (discountPercent.isZero()) return price;
  Decimal product = price * (Decimal(100) - discountPercent);
  // Dividing by 100 needs two more places to stay exact before the rounding.
  return product.div(Decimal(100), product.scale() + 2).roundHalfUp(4);
}

DocLine DocLine::copy() const {
  Json j = toJson();
  j["id"] = newId();
  return fromJson(j);
}

std::string normalizePositionNumber(std::string_view oz) {
  std::string out;
  for (char c : trim(oz))
    if (!isBlank(c)) out += c;
  while (!out.empty() && out.back() == '.') out.pop_back();
  return lowerText(out);
}

const std::string* PositionNumbers::find(std::string_view lineId) const {
  auto it = index_.find(std::string(lineId));
  return it == index_.end() ? nullptr : &entries[it->second].second;
}

PositionNumbers positionNumbers(const std::vector<DocLine>& lines) {
  std::unordered_set<std::string> used;
  for (const DocLine& l : lines)
    if (l.kind == LineKind::item && !trim(l.oz).empty()) used.insert(normalizePositionNumber(l.oz));
  PositionNumbers out;
  long long counter = 0;
  for (const DocLine& l : lines) {
    if (l.kind != LineKind::item) continue;
    std::string_view entered = trim(l.oz);
    std::string number;
    if (!entered.empty()) {
      number = std::string(entered);
    } else {
      do {
        number = std::to_string(++counter);
      } while (used.count(number));
    }
    out.index_.emplace(l.id, out.entries.size());
    out.entries.emplace_back(l.id, std::move(number));
  }
  return out;
}

std::vector<std::string> duplicatePositionNumbers(const std::vector<DocLine>& lines) {
  std::unordered_map<std::string, std::string> first;  // normalised -> as first written
  std::unordered_set<std::string> reported;
  std::vector<std::string> out;
  for (const auto& [id, number] : positionNumbers(lines).entries) {
    std::string norm = normalizePositionNumber(number);
    auto [it, isNew] = first.emplace(norm, number);
    if (!isNew && reported.insert(it->second).second) out.push_back(it->second);
  }
  return out;
}

// ---- Discounts ----

DocDiscount DocDiscount::fromJson(const Json& j) {
  return DocDiscount{
      .percent = _decZ(field(j, "percent")),
      .scopeOz = readText(j, "scopeOz"),
      .title = readText(j, "title"),
      .amount = _dec(field(j, "amount")),
      .agreedAmount = _dec(field(j, "agreedAmount")),
  };
}

Json DocDiscount::toJson() const {
  Json j = objectFor(5);
  put(j, "percent", decJson(percent));
  put(j, "scopeOz", scopeOz);
  put(j, "title", title);
  if (amount) put(j, "amount", decJson(*amount));
  if (agreedAmount) put(j, "agreedAmount", decJson(*agreedAmount));
  return j;
}

bool DocDiscount::applies(std::string_view oz) const {
  if (scopeOz.empty()) return true;
  return oz.size() > scopeOz.size() && oz.substr(0, scopeOz.size()) == scopeOz &&
         oz[scopeOz.size()] == '.';
}

std::string DocDiscount::label() const {
  std::string scope;
  if (!scopeOz.empty()) {
    scope = " auf Titel " + scopeOz;
    if (!title.empty()) scope += " " + title;
  }
  if (!isAmount()) return "Nachlass " + percentDe(percent) + " %" + scope;
  std::string s = "Nachlass " + fmtDe(*amount) + " €" + scope;
  if (agreedAmount && *agreedAmount != *amount)
    s += " (anteilig, vereinbart " + fmtDe(*agreedAmount) + " €)";
  return s;
}

// ---- Payments and reminders ----

Payment Payment::fromJson(const Json& j) {
  return Payment{
      .id = docIdOrNew(j),
      .date = docDate(j, "date"),
      .amount = _decZ(field(j, "amount")),
      .method = readText(j, "method", "Überweisung"),
      .note = readText(j, "note"),
      .bankTxId = readOptText(j, "bankTxId"),
      .cashEntryId = readOptText(j, "cashEntryId"),
  };
}

Json Payment::toJson() const {
  Json j = objectFor(7);
  put(j, "id", id);
  put(j, "date", date.toIso());
  put(j, "amount", decJson(amount));
  put(j, "method", method);
  put(j, "note", note);
  put(j, "bankTxId", optText(bankTxId));
  if (cashEntryId) put(j, "cashEntryId", *cashEntryId);
  return j;
}

ReminderEntry ReminderEntry::fromJson(const Json& j) {
  requireField(j, "level");
  return ReminderEntry{
      .level = readInt(j, "level"),
      .date = docDate(j, "date"),
      .fee = _decZ(field(j, "fee")),
      .dueDate = readDate(j, "dueDate"),
  };
}

Json ReminderEntry::toJson() const {
  Json j = objectFor(4);
  put(j, "level", level);
  put(j, "date", date.toIso());
  put(j, "fee", decJson(fee));
  put(j, "dueDate", _iso(dueDate));
  return j;
}

// ---- The document ----

SalesDoc SalesDoc::fromJson(const Json& j) {
  std::string id = docText(j, "id");
  DocType type = docTypeFromName(docText(j, "type"));
  return SalesDoc{
      .id = std::move(id),
      .type = type,
      .status = readEnum(kDocStatuses, j, "status", DocStatus::draft),
      .number = readOptText(j, "number"),
      .date = readDateOrNow(j, "date"),
      .deliveryDate = readDate(j, "deliveryDate"),
      .periodStart = readDate(j, "periodStart"),
      .periodEnd = readDate(j, "periodEnd"),
      .dueDate = readDate(j, "dueDate"),
      .validUntil = readDate(j, "validUntil"),
      .contactId = readOptText(j, "contactId"),
      .buyerName = readText(j, "buyerName"),
      .buyerStreet = readText(j, "buyerStreet"),
      .buyerExtra = readText(j, "buyerExtra"),
      .buyerPostcode = readText(j, "buyerPostcode"),
      .buyerCity = readText(j, "buyerCity"),
      .buyerCountry = readText(j, "buyerCountry", "DE"),
      .buyerVatId = readText(j, "buyerVatId"),
      .buyerEmail = readText(j, "buyerEmail"),
      .buyerReference = readText(j, "buyerReference"),
      .buyerContactName = readText(j, "buyerContactName"),
      .buyerContactEmail = readText(j, "buyerContactEmail"),
      .buyerContactPhone = readText(j, "buyerContactPhone"),
      .deliveryName = readText(j, "deliveryName"),
      .deliveryStreet = readText(j, "deliveryStreet"),
      .deliveryExtra = readText(j, "deliveryExtra"),
      .deliveryPostcode = readText(j, "deliveryPostcode"),
      .deliveryCity = readText(j, "deliveryCity"),
      .deliveryCountry = readText(j, "deliveryCountry", "DE"),
      .subject = readText(j, "subject"),
      .headText = readText(j, "headText"),
      .footText = readText(j, "footText"),
      .lines = readList<DocLine>(j, "lines"),
      .discountPercent = _decZ(field(j, "discountPercent")),
      .discounts = readList<DocDiscount>(j, "discounts"),
      .skontoPercent = _dec(field(j, "skontoPercent")),
      .skontoDays = readOptInt(j, "skontoDays"),
      .payments = readList<Payment>(j, "payments"),
      .reminders = readList<ReminderEntry>(j, "reminders"),
      .sourceDocId = readOptText(j, "sourceDocId"),
      .projectId = readOptText(j, "projectId"),
      .cancelledById = readOptText(j, "cancelledById"),
      .cancelsId = readOptText(j, "cancelsId"),
      .finalizedAt = readDate(j, "finalizedAt"),
      .sentAt = readDate(j, "sentAt"),
      .prepaidGross = _dec(field(j, "prepaidGross")),
      .sourceGross = _dec(field(j, "sourceGross")),
      .precedingNumbers = readTexts(j, "precedingNumbers"),
      .retentionPercent = _decZ(field(j, "retentionPercent")),
      .internalNote = readText(j, "internalNote"),
      .createdAt = readDateOrNow(j, "createdAt"),
      .revenueAccount = readText(j, "revenueAccount"),
      .language = readText(j, "language", "de"),
      .costCenter = readText(j, "costCenter"),
  };
}

Json SalesDoc::toJson() const {
  Json j = objectFor(54);
  put(j, "id", id);
  put(j, "type", name(type));
  put(j, "status", name(status));
  put(j, "number", optText(number));
  put(j, "date", date.toIso());
  put(j, "deliveryDate", _iso(deliveryDate));
  put(j, "periodStart", _iso(periodStart));
  put(j, "periodEnd", _iso(periodEnd));
  put(j, "dueDate", _iso(dueDate));
  put(j, "validUntil", _iso(validUntil));
  put(j, "contactId", optText(contactId));
  put(j, "buyerName", buyerName);
  put(j, "buyerStreet", buyerStreet);
  put(j, "buyerExtra", buyerExtra);
  put(j, "buyerPostcode", buyerPostcode);
  put(j, "buyerCity", buyerCity);
  put(j, "buyerCountry", buyerCountry);
  put(j, "buyerVatId", buyerVatId);
  put(j, "buyerEmail", buyerEmail);
  put(j, "buyerReference", buyerReference);
  if (!buyerContactName.empty()) put(j, "buyerContactName", buyerContactName);
  if (!buyerContactEmail.empty()) put(j, "buyerContactEmail", buyerContactEmail);
  if (!buyerContactPhone.empty()) put(j, "buyerContactPhone", buyerContactPhone);
  if (hasDeliveryAddress()) {
    put(j, "deliveryName", deliveryName);
    put(j, "deliveryStreet", deliveryStreet);
    put(j, "deliveryExtra", deliveryExtra);
    put(j, "deliveryPostcode", deliveryPostcode);
    put(j, "deliveryCity", deliveryCity);
    put(j, "deliveryCountry", deliveryCountry);
  }
  put(j, "subject", subject);
  put(j, "headText", headText);
  put(j, "footText", footText);
  put(j, "lines", listJson(lines));
  put(j, "discountPercent", decJson(discountPercent));
  put(j, "discounts", listJson(discounts));
  put(j, "skontoPercent", decJson(skontoPercent));
  put(j, "skontoDays", optInt(skontoDays));
  put(j, "payments", listJson(payments));
  put(j, "reminders", listJson(reminders));
  put(j, "sourceDocId", optText(sourceDocId));
  put(j, "projectId", optText(projectId));
  put(j, "cancelledById", optText(cancelledById));
  put(j, "cancelsId", optText(cancelsId));
  put(j, "finalizedAt", _iso(finalizedAt));
  put(j, "sentAt", _iso(sentAt));
  put(j, "prepaidGross", decJson(prepaidGross));
  if (sourceGross) put(j, "sourceGross", decJson(*sourceGross));
  put(j, "precedingNumbers", precedingNumbers);
  put(j, "retentionPercent", decJson(retentionPercent));
  put(j, "internalNote", internalNote);
  put(j, "createdAt", createdAt.toIso());
  if (!revenueAccount.empty()) put(j, "revenueAccount", revenueAccount);
  if (language != "de") put(j, "language", language);
  if (!costCenter.empty()) put(j, "costCenter", costCenter);
  return j;
}

SalesDoc SalesDoc::derive(DocType target) const {
  Json j = toJson();
  LocalDateTime now = LocalDateTime::now();
  j["id"] = newId();
  j["type"] = name(target);
  j["status"] = name(DocStatus::draft);
  j["number"] = nullptr;
  j["date"] = now.toIso();
  j["finalizedAt"] = nullptr;
  j["sentAt"] = nullptr;
  j["payments"] = Json::array();
  j["reminders"] = Json::array();
  j["cancelledById"] = nullptr;
  j["cancelsId"] = nullptr;
  j["createdAt"] = now.toIso();
  j["sourceDocId"] = id;
  j["validUntil"] = nullptr;
  j["dueDate"] = nullptr;
  SalesDoc d = fromJson(j);
  d.lines.clear();
  d.lines.reserve(lines.size());
  for (const DocLine& l : lines) d.lines.push_back(l.copy());
  return d;
}

bool SalesDoc::changeAllowed(const Json& oldMap, const Json& newMap) {
  const Json& fin = field(oldMap, "finalizedAt");
  if (fin.is_null()) return true;
  return fromJson(oldMap).fixedContent() == fromJson(newMap).fixedContent();
}

std::string SalesDoc::fixedContent() const {
  Json fixed = toJson();
  for (std::string_view key : kChangeableWhenFinal) fixed.erase(std::string(key));
  return fixed.dump();
}

}  // namespace korvane
