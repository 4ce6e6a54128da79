/*
 * Checks how a client's own account list is completed from the bank's SEPA list, which supplies
 * the IBAN and BIC. The cases build two short lists, run completeWithSepaList and read the result
 * by position, because own accounts come first in their own order and unmatched SEPA accounts
 * follow. The last case also asks AccountIndex directly, to show which of several matches wins.
 */
#include "fints/src/session/sepa_accounts.h"

#include <gtest/gtest.h>

namespace korvane::fints {
namespace {

Account national(std::string number, std::string bankCode = "12030000",
                 std::optional<std::string> sub = std::nullopt) {
  return {.accountNumber = std::move(number),
          .subAccount = std::move(sub),
          .bankCode = std::move(bankCode),
          .countryCode = "280"};
}

// The fixed BIC shows in a result whether the SEPA entry was merged into the own account, as
// national() leaves the BIC unset.
Account sepa(std::string number, std::string iban, std::string bankCode = "12030000") {
  Account a = national(std::move(number), std::move(bankCode));
  a.iban = std::move(iban);
  a.bic = "BYLADEM1001";
  return a;
}

TEST(SepaAccountCompletion, MatchesByNumberApartFromLeadingZeros) {
  Account own = national("0012345");
  own.productName = "Girokonto";
  // 0012345 and 12345 count as one number, but the result keeps the own spelling and product name.
  const auto completed = completeWithSepaList({own}, {sepa("12345", "DE1")});
  ASSERT_EQ(completed.size(), 1u);
  EXPECT_EQ(completed[0].iban, "DE1");
  EXPECT_EQ(completed[0].bic, "BYLADEM1001");
  EXPECT_EQ(completed[0].accountNumber, "0012345");
  EXPECT_EQ(completed[0].productName, "Girokonto");

  // Sub-accounts must be equal; bank codes equal or one of them empty.
  const struct {
    Account account;
    bool matched;
  } cases[] = {
      {national("12345", "12030000", "01"), false},
      {national("12345", "99999999"), false},
      {national("12345", ""), true},
      {[] {
         // An empty country code matches the 280 of the SEPA entry; a different one, as 276 below,
         // does not.
         Account a = national("12345");
         a.countryCode = "";
         return a;
       }(),
       true},
      {[] {
         Account a = national("12345");
         a.countryCode = "276";
         return a;
       }(),
       false},
  };
  for (const auto& c : cases) {
    const auto result = completeWithSepaList({c.account}, {sepa("12345", "DE1")});
    EXPECT_EQ(result[0].iban.has_value(), c.matched) << c.account.bankCode;
    // A match merges both accounts into one entry; otherwise the SEPA account is appended to the
    // own one, which gives two.
    EXPECT_EQ(result.size(), c.matched ? 1u : 2u);
  }
  // An indexed account with an empty bank code matches any bank code.
  EXPECT_EQ(completeWithSepaList({national("12345")}, {sepa("12345", "DE1", "")})[0].iban, "DE1");
}

TEST(SepaAccountCompletion, IbansDecideWhereBothHaveOne) {
  Account withIban = national("12345");
  withIban.iban = "DE2";
  // Number and bank code agree here, yet the differing IBANs DE2 and DE1 rule out the match.
  const auto completed = completeWithSepaList({withIban}, {sepa("12345", "DE1")});
  ASSERT_EQ(completed.size(), 2u);
  EXPECT_EQ(completed[0].iban, "DE2");
  EXPECT_FALSE(completed[0].bic);
  EXPECT_EQ(completed[1].iban, "DE1");  // unmatched SEPA accounts come last

  // Own IBAN kept, the SEPA BIC taken.
  Account same = withIban;
  same.bic = "OLDBICXX";
  // The reverse case: the numbers 12345 and 999 differ, and the equal IBAN is enough.
  const auto byIban = completeWithSepaList({same}, {sepa("999", "DE2")});
  ASSERT_EQ(byIban.size(), 1u);
  EXPECT_EQ(byIban[0].bic, "BYLADEM1001");
  EXPECT_EQ(byIban[0].accountNumber, "12345");
}

TEST(SepaAccountCompletion, FirstListedMatchAndOrder) {
  const auto completed = completeWithSepaList(
      {national("1"), national("2")}, {sepa("3", "DE3"), sepa("2", "DE2a"), sepa("02", "DE2b")});
  // The later SEPA match of account 2 matches an own account, so it is not appended.
  ASSERT_EQ(completed.size(), 3u);
  EXPECT_FALSE(completed[0].iban);
  EXPECT_EQ(completed[1].iban, "DE2A");  // the first listed, in electronic form
  EXPECT_EQ(completed[2].iban, "DE3");

  const AccountIndex index({sepa("2", "DE2a"), national("2")});
  // The index hands out the IBAN as it was given, so the upper case DE2A above comes from the
  // completion.
  EXPECT_EQ(index.firstMatch(national("002"))->iban, "DE2a");
  EXPECT_EQ(index.firstMatch(national("7")), nullptr);
  EXPECT_EQ(completeWithSepaList({}, {sepa("1", "DE1")}).size(), 1u);
}

}  // namespace
}  // namespace korvane::fints
