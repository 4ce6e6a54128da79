// The main road of the finance screens, tried as a new user would on a fresh
// data folder whose firm settings are complete: a bank statement imported,
// an incoming payment matched to its invoice, a booking rule made from a
// debit, a supplier's invoice uploaded, its transfer file written, a cash
// book opened and written up, and its CSV exported.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QQuickItem>
#include <QUrl>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "core/src/base/de_format.h"
#include "core/src/render/pdf_doc.h"
#include "core/tests/support/event_loop.h"
#include "core/tests/support/run_tool.h"
#include "core/tests/support/test_paths.h"
#include "data/src/db_location.h"
#include "data/src/store.h"
#include "ui/finance/cash.h"
#include "ui/finance/finance.h"
#include "ui/finance/transfer_ui.h"
#include "ui/shell/shell.h"
#include "ui/tests/documents/doc_fixture.h"
#include "ui/tests/find_item.h"
#include "ui/tests/temp_app_folder.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

// Indexes handed to ShellModel::navigate. The test checks the page titles right after going to 7
// and 6, so a shifted order of destinations shows up there; for 8 the lookup of the cash page's
// own items does the same.
constexpr int kExpenses = 6, kBank = 7, kCash = 8;

// The supplier's invoice as its PDF with a text layer.
std::string supplierInvoice() {
  // Absolute font paths: the machine running the test needs the Inter files in exactly this place.
  const pdf::Fonts fonts{"/usr/share/fonts/opentype/inter/Inter-Regular.otf",
                         "/usr/share/fonts/opentype/inter/Inter-SemiBold.otf",
                         {}};
  pdf::Document doc(fonts);
  // Every element is spelled as a std::string because the braced list must deduce to one element
  // type; a bare literal beside them would not compile. The amounts add up, 500,00 + 95,00 =
  // 595,00, and the end of the test compares that total, the invoice number and the IBAN with what
  // the program read from this PDF.
  for (const std::string& line :
       {std::string("Baustoff Müller GmbH · Industrieweg 7 · 12345 Beispielstadt"), std::string(),
        std::string("Muster Bau GmbH"), std::string("Werkstraße 4"), std::string("50667 Köln"),
        std::string(), std::string("Rechnung"), std::string("Rechnungsnummer: R-2025-0815"),
        "Rechnungsdatum: " + dateDe(Date::today()), std::string(),
        std::string("Fliesenkleber, 20 Sack"), std::string(), std::string("Nettobetrag 500,00 EUR"),
        std::string("MwSt 19 % 95,00 EUR"), std::string("Gesamtbetrag 595,00 EUR"), std::string(),
        std::string("Bitte überweisen Sie auf IBAN DE89 3704 0044 0532 0130 00")})
    doc.add(line.empty() ? pdf::spacer(8) : pdf::text(line, {.size = 11}));
  return doc.renderPdf();
}

// Drives the running program through its QML objects: items are found by object name, and their
// signals are emitted or properties set instead of sending mouse and key events. After each action
// the event loop has to run, by a fixed pause or until a condition holds, before the result is
// read. An ASSERT_ inside one of these void helpers ends only that helper; the test body goes on
// with its next statement.
class FinanceMainRoad : public testing::TempAppFolder {
 protected:
  fs::path out = testing::testOutDir("ui-finance");
  int step = 0;

