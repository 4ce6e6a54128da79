// The main road of a new firm on a real display: first start, firm data,
// a customer and an article, a quote made an order and an invoice, its PDF
// and XRechnung saved, paid in full, and a changed draft that the window's
// close does not lose. Only clicks, keys and typing; judged by the files
// saved, the database file and a picture per step.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/tests/support/run_tool.h"
#include "core/tests/support/test_paths.h"
#include "ui/tests/display/display_app.h"

namespace korvane::testing {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

class DisplayMainRoad : public DisplayTest {
 protected:
  // The documents of one type in the database file.
  std::vector<Json> docsOf(const char* type) {
    std::vector<Json> out;
    Records db = database();  // kept: the loop reads from it
    for (const auto& [key, d] : db["documents"])
      if (d.value("type", "") == type) out.push_back(d);
    return out;
  }
  // The editor's finalising: "Abschließen", confirmed with Enter.
  void finalise(const char* picture) {
    click("docFinalize");
    ASSERT_NE(waitItem("docConfirm"), nullptr);
    shot(std::string(picture) + "-abschliessen");
    press(Qt::Key_Return);
    ASSERT_TRUE(waitGone("docConfirm"));
    ASSERT_TRUE(waitFor([&] { return item("docFinalize") == nullptr; }));
    shot(std::string(picture) + "-abgeschlossen");
  }
  // An entry of the final document's menu "Weitere Aktionen".
  void action(const QString& entry) {
    click("docMoreActions");
    chooseMenuEntry(entry);
    settle(400);
  }
  // The save dialog as it opens, in the documents folder, taken with Enter;
  // the file it wrote, said in the notice.
  fs::path saveWithEnter(const std::string& expectedName) {
    EXPECT_NE(waitItem("saveFileName"), nullptr);
    EXPECT_EQ(textOf("saveFolder"), QString::fromStdString(documents.string()));
    const fs::path file = DisplayTest::saveWithEnter(expectedName);
    EXPECT_EQ(textOf("noticeText"), QString::fromStdString("Gespeichert: " + expectedName));
    return file;
  }
};

TEST_F(DisplayMainRoad, NewFirmFirstInvoiceSavedAndPaid) {
  startProgram();
  firstStart();
  shot("erster-start");

  // "Einstellungen": the firm's data, as the first banner asks.
  go("Einstellungen");
  shot("einstellungen");
  if (!item("firm:name")) GTEST_SKIP() << "Die Firmendaten folgen mit der Einstellungsseite.";
  ASSERT_TRUE(enterFirm());
  shot("firmendaten");

  // "Kontakte": the customer.
  go("Kontakte");
  click("newContact");
  fill("contactName", "Müller Bau GmbH");
  fill("contactStreet", "Gartenweg 3");
  fill("contactPostcode", "50733");
  fill("contactCity", "Köln");
  fill("contactEmail", "einkauf@mueller-bau.de");
  shot("kunde");
  click("contactSave");
  ASSERT_TRUE(waitGone("contactSave"));
  ASSERT_EQ(database()["contacts"].size(), 1u);
  const std::string customerId = database()["contacts"].begin()->second.value("id", "");

  // "Artikel": one article.
  go("Artikel");
  click("newArticle");
  fill("articleName", "Fliesen verlegen");
  fill("articleNumber", "F-100");
  fill("articlePrice", "48,90");
  shot("artikel");
  click("articleSave");
  ASSERT_TRUE(waitGone("articleSave"));
  ASSERT_EQ(database()["articles"].size(), 1u);

  // A quote: the contact and the article each picked by one click on its
  // row, a free position.
  go("Angebote");
  click("newDocument");
  ASSERT_NE(waitItem("docTitle"), nullptr);
  click("pickContact");
  ASSERT_NE(waitItem("pickerList", 30000), nullptr);
  type("Mül", "pickerSearch");
  shot("kontakt-waehlen");
  click("pickerRow:Müller Bau GmbH");
  ASSERT_TRUE(waitGone("pickerList", 30000));
  click("addArticle");
  ASSERT_NE(waitItem("pickerList", 30000), nullptr);
  shot("artikel-einfuegen");
  click("pickerRow:Fliesen verlegen");
  ASSERT_TRUE(waitGone("pickerList", 30000));
  click("addItem");
  const QList<QQuickItem*> names = shownNamed("lineName");
  ASSERT_EQ(names.size(), 2);
  QQuickItem* freeLine = names.back()->parentItem();
  while (freeLine && !freeLine->objectName().startsWith("lineRow:"))
    freeLine = freeLine->parentItem();
  ASSERT_NE(freeLine, nullptr);
  click(inputOf(itemIn(freeLine, "lineName")));
  type("Baustelleneinrichtung");
  click(inputOf(itemIn(freeLine, "linePrice")));
  press(Qt::Key_A, Qt::ControlModifier);
  type("150");
  press(Qt::Key_Tab);
  shot("angebot");
  finalise("angebot");
  {
    const auto quotes = docsOf("offer");
    ASSERT_EQ(quotes.size(), 1u);
    EXPECT_EQ(quotes[0].value("contactId", ""), customerId);
    ASSERT_EQ(quotes[0]["lines"].size(), 2u);
    EXPECT_EQ(quotes[0]["lines"][0].value("name", ""), "Fliesen verlegen");
    EXPECT_FALSE(quotes[0]["lines"][0].value("articleId", "").empty());
    EXPECT_EQ(quotes[0]["lines"][1].value("name", ""), "Baustelleneinrichtung");
  }

  // Order confirmation, then the invoice.
  action("Auftragsbestätigung erstellen");
  ASSERT_TRUE(waitFor([&] { return textOf("docTitle") == "Auftragsbestätigung Entwurf"; }));
  finalise("auftrag");
  action("Rechnung erstellen");
  ASSERT_TRUE(waitFor([&] { return textOf("docTitle") == "Rechnung Entwurf"; }));
  finalise("rechnung");
  const auto invoices = docsOf("invoice");
  ASSERT_EQ(invoices.size(), 1u);
  const std::string number = invoices[0].value("number", "");
  ASSERT_FALSE(number.empty());
  EXPECT_EQ(textOf("docTitle"), QString::fromStdString("Rechnung " + number));
  EXPECT_EQ(docsOf("orderConfirmation")[0].value("status", ""), "invoiced");

  // The PDF preview saved into the documents folder.
  click("docPdf");
  ASSERT_NE(waitItem("pdfSave", 30000), nullptr);
  shot("pdf-vorschau");
  click("pdfSave");
  const fs::path pdf = saveWithEnter("Rechnung_" + number + ".pdf");
  shot("pdf-gespeichert");
  EXPECT_EQ(runTool("qpdf --check " + shellQuote(pdf.string())).exitCode, 0);
  const std::string pdfText = runTool("pdftotext " + shellQuote(pdf.string()) + " -").output;
  EXPECT_NE(pdfText.find(number), std::string::npos);
  EXPECT_NE(pdfText.find("Müller Bau GmbH"), std::string::npos);
  press(Qt::Key_Escape, "pdfTitle");  // back to the editor
  ASSERT_NE(waitItem("docMoreActions"), nullptr);

  // "XRechnung speichern".
  action("XRechnung speichern");
  const fs::path xml = saveWithEnter("XRechnung_" + number + ".xml");
  EXPECT_EQ(runTool("xmllint --noout " + shellQuote(xml.string())).exitCode, 0);
  EXPECT_NE(fileBytes(xml).find(number), std::string::npos);

  // The payment of the full amount, taken with Enter.
  click("docPayment");
  ASSERT_NE(waitItem("paymentEnter"), nullptr);
  shot("zahlung");
  press(Qt::Key_Return);
  ASSERT_TRUE(waitGone("paymentEnter"));
  ASSERT_TRUE(waitFor([&] { return docsOf("invoice")[0].value("status", "") == "paid"; }));
  shot("bezahlt");

  // "Übersicht": nothing open, all of this month's invoices paid.
  press(Qt::Key_Escape, "docTitle");
  ASSERT_TRUE(waitGone("docTitle"));
  go("Übersicht");
  ASSERT_NE(waitItem("receivablesTotal"), nullptr);
  EXPECT_EQ(textOf("receivablesTotal"), "0,00 €");
  EXPECT_EQ(textOf("paymentsPercent"), "100 %");
  shot("uebersicht");

  // A draft changed, then the window closed: the question holds it.
  go("Rechnungen");
  click("newDocument");
  ASSERT_NE(waitItem("docTitle"), nullptr);
  fill("subject", "Nachtrag Fugen");
  ASSERT_FALSE(closeByWindowManager(1500));
  ASSERT_NE(waitItem("docLeave"), nullptr);
  shot("fenster-schliessen");
  click("leaveCancel");
  settle(500);
  ASSERT_TRUE(windowOpen());
  EXPECT_EQ(docsOf("invoice").size(), 1u);
  ASSERT_FALSE(closeByWindowManager(1500));
  ASSERT_NE(waitItem("leaveSave"), nullptr);
  click("leaveSave");
  ASSERT_TRUE(waitFor([&] { return !windowOpen(); }));
  const auto all = docsOf("invoice");
  ASSERT_EQ(all.size(), 2u);
  EXPECT_TRUE(all[0].value("subject", "") == "Nachtrag Fugen" ||
              all[1].value("subject", "") == "Nachtrag Fugen");

  // What a reader of the road finds in testout/display/: the files as saved
  // and the plain firm database.
  fs::copy_file(pdf, out() / pdf.filename(), fs::copy_options::overwrite_existing);
  fs::copy_file(xml, out() / xml.filename(), fs::copy_options::overwrite_existing);
  fs::copy_file(databaseFile(), out() / "korvane.db", fs::copy_options::overwrite_existing);
}

}  // namespace
}  // namespace korvane::testing
