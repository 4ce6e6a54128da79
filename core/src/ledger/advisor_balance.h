#pragma once

// The tax consultant's balance list: read in whatever columns it comes,
// compared with our own trial balance, and turned into the opening bookings
// of a new fiscal year.

#include <string>
#include <string_view>
#include <vector>

#include "core/src/base/dates.h"
#include "core/src/base/decimal.h"
#include "core/src/ledger/ledger.h"
#include "core/src/ledger/ledger_accounts.h"
#include "core/src/ledger/manual_booking.h"

namespace korvane {

struct AdvisorBalance {
  std::string account;  // digits, at least four
  std::string name;     // "" when the list has no name column
  Decimal balance;      // debit positive, credit negative

  friend bool operator==(const AdvisorBalance&, const AdvisorBalance&) = default;
};

struct AdvisorBalanceImport {
  std::vector<AdvisorBalance> balances;  // in file order
  // One message per row not read, or the one reason why nothing was read.
  std::vector<std::string> skipped;
  std::string columns;  // the recognised columns in German, "" when nothing was read
};

struct BalanceDifference {
  std::string account;  // or "Debitoren" / "Kreditoren" for summed personal accounts
  std::string name;
  Decimal own;
  Decimal advisor;

  Decimal difference() const { return own - advisor; }
  friend bool operator==(const BalanceDifference&, const BalanceDifference&) = default;
};

// UTF-8 or Latin-1; one column with or without S/H, or debit and credit
// columns. Never fails on content.
AdvisorBalanceImport parseAdvisorBalances(std::string_view bytes);
// The accounts (or, with `collectPersonal`, the debtor and creditor sums)
// whose balances differ by more than a cent, by number.
std::vector<BalanceDifference> compareBalances(const std::vector<SusaRow>& rows,
                                               const std::vector<AdvisorBalance>& balances,
                                               const AccountChart& chart, bool collectPersonal);
// The balance-sheet balances against 9000, 9008 (debtors) and 9009
// (creditors); not stored.
std::vector<ManualBooking> openingBookingsFrom(const std::vector<AdvisorBalance>& balances,
                                               const Date& date, const AccountChart& chart,
                                               const std::string& user);
// Debits less credits of the opening accounts: zero when the balances were
// in balance.
Decimal openingDifference(const std::vector<ManualBooking>& bookings);

}  // namespace korvane
