/*
 * Covers the planning and year-end routes: results by project or cost centre, the yearly plan,
 * liquidity, key figures, and the closing with its proposals. The first fixture works on the
 * invoice the base fixture brings, 425.00 net in 2025. The second adds two assets whose
 * depreciation becomes the closing proposals, which are listed by GET and booked by number through
 * POST. Amounts are compared as text, so the number of decimals counts.
 */
#include <gtest/gtest.h>

#include "api/tests/api_fixture.h"

namespace korvane::testing {
namespace {

class ApiRoutesControlling : public ApiFixture {
 protected:
  // `status` is what the caller expects, so the same helper serves accepted and refused plans.
  Json putPlan(const std::string& year, const Json& body, int status = 200) {
    return callJson("PUT", "/api/v1/controlling/plan/" + year, body, status);
  }
};

TEST_F(ApiRoutesControlling, ResultsByProjectOrCostCentre) {
  Json byProject =
      callJson("GET", "/api/v1/controlling/ergebnis?von=2025-01-01&bis=2025-12-31&nach=projekt",
               nullptr, 200);
  EXPECT_EQ(byProject["von"], "2025-01-01");
  EXPECT_EQ(byProject["nach"], "projekt");
  ASSERT_EQ(byProject["zeilen"].size(), 1u);
  // The finalised invoice carries no cost field.
  EXPECT_EQ(byProject["zeilen"][0].dump(), (Json{{"schluessel", ""},
                                                 {"erloese", "425.00"},
                                                 {"material", "0.00"},
                                                 {"uebrigeKosten", "0.00"},
                                                 {"ergebnis", "425.00"}})
                                               .dump());
  EXPECT_EQ(callJson("GET", "/api/v1/controlling/ergebnis", nullptr, 200)["nach"], "projekt");
  EXPECT_EQ(callJson("GET", "/api/v1/controlling/ergebnis?nach=kostenstelle", nullptr, 200)["nach"],
            "kostenstelle");
}

TEST_F(ApiRoutesControlling, PlanIsSpreadSetAndComparedWithTheActuals) {
  Json none = callJson("GET", "/api/v1/controlling/plan/2025", nullptr, 200);
  EXPECT_EQ(none["jahr"], 2025);
  // A year without a plan answers with an empty object, not null, and the comparison still lists
  // the actuals.
  EXPECT_EQ(none["plan"], Json::object());
  // The invoice's revenue and the total.
  ASSERT_EQ(none["vergleich"].size(), 2u);
  EXPECT_EQ(none["vergleich"][0]["zeile"], "Umsatzerlöse");
  EXPECT_EQ(none["vergleich"][0]["ist"], "425.00");
  EXPECT_EQ(none["vergleich"][1]["zeile"], "Ergebnis");

  // Yearly values are spread first, then single months are laid over them. 1200 for "rooms" gives
  // 100 a month; the month list then sets January to 500 and, through null, February to 0, while
  // March keeps its 100.
  Json spread = putPlan("2025", Json{{"jahreswerte", {{"revenue", 1000}, {"rooms", "1200"}}},
                                     {"monate", {{"rooms", {500, nullptr}}}}});
  const Json& revenue = spread["plan"]["revenue"];
  ASSERT_EQ(revenue.size(), 12u);
  EXPECT_EQ(revenue[0], "83.33");
  // 1000 / 12 is rounded to 83.33. Eleven months make 916.63, and December takes the remaining
  // 83.37, so the year adds up to exactly 1000.
  EXPECT_EQ(revenue[11], "83.37");
  const Json& rooms = spread["plan"]["rooms"];
  EXPECT_EQ(rooms[0], "500");
  EXPECT_EQ(rooms[1], "0");
  EXPECT_EQ(rooms[2], "100");
  // Three values more than a year has months; those after the twelfth are dropped without an
  // error.
  Json fifteen = Json::array();
  for (int i = 1; i <= 15; ++i) fifteen.push_back(i);
  Json set = putPlan("2025", Json{{"monate", {{"personnel", fifteen}}}});
  EXPECT_EQ(set["plan"]["personnel"].size(), 12u);
  EXPECT_EQ(set["plan"]["personnel"][11], "12");
  EXPECT_EQ(set["plan"]["revenue"][0], "83.33");  // the stored plan went on
  reopen();
  Json read = callJson("GET", "/api/v1/controlling/plan/2025", nullptr, 200);
  EXPECT_EQ(read["plan"]["personnel"][0], "1");
  // A past year: the projection is what happened.
  for (const Json& row : read["vergleich"]) EXPECT_EQ(row["hochrechnung"], row["ist"]) << row;
  // A year still to come: the projection is the plan.
  putPlan("2099", Json{{"jahreswerte", {{"revenue", "1200"}}}});
  Json future = callJson("GET", "/api/v1/controlling/plan/2099", nullptr, 200);
  // No month of 2099 has begun, so the plan up to today is zero and the projection is the full
  // 1200.
  EXPECT_EQ(future["vergleich"][0]["planBisHeute"], "0.00");
  EXPECT_EQ(future["vergleich"][0]["hochrechnung"], "1200.00");
}

TEST_F(ApiRoutesControlling, RefusalsStoreNothing) {
  // Gives the year a stored plan, so a refused PUT would have something to change.
  putPlan("2025", Json{{"jahreswerte", {{"revenue", "1200"}}}});
  const std::string groups =
      "revenue, otherIncome, material, personnel, rooms, insurance, vehicle, travel, repairs, "
      "depreciation, other, interest, incomeTax";
  // The first body holds a valid value beside the unknown group, and the request is refused as a
  // whole. "2025x" is refused too and not read as 2025.
  expectRefusals(
      *this,
      {
          {"/api/v1/controlling/plan/2025", Json{{"jahreswerte", {{"revenue", 5}, {"Umsatz", 1}}}},
           400, "Gruppe Umsatz unbekannt (" + groups + ")", "PUT"},
          {"/api/v1/controlling/plan/2025", Json{{"monate", {{"rooms", {"1.234,56"}}}}}, 400,
           "Zahl nicht lesbar: „1.234,56“ (erwartet z. B. 1234.56)", "PUT"},
          {"/api/v1/controlling/plan/2025x", Json::object(), 400, "jahr ungültig", "PUT"},
          {"/api/v1/controlling/plan/zwanzig", nullptr, 400, "jahr ungültig", "GET"},
          {"/api/v1/controlling/liquiditaet?kontostand=1.234,56", nullptr, 400,
           "Zahl nicht lesbar: „1.234,56“ (erwartet z. B. 1234.56)", "GET"},
      });
  // Wrong JSON shapes: a text where a list of months belongs, and a list where the groups belong.
  // Only the status is fixed here.
  EXPECT_FIRM_UNCHANGED(*this, {
    putPlan("2025", Json{{"monate", {{"rooms", "viel"}}}}, 400);
    putPlan("2025", Json{{"jahreswerte", Json::array()}}, 400);
  });
  // The tax adviser reads everything and changes nothing.
  signInAs(Role::taxAdvisor);
  for (const char* target : {"/api/v1/controlling/ergebnis", "/api/v1/controlling/plan/2025",
                             "/api/v1/controlling/liquiditaet"})
    callJson("GET", target, nullptr, 200);
  expectRefusals(*this, {{"/api/v1/controlling/plan/2025", Json{{"jahreswerte", Json::object()}},
                          403, "Keine Berechtigung für Finanzen.", "PUT"}});
  signInAs(Role::staff);
  // "nix" is no year, yet the answer is 403: the right is checked before the path is read.
  expectRefusals(*this, {{"/api/v1/controlling/plan/nix", nullptr, 403,
                          "Keine Berechtigung für Finanzen.", "GET"}});
}

TEST_F(ApiRoutesControlling, LiquidityOfTwelveMonths) {
  Json given =
      callJson("GET", "/api/v1/controlling/liquiditaet?kontostand=1000&plan=false", nullptr, 200);
  EXPECT_EQ(given["start"], "1000.00");
  ASSERT_EQ(given["monate"].size(), 12u);
  const Date today = Date::today();
  // The forecast begins with the running month. The first seven characters of a date such as
  // 2025-03-10 are 2025-03.
  EXPECT_EQ(given["monate"][0]["monat"], api::_ymd(today).substr(0, 7));
  for (const Json& m : given["monate"]) EXPECT_EQ(m["plan"], "0.00") << m;
  Json fromBooks = callJson("GET", "/api/v1/controlling/liquiditaet", nullptr, 200);
  // Without `kontostand` the opening balance comes from the books, which give zero here.
  EXPECT_EQ(fromBooks["start"], "0.00");
}

TEST_F(ApiRoutesControlling, KeyFiguresRoundByUnit) {
  Json r =
      callJson("GET", "/api/v1/controlling/kennzahlen?von=2025-01-01&bis=2025-12-31", nullptr, 200);
  EXPECT_EQ(r["von"], "2025-01-01");
  ASSERT_EQ(r["kennzahlen"].size(), 9u);
  for (const Json& k : r["kennzahlen"]) {
    // A key figure may have no value; null then stands in place of the text and has no decimals to
    // count.
    if (k["wert"].is_null()) continue;
    const std::string value = k["wert"];
    // Counts the characters after the point: "12.50" has five, the point is at index 2, and 5 - 2
    // - 1 gives 2.
    const std::size_t decimals = value.size() - value.find('.') - 1;
    EXPECT_EQ(decimals, k["einheit"] == "€" ? 2u : 1u) << k;
  }
}

// Adds two assets that both depreciate in 2025, so the closing of that year has at least two
// proposals to choose from.
class ApiRoutesClosing : public ApiFixture {
 protected:
  void SetUp() override {
    ApiFixture::SetUp();
    FixedAsset excavator{.number = "1000",
                         .name = "Bagger",
                         .acquired = LocalDateTime(Date{2025, 3, 4}),
                         .cost = Decimal::parse("3600"),
                         .usefulLifeMonths = 36};
    store_->saveAsset(excavator);
    FixedAsset van{.number = "1001",
                   .name = "Transporter",
                   .acquired = LocalDateTime(Date{2025, 1, 2}),
                   .cost = Decimal::parse("1200"),
                   .usefulLifeMonths = 12};
    store_->saveAsset(van);
  }
  // Asks the route anew on each call, so the result reflects what has been booked since.
  Json proposals() {
    return callJson("GET", "/api/v1/abschluss/2025", nullptr, 200)["vorschlaege"];
  }
};

TEST_F(ApiRoutesClosing, StatementsAndProposals) {
  Json r = callJson("GET", "/api/v1/abschluss/2025", nullptr, 200);
  std::vector<std::string> keys;
  for (const auto& [k, v] : r.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"jahr", "stichtag", "hinweis", "vorschlaege", "aktiva",
                                            "passiva", "summeAktiva", "summePassiva", "differenz",
                                            "jahresergebnis", "ohnePosition", "guv"}));
  EXPECT_EQ(r["stichtag"], "2025-12-31");
  ASSERT_GE(r["vorschlaege"].size(), 2u);
  // The numbers start at 0 and are what the booking route takes in "nr".
  EXPECT_EQ(r["vorschlaege"][0]["nr"], 0);
  EXPECT_EQ(r["vorschlaege"][0]["text"], "AfA 1000 Bagger");
  // 3600 over 36 months is 100 a month. Bought in March, the excavator takes ten months of 2025,
  // March to December: 1000.00.
  EXPECT_EQ(r["vorschlaege"][0]["betrag"], "1000.00");
  EXPECT_FALSE(r["guv"].empty());
  EXPECT_EQ(r["guv"][0]["betrag"], "425.00");
  EXPECT_EQ(callJson("GET", "/api/v1/abschluss/20x4", nullptr, 400)["fehler"], "jahr ungültig");

