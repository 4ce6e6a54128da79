/*
 * Runs the routes for staff, finance, finalizing, bookings, projects, journal and accounts against
 * the test firm that ApiFixture sets up. The aliases all name that one fixture and merely give
 * each area its own suite name in the test report. A test typically enters data through a route or
 * straight into the store, reads it back as JSON, then tries requests that must be refused. Each
 * test gets a fresh fixture, but within a test the steps build on each other and a role stays
 * signed in until the next signInAs, so restricted roles come last. The firm's books are locked up
 * to 31.12.2024, which is why accepted bookings are dated 2025.
 */
#include <gtest/gtest.h>

#include "api/tests/api_fixture.h"
#include "core/tests/support/measure_project.h"

namespace korvane::testing {
namespace {

using ApiRoutesStaff = ApiFixture;
using ApiRoutesFinance = ApiFixture;
using ApiRoutesFinalize = ApiFixture;
using ApiRoutesBookings = ApiFixture;
using ApiRoutesProjects = ApiFixture;
using ApiRoutesJournal = ApiFixture;
using ApiRoutesAccounts = ApiFixture;

TEST_F(ApiRoutesStaff, CreateListAndRecord) {
  // The name is trimmed, the kind of employment is matched regardless of case, and numbers may
  // come as text or as JSON numbers.
  Json made = callJson("POST", "/api/v1/mitarbeiter",
                       Json{{"name", " Eva Maurer "},
                            {"art", "TEILZEIT"},
                            {"eintritt", "2023-01-01"},
                            {"wochenstunden", "20"},
                            {"stundensatz", 38}},
                       201);
  const std::string id = made["id"];
  const Employee* e = store_->employee(id);
  // Stops the test before the null pointer would be dereferenced below.
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->name, "Eva Maurer");
  EXPECT_EQ(e->type, EmploymentType::partTime);
  // The request named neither working days nor leave, so these are the defaults: days 1 to 5 and
  // 30 days.
  EXPECT_EQ(e->workDays, (std::vector<std::int64_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(e->vacationDays, 30);
  callJson("POST", "/api/v1/mitarbeiter", Json{{"name", "Max"}, {"art", "PARTTIME"}}, 201);
  // An unknown kind is not refused but falls back to full time. PARTTIME is the English spelling,
  // and the route does not know it.
  EXPECT_EQ(store_->employees[1].type, EmploymentType::fullTime);

  // The employee can be addressed by name as well as by identifier. The path is percent-decoded
  // and compared without regard to case.
  Json slip =
      callJson("POST", "/api/v1/mitarbeiter/eva%20maurer/lohn",
               Json{{"jahr", 2023}, {"monat", 3}, {"brutto", "2000"}, {"netto", "1400"}}, 201);
  EXPECT_EQ(slip["monat"], "03/2023");
  // With ersetzen a second slip for the same month overwrites the first, keeps its identifier and
  // answers 200 where a new one answers 201. Without it the request is a 409, as the refusals test
  // shows.
  Json again =
      callJson("POST", "/api/v1/mitarbeiter/" + id + "/lohn",
               Json{{"jahr", 2023}, {"monat", 3}, {"brutto", "2100"}, {"ersetzen", true}}, 200);
  EXPECT_EQ(again["id"], slip["id"]);

  // 7:30 to 16.00 is 8.5 hours, less 30 minutes of break gives 8. An hour of one digit and a dot
  // as separator are both accepted.
  Json day = callJson(
      "POST", "/api/v1/mitarbeiter/" + id + "/zeit",
      Json{{"datum", "2023-03-06"}, {"beginn", "7:30"}, {"ende", "16.00"}, {"pauseMinuten", 30}},
      201);
  EXPECT_EQ(day["stunden"], "8");
  // An end before the beginning means the next day: 2 hours up to midnight and 6 after it give 8.
  Json night = callJson("POST", "/api/v1/mitarbeiter/" + id + "/zeit",
                        Json{{"datum", "2023-03-07"}, {"beginn", "22:00"}, {"ende", "06:00"}}, 201);
  EXPECT_EQ(night["stunden"], "8");

  Json list = callJson("GET", "/api/v1/mitarbeiter?jahr=2023", nullptr, 200);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["art"], "partTime");
  EXPECT_EQ(list[0]["eintritt"], "2023-01-01");
  EXPECT_EQ(list[0]["stundensatz"], "38");
  // One entry is left for the month. It shows the replacement's 2100, and auszahlung is null and
  // not the 1400 sent with the first slip.
  EXPECT_EQ(
      list[0]["lohnabrechnungen"].dump(),
      (Json::array({{{"monat", "03/2023"}, {"brutto", "2100"}, {"auszahlung", nullptr}}})).dump());
  // The year filters the slips and not the employees: the person is still listed, with an empty
  // list.
  EXPECT_TRUE(callJson("GET", "/api/v1/mitarbeiter?jahr=2024", nullptr, 200)[0]["lohnabrechnungen"]
                  .empty());

  // A month of one digit is accepted and comes back with two.
  Json report = callJson("GET", "/api/v1/mitarbeiter/lohnmeldung?monat=2023-3", nullptr, 200);
  EXPECT_EQ(report["monat"], "2023-03");
  ASSERT_FALSE(report["zeilen"].empty());
  EXPECT_EQ(report["zeilen"][0]["Name"], "Eva Maurer");
  EXPECT_TRUE(report["zeilen"][0].contains("Saldo Monat (h)"));
  EXPECT_TRUE(report["mail"].is_string());
  // Month 13 is not refused here but rolls over into January of the next year, whereas the payslip
  // route answers 400 to it.
  EXPECT_EQ(callJson("GET", "/api/v1/mitarbeiter/lohnmeldung?monat=2023-13", nullptr, 200)["monat"],
            "2024-01");
}

TEST_F(ApiRoutesStaff, RefusalsStoreNothing) {
  Json made = callJson("POST", "/api/v1/mitarbeiter", Json{{"name", "Eva"}}, 201);
  const std::string id = made["id"];
  // Puts a slip for 01/2024 in place, so that the duplicate below has something to collide with.
  callJson("POST", "/api/v1/mitarbeiter/" + id + "/lohn",
           Json{{"jahr", 2024}, {"monat", 1}, {"brutto", "1"}}, 201);
  // Names are unique regardless of case, so EVA collides with Eva. The unknown employee is
  // reported although the body is empty too, so the lookup comes before the check of the fields. A
  // time entry needs either beginn and ende or stunden.
  expectRefusals(
      *this,
      {
          {"/api/v1/mitarbeiter", Json{{"name", "EVA"}}, 409, "Mitarbeiter gibt es schon"},
          {"/api/v1/mitarbeiter", Json{{"art", "x"}}, 400, "name fehlt"},
          {"/api/v1/mitarbeiter/nix/lohn", Json::object(), 404, "Mitarbeiter nicht gefunden"},
          {"/api/v1/mitarbeiter/" + id + "/lohn", Json{{"monat", 1}}, 400, "jahr fehlt"},
          {"/api/v1/mitarbeiter/" + id + "/lohn",
           Json{{"jahr", 2024}, {"monat", 13}, {"brutto", "1"}}, 400, "monat muss 1 bis 12 sein"},
          {"/api/v1/mitarbeiter/" + id + "/lohn", Json{{"jahr", 2024}, {"monat", 2}}, 400,
           "brutto fehlt"},
          {"/api/v1/mitarbeiter/" + id + "/lohn",
           Json{{"jahr", 2024}, {"monat", 1}, {"brutto", "2"}}, 409,
           "Lohnabrechnung 01/2024 ist schon erfasst"},
          {"/api/v1/mitarbeiter/" + id + "/zeit", Json{{"beginn", "7:00"}}, 400, "datum fehlt"},
          {"/api/v1/mitarbeiter/" + id + "/zeit",
           Json{{"datum", "2024-01-02"}, {"beginn", "25:00"}}, 400, "beginn als HH:MM"},
          {"/api/v1/mitarbeiter/" + id + "/zeit", Json{{"datum", "2024-01-02"}}, 400,
           "beginn/ende oder stunden angeben"},
      });
  // Wrong JSON types are unexpected failures.
  EXPECT_FIRM_UNCHANGED(*this, {
    callJson("POST", "/api/v1/mitarbeiter/" + id + "/lohn",
             Json{{"jahr", "2024"}, {"monat", 1}, {"brutto", "1"}}, 400);
    callJson("POST", "/api/v1/mitarbeiter", Json{{"name", "Neu"}, {"arbeitstage", "Mo-Fr"}}, 400);
  });

  // Staff may not even read personnel data, and the payroll report is closed in the same way as
  // the list.
  signInAs(Role::staff);
  expectRefusals(
      *this, {{"/api/v1/mitarbeiter", nullptr, 403, "Keine Berechtigung für Personaldaten.", "GET"},
              {"/api/v1/mitarbeiter/lohnmeldung", nullptr, 403,
               "Keine Berechtigung für Personaldaten.", "GET"}});
  signInAs(Role::taxAdvisor);
  EXPECT_FIRM_UNCHANGED(*this, {
    Json r = callJson("POST", "/api/v1/mitarbeiter/" + id + "/zeit",
                      Json{{"datum", "2024-01-02"}, {"stunden", "3"}}, 409);
    EXPECT_TRUE(r["fehler"].get<std::string>().starts_with("Keine Berechtigung: ")) << r.dump();
  });
}

TEST_F(ApiRoutesFinance, ExpensesAndBankTransactions) {
  Expense e;
  e.id = "ausgabe-1";
  e.date = LocalDateTime(Date{2025, 4, 2});
  e.supplierName = "Müller GmbH";
  e.documentNumber = "R-77";
  ExpenseLine line;
  // 100 net plus 19 percent gives the 119 expected as brutto below.
  line.net = Decimal::parse("100");
  line.taxRate = Decimal::parse("19");
  e.lines.push_back(line);
  store_->saveExpense(e);
  BankTransaction t;
  t.id = "umsatz-1";
  t.date = LocalDateTime(Date{2025, 4, 3});
  // Money going out is negative. The amount, the name and the purpose all fit the expense above.
  t.amount = Decimal::parse("-119");
  t.counterparty = "Müller GmbH";
  t.purpose = "R-77";
  store_->saveBank(t);

  // The encoded text is "mül", which finds "Müller GmbH": part of the name is enough and case does
  // not matter. The parameter offen works without a value.
  Json list = callJson("GET", "/api/v1/ausgaben?lieferant=m%C3%BCl&offen", nullptr, 200);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["brutto"], "119");
  EXPECT_EQ(list[0]["konten"].size(), 1u);
  EXPECT_EQ(callJson("GET", "/api/v1/ausgaben?belegnummer=R-78", nullptr, 200).size(), 0u);
  Json one = callJson("GET", "/api/v1/ausgaben/ausgabe-1", nullptr, 200);
  EXPECT_EQ(one["daten"]["id"], "ausgabe-1");
  // Never taken for an expense of that id; no receipt is stored yet.
  EXPECT_EQ(callJson("GET", "/api/v1/ausgaben/pruefsummen", nullptr, 200), Json::array());
  Json bank = callJson("GET", "/api/v1/bank?offen", nullptr, 200);
  ASSERT_EQ(bank.size(), 1u);
  EXPECT_EQ(bank[0]["betrag"], "-119");
  // The transaction fits the expense but stays unassigned, since saving it does not trigger a
  // match.
  EXPECT_FALSE(bank[0]["zugeordnet"]);
  EXPECT_EQ(callJson("GET", "/api/v1/bank/verbindungen", nullptr, 200), Json::array());

