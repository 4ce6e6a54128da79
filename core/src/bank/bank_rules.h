#pragma once

// Booking rules for recurring bank transactions without a document (fees,
// rent, insurance, tax payments), kept in order in the company settings.

#include <optional>
#include <string>

#include "core/src/model/bank_transaction.h"
#include "core/src/model/expense.h"

namespace korvane {

struct BankRule {
  std::string id = newId();
  std::string name{};
  std::string counterpartyContains{};
  std::string purposeContains{};
  std::string iban{};
  std::string direction = "any";       // "any", "in" or "out"
  std::optional<Decimal> minAmount{};  // bounds of the absolute amount, inclusive
  std::optional<Decimal> maxAmount{};
  AllocationKind kind = AllocationKind::fee;
  std::string account{};  // kind account only
  std::string note{};
  bool enabled = true;
  // Kind expense only:
  std::optional<ExpenseCategory> expenseCategory{};
  std::optional<Decimal> expenseTaxRate{};
  std::string supplierName{};
  std::optional<std::string> contactId{};

  // Unknown kinds read as fee, unknown categories and amounts that are no
  // decimal as none; wrong JSON types of the other fields fail the read.
  static BankRule fromJson(const Json& map);
  Json toJson() const;

  friend bool operator==(const BankRule&, const BankRule&) = default;
};

}  // namespace korvane
