/*
 * Checks how user parameter data is read from HIUPA and HIUPD segments, how the JSON extension of
 * an account is taken or refused, and how typed values are read from saved state. The first two go
 * through updOf, which parses a literal and fills in a fixed bank code and country; hiupdWith
 * builds such a literal around a piece of JSON. The saved-state test is separate and uses
 * failure() to turn a FormatError into text that can be compared.
 */
#include "fints/src/v3/upd.h"

#include <gtest/gtest.h>

#include "core/src/base/errors.h"

namespace korvane::fints {
namespace {

Upd3 updOf(const std::string& text) {
  auto upd = Upd3::fromSegments(parseSegments(text), "12030000", "280");
  // ASSERT macros need a function returning void, so this only records the failure; callers must
  // pass text that contains a HIUPA.
  EXPECT_TRUE(upd.has_value());
  return *upd;
}

TEST(FintsUpd, AccountsByHiupdVersion) {
  // A HIUPD alone gives nothing: without HIUPA there is no parameter data.
  EXPECT_EQ(Upd3::fromSegments(parseSegments("HIUPD:3:6:4+1'"), "1", "280"), std::nullopt);
  // Four HIUPD segments give three entries, because the third has neither account number nor IBAN.
  // The user ID is trimmed, and the last field of HIUPA is inverted: 1 means the list of
  // transactions is not complete, 0 that it is.
  const Upd3 upd = updOf(
      "HIUPA:2:4:4+ kunde1 +7+1'"
      "HIUPD:3:4:4+12345::280:+kunde1+EUR+Max+Muster+Giro++HKKAZ:1+HKSAL:1+x:1'"
      "HIUPD:4:6:4+::280:12030000+DE02120300000000202051+kunde1+1+EUR+Erika++Tagesgeld++HKCAZ:1'"
      "HIUPD:5:6:4+++kunde1'"
      "HIUPD:6:5:4+999:280:12345678+kunde1+10+EUR+++++HKSPA:1'");
  EXPECT_EQ(upd.userId(), "kunde1");
  EXPECT_EQ(upd.updVersion(), 7);
  EXPECT_FALSE(upd.transactionsComplete());
  ASSERT_EQ(upd.entries().size(), 3u);
  const Account& v4 = upd.entries()[0].account;
  EXPECT_EQ(v4.accountNumber, "12345");
  // The segment leaves the bank code empty, so the default passed by updOf appears here.
  EXPECT_EQ(v4.bankCode, "12030000");
  EXPECT_EQ(v4.countryCode, "280");
  EXPECT_EQ(v4.typeCode, std::nullopt);
  EXPECT_EQ(v4.currency, "EUR");
  EXPECT_EQ(v4.ownerName, "Max Muster");
  EXPECT_EQ(v4.productName, "Giro");
  // The segment also lists "x", which is not taken over.
  EXPECT_EQ(v4.allowedTransactions, (std::vector<std::string>{"HKKAZ", "HKSAL"}));
  const Account& v6 = upd.entries()[1].account;
  EXPECT_EQ(v6.accountNumber, std::nullopt);
  EXPECT_EQ(v6.iban, "DE02120300000000202051");
  EXPECT_EQ(v6.typeCode, 1);
  EXPECT_EQ(v6.ownerName, "Erika");
  const Account& v5 = upd.entries()[2].account;
  EXPECT_EQ(v5.accountNumber, "999");
  // The account came as 999:280:12345678, the short form without a sub-account, so 280 is the
  // country.
  EXPECT_EQ(v5.subAccount, std::nullopt);
  EXPECT_EQ(v5.bankCode, "12345678");
  EXPECT_EQ(v5.typeCode, 10);
  EXPECT_EQ(v5.allowedTransactions, std::vector<std::string>{"HKSPA"});
  EXPECT_EQ(upd.allowedTransactions(), (std::set<std::string>{"HKCAZ", "HKKAZ", "HKSAL", "HKSPA"}));

  const Upd3 complete = updOf("HIUPA:2:4:4+kunde1+1+0'HIUPD:3:4:4+1+k+EUR'");
  EXPECT_TRUE(complete.transactionsComplete());
  EXPECT_TRUE(complete.accounts()[0].allowedTransactionsComplete);
}

// Puts the JSON behind the allowed transactions and escapes the characters that would end or split
// the element: a plus becomes ?+. Colons stay bare, so the reader has to cope with JSON that is
// split at them.
std::string hiupdWith(const std::string& json) {
  std::string escaped;
  for (char c : json) {
    if (c == '+' || c == '\'' || c == '?' || c == '@') escaped += '?';
    escaped += c;
  }
  return "HIUPA:2:4:4+k+1+1'HIUPD:3:6:4+1::280:12030000+DE1+k+1+EUR+A++P++HKKAZ:1+" + escaped + "'";
}

TEST(FintsUpd, AccountExtensions) {
  // The second value is the expected BIC; none means the whole extension is refused. One
  // unreadable part is enough for that: {"a": [1]} under Inventory costs the BIC "X" beside it. A
  // number passes as text (42 becomes "42"), but true does not.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {R"({"bic": "GENODEF1XXX"})", "GENODEF1XXX"},
      {R"({"BIC": "A", "Bic": "B"})", "B"},
      {R"({"BIC": 42})", "42"},
      {R"({"BIC": "X", "AcctBal": {"CurValBal": {"Val": "1,00", "DebCrd": "C", "Date": "20260101"}}})",
       std::nullopt},
      {R"({"BIC": true})", std::nullopt},
      {R"({"BIC": "X", "AcctBal": {"Cur": "EUR", "CurValBal": {"Val": "12,50", "DebCrd": "D",
          "Date": "20260101", "Time": "120000"}, "AvailFunds": "100.00"}, "BalComplete": "J"})",
       "X"},
      {R"({"BIC": "X", "AcctBal": {"Cur": "EUR", "CurValBal": {"Val": "1", "Date": "20260101"}}})",
       std::nullopt},
      {R"({"BIC": "X", "AcctStatNext": {"Date": "2026-01-01"}})", std::nullopt},
      {R"({"BIC": "X", "Inventory": {"a": [1]}})", std::nullopt},
      {R"([1])", std::nullopt},
      {R"({"BIC": "X")", std::nullopt},
  };
  for (const auto& [json, bic] : cases) {
    const Upd3 upd = updOf(hiupdWith(json));
    // The account itself survives a refused extension; only the BIC and data status are missing.
    ASSERT_EQ(upd.entries().size(), 1u);
    const auto& entry = upd.entries()[0];
    EXPECT_EQ(entry.extension.has_value(), bic.has_value()) << json;
    EXPECT_EQ(entry.account.bic, bic) << json;
    EXPECT_EQ(entry.account.dataStatus.has_value(), bic.has_value()) << json;
  }
}