  signInAs(Role::staff);
  std::vector<Refusal> reads;
  // All four reading routes share one refusal, so the list is built in a loop and passed on as a
  // whole.
  for (const char* target : {"/api/v1/ausgaben", "/api/v1/ausgaben/ausgabe-1", "/api/v1/bank",
                             "/api/v1/bank/verbindungen"})
    reads.push_back({target, nullptr, 403, "Keine Berechtigung für Finanzen.", "GET"});
  expectRefusals(*this, reads);
}

TEST_F(ApiRoutesFinalize, OnlyWhenAllowedAndComplete) {
  // The setting comes first: an unknown document gets 403 while finalizing is off and 404 only
  // once it is allowed.
  expectRefusals(*this, {{"/api/v1/belege/nix/abschliessen", nullptr, 403,
                          "Abschließen über die Schnittstelle ist in den Einstellungen nicht "
                          "erlaubt."}});
  store_->ui.apiAllowFinalize = true;
  store_->saveUi();
  EXPECT_EQ(callJson("POST", "/api/v1/belege/nix/abschliessen", nullptr, 404)["fehler"],
            "Beleg nicht gefunden");
  // A document with just a type and a recipient's name can be created, but lacks what finalizing
  // requires.
  Json empty = callJson("POST", "/api/v1/belege",
                        Json{{"typ", "rechnung"}, {"empfaenger", {{"name", "A"}}}}, 201);
  // The refusal is 422 with a list of what is missing, and the document has to stay as it was.
  EXPECT_FIRM_UNCHANGED(*this, {
    Json r = callJson("POST", "/api/v1/belege/" + empty["id"].get<std::string>() + "/abschliessen",
                      nullptr, 422);
    EXPECT_EQ(r["fehler"], "Pflichtangaben fehlen");
    EXPECT_FALSE(r["details"].empty());
  });
  Json done = callJson("POST", "/api/v1/belege/doc-draft/abschliessen", nullptr, 200);
  EXPECT_TRUE(done["abgeschlossen"].get<bool>());
  // The answer already carries the document number as text.
  EXPECT_TRUE(done["nummer"].is_string());
  // Finalizing is not repeatable: the second request is a conflict and must not change anything.
  EXPECT_FIRM_UNCHANGED(*this, {
    Json r = callJson("POST", "/api/v1/belege/doc-draft/abschliessen", nullptr, 409);
    EXPECT_TRUE(r["fehler"].get<std::string>().starts_with("Dieser Beleg wurde inzwischen"))
        << r.dump();
  });
}

TEST_F(ApiRoutesBookings, EnterChangeReverseDelete) {
  // Accounts may be numbers or text, and the decimal comma in the amount comes back as a point.
  // The route answers 200 for a new booking too, since it serves both entering and changing.
  Json made = callJson("POST", "/api/v1/buchungen",
                       Json{{"datum", "2025-05-02"},
                            {"soll", 4930},
                            {"haben", "1200"},
                            {"betrag", "119,00"},
                            {"steuersatz", 19},
                            {"art", "Eröffnung"}},
                       200);
  EXPECT_EQ(made["soll"], "4930");
  EXPECT_EQ(made["betrag"], "119.00");
  EXPECT_EQ(made["steuersatz"], "19");
  // The art that was sent is not taken over: what is entered here counts as manual.
  EXPECT_EQ(made["art"], "manual");
  const std::string id = made["id"];
  // An id in the body makes this a change. Fields left out keep their values, as the tax rate and
  // the date show.
  Json changed =
      callJson("POST", "/api/v1/buchungen", Json{{"id", id}, {"text", "Korrektur"}}, 200);
  EXPECT_EQ(changed["text"], "Korrektur");
  EXPECT_EQ(changed["steuersatz"], "19");
  EXPECT_EQ(changed["datum"], "2025-05-02");
  // An explicit null clears the rate, which leaving the field out does not.
  EXPECT_EQ(callJson("POST", "/api/v1/buchungen", Json{{"id", id}, {"steuersatz", nullptr}},
                     200)["steuersatz"],
            nullptr);
  // Both ends of the range are inclusive: a range of one day finds the booking of that day, and
  // starting a day later finds none.
  EXPECT_EQ(
      callJson("GET", "/api/v1/buchungen?von=2025-05-02&bis=2025-05-02", nullptr, 200)["buchungen"]
          .size(),
      1u);
  EXPECT_TRUE(
      callJson("GET", "/api/v1/buchungen?von=2025-05-03", nullptr, 200)["buchungen"].empty());

  // 480 and 0480 are the same account once the number is padded to four digits, so the booking
  // would run against itself. The lock applies to the date of a reversal just as to that of a new
  // booking.
  expectRefusals(
      *this,
      {
          {"/api/v1/buchungen", Json{{"soll", "4930"}}, 400, "datum fehlt"},
          {"/api/v1/buchungen",
           Json{{"datum", "2025-05-02"}, {"soll", "480"}, {"haben", "0480"}, {"betrag", 1}}, 400,
           "Konto und Gegenkonto sind gleich."},
          {"/api/v1/buchungen",
           Json{{"datum", "2024-05-02"}, {"soll", "4930"}, {"haben", "1200"}, {"betrag", 1}}, 409,
           "Der Zeitraum bis 31.12.2024 ist festgeschrieben (GoBD). Eine Buchung mit Datum "
           "02.05.2024 "
           "ist "
           "nicht mehr möglich."},
          {"/api/v1/buchungen/nix/storno", Json::object(), 404, "Buchung nicht gefunden"},
          {"/api/v1/buchungen/" + id + "/storno", Json{{"datum", "2024-12-01"}}, 409,
           "Der Zeitraum bis 31.12.2024 ist festgeschrieben (GoBD). Eine Buchung mit Datum "
           "01.12.2024 "
           "ist "
           "nicht mehr möglich."},
      });
  // The reversal swaps the sides, so the 1200 from haben now stands in soll, and it points back to
  // the booking it cancels. No body is needed.
  Json reversal = callJson("POST", "/api/v1/buchungen/" + id + "/storno", nullptr, 200);
  EXPECT_EQ(reversal["stornoVon"], id);
  EXPECT_EQ(reversal["soll"], "1200");
  expectRefusals(*this, {{"/api/v1/buchungen/" + id + "/storno", nullptr, 409,
                          "Die Buchung ist schon storniert."},
                         {"/api/v1/buchungen/" + id + "/loeschen", nullptr, 409,
                          "Die Buchung ist storniert und lässt sich nicht löschen."}});
  // The reversal has to go first. As long as it exists, the booking it cancels cannot be deleted,
  // as the refusal above shows.
  callJson("POST", "/api/v1/buchungen/" + reversal["id"].get<std::string>() + "/loeschen", nullptr,
           200);
  EXPECT_EQ(callJson("POST", "/api/v1/buchungen/" + id + "/loeschen", nullptr, 200)["geloescht"],
            id);

  signInAs(Role::staff);
  // The body lacks accounts and amount, yet the answer is 403: the right is checked before the
  // fields.
  expectRefusals(*this,
                 {{"/api/v1/buchungen", nullptr, 403, "Keine Berechtigung für Finanzen.", "GET"},
                  {"/api/v1/buchungen", Json{{"datum", "2025-05-02"}}, 403,
                   "Keine Berechtigung für Finanzen."}});
  signInAs(Role::taxAdvisor);
  // This body is complete and dated after the lock, so nothing but the role stands in the way.
  expectRefusals(
      *this, {{"/api/v1/buchungen",
               Json{{"datum", "2025-05-02"}, {"soll", "4930"}, {"haben", "1200"}, {"betrag", 1}},
               403, "Keine Berechtigung für Finanzen."}});
}

TEST_F(ApiRoutesProjects, ProjectsAndSheets) {
  Project p = lvProject();
  p.id = "projekt-1";
  p.number = "P-7";
  p.contactId = "kontakt-1";
  MeasurementSheet draft = sheet("AB-001", SheetStatus::draft);
  draft.id = "blatt-1";
  draft.title = "Keller";
  draft.measuredBy = "Eva";
  draft.date = on("2025-03-01T08:00:00");
  MeasurementSheet empty = sheet("AB-002", SheetStatus::draft);
  empty.title = "Leer";
  empty.measuredBy = "Eva";
  p.sheets = {draft, empty};
  // 2 pieces of length 6 agree with the quantity of 12.
  MeasurementRecord wall = measured("01.0010", 12, "blatt-1");
  wall.count = 2;
  wall.length = 6;
  // Three cases: a line on the sheet, a line whose OZ is not in the LV, and a line without a
  // sheet, which counts as measured earlier.
  p.measurements = {wall, measured("09.9999", 3, "blatt-1"), measured("01.0010", 20)};
  store_->saveProject(p, "angelegt");
  // Has neither a contact nor a number, for the empty customer name further down.
  Project other;
  other.id = "projekt-2";
  other.name = "Halle";
  other.sheets = {sheet("AB-003", SheetStatus::draft)};
  store_->saveProject(other, "angelegt");

  // Every word has to match but not in the same field: "bauherr" is found in the customer, "KITA"
  // in the project name, both regardless of case.
  Json list = callJson("GET", "/api/v1/projekte?suche=bauherr%20KITA", nullptr, 200);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].dump(), (Json{{"id", "projekt-1"},
                                  {"nummer", "P-7"},
                                  {"name", "Kita Nord"},
                                  {"status", "aktiv"},
                                  {"kontakt", "kontakt-1"},
                                  {"kunde", "Bauherr Schmidt"},
                                  {"anzahlPositionen", 3},
                                  {"anzahlBlaetter", 2}})
                                .dump());
  // A limit of 0 means no entries and not an unlimited list.
  EXPECT_EQ(callJson("GET", "/api/v1/projekte?limit=0", nullptr, 200).size(), 0u);
  EXPECT_EQ(callJson("GET", "/api/v1/projekte", nullptr, 200)[1]["kunde"], "");

  Json one = callJson("GET", "/api/v1/projekte/P-7", nullptr, 200);
  EXPECT_EQ(one["positionen"][2]["eventual"], true);
  // A flag that is not set is left out of the answer, not sent as false.
  EXPECT_FALSE(one["positionen"][0].contains("nachtrag"));
  EXPECT_EQ(one["aufmassblaetter"][0]["status"], "draft");
  // The 12 on the known position make up the whole 120; the 3 on the unknown OZ have no price and
  // add nothing.
  EXPECT_EQ(one["aufmassblaetter"][0]["netto"], "120");
  EXPECT_EQ(callJson("GET", "/api/v1/projekte/nix", nullptr, 404)["fehler"],
            "Projekt nicht gefunden");
  EXPECT_EQ(callJson("GET", "/api/v1/projekte/projekt-1/aufmassblaetter", nullptr, 200).size(), 2u);

  Json detail = callJson("GET", "/api/v1/projekte/projekt-1/aufmassblaetter/AB-001", nullptr, 200);
  ASSERT_EQ(detail["positionen"].size(), 2u);
  const Json& first = detail["positionen"][0];
  EXPECT_EQ(first["mengeBlatt"], "12");
  EXPECT_EQ(first["bisherAufgemessen"], "20");
  // What remains of the LV quantity after this sheet and the earlier lines: 100 - 12 - 20 = 68.
  EXPECT_EQ(first["rest"], "68");
  EXPECT_EQ(first["betragBlatt"], "120");
  EXPECT_EQ(first["zeilen"][0]["stueck"], "2");
  EXPECT_FALSE(first["zeilen"][0].contains("hoehe"));
  // A line with an unknown OZ is still shown, with no short text and an LV quantity of 0, so its
  // rest is 0 - 3 = -3.
  const Json& unknown = detail["positionen"][1];
  EXPECT_EQ(unknown["kurztext"], "");
  EXPECT_EQ(unknown["lvMenge"], "0");
  EXPECT_EQ(unknown["rest"], "-3");
  Json emptyDetail =
      callJson("GET", "/api/v1/projekte/projekt-1/aufmassblaetter/AB-002", nullptr, 200);
  // The obstacle can be read here ahead of time, in the same words the release route uses to
  // refuse.
  EXPECT_EQ(emptyDetail["freigabeHindernisse"], Json::array({"Das Blatt hat keine Aufmaßzeilen."}));
  // AB-003 exists, but in the other project, so under this one it has to be unknown.
  EXPECT_EQ(
      callJson("GET", "/api/v1/projekte/projekt-1/aufmassblaetter/AB-003", nullptr, 404)["fehler"],
      "Aufmaßblatt nicht gefunden");
}

