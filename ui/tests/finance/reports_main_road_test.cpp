// The main road of the reports page, tried as a new user would on a fresh
// data folder whose firm settings are complete (SKR03, the consultant's and
// client's numbers, both Upload Mail addresses): one finalised invoice of
// 1.000,00 € net at 19 % paid by a bank transaction and one expense with a
// PDF receipt, both of this month; the month's BWA, GuV and SuSa as CSV, the
// DATEV booking batch, the DATEV package, the receipts archive and the
// upload of both receipts to DATEV over a local mail server.
#include <gtest/gtest.h>

#include <QPointer>
#include <QQuickItem>
#include <QUrl>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "core/src/render/pdf_doc.h"
#include "core/tests/support/run_tool.h"
#include "data/src/db_location.h"
#include "data/src/store.h"
#include "mail/tests/smtp_peer.h"
#include "ui/finance/datev_upload_ui.h"
#include "ui/finance/finance_reports.h"
#include "ui/settings/mail_ui.h"
#include "ui/shell/shell.h"
#include "ui/tests/books/books_window.h"
#include "ui/tests/find_item.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

// Position of the reports page in the shell's navigation. The title check straight after
// navigating catches a page inserted before it.
constexpr int kReports = 9;

// Makes a real PDF, because later steps check that the files in the package and the mails begin
// with %PDF.
std::string receiptPdf() {
  // The fonts come from fixed system paths, so the Inter font package has to be installed where
  // the test runs.
  const pdf::Fonts fonts{"/usr/share/fonts/opentype/inter/Inter-Regular.otf",
                         "/usr/share/fonts/opentype/inter/Inter-SemiBold.otf",
                         {}};
  pdf::Document doc(fonts);
  // The amounts agree with the expense this receipt is attached to: 200,00 net at 19 % is 38,00
  // tax.
  for (const char* line : {"Baustoff Müller GmbH", "Rechnung R-2025-17", "Fliesenkleber",
                           "Nettobetrag 200,00 EUR", "MwSt 19 % 38,00 EUR"})
    doc.add(pdf::text(line, {.size = 11}));
  return doc.renderPdf();
}

// Drives the whole program window the way a user would: controls are found by object name, clicked
// through their signal and judged by the files they write. Those files stay in one output folder,
// where Python reads them back with its own csv, zipfile and email modules, so the program's
// writers aren't checked by its own readers. The steps build on each other: the exports need the
// records, and the closing password search needs every file in place.
class ReportsMainRoad : public testing::BooksWindow {
 protected:
  fs::path out = testing::testOutDir("ui-reports");
  int step = 0;

