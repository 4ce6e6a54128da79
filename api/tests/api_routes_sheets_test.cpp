/*
 * Sends requests to the measurement sheet routes and compares the answers with what the store
 * holds afterwards. ApiRoutesSheets seeds finished projects and only reads them, as PDF and as D11
 * text. ApiRoutesSheetEditing starts from a project without sheets and builds its data through the
 * routes: create a sheet, add or remove lines, release it, bill it. That order matters, because
 * billing takes released sheets only and releasing needs both a line on the sheet and a setting
 * that the tests switch on. A change of role lasts until the test ends, so checks with a weaker
 * role come last.
 */
#include <gtest/gtest.h>

#include "api/tests/api_fixture.h"
#include "core/src/measure/d11_export.h"
#include "core/tests/support/measure_project.h"
#include "core/tests/support/run_tool.h"

namespace korvane::testing {
namespace {

// Both seeded projects hold a sheet with the identifier blatt-1 and the number AB-001. The routes
// therefore have to look for a sheet inside the project named in the path.
class ApiRoutesSheets : public ApiFixture {
 protected:
  void SetUp() override {
    ApiFixture::SetUp();
    Project p = lvProject();
    p.id = "projekt-1";
    p.number = "P-7";
    p.contactId = "kontakt-1";
    MeasurementSheet s = sheet("AB-001", SheetStatus::draft);
    s.id = "blatt-1";
    s.title = "Keller";
    p.sheets = {s};
    // The third argument ties a line to its sheet and has to equal s.id. A line without it would
    // belong to the project but not to the sheet.
    p.measurements = {measured("01.0010", 12, "blatt-1"), measured("01.0020", 3, "blatt-1")};
    store_->saveProject(p, "angelegt");
    // OZs of two structures: the export falls back to the standard mask and says so.
    Project mixed = p;
    // The copy is taken after the sheet was added, so it brings the sheet along. Identifier and
    // number have to differ from the first project, since the routes accept either one.
    mixed.id = "projekt-2";
    mixed.number = "P-8";
    mixed.name = "Halle Süd";
    mixed.positions[1].oz = "1.2.3.0020";
    // Replaces the copied lines, because the second position has just lost the OZ it was copied
    // with.
    mixed.measurements = {measured("01.0010", 5, "blatt-1")};
    store_->saveProject(mixed, "angelegt");
  }
  // Compares the key exactly, including case, and returns the first match. A missing header and an
  // empty one both give "", so a check against "" covers both.
  static std::string header(const api::HttpResponse& r, const std::string& key) {
    for (const auto& [k, v] : r.headers)
      if (k == key) return v;
    return "";
  }
};

TEST_F(ApiRoutesSheets, PdfOfASheet) {
  const auto dir = testOutDir("api");
  // The first path names project and sheet by number, the second by identifier. Both have to reach
  // the same sheet.
  for (const char* path : {"/api/v1/projekte/P-7/aufmassblaetter/AB-001/pdf",
                           "/api/v1/projekte/projekt-1/aufmassblaetter/blatt-1/pdf"}) {
    auto r = call("GET", path);
    // ASSERT ends the test here on an error answer, and the body is printed because it carries the
    // error text.
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(r.contentType, "application/pdf");
    EXPECT_TRUE(r.body.starts_with("%PDF-"));
  }
  const auto file = writeOut(dir / "blatt-keller.pdf",
                             call("GET", "/api/v1/projekte/P-7/aufmassblaetter/AB-001/pdf").body);
  // qpdf exits with 0 only if it finds neither errors nor warnings. Its messages are redirected
  // into the output so that a failure shows them.
  auto check = runTool("qpdf --check " + shellQuote(file.string()) + " 2>&1");
  EXPECT_EQ(check.exitCode, 0) << check.output;
}

TEST_F(ApiRoutesSheets, D11FileWithItsNotes) {
  const auto dir = testOutDir("api");
  auto plain = call("GET", "/api/v1/projekte/P-7/aufmassblaetter/AB-001/d11");
  ASSERT_EQ(plain.status, 200) << plain.body;
  EXPECT_EQ(plain.contentType, "text/plain; charset=iso-8859-1");
  EXPECT_TRUE(plain.body.ends_with("\r\n"));
  EXPECT_EQ(header(plain, "x-korvane-hinweise"), "");  // one structure: no notes
  // The route has to return exactly what the exporter builds from the stored project. The title is
  // the project name and the sheet number; the pointer limits the export to that one sheet.
  EXPECT_EQ(plain.body, D11Export::build(*store_->project("projekt-1"), "Kita Nord AB-001",
                                         &store_->project("projekt-1")->sheets[0])
                            .text);
  writeOut(dir / "blatt-einheitlich.d11", plain.body);

  auto mixed = call("GET", "/api/v1/projekte/P-8/aufmassblaetter/AB-001/d11");
  ASSERT_EQ(mixed.status, 200) << mixed.body;
  const Project& p = *store_->project("projekt-2");
  const D11Export expected = D11Export::build(p, "Halle Süd AB-001", &p.sheets[0]);
  // Without notes the header checks below would have nothing to compare, so the test stops here if
  // the seeded project no longer causes any.
  ASSERT_FALSE(expected.notes.empty());
  std::string joined;
  // Notes are joined with "; " between them and none at the end: A and B become "A; B".
  for (const std::string& n : expected.notes) joined += (joined.empty() ? "" : "; ") + n;
  const std::string notes = header(mixed, "x-korvane-hinweise");
  // The header value is percent-encoded. A space has to arrive as %20 and not as a plus sign,
  // because unquote leaves a plus sign as it is.
  EXPECT_EQ(notes.find(' '), std::string::npos);
  EXPECT_NE(notes.find("%20"), std::string::npos);
  // The client's side: a browser's decoder gives the notes back.
  auto decoded = runTool(debianPython() +
                         " -c 'import sys, urllib.parse; "
                         "sys.stdout.write(urllib.parse.unquote(sys.argv[1]))' " +
                         shellQuote(notes));
  // sys.stdout.write adds no line end, so the decoded text can be compared directly, umlauts
  // included.
  EXPECT_EQ(decoded.output, joined);
  writeOut(dir / "blatt-gemischt.d11", mixed.body);
  writeOut(dir / "blatt-gemischt.d11.hinweise", notes);
}

// Covers an unknown sheet in a known project and an unknown project with a familiar sheet number,
// for both export formats.
TEST_F(ApiRoutesSheets, MissingSheetsAnswerJson404) {
  for (const char* path : {"/api/v1/projekte/P-7/aufmassblaetter/AB-009/pdf",
                           "/api/v1/projekte/nix/aufmassblaetter/AB-001/pdf",
                           "/api/v1/projekte/P-7/aufmassblaetter/AB-009/d11",
                           "/api/v1/projekte/nix/aufmassblaetter/AB-001/d11"}) {
    auto r = call("GET", path);
    EXPECT_EQ(r.status, 404) << path;
    // The error is JSON even on routes that answer with PDF or Latin-1 text on success.
    EXPECT_EQ(r.contentType, "application/json; charset=utf-8");
    // An unknown project gets the sheet's message here, unlike the create route, which answers
    // "Projekt nicht gefunden".
    EXPECT_EQ(jsonOf(r.body)["fehler"], "Aufmaßblatt nicht gefunden") << path;
  }
}

}  // namespace
}  // namespace korvane::testing

