#pragma once

// One booked movement on one of the firm's bank accounts, and the parts of
// its amount that have been assigned to invoices, expenses or accounts.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "core/src/base/model.h"

namespace korvane {

enum class AllocationKind { document, expense, privateUse, transit, fee, taxOffice, account };

inline constexpr std::array<EnumEntry<AllocationKind>, 7> kAllocationKinds{{
    {AllocationKind::document, "document", "Rechnung"},
    {AllocationKind::expense, "expense", "Ausgabe"},
    {AllocationKind::privateUse, "privateUse", "Privat / Gesellschafter"},
    {AllocationKind::transit, "transit", "Geldtransit (eigenes Konto, Kasse)"},
    {AllocationKind::fee, "fee", "Bankgebühren"},
    {AllocationKind::taxOffice, "taxOffice", "Finanzamt (Steuerzahlung/-erstattung)"},
    {AllocationKind::account, "account", "Sonstiges Konto"},
}};

inline std::string_view name(AllocationKind k) { return enumName(kAllocationKinds, k); }
inline std::string_view label(AllocationKind k) { return enumLabel(kAllocationKinds, k); }
// Strict: an unknown name is an ArgumentError.
inline AllocationKind allocationKindFromName(std::string_view n) {
  return enumFromName(kAllocationKinds, n);
}

struct BankAllocation {
  AllocationKind kind = AllocationKind::account;
  Decimal amount{};  // with the sign of the transaction's amount
  std::optional<std::string> docId{};
  std::optional<std::string> expenseId{};
  std::string account{};
  std::string note{};

  static BankAllocation fromJson(const Json& map);
  Json toJson() const;

  friend bool operator==(const BankAllocation&, const BankAllocation&) = default;
};

struct BankTransaction {
  std::string id = newId();
  LocalDateTime date{};
  Decimal amount{};  // positive: received, negative: paid out
  std::string counterparty{};
  std::string counterpartyIban{};
  std::string purpose{};
  std::string accountIban{};
  std::vector<BankAllocation> allocations{};
  bool ignored = false;

  // Old records with only "matchedDocId" or "matchedExpenseId" and no
  // "allocations" are read as one allocation of the whole amount.
  static BankTransaction fromJson(const Json& map);
  Json toJson() const;

  Decimal allocated() const;
  // 0 when ignored, else amount minus allocated; not rounded.
  Decimal openAmount() const;
  bool isMatched() const;
  bool isPartlyMatched() const;

  friend bool operator==(const BankTransaction&, const BankTransaction&) = default;
};

}  // namespace korvane