  // The counter goes up before it is used, so the first picture is finance/road-01-bank-leer.png.
  // A new shot in the middle renumbers all those after it.
  void shot(const std::string& what) {
    char prefix[8];
    std::snprintf(prefix, sizeof prefix, "%02d-", ++step);
    saveScreen("finance/road-" + std::string(prefix) + what + ".png");
  }
  QQuickItem* top() { return ui::navigatorContext(window); }
  // Read afresh on each call, so after navigate it gives the new destination's page; don't hold
  // its result across a change of destination. A page pushed on top, like the transfers, is
  // reached through top() instead.
  QObject* page() { return shell->property("destinationPage").value<QObject*>(); }
  // A null scope or an unknown name records a failure with the name and returns null. It uses
  // EXPECT_ because ASSERT_ cannot be used in a function that returns a value, so callers must
  // cope with null themselves.
  QObject* in(QObject* scope, const QString& name) {
    QObject* o = scope ? testing::findItem(scope, name) : nullptr;
    EXPECT_NE(o, nullptr) << name.toStdString();
    return o;
  }
  void settle(int ms = 150) { testing::runLoopFor(ms); }
  // Emitting the signal directly would also work on a hidden or disabled button, which a user
  // could not press; hence both checks come first.
  void click(QObject* button) {
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->property("visible").toBool()) << button->objectName().toStdString();
    ASSERT_TRUE(button->property("enabled").toBool()) << button->objectName().toStdString();
    QMetaObject::invokeMethod(button, "clicked");
    settle();
  }
  // "opened" becomes true only when the opening transition is over, while "visible" is already
  // true during it. A null popup never meets the condition, so the result is false.
  bool opened(QObject* popup) {
    return waitFor([&] { return popup && popup->property("opened").toBool(); });
  }
  // Waits on "visible", not on "opened": the latter is already false while the popup is still
  // fading out.
  bool closed(QObject* popup) {
    return waitFor([&] { return popup && !popup->property("visible").toBool(); });
  }
  void type(QObject* field, const QString& text) {
    ASSERT_NE(field, nullptr);
    // Setting the text from code does not emit textEdited, which Qt keeps for user input, so it is
    // emitted by hand. A field without such an inner input only gets its edited signal, carrying
    // the new text.
    if (QObject* input = testing::findItem(field, "decimalInput")) {
      input->setProperty("text", text);
      QMetaObject::invokeMethod(input, "textEdited");
      return;
    }
    QMetaObject::invokeMethod(field, "edited", Q_ARG(QString, text));
  }
  // Picks the entry with that value in a drop-down, as a click on it does.
  void choose(QObject* dropdown, const QString& value) {
    QObject* box = in(dropdown, "dropdownBox");
    ASSERT_NE(box, nullptr);
    int index = -1;
    // Looks up the entry's value, not its label: "phone" rather than "Telefon und Internet". An
    // unknown value gives -1, and so does a call that fails, since the index starts at -1.
    QMetaObject::invokeMethod(box, "indexOfValue", Q_RETURN_ARG(int, index),
                              Q_ARG(QVariant, QVariant(value)));
    ASSERT_GE(index, 0) << value.toStdString();
    box->setProperty("currentIndex", index);
    // A change of currentIndex from code does not emit activated; without this line the form would
    // not hear of the choice as it does after a click.
    QMetaObject::invokeMethod(box, "activated", Q_ARG(int, index));
    settle();
  }
  // The row of a bank transaction on screen, and an entry of its menu.
  void rowMenu(const std::string& txId, const char* entry) {
    auto* bank = page()->property("bank").value<ui::BankPageModel*>();
    const int at = bank->rows()->indexOf(QString::fromStdString(txId));
    ASSERT_GE(at, 0);
    // A ListView creates items only for rows in or near the visible part. Without scrolling there
    // first, a row further down might have no item to find.
    QMetaObject::invokeMethod(in(page(), "pageFlick"), "positionViewAtIndex", Q_ARG(int, at),
                              Q_ARG(int, 4 /* ListView.Contain */));
    QObject* row = nullptr;
    // The item may appear only after the list has been laid out again, so the lookup is repeated
    // inside the wait.
    ASSERT_TRUE(waitFor([&] {
      row = testing::findItem(page(), QString::fromStdString("bankRow:" + txId));
      return row != nullptr;
    }));
    click(in(row, "rowMenuButton"));
    QObject* menu = in(row, "rowMenu");
    ASSERT_TRUE(opened(menu));
    QMetaObject::invokeMethod(in(menu, QString("rowAction:") + entry), "triggered");
    settle(300);
  }
  // The program's save dialog takes this file, typed as a whole path into its
  // name field.
  void saveAs(QObject* dialog, const fs::path& file) {
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(waitFor([&] { return dialog->property("opened").toBool(); }));
    // The output folder may still hold the file of an earlier run; then the wait for its existence
    // below would be over before anything was saved.
    fs::remove(file);
    QObject* name = in(dialog, "saveFileName");
    ASSERT_NE(name, nullptr);
    name->setProperty("text", QString::fromStdString(file.string()));
    QMetaObject::invokeMethod(dialog, "save");
    ASSERT_TRUE(waitFor([&] { return fs::exists(file); }));
    // The page hears of the saved file once the dialog has closed.
    ASSERT_TRUE(waitFor([&] { return !dialog->property("visible").toBool(); }));
    settle();
  }
  // A page's dialogs hang as named properties on its "questions" object. The scope itself must not
  // be null; a page without such an object gives null, which opened() then reports as false.
  QObject* question(QObject* scope, const char* name) {
    QObject* questions = scope->property("questions").value<QObject*>();
    return questions ? questions->property(name).value<QObject*>() : nullptr;
  }

  // Set once the program has started; page() dereferences it and must not be called before.
  QObject* shell = nullptr;
};

