// The finance screens' main road on a real display: a supplier's invoice
// uploaded as receipt through the open dialog and saved as expense, then a
// cash book opened, a cash expense booked and the cash book saved as CSV.
// Only clicks, keys and typing; judged by the database file and the CSV as
// Python's csv module reads it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/src/base/de_format.h"
#include "core/src/render/pdf_doc.h"
#include "core/tests/support/run_tool.h"
#include "core/tests/support/test_paths.h"
#include "ui/tests/display/display_app.h"

namespace korvane::testing {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// A supplier's invoice as PDF with a text layer, dated today.
std::string supplierInvoice() {
  const pdf::Fonts fonts{"/usr/share/fonts/opentype/inter/Inter-Regular.otf",
                         "/usr/share/fonts/opentype/inter/Inter-SemiBold.otf",
                         {}};
  pdf::Document doc(fonts);
  for (const std::string& line :
       {std::string("Baustoff Müller GmbH · Industrieweg 7 · 12345 Beispielstadt"), std::string(),
        std::string("Fliesen Krämer GmbH"), std::string("Werkstraße 4"), std::string("50667 Köln"),
        std::string(), std::string("Rechnung"), std::string("Rechnungsnummer: R-2025-0815"),
        "Rechnungsdatum: " + dateDe(Date::today()), std::string(),
        std::string("Fliesenkleber, 20 Sack"), std::string(), std::string("Nettobetrag 500,00 EUR"),
        std::string("MwSt 19 % 95,00 EUR"), std::string("Gesamtbetrag 595,00 EUR"), std::string(),
        std::string("Bitte überweisen Sie auf IBAN DE89 3704 0044 0532 0130 00")})
    doc.add(line.empty() ? pdf::spacer(8) : pdf::text(line, {.size = 11}));
  return doc.renderPdf();
}

class DisplayFinanceRoad : public DisplayTest {
 protected:
  // "Ausgaben" → "Belege hochladen": the file chosen in the open dialog, up to
  // the expense dialog it opens.
  void uploadReceipt(const std::string& name) {
    go("Ausgaben");
    shot("ausgaben");
    click("uploadReceipts");
    ASSERT_NE(waitItem("openFileName"), nullptr);
    EXPECT_TRUE(waitFocus("openFileName")) << focusName().toStdString();
    EXPECT_EQ(textOf("openFolder"), QString::fromStdString(documents.string()));
    ASSERT_NE(waitItem(QString::fromStdString("openEntry:" + name)), nullptr);
    shot("beleg-waehlen");
    type(QString::fromStdString(name), "openFileName");
    press(Qt::Key_Return, "openFileName");
    ASSERT_TRUE(waitGone("openFileName"));
    ASSERT_NE(waitItem("expenseSave", 30000), nullptr);
  }
  // "Speichern", then the stored expense with that receipt number, once it is in the database.
  Json saveExpense(const std::string& number) {
    click("expenseSave");
    EXPECT_TRUE(waitGone("expenseSave"));
    Json expense;
    EXPECT_TRUE(waitFor([&] {
      Records db = database();
      for (const auto& [key, e] : db["expenses"])
        if (e.value("documentNumber", "") == number) expense = e;
      return !expense.is_null();
    }));
    return expense;
  }
};

// The e-invoice comes from the sample files.
using DisplayFinanceRoadCorpus = DisplayFinanceRoad;

// An incoming e-invoice whose date breaks its format: shown as read, not as
// binding; the number typed over says that it now differs from the e-invoice.
TEST_F(DisplayFinanceRoadCorpus, BrokenEInvoiceIsReadButNotBindingAndAChangeIsMarked) {
  KORVANE_REQUIRE_CORPORA(corpora);
  std::string xml = fileBytes(corpora / "facturx" / "xml" / "xml_en16931_1.xml");
  const std::string date = "<udt:DateTimeString format=\"102\">20180305<";
  ASSERT_NE(xml.find(date), std::string::npos);
  xml.replace(xml.find(date), date.size(), "<udt:DateTimeString format=\"102\">2018-03-05<");
  startProgram();
  firstStart();
  ASSERT_TRUE(enterFirm());
  std::ofstream(documents / "Rechnung_471102.xml", std::ios::binary) << xml;

  ASSERT_NO_FATAL_FAILURE(uploadReceipt("Rechnung_471102.xml"));
  EXPECT_EQ(textOf("sourceBannerFirstLine"),
            "E-Rechnung fehlerhaft: Rechnungsdatum (BT-2) „2018-03-05“ ist kein Datum im Format "
            "JJJJMMTT (Werte prüfen)");
  EXPECT_EQ(item("eInvoiceDifference"), nullptr);  // nothing changed yet
  shot("e-rechnung-fehlerhaft");
  fill("expenseNumber", "471102-A");
  ASSERT_TRUE(waitFor([&] {
    QQuickItem* difference = item("eInvoiceDifference");
    return difference &&
           difference->property("text").toString() == "Abweichend von der E-Rechnung: Belegnummer";
  }));
  shot("e-rechnung-geaendert");
  const Json expense = saveExpense("471102-A");
  ASSERT_FALSE(expense.is_null());
  EXPECT_NE(expense.dump().find("Rechnung_471102.xml"), std::string::npos) << expense.dump();
}

TEST_F(DisplayFinanceRoad, ExpenseWithReceiptAndCashBookEntry) {
  startProgram();
  firstStart();
  ASSERT_TRUE(enterFirm());
  std::ofstream(documents / "Rechnung_R-2025-0815.pdf", std::ios::binary) << supplierInvoice();

  ASSERT_NO_FATAL_FAILURE(uploadReceipt("Rechnung_R-2025-0815.pdf"));
  settle(500);
  shot("beleg-erkannt");
  const Json expense = saveExpense("R-2025-0815");
  ASSERT_FALSE(expense.is_null());
  EXPECT_EQ(expense.value("supplierName", ""), "Baustoff Müller GmbH") << expense.dump();
  EXPECT_NE(expense.dump().find("Rechnung_R-2025-0815.pdf"), std::string::npos) << expense.dump();
  shot("ausgabe-gespeichert");

  // "Kasse" → "Kasse eröffnen" with 200,00 € → a cash expense of 23,80 € at
  // 19 %, "Bürobedarf", "Druckerpapier" → "Buchen".
  go("Kasse");
  shot("kasse-leer");
  clickText("Kasse eröffnen");
  ASSERT_NE(waitItem("cashBookOpen"), nullptr);
  fill("cashBookBalance", "200,00");
  click("cashBookOpen");
  ASSERT_TRUE(waitGone("cashBookOpen"));
  click("cashExpense");
  ASSERT_NE(waitItem("cashBook"), nullptr);
  choose("cashKind", "Sonstige Ausgabe");
  fill("cashAmount", "23,80");
  choose("cashTaxRate", "19 %");
  choose("cashCategory", "Bürobedarf");
  fill("cashText", "Druckerpapier");
  shot("barausgabe");
  click("cashBook");
  ASSERT_TRUE(waitGone("cashBook"));
  ASSERT_TRUE(waitFor([&] { return textOf("cashBalance") == "Bestand 176,20 €"; }))
      << textOf("cashBalance").toStdString();
  shot("kasse-gebucht");
  {
    Records db = database();
    ASSERT_EQ(db["cashbooks"].size(), 1u);
    const std::string book = db["cashbooks"].begin()->second.dump();
    EXPECT_NE(book.find("Druckerpapier"), std::string::npos) << book;
  }

  // "Kassenbuch als CSV exportieren" into the documents folder.
  click("cashMenuButton");
  chooseMenuEntry("Kassenbuch als CSV exportieren");
  ASSERT_NE(waitItem("saveFileName"), nullptr);
  EXPECT_TRUE(waitFocus("saveFileName")) << focusName().toStdString();
  press(Qt::Key_Return, "saveFileName");
  const fs::path csv = documents / "Kassenbuch_Kasse.csv";
  ASSERT_TRUE(waitFor([&] { return fs::exists(csv); })) << csv;
  EXPECT_TRUE(waitGone("saveFileName"));
  const std::string rows =
      runTool("PYTHONIOENCODING=utf-8 " + debianPython() + " -c " +
              shellQuote("import csv,sys\n"
                         "rows=list(csv.reader(open(sys.argv[1],encoding='cp1252',newline=''),"
                         "delimiter=';'))\n"
                         "r=next(r for r in rows if 'Druckerpapier' in r)\n"
                         "print(r[3:9])") +
              " " + shellQuote(csv.string()))
          .output;
  EXPECT_EQ(rows, "['Sonstige Ausgabe', 'Druckerpapier', '', '23,80', '19 %', '176,20']\n") << rows;

  fs::copy_file(csv, out() / csv.filename(), fs::copy_options::overwrite_existing);
  fs::copy_file(databaseFile(), out() / "firma.db", fs::copy_options::overwrite_existing);
}

// The kind and category of a cash expense, chosen first, stay what they are
// while the amount is typed after them, and the entry is booked with them.
TEST_F(DisplayFinanceRoad, CashExpenseKeepsItsChoicesWhileTheAmountIsTyped) {
  startProgram();
  firstStart();
  ASSERT_TRUE(enterFirm());
  openCash();
  click("cashExpense");
  ASSERT_NE(waitItem("cashBook"), nullptr);
  const auto shown = [&](const char* box) {
    QQuickItem* b = waitItem(box);
    QQuickItem* combo = b ? itemIn(b, "dropdownBox") : nullptr;
    return combo ? combo->property("displayText").toString().toStdString() : std::string();
  };
  choose("cashKind", "Privatentnahme");
  choose("cashKind", "Sonstige Ausgabe");
  choose("cashTaxRate", "7 %");
  // The first category lies above the window while the list opens at the
  // chosen one: its initial typed into the closed box instead.
  click("cashCategory");
  ASSERT_TRUE(waitFor([&] {
    for (QQuickItem* i : shownOf("QQuickAbstractButton"))
      if (i->property("text").toString() == "Wareneingang / Material") return true;
    return false;
  }));
  press(Qt::Key_Escape);
  // Typed only once the list has closed: while it fades out it holds the keys.
  ASSERT_TRUE(waitFor([&] {
    for (QQuickItem* i : shownOf("QQuickAbstractButton"))
      if (i->property("text").toString() == "Wareneingang / Material") return false;
    return true;
  }));
  type("W");
  shot("gewaehlt");
  EXPECT_EQ(shown("cashCategory"), "Wareneingang / Material");
  fill("cashAmount", "10,70");
  shot("betrag-nach-der-wahl");
  fill("cashText", "Fliesenkleber");
  EXPECT_EQ(shown("cashKind"), "Sonstige Ausgabe");
  EXPECT_EQ(shown("cashTaxRate"), "7 %");
  EXPECT_EQ(shown("cashCategory"), "Wareneingang / Material");
  click("cashBook");
  ASSERT_TRUE(waitGone("cashBook"));
  ASSERT_TRUE(waitFor([&] { return textOf("cashBalance") == "Bestand 189,30 €"; }))
      << textOf("cashBalance").toStdString();
  Json entry;
  ASSERT_TRUE(waitFor([&] {
    Records db = database();
    for (const auto& [key, book] : db["cashbooks"])
      for (const Json& e : book.value("entries", Json::array()))
        if (e.value("text", "") == "Fliesenkleber") entry = e;
    return !entry.is_null();
  }));
  EXPECT_EQ(entry.value("kind", ""), "expense") << entry.dump();
  EXPECT_EQ(entry.value("category", Json()).dump(), "\"material\"") << entry.dump();
  EXPECT_EQ(entry.value("taxRate", Json()).dump(), "\"7\"") << entry.dump();
  fs::copy_file(databaseFile(), out() / "firma.db", fs::copy_options::overwrite_existing);
}

}  // namespace
}  // namespace korvane::testing