  store_->company().fiscalYearStartMonth = 7;
  store_->saveCompany();
  // A fiscal year is named after the year it starts in: with July as first month, 2024 ends on 30
  // June 2025.
  EXPECT_EQ(callJson("GET", "/api/v1/abschluss/2024", nullptr, 200)["stichtag"], "2025-06-30");

  // Reading only: the statements without proposals.
  signInAs(Role::taxAdvisor);
  Json read = callJson("GET", "/api/v1/abschluss/2025", nullptr, 200);
  // The field stays in the answer as an empty list, so readers need not test for it.
  EXPECT_EQ(read["vorschlaege"], Json::array());
  EXPECT_FALSE(read["guv"].empty());
  expectRefusals(
      *this, {{"/api/v1/abschluss/2025/buchen", nullptr, 403, "Keine Berechtigung für Finanzen."}});
  signInAs(Role::staff);
  expectRefusals(
      *this, {{"/api/v1/abschluss/2025", nullptr, 403, "Keine Berechtigung für Finanzen.", "GET"}});
}

TEST_F(ApiRoutesClosing, BookChosenProposals) {
  const std::size_t count = proposals().size();
  ASSERT_GE(count, 2u);
  // An empty list chooses nothing, while a request without a body books everything, as the last
  // booking below shows. Numbers that match no proposal are passed over; a text in the list or a
  // bare number is refused with 400.
  EXPECT_FIRM_UNCHANGED(*this, {
    EXPECT_EQ(callJson("POST", "/api/v1/abschluss/2025/buchen", Json{{"nr", Json::array()}},
                       200)["gebucht"],
              0);
    EXPECT_EQ(callJson("POST", "/api/v1/abschluss/2025/buchen", Json{{"nr", {7, -3, 1e300}}},
                       200)["gebucht"],
              0);
    callJson("POST", "/api/v1/abschluss/2025/buchen", Json{{"nr", {"0"}}}, 400);
    callJson("POST", "/api/v1/abschluss/2025/buchen", Json{{"nr", 0}}, 400);
  });
  // Kept as text because the numbers may shift once a proposal is booked.
  const std::string second = proposals()[1]["text"];
  // Naming proposal 1 twice books it once, and 1.5 adds no further booking.
  EXPECT_EQ(
      callJson("POST", "/api/v1/abschluss/2025/buchen", Json{{"nr", {1, 1, 1.5}}}, 200)["gebucht"],
      1);
  Json left = proposals();
  EXPECT_EQ(left.size(), count - 1);
  for (const Json& p : left) EXPECT_NE(p["text"], second);
  // No body: all remaining proposals are booked.
  EXPECT_EQ(callJson("POST", "/api/v1/abschluss/2025/buchen", nullptr, 200)["gebucht"],
            static_cast<int>(count - 1));
  EXPECT_TRUE(proposals().empty());
}

TEST_F(ApiRoutesClosing, ALockedYearBooksNone) {
  store_->lockUntil(LocalDateTime(Date{2025, 12, 31}));
  // The lock does not hide the proposals. Without this check the unchanged firm below could simply
  // mean that there was nothing to book.
  ASSERT_FALSE(proposals().empty());
  EXPECT_FIRM_UNCHANGED(*this, {
    Json r = callJson("POST", "/api/v1/abschluss/2025/buchen", nullptr, 409);
    EXPECT_TRUE(r["fehler"].get<std::string>().starts_with("Der Zeitraum bis 31.12.2025")) << r;
  });
}

}  // namespace
}  // namespace korvane::testing
