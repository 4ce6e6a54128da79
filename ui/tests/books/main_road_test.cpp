// The main road of the books, tried as a new user would on a fresh data
// folder whose firm settings are complete (SKR03, fiscal year from January),
// the clock at 16 March 2026, 10:00: from the consultant's balance list of
// 2025 through a manual booking, the trial balance, a fixed asset and its
// depreciation booked at the closing, to the period lock, the journal, the
// audit log and the export for the tax audit.
#include <gtest/gtest.h>

#include <QDate>
#include <QElapsedTimer>
#include <QQuickItem>
#include <QUrl>
#include <filesystem>
#include <fstream>

#include "core/tests/support/run_tool.h"
#include "data/src/db_location.h"
#include "data/src/store.h"
#include "ui/books/assets_ui.h"
#include "ui/books/gobd_ui.h"
#include "ui/books/ledger_ui.h"
#include "ui/shell/shell.h"
#include "ui/tests/books/books_window.h"
#include "ui/tests/find_item.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

// Finds controls by object name and sets them off through their QML signals and methods, not by
// mouse events. After each action the helpers let the window settle, since the next look-up relies
// on the page being up to date. Those that use ASSERT return void, as the macro demands, and a
// failure ends the helper alone.
class BooksMainRoad : public testing::BooksWindow {
 protected:
  fs::path out = testing::testOutDir("ui-books");
  int step = 0;

  // Numbers the pictures in the order taken, as "01-" and "02-", so that sorting by name follows
  // the road through the program.
  void shot(const std::string& what) {
    char prefix[8];
    std::snprintf(prefix, sizeof prefix, "%02d-", ++step);
    testing::testOutDir("screens/books");
    saveScreen("books/" + std::string(prefix) + what + ".png");
  }
  // A missing item is recorded as a failure and comes back as null, and a null scope is answered
  // without a search. Nested look-ups therefore report the missing name, but a caller that uses
  // the result directly needs the item to exist.
  QObject* in(QObject* scope, const char* name) {
    QObject* o = scope ? testing::findItem(scope, name) : nullptr;
    EXPECT_NE(o, nullptr) << name;
    return o;
  }
  // Emitting the signal would run the handler even on a hidden or disabled button, so both states
  // are checked first, as a user could not press it either.
  void click(QObject* button) {
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->property("visible").toBool()) << button->objectName().toStdString();
    ASSERT_TRUE(button->property("enabled").toBool()) << button->objectName().toStdString();
    QMetaObject::invokeMethod(button, "clicked");
    settle();
  }
  // A tab chosen as a tap does: the button checks itself and the bar follows.
  void tab(int index) {
    QObject* button = in(top(), ("ledgerTab:" + std::to_string(index)).c_str());
    ASSERT_NE(button, nullptr);
    QMetaObject::invokeMethod(button, "toggle");
    settle(300);
  }
  void type(QObject* field, const QString& text) {
    ASSERT_NE(field, nullptr);
    // Number fields have an inner input. Setting its text from code does not emit textEdited, so
    // the signal is sent by hand or the field would not take the value over. Other fields get
    // their text with the edited signal.
    if (QObject* input = testing::findItem(field, "decimalInput")) {
      input->setProperty("text", text);
      QMetaObject::invokeMethod(input, "textEdited");
      return;
    }
    QMetaObject::invokeMethod(field, "edited", Q_ARG(QString, text));
  }
  // The day taken in the field's calendar.
  void pick(QObject* field, const QDate& day) {
    QObject* picker = in(field, "datePicker");
    ASSERT_NE(picker, nullptr);
    QMetaObject::invokeMethod(picker, "open");
    ASSERT_TRUE(opened(picker));
    picker->setProperty("selected", QDateTime(day, QTime(0, 0)));
    QMetaObject::invokeMethod(picker, "accept");
    ASSERT_TRUE(waitFor([&] { return !picker->property("visible").toBool(); }));
    settle();
  }
  // An entry of a drop-down chosen by its shown text.
  void choose(QObject* box, const QString& text) {
    ASSERT_NE(box, nullptr);
    int index = -1;
    // find() gives -1 for a text that is not in the list, which the next check turns into a
    // failure naming the text. Setting the index does not emit activated, so that is sent too.
    QMetaObject::invokeMethod(box, "find", Q_RETURN_ARG(int, index), Q_ARG(QString, text));
    ASSERT_GE(index, 0) << text.toStdString();
    box->setProperty("currentIndex", index);
    QMetaObject::invokeMethod(box, "activated", Q_ARG(int, index));
    settle();
  }
  // "opened" turns true when the popup has finished opening, later than "visible". A null popup
  // gives false once the time is up.
  bool opened(QObject* popup) {
    return waitFor([&] { return popup && popup->property("opened").toBool(); });
  }
  void confirm(QObject* dialog) {
    ASSERT_TRUE(opened(dialog));
    QMetaObject::invokeMethod(dialog, "accept");
    ASSERT_TRUE(waitFor([&] { return !dialog->property("visible").toBool(); }));
    settle();
  }
  // The file the user picks in the system's open dialog.
  void openFile(QObject* dialog, const fs::path& file) {
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(waitFor([&] { return dialog->property("visible").toBool(); }));
    // The file has to be set before accepted is sent, since the handler reads it from the dialog.
    // The dialog is closed afterwards, because emitting the signal does not do that.
    dialog->setProperty("selectedFile", QUrl::fromLocalFile(QString::fromStdString(file.string())));
    QMetaObject::invokeMethod(dialog, "accepted");
    QMetaObject::invokeMethod(dialog, "close");
    settle();
  }
  void destination(int index) {
    nav->navigate(index);
    settle(300);
  }
  void back() {
    QMetaObject::invokeMethod(shell, "pop");
    // A depth of 1 means that nothing lies over the shell's own page any more, so the next look-up
    // does not meet a page on its way out.
    ASSERT_TRUE(waitFor([&] {
      return shell->property("navigator").value<QObject*>()->property("depth").toInt() == 1;
    }));
    settle();
  }
  QObject* page() { return shell->property("destinationPage").value<QObject*>(); }
  // Null while no page is on top or the top page has no ledger, so it can serve as the condition
  // of a wait. It is fetched again after each opening, as every visit brings a new page.
  ui::LedgerPageState* ledger() {
    return top() ? top()->property("ledger").value<ui::LedgerPageState*>() : nullptr;
  }
  // The fixed output encoding makes umlauts print alike in every locale. Script and path are
  // quoted for the shell, and as just the output is returned, a script that fails shows up as text
  // that differs.
  std::string python(const std::string& script, const fs::path& file) {
    return testing::runTool("PYTHONIOENCODING=utf-8 " + testing::debianPython() + " -c " +
                            testing::shellQuote(script) + " " + testing::shellQuote(file.string()))
        .output;
  }
};

