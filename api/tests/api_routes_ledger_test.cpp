/*
 * Checks the general ledger reports over HTTP: the VAT return, the trial balance and the account
 * sheet. The tests add manual bookings through the booking route and then follow the same amounts
 * through the reports, for different periods and with or without bookings that are not yet fixed.
 * The reports return amounts as text with two decimals, so the comparisons are on exact strings.
 * The last test makes sure that a role without the finance right gets none of them.
 */
#include <gtest/gtest.h>

#include "api/tests/api_fixture.h"

namespace korvane::testing {
namespace {

class ApiRoutesLedger : public ApiFixture {
 protected:
  // Office supplies paid from the bank, 119 gross with 19 % input VAT.
  void bookOffice(const char* date) {
    // The gross amount is split by the rate: 119 at 19 % puts 100 on account 4930 and 19 on input
    // VAT, with 119 on the other side at 1200.
    callJson("POST", "/api/v1/buchungen",
             Json{{"datum", date},
                  {"soll", "4930"},
                  {"haben", "1200"},
                  {"betrag", "119"},
                  {"steuersatz", 19},
                  {"text", "Papier"}},
             200);
  }
  // The pointer leads into the given array, so the answer it came from must outlive it. A null
  // result means the account has no row, which one test below expects.
  static const Json* row(const Json& rows, const std::string& account) {
    for (const Json& r : rows)
      if (r["konto"] == account) return &r;
    return nullptr;
  }
};

constexpr const char* kYear = "von=2025-01-01&bis=2025-12-31";

// The return is worked out twice, from the ledger and from the records, and "differenz" is ledger
// minus records. It is 0.00 as long as both hold the same business events.
TEST_F(ApiRoutesLedger, VatReturnFromLedgerAndRecords) {
  // The finalised invoice alone: ledger and records agree.
  Json first =
      callJson("GET", std::string("/api/v1/hauptbuch/umsatzsteuer?") + kYear, nullptr, 200);
  EXPECT_EQ(first["von"], "2025-01-01");
  EXPECT_EQ(first["bis"], "2025-12-31");
  EXPECT_EQ(first["hinweis"], "Kennzahlen nach Vordruck 2026, vor Übermittlung prüfen");
  EXPECT_EQ(first["kz83"], "80.75") << first.dump(1);
  EXPECT_EQ(first["ausVorgaengen"], "80.75");
  EXPECT_EQ(first["differenz"], "0.00");
  std::vector<std::string> keys;
  for (const auto& [k, v] : first.items()) keys.push_back(k);
  // Compared in order, so the layout of the answer is fixed as well as its fields.
  EXPECT_EQ(keys, (std::vector<std::string>{"von", "bis", "hinweis", "kennzahlen", "kz66", "kz84",
                                            "kz85", "kz67", "kz83", "ausVorgaengen", "differenz",
                                            "ohneKennzahl"}));
  // A manual booking lies in the ledger only, and is not fixed yet.
  bookOffice("2025-05-02");
  Json withManual =
      callJson("GET", std::string("/api/v1/hauptbuch/umsatzsteuer?") + kYear, nullptr, 200);
  // The input VAT of the manual booking lowers the amount due: 80.75 - 19.00 = 61.75. The records
  // do not know the booking and stay at 80.75, which gives the difference of -19.00.
  EXPECT_EQ(withManual["kz83"], "61.75");
  EXPECT_EQ(withManual["ausVorgaengen"], "80.75");
  EXPECT_EQ(withManual["differenz"], "-19.00");
  Json fixedOnly = callJson(
      "GET", std::string("/api/v1/hauptbuch/umsatzsteuer?nurFest=true&") + kYear, nullptr, 200);
  // "nurFest" leaves out bookings that are not fixed yet, so the ledger figure changes again while
  // the figure from the records does not depend on it.
  EXPECT_NE(fixedOnly["kz83"], withManual["kz83"]);
  EXPECT_EQ(fixedOnly["ausVorgaengen"], "80.75");
}

// Two equal bookings on neighbouring days make it visible whether a period, a running balance or a
// limit takes in one or both of them: 100.00 or 200.00.
TEST_F(ApiRoutesLedger, TrialBalanceAndAccountSheet) {
  bookOffice("2025-05-02");
  bookOffice("2025-05-03");
  Json year = callJson("GET", std::string("/api/v1/hauptbuch/saldenliste?") + kYear, nullptr, 200);
  const Json* office = row(year["konten"], "4930");
  ASSERT_TRUE(office) << year.dump(1);
  // The account name is copied from the answer itself, so its wording is not tested here.
  // "vorschau" is true because the bookings are not fixed yet.
  EXPECT_EQ(office->dump(), (Json{{"konto", "4930"},
                                  {"bezeichnung", (*office)["bezeichnung"]},
                                  {"art", "expense"},
                                  {"eb", "0.00"},
                                  {"sollZeitraum", "200.00"},
                                  {"habenZeitraum", "0.00"},
                                  {"sollKumuliert", "200.00"},
                                  {"habenKumuliert", "0.00"},
                                  {"saldo", "200.00"},
                                  {"vorschau", true}})
                                .dump());
  // From June on: May's postings count only in the cumulative columns.
  Json june =
      callJson("GET", "/api/v1/hauptbuch/saldenliste?von=2025-06-01&bis=2025-12-31", nullptr, 200);
  // The pointer now leads into another answer. The account still has a row although nothing was
  // posted in the period, because its cumulative total is not zero.
  office = row(june["konten"], "4930");
  ASSERT_TRUE(office);
  EXPECT_EQ((*office)["sollZeitraum"], "0.00");
  EXPECT_EQ((*office)["sollKumuliert"], "200.00");
  // Before the bookings: the account does not appear.
  Json april =
      callJson("GET", "/api/v1/hauptbuch/saldenliste?von=2025-01-01&bis=2025-04-30", nullptr, 200);
  EXPECT_FALSE(row(april["konten"], "4930"));

  // The limit shortens only the list of postings. Totals and closing balance still count both
  // bookings.
  Json sheet = callJson("GET", std::string("/api/v1/hauptbuch/kontoblatt/4930?limit=1&") + kYear,
                        nullptr, 200);
  EXPECT_EQ(sheet["konto"], "4930");
  EXPECT_EQ(sheet["anfang"], "0.00");
  EXPECT_EQ(sheet["soll"], "200.00");  // the totals cover the whole period
  EXPECT_EQ(sheet["haben"], "0.00");
  EXPECT_EQ(sheet["ende"], "200.00");
  ASSERT_EQ(sheet["buchungen"].size(), 1u);
  const Json& p = sheet["buchungen"][0];
  EXPECT_EQ(p["datum"], "2025-05-02");
  EXPECT_EQ(p["gegenkonto"], "1200");
  EXPECT_EQ(p["text"], "Papier");
  EXPECT_EQ(p["soll"], "100.00");
  EXPECT_EQ(p["saldo"], "100.00");
  // Starting on 3 May moves the booking of the 2nd into the opening balance: 100.00 before the
  // period, 200.00 after the first posting shown.
  Json june1 = callJson("GET", "/api/v1/hauptbuch/kontoblatt/4930?von=2025-05-03&bis=2025-12-31",
                        nullptr, 200);
  EXPECT_EQ(june1["anfang"], "100.00");
  EXPECT_EQ(june1["buchungen"][0]["saldo"], "200.00");

  // A short account number is padded with zeros to four digits. A number without an account is no
  // error either: it answers 200 with a substitute name and an empty sheet.
  EXPECT_EQ(callJson("GET", "/api/v1/hauptbuch/kontoblatt/480", nullptr, 200)["konto"], "0480");
  Json unknown = callJson("GET", "/api/v1/hauptbuch/kontoblatt/12345", nullptr, 200);
  EXPECT_EQ(unknown["bezeichnung"], "(Konto 12345)");
  EXPECT_EQ(unknown["anfang"], "0.00");
  EXPECT_EQ(unknown["buchungen"], Json::array());
}

// The role is refused on each report with the same text, including the sheet that has the account
// in its path.
TEST_F(ApiRoutesLedger, NeedTheFinanceRight) {
  signInAs(Role::staff);
  for (const char* target : {"/api/v1/hauptbuch/umsatzsteuer", "/api/v1/hauptbuch/saldenliste",
                             "/api/v1/hauptbuch/kontoblatt/4930"})
    EXPECT_EQ(callJson("GET", target, nullptr, 403)["fehler"], "Keine Berechtigung für Finanzen.")
        << target;
}

}  // namespace
}  // namespace korvane::testing