namespace korvane::testing {
namespace {

// The project starts without sheets, so the first sheet a test creates becomes AB-001, the next
// AB-002. Tests below rely on these numbers.
class ApiRoutesSheetEditing : public ApiFixture {
 protected:
  void SetUp() override {
    ApiFixture::SetUp();
    Project p = lvProject();
    p.id = "projekt-1";
    p.number = "P-17";
    p.contactId = "kontakt-1";
    store_->saveProject(p, "angelegt");
  }
  // Looks the project up on each call, so a check after a request sees the state stored by then.
  // The result is dereferenced unchecked and relies on SetUp having saved the project.
  const Project& project() { return *store_->project(std::string("projekt-1")); }
  std::vector<AuditEntry> audit() { return store_->auditFor("projekt-1"); }
  // Expects 201 unless told otherwise and returns the answer, whose id the other helpers need.
  Json create(const Json& body, int status = 201) {
    return callJson("POST", "/api/v1/projekte/P-17/aufmassblaetter", body, status);
  }
  // Takes the identifier from a create answer. The rest has to begin with its own slash.
  std::string sheetPath(const Json& sheet, const std::string& rest = "") {
    return "/api/v1/projekte/P-17/aufmassblaetter/" + sheet["id"].get<std::string>() + rest;
  }
};

TEST_F(ApiRoutesSheetEditing, LinesFromQuantityFormulaOrDimensions) {
  // Three ways to give a quantity: dimensions (2 pieces of 3,5), a quantity with a matching
  // formula, and a quantity alone. Blanks around an OZ are tolerated, and numbers may come as JSON
  // numbers or as text with a decimal comma.
  Json made = create(Json{{"titel", "Keller"},
                          {"aufgemessenVon", "Eva"},
                          {"datum", "2025-03-01"},
                          {"ort", "UG"},
                          {"zeilen",
                           {{{"oz", " 01.0010 "}, {"stueck", 2}, {"laenge", "3,5"}},
                            {{"oz", "01.0010"}, {"menge", 7}, {"ansatz", "2 * 3,5"}},
                            {{"oz", "01.0020"}, {"menge", "4"}, {"notiz", "Süd"}}}}});
  EXPECT_EQ(made["nummer"], "AB-001");
  const auto& m = project().measurements;
  ASSERT_EQ(m.size(), 3u);
  // Nobody sent this formula: it is put together from stueck and laenge, and its value 2 * 3,5 = 7
  // becomes the quantity.
  EXPECT_EQ(m[0].formula, "2 * 3,5");
  EXPECT_EQ(m[0].quantity.toString(), "7");
  EXPECT_EQ(m[0].count, Decimal(2));
  EXPECT_EQ(m[2].note, "Süd");
  // A line given by quantity alone gets no formula.
  EXPECT_EQ(m[2].formula, "");
  EXPECT_EQ(m[2].sheetId, made["id"]);
  EXPECT_EQ(project().sheets[0].location, "UG");
  EXPECT_EQ(audit().back().action, "Aufmaßblatt AB-001 3 Zeilen über die Schnittstelle erfasst");

  // Only a title: one save. "ort" present as null: a second one.
  const std::size_t before = audit().size();
  EXPECT_EQ(create(Json{{"titel", "Dach"}})["nummer"], "AB-002");
  EXPECT_EQ(audit().size(), before + 1);
  create(Json{{"titel", "Hof"}, {"ort", nullptr}});
  // One entry for Dach and two for Hof make three.
  EXPECT_EQ(audit().size(), before + 3);
  EXPECT_EQ(audit().back().action, "Aufmaßblatt AB-003 geändert");

  // Appends to the three lines already there, which gives four, and answers 200 because no new
  // sheet comes into being.
  Json more = callJson("POST", sheetPath(made, "/zeilen"),
                       Json{{"zeilen", {{{"oz", "01.0020"}, {"menge", 1}}}}}, 200);
  EXPECT_EQ(project().measurements.size(), 4u);
  EXPECT_EQ(more["id"], made["id"]);
  Json head = callJson("PUT", sheetPath(made),
                       Json{{"titel", "Keller Nord"}, {"vertreterAG", "Herr Rau"}}, 200);
  EXPECT_EQ(project().sheets[0].title, "Keller Nord");
  EXPECT_EQ(project().sheets[0].clientRep, "Herr Rau");
  // The PUT did not name aufgemessenVon, so the value from creation has to survive.
  EXPECT_EQ(project().sheets[0].measuredBy, "Eva");
  EXPECT_EQ(audit().back().action, "Aufmaßblatt AB-001 Kopfdaten über die Schnittstelle geändert");
}

// The next number is the highest plus one. The gap from AB-003 to AB-006 stays open, so 007 is
// followed by 008.
TEST_F(ApiRoutesSheetEditing, NumbersFollowTheHighest) {
  Project p = project();
  for (const char* n : {"AB-001", "AB-002", "AB-007"})
    p.sheets.push_back(sheet(n, SheetStatus::draft));
  store_->saveProject(p, "geändert");
  EXPECT_EQ(create(Json::object())["nummer"], "AB-008");
}

TEST_F(ApiRoutesSheetEditing, BadLinesStoreNothing) {
  const std::string target = "/api/v1/projekte/P-17/aufmassblaetter";
  auto withLines = [](Json lines) { return Json{{"titel", "X"}, {"zeilen", lines}}; };
  expectRefusals(
      *this,
      {
          {"/api/v1/projekte/nix/aufmassblaetter", Json::object(), 404, "Projekt nicht gefunden"},
          {target, withLines(Json::object()), 400, "zeilen muss eine Liste sein"},
          {target, withLines({1}), 400, "Zeile 1 ist kein Objekt"},
          {target, withLines({{{"menge", 1}}}), 400, "Zeile 1: oz fehlt"},
          {target, withLines({{{"oz", "01.0010"}}}), 400,
           "Zeile 1: menge, ansatz oder Maße fehlen"},
          {target,
           withLines({{{"oz", "01.0010"}, {"menge", 1}}, {{"oz", "09.9999"}, {"menge", 1}}}), 400,
           "Zeile 2: OZ 09.9999 steht nicht im LV"},
          {target, withLines({{{"oz", "01.0010"}, {"menge", 8}, {"ansatz", "2 * 3,5"}}}), 400,
           "Zeile 1: menge 8 passt nicht zum Ansatz „2 * 3,5“ (7)"},
          {target, withLines({{{"oz", "01.0010"}, {"ansatz", "2 * ("}}}), 400,
           "Zeile 1: Ansatz „2 * (“ nicht auswertbar"},
          {target, withLines({{{"oz", "01.0010"}, {"menge", 1}, {"datum", "01.03.2025"}}}), 400,
           "Datum nicht lesbar: „01.03.2025“ (erwartet JJJJ-MM-TT)"},
      });
  // The title was fine in these requests, so a sheet saved ahead of the check of its lines would
  // show up here.
  EXPECT_TRUE(project().sheets.empty());
  Json made = create(Json{{"titel", "Keller"}});
  const std::string one = sheetPath(made);
  // An empty list counts as missing. The PUT pairs a good title with an unreadable date, and the
  // date refuses the whole change.
  expectRefusals(
      *this,
      {
          {one + "/zeilen", Json{{"zeilen", Json::array()}}, 400, "zeilen fehlt oder ist leer"},
          {one + "/zeilen-loeschen", Json{{"ids", Json::array()}}, 400, "ids fehlt"},
          {"/api/v1/projekte/P-17/aufmassblaetter/nix/zeilen", Json::object(), 404,
           "Aufmaßblatt nicht gefunden"},
          {one, Json{{"titel", "Neu"}, {"datum", "morgen"}}, 400,
           "Datum nicht lesbar: „morgen“ (erwartet JJJJ-MM-TT)", "PUT"},
      });
  // Values of the wrong JSON type: only the status is fixed here, not the wording.
  EXPECT_FIRM_UNCHANGED(*this, {
    callJson("POST", one + "/zeilen-loeschen", Json{{"ids", "x"}}, 400);
    callJson("POST", one + "/zeilen", Json::array(), 400);
  });
  signInAs(Role::taxAdvisor);
  EXPECT_FIRM_UNCHANGED(*this, {
    for (const auto& [method, target] : std::vector<std::pair<std::string, std::string>>{
             {"POST", "/api/v1/projekte/P-17/aufmassblaetter"},
             {"PUT", one},
             {"POST", one + "/zeilen"}}) {
      // A missing right answers 409 on these routes. Only the start of the text is compared, since
      // the rest depends on the action and the role.
      Json r = callJson(method, target, Json{{"zeilen", {{{"oz", "01.0010"}, {"menge", 1}}}}}, 409);
      EXPECT_TRUE(r["fehler"].get<std::string>().starts_with("Keine Berechtigung: ")) << r;
    }
  });
}

TEST_F(ApiRoutesSheetEditing, RemoveOnlyThisSheetsLines) {
  Json a = create(
      Json{{"zeilen", {{{"oz", "01.0010"}, {"menge", 1}}, {{"oz", "01.0010"}, {"menge", 2}}}}});
  Json b = create(Json{{"zeilen", {{{"oz", "01.0020"}, {"menge", 3}}}}});
  // Lines are stored in the order they were entered: 0 and 1 belong to the first sheet, 2 to the
  // second.
  const std::string ofA = project().measurements[0].id;
  const std::string ofB = project().measurements[2].id;
  // The identifier from the other sheet is skipped without an error, so one of the two is removed
  // and two of three lines remain.
  Json r = callJson("POST", sheetPath(a, "/zeilen-loeschen"), Json{{"ids", {ofA, ofB}}}, 200);
  // The count has to come ahead of the sheet's own fields in the answer.
  EXPECT_EQ(r.begin().key(), "entfernt");
  EXPECT_EQ(r["entfernt"], 1);
  EXPECT_EQ(r["id"], a["id"]);
  EXPECT_EQ(project().measurements.size(), 2u);
  const std::size_t before = audit().size();
  EXPECT_EQ(
      callJson("POST", sheetPath(a, "/zeilen-loeschen"), Json{{"ids", {"nix"}}}, 200)["entfernt"],
      0);
  // Removing nothing is a success with 0 and must not leave an audit entry.
  EXPECT_EQ(audit().size(), before);
}

TEST_F(ApiRoutesSheetEditing, ReleaseLocksAndInvoiceBillsOnce) {
  Json empty = create(Json{{"titel", "Leer"}});
  const std::string release = sheetPath(empty, "/freigeben");
  const std::string refusedText =
      "Freigeben über die Schnittstelle ist in den Einstellungen nicht erlaubt (gleiche Freigabe "
      "wie Abschließen).";
  // The setting is checked before the sheet is looked up: even an unknown sheet gets 403 and not
  // 404.
  expectRefusals(
      *this, {{release, nullptr, 403, refusedText},
              {"/api/v1/projekte/P-17/aufmassblaetter/nix/freigeben", nullptr, 403, refusedText}});
  store_->ui.apiAllowFinalize = true;
  store_->saveUi();
  EXPECT_FIRM_UNCHANGED(*this, {
    Json r = callJson("POST", release, nullptr, 422);
    EXPECT_EQ(r["fehler"], "Blatt kann nicht freigegeben werden");
    EXPECT_EQ(r["details"], Json::array({"Das Blatt hat keine Aufmaßzeilen."}));
  });
  Json full = create(Json{{"zeilen", {{{"oz", "01.0010"}, {"menge", 10}}}}});
  Json released = callJson("POST", sheetPath(full, "/freigeben"), nullptr, 200);
  EXPECT_EQ(released["status"], "released");
  // A released sheet can be neither released again nor edited. One draft in the list refuses the
  // whole invoice, although AB-002 alone could be billed. An unknown sheet in the body is a 400,
  // an unknown project in the path a 404.
  expectRefusals(
      *this,
      {{sheetPath(full, "/freigeben"), nullptr, 409,
        "Das Aufmaßblatt AB-002 ist bereits freigegeben."},
       {sheetPath(full), Json{{"titel", "x"}}, 409,
        "Aufmaßblatt AB-002 ist freigegeben und gesperrt.", "PUT"},
       {"/api/v1/projekte/P-17/rechnung-aus-blaettern", Json{{"blaetter", {"AB-002", "AB-001"}}},
        409, "Aufmaßblatt AB-001 ist entwurf, abrechenbar sind nur freigegebene Blätter."},
       {"/api/v1/projekte/P-17/rechnung-aus-blaettern", Json{{"blaetter", {"AB-009"}}}, 400,
        "Blatt AB-009 nicht gefunden"},
       {"/api/v1/projekte/P-17/rechnung-aus-blaettern", Json::object(), 400, "blaetter fehlt"},
       {"/api/v1/projekte/nix/rechnung-aus-blaettern", Json::object(), 404,
        "Projekt nicht gefunden"}});

  // By number and by identifier: billed once; "schluss" as a text is partial.
  Json doc = callJson("POST", "/api/v1/projekte/P-17/rechnung-aus-blaettern",
                      Json{{"blaetter", {"AB-002", full["id"]}}, {"schluss", "true"}}, 201);
  EXPECT_EQ(doc["typ"], "partialInvoice");
  EXPECT_FALSE(doc.contains("hinweise"));
  const std::string docId = doc["id"];
  const auto files = store_->attachments("doc", docId);
  // The sheet was named twice in the request but is attached once.
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].name, "Aufmassblatt_AB-002_P-17.pdf");
  // The sheet PDF the client gets with the invoice, checked by an outside reader.
  const auto pdf =
      writeOut(testOutDir("api") / "blatt-rechnung.pdf", *store_->attachmentBytes(files[0]));
  auto check = runTool("qpdf --check " + shellQuote(pdf.string()) + " 2>&1");
  EXPECT_EQ(check.exitCode, 0) << check.output;
  // Billing moves the sheet on from released to invoiced.
  EXPECT_EQ(callJson("GET", sheetPath(full), nullptr, 200)["status"], "invoiced");
  EXPECT_EQ(store_->doc(docId)->lines.size(), 1u);
}

