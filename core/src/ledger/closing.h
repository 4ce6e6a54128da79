#pragma once

// The annual statements from the ledger, each beside the previous fiscal
// year: the income statement in the rows of § 275 (2) HGB and the balance
// sheet by the positions of § 266 HGB. Read-only over the trial balance.
// Beside them the closing bookings the running books do not make: the
// year's depreciation, work in progress and advance payments received.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/src/base/model.h"
#include "core/src/ledger/assets.h"
#include "core/src/ledger/ledger.h"
#include "core/src/ledger/manual_booking.h"
#include "core/src/model/expense.h"
#include "core/src/model/project.h"
#include "core/src/model/sales_doc.h"
#include "core/src/model/staff.h"

namespace korvane {

struct StatementRow {
  std::string position{};
  Decimal amount{};
  Decimal previousAmount{};
  int level = 1;                        // 0 for the result line of the income statement
  std::vector<std::string> accounts{};  // balance-sheet lines only

  friend bool operator==(const StatementRow&, const StatementRow&) = default;
};

enum class BalancePosition {
  intangible,
  tangible,
  financial,
  inventory,
  receivables,
  securities,
  cash,
  prepaidAsset,
  equity,
  provisions,
  liabilities,
  prepaidLiability,
};

inline constexpr std::array<EnumEntry<BalancePosition>, 12> kBalancePositions{{
    {BalancePosition::intangible, "intangible", "A. I. Immaterielle Vermögensgegenstände"},
    {BalancePosition::tangible, "tangible", "A. II. Sachanlagen"},
    {BalancePosition::financial, "financial", "A. III. Finanzanlagen"},
    {BalancePosition::inventory, "inventory", "B. I. Vorräte"},
    {BalancePosition::receivables, "receivables",
     "B. II. Forderungen und sonstige Vermögensgegenstände"},
    {BalancePosition::securities, "securities", "B. III. Wertpapiere"},
    {BalancePosition::cash, "cash", "B. IV. Kassenbestand, Guthaben bei Kreditinstituten"},
    {BalancePosition::prepaidAsset, "prepaidAsset", "C. Rechnungsabgrenzungsposten"},
    {BalancePosition::equity, "equity", "A. Eigenkapital"},
    {BalancePosition::provisions, "provisions", "B. Rückstellungen"},
    {BalancePosition::liabilities, "liabilities", "C. Verbindlichkeiten"},
    {BalancePosition::prepaidLiability, "prepaidLiability", "D. Rechnungsabgrenzungsposten"},
}};

inline std::string_view name(BalancePosition p) { return enumName(kBalancePositions, p); }
inline std::string_view label(BalancePosition p) { return enumLabel(kBalancePositions, p); }
// Intangible to prepaid assets stand on the assets side.
inline bool isAssetSide(BalancePosition p) { return p <= BalancePosition::prepaidAsset; }

struct BalanceSheet {
  Date date{};  // the last day of the fiscal year
  std::vector<StatementRow> assets{};
  // The equity line holds the year result; after it "Gewinnvortrag/
  // Verlustvortrag" holds the earlier years' results that no opening booking
  // carried, where there are any.
  std::vector<StatementRow> liabilities{};
  Decimal result{};
  std::vector<std::pair<std::string, Decimal>> unassigned{};  // account, balance

  Decimal assetTotal() const;
  Decimal liabilityTotal() const;
  Decimal difference() const { return assetTotal() - liabilityTotal(); }
};

// The eleven rows of the fiscal year that begins on `start`, the last one
// the year result.
std::vector<StatementRow> profitAndLoss(const Ledger& ledger, const Date& start);
BalanceSheet balanceSheet(const Ledger& ledger, const Date& start);
// Credit less debit over the revenue and expense accounts of the year;
// positive is a profit.
Decimal yearResult(const Ledger& ledger, const Date& start);
std::optional<BalancePosition> balancePositionOf(const LedgerAccount& account,
                                                 std::string_view chart);

class Books;

// A closing booking not yet stored, with why it is proposed.
struct ClosingProposal {
  ManualBooking booking{};  // kind closing, dated on the year's last day
  std::string reason{};

  friend bool operator==(const ClosingProposal&, const ClosingProposal&) = default;
};

// The proposals of the fiscal year that begins on `yearStart`: depreciation
// in the order of `assets`, then per project in the order of `projects` its
// work in progress and its advance payments. What is booked already (the
// year's depreciation document, the balances on the project's KOST1) is not
// proposed again. `employees` is empty for a user without personnel rights.
std::vector<ClosingProposal> closingProposals(
    const std::vector<FixedAsset>& assets, const Books& books,
    const SalesDocs& documents, const std::vector<Employee>& employees,
    const std::vector<ManualBooking>& manualBookings, const std::vector<Expense>& expenses,
    const Date& yearStart, const Ledger& ledger, const std::vector<Project>& projects,
    const std::string& user);

// The measured quantities at the unit prices of their positions.
Decimal performedValue(const Project& project);

}  // namespace korvane