TEST_F(ApiRoutesJournal, AppendAndReadBatches) {
  // The lock of the test firm wrote its batch; nothing is left to append.
  EXPECT_EQ(callJson("POST", "/api/v1/journal/nachtragen", nullptr, 200).dump(),
            (Json{{"neu", false}}).dump());
  Json journal = callJson("GET", "/api/v1/journal", nullptr, 200);
  // Lock and journal reach the same day, which is why there was nothing to append.
  EXPECT_EQ(journal["festgeschriebenBis"], "2024-12-31");
  EXPECT_EQ(journal["journalBis"], "2024-12-31");
  EXPECT_TRUE(journal["geprueft"].get<bool>()) << journal.dump();
  ASSERT_EQ(journal["stapel"].size(), 1u);
  // The batch holds no bookings: it has no first number, and its sum is still written out as 0.00.
  EXPECT_EQ(journal["stapel"][0]["ersteNr"], nullptr);
  EXPECT_EQ(journal["stapel"][0]["summe"], "0.00");
  Json batch = callJson("GET", "/api/v1/journal/j-20241231", nullptr, 200);
  // Only the length of the checksum is fixed here, not its value.
  EXPECT_EQ(batch["pruefsumme"].get<std::string>().size(), 64u);
  EXPECT_EQ(batch["buchungen"], Json::array());
  EXPECT_EQ(callJson("GET", "/api/v1/journal/j-20231231", nullptr, 404)["fehler"],
            "Journalstapel nicht gefunden");
  // The tax adviser may read the journal but not append to it.
  signInAs(Role::taxAdvisor);
  EXPECT_EQ(callJson("GET", "/api/v1/journal", nullptr, 200)["stapel"].size(), 1u);
  expectRefusals(
      *this, {{"/api/v1/journal/nachtragen", nullptr, 403, "Keine Berechtigung für Finanzen."}});
}

