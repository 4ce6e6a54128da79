#include "core/src/model/cashbook.h"

#include "core/src/base/errors.h"
#include "core/src/base/money.h"

namespace korvane {
namespace {

Json optText(const std::optional<std::string>& v) { return v ? Json(*v) : Json(nullptr); }

LocalDateTime requireDate(const Json& map, std::string_view key) {
  return *_date(requireField(map, key));
}

LocalDateTime dateOrNow(const Json& map, std::string_view key) {
  auto d = _date(field(map, key));
  return d ? *d : LocalDateTime::now();
}

}  // namespace

int sign(CashKind k) {
  switch (k) {
    case CashKind::sale:
    case CashKind::income:
    case CashKind::privateIn:
    case CashKind::transitIn:
      return 1;
    case CashKind::purchase:
    case CashKind::expense:
    case CashKind::privateOut:
    case CashKind::transitOut:
      return -1;
    case CashKind::difference:
    case CashKind::reversal:
      break;
  }
  return 0;
}

// ---- Entries ----

CashEntry CashEntry::fromJson(const Json& map) {
  for (std::string_view key : {"id", "number", "kind"}) requireField(map, key);
  CashEntry e;
  e.id = readText(map, "id");
  e.number = readInt(map, "number");
  e.date = requireDate(map, "date");
  e.amount = _decZ(field(map, "amount"));
  e.kind = readEnum(kCashKinds, map, "kind", CashKind::income);
  e.text = readText(map, "text");
  e.receiptNumber = readText(map, "receiptNumber");
  e.docId = readOptText(map, "docId");
  e.expenseId = readOptText(map, "expenseId");
  e.taxRate = _dec(field(map, "taxRate"));
  if (!field(map, "category").is_null())
    e.category = readEnum(kExpenseCategories, map, "category", ExpenseCategory::other);
  e.reversesId = readOptText(map, "reversesId");
  e.reversedById = readOptText(map, "reversedById");
  e.createdAt = dateOrNow(map, "createdAt");
  return e;
}

Json CashEntry::toJson() const {
  Json j = Json::object();
  j["id"] = id;
  j["number"] = number;
  j["date"] = date.toIso();
  j["amount"] = decJson(amount);
  j["kind"] = name(kind);
  j["text"] = text;
  j["receiptNumber"] = receiptNumber;
  j["docId"] = optText(docId);
  j["expenseId"] = optText(expenseId);
  j["taxRate"] = decJson(taxRate);
  j["category"] = category ? Json(name(*category)) : Json(nullptr);
  j["reversesId"] = optText(reversesId);
  j["reversedById"] = optText(reversedById);
  j["createdAt"] = createdAt.toIso();
  return j;
}

Decimal CashEntry::net() const {
  if (!taxRate || taxRate->isZero()) return amount;
  return roundHalfUp(exactOrCut(amount * 100, 100 + *taxRate));
}

// ---- Books ----

CashBook::CashBook(Decimal openingBalance, LocalDateTime openingDate, CashBookOptions options)
    : id(options.id ? std::move(*options.id) : newId()),
      name(std::move(options.name)),
      openingDate(openingDate),
      openingBalance(std::move(openingBalance)),
      entries(std::move(options.entries)),
      createdAt(options.createdAt ? *options.createdAt : LocalDateTime::now()) {
  if (this->openingBalance.isNegative())
    throw ArgumentError("Anfangsbestand darf nicht negativ sein.");
}

CashBook CashBook::fromJson(const Json& map) {
  requireField(map, "id");
  return CashBook(_decZ(field(map, "openingBalance")), requireDate(map, "openingDate"),
                  {.id = readText(map, "id"),
                   .name = readText(map, "name", "Kasse"),
                   .entries = readList<CashEntry>(map, "entries"),
                   .createdAt = dateOrNow(map, "createdAt")});
}

Json CashBook::toJson() const {
  Json j = Json::object();
  j["id"] = id;
  j["name"] = name;
  j["openingDate"] = openingDate.toIso();
  j["openingBalance"] = decJson(openingBalance);
  j["entries"] = listJson(entries);
  j["createdAt"] = createdAt.toIso();
  return j;
}

}  // namespace korvane
