#include "core/src/model/bank_transaction.h"

namespace korvane {

BankAllocation BankAllocation::fromJson(const Json& map) {
  BankAllocation a;
  a.kind = readEnum(kAllocationKinds, map, "kind", AllocationKind::account);
  a.amount = _decZ(field(map, "amount"));
  a.docId = readOptText(map, "docId");
  a.expenseId = readOptText(map, "expenseId");
  a.account = readText(map, "account");
  a.note = readText(map, "note");
  return a;
}

Json BankAllocation::toJson() const {
  Json j = Json::object();
  j["kind"] = name(kind);
  j["amount"] = decJson(amount);
  j["docId"] = docId ? Json(*docId) : Json(nullptr);
  j["expenseId"] = expenseId ? Json(*expenseId) : Json(nullptr);
  j["account"] = account;
  j["note"] = note;
  return j;
}

BankTransaction BankTransaction::fromJson(const Json& map) {
  BankTransaction t;
  requireField(map, "id");
  t.id = readText(map, "id");
  t.date = *_date(requireField(map, "date"));
  t.amount = _decZ(field(map, "amount"));
  t.counterparty = readText(map, "counterparty");
  t.counterpartyIban = readText(map, "counterpartyIban");
  t.purpose = readText(map, "purpose");
  t.accountIban = readText(map, "accountIban");
  if (!field(map, "allocations").is_null()) {
    t.allocations = readList<BankAllocation>(map, "allocations");
  } else if (const Json& doc = field(map, "matchedDocId"); doc.is_string()) {
    t.allocations.push_back(
        {.kind = AllocationKind::document, .amount = t.amount, .docId = doc.get<std::string>()});
  } else if (const Json& exp = field(map, "matchedExpenseId"); exp.is_string()) {
    t.allocations.push_back(
        {.kind = AllocationKind::expense, .amount = t.amount, .expenseId = exp.get<std::string>()});
  }
  t.ignored = readBool(map, "ignored");
  return t;
}

Json BankTransaction::toJson() const {
  Json j = Json::object();
  j["id"] = id;
  j["date"] = date.toIso();
  j["amount"] = decJson(amount);
  j["counterparty"] = counterparty;
  j["counterpartyIban"] = counterpartyIban;
  j["purpose"] = purpose;
  j["accountIban"] = accountIban;
  j["allocations"] = listJson(allocations);
  j["ignored"] = ignored;
  return j;
}

Decimal BankTransaction::allocated() const {
  Decimal sum;
  for (const BankAllocation& a : allocations) sum += a.amount;
  return sum;
}

Decimal BankTransaction::openAmount() const { return ignored ? Decimal() : amount - allocated(); }

bool BankTransaction::isMatched() const { return ignored || openAmount().isZero(); }

bool BankTransaction::isPartlyMatched() const { return !isMatched() && !allocations.empty(); }

}  // namespace korvane
