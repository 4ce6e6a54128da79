// The reports page's main road on a real display: a month with one invoice
// paid by a bank transaction and one expense with its receipt, all made as a
// user makes them; then the month's BWA, GuV and SuSa, the DATEV booking
// batch, the DATEV package and the receipts archive saved through the save
// dialog, and both receipts handed to the desktop's mail program as drafts
// for DATEV Upload Mail. Only clicks, keys and typing; judged by the files as
// Python's csv, zipfile and email read them, and by the database file.
#include <gtest/gtest.h>

#include <QDate>
#include <algorithm>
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
        std::string(), std::string("Rechnung"), std::string("Rechnungsnummer: R-2025-17"),
        "Rechnungsdatum: " + dateDe(Date::today()), std::string(), std::string("Fliesenkleber"),
        std::string(), std::string("Nettobetrag 200,00 EUR"), std::string("MwSt 19 % 38,00 EUR"),
        std::string("Gesamtbetrag 238,00 EUR")})
    doc.add(line.empty() ? pdf::spacer(8) : pdf::text(line, {.size = 11}));
  return doc.renderPdf();
}

class DisplayReportsRoad : public DisplayTest {
 protected:
  std::string python(const std::string& script, const fs::path& file) {
    return runTool("PYTHONIOENCODING=utf-8 " + debianPython() + " -c " + shellQuote(script) + " " +
                   shellQuote(file.string()))
        .output;
  }
  // The open dialog, in the documents folder, takes the file typed by name.
  void openByName(const std::string& name) {
    ASSERT_NE(waitItem("openFileName"), nullptr);
    EXPECT_TRUE(waitFocus("openFileName")) << focusName().toStdString();
    ASSERT_NE(waitItem(QString::fromStdString("openEntry:" + name)), nullptr);
    type(QString::fromStdString(name), "openFileName");
    press(Qt::Key_Return, "openFileName");
    ASSERT_TRUE(waitGone("openFileName"));
  }
  Json invoice() {
    Records db = database();
    for (const auto& [key, d] : db["documents"])
      if (d.value("type", "") == "invoice") return d;
    return Json::object();
  }
};

