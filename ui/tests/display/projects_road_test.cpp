// The project screens' main road on a real display: an empty project with a
// client and a position, a measurement typed into the quick input, the VOB/B
// terms with the acceptance date, and the partial invoice made from it and
// finalised, its PDF saved; the deadlines that follow show on the card.
// Only clicks, keys and typing; judged by the database file and the PDF as
// qpdf and pdftotext read it.
#include <gtest/gtest.h>

#include <QDate>
#include <filesystem>

#include "core/tests/support/run_tool.h"
#include "core/tests/support/test_paths.h"
#include "ui/tests/display/display_app.h"

namespace korvane::testing {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

class DisplayProjectsRoad : public DisplayTest {
 protected:
  std::vector<Json> docsOf(const char* type) {
    std::vector<Json> out;
    Records db = database();
    for (const auto& [key, d] : db["documents"])
      if (d.value("type", "") == type) out.push_back(d);
    return out;
  }
  Json project() {
    Records db = database();
    return db["projects"].empty() ? Json() : db["projects"].begin()->second;
  }
};

TEST_F(DisplayProjectsRoad, ProjectWithVobTermsBilledByPartialInvoice) {
  startProgram();
  firstStart();
  ASSERT_TRUE(enterFirm());

  // The client, as a contact.
  go("Kontakte");
  click("newContact");
  fill("contactName", "Müller Bau GmbH");
  fill("contactStreet", "Gartenweg 3");
  fill("contactPostcode", "50733");
  fill("contactCity", "Köln");
  click("contactSave");
  ASSERT_TRUE(waitGone("contactSave"));

  // "LV-Projekte" → an empty project → a position in its LV.
  go("LV-Projekte");
  ASSERT_NE(waitItem("projectsEmpty"), nullptr);
  click("newProject");
  ASSERT_NE(waitItem("projectTabs"), nullptr);
  shot("projekt-neu");
  click("newPosition");
  ASSERT_NE(waitItem("positionAccept"), nullptr);
  fill("positionOz", "01.0010");
  fill("positionShortText", "Fliesen verlegen");
  fill("positionQuantity", "20");
  fill("positionUnit", "m2");
  fill("positionPrice", "48,90");
  shot("position");
  click("positionAccept");
  ASSERT_TRUE(waitGone("positionAccept"));
  ASSERT_TRUE(waitFor([&] {
    return project().dump().find("Fliesen verlegen") != std::string::npos;
  })) << project().dump();

  // "Aufmaß": "4 * 3" on the position.
  click("tab:Aufmaß");
  QQuickItem* row = waitItem("measureRow:01.0010");
  ASSERT_NE(row, nullptr);
  click(itemIn(row, "measureToggle"));
  ASSERT_NE(waitItem("measureQuantity"), nullptr);
  fill("measureQuantity", "4 * 3");
  press(Qt::Key_Return);
  ASSERT_TRUE(waitFor([&] { return project().dump().find("4 * 3") != std::string::npos; }))
      << project().dump();
  shot("aufmass");

  // "Abrechnung": name, client, the VOB/B terms with today's acceptance.
  click("tab:Abrechnung");
  fill("projectName", "Neubau Kita");
  press(Qt::Key_Tab);
  choose("projectClient", "Müller Bau GmbH");
  if (!item("vob:acceptance") && !item("vobDate:acceptance")) click("vobEnabled");
  ASSERT_NE(waitItem("vobDate:acceptance"), nullptr);
  click("vobDate:acceptance");
  ASSERT_NE(waitItem("datePickerGrid"), nullptr);
  press(Qt::Key_Return);
  ASSERT_TRUE(waitGone("datePickerGrid"));
  shot("vob");
  ASSERT_TRUE(waitFor([&] {
    const Json p = project();
    return p.value("name", "") == "Neubau Kita" && p.contains("vob") &&
           p["vob"].value("enabled", false) && !p["vob"].value("acceptance", Json()).is_null();
  })) << project().dump();

  // "Abschlagsrechnung (kumuliert)" → the editor → "Abschließen".
  click("partialInvoice");
  ASSERT_NE(waitItem("docFinalize"), nullptr);
  shot("rechnung-entwurf");
  click("docFinalize");
  ASSERT_NE(waitItem("docConfirm"), nullptr);
  press(Qt::Key_Return);
  ASSERT_TRUE(waitGone("docConfirm"));
  ASSERT_TRUE(waitFor([&] { return item("docFinalize") == nullptr; }));
  shot("rechnung");
  const auto invoices = docsOf("partialInvoice");
  ASSERT_EQ(invoices.size(), 1u);
  const std::string number = invoices[0].value("number", "");
  ASSERT_FALSE(number.empty());
  EXPECT_EQ(invoices[0].value("projectId", ""), project().value("id", ""));
  EXPECT_NE(invoices[0].value("contactId", ""), "");

  // Its PDF saved into the documents folder.
  click("docPdf");
  ASSERT_NE(waitItem("pdfSave", 30000), nullptr);
  click("pdfSave");
  const fs::path pdf = saveOffered(".pdf");
  ASSERT_FALSE(pdf.empty());
  EXPECT_NE(pdf.filename().string().find(number), std::string::npos) << pdf;
  EXPECT_EQ(runTool("qpdf --check " + shellQuote(pdf.string())).exitCode, 0);
  const std::string text = runTool("pdftotext " + shellQuote(pdf.string()) + " -").output;
  EXPECT_NE(text.find(number), std::string::npos);
  EXPECT_NE(text.find("Fliesen verlegen"), std::string::npos) << text;
  EXPECT_NE(text.find("586,80"), std::string::npos) << text;  // 12 m2 at 48,90
  // The save dialog has closed: the preview takes Escape.
  press(Qt::Key_Escape, "pdfTitle");
  ASSERT_NE(waitItem("docMoreActions"), nullptr);

  // Back on the project: the deadlines that follow from the invoice.
  press(Qt::Key_Escape, "docMoreActions");
  ASSERT_NE(waitItem("projectTabs"), nullptr);
  click("tab:Abrechnung");
  ASSERT_TRUE(waitFor([&] { return item("vobSection") && !item("vobNone"); }));
  shot("fristen");

  fs::copy_file(pdf, out() / pdf.filename(), fs::copy_options::overwrite_existing);
  fs::copy_file(databaseFile(), out() / "korvane.db", fs::copy_options::overwrite_existing);
}

}  // namespace
}  // namespace korvane::testing
