#include <gtest/gtest.h>

#include "api/tests/api_fixture.h"
#include "core/src/measure/d11_export.h"
#include "core/tests/support/measure_project.h"
#include "core/tests/support/run_tool.h"

namespace korvane::testing {
namespace {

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
    p.measurements = {measured("01.0010", 12, "blatt-1"), measured("01.0020", 3, "blatt-1")};
    store_->saveProject(p, "angelegt");
    // OZs of two structures: the export falls back to the standard mask and says so.
    Project mixed = p;
    mixed.id = "projekt-2";
    mixed.number = "P-8";
    mixed.name = "Halle Süd";
    mixed.positions[1].oz = "1.2.3.0020";
    mixed.measurements = {measured("01.0010", 5, "blatt-1")};
    store_->saveProject(mixed, "angelegt");
  }
  static std::string header(const api::HttpResponse& r, const std::string& key) {
    for (const auto& [k, v] : r.headers)
      if (k == key) return v;
    return "";
  }
};

TEST_F(ApiRoutesSheets, PdfOfASheet) {
  const auto dir = testOutDir("api");
  for (const char* path : {"/api/v1/projekte/P-7/aufmassblaetter/AB-001/pdf",
                           "/api/v1/projekte/projekt-1/aufmassblaetter/blatt-1/pdf"}) {
    auto r = call("GET", path);
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(r.contentType, "application/pdf");
    EXPECT_TRUE(r.body.starts_with("%PDF-"));
  }
  const auto file = writeOut(dir / "blatt-keller.pdf",
                             call("GET", "/api/v1/projekte/P-7/aufmassblaetter/AB-001/pdf").body);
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
  EXPECT_EQ(plain.body, D11Export::build(*store_->project("projekt-1"), "Kita Nord AB-001",
                                         &store_->project("projekt-1")->sheets[0])
                            .text);
  writeOut(dir / "blatt-einheitlich.d11", plain.body);

  auto mixed = call("GET", "/api/v1/projekte/P-8/aufmassblaetter/AB-001/d11");
  ASSERT_EQ(mixed.status, 200) << mixed.body;
  const Project& p = *store_->project("projekt-2");
  const D11Export expected = D11Export::build(p, "Halle Süd AB-001", &p.sheets[0]);
  ASSERT_FALSE(expected.notes.empty());
  std::string joined;
  for (const std::string& n : expected.notes) joined += (joined.empty() ? "" : "; ") + n;
  const std::string notes = header(mixed, "x-korvane-hinweise");
  EXPECT_EQ(notes.find(' '), std::string::npos);
  EXPECT_NE(notes.find("%20"), std::string::npos);
  // The client's side: a browser's decoder gives the notes back.
  auto decoded = runTool(debianPython() +
                         " -c 'import sys, urllib.parse; "
                         "sys.stdout.write(urllib.parse.unquote(sys.argv[1]))' " +
                         shellQuote(notes));
  EXPECT_EQ(decoded.output, joined);
  writeOut(dir / "blatt-gemischt.d11", mixed.body);
  writeOut(dir / "blatt-gemischt.d11.hinweise", notes);
}

TEST_F(ApiRoutesSheets, MissingSheetsAnswerJson404) {
  for (const char* path : {"/api/v1/projekte/P-7/aufmassblaetter/AB-009/pdf",
                           "/api/v1/projekte/nix/aufmassblaetter/AB-001/pdf",
                           "/api/v1/projekte/P-7/aufmassblaetter/AB-009/d11",
                           "/api/v1/projekte/nix/aufmassblaetter/AB-001/d11"}) {
    auto r = call("GET", path);
    EXPECT_EQ(r.status, 404) << path;
    EXPECT_EQ(r.contentType, "application/json; charset=utf-8");
    EXPECT_EQ(jsonOf(r.body)["fehler"], "Aufmaßblatt nicht gefunden") << path;
  }
}

}  // namespace
}  // namespace korvane::testing
