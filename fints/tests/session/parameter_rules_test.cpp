/*
 * Checks the rules that decide, from the bank's (BPD) and the user's (UPD) parameter data, whether
 * stored parameters are still current, whether a transaction is permitted and which version to
 * use. The data are parsed from segment texts, and either set may be missing, passed as a null
 * pointer.
 */
#include "fints/src/session/parameter_rules.h"

#include <gtest/gtest.h>

namespace korvane::fints {
namespace {

TEST(FintsParameterRules, CurrentAndCommonVersions) {
  const LocalDateTime now(Date{2026, 3, 5}, 12, 0, 0, 0, true);
  // 604,800,000,000 microseconds are seven days: exactly that age is still current, one
  // microsecond more is not.
  EXPECT_TRUE(bankParametersCurrent(now.addMicros(-604'800'000'000LL), now));
  EXPECT_FALSE(bankParametersCurrent(now.addMicros(-604'800'000'001LL), now));
  EXPECT_FALSE(bankParametersCurrent(std::nullopt, now));
  EXPECT_EQ(highestCommonVersion(std::set<int>{5, 6, 7}, {6, 7}), 7);
  EXPECT_EQ(highestCommonVersion(std::set<int>{4}, {6, 7}), std::nullopt);
  EXPECT_EQ(highestCommonVersion(std::nullopt, {6, 7}), std::nullopt);
}

TEST(FintsParameterRules, PermittedTransactions) {
  const auto upd = [](const std::string& usage, const std::string& transactions) {
    return *Upd3::fromSegments(
        parseSegments("HIUPA:2:4:4+k+1+" + usage + "'HIUPD:3:6:4+1::280:1+DE1+k+1+EUR+A++P++" +
                      transactions + "'"),
        "1", "280");
  };
  // Usage 0 makes the list exhaustive, so the unlisted HKSPA is refused; usage 1 leaves it open.
  // The last argument, true, demands a listing, but an empty list cannot refuse anything.
  const Upd3 exhaustive = upd("0", "HKSAL:1");
  const Upd3 open = upd("1", "HKSAL:1");
  const Upd3 empty = upd("1", "");
  EXPECT_FALSE(permitsTransaction(nullptr, &exhaustive, "HKSPA"));
  EXPECT_TRUE(permitsTransaction(nullptr, &open, "HKSPA"));
  EXPECT_FALSE(permitsTransaction(nullptr, &open, "HKSPA", nullptr, true));
  EXPECT_TRUE(permitsTransaction(nullptr, &empty, "HKSPA", nullptr, true));
  EXPECT_TRUE(permitsTransaction(nullptr, nullptr, "HKSPA"));
  EXPECT_TRUE(permitsTransaction(nullptr, &exhaustive, "HKSAL"));

  const Account account = exhaustive.accounts()[0];
  EXPECT_TRUE(AccountPermissions::lists(account, "HKSAL"));
  EXPECT_FALSE(AccountPermissions::allows(account, "HKKAZ"));
  Account named = account;
  // A name matches up to its underscore, so HKKAZ_1 lists HKKAZ, while the shorter HKKA does not
  // match.
  named.allowedTransactions = {"HKKAZ_1"};
  EXPECT_TRUE(AccountPermissions::lists(named, "HKKAZ"));
  EXPECT_FALSE(AccountPermissions::lists(named, "HKKA"));

  const Bpd3 bpd =
      *Bpd3::fromSegments(parseSegments("HIBPA:1:3+1+280:1+B+1'HIPINS:2:1:4+1+1+0+4:6:::"
                                        ":HKSPA:N'HISPAS:3:1:4+1'HISPAS:4:3:4+1'"));
  EXPECT_FALSE(permitsTransaction(&bpd, nullptr, "HKKAZ"));
  // The bank offers versions 3 and 4 and the client 1 to 3, which leaves 3.
  EXPECT_EQ(offeredVersion(&bpd, nullptr, "HKSPA", {1, 2, 3}), 3);
  EXPECT_EQ(offeredVersion(&bpd, &exhaustive, "HKSPA", {1, 2, 3}), std::nullopt);
  EXPECT_EQ(offeredVersion(nullptr, nullptr, "HKSPA", {1}), std::nullopt);
}

}  // namespace
}  // namespace korvane::fints