// The statement and the bank's schema come from the sample files.
using FinanceMainRoadCorpus = FinanceMainRoad;

TEST_F(FinanceMainRoadCorpus, NewUserFromStatementToCashBook) {
  KORVANE_REQUIRE_CORPORA(corpora);
  const fs::path statement = corpora / "mt940/php-mt940/Spk/sample";
  setupAppDatabase(std::nullopt, keys);
  std::string invoiceId;
  {
    // The test's own store, confined to this block and closed before the program starts, so that
    // the program opens the data folder with the firm and the invoice already in it.
    auto store = Store::open(keys);
    store->company() = testing::completeFirm();
    store->saveCompany();
    SalesDoc d{.type = DocType::invoice};
    d.buyerName = "Hans und Erna Schneider";
    d.buyerStreet = "Lindenweg 4";
    d.buyerPostcode = "57072";
    d.buyerCity = "Siegen";
    d.date = LocalDateTime(Date{2010, 2, 10});
    d.lines.push_back(
        DocLine{.name = "Reparatur Dachrinne", .quantity = 1, .price = Decimal::parse("68.91")});
    store->saveDoc(d);
    store->finalizeDoc(d);
    // 68.91 net plus 19 %, rounded to 13.09, makes 82.00: the exact amount of the incoming payment
    // in the statement. Were it off by a cent, the invoice would not end up with nothing open.
    ASSERT_EQ(store->books().grossOf(d), Decimal(82));
    invoiceId = d.id;
    store->close();
  }
  ASSERT_NE(startApp(), nullptr);
  shell = window->property("shell").value<QObject*>();
  ASSERT_NE(shell, nullptr);
  auto* nav = shell->property("model").value<ui::ShellModel*>();
  // The running program's own store, so the checks below see what the screens changed without
  // opening the database a second time.
  Store& store = *startup()->storeContext()->store();

  // 1. "Bank" → "Kontoauszug importieren" with the savings bank's statement.
  nav->navigate(kBank);
  settle(300);
  ASSERT_EQ(in(page(), "pageTitle")->property("text").toString(), "Bank");
  shot("bank-leer");
  click(in(page(), "importButton"));
  QObject* importDialog = page()->property("importDialog").value<QObject*>();
  ASSERT_TRUE(waitFor([&] { return importDialog->property("visible").toBool(); }));
  // The dialog is not operated by hand: the file is set first, then accepted is emitted, so that
  // the page's handler finds the path in place.
  importDialog->setProperty("selectedFile",
                            QUrl::fromLocalFile(QString::fromStdString(statement.string())));
  QMetaObject::invokeMethod(importDialog, "accepted");
  QMetaObject::invokeMethod(importDialog, "close");
  ASSERT_TRUE(waitFor([&] { return store.bankTx.size() == 10; }));
  settle(300);
  shot("kontoauszug-importiert");

  // 2. The 82,00 € of Hans und Erna Schneider → "Rechnung zuordnen …" → the invoice.
  std::string paymentId, telekomId;
  // The statement's transactions get their ids on import, so the two needed are recognised by
  // content: the amount of +82 and a part of the counterparty's name.
  for (const BankTransaction& t : store.bankTx) {
    if (t.amount == Decimal(82)) paymentId = t.id;
    if (t.counterparty.find("DEUTSCHE TELEKOM") != std::string::npos) telekomId = t.id;
  }
  ASSERT_FALSE(paymentId.empty());
  ASSERT_FALSE(telekomId.empty());
  rowMenu(paymentId, "doc");
  QObject* picker = question(page(), "docPicker");
  ASSERT_TRUE(opened(picker));
  shot("rechnung-waehlen");
  click(in(picker, QString::fromStdString("entry:" + invoiceId)));
  ASSERT_TRUE(closed(picker));
  settle(300);
  ASSERT_TRUE(store.bankTx.find(paymentId)->isMatched());
  shot("rechnung-zugeordnet");

  // 3. The payment to DEUTSCHE TELEKOM AG → "Regel daraus anlegen …": an
  //    expense without receipt, "Telefon und Internet", 19 %.
  rowMenu(telekomId, "rule");
  QObject* ruleDialog = question(page(), "rule");
  ASSERT_TRUE(opened(ruleDialog));
  choose(in(ruleDialog, "ruleKind"), "expense");
  choose(in(ruleDialog, "ruleCategory"), "phone");
  choose(in(ruleDialog, "ruleTaxRate"), "19");
  shot("regel");
  click(in(ruleDialog, "ruleTake"));
  ASSERT_TRUE(closed(ruleDialog));
  settle(300);
  // The stored rule is only half of the result; that it was also applied to the very debit it came
  // from is checked at the end.
  ASSERT_EQ(store.company().bankRules.size(), 1u);
  shot("regel-gespeichert");

  // 4. "Ausgaben" → "Belege hochladen": the supplier's invoice → "Speichern".
  nav->navigate(kExpenses);
  settle(300);
  ASSERT_EQ(in(page(), "pageTitle")->property("text").toString(), "Ausgaben");
  shot("ausgaben");
  const fs::path receipt = out / "Rechnung_R-2025-0815.pdf";
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before the upload reads it.
  std::ofstream(receipt, std::ios::binary) << supplierInvoice();
  click(in(page(), "uploadReceipts"));
  QObject* upload = page()->property("uploadDialog").value<QObject*>();
  ASSERT_TRUE(waitFor([&] { return upload->property("visible").toBool(); }));
  upload->setProperty("selectedFile",
                      QUrl::fromLocalFile(QString::fromStdString(receipt.string())));
  QMetaObject::invokeMethod(upload, "accepted");
  QMetaObject::invokeMethod(upload, "close");
  QObject* editor = question(page(), "expense");
  ASSERT_TRUE(opened(editor));
  settle(300);
  shot("beleg-erkannt");
  // Counted just before saving rather than assumed, because the rule from step 3 has already
  // created an expense of its own.
  const std::size_t expensesBefore = store.expenses.size();
  click(in(editor, "expenseSave"));
  ASSERT_TRUE(closed(editor));
  ASSERT_TRUE(waitFor([&] { return store.expenses.size() == expensesBefore + 1; }));
  std::string receiptExpenseId;
  // Nothing was typed into the editor, so finding the expense by this number also shows that it
  // was read from the PDF.
  for (const Expense& e : store.expenses)
    if (e.documentNumber == "R-2025-0815") receiptExpenseId = e.id;
  ASSERT_FALSE(receiptExpenseId.empty());
  settle(300);
  shot("beleg-gespeichert");

  // 5. "Zahlungen vorbereiten" → its order → "Datei erzeugen" (pain.001.001.09).
  click(in(page(), "prepareTransfers"));
  // Pushing the page takes a moment, and until then top() is an object without this property;
  // isValid tells the two apart.
  ASSERT_TRUE(waitFor([&] { return top() && top()->property("transfers").isValid(); }));
  auto* transfers = top()->property("transfers").value<ui::TransferPageModel*>();
  ASSERT_NE(transfers, nullptr);
  // The new expense is chosen without a tick from the test. The Telekom expense, fully paid by its
  // bank transaction, does not add a second one.
  ASSERT_EQ(transfers->chosenCount(), 1);
  settle(300);
  shot("zahlungen-vorbereiten");
  click(in(top(), "createFile"));
  const fs::path sepa = out / ("Ueberweisungen_" + Date::today().toIso() + ".xml");
  saveAs(top()->property("saveDialog").value<QObject*>(), sepa);
  ASSERT_TRUE(store.expenses.find(receiptExpenseId)->transferPreparedAt);
  shot("datei-erzeugt");
  const fs::path xsd = corpora / "sepa/iso20022/pain.001.001.09.xsd";
  // The tool's error output is joined to its normal output, so a schema violation appears in the
  // failure message.
  const auto lint =
      testing::runTool("xmllint --noout --schema " + testing::shellQuote(xsd.string()) + " " +
                       testing::shellQuote(sepa.string()) + " 2>&1");
  EXPECT_EQ(lint.exitCode, 0) << lint.output;
  QMetaObject::invokeMethod(shell, "pop");
  // Depth 1 means that only the destination's page is left on the stack, which the next navigate
  // starts from.
  ASSERT_TRUE(waitFor([&] {
    return shell->property("navigator").value<QObject*>()->property("depth").toInt() == 1;
  }));

  // 6. "Kasse" → "Kasse eröffnen" with 200,00 € → "Ausgabe": 23,80 € at 19 %,
  //    "Bürobedarf", "Druckerpapier" → "Buchen" → the CSV.
  nav->navigate(kCash);
  settle(300);
  shot("kasse-leer");
  QMetaObject::invokeMethod(in(page(), "noCashBook"), "action");  // its button "Kasse eröffnen"
  QObject* openBook = question(page(), "openBook");
  ASSERT_TRUE(opened(openBook));
  type(in(openBook, "cashBookBalance"), "200,00");
  shot("kasse-eroeffnen");
  click(in(openBook, "cashBookOpen"));
  ASSERT_TRUE(closed(openBook));
  ASSERT_TRUE(waitFor([&] { return store.cashBooks.size() == 1; }));
  click(in(page(), "cashExpense"));
  QObject* entry = question(page(), "cashEntry");
  ASSERT_TRUE(opened(entry));
  choose(in(entry, "cashKind"), "expense");
  type(in(entry, "cashAmount"), "23,80");
  choose(in(entry, "cashTaxRate"), "19");
  choose(in(entry, "cashCategory"), "office");
  type(in(entry, "cashText"), "Druckerpapier");
  shot("barausgabe");
  click(in(entry, "cashBook"));
  ASSERT_TRUE(closed(entry));
  settle(300);
  auto* cash = page()->property("cash").value<ui::CashPageModel*>();
  // 200,00 - 23,80 = 176,20: the amount entered is gross, and the 19 % is contained in it, not
  // added. The model and the label on screen are compared separately.
  EXPECT_EQ(cash->balanceText(), "Bestand 176,20 €");
  EXPECT_EQ(in(page(), "cashBalance")->property("text").toString(), "Bestand 176,20 €");
  shot("kasse-gebucht");
  click(in(page(), "cashMenuButton"));
  QMetaObject::invokeMethod(in(page(), "exportCsv"), "triggered");
  const fs::path csv = out / "Kassenbuch_Kasse.csv";
  saveAs(page()->property("saveDialog").value<QObject*>(), csv);
  std::ifstream csvFile(csv, std::ios::binary);
  const std::string csvText((std::istreambuf_iterator<char>(csvFile)), {});
  // Only part of a row is searched for, so the columns before the text, and with them the day of
  // the run, don't matter.
  EXPECT_NE(csvText.find(";Druckerpapier;;23,80;19 %;176,20;"), std::string::npos) << csvText;

  // 7. Back on "Bank", the filter off: everything there, settled.
  nav->navigate(kBank);
  settle(300);
  click(in(page(), "onlyOpenChip"));
  auto* bank = page()->property("bank").value<ui::BankPageModel*>();
  EXPECT_FALSE(bank->onlyOpen());
  // With the filter off the matched transactions count too, giving the same 10 that were imported.
  EXPECT_EQ(bank->count(), 10);
  shot("bank-alle");

  // The invoice is paid by its transaction.
  const SalesDoc& invoice = *store.doc(invoiceId);
  EXPECT_EQ(invoice.status, DocStatus::paid);
  EXPECT_EQ(store.books().openOf(invoice), Decimal());
  const BankTransaction& payment = *store.bankTx.find(paymentId);
  // Exactly one allocation, checked fatally because the next line indexes it.
  ASSERT_EQ(payment.allocations.size(), 1u);
  EXPECT_EQ(payment.allocations[0].docId, invoiceId);
  // The rule is stored and its expense holds the payment to Telekom.
  const BankRule& rule = store.company().bankRules.at(0);
  EXPECT_EQ(rule.kind, AllocationKind::expense);
  EXPECT_EQ(rule.expenseCategory, ExpenseCategory::phone);
  const BankTransaction& telekom = *store.bankTx.find(telekomId);
  ASSERT_TRUE(telekom.isMatched());
  const Expense* ruleExpense = store.expenses.find(*telekom.allocations.at(0).expenseId);
  ASSERT_NE(ruleExpense, nullptr);
  // Gross and paid agree, so the rule's expense took the whole debit and leaves nothing open.
  EXPECT_EQ(ruleExpense->gross(), Decimal::parse("16.68"));
  EXPECT_EQ(ruleExpense->paid(), Decimal::parse("16.68"));
  EXPECT_EQ(ruleExpense->lines.at(0).category, ExpenseCategory::phone);
  // The new expense has its receipt and is marked prepared.
  const Expense& bought = *store.expenses.find(receiptExpenseId);
  EXPECT_EQ(bought.fileName, "Rechnung_R-2025-0815.pdf");
  EXPECT_TRUE(store.expenseFile(bought.id));
  EXPECT_EQ(bought.gross(), Decimal(595));
  EXPECT_TRUE(bought.transferPreparedAt);
  // The PDF prints the IBAN in groups of four; it is stored without the spaces.
  EXPECT_EQ(bought.iban, "DE89370400440532013000");

  // The firm's database beside the files.
  fs::copy_file(databaseLocation(), out / "firma.db", fs::copy_options::overwrite_existing);
}

}  // namespace
}  // namespace korvane