TEST_F(ApiRoutesAccounts, OneAccountIsEnteredAndChanged) {
  // The number is trimmed and padded to four digits, so 480 is stored as 0480 and found under that
  // number below.
  Json made = callJson("POST", "/api/v1/konten",
                       Json{{"nummer", " 480 "}, {"bezeichnung", "Fuhrpark"}}, 200);
  EXPECT_EQ(made["nummer"], "0480");
  EXPECT_EQ(made["bezeichnung"], "Fuhrpark");
  EXPECT_EQ(made["herkunft"], "own");
  EXPECT_FALSE(made.contains("funktion"));
  // The field is left out for an active account and appears only once it has been set to false.
  EXPECT_FALSE(made.contains("aktiv"));
  const std::string kind = made["art"];
  // The same number again changes the account. The name stays because it was not sent, and an
  // unknown art is ignored without an error.
  Json taxed =
      callJson("POST", "/api/v1/konten",
               Json{{"nummer", "0480"}, {"steuerautomatik", "19"}, {"art", "quatsch"}}, 200);
  EXPECT_EQ(taxed["bezeichnung"], "Fuhrpark");
  EXPECT_EQ(taxed["steuerautomatik"], "19");
  EXPECT_EQ(taxed["art"], kind);
  EXPECT_EQ(callJson("POST", "/api/v1/konten", Json{{"nummer", "0480"}, {"aktiv", false}},
                     200)["steuerautomatik"],
            "19");
  // Null removes the tax setting, while the request before it left the field out and kept it. The
  // account stays inactive throughout.
  Json cleared = callJson("POST", "/api/v1/konten",
                          Json{{"nummer", "0480"}, {"steuerautomatik", nullptr}}, 200);
  EXPECT_FALSE(cleared.contains("steuerautomatik"));
  EXPECT_EQ(cleared["aktiv"], false);

  const std::string accounts = "/api/v1/konten";
  // A name is required for 4931 because that account is new; 0480 could be changed without one.
  expectRefusals(*this, {
                            {accounts, Json{{"bezeichnung", "x"}}, 400, "nummer fehlt"},
                            {accounts, Json{{"nummer", "12a"}, {"bezeichnung", "x"}}, 400,
                             "Kontonummer muss eine Zahl sein."},
                            {accounts, Json{{"nummer", "10001"}, {"bezeichnung", "x"}}, 400,
                             "Personenkonten (ab 10000) entstehen aus den Kontakten."},
                            {accounts, Json{{"nummer", "4931"}}, 400, "Bezeichnung fehlt."},
                        });
  // The text "ja" is not taken for true.
  EXPECT_FIRM_UNCHANGED(*this, {
    callJson("POST", "/api/v1/konten",
             Json{{"nummer", "4931"}, {"bezeichnung", "x"}, {"aktiv", "ja"}}, 400);
  });
  signInAs(Role::staff);
  // The full message is compared here: after the prefix it names the action and the role.
  expectRefusals(*this, {{accounts, Json{{"nummer", "4931"}, {"bezeichnung", "x"}}, 409,
                          "Keine Berechtigung: Firmeneinstellungen ändern (Rolle Mitarbeiter)."}});
}

TEST_F(ApiRoutesFinance, AutomaticAssignmentCountsOpenTransactions) {
  BankTransaction t;
  t.id = "umsatz-1";
  t.date = LocalDateTime(Date{2025, 3, 20});
  t.amount = Decimal::parse("505.75");
  t.counterparty = "Bauherr Schmidt";
  // Takes the number from the stored invoice, so that the purpose names an existing document.
  // value() throws if that invoice has no number.
  t.purpose = store_->doc(std::string("doc-final"))->number.value();
  store_->saveBank(t);
  Json r = callJson("POST", "/api/v1/bank/automatisch", nullptr, 200);
  EXPECT_EQ(r["offenVorher"], 1);
  // Whether the match succeeds is left open. What has to hold is that booked and still open add up
  // to the one transaction there was before.
  EXPECT_EQ(r["gebucht"].get<int>(), 1 - r["offen"].get<int>());
  signInAs(Role::taxAdvisor);
  expectRefusals(*this,
                 {{"/api/v1/bank/automatisch", nullptr, 403, "Keine Berechtigung für Finanzen."}});
}

}  // namespace
}  // namespace korvane::testing