TEST_F(DisplayReportsRoad, MonthFiguresSavedAndReceiptsDraftedForDatev) {
  const fs::path drafts = mailProgram();
  startProgram();
  firstStart();
  ASSERT_TRUE(enterFirm());

  // "Einstellungen": the consultant's and client's numbers and both Upload
  // Mail addresses; the chart of accounts stays SKR 03.
  EXPECT_EQ(textOf("chartOfAccounts", "displayText"), "SKR 03");
  fill("consultant:datevConsultant", "1234567");
  fill("consultant:datevClient", "12345");
  fill("consultant:datevUploadOutgoing", "rechnungsausgang@uploadmail.datev.de");
  fill("consultant:datevUploadIncoming", "rechnungseingang@uploadmail.datev.de");
  shot("steuerberater");
  click("settingsSave");
  ASSERT_TRUE(waitFor([&] {
    const Json firm = database()["settings"]["company"];
    return firm.value("datevConsultant", "") == "1234567" &&
           firm.value("datevUploadIncoming", "") == "rechnungseingang@uploadmail.datev.de";
  })) << database()["settings"]["company"].dump();

  // The customer and an invoice of 1.000,00 € net at 19 %, finalised.
  newCustomer("Bauherr Meier");
  const std::string number = finalInvoice("Meier", "Fliesenarbeiten", "1000");
  ASSERT_FALSE(number.empty());

  // "Bank": the statement with the customer's payment, imported through the
  // open dialog; its number allocates it to the invoice at once.
  const std::string today = dateDe(Date::today());
  std::ofstream(documents / "Kontoauszug.csv", std::ios::binary)
      << "Buchungstag;Auftraggeber/Empfänger;Verwendungszweck;Betrag\n"
      << today << ";Bauherr Meier;" << number << ";1.190,00\n";
  go("Bank");
  click("importButton");
  openByName("Kontoauszug.csv");
  ASSERT_TRUE(waitFor([&] { return database()["bank"].size() == 1; }))
      << textOf("noticeText").toStdString();
  ASSERT_TRUE(waitFor([&] { return invoice().value("status", "") == "paid"; })) << invoice().dump();
  shot("bank-zugeordnet");

  // "Ausgaben": the supplier's invoice uploaded as receipt and saved.
  std::ofstream(documents / "Rechnung 17.pdf", std::ios::binary) << supplierInvoice();
  go("Ausgaben");
  click("uploadReceipts");
  openByName("Rechnung 17.pdf");
  ASSERT_NE(waitItem("expenseSave", 30000), nullptr);
  settle(500);
  shot("ausgabe");
  click("expenseSave");
  ASSERT_TRUE(waitGone("expenseSave"));
  ASSERT_TRUE(waitFor([&] { return database()["expenses"].size() == 1; }));

  // 1. "Auswertungen", this month: "BWA", "GuV", "SuSa", each "Als CSV exportieren".
  go("Auswertungen");
  const QDate now = QDate::currentDate();
  const std::string label = now.toString("MM/yyyy").toStdString();
  const std::string fileLabel = now.toString("MM-yyyy").toStdString();
  ASSERT_EQ(textOf("periodLabel"), QString::fromStdString(label));
  shot("auswertungen");
  fs::path csvs[3];
  int at = 0;
  for (const char* mode : {"BWA", "GuV", "SuSa"}) {
    click(QString("resultMode:") + mode);
    shot(std::string("ergebnis-") + mode);
    click("resultCsv");
    const std::string name = QString(mode).toUpper().toStdString() + "_" + fileLabel + ".csv";
    csvs[at] = saveWithEnter(name);
    ASSERT_TRUE(fs::exists(csvs[at++]));
    ASSERT_EQ(textOf("noticeText"), QString::fromStdString("Gespeichert: " + name));
    // The notice lies over the card's buttons until it goes.
    ASSERT_TRUE(waitGone("noticeText"));
  }
  const std::string readCsv =
      "import csv,sys\n"
      "rows=list(csv.reader(open(sys.argv[1],encoding='cp1252',newline=''),delimiter=';'))\n";
  EXPECT_EQ(python(readCsv + "print(rows[0][0], rows[1])", csvs[0]),
            "Position ['Umsatzerlöse', '1.000,00', '0,00']\n");
  const std::string susa = python(readCsv + "print(sorted(r[0] for r in rows[1:]))", csvs[2]);
  EXPECT_NE(susa.find("'8400'"), std::string::npos) << susa;

  // 2. "DATEV-Buchungsstapel exportieren": no consultant key, saved plainly.
  click("datevBookings");
  const fs::path batch = saveWithEnter("EXTF_Buchungsstapel_" + fileLabel + ".csv");
  ASSERT_TRUE(fs::exists(batch));
  shot("buchungsstapel");
  const std::string extf = python(readCsv + "print(rows[0][0], rows[0][10], rows[0][11])", batch);
  EXPECT_EQ(extf, "EXTF 1234567 12345\n") << extf;

  // 3. "DATEV-Paket mit Belegbildern".
  ASSERT_TRUE(waitGone("noticeText"));
  click("datevPackage");
  const fs::path package = saveWithEnter("DATEV_Paket_" + fileLabel + ".zip", 30000);
  ASSERT_TRUE(fs::exists(package));
  ASSERT_TRUE(waitFor([&] { return textOf("noticeText").startsWith("DATEV-Paket: "); }));
  EXPECT_TRUE(textOf("noticeText").endsWith(" Buchungen, 2 Belegbilder"))
      << textOf("noticeText").toStdString();
  shot("datev-paket");
  const std::string packageListing = python(
      "import zipfile,sys\n"
      "z=zipfile.ZipFile(sys.argv[1])\n"
      "assert z.testzip() is None\n"
      "n=z.namelist()\n"
      "print(n[0].startswith('EXTF_Buchungsstapel_'), n[1], len(n), n[-1])\n"
      "print(all(z.read(x)[:4]==b'%PDF' for x in n if x.endswith('.pdf')))",
      package);
  EXPECT_EQ(packageListing, "True document.xml 5 Hinweise.txt\nTrue\n") << packageListing;

  // 4. "Alle Belege als ZIP (PDF, XRechnung, Ausgabenbelege, Liste)".
  ASSERT_TRUE(waitGone("noticeText"));
  click("receiptsZip");
  const fs::path archive = saveWithEnter("Belege_" + fileLabel + ".zip", 30000);
  ASSERT_TRUE(fs::exists(archive));
  ASSERT_TRUE(waitFor([&] {
    return textOf("noticeText") == "1 Ausgangsbeleg und 1 Ausgabe exportiert";
  })) << textOf("noticeText").toStdString();
  shot("belege-zip");
  const std::string archiveListing = python(
      "import zipfile,sys,csv,io\n"
      "z=zipfile.ZipFile(sys.argv[1])\n"
      "assert z.testzip() is None\n"
      "print(sorted(z.namelist()))\n"
      "rows=list(csv.reader(io.StringIO(z.read('Eingangsbelege.csv').decode('cp1252')),"
      "delimiter=';'))\n"
      "print(rows[1][1], rows[1][7])",
      archive);
  const std::string receipt = "Eingangsbelege/" + now.toString("yyyy-MM-dd").toStdString() +
                              "_Baustoff_M_ller_GmbH_Rechnung_17.pdf";
  EXPECT_NE(archiveListing.find("'" + receipt + "'"), std::string::npos) << archiveListing;
  EXPECT_NE(archiveListing.find("Baustoff Müller GmbH " + receipt), std::string::npos)
      << archiveListing;

  // 5. "Belege an DATEV übertragen (…)": without a mail server on this device
  // the receipts go as drafts to the desktop's mail program; they were sent
  // from there.
  EXPECT_EQ(textOf("datevUpload"),
            QString::fromStdString("Belege an DATEV übertragen (" + label + ")"));
  ASSERT_TRUE(waitGone("noticeText"));
  click("datevUpload");
  ASSERT_NE(waitItem("uploadSend"), nullptr);
  ASSERT_TRUE(waitFor([&] { return textOf("uploadSend") == "2 Belege übertragen"; }))
      << textOf("uploadSend").toStdString();
  shot("datev-upload");
  click("uploadSend");
  ASSERT_NE(waitItem("uploadDraftsLater", 30000), nullptr);
  shot("datev-entwuerfe");
  click("uploadDraftsSent");
  ASSERT_TRUE(waitGone("uploadDraftsSent"));
  ASSERT_TRUE(waitFor([&] { return textOf("uploadSend") == "0 Belege übertragen"; }))
      << textOf("uploadStatus").toStdString();
  shot("datev-upload-vermerkt");
  {
    std::vector<std::string> marked;
    Records db = database();
    for (const auto& [key, f] : db["files"])
      if (f.value("datevUpload", false))
        marked.push_back(f.value("kind", "") + " → " + f.value("to", ""));
    std::sort(marked.begin(), marked.end());
    EXPECT_EQ(marked, (std::vector<std::string>{"doc → rechnungsausgang@uploadmail.datev.de",
                                                "expense → rechnungseingang@uploadmail.datev.de"}));
  }
  click("uploadClose");
  ASSERT_TRUE(waitGone("uploadSend"));

  const std::string readMail =
      "import email,sys\n"
      "from email import policy\n"
      "m=email.message_from_binary_file(open(sys.argv[1],'rb'),policy=policy.default)\n"
      "a=[p for p in m.iter_attachments()]\n"
      "print(m['To'], '|', m['Subject'], '|', m.get_body().get_content().strip(), '|', len(a))\n"
      "for p in a: print(p.get_content_type(), p.get_filename(), p.get_content()[:4]==b'%PDF')";
  const std::string first = python(readMail, drafts / "1.eml");
  EXPECT_EQ(first.rfind("rechnungsausgang@uploadmail.datev.de | Ausgangsrechnungen " + label +
                            " | 1 Beleg aus Korvane für DATEV Unternehmen online. | 1\n"
                            "application/pdf Rechnung_",
                        0),
            0u)
      << first;
  EXPECT_TRUE(first.ends_with(".pdf True\n")) << first;
  EXPECT_EQ(python(readMail, drafts / "2.eml"),
            "rechnungseingang@uploadmail.datev.de | Eingangsrechnungen " + label +
                " | 1 Beleg aus Korvane für DATEV Unternehmen online. | 1\n"
                "application/pdf Rechnung_17.pdf True\n");
  EXPECT_EQ(errorsBesidesStalls(), "");

  for (const fs::path& file : {csvs[0], csvs[1], csvs[2], batch, package, archive})
    fs::copy_file(file, out() / file.filename(), fs::copy_options::overwrite_existing);
  fs::copy_file(drafts / "1.eml", out() / "DATEV_Upload_1.eml",
                fs::copy_options::overwrite_existing);
  fs::copy_file(drafts / "2.eml", out() / "DATEV_Upload_2.eml",
                fs::copy_options::overwrite_existing);
  fs::copy_file(databaseFile(), out() / "firma.db", fs::copy_options::overwrite_existing);
}

}  // namespace
}  // namespace korvane::testing
