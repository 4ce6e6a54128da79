/*
 * Checks the bookkeeping routes: the evaluation of a period, the chart of accounts with its
 * import, the opening balances and the comparison with a consultant's list. Lists go in as base64
 * text inside JSON, and the results are read from the answer or from `store_`. The expected
 * amounts rest on the fixture's one invoice of 2025-03-10: 425.00 net, 80.75 VAT, 505.75 gross.
 * Role changes stand at the end of a test or before its last checks, since they hold for every
 * call that follows.
 */
#include <gtest/gtest.h>

#include "api/tests/api_fixture.h"
#include "core/src/base/base64.h"

namespace korvane::testing {
namespace {

using ApiRoutesEvaluation = ApiFixture;
class ApiRoutesChart : public ApiFixture {
 protected:
  // Past the repository's checks, as a sync may bring it.
  void putContact(const ContactRecord& c) {
    // Writes the record directly, so two contacts can share one account number. Both tests that
    // use it call `reopen()` before they read the contacts through the API.
    textStore("contacts").record(c.id).put(mervask::DatabaseClient(*db_), c.toJson());
  }
};
using ApiRoutesOpening = ApiFixture;

TEST_F(ApiRoutesEvaluation, RowsAccountsAndVatOfThePeriod) {
  // "bis" with a time of day still holds the whole last day: the invoice of
  // 2025-03-10 counts.
  Json r =
      callJson("GET", "/api/v1/auswertung?von=2025-03-10&bis=2025-03-10T00:00:00", nullptr, 200);
  // The order of the keys is part of what is compared.
  std::vector<std::string> keys;
  for (const auto& [k, v] : r.items()) keys.push_back(k);
  EXPECT_EQ(keys,
            (std::vector<std::string>{"von", "bis", "hinweis", "bwa", "guv", "konten", "ustva"}));
  EXPECT_EQ(r["von"], "2025-03-10");
  EXPECT_EQ(r["bis"], "2025-03-10");
  ASSERT_FALSE(r["bwa"].empty());
  EXPECT_EQ(r["bwa"][0]["betrag"], "425.00");
  // "summe" is present on sum rows only and is then true. The flag makes sure that at least one
  // such row exists, as the loop alone would also pass without any.
  bool sum = false;
  for (const Json& row : r["bwa"]) {
    if (row.contains("summe")) {
      EXPECT_EQ(row["summe"], true);
    }
    sum = sum || row.contains("summe");
  }
  EXPECT_TRUE(sum);
  EXPECT_EQ(r["guv"][0]["position"], "1. Umsatzerlöse");
  EXPECT_EQ(r["guv"].back()["position"], "17. Jahresüberschuss/-fehlbetrag (vorläufig)");
  ASSERT_EQ(r["konten"].size(), 1u);
  EXPECT_EQ(r["konten"][0]["betrag"], "425.00");
  EXPECT_EQ(r["konten"][0]["gruppe"], "Umsatzerlöse");
  // 19 % of 425.00. The day holds no input tax, so the amount payable is the same.
  EXPECT_EQ(r["ustva"]["umsatzsteuer"], "80.75");
  EXPECT_EQ(r["ustva"]["zahllast"], "80.75");
  EXPECT_EQ(r["ustva"]["kennzahlen"]["81"], "425.00");
  // The day before holds nothing.
  Json before = callJson("GET", "/api/v1/auswertung?von=2025-03-01&bis=2025-03-09", nullptr, 200);
  EXPECT_TRUE(before["konten"].empty());
  // An empty period still answers with an amount, not with a missing field.
  EXPECT_EQ(before["ustva"]["zahllast"], "0.00");
  // Without a period: the current calendar year.
  Json year = callJson("GET", "/api/v1/auswertung", nullptr, 200);
  const std::string y = std::to_string(Date::today().year);
  EXPECT_EQ(year["von"], y + "-01-01");
  EXPECT_EQ(year["bis"], y + "-12-31");
  EXPECT_EQ(callJson("GET", "/api/v1/auswertung?von=01.01.2025", nullptr, 400)["fehler"],
            "Datum nicht lesbar: „01.01.2025“ (erwartet JJJJ-MM-TT)");
  signInAs(Role::staff);
  EXPECT_EQ(callJson("GET", "/api/v1/auswertung", nullptr, 403)["fehler"],
            "Keine Berechtigung für Finanzen.");
}

TEST_F(ApiRoutesChart, ListsFiltersAndDoubledPersonalAccounts) {
  for (const char* name : {"Meier", "Müller"}) {
    ContactRecord c;
    c.name = name;
    c.debtorAccount = "10500";
    putContact(c);
  }
  reopen();
  Json all = callJson("GET", "/api/v1/konten", nullptr, 200);
  EXPECT_EQ(all["kontenrahmen"], "SKR03");
  EXPECT_GT(all["konten"].size(), 50u);
  // Two contacts on 10500 are reported under that number, with both names in order.
  EXPECT_EQ(all["doppelt"].dump(), (Json{{"10500", {"Meier", "Müller"}}}).dump());
  // The query takes German plurals, while the accounts in the answer carry "debtor" and
  // "creditor".
  Json debtors = callJson("GET", "/api/v1/konten?art=debitoren", nullptr, 200)["konten"];
  ASSERT_FALSE(debtors.empty());
  for (const Json& a : debtors) EXPECT_EQ(a["art"], "debtor") << a;
  // The answer is kept in a variable because indexing a temporary yields a reference into it, and
  // before C++23 a range-for would not keep that temporary alive.
  const Json ledgerOnly = callJson("GET", "/api/v1/konten?art=sachkonten", nullptr, 200);
  for (const Json& a : ledgerOnly["konten"])
    EXPECT_TRUE(a["art"] != "debtor" && a["art"] != "creditor") << a;
  // Compared exactly: a capital D keeps all.
  EXPECT_EQ(callJson("GET", "/api/v1/konten?art=Debitoren", nullptr, 200)["konten"].size(),
            all["konten"].size());
  // Number and word are searched together, with %20 as the space, and exactly one account may
  // remain.
  Json bank = callJson("GET", "/api/v1/konten?suche=1200%20BANK", nullptr, 200)["konten"];
  ASSERT_EQ(bank.size(), 1u);
  EXPECT_EQ(bank[0]["nummer"], "1200");
  EXPECT_EQ(callJson("GET", "/api/v1/konten?limit=2", nullptr, 200)["konten"].size(), 2u);
}

TEST_F(ApiRoutesChart, ImportAndPersonalAccounts) {
  Json read = callJson(
      "POST", "/api/v1/konten/import",
      Json{{"base64",
            base64Encode(std::string("Konto;Bezeichnung\n4711;Baustrom\n1200;Hausbank\n"))}},
      200);
  EXPECT_EQ(read["gelesen"], 2);
  // Account 1200 belongs to the listed chart already, yet the import counts it as new and not as
  // changed.
  EXPECT_EQ(read["neu"], 2);
  EXPECT_EQ(read["geaendert"], 0);
  EXPECT_TRUE(read["format"].is_string());
  // Read from the store, so the import is proved by its effect and not just by its counts.
  EXPECT_EQ(store_->accountChart().resolve("4711").name, "Baustrom");
  // A list that yields no account is answered with 422 and zero counts and leaves the firm as it
  // was.
  EXPECT_FIRM_UNCHANGED(*this, {
    Json none = callJson("POST", "/api/v1/konten/import",
                         Json{{"base64", base64Encode(std::string("10000;Kunde\n"))}}, 422);
    EXPECT_EQ(none["gelesen"], 0);
    EXPECT_EQ(none["neu"], 0);
  });
  expectRefusals(*this,
                 {{"/api/v1/konten/import", nullptr, 400, "base64 fehlt"},
                  {"/api/v1/konten/import", Json{{"base64", "%%"}}, 400, "Ungültiges Base64"}});

  ContactRecord plain;
  plain.name = "Ohne Konto";
  // With both roles the contact needs a creditor account too; it gets 70000.
  plain.role = ContactRole::both;
  putContact(plain);
  reopen();
  EXPECT_EQ(callJson("POST", "/api/v1/konten/personenkonten", nullptr, 200)["vergeben"], 1);
  EXPECT_EQ(store_->contact(plain.id)->creditorAccount, "70000");
  // A second run finds nobody left to number, and an unknown field in the body does no harm.
  EXPECT_EQ(callJson("POST", "/api/v1/konten/personenkonten", Json{{"egal", 1}}, 200)["vergeben"],
            0);

  // On the chart's writes a missing right shows as 409 with a text prefix, not as the 403 of the
  // evaluation.
  signInAs(Role::staff);
  EXPECT_FIRM_UNCHANGED(*this, {
    const std::string csv = base64Encode(std::string("Konto;Bezeichnung\n4712;Lager\n"));
    Json r = callJson("POST", "/api/v1/konten/import", Json{{"base64", csv}}, 409);
    EXPECT_TRUE(r["fehler"].get<std::string>().starts_with("Keine Berechtigung: ")) << r;
  });
  signInAs(Role::taxAdvisor);
  EXPECT_FIRM_UNCHANGED(*this, {
    Json r = callJson("POST", "/api/v1/konten/personenkonten", nullptr, 409);
    EXPECT_TRUE(r["fehler"].get<std::string>().starts_with("Keine Berechtigung: ")) << r;
  });
}

// "S" is debit and "H" is credit. The first three rows balance: 1,000 + 500 against 1,500. The
// revenue row of 99 is there to be read but not booked.
constexpr const char* kBalances =
    "Konto;Bezeichnung;Saldo\n1200;Bank;1.000,00 S\n10001;Meier;500,00 S\n"
    "0800;Kapital;1.500,00 H\n8400;Erlöse;99 H\n";

TEST_F(ApiRoutesOpening, OpeningBookingsAllOrNone) {
  const Json list{{"base64", base64Encode(std::string(kBalances))}, {"datum", "2025-01-01"}};
  // A locked day books none of them.
  Json locked = list;
  // The lock includes its last day, so a booking dated 31.12.2024 is refused.
  locked["datum"] = "2024-12-31";
  EXPECT_FIRM_UNCHANGED(*this, {
    Json r = callJson("POST", "/api/v1/hauptbuch/eroeffnung", locked, 409);
    EXPECT_TRUE(r["fehler"].get<std::string>().starts_with("Der Zeitraum bis 31.12.2024")) << r;
  });
  // A header without rows is a readable request with nothing in it: 422, not 400.
  EXPECT_FIRM_UNCHANGED(*this, {
    Json header = callJson(
        "POST", "/api/v1/hauptbuch/eroeffnung",
        Json{{"base64", base64Encode(std::string("Konto;Saldo\n"))}, {"datum", "2025-01-01"}}, 422);
    EXPECT_EQ(header["gelesen"], 0);
    EXPECT_EQ(header["gebucht"], 0);
  });
  Json done = callJson("POST", "/api/v1/hauptbuch/eroeffnung", list, 200);
  EXPECT_EQ(done["gelesen"], 4);
  // Four rows read, three booked: 8400 is left out. The booked ones cancel out, so nothing remains
  // on the carry-forward accounts.
  EXPECT_EQ(done["gebucht"], 3);
  EXPECT_EQ(done["restVortragskonten"], "0.00");
  EXPECT_TRUE(done["spalten"].is_string());
  // Sending the same list again is refused, as the day now has opening bookings; a repeat cannot
  // double the balances.
  expectRefusals(
      *this, {{"/api/v1/hauptbuch/eroeffnung", list, 409,
               "Für den 01.01.2025 gibt es schon Eröffnungsbuchungen. Erst diese löschen oder "
               "stornieren."},
              {"/api/v1/hauptbuch/eroeffnung", Json{{"datum", "2025-01-01"}}, 400, "base64 fehlt"},
              {"/api/v1/hauptbuch/eroeffnung", Json{{"base64", "eA=="}}, 400, "datum fehlt"},
              {"/api/v1/hauptbuch/eroeffnung", Json{{"base64", "eA=="}, {"datum", "1.1.2025"}}, 400,
               "Datum nicht lesbar: „1.1.2025“ (erwartet JJJJ-MM-TT)"}});
  EXPECT_FIRM_UNCHANGED(*this,
                        { callJson("POST", "/api/v1/hauptbuch/eroeffnung", Json::array(), 400); });
}

TEST_F(ApiRoutesOpening, ComparisonWithTheConsultantsBalances) {
  // Our ledger: the invoice's 505.75 on the customer and its revenue.
  const std::string kYear = "2025";
  // Takes the body by value and adds the whole year as the period, so callers pass only the list
  // and its options.
  auto compare = [&](Json body, int status = 200) {
    body["von"] = kYear + "-01-01";
    body["bis"] = kYear + "-12-31";
    return callJson("POST", "/api/v1/hauptbuch/abgleich", body, status);
  };
  const std::string list =
      "Konto;Bezeichnung;Saldo\n8400;Erlöse;425,01 H\n10000;Schmidt;505,75 S\n";
  // `personenSumme` is left out, and customers are then compared as one sum, "Debitoren". Account
  // 10000 with 505,75 S equals our 505.75, so no difference may appear for it.
  Json summed = compare(Json{{"base64", base64Encode(list)}});
  EXPECT_EQ(summed["von"], "2025-01-01");
  EXPECT_EQ(summed["gelesen"], 2);
  for (const Json& d : summed["abweichungen"]) {
    // 0.01 is within the tolerance; the output VAT only we hold.
    EXPECT_NE(d["konto"], "8400") << d;
    EXPECT_NE(d["konto"], "Debitoren") << d;
  }
  // One cent further off than the list above, which takes 8400 past the tolerance.
  const std::string off = "Konto;Bezeichnung;Saldo\n8400;Erlöse;425,02 H\n";
  // Without this flag the loop would also pass if 8400 were not reported at all.
  bool revenue = false;
  const Json single = compare(Json{{"base64", base64Encode(off)}, {"personenSumme", false}});
  for (const Json& d : single["abweichungen"])
    if (d["konto"] == "8400") {
      revenue = true;
      EXPECT_EQ(d["korvane"], "-425.00");
      EXPECT_EQ(d["kanzlei"], "-425.02");
      // Credit balances are negative and the difference is ours minus theirs: -425.00 - (-425.02)
      // = 0.02.
      EXPECT_EQ(d["differenz"], "0.02");
    }
  EXPECT_TRUE(revenue);
  Json none = compare(Json{{"base64", base64Encode(std::string("Datum;Text\n1;2\n"))}}, 422);
  EXPECT_EQ(none["fehler"], "Keine Salden gelesen");
  // The 422 still tells which rows were passed over.
  EXPECT_FALSE(none["uebersprungen"].empty());
  // Reading only: the tax adviser may compare, not book.
  signInAs(Role::taxAdvisor);
  compare(Json{{"base64", base64Encode(list)}});
  // Unlike the chart's writes, this route answers a missing right with 403.
  expectRefusals(
      *this, {{"/api/v1/hauptbuch/eroeffnung",
               Json{{"base64", base64Encode(std::string(kBalances))}, {"datum", "2025-01-01"}}, 403,
               "Keine Berechtigung für Finanzen."}});
}

}  // namespace
}  // namespace korvane::testing