// Only FormatError is caught, so any other exception fails the test instead of passing for a
// message.
std::string failure(const std::function<void()>& f) {
  try {
    f();
  } catch (const FormatError& e) {
    return e.what();
  }
  return "passed";
}

TEST(FintsUpd, SavedStateReaders) {
  const Json map = Json::parse(
      R"({"bpd": 1, "s": "x", "n": null, "l": ["a", 1], "i": 3.0, "f": 3.5, "z": -0.0, "t": 0,
          "far": 9000000000000000000})");
  EXPECT_EQ(readSaved(map, "s", SavedKind::text), Json("x"));
  EXPECT_EQ(readSaved(map, "n", SavedKind::text), std::nullopt);
  EXPECT_EQ(readSaved(map, "gone", SavedKind::flag), std::nullopt);
  EXPECT_EQ(failure([&] { readSaved(map, "bpd", SavedKind::text); }),
            "Saved state: \"bpd\" is not a text");
  // A missing key is accepted by default, as above; false as the last argument makes the value
  // required.
  EXPECT_EQ(failure([&] { readSaved(map, "gone", SavedKind::object, false); }),
            "Saved state: \"gone\" is not a JSON object");
  // One item of the wrong kind, here the number 1 after "a", refuses the whole list.
  EXPECT_EQ(failure([&] { readSavedList(map, "l", SavedKind::text); }),
            "Saved state: \"l\" is not a list of text");
  EXPECT_EQ(failure([&] { readSavedList(map, "s", SavedKind::text); }),
            "Saved state: \"s\" is not a list");
  // A whole number written as 3.0 counts as an integer, 3.5 does not.
  EXPECT_EQ(readSavedInt(map, "i"), 3);
  EXPECT_EQ(readSavedInt(map, "z"), 0);
  EXPECT_EQ(failure([&] { readSavedInt(map, "f"); }), "Saved state: \"f\" is not an integer");
  EXPECT_EQ(readSavedTime(map, "t")->toIso(), "1970-01-01T00:00:00.000Z");
  // 9000000000000000000 still fits a signed 64-bit integer, so it is the time range that refuses
  // it.
  EXPECT_EQ(failure([&] { readSavedTime(map, "far"); }), "Saved state: \"far\" is not a time");
}

}  // namespace
}  // namespace korvane::fints
