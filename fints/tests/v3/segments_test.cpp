/*
 * Checks the exact wire text of request segments and the reading of account and TAN media answers.
 * A request goes from its builder to a SegmentSpec, whose build() receives the segment number, and
 * the result is compared byte for byte. Answers go the other way: a literal passes through
 * parseSegments, and its first segment goes to the reader under test. The request tests share one
 * account helper with a fixed country and bank code, so changing those constants changes the
 * expected strings too.
 */
#include "fints/src/v3/segments.h"

#include <gtest/gtest.h>

namespace korvane::fints {
namespace {

Account account(std::optional<std::string> iban, std::optional<std::string> bic,
                std::optional<std::string> number) {
  Account a;
  a.iban = std::move(iban);
  a.bic = std::move(bic);
  a.accountNumber = std::move(number);
  a.countryCode = "280";
  a.bankCode = "12030000";
  return a;
}

TEST(FintsSegments, RequestSegmentsAsWritten) {
  using namespace Segments;
  // Position carries the meaning, so empty elements in the middle stay and those at the end are
  // dropped. In HKTAN the medium name is element 11, which leaves eight empty ones after HKIDN.
  // HKSPA version 1 ignores the continuation "x", while version 3 writes "a:b" as a?:b. HKKAZ
  // version 6 writes the national account even though an IBAN is there; version 7 writes the
  // international one.
  const std::vector<std::pair<SegmentSpec, std::string>> cases = {
      {identification("12345678", "280", "9999999999", "0", false),
       "HKIDN:3:2+280:12345678+9999999999+0+0'"},
      {identification("12345678", "280", "kunde", " sys", true),
       "HKIDN:3:2+280:12345678+kunde+ sys+1'"},
      {processingPreparation(12, 1, "PROD", "1.0", 3), "HKVVB:3:3+12+3+1+PROD+1.0'"},
      {tanProcess4("HKIDN", 6), "HKTAN:3:6+4+HKIDN'"},
      {tanProcess4("HKIDN", 6, SpecValue("Handy")), "HKTAN:3:6+4+HKIDN+++++++++Handy'"},
      {tanProcess2("4711", 6), "HKTAN:3:6+2++++4711+N'"},
      {tanProcessStatus("4711", 7), "HKTAN:3:7+S++++4711+N'"},
      {tanMedia(5), "HKTAB:3:5+0+A'"},
      {sepaAccounts(1, "x"), "HKSPA:3:1'"},
      {sepaAccounts(3, std::nullopt), "HKSPA:3:3'"},
      {sepaAccounts(3, "a:b"), "HKSPA:3:3+++a?:b'"},
      {transactionsMt940(6, account("DE1", "BIC1", "123"), std::nullopt, Date{2026, 1, 2}, false),
       "HKKAZ:3:6+123::280:12030000+N+20260102'"},
      {transactionsMt940(7, account("DE1", "BIC1", "123"), "c1", Date{2026, 1, 2}, true),
       "HKKAZ:3:7+DE1:BIC1:123::280:12030000+N+20260102+++c1'"},
      {transactionsCamt(1, account("DE1", "BIC1", "123"), "camt.052.001.08", std::nullopt,
                        Date{2026, 1, 2}, false),
       "HKCAZ:3:1+DE1:BIC1+camt.052.001.08+N+20260102'"},
      {cardBookings("DKKKU", 2, account(std::nullopt, std::nullopt, "4711"), "p", Date{2026, 1, 2}),
       "DKKKU:3:2+4711::280:12030000+4711++20260102+++p'"},
      {dialogEnd(" d1"), "HKEND:3:1+ d1'"},
  };
  for (const auto& [spec, bytes] : cases) EXPECT_EQ(spec.build(3), bytes);
}

TEST(FintsSegments, AccountGroups) {
  // Wraps the value as the only element of a dummy segment, so everything after "X:1:1+" is the
  // account group itself.
  const auto group = [](const SpecValue& v) { return SegmentSpec{"X", 1, {v}}.build(1); };
  EXPECT_EQ(group(Segments::internationalAccount(account("DE1", "B", "1"), false)), "X:1:1+DE1:B'");
  EXPECT_EQ(group(Segments::internationalAccount(account("DE1", "B", "1"), true)),
            "X:1:1+DE1:B:1::280:12030000'");
  // Without a BIC the IBAN is left out as well, as long as an account number can identify the
  // account; the next case has neither and falls back to the IBAN alone.
  EXPECT_EQ(group(Segments::internationalAccount(account("DE1", std::nullopt, "1"), false)),
            "X:1:1+::1::280:12030000'");
  EXPECT_EQ(
      group(Segments::internationalAccount(account("DE1", std::nullopt, std::nullopt), false)),
      "X:1:1+DE1'");
}

TEST(FintsSegments, NationalAccountFields) {
  // "280" in second place is taken as the country, so an empty sub-account is inserted and three
  // fields become four. With "01" there, the fields stay as they came.
  EXPECT_EQ(nationalAccountFields({"12345", "280", "12345678"}),
            (Texts{"12345", std::nullopt, "280", "12345678"}));
  EXPECT_EQ(nationalAccountFields({"12345", "01", "280"}), (Texts{"12345", "01", "280"}));
  EXPECT_EQ(nationalAccountFields({"12345", "280", std::nullopt}),
            (Texts{"12345", std::nullopt, "280", std::nullopt}));
}

TEST(FintsSegments, ReadsSepaAccountsTanMediaAndCamtAccounts) {
  const auto hispa = parseSegments(
      "HISPA:4:3:3+N:DE1:B1:1::280:12030000+J:::12345::280:12345678+J:DE2:B2:678::::+J:::::280'")
      [0];
  const auto accounts = parseSepaAccounts(hispa, "280", "99999999");
  // Two of four groups remain: the first is marked N, and the last has neither IBAN nor account
  // number.
  ASSERT_EQ(accounts.size(), 2u);
  EXPECT_EQ(accounts[0].accountNumber, "12345");
  EXPECT_EQ(accounts[0].iban, std::nullopt);
  EXPECT_EQ(accounts[0].bankCode, "12345678");
  EXPECT_EQ(accounts[1].iban, "DE2");
  // The group names no bank code, so the one passed to the reader fills in.
  EXPECT_EQ(accounts[1].bankCode, "99999999");

  std::map<std::string, std::string> raw;
  const auto v4 =
      parseTanMedia(parseSegments("HITAB:4:4:3+0+G:1:12345678::::::::::Karte'")[0], raw);
  ASSERT_EQ(v4.size(), 1u);
  EXPECT_EQ(v4[0].mediumClass, "G");
  EXPECT_EQ(v4[0].status, TanMediumStatus::active);
  EXPECT_EQ(v4[0].cardNumber, "12345678");
  EXPECT_EQ(v4[0].securityFunction, std::nullopt);
  EXPECT_EQ(v4[0].name, "Karte");
  EXPECT_EQ(v4[0].debugText(), "TanMedium(…5678, TanMediumStatus.active)");
  // Has to be checked before the second call, which adds to the same map.
  EXPECT_TRUE(raw.empty());

  const auto v5 = parseTanMedia(
      parseSegments(
          "HITAB:4:5:3+0+M:2:942::::::::::: Mein Handy \xC3\xA4:?+49***12+:1+G:9:942:0815'")[0],
      raw);
  // The middle group, ":1", has no medium class and is skipped. Version 5 puts the security
  // function third, which moves the card number to fourth place.
  ASSERT_EQ(v5.size(), 2u);
  EXPECT_EQ(v5[0].securityFunction, "942");
  EXPECT_EQ(v5[0].status, TanMediumStatus::available);
  EXPECT_EQ(v5[0].name, " Mein Handy \u00e4");
  EXPECT_EQ(v5[0].maskedPhone, "+49***12");
  EXPECT_EQ(v5[1].cardNumber, "0815");
  EXPECT_EQ(v5[1].status, TanMediumStatus::unknown);
  // The two bytes C3 A4 are read as one character for the name, while the map keeps the form with
  // one character per byte, keyed by the readable name.
  EXPECT_EQ(raw.at(" Mein Handy \u00e4"), " Mein Handy \u00c3\u00a4");

  const auto hicaz = parseSegments("HICAZ:5:1:3+DE1:B1:123'")[0];
  const Account a = camtAccount(hicaz);
  EXPECT_EQ(a.iban, "DE1");
  EXPECT_EQ(a.accountNumber, "123");
  EXPECT_EQ(a.bankCode, "");
}

}  // namespace
}  // namespace korvane::fints
