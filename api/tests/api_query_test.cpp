// How the routes read their query parameters: what a reader cannot read is
// the route's default, a parameter a route does not read is ignored, and
// only GET auswertung and the opening balance of the liquidity forecast
// refuse a value they cannot read.
#include <gtest/gtest.h>

#include <optional>

#include "api/tests/api_fixture.h"

namespace korvane::testing {
namespace {

class ApiQuery : public ApiFixture {
 protected:
  void SetUp() override {
    ApiFixture::SetUp();
    ContactRecord other;
    other.id = "kontakt-2";
    other.name = "Meier Dach";
    store_->saveContact(other);
    // One expense paid, one open that a transfer is already prepared for.
    for (const char* id : {"ausgabe-bezahlt", "ausgabe-offen"}) {
      Expense e;
      e.id = id;
      e.date = LocalDateTime(Date{2025, 4, 2});
      e.supplierName = "Müller GmbH";
      e.documentNumber = std::string("R-") + id;
      e.iban = "DE02120300000000202051";
      ExpenseLine line;
      line.net = Decimal::parse("100");
      e.lines.push_back(line);
      if (std::string(id) == "ausgabe-bezahlt") {
        Payment p;
        p.date = LocalDateTime(Date{2025, 4, 5});
        p.amount = e.gross();
        e.payments.push_back(p);
      } else {
        e.transferPreparedAt = LocalDateTime(Date{2025, 4, 6});
      }
      store_->saveExpense(e);
    }
    for (const bool ignored : {false, true}) {
      BankTransaction t;
      t.id = ignored ? "umsatz-ignoriert" : "umsatz-offen";
      t.date = LocalDateTime(Date{2025, 4, 3});
      t.amount = Decimal::parse("-50");
      t.counterparty = "Tankstelle";
      t.ignored = ignored;
      store_->saveBank(t);
    }
    callJson("POST", "/api/v1/mitarbeiter", Json{{"name", "Eva Maurer"}}, 201);
    callJson("POST", "/api/v1/mitarbeiter/Eva%20Maurer/lohn",
             Json{{"jahr", 2023}, {"monat", 3}, {"brutto", "2100"}}, 201);
    callJson("POST", "/api/v1/anlagen",
             Json{{"kosten", "3600"}, {"bezeichnung", "Laptop"}, {"datum", "2025-01-10"}}, 201);
    callJson("PUT", "/api/v1/controlling/plan/" + std::to_string(Date::today().year),
             Json{{"jahreswerte", {{"revenue", "120000"}}}}, 200);
  }
  Json get(const std::string& target) { return callJson("GET", "/api/v1/" + target, nullptr, 200); }
};

TEST_F(ApiQuery, EveryParameterIsReadAsItsRouteSays) {
  // The first answers as the second does; the third answers otherwise, so the
  // firm's records tell the two readings apart.
  const struct {
    std::string given;
    std::string readsAs;
    std::optional<std::string> unlike;
  } rows[] = {
      // limit: negative 0, unreadable the route's default.
      {"kontakte?limit=-3", "kontakte?limit=0", "kontakte"},
      {"kontakte?limit=abc", "kontakte", "kontakte?limit=1"},
      {"kontakte?limit=1e400", "kontakte", "kontakte?limit=1"},
      {"kontakte?limit=", "kontakte", "kontakte?limit=1"},
      {"kontakte?limit=99999999999999999999", "kontakte?limit=100000", "kontakte?limit=1"},
      {"belege?limit=%201", "belege?limit=1", "belege"},
      // von and bis of a period: unreadable gives 1 January of this year and
      // 31 December of the year of von.
      {"hauptbuch/saldenliste?von=abc", "hauptbuch/saldenliste",
       "hauptbuch/saldenliste?von=2025-01-01"},
      {"hauptbuch/saldenliste?von=2025-03-01&bis=2025-02-30",
       "hauptbuch/saldenliste?von=2025-03-01&bis=2025-12-31",
       "hauptbuch/saldenliste?von=2025-03-01&bis=2025-06-30"},
      {"hauptbuch/umsatzsteuer?von=2025-01-01&bis=2025-13-01",
       "hauptbuch/umsatzsteuer?von=2025-01-01",
       "hauptbuch/umsatzsteuer?von=2025-01-01&bis=2025-02-01"},
      {"hauptbuch/kontoblatt/1400?von=gestern", "hauptbuch/kontoblatt/1400",
       "hauptbuch/kontoblatt/1400?von=2025-01-01"},
      {"controlling/kennzahlen?von=2025-00-01", "controlling/kennzahlen",
       "controlling/kennzahlen?von=2025-01-01"},
      {"controlling/ergebnis?bis=morgen", "controlling/ergebnis",
       "controlling/ergebnis?bis=2040-12-31"},
      {"buchungen?von=gestern&bis=31.12.2025", "buchungen", std::nullopt},
      // Only the text "true" of nurFest leaves out what the journal has not fixed.
      {"hauptbuch/saldenliste?von=2025-01-01&nurFest=ja", "hauptbuch/saldenliste?von=2025-01-01",
       "hauptbuch/saldenliste?von=2025-01-01&nurFest=true"},
      {"hauptbuch/saldenliste?von=2025-01-01&nurFest=TRUE", "hauptbuch/saldenliste?von=2025-01-01",
       "hauptbuch/saldenliste?von=2025-01-01&nurFest=true"},
      {"hauptbuch/saldenliste?von=2025-01-01&nurFest", "hauptbuch/saldenliste?von=2025-01-01",
       "hauptbuch/saldenliste?von=2025-01-01&nurFest=true"},
      // typ: a word the type reader does not know filters nothing; status is
      // compared exactly.
      {"belege?typ=quatsch", "belege", "belege?typ=rechnung"},
      {"belege?status=bezahlt", "belege?limit=0", "belege"},
      {"belege?status=Open", "belege?limit=0", "belege?status=open"},
      // offen and alle: present with any value means on.
      {"ausgaben?offen=false", "ausgaben?offen", "ausgaben"},
      {"ausgaben?offen=0", "ausgaben?offen", "ausgaben"},
      {"bank?offen=false", "bank?offen", "bank"},
      {"bank?offen=vielleicht", "bank?offen", "bank"},
      {"zahlungen/vorschlaege?alle=false", "zahlungen/vorschlaege?alle", "zahlungen/vorschlaege"},
      // art: compared exactly, another word lists all accounts.
      {"konten?art=Debitoren", "konten", "konten?art=sachkonten"},
      // nach: only "kostenstelle" groups by cost centre.
      {"controlling/ergebnis?nach=kunde", "controlling/ergebnis?nach=projekt",
       "controlling/ergebnis?nach=kostenstelle"},
      // plan: only the text "false" leaves the plans out.
      {"controlling/liquiditaet?kontostand=0&plan=0", "controlling/liquiditaet?kontostand=0",
       "controlling/liquiditaet?kontostand=0&plan=false"},
      // jahr: not a year gives this year.
      {"mitarbeiter?jahr=zwanzig", "mitarbeiter", "mitarbeiter?jahr=2023"},
      {"anlagen?jahr=abc", "anlagen", "anlagen?jahr=2020"},
      // monat: the month is not range-tested; another form gives last month.
      {"mitarbeiter/lohnmeldung?monat=2023-13", "mitarbeiter/lohnmeldung?monat=2024-01",
       "mitarbeiter/lohnmeldung?monat=2023-12"},
      {"mitarbeiter/lohnmeldung?monat=2023-0", "mitarbeiter/lohnmeldung?monat=2022-12",
       "mitarbeiter/lohnmeldung?monat=2023-01"},
      {"mitarbeiter/lohnmeldung?monat=2024-3", "mitarbeiter/lohnmeldung?monat=2024-03",
       "mitarbeiter/lohnmeldung?monat=2024-04"},
      {"mitarbeiter/lohnmeldung?monat=M%C3%A4rz", "mitarbeiter/lohnmeldung",
       "mitarbeiter/lohnmeldung?monat=2023-01"},
      {"mitarbeiter/lohnmeldung?monat=03.2024", "mitarbeiter/lohnmeldung",
       "mitarbeiter/lohnmeldung?monat=2024-03"},
      // A parameter the route does not read is ignored.
      {"belege?von=abc&belegnr=7", "belege", "belege?limit=0"},
      {"status?limit=5", "status", std::nullopt},
      {"ausgaben/pruefsummen?x", "ausgaben/pruefsummen", std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.given);
    const Json given = get(row.given);
    EXPECT_EQ(given, get(row.readsAs)) << row.readsAs;
    if (row.unlike) {
      EXPECT_NE(given, get(*row.unlike)) << *row.unlike;
    }
  }
  const std::string y = std::to_string(Date::today().year);
  Json year = get("hauptbuch/saldenliste?von=abc");
  EXPECT_EQ(year["von"], y + "-01-01");
  EXPECT_EQ(year["bis"], y + "-12-31");
  EXPECT_EQ(get("mitarbeiter/lohnmeldung?monat=2023-0")["monat"], "2022-12");
  EXPECT_EQ(get("kontakte?limit=-3"), Json::array());
}

// Where the route itself refuses what it cannot read.
TEST_F(ApiQuery, EvaluationDatesAndTheOpeningBalanceAreRefusedWhenUnreadable) {
  expectRefusals(*this, {
                            {"/api/v1/auswertung?von=abc", nullptr, 400,
                             "Datum nicht lesbar: „abc“ (erwartet JJJJ-MM-TT)", "GET"},
                            {"/api/v1/auswertung?von=2025-01-01&bis=31.12.2025", nullptr, 400,
                             "Datum nicht lesbar: „31.12.2025“ (erwartet JJJJ-MM-TT)", "GET"},
                            {"/api/v1/controlling/liquiditaet?kontostand=1e9", nullptr, 400,
                             "Zahl nicht lesbar: „1e9“ (erwartet z. B. 1234.56)", "GET"},
                        });
  // A parameter the evaluation does not read is ignored there too.
  EXPECT_EQ(get("auswertung?limit=abc"), get("auswertung"));
}

// A query string on a write changes nothing about it.
TEST_F(ApiQuery, WritesWithAQueryStringAreCarriedOut) {
  Json made = callJson("POST", "/api/v1/kontakte?quelle=skript", Json{{"name", "Neu GmbH"}}, 201);
  ASSERT_TRUE(store_->contact(made["id"].get<std::string>()));
  callJson("PUT", "/api/v1/belege/doc-draft?x=1", Json{{"betreff", "Neuer Betreff"}}, 200);
  EXPECT_EQ(store_->doc(std::string("doc-draft"))->subject, "Neuer Betreff");
}

}  // namespace
}  // namespace korvane::testing