// One long test on purpose: each part needs the bookings the earlier ones left, and the counts add
// up from 5 opening bookings to 6 and then 7.
TEST_F(BooksMainRoad, NewUserFromOpeningBalancesToTaxAudit) {
  CompanySettings firm = testing::completeFirm();
  // The chart decides the account numbers expected below, such as 4930, 1576 and 4830, and the
  // January start makes the year run from 01.01. to 31.12.
  firm.chartOfAccounts = "SKR03";
  firm.fiscalYearStartMonth = 1;
  ASSERT_NO_FATAL_FAILURE(start(std::move(firm)));
  ui::StoreContext* context = startup()->storeContext();
  context->setNow(LocalDateTime(Date{2026, 3, 16}, 10));
  Store& store = *context->store();

  // "Auswertungen" → "Hauptbuch", still empty.
  destination(9);
  ASSERT_EQ(in(page(), "pageTitle")->property("text").toString(), "Auswertungen und Steuern");
  shot("auswertungen");
  click(in(page(), "ledger"));
  ASSERT_TRUE(waitFor([&] { return ledger() != nullptr; }));
  // The year comes from the clock set above.
  EXPECT_EQ(ledger()->year(), 2026);
  EXPECT_EQ(ledger()->journal()->count(), 0);
  EXPECT_EQ(in(top(), "periodText")->property("text").toString(), "01.01.2026 bis 31.12.2026");
  shot("hauptbuch-leer");

  // "Freie Buchungen" → "Eröffnungsbuchungen aus Saldenliste" with the list of 2025.
  tab(3);
  EXPECT_EQ(ledger()->tab(), ui::LedgerPageState::bookingsTab);
  shot("freie-buchungen-leer");
  click(in(top(), "openingImport"));
  QObject* question = in(top(), "ledgerConfirm");
  ASSERT_TRUE(opened(question));
  EXPECT_EQ(question->property("title").toString(), "Eröffnungsbuchungen zum 01.01.2026");
  shot("eroeffnung-frage");
  confirm(question);
  openFile(in(top(), "ledgerFileDialog"),
           fs::path(KORVANE_SOURCE_DIR) / "testdata/books/saldenliste-2025.csv");
  // rfind from position 0 finding 0 means "starts with". The next check makes sure that no
  // remainder went to the carry-forward accounts, so the list balanced by itself.
  EXPECT_EQ(notice().rfind("5 Eröffnungsbuchungen angelegt (Konto: Konto", 0), 0u) << notice();
  EXPECT_EQ(notice().find("Rest auf den Vortragskonten"), std::string::npos) << notice();
  ASSERT_EQ(store.bookings.size(), 5u);  // 8400 is not a balance-sheet account
  for (const ManualBooking& b : store.bookings) {
    EXPECT_EQ(b.kind, ManualBookingKind::opening);
    EXPECT_EQ(b.date, (Date{2026, 1, 1}));
    EXPECT_EQ(b.document, "EB");
  }
  EXPECT_EQ(ledger()->bookings()->count(), 5);
  shot("eroeffnungsbuchungen");

  // "Buchung": 12.02.2026, 4930 an 1200, 119,00 €, "19 %", "B-17", "Büromaterial".
  click(in(top(), "newBooking"));
  QObject* dialog = in(top(), "bookingDialog");
  ASSERT_TRUE(opened(dialog));
  pick(in(dialog, "bookingDate"), QDate(2026, 2, 12));
  type(in(dialog, "bookingAccount"), "4930");
  type(in(dialog, "bookingCounter"), "1200");
  type(in(dialog, "bookingAmount"), "119,00");
  // The amount is gross: 119,00 € at 19 % splits into 100 € for the expense account and 19 € input
  // tax, which the ledger shows below.
  choose(in(dialog, "bookingTaxBox"), "19 %");
  type(in(dialog, "bookingDocument"), "B-17");
  type(in(dialog, "bookingText"), "Büromaterial");
  EXPECT_EQ(in(dialog, "bookingAccountName")->property("value").toString(), "Bürobedarf");
  shot("buchung");
  click(in(dialog, "bookingSave"));
  ASSERT_TRUE(waitFor([&] { return !dialog->property("visible").toBool(); }));
  ASSERT_EQ(store.bookings.size(), 6u);
  // A reference into the store's list, read before the next booking is added.
  const ManualBooking& office = store.bookings[5];
  EXPECT_EQ(office.date, (Date{2026, 2, 12}));
  EXPECT_EQ(office.amount, Decimal::parse("119"));
  EXPECT_EQ(office.taxRate, Decimal(19));
  EXPECT_EQ(office.document, "B-17");
  EXPECT_EQ(office.text, "Büromaterial");
  // Its tax lies on the input-tax account 1576.
  EXPECT_EQ(store.ledger().balanceAt("1576", Date{2026, 2, 12}), Decimal::parse("19"));
  EXPECT_EQ(store.ledger().balanceAt("4930", Date{2026, 2, 12}), Decimal::parse("100"));
  shot("freie-buchungen");

  // "Summen- und Saldenliste" of the year, balanced, "Als CSV".
  tab(2);
  const QString heading = in(top(), "susaHeading")->property("text").toString();
  // The suffix tells that debit and credit agree, after the opening bookings as well as the one
  // with tax.
  EXPECT_TRUE(heading.endsWith(" (ausgeglichen)")) << heading.toStdString();
  shot("summen-und-saldenliste");
  click(in(top(), "susaCsv"));
  const fs::path susa = out / "SuSa_31.12.2026.csv";
  saveAs(in(top(), "ledgerSaveDialog"), susa);
  EXPECT_EQ(notice(), "Gespeichert: SuSa_31.12.2026.csv");
  // Reads the file back with another program's CSV reader, in the encoding and with the separator
  // expected of it. The printed count leaves out the heading row.
  const std::string susaRows = python(
      "import csv,sys\n"
      "rows=list(csv.reader(open(sys.argv[1],encoding='cp1252',newline=''),delimiter=';'))\n"
      "print(rows[0][0], rows[0][8], len(rows)-1)\n"
      "print([r[0] for r in rows[1:]])\n"
      "print(next(r for r in rows if r[0]=='1576')[8:])",
      susa);
  // Seven accounts: the five with opening balances, plus 1576 and 4930 from the manual booking.
  // The last line shows the tax of 19,00 on the debit side.
  EXPECT_EQ(susaRows,
            "Konto Saldo 7\n['0490', '0800', '1000', '1200', '1576', '1600', '4930']\n"
            "['19,00', 'S']\n")
      << susaRows;
  back();

  // "Anlagen" → "Anlage": 1000 "Laptop", 15.03.2025, 1.500,00 €, linear, 36 months, 0490.
  destination(13);
  ASSERT_EQ(in(page(), "pageTitle")->property("text").toString(),
            "Anlagen und wiederkehrende Ausgaben");
  shot("anlagen-leer");
  click(in(page(), "newAsset"));
  QObject* assetDialog = in(page(), "assetDialog");
  ASSERT_TRUE(opened(assetDialog));
  EXPECT_EQ(assetDialog->property("title").toString(), "Anlage erfassen");
  EXPECT_EQ(in(assetDialog, "assetNumber")->property("value").toString(), "1000");
  type(in(assetDialog, "assetName"), "Laptop");
  pick(in(assetDialog, "assetAcquired"), QDate(2025, 3, 15));
  type(in(assetDialog, "assetCost"), "1.500,00");
  choose(in(assetDialog, "assetMethod"), "Linear (§ 7 Abs. 1 EStG)");
  type(in(assetDialog, "assetLife"), "36");
  type(in(assetDialog, "assetAccount"), "0490");
  // 1500 € over 36 months is 41,67 € a month, rounded. Bought in March 2025, the laptop counts for
  // ten months of that year: 10 × 41,67 = 416,70 €.
  EXPECT_TRUE(
      in(assetDialog, "assetHint")->property("text").toString().startsWith("AfA 2025: 416,70 €."));
  shot("anlage");
  click(in(assetDialog, "assetSave"));
  ASSERT_TRUE(waitFor([&] { return !assetDialog->property("visible").toBool(); }));
  EXPECT_EQ(notice(), "Anlage 1000 gespeichert");
  ASSERT_EQ(store.assets.size(), 1u);
  EXPECT_EQ(store.assets[0].account, "0490");
  EXPECT_EQ(store.assets[0].cost, Decimal(1500));
  shot("anlagen");

  // "Abschluss" 2026: the year's depreciation, "Ausgewählte buchen".
  destination(9);
  click(in(page(), "ledger"));
  ASSERT_TRUE(waitFor([&] { return ledger() != nullptr; }));
  tab(6);
  ui::ClosingViewModel* closing = ledger()->closing();
  ASSERT_EQ(closing->proposalList().size(), 1u);
  // Taken by value, because booking the proposal removes it from the list.
  const ManualBooking depreciation = closing->proposalList()[0].booking;
  EXPECT_EQ(depreciation.account, "4830");
  EXPECT_EQ(depreciation.counter, "0490");
  // A full year of the same monthly sum: 12 × 41,67 = 500,04 €.
  EXPECT_EQ(depreciation.amount, Decimal::parse("500.04"));
  EXPECT_EQ(depreciation.date, (Date{2026, 12, 31}));
  shot("abschluss");
  click(in(top(), "closingBook"));
  question = in(top(), "ledgerConfirm");
  ASSERT_TRUE(opened(question));
  EXPECT_EQ(question->property("message").toString(),
            "1 Buchung zum 31.12.2026. Bis zur Festschreibung lässt sie sich ändern oder "
            "löschen.");
  confirm(question);
  EXPECT_EQ(notice(), "1 Abschlussbuchung gebucht.");
  // The proposal goes once it is booked, so the same depreciation cannot be booked a second time
  // from here.
  EXPECT_TRUE(closing->proposalList().empty());
  ASSERT_EQ(store.bookings.size(), 7u);
  EXPECT_EQ(store.bookings[6].kind, ManualBookingKind::closing);
  shot("abschluss-gebucht");
  back();

  // "Einstellungen": "Bis 28.02.2026 festschreiben", then "Journal als CSV".
  destination(10);
  QObject* lock = in(page(), "slot:periodLock");
  QObject* lockButton = in(lock, "lockButton");
  // The button offers the end of the last full month, which for a clock at 16 March 2026 is 28
  // February.
  EXPECT_EQ(lockButton->property("text").toString(), "Bis 28.02.2026 festschreiben");
  click(lockButton);
  question = in(lock, "lockConfirm");
  ASSERT_TRUE(opened(question));
  shot("festschreiben-frage");
  confirm(question);
  EXPECT_EQ(notice(), "Festgeschrieben bis 28.02.2026");
  ASSERT_TRUE(store.company().lockedUntil);
  EXPECT_EQ(store.company().lockedUntil->date(), (Date{2026, 2, 28}));
  // With February locked there is no further full month to lock, so the button is disabled.
  EXPECT_FALSE(lockButton->property("enabled").toBool());
  // Six of the seven bookings: the five of 1 January and the one of 12 February. The depreciation
  // of 31 December lies after the lock date and stays out of the journal.
  EXPECT_EQ(in(lock, "journalStatusText")->property("text").toString(),
            "Journal: 6 Buchungen in 1 Stapel bis 28.02.2026, Prüfsummen und Nummernfolge "
            "geprüft.");
  shot("festgeschrieben");
  click(in(lock, "journalCsv"));
  const fs::path journal = out / "Journal_bis_28.02.2026.csv";
  saveAs(in(lock, "journalSaveDialog"), journal);
  // The numbers run from 1 to 6 without a gap. The booking with tax takes a single row with its
  // gross amount, where the trial balance showed tax and expense apart.
  const std::string journalRows = python(
      "import csv,sys\n"
      "rows=list(csv.reader(open(sys.argv[1],encoding='cp1252',newline=''),delimiter=';'))\n"
      "print(rows[0][0], len(rows)-1, [r[0] for r in rows[1:]])\n"
      "print(next(r for r in rows if r[6]=='B-17')[2:8])",
      journal);
  EXPECT_EQ(journalRows,
            "Buchungsnr. 6 ['1', '2', '3', '4', '5', '6']\n"
            "['4930', '1200', 'S', '119,00', 'B-17', 'Büromaterial']\n")
      << journalRows;

  // "Auswertungen" → "Änderungsprotokoll", "Als CSV exportieren".
  destination(9);
  click(in(page(), "auditLog"));
  // The page appears before its entries are there, so the wait covers the loading as well; a count
  // read too early could be too low.
  ASSERT_TRUE(waitFor([&] {
    auto* log = top() ? top()->property("log").value<ui::AuditLogPageModel*>() : nullptr;
    return log && !log->loading();
  }));
  auto* log = top()->property("log").value<ui::AuditLogPageModel*>();
  EXPECT_GE(log->count(), 10);
  shot("aenderungsprotokoll");
  click(in(top(), "auditCsv"));
  const fs::path audit = out / "Aenderungsprotokoll.csv";
  saveAs(in(top(), "auditSaveDialog"), audit);
  // Prints each area once and sorted, so the check does not depend on the order or number of
  // entries. The last line looks for the lock with its date.
  const std::string auditRows = python(
      "import csv,sys\n"
      "rows=list(csv.reader(open(sys.argv[1],encoding='cp1252',newline=''),delimiter=';'))\n"
      "print(rows[0])\n"
      "print(sorted(set(r[1] for r in rows[1:])))\n"
      "print(any(r[3]=='festgeschrieben' and r[4]=='bis 28.02.2026' for r in rows))",
      audit);
  EXPECT_EQ(auditRows,
            "['Zeitpunkt', 'Bereich', 'ID', 'Aktion', 'Detail', 'Benutzer']\n"
            "['asset', 'booking', 'company', 'journal']\nTrue\n")
      << auditRows;
  back();

  // The export for the tax audit of 2026: "Jahr", "Datenexport Betriebsprüfung 2026".
  click(in(page(), "period:Jahr"));
  QObject* taxAudit = in(page(), "taxAudit");
  EXPECT_EQ(taxAudit->property("text").toString(), "Datenexport Betriebsprüfung 2026");
  click(taxAudit);
  const fs::path zip = out / "Betriebspruefung_2026.zip";
  saveAs(window->findChild<QObject*>("gobdSaveDialog"), zip);
  shot("betriebspruefung");
  // testzip() returns None when the checksum of every member matches. Splitting at the line ends
  // can leave an empty last piece, so the journal's empty lines are not counted.
  const std::string listing = python(
      "import zipfile,sys\n"
      "z=zipfile.ZipFile(sys.argv[1])\n"
      "assert z.testzip() is None\n"
      "names=z.namelist()\n"
      "print(names)\n"
      "print(len(z.read('LIESMICH.txt').decode('cp1252').split('\\r\\n')))\n"
      "j=z.read('Journal.csv').decode('cp1252').split('\\r\\n')\n"
      "print(len([l for l in j if l]))\n"
      "x=z.read('index.xml').decode('latin-1')\n"
      "print('Journal.csv' in x, x.startswith('<?xml'))",
      zip);
  // The names are compared as a list, so a file added, dropped or moved within the archive makes
  // this check fail.
  EXPECT_EQ(listing,
            "['Journal.csv', 'belege.csv', 'positionen.csv', 'zahlungen.csv', 'ausgaben.csv', "
            "'ausgabenpositionen.csv', 'kontakte.csv', 'bank.csv', 'kasse.csv', 'protokoll.csv', "
            "'index.xml', 'LIESMICH.txt']\n5\n7\nTrue True\n")
      << listing;

  // A copy of the plain firm database beside them.
  fs::copy_file(databaseLocation(), out / "korvane.db", fs::copy_options::overwrite_existing);
}

}  // namespace
}  // namespace korvane