TEST_F(ApiRoutesSheetEditing, FinalInvoiceWithoutPdfs) {
  store_->ui.apiAllowFinalize = true;
  store_->saveUi();
  Json full = create(Json{{"zeilen", {{{"oz", "01.0010"}, {"menge", 10}}}}});
  callJson("POST", sheetPath(full, "/freigeben"), nullptr, 200);
  // Here schluss is a JSON true and gives a final invoice, while the text "true" above did not.
  // The PDFs are attached unless anhaengen is false.
  Json doc = callJson("POST", "/api/v1/projekte/projekt-1/rechnung-aus-blaettern",
                      Json{{"blaetter", {"AB-001"}}, {"schluss", true}, {"anhaengen", false}}, 201);
  EXPECT_EQ(doc["typ"], "finalInvoice");
  EXPECT_TRUE(store_->attachments("doc", doc["id"]).empty());
  signInAs(Role::taxAdvisor);
  EXPECT_FIRM_UNCHANGED(*this, {
    Json r = callJson("POST", "/api/v1/projekte/P-17/rechnung-aus-blaettern",
                      Json{{"blaetter", {"AB-001"}}}, 409);
    EXPECT_TRUE(r["fehler"].get<std::string>().starts_with("Keine Berechtigung: ")) << r;
  });
}

}  // namespace
}  // namespace korvane::testing
