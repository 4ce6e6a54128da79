#include "core/src/model/expense.h"

#include "core/src/base/money.h"

namespace korvane {

ExpenseLine ExpenseLine::fromJson(const Json& map) {
  ExpenseLine l;
  l.net = _decZ(field(map, "net"));
  if (auto rate = _dec(field(map, "taxRate"))) l.taxRate = *rate;
  l.category = readEnum(kExpenseCategories, map, "category", ExpenseCategory::other);
  l.reverseCharge = readBool(map, "reverseCharge");
  l.account04 = readOptText(map, "account04");
  l.account03 = readOptText(map, "account03");
  l.text = readText(map, "text");
  return l;
}

Json ExpenseLine::toJson() const {
  Json j = Json::object();
  j["net"] = decJson(net);
  j["taxRate"] = decJson(taxRate);
  j["category"] = name(category);
  j["reverseCharge"] = reverseCharge;
  if (account04) j["account04"] = *account04;
  if (account03) j["account03"] = *account03;
  if (!text.empty()) j["text"] = text;
  return j;
}

Decimal ExpenseLine::tax() const {
  // A division by 100 always ends, so two more places keep it exact.
  Decimal product = net * taxRate;
  return roundHalfUp(product.div(100, product.scale() + 2));
}

Decimal ExpenseLine::gross() const { return reverseCharge ? net : net + tax(); }

std::string ExpenseLine::account(std::string_view chart) const {
  if (chart == "SKR04") return account04 ? *account04 : std::string(skr04Account(category));
  return account03 ? *account03 : std::string(skr03Account(category));
}

std::string ExpenseLine::bookingText() const {
  return text.empty() ? std::string(label(category)) : text;
}

Expense Expense::fromJson(const Json& map) {
  Expense e;
  requireField(map, "id");
  e.id = readText(map, "id");
  if (auto d = _date(field(map, "date"))) e.date = *d;
  e.supplierName = readText(map, "supplierName");
  e.contactId = readOptText(map, "contactId");
  e.documentNumber = readText(map, "documentNumber");
  e.lines = readList<ExpenseLine>(map, "lines");
  e.dueDate = _date(field(map, "dueDate"));
  e.payments = readList<Payment>(map, "payments");
  e.fileName = readOptText(map, "fileName");
  e.note = readText(map, "note");
  e.projectId = readOptText(map, "projectId");
  if (!field(map, "constructionService").is_null())
    e.constructionService = readBool(map, "constructionService");
  e.iban = readText(map, "iban");
  e.bic = readText(map, "bic");
  e.paymentReference = readText(map, "paymentReference");
  e.costCenter2 = readText(map, "costCenter2");
  e.transferPreparedAt = _date(field(map, "transferPreparedAt"));
  e.transferId = readOptText(map, "transferId");
  e.transferPart = _dec(field(map, "transferPart"));
  return e;
}

Json Expense::toJson() const {
  auto optText = [](const std::optional<std::string>& v) { return v ? Json(*v) : Json(nullptr); };
  Json j = Json::object();
  j["id"] = id;
  j["date"] = date.toIso();
  j["supplierName"] = supplierName;
  j["contactId"] = optText(contactId);
  j["documentNumber"] = documentNumber;
  j["lines"] = listJson(lines);
  j["dueDate"] = _iso(dueDate);
  j["payments"] = listJson(payments);
  j["fileName"] = optText(fileName);
  j["note"] = note;
  j["projectId"] = optText(projectId);
  if (constructionService) j["constructionService"] = *constructionService;
  if (!iban.empty()) j["iban"] = iban;
  if (!bic.empty()) j["bic"] = bic;
  if (!paymentReference.empty()) j["paymentReference"] = paymentReference;
  if (!costCenter2.empty()) j["costCenter2"] = costCenter2;
  if (transferPreparedAt) j["transferPreparedAt"] = transferPreparedAt->toIso();
  if (transferId) j["transferId"] = *transferId;
  if (transferPart) j["transferPart"] = decJson(*transferPart);
  return j;
}

Decimal Expense::net() const {
  Decimal sum;
  for (const ExpenseLine& l : lines) sum += l.net;
  return sum;
}

Decimal Expense::tax() const {
  Decimal sum;
  for (const ExpenseLine& l : lines)
    if (!l.reverseCharge) sum += l.tax();
  return sum;
}

Decimal Expense::gross() const {
  Decimal sum;
  for (const ExpenseLine& l : lines) sum += l.gross();
  return sum;
}

Decimal Expense::paid() const {
  Decimal sum;
  for (const Payment& p : payments) sum += p.amount;
  return sum;
}

Decimal Expense::open() const { return gross() - paid(); }

bool Expense::isConstructionService() const {
  if (constructionService) return *constructionService;
  for (const ExpenseLine& l : lines)
    if (l.category == ExpenseCategory::subcontractor) return true;
  return false;
}

}  // namespace korvane
