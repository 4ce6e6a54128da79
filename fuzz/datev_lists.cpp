// The tax consultant's lists on any bytes: the account list (DATEV account
// labels or number and name) and the balance list. Neither fails on
// content; every account read has a number of digits and every balance
// reads back.

#include "core/src/base/errors.h"
#include "core/src/ledger/advisor_balance.h"
#include "core/src/ledger/ledger_accounts.h"
#include "fuzz/fuzz_support.h"

using namespace korvane;
using fuzz::check;

namespace {

bool digits(std::string_view s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes = fuzz::textOf(data, size);
  const AccountImport accounts = parseAccountList(bytes, "SKR03");
  for (const LedgerAccount& a : accounts.accounts) {
    check(digits(a.number), "Kontonummer " + a.number);
  }
  const AdvisorBalanceImport balances = parseAdvisorBalances(bytes);
  for (const AdvisorBalance& b : balances.balances) {
    check(digits(b.account) && b.account.size() >= 4, "Konto " + b.account);
    fuzz::checkRoundTrip(b.balance);
  }
  return 0;
}
