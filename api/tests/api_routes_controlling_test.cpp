#include <gtest/gtest.h>

#include "api/tests/api_fixture.h"

namespace korvane::testing {
namespace {

class ApiRoutesControlling : public ApiFixture {
 protected:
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
  EXPECT_EQ(none["plan"], Json::object());
  // The invoice's revenue and the total.
  ASSERT_EQ(none["vergleich"].size(), 2u);
  EXPECT_EQ(none["vergleich"][0]["zeile"], "Umsatzerlöse");
  EXPECT_EQ(none["vergleich"][0]["ist"], "425.00");
  EXPECT_EQ(none["vergleich"][1]["zeile"], "Ergebnis");

  Json spread = putPlan("2025", Json{{"jahreswerte", {{"revenue", 1000}, {"rooms", "1200"}}},
                                     {"monate", {{"rooms", {500, nullptr}}}}});
  const Json& revenue = spread["plan"]["revenue"];
  ASSERT_EQ(revenue.size(), 12u);
  EXPECT_EQ(revenue[0], "83.33");
  EXPECT_EQ(revenue[11], "83.37");
  const Json& rooms = spread["plan"]["rooms"];
  EXPECT_EQ(rooms[0], "500");
  EXPECT_EQ(rooms[1], "0");
  EXPECT_EQ(rooms[2], "100");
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
  EXPECT_EQ(future["vergleich"][0]["planBisHeute"], "0.00");
  EXPECT_EQ(future["vergleich"][0]["hochrechnung"], "1200.00");
}

TEST_F(ApiRoutesControlling, RefusalsStoreNothing) {
  putPlan("2025", Json{{"jahreswerte", {{"revenue", "1200"}}}});
  const std::string groups =
      "revenue, otherIncome, material, personnel, rooms, insurance, vehicle, travel, repairs, "
      "depreciation, other, interest, incomeTax";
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
  EXPECT_FIRM_UNCHANGED(*this, {
    putPlan("2025", Json{{"monate", {{"rooms", "viel"}}}}, 500);
    putPlan("2025", Json{{"jahreswerte", Json::array()}}, 500);
  });
  // The tax adviser reads everything and changes nothing.
  signInAs(Role::taxAdvisor);
  for (const char* target : {"/api/v1/controlling/ergebnis", "/api/v1/controlling/plan/2025",
                             "/api/v1/controlling/liquiditaet"})
    callJson("GET", target, nullptr, 200);
  expectRefusals(*this, {{"/api/v1/controlling/plan/2025", Json{{"jahreswerte", Json::object()}},
                          403, "Keine Berechtigung für Finanzen.", "PUT"}});
  signInAs(Role::staff);
  expectRefusals(*this, {{"/api/v1/controlling/plan/nix", nullptr, 403,
                          "Keine Berechtigung für Finanzen.", "GET"}});
}

TEST_F(ApiRoutesControlling, LiquidityOfTwelveMonths) {
  Json given =
      callJson("GET", "/api/v1/controlling/liquiditaet?kontostand=1000&plan=false", nullptr, 200);
  EXPECT_EQ(given["start"], "1000.00");
  ASSERT_EQ(given["monate"].size(), 12u);
  const Date today = Date::today();
  EXPECT_EQ(given["monate"][0]["monat"], api::_ymd(today).substr(0, 7));
  for (const Json& m : given["monate"]) EXPECT_EQ(m["plan"], "0.00") << m;
  Json fromBooks = callJson("GET", "/api/v1/controlling/liquiditaet", nullptr, 200);
  EXPECT_EQ(fromBooks["start"], "0.00");
}

}  // namespace
}  // namespace korvane::testing