  void shot(const std::string& what) {
    // The running number puts the pictures in the order of the run, such as 01-auswertungen.png
    // for the first.
    char prefix[8];
    std::snprintf(prefix, sizeof prefix, "%02d-", ++step);
    // The returned path isn't needed; the call is there so that the folder exists before the
    // picture is saved.
    testing::testOutDir("screens/reports");
    saveScreen("reports/" + std::string(prefix) + what + ".png");
  }
  // A null scope is passed on as null and reported with the name that was looked for, so a missing
  // page shows as a failed lookup instead of a crash inside the search.
  QObject* in(QObject* scope, const char* name) {
    QObject* o = scope ? testing::findItem(scope, name) : nullptr;
    EXPECT_NE(o, nullptr) << name;
    return o;
  }
  // Emits the button's clicked signal instead of sending a mouse event. A signal would fire on a
  // hidden or disabled button too, so both states are asserted first; otherwise the test could
  // press what a user can't.
  void click(QObject* button) {
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->property("visible").toBool()) << button->objectName().toStdString();
    ASSERT_TRUE(button->property("enabled").toBool()) << button->objectName().toStdString();
    QMetaObject::invokeMethod(button, "clicked");
    settle();
  }
  // Read anew on each call, because the shell may show another page after navigating.
  QObject* page() { return shell->property("destinationPage").value<QObject*>(); }
  QObject* consultantDialog() {
    QObject* d = nullptr;
    // The dialog appears only when the export is ready, so the search is repeated until it finds
    // one. The condition assigns the result, and on a timeout d stays null, which saveInApp turns
    // into a failure.
    waitFor([&] { return (d = window->findChild<QObject*>("consultantSaveDialog")) != nullptr; },
            20000);
    return d;
  }
  // The program's save dialog takes this file, typed as a whole path into its
  // name field, and the file is written.
  void saveInApp(QObject* dialog, const fs::path& file) {
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(waitFor([&] { return dialog->property("opened").toBool(); }, 30000));
    // The name offered by the program is checked before it is overwritten with the full path.
    EXPECT_EQ(dialog->property("fileName").toString().toStdString(), file.filename().string());
    // A file left by an earlier run would satisfy the wait below at once, so it is removed first.
    fs::remove(file);
    QObject* name = in(dialog, "saveFileName");
    ASSERT_NE(name, nullptr);
    name->setProperty("text", QString::fromStdString(file.string()));
    // The dialog goes with its saver once it has closed.
    QPointer<QObject> open(dialog);
    QMetaObject::invokeMethod(dialog, "save");
    ASSERT_TRUE(waitFor([&] { return fs::exists(file); }));
    // Both exports and the archive use a dialog of the same object name. Waiting until this one is
    // gone keeps consultantDialog() from finding it again for the next file.
    ASSERT_TRUE(waitFor([&] { return !open || !open->property("visible").toBool(); }));
    settle();
  }
  // The output encoding is forced to UTF-8, so umlauts printed by the script match the literals
  // here whatever the locale. Script and path are quoted because both pass through a shell.
  std::string python(const std::string& script, const fs::path& file) {
    return testing::runTool("PYTHONIOENCODING=utf-8 " + testing::debianPython() + " -c " +
                            testing::shellQuote(script) + " " + testing::shellQuote(file.string()))
        .output;
  }
  std::string slurp(const fs::path& file) {
    std::ifstream f(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
};

TEST_F(ReportsMainRoad, NewUserFromMonthFiguresToDatevUpload) {
  // The consultant's and client's numbers return in the batch header, the two upload addresses as
  // the recipients of the mails.
  CompanySettings firm = testing::completeFirm();
  firm.chartOfAccounts = "SKR03";
  firm.datevConsultant = "1234567";
  firm.datevClient = "12345";
  firm.datevUploadOutgoing = "rechnungsausgang@uploadmail.datev.de";
  firm.datevUploadIncoming = "rechnungseingang@uploadmail.datev.de";
  // An assertion that fails inside start() leaves only start(); this wrapper ends the test as
  // well, before the store is used.
  ASSERT_NO_FATAL_FAILURE(start(std::move(firm)));
  ui::StoreContext* context = startup()->storeContext();
  Store& store = *context->store();
  // This device's mail settings point at a local server; its password
  // stays in the run's credential entry.
  testing::SmtpPeer peer("reports-datev-upload", {});
  store.ui.smtpHost = "127.0.0.1";
  // The local server picks its port at run time, so the setting is taken from it.
  store.ui.smtpPort = peer.port();
  store.ui.smtpUser = testing::kSmtpTestUser;
  store.saveUi();
  std::optional<std::string> entry;
  // The callbacks keep a reference to entry, which is declared first and so outlives the service.
  // The server's test certificate is given as the authority, without which the connection to the
  // local server couldn't be verified.
  MailService mail(
      [&] { return entry; }, [&](const std::optional<std::string>& e) { entry = e; },
      MailTransportSeam{.caFile = (testing::testCertificate("server") / "cert.pem").string(),
                        .sendTimeoutSeconds = 10,
                        .testTimeoutSeconds = 10});
  // The screens share this pointer to a local object, so it has to be set back before the object
  // goes out of scope.
  ui::useMailService(&mail);
  mail.setPassword(store.ui, testing::kSmtpTestPassword);
  // The clock is read once, so records, labels and file names agree on the month even if midnight
  // passes during the run.
  const LocalDateTime now = LocalDateTime::now();
  const Date today = now.date();
  const LocalDateTime day(today);
  char labelText[16];
  std::snprintf(labelText, sizeof labelText, "%02d/%04d", today.month, today.year);
  const std::string label = labelText;
  std::string fileLabel = label;
  // A slash can't stand in a file name: 03/2025 becomes 03-2025, the form the program uses in its
  // own file names.
  fileLabel[2] = '-';

  // The month's records, made through the repository.
  SalesDoc d{.type = DocType::invoice};
  d.buyerName = "Bauherr Meier";
  d.buyerStreet = "Gartenweg 3";
  d.buyerPostcode = "50733";
  d.buyerCity = "Köln";
  d.date = day;
  d.lines.push_back(DocLine{.name = "Fliesenarbeiten", .quantity = 1, .price = 1000});
  store.saveDoc(d);
  // From here on the stored document is used, not the local draft it was made from.
  SalesDoc& invoice = store.finalizeDoc(d);
  // 1.000 net and 19 % make 1.190, and the purpose carries the invoice number, so the import may
  // already match the payment by itself.
  store.importBank({BankTransaction{.date = day,
                                    .amount = Decimal(1190),
                                    .counterparty = "Bauherr Meier",
                                    .purpose = *invoice.number,
                                    .accountIban = "DE02120300000000202051"}});
  BankTransaction& paid = store.bankTx[store.bankTx.size() - 1];
  // Matches by hand only if the import left something open; a second allocation of the same
  // payment is avoided this way.
  if (store.books().openOf(*store.doc(invoice.id)).sign() > 0)
    store.matchBank(paid, *store.doc(invoice.id));
  // The exports below assume a paid invoice, so the test stops here if anything is still open.
  ASSERT_TRUE(store.books().openOf(*store.doc(invoice.id)).isZero());
  Expense e;
  e.supplierName = "Baustoff Müller GmbH";
  e.documentNumber = "R-2025-17";
  e.date = day;
  e.lines.push_back(ExpenseLine{.net = 200, .taxRate = 19});
  store.saveExpense(e);
  // The space in the file name is deliberate: the archive and the mail both show it as an
  // underscore.
  store.saveExpenseFile(e.id, "Rechnung 17.pdf", receiptPdf());

  // 1. "Auswertungen", this month: "BWA", "GuV", "SuSa", each as CSV.
  nav->navigate(kReports);
  settle(300);
  ASSERT_EQ(in(page(), "pageTitle")->property("text").toString(), "Auswertungen und Steuern");
  EXPECT_EQ(in(page(), "periodLabel")->property("text").toString().toStdString(), label);
  auto* reports = page()->property("reports").value<ui::ReportsPageModel*>();
  ASSERT_NE(reports, nullptr);
  EXPECT_EQ(reports->vatRows().size(), 1);
  shot("auswertungen");
  // The three modes share one button and one save dialog, and differ in the offered file name: GuV
  // is saved as GUV_ with the month.
  for (const char* mode : {"BWA", "GuV", "SuSa"}) {
    click(in(page(), (std::string("resultMode:") + mode).c_str()));
    shot(std::string("ergebnis-") + mode);
    std::string upper = mode;
    // toupper is undefined for negative values, which a plain char can hold, hence the cast.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    click(in(page(), "resultCsv"));
    const fs::path csv = out / (upper + "_" + fileLabel + ".csv");
    saveAs(in(page(), "resultSaveDialog"), csv);
    EXPECT_EQ(notice(), "Gespeichert: " + csv.filename().string());
  }
  const std::string bwa = python(
      "import csv,sys\n"
      "rows=list(csv.reader(open(sys.argv[1],encoding='cp1252',newline=''),delimiter=';'))\n"
      "print(rows[0][0], rows[1])",
      out / ("BWA_" + fileLabel + ".csv"));
  // The first figure is the month's revenue, the second the previous year's, which is zero in a
  // fresh data folder.
  EXPECT_EQ(bwa, "Position ['Umsatzerlöse', '1.000,00', '0,00']\n") << bwa;
  const std::string susa = python(
      "import csv,sys\n"
      "rows=list(csv.reader(open(sys.argv[1],encoding='cp1252',newline=''),delimiter=';'))\n"
      "print(rows[0][0], sorted(r[0] for r in rows[1:]))",
      out / ("SUSA_" + fileLabel + ".csv"));
  // 8400 is the SKR03 account for revenue at 19 %, so finding it shows that the chart set in the
  // firm's settings reached the report.
  EXPECT_NE(susa.find("8400"), std::string::npos) << susa;

  // 2. "DATEV-Buchungsstapel exportieren": no consultant key, saved plainly.
  click(in(page(), "datevBookings"));
  const fs::path batch = out / ("EXTF_Buchungsstapel_" + fileLabel + ".csv");
  saveInApp(consultantDialog(), batch);
  shot("buchungsstapel");
  // Fields 10 and 11 of the first row hold the consultant's and client's numbers. Two rows, the
  // header and the column titles, are taken off the count.
  const std::string extf = python(
      "import csv,sys\n"
      "rows=list(csv.reader(open(sys.argv[1],encoding='cp1252',newline=''),delimiter=';'))\n"
      "print(rows[0][0], rows[0][10], rows[0][11], len(rows)-2)",
      batch);
  // Only the beginning is compared, because the number of bookings that follows isn't fixed here.
  EXPECT_EQ(extf.rfind("EXTF 1234567 12345 ", 0), 0u) << extf << notice();

  // 3. "DATEV-Paket mit Belegbildern".
  click(in(page(), "datevPackage"));
  const fs::path package = out / ("DATEV_Paket_" + fileLabel + ".zip");
  saveInApp(consultantDialog(), package);
  // The notice may come after the dialog has closed, so it is waited for instead of read at once.
  ASSERT_TRUE(waitFor([&] { return notice().rfind("DATEV-Paket: ", 0) == 0; })) << notice();
  EXPECT_TRUE(notice().ends_with(" Buchungen, 2 Belegbilder")) << notice();
  shot("datev-paket");
  const std::string packageListing = python(
      "import zipfile,sys\n"
      "z=zipfile.ZipFile(sys.argv[1])\n"
      "assert z.testzip() is None\n"
      "n=z.namelist()\n"
      "print(n[0].startswith('EXTF_Buchungsstapel_'), n[1], len(n), n[-1])\n"
      "print(all(z.read(x)[:4]==b'%PDF' for x in n if x.endswith('.pdf')))\n"
      "x=z.read('document.xml').decode('utf-8')\n"
      "print(x.count('<document '), x.startswith('<?xml'))",
      package);
  // Five entries: the batch, document.xml, one PDF each for invoice and expense, and the notes at
  // the end. A damaged archive ends the script at its assert, so the expected lines would be
  // missing.
  EXPECT_EQ(packageListing, "True document.xml 5 Hinweise.txt\nTrue\n2 True\n") << packageListing;

  // 4. "Alle Belege als ZIP (PDF, XRechnung, Ausgabenbelege, Liste)".
  click(in(page(), "receiptsZip"));
  const fs::path archive = out / ("Belege_" + fileLabel + ".zip");
  saveInApp(consultantDialog(), archive);
  ASSERT_TRUE(waitFor([&] { return notice() == "1 Ausgangsbeleg und 1 Ausgabe exportiert"; }))
      << notice();
  shot("belege-zip");
  const std::string archiveListing = python(
      "import zipfile,sys,csv,io\n"
      "z=zipfile.ZipFile(sys.argv[1])\n"
      "assert z.testzip() is None\n"
      "print(z.namelist())\n"
      "rows=list(csv.reader(io.StringIO(z.read('Eingangsbelege.csv').decode('cp1252')),delimiter=';"
      "'))\n"
      "print(rows[1][1], rows[1][7])",
      archive);
  // Umlauts and spaces become underscores: Müller turns into M_ller and Rechnung 17.pdf into
  // Rechnung_17.pdf.
  const std::string receipt =
      "Eingangsbelege/" + today.toIso() + "_Baustoff_M_ller_GmbH_Rechnung_17.pdf";
  EXPECT_NE(archiveListing.find("'" + receipt + "'"), std::string::npos) << archiveListing;
  // The path in the list has to be the very name of the entry in the archive, or the reader
  // couldn't find the receipt from its row.
  EXPECT_NE(archiveListing.find("Baustoff Müller GmbH " + receipt), std::string::npos)
      << archiveListing;

  // 5. "Belege an DATEV übertragen (…)", "Direkt senden", "2 Belege übertragen".
  QObject* uploadButton = in(page(), "datevUpload");
  ASSERT_NE(uploadButton, nullptr);
  EXPECT_EQ(uploadButton->property("text").toString().toStdString(),
            "Belege an DATEV übertragen (" + label + ")");
  click(uploadButton);
  // Searched from the window, since the dialog isn't looked for among the page's own items.
  QObject* dialog = window->findChild<QObject*>("datevUploadDialog");
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(waitFor([&] { return dialog->property("opened").toBool(); }));
  auto* upload = dialog->property("upload").value<ui::DatevUploadModel*>();
  ASSERT_NE(upload, nullptr);
  click(in(dialog, "uploadMode:Direkt senden"));
  EXPECT_TRUE(upload->direct());
  QObject* send = in(dialog, "uploadSend");
  ASSERT_NE(send, nullptr);
  EXPECT_EQ(send->property("text").toString(), "2 Belege übertragen");
  // The key of the first receipt in the first section, read from the nested lists the dialog
  // itself is fed with.
  const QString oneRow =
      upload->sections()[0].toMap()["rows"].toList()[0].toMap()["key"].toString();
  // Taking one receipt out and putting it back shows that the button counts the choice and uses
  // the singular for one.
  upload->toggle(oneRow);
  EXPECT_EQ(send->property("text").toString(), "1 Beleg übertragen");
  upload->toggle(oneRow);
  shot("datev-upload");
  click(send);
  ASSERT_TRUE(waitFor([&] { return !upload->busy(); }, 30000)) << upload->status().toStdString();
  // Each receipt travels in its own mail, hence two mails for two receipts.
  EXPECT_EQ(upload->status().toStdString(),
            "2 Belege in 2 E-Mails an DATEV gesendet. DATEV meldet Fehler per Mail an " +
                MailService::fromAddress(store.ui, store.company()) + ".");
  EXPECT_TRUE(upload->problems().isEmpty()) << upload->problems().join("\n").toStdString();
  EXPECT_EQ(store.datevUploads().size(), 2u);
  // Receipts already sent are no longer chosen, so a second press wouldn't send them again.
  EXPECT_EQ(send->property("text").toString(), "0 Belege übertragen");
  shot("datev-upload-gesendet");
  // Has to happen before the test ends, because mail is a local object and the screens would keep
  // a dangling pointer.
  ui::useMailService(nullptr);
  // The server numbers its files from the second mail on, so this one exists only if both mails
  // arrived.
  ASSERT_TRUE(fs::exists(peer.file("-2.received.eml")));
  // The mails are copied into the output folder, which also puts them under the password search at
  // the end.
  fs::copy_file(peer.file(".received.eml"), out / "DATEV_Upload_1.eml",
                fs::copy_options::overwrite_existing);
  fs::copy_file(peer.file("-2.received.eml"), out / "DATEV_Upload_2.eml",
                fs::copy_options::overwrite_existing);
  // The default policy makes Python return the newer message class, which has iter_attachments and
  // decodes headers and file names.
  const std::string readMail =
      "import email,sys\n"
      "from email import policy\n"
      "m=email.message_from_binary_file(open(sys.argv[1],'rb'),policy=policy.default)\n"
      "a=[p for p in m.iter_attachments()]\n"
      "print(m['To'], '|', m['Subject'], '|', len(a))\n"
      "for p in a: print(p.get_content_type(), p.get_filename(), p.get_content()[:4]==b'%PDF')";
  const std::string first = python(readMail, out / "DATEV_Upload_1.eml");
  // The invoice's file name contains its number, so only the text around it is compared; the
  // expense's name is known in full.
  EXPECT_EQ(first.rfind("rechnungsausgang@uploadmail.datev.de | Ausgangsrechnungen " + label +
                            " | 1\napplication/pdf Rechnung_",
                        0),
            0u)
      << first;
  EXPECT_TRUE(first.ends_with(".pdf True\n")) << first;
  const std::string second = python(readMail, out / "DATEV_Upload_2.eml");
  EXPECT_EQ(second, "rechnungseingang@uploadmail.datev.de | Eingangsrechnungen " + label +
                        " | 1\napplication/pdf Rechnung_17.pdf True\n")
      << second;

  // The firm database beside the files; the mail password is in none of them.
  fs::copy_file(databaseLocation(), out / "firma.db", fs::copy_options::overwrite_existing);
  for (const auto& file : fs::directory_iterator(out))
    EXPECT_EQ(slurp(file.path()).find(testing::kSmtpTestPassword), std::string::npos)
        << file.path();
}

}  // namespace
}  // namespace korvane
