// Values a client should not send: numbers beyond any range, members of the
// wrong JSON type, control characters and texts of a megabyte, folders that
// cannot take a backup. Each is a 4xx with a German text naming the member,
// and none changes the firm.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>

#include "api/tests/api_fixture.h"
#include "data/src/error_log.h"

namespace korvane::testing {
namespace {

using ApiBadValues = ApiFixture;

struct RawRefusal {
  std::string method;
  std::string target;
  std::string body;  // sent as it is
  std::string text;
};

TEST_F(ApiBadValues, NumbersOutOfRangeAreRefusedNamingTheMember) {
  const RawRefusal cases[] = {
      {"POST", "/api/v1/kontakte", "1e99999", "Zahl außerhalb des Wertebereichs: „1e99999“"},
      {"POST", "/api/v1/kontakte", R"({"name": "Neu", "ort": 1e999})",
       "ort: Zahl außerhalb des Wertebereichs: „1e999“"},
      {"PUT", "/api/v1/firma", R"({"lohnbueroEmail": -1e999})",
       "lohnbueroEmail: Zahl außerhalb des Wertebereichs: „-1e999“"},
      {"POST", "/api/v1/belege",
       R"({"empfaenger": {"name": "A"}, "positionen": [{"menge": 1}, {"preis": 2e400}]})",
       "positionen.preis: Zahl außerhalb des Wertebereichs: „2e400“"},
  };
  for (const RawRefusal& c : cases) {
    EXPECT_FIRM_UNCHANGED(*this, {
      const api::HttpResponse r = call(c.method, c.target, c.body);
      EXPECT_EQ(r.status, 400) << c.body;
      EXPECT_EQ(jsonOf(r.body)["fehler"], c.text) << c.body;
    });
  }
}

// What a route's readers raise, whatever kind of error it is, is the
// client's fault and answered as such, in German.
TEST_F(ApiBadValues, EveryReaderErrorIsA400InGerman) {
  expectRefusals(
      *this,
      {
          {"/api/v1/belege/uebernehmen",
           Json{{"daten", {{"id", "alt-inv-1"}, {"type", "rechnungX"}, {"number", "R-1"}}}}, 400,
           "daten: Unbekannter Wert „rechnungX“"},
          {"/api/v1/belege/uebernehmen", Json{{"daten", {{"id", "alt-inv-1"}, {"number", "R-1"}}}},
           400, "daten: Pflichtfeld \"type\" fehlt"},
          {"/api/v1/belege/uebernehmen", Json{{"daten", "alt-inv-1"}}, 400,
           "daten muss ein JSON-Objekt sein"},
          {"/api/v1/konten/import", Json::array({1}), 400, "JSON-Objekt erwartet"},
          {"/api/v1/sicherung", "x", 400, "JSON-Objekt erwartet", "PUT"},
          {"/api/v1/mitarbeiter", Json{{"name", "Eva"}, {"urlaubstage", "viele"}}, 400,
           "urlaubstage muss eine Zahl sein"},
      });
}

TEST_F(ApiBadValues, MembersOfAnotherTypeAreRefusedNamingTheType) {
  expectRefusals(
      *this, {
                 {"/api/v1/kontakte", Json{{"name", {"x"}}}, 400, "name muss ein Text sein"},
                 {"/api/v1/kontakte", Json{{"name", 5}}, 400, "name muss ein Text sein"},
                 {"/api/v1/kontakte", Json{{"name", "Neu"}, {"email", 12}}, 400,
                  "email muss ein Text sein"},
                 {"/api/v1/kontakte", Json{{"name", "Neu"}, {"plz", {{"a", 1}}}}, 400,
                  "plz muss ein Text oder eine ganze Zahl sein"},
                 {"/api/v1/belege", Json{{"empfaenger", {{"name", true}}}}, 400,
                  "empfaenger.name muss ein Text sein"},
                 {"/api/v1/belege",
                  Json{{"empfaenger", {{"name", "A"}}}, {"positionen", {{{"name", {"Fliesen"}}}}}},
                  400, "positionen.name muss ein Text sein"},
                 {"/api/v1/mitarbeiter", Json{{"name", "Eva"}, {"email", false}}, 400,
                  "email muss ein Text sein"},
                 {"/api/v1/ausgaben",
                  Json{{"lieferantName", {"Müller"}}, {"positionen", {{{"netto", "1"}}}}}, 400,
                  "lieferantName muss ein Text oder eine ganze Zahl sein"},
             });
  // Codes may come as numbers, as the routes always took them.
  Json made =
      callJson("POST", "/api/v1/kontakte", Json{{"name", "Zahlen GmbH"}, {"plz", 50667}}, 201);
  EXPECT_EQ(store_->contact(made["id"].get<std::string>())->postcode, "50667");
}

TEST_F(ApiBadValues, TextsHaveTheLengthOfTheirPurposeAndOneLineHoldsNoControls) {
  const std::string megabyte(1'000'000, 'a');
  expectRefusals(
      *this, {
                 {"/api/v1/kontakte", Json{{"name", std::string("A\0B", 3)}}, 400,
                  "name enthält ein Steuerzeichen (Zeilenumbruch, Tabulator, Schreibrichtung oder "
                  "Ähnliches)"},
                 {"/api/v1/kontakte", Json{{"name", "Bau\u202Egnilgol"}}, 400,
                  "name enthält ein Steuerzeichen (Zeilenumbruch, Tabulator, Schreibrichtung oder "
                  "Ähnliches)"},
                 {"/api/v1/kontakte", Json{{"name", "Neu"}, {"ort", "Köln\nBonn"}}, 400,
                  "ort enthält ein Steuerzeichen (Zeilenumbruch, Tabulator, Schreibrichtung oder "
                  "Ähnliches)"},
                 {"/api/v1/kontakte", Json{{"name", megabyte}}, 400,
                  "name ist zu lang (höchstens 1.000 Zeichen)"},
                 {"/api/v1/kontakte", Json{{"name", "Neu"}, {"notiz", std::string(100'001, 'x')}},
                  400, "notiz ist zu lang (höchstens 100.000 Zeichen)"},
                 {"/api/v1/kontakte", Json{{"name", "Neu"}, {"notiz", std::string("a\0b", 3)}}, 400,
                  "notiz enthält ein Steuerzeichen"},
             });
  // At the limits, and with the line breaks a note may have.
  Json made = callJson("POST", "/api/v1/kontakte",
                       Json{{"name", std::string(1000, 'y')},
                            {"notiz", "Zeile 1\r\nZeile 2\tmit Tab"},
                            {"ort", std::string(500, 'z') + "ö"}},
                       201);
  const ContactRecord* c = store_->contact(made["id"].get<std::string>());
  ASSERT_TRUE(c);
  EXPECT_EQ(c->name.size(), 1000u);
  EXPECT_EQ(c->notes, "Zeile 1\r\nZeile 2\tmit Tab");
}

// Amounts, quantities and prices within what their purpose allows, numbers
// where a text belongs, and JSON that breaks off: each request is a row of
// testout/api/bad-values.json, and a refused one changes nothing.
TEST_F(ApiBadValues, ValuesBeyondTheirBoundsNumbersAsTextsAndBrokenJson) {
  const auto takeOver = [](const std::string& line) {
    return R"({"daten": {"id": "altsys-inv-7", "type": "invoice", "status": "open",
      "number": "RE-7", "date": "2025-02-01", "buyerName": "Altkunde", "lines": [)" +
           line + "]}}";
  };
  const auto doc = [](const std::string& line) {
    return R"({"empfaenger": {"name": "A"}, "positionen": [)" + line + "]}";
  };
  const std::string nines(400, '9');
  struct Row {
    std::string target;
    std::string body;
    int status;
    std::string text;  // the answer's "fehler"; empty for a success
  } rows[] = {
      {"/api/v1/belege/uebernehmen", takeOver(R"({"name": "X", "quantity": 1e308, "price": "1"})"),
       400, "daten.lines.quantity ist zu groß (höchstens 1.000.000.000)"},
      {"/api/v1/belege/uebernehmen", takeOver(R"({"name": "X", "quantity": 1, "price": 2e40})"),
       400, "daten.lines.price ist zu groß (höchstens 100.000.000.000)"},
      {"/api/v1/belege", doc(R"({"menge": ")" + nines + R"(", "preis": "1"})"), 400,
       "positionen.menge ist zu groß (höchstens 1.000.000.000)"},
      {"/api/v1/belege",
       doc(R"({"menge": 1, "preis": "1234567890123456789012345678901234567890"})"), 400,
       "positionen.preis ist zu groß (höchstens 100.000.000.000)"},
      {"/api/v1/belege", doc(R"({"menge": 1, "preis": "1.23456"})"), 400,
       "positionen.preis hat mehr als 4 Nachkommastellen"},
      {"/api/v1/belege", doc(R"({"menge": "1000000000", "preis": "100.01"})"), 400,
       "positionen.menge × preis ist zu groß (höchstens 100.000.000.000)"},
      {"/api/v1/belege", doc(R"({"menge": "1000000000", "preis": "100"})"), 201, ""},
      {"/api/v1/ausgaben",
       R"({"lieferantName": "Müller", "positionen": [{"netto": "100000000000.01"}]})", 400,
       "positionen.netto ist zu groß (höchstens 100.000.000.000)"},
      {"/api/v1/kontakte", R"({"name": "Neu", "plz": 123456789012345678901234567890})", 400,
       "plz muss ein Text oder eine ganze Zahl sein"},
      {"/api/v1/kontakte", R"({"name": "Neu", "plz": 1e-99999})", 400,
       "plz muss ein Text oder eine ganze Zahl sein"},
      {"/api/v1/kontakte", R"({"name": "Neu", "plz": 50667})", 201, ""},
      {"/api/v1/kontakte", R"({"name")", 400,
       "JSON nicht lesbar: Zeile 1, Zeichen 8: unerwartetes Ende"},
      {"/api/v1/kontakte", "{\"name\": \"Müller\",\n \"ort\": tru}", 400,
       "JSON nicht lesbar: Zeile 2, Zeichen 12: unbekanntes Wort (erwartet true, false oder null)"},
      {"/api/v1/kontakte", R"({"name": "Ä" "ort"})", 400,
       "JSON nicht lesbar: Zeile 1, Zeichen 18: unerwartetes Zeichen"},
      {"/api/v1/belege/uebernehmen",
       takeOver(R"({"name": "X", "quantity": {"a":1}, "price": "1"})"), 400,
       R"(daten: „{"a":1}“ ist keine Zahl (erwartet z. B. 1234.56))"},
  };
  const std::string log = (dir_ / "fehler.log").string();
  ErrorLog::usePath(log);
  Json out = Json::array();
  for (const Row& row : rows) {
    const std::string before = memoryState();
    const api::HttpResponse r = call("POST", row.target, row.body);
    const bool stored = memoryState() != before;
    const std::string text = r.status < 300 ? "" : jsonOf(r.body)["fehler"].get<std::string>();
    EXPECT_EQ(r.status, row.status) << row.body << ": " << r.body;
    EXPECT_EQ(text, row.text) << row.body;
    EXPECT_EQ(stored, row.status < 300) << row.body;
    out.push_back({{"request", "POST " + row.target + " " + row.body},
                   {"status", r.status},
                   {"message", text},
                   {"stored", stored}});
  }
  std::ofstream(testOutDir("api") / "bad-values.json") << out.dump(1) << "\n";
  // The reader's own words go to the log only.
  ErrorLog::_flush();
  const std::string logged = fileBytes(log);
  EXPECT_NE(logged.find("parse error at line 1"), std::string::npos) << logged;
  EXPECT_NE(logged.find(R"({"a":1} is not a valid format)"), std::string::npos) << logged;
  ErrorLog::usePath(std::nullopt);
}

TEST_F(ApiBadValues, BackupFoldersMustBeFoldersTheUserCanWrite) {
  namespace fs = std::filesystem;
  fs::create_directories(dir_ / "sicherung");
  std::ofstream(dir_ / "eine-datei") << "x";
  // Only folders the test makes itself, so that a container or chroot without
  // /sys gives the same answers.
  const fs::path readOnly = dir_ / "schreibgeschuetzt";
  fs::create_directories(readOnly);
  fs::permissions(readOnly, fs::perms::owner_read | fs::perms::owner_exec);
  std::vector<Refusal> refusals{
      {"/api/v1/sicherung", Json{{"ordner", (dir_ / "eine-datei").string()}}, 400,
       (dir_ / "eine-datei").string() + " ist kein Ordner", "PUT"},
      {"/api/v1/sicherung", Json{{"ordner", (dir_ / "fehlt").string()}}, 400,
       "Ordner " + (dir_ / "fehlt").string() + " gibt es nicht", "PUT"},
      {"/api/v1/sicherung", Json{{"ordner", 7}}, 400, "ordner muss ein Text sein", "PUT"},
  };
  // Root writes into a folder without write permission; the process's own
  // entry of /proc takes no file from anyone.
  const fs::path unwritable = ::access(readOnly.c_str(), W_OK) != 0 ? readOnly : "/proc/self";
  refusals.push_back(
      {"/api/v1/sicherung", Json{{"ordner", unwritable.string()}}, 400,
       "In den Ordner " + unwritable.string() + " kann Korvane keine Sicherung schreiben", "PUT"});
  expectRefusals(*this, refusals);
  fs::permissions(readOnly, fs::perms::owner_all);
  EXPECT_EQ(callJson("PUT", "/api/v1/sicherung", Json{{"ordner", (dir_ / "sicherung").string()}},
                     200)["ordner"],
            (dir_ / "sicherung").string());
  // The probe leaves nothing behind.
  EXPECT_TRUE(std::filesystem::is_empty(dir_ / "sicherung"));
}

}  // namespace
}  // namespace korvane::testing
