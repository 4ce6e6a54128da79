/*
 * Drives the fixed-asset route `/api/v1/anlagen` by POST and GET and checks the answers as JSON.
 * One test creates assets and follows their yearly figures into the list; the other sends bodies
 * the route must refuse and compares the firm before and after. Roles are switched last in a test,
 * because every later call runs under the new role.
 */
#include <gtest/gtest.h>

#include "api/tests/api_fixture.h"

namespace korvane::testing {
namespace {

using ApiRoutesAssets = ApiFixture;

TEST_F(ApiRoutesAssets, CreateAndListWithTheYearsFigures) {
  // `art` is left out and the useful life is sent as text. 3600 over 36 months is 100 a month, so
  // a January purchase takes twelve months, 1200, in 2025 and leaves 2400.
  Json laptop = callJson("POST", "/api/v1/anlagen",
                         Json{{"kosten", "3600"},
                              {"bezeichnung", "Laptop"},
                              {"datum", "2025-01-15"},
                              {"ausgabe", "ausgabe-1"},
                              {"nutzungsdauerMonate", "36"}},
                         201);
  EXPECT_EQ(laptop["nummer"], "1000");
  EXPECT_EQ(laptop["art"], "linear");
  EXPECT_EQ(laptop["afaJahr"], 2025);
  EXPECT_EQ(laptop["afa"], "1200");
  EXPECT_EQ(laptop["restbuchwert"], "2400");
  EXPECT_EQ(laptop["ausgabe"], "ausgabe-1");
  EXPECT_FALSE(laptop.contains("abgang"));
  // Comparing the keys as a vector fixes their order as well as their names.
  std::vector<std::string> keys;
  for (const auto& [k, v] : laptop.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "nummer", "bezeichnung", "datum", "kosten", "art",
                                            "nutzungsdauerMonate", "afaJahr", "afa", "restbuchwert",
                                            "ausgabe"}));

  // Without `art` the cost decides: 800 is still "gwg", 800.01 is "linear". A number given by the
  // caller uses up none of the series, so 1002 follows 1001 although "A-7" lies between them. The
  // text "sechzig" does not fail the request; the asset gets 36 months.
  struct Made {
    Json body;
    std::string art;
    int months;
    std::string number;
  } made[] = {
      {Json{{"kosten", 650}}, "gwg", 36, "1001"},
      {Json{{"kosten", "800"}, {"nummer", "A-7"}}, "gwg", 36, "A-7"},
      {Json{{"kosten", "800.01"}, {"nutzungsdauerMonate", 60}}, "linear", 60, "1002"},
      {Json{{"kosten", "900"}, {"art", "Sammelposten"}, {"nutzungsdauerMonate", 60.0}}, "pool", 36,
       "1003"},
      {Json{{"kosten", "900"}, {"art", "keine"}, {"nutzungsdauerMonate", "sechzig"}}, "none", 36,
       "1004"},
  };
  for (auto& m : made) {
    m.body["bezeichnung"] = "Gerät";
    m.body["datum"] = "2025-03-01";
    Json a = callJson("POST", "/api/v1/anlagen", m.body, 201);
    EXPECT_EQ(a["art"], m.art) << m.body.dump();
    EXPECT_EQ(a["nutzungsdauerMonate"], m.months) << m.body.dump();
    EXPECT_EQ(a["nummer"], m.number) << m.body.dump();
  }
  reopen();
  Json list = callJson("GET", "/api/v1/anlagen?jahr=2026", nullptr, 200);
  // The laptop and the five assets of the table.
  ASSERT_EQ(list.size(), 6u);
  // Points into `list`, which must stay unchanged while the pointer is in use.
  const Json* found = nullptr;
  for (const Json& a : list)
    if (a["bezeichnung"] == "Laptop") found = &a;
  ASSERT_TRUE(found);
  EXPECT_EQ((*found)["afaJahr"], 2026);
  // The second full year takes another 1200: 3600 - 2400 leaves 1200.
  EXPECT_EQ((*found)["afa"], "1200");
  EXPECT_EQ((*found)["restbuchwert"], "1200");
  EXPECT_EQ(callJson("GET", "/api/v1/anlagen", nullptr, 200)[0]["afaJahr"], Date::today().year);
  EXPECT_EQ(callJson("GET", "/api/v1/anlagen?jahr=abc", nullptr, 200)[0]["afaJahr"],
            Date::today().year);
}

TEST_F(ApiRoutesAssets, RefusalsStoreNothing) {
  // This asset takes the expense "a-1", which the 409 case below depends on.
  Json first = callJson("POST", "/api/v1/anlagen",
                        Json{{"kosten", "100"},
                             {"bezeichnung", "Bohrer"},
                             {"datum", "2025-02-01"},
                             {"ausgabe", "a-1"}},
                        201);
  // Several bodies lack more than one field, so the expected text also fixes the order of the
  // checks. The body with the unreadable cost has neither name nor date, yet the answer speaks of
  // the number.
  struct Refused {
    Json body;
    int status;
    std::string text;
  } cases[] = {
      {Json{{"bezeichnung", "x"}, {"datum", "2025-01-01"}}, 400, "kosten (netto) fehlt"},
      {Json{{"kosten", "1.234,5"}}, 400, "Zahl nicht lesbar: „1.234,5“ (erwartet z. B. 1234.56)"},
      {Json{{"kosten", "5"}, {"art", "Degressiv"}}, 400,
       "art unbekannt: degressiv (linear, gwg, sammelposten, keine)"},
      // The expense is tested before the name.
      {Json{{"kosten", "5"}, {"ausgabe", "a-1"}}, 409,
       "Zu dieser Ausgabe gibt es schon eine Anlage"},
      {Json{{"kosten", "5"}, {"datum", "2025-01-01"}}, 400, "bezeichnung fehlt"},
      {Json{{"kosten", "5"}, {"bezeichnung", "x"}}, 400, "datum (Anschaffung) fehlt"},
      {Json{{"kosten", "5"}, {"bezeichnung", "x"}, {"datum", "01.02.2025"}}, 400,
       "Datum nicht lesbar: „01.02.2025“ (erwartet JJJJ-MM-TT)"},
  };
  for (const auto& c : cases) {
    EXPECT_FIRM_UNCHANGED(*this, {
      Json r = callJson("POST", "/api/v1/anlagen", c.body, c.status);
      EXPECT_EQ(r["fehler"], c.text) << c.body.dump();
      if (c.status == 409) {
        // The conflict answer carries the id of the asset that already holds the expense.
        EXPECT_EQ(r["id"], first["id"]);
      }
    });
  }
  signInAs(Role::taxAdvisor);
  // One asset, the drill: none of the refused bodies was stored.
  EXPECT_EQ(callJson("GET", "/api/v1/anlagen", nullptr, 200).size(), 1u);
  EXPECT_FIRM_UNCHANGED(*this, {
    Json r = callJson("POST", "/api/v1/anlagen",
                      Json{{"kosten", "5"}, {"bezeichnung", "x"}, {"datum", "2025-01-01"}}, 409);
    EXPECT_TRUE(r["fehler"].get<std::string>().starts_with("Keine Berechtigung: ")) << r.dump();
  });
  signInAs(Role::staff);
  // Staff are refused even for reading, with 403; the tax adviser above can read and gets 409 on
  // the write.
  EXPECT_EQ(callJson("GET", "/api/v1/anlagen", nullptr, 403)["fehler"],
            "Keine Berechtigung für Finanzen.");
}

}  // namespace
}  // namespace korvane::testing
