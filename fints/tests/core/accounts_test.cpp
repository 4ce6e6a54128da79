/*
 * Pins how accounts are normalised, copied and matched, and what the log texts of accounts and
 * transactions reveal.
 */
#include "fints/src/core/accounts.h"

#include <gtest/gtest.h>

namespace korvane::fints {
namespace {

TEST(Accounts, ElectronicFormsCopiesAndMatching) {
  Account a = Account{.accountNumber = "0012345",
                      .bankCode = "37040044",
                      .countryCode = "280",
                      .iban = "de89 3704 0044 0532 0130 00",
                      .bic = "   ",
                      .allowedTransactions = {"HKKAZ"},
                      .allowedTransactionsComplete = true}
                  .normalized();
  EXPECT_EQ(a.iban, "DE89370400440532013000");
  EXPECT_EQ(a.bic, std::nullopt);
  // copyWith normalises the new IBAN too, as the next check shows, and fields not named in the
  // change keep their values.
  Account copy = a.copyWith({.iban = "DE02 1203 0000 0000 2020 51"});
  EXPECT_EQ(copy.iban, "DE02120300000000202051");
  EXPECT_EQ(copy.allowedTransactions, a.allowedTransactions);
  EXPECT_TRUE(copy.allowedTransactionsComplete);
  EXPECT_EQ(a.copyWith({}), a);

  Account national{.accountNumber = "12345", .bankCode = "", .countryCode = "280"};
  EXPECT_TRUE(a.matches(national));  // IBAN on one side only: national data, zeros ignored
  EXPECT_FALSE(a.matches(copy));     // two IBANs decide alone
  // Without account number and IBAN there is nothing to identify an account by, so it doesn't even
  // match itself.
  Account noNumbers{.subAccount = "1", .bankCode = "37040044"};
  EXPECT_FALSE(noNumbers.matches(noNumbers));
  EXPECT_FALSE(national.matches(Account{.accountNumber = "12345", .subAccount = "2"}));
}

TEST(Accounts, LogFormsHideWhatTheyMust) {
  EXPECT_EQ(Account{}.debugText(), "Account()");
  // Of the IBAN only the last four digits may appear.
  EXPECT_EQ((Account{.iban = "DE89370400440532013000", .productName = "Girokonto"}).debugText(),
            "Account(…3000, Girokonto)");
  // The amount is set so that the exact text below proves it stays out of the log.
  Transaction t{.status = TransactionStatus::pending,
                .valueDate = {2024, 3, 1},
                .amount = Amount(100, 2, "EUR"),
                .isReversal = true};
  EXPECT_EQ(t.debugText(), "Transaction(2024-03-01, pending, reversal)");
}

}  // namespace
}  // namespace korvane::fints
