#pragma once

// The advance VAT return (Umsatzsteuer-Voranmeldung) from the ledger's
// balances, on the accrual basis: bases from the revenue accounts, output
// VAT from the output VAT accounts, input VAT from the input VAT accounts.
// The second opinion beside the return from the documents (Books::vatReturn).

#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/src/base/dates.h"
#include "core/src/base/decimal.h"
#include "core/src/ledger/ledger.h"

namespace korvane {

struct VatBox {
  std::string kz{};
  std::string bezeichnung{};
  Decimal bemessungsgrundlage{};
  std::optional<Decimal> steuer{};  // boxes 81 and 86 only
  std::vector<std::string> konten{};

  friend bool operator==(const VatBox&, const VatBox&) = default;
};

struct UnassignedRevenue {
  std::string account{};
  std::string name{};
  Decimal amount{};  // credit less debit of the period

  friend bool operator==(const UnassignedRevenue&, const UnassignedRevenue&) = default;
};

struct LedgerVatReturn {
  std::vector<VatBox> boxes{};  // in the order of the form
  Decimal kz66{};               // input VAT but § 13b
  Decimal kz84{};               // § 13b base, from kz85
  Decimal kz85{};               // § 13b output VAT
  Decimal kz67{};               // § 13b input VAT
  std::vector<UnassignedRevenue> unassigned{};
  Decimal outputVat{};  // all output VAT but § 13b

  // Box 83; below zero a refund.
  Decimal payable() const { return outputVat + kz85 - kz66 - kz67; }
  // The box of that number, or none.
  const VatBox* box(std::string_view kz) const;
};

// Revenue account to (box, tax key label); the first tax key of an account decides.
std::map<std::string, std::pair<std::string, std::string>> revenueBoxes(std::string_view chart);

// Both days included.
LedgerVatReturn vatReturnFromLedger(const Ledger& ledger, const Date& from, const Date& to,
                                    bool withPreview);

}  // namespace korvane
