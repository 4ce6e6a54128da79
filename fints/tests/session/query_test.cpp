/*
 * Checks how a query for transactions is chosen, how its result is ordered and how the accounts in
 * an answer are checked. chooseTransactions weighs the account's permitted transactions against
 * the versions and the CAMT format at hand, and transactionsQuery wraps a reader so that what it
 * returns comes out sorted by date.
 */
#include "fints/src/session/query.h"

#include <gtest/gtest.h>

#include "fints/src/core/errors.h"

namespace korvane::fints {
namespace {

Account listing(std::vector<std::string> transactions) {
  Account a;
  a.iban = "DE02120300000001234567";
  a.currency = "EUR";
  a.allowedTransactions = std::move(transactions);
  a.allowedTransactionsComplete = true;
  return a;
}

TEST(FintsQuery, ChoosesCamtOrMt940) {
  const std::optional<std::string> format = "camt.052.001.08";
  // CAMT needs both the account's permission and a format; with both given it goes before MT940.
  const auto both =
      chooseTransactions(listing({"HKCAZ", "HKKAZ"}), {"HKCAZ", 1}, format, {"HKKAZ", 7});
  EXPECT_EQ(both.type, "HKCAZ");
  EXPECT_EQ(both.camtFormat, format);
  // HKCAZ is not listed for this account, so the choice falls to MT940 and the format passed in is
  // dropped.
  const auto mt940 = chooseTransactions(listing({"HKKAZ"}), {"HKCAZ", 1}, format, {"HKKAZ", 7});
  EXPECT_EQ(mt940.type, "HKKAZ");
  EXPECT_EQ(mt940.version, 7);
  EXPECT_EQ(mt940.camtFormat, std::nullopt);
  EXPECT_EQ(chooseTransactions(listing({}), {"HKCAZ", 1}, std::nullopt, {"HKKAZ", 6}).type,
            "HKKAZ");
  try {
    // Without a format CAMT is out, and without a version so is HKKAZ, which leaves nothing to
    // send.
    chooseTransactions(listing({}), {"HKCAZ", 1}, std::nullopt, {"HKKAZ", std::nullopt});
    ADD_FAILURE();
  } catch (const FinTsUnsupportedException& e) {
    EXPECT_EQ(e.message(), "The bank offers no transactions (HKKAZ) for this account");
  }
}

TEST(FintsQuery, SortsByDateStablyAndChecksTheAccount) {
  const auto at = [](int day, std::optional<int> booked, std::string ref) {
    Transaction t;
    t.valueDate = Date{2026, 3, day};
    if (booked) t.bookingDate = Date{2026, 3, *booked};
    t.reference = std::move(ref);
    return t;
  };
  const auto query = transactionsQuery(
      [](const std::optional<std::string>&) {
        return SegmentSpec{"HKKAZ", 7, {}};
      },
      [&](const std::vector<IncomingMessage3>&) {
        std::vector<Transaction> read;
        read.push_back(at(9, 5, "a"));
        read.push_back(at(1, 5, "b"));
        read.push_back(at(3, std::nullopt, "c"));
        return read;
      });
  std::vector<std::string> order;
  for (const auto& t : query.read({})) order.push_back(*t.reference);
  // c has no booking date and sorts by its value date, 3 March. a and b share 5 March and keep the
  // order in which they were read, although b has the earlier value date.
  EXPECT_EQ(order, (std::vector<std::string>{"c", "a", "b"}));

  Account other = listing({});
  other.iban = "DE12120300000007654321";
  EXPECT_NO_THROW(requireTransactionsOf(listing({}), {listing({})}));
  // One foreign account among the right ones is enough to reject the answer.
  EXPECT_THROW(requireTransactionsOf(listing({}), {listing({}), other}), FinTsProtocolException);
}

}  // namespace
}  // namespace korvane::fints
