// The expenses page with its filters and receipt inbox, the receipt upload
// with its merges, and the expense editor with its withholding box.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <filesystem>
#include <fstream>

#include "core/src/base/de_format.h"
#include "core/src/render/pdf_doc.h"
#include "core/src/staff/bauabzug.h"
#include "core/tests/support/event_loop.h"
#include "core/tests/support/facturx_pdf.h"
#include "core/tests/support/test_paths.h"
#include "ui/common/screen_hooks.h"
#include "ui/finance/finance.h"
#include "ui/tests/finance/finance_fixture.h"

namespace korvane::ui {
namespace {

namespace fs = std::filesystem;

bool waitFor(const std::function<bool()>& condition, int ms = 30000) {
  return testing::runLoopUntil(condition, ms);
}

// A supplier's invoice as a PDF with a text layer.
std::string invoicePdf(const std::string& supplier, const std::string& number) {
  const pdf::Fonts fonts{"/usr/share/fonts/opentype/inter/Inter-Regular.otf",
                         "/usr/share/fonts/opentype/inter/Inter-SemiBold.otf",
                         {}};
  pdf::Document doc(fonts);
  for (const std::string& line :
       {supplier + " · Industrieweg 7 · 12345 Beispielstadt", std::string(),
        std::string("Muster Bau GmbH"), std::string("Werkstraße 4"), std::string("50667 Köln"),
        std::string(), std::string("Rechnung"), "Rechnungsnummer: " + number,
        "Rechnungsdatum: " + dateDe(Date::today()), std::string(),
        std::string("Nettobetrag 500,00 EUR"), std::string("MwSt 19 % 95,00 EUR"),
        std::string("Gesamtbetrag 595,00 EUR"), std::string(),
        std::string("IBAN DE89 3704 0044 0532 0130 00")})
    doc.add(line.empty() ? pdf::spacer(8) : pdf::text(line, {.size = 11}));
  return doc.renderPdf();
}

TEST(InboxBanner, OneAndMore) {
  EXPECT_EQ(inboxBanner(1), "1 neuer Beleg im Eingangsordner");
  EXPECT_EQ(inboxBanner(2), "2 neue Belege im Eingangsordner");
}

TEST(UploadTexts, TitlesAndNotices) {
  Expense waiting;
  waiting.date = LocalDateTime(Date::parse("2025-03-05"));
  EXPECT_EQ(uploadTitle(0, 1, nullptr), "");
  EXPECT_EQ(uploadTitle(1, 3, nullptr), "Beleg 2 von 3");
  EXPECT_EQ(uploadTitle(0, 1, &waiting), "Beleg zur Ausgabe vom 05.03.2025 (Beleg fehlte)");
  EXPECT_EQ(uploadTitle(0, 2, &waiting),
            "Beleg 1 von 2: Beleg zur Ausgabe vom 05.03.2025 (Beleg fehlte)");
  EXPECT_EQ(uploadNotice(1, 0), "1 Beleg gespeichert");
  EXPECT_EQ(uploadNotice(2, 1), "2 Belege gespeichert, 1 Zahlung zugeordnet");
  EXPECT_EQ(uploadNotice(3, 2), "3 Belege gespeichert, 2 Zahlungen zugeordnet");
}

class ExpenseScreens : public testing::FinanceScreens {
 protected:
  void SetUp() override {
    FinanceScreens::SetUp();
    folder = testing::testOutDir("ui-finance-inbox") /
             ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(folder);
    fs::create_directories(folder);
    page = std::make_unique<ExpensesPageModel>();
    page->setStoreContext(context.get());
    page->componentComplete();
    QObject::connect(page.get(), &ExpensesPageModel::ask, page.get(),
                     [this](int, const QString& kind, const QVariantMap& c) {
                       asked = kind;
                       content = c;
                     });
  }
  void TearDown() override {
    page.reset();
    fs::remove_all(folder);
    FinanceScreens::TearDown();
  }
  ExpenseEditorModel* editor() {
    return qobject_cast<ExpenseEditorModel*>(content["editor"].value<QObject*>());
  }
  void answerEditor() { page->answer(page->question().id, true); }
  std::vector<std::string> listed() { return page->rows()->keys(); }
  void put(const fs::path& file, const std::string& bytes = "x") {
    std::ofstream(file, std::ios::binary) << bytes;
  }
  fs::path folder;
  std::unique_ptr<ExpensesPageModel> page;
  QString asked;
  QVariantMap content;
};

TEST_F(ExpenseScreens, FiltersAndTheReceiptCount) {
  Expense& paid = expense("Baumarkt Hammer", "100", "2025-03-01");
  paid.payments.push_back(Payment{.date = paid.date, .amount = paid.gross()});
  store().saveExpense(paid);
  Expense& credit = expense("Baumarkt Hammer", "-20", "2025-03-02");
  credit.note = "Rückgabe Fliesenkleber";
  store().saveExpense(credit);
  Expense& open = expense("Telekom", "10", "2025-03-03");
  open.fileName = "telekom.pdf";
  store().saveExpense(open);
  const std::string paidId = paid.id, creditId = credit.id, openId = open.id;
  EXPECT_EQ(listed(), (std::vector<std::string>{openId, creditId, paidId}));  // newest first
  EXPECT_EQ(page->withoutReceiptLabel(), "ohne Beleg (2)");
  page->setOnlyOpen(true);
  EXPECT_EQ(listed(), (std::vector<std::string>{openId}));
  page->setOnlyOpen(false);
  page->setWithoutReceipt(true);
  EXPECT_EQ(listed(), (std::vector<std::string>{creditId, paidId}));
  page->setQuery("kleber");  // from the note, which the list does not show
  EXPECT_EQ(listed(), (std::vector<std::string>{creditId}));
  EXPECT_EQ(page->withoutReceiptLabel(), "ohne Beleg (2)");
  const QVariantMap row = page->rows()->rowAt(0);
  EXPECT_EQ(row["open"], "bezahlt");
  EXPECT_EQ(row["subtitle"], "02.03.2025 · Wareneingang / Material");
}

TEST_F(ExpenseScreens, TheInboxCountsReceiptsAndForgetsAGoneFolder) {
  for (const char* name : {"a.pdf", "B.PDF", "c.jpeg", "~lock.pdf", ".hidden.pdf", "note.txt"})
    put(folder / name);
  fs::create_directories(folder / "Verarbeitet");
  put(folder / "Verarbeitet" / "old.pdf");
  page->chooseInbox(QUrl::fromLocalFile(QString::fromStdString(folder.string())));
  EXPECT_EQ(page->pendingCount(), 3);
  EXPECT_EQ(page->bannerText(), "3 neue Belege im Eingangsordner");
  EXPECT_EQ(store().ui.inboxDir, folder.string());
  EXPECT_NE(notice().find("Gespeicherte Belege wandern in den Unterordner „Verarbeitet“."),
            std::string::npos);
  const std::size_t before = notices->list.size();
  fs::remove_all(folder);
  page->scanInbox();
  EXPECT_EQ(page->pendingCount(), 0);
  EXPECT_EQ(notices->list.size(), before);
}

TEST_F(ExpenseScreens, DuplicatesAndExpensesWaitingForTheirReceipt) {
  Expense proposal;
  proposal.supplierName = "Baustoff Müller GmbH";
  proposal.documentNumber = "R-17";
  proposal.date = LocalDateTime(Date::parse("2025-03-20"));
  proposal.lines.push_back(ExpenseLine{.net = 500});
  // A rule's expense 45 days earlier waits for it; one 46 days off does not.
  Expense& far = expense("Baustoff Müller", "500", "2025-02-02");
  Expense& near = expense("Baustoff Müller", "500", "2025-02-03");
  near.note = "Aus Bankregel „Baustoff“, Beleg fehlt";
  near.iban = "DE02120300000000202051";
  store().saveExpense(near);
  const std::string farId = far.id, nearId = near.id;
  UploadMatch m = uploadMatch(store(), proposal);
  EXPECT_EQ(m.duplicate, nullptr);
  ASSERT_NE(m.waiting, nullptr);
  EXPECT_EQ(m.waiting->id, nearId);
  const Expense merged = mergeIntoWaiting(*m.waiting, proposal);
  EXPECT_EQ(merged.id, nearId);
  EXPECT_EQ(merged.note, "");
  EXPECT_EQ(merged.documentNumber, "R-17");
  EXPECT_EQ(merged.iban, "DE02120300000000202051");
  EXPECT_EQ(merged.date, proposal.date);
  // One with its receipt already is never taken.
  Expense& withFile = *store().expenses.find(nearId);
  withFile.fileName = "beleg.pdf";
  store().saveExpense(withFile);
  EXPECT_EQ(uploadMatch(store(), proposal).waiting, nullptr);  // nor the one 46 days off
  EXPECT_EQ(store().expenses.find(farId)->fileName, std::nullopt);
  // A proposal of gross 0 is never merged.
  Expense zero = proposal;
  zero.lines = {ExpenseLine{}};
  Expense& nothing = expense("Baustoff Müller", "0", "2025-03-20");
  (void)nothing;
  EXPECT_EQ(uploadMatch(store(), zero).waiting, nullptr);
  // The same number of the same party is a duplicate, and no waiting one is looked for.
  Expense& stored = expense("Baustoff Müller GmbH Köln", "500", "2025-03-19");
  stored.documentNumber = "R-17";
  store().saveExpense(stored);
  m = uploadMatch(store(), proposal);
  ASSERT_NE(m.duplicate, nullptr);
  EXPECT_EQ(m.waiting, nullptr);
}

TEST_F(ExpenseScreens, TheEditorWorksOnACopy) {
  Expense e;
  e.supplierName = "Elektro Schmidt";
  ExpenseEditorModel editor(context.get(), e);
  EXPECT_EQ(editor.title(), "Ausgabe erfassen");
  ASSERT_EQ(editor.lines()->count(), 1);  // one line with the defaults
  const QVariantMap line = editor.lines()->rowAt(0);
  EXPECT_EQ(line["taxRate"], "19");
  EXPECT_EQ(line["category"], "material");
  EXPECT_FALSE(line["reverseCharge"].toBool());
  EXPECT_FALSE(line["canDelete"].toBool());
  editor.setLineNet(0, "100");
  editor.addLine();
  EXPECT_TRUE(editor.lines()->rowAt(0)["canDelete"].toBool());
  editor.setLineNet(1, "50");
  editor.setLineReverseCharge(1, true);
  EXPECT_EQ(editor.lines()->rowAt(1)["grossText"], "brutto 50,00 €");
  EXPECT_EQ(editor.totals()["tax"], "Vorsteuer 19,00 €");
  EXPECT_EQ(editor.totals()["gross"], "Brutto 169,00 €");
  editor.markPaid();
  EXPECT_EQ(editor.form()["openText"], "bezahlt");
  EXPECT_FALSE(editor.form()["canMarkPaid"].toBool());
  editor.close();  // cancelled: nothing stored
  EXPECT_EQ(store().expenses.size(), 0u);
  // A credit note is never open.
  ExpenseEditorModel credit(context.get(), e);
  credit.setLineNet(0, "-20");
  EXPECT_EQ(credit.form()["openText"], "bezahlt");
  // A given title wins.
  ExpenseEditorModel titled(context.get(), e, {.title = "Beleg 1 von 2"});
  EXPECT_EQ(titled.title(), "Beleg 1 von 2");
  // A cost centre no longer listed shows none but stays.
  Expense withCenter = e;
  withCenter.costCenter2 = "99";
  ExpenseEditorModel centred(context.get(), withCenter);
  EXPECT_EQ(centred.form()["costCenter"], "");
  EXPECT_EQ(centred.copy().costCenter2, "99");
}

TEST_F(ExpenseScreens, ARefusedSaveStoresNeitherExpenseNorReceipt) {
  store().lockUntil(LocalDateTime(Date::parse("2025-03-31")));
  Expense e;
  e.supplierName = "Baustoff Müller GmbH";
  e.date = LocalDateTime(Date::parse("2025-03-05"));
  e.lines.push_back(ExpenseLine{.net = 100});
  ExpenseEditorModel editor(context.get(), e,
                            {.file = std::string("%PDF-1.4 ..."), .fileName = "rechnung.pdf"});
  const std::string before = database();
  EXPECT_FALSE(editor.save());
  EXPECT_FALSE(editor.saved());
  EXPECT_TRUE(notices->lastIsError());
  EXPECT_EQ(notice().rfind("Der Zeitraum bis ", 0), 0u) << notice();
  EXPECT_EQ(database(), before);
  EXPECT_FALSE(store().expenseFile(e.id));
  // In an open period both go in together.
  editor.setDate(QDate(2025, 4, 2));
  ASSERT_TRUE(editor.save());
  const auto file = store().expenseFile(e.id);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->first, "rechnung.pdf");
  EXPECT_EQ(store().expenses.find(e.id)->fileName, "rechnung.pdf");
}

TEST_F(ExpenseScreens, WithholdingFifteenPercentOfAConstructionService) {
  Expense e;
  e.supplierName = "Rohbau Schulz";
  e.date = LocalDateTime(Date::parse("2025-03-05"));
  e.lines.push_back(ExpenseLine{.net = 6000, .category = ExpenseCategory::subcontractor});
  ExpenseEditorModel editor(context.get(), e);
  QVariantMap box = editor.taxBox();
  EXPECT_TRUE(box["checked"].toBool());
  EXPECT_TRUE(box["automatic"].toBool());
  EXPECT_EQ(box["status"], "required");
  editor.withhold();
  box = editor.taxBox();
  EXPECT_EQ(box["status"], "withheld");
  const Payment& p = editor.copy().payments.at(0);
  EXPECT_EQ(p.method, kWithholdingMethod);
  EXPECT_EQ(p.amount, Decimal::parse("1071"));  // 15 % of 7.140,00
  editor.setConstructionService(false);
  EXPECT_EQ(editor.taxBox()["status"], "notApplicable");
  EXPECT_FALSE(editor.taxBox()["automatic"].toBool());
}

TEST_F(ExpenseScreens, AFileTooLargeIsNotReadAndTheBatchGoesOn) {
  const fs::path big = folder / "riesig.pdf", small = folder / "rechnung.pdf";
  { std::ofstream f(big, std::ios::binary); }
  fs::resize_file(big, kMaxReceiptBytes + 1);  // sparse: its size, not its bytes
  put(small, invoicePdf("Baustoff Müller GmbH", "R-2025-17"));
  page->uploadFiles({QUrl::fromLocalFile(QString::fromStdString(big.string())),
                     QUrl::fromLocalFile(QString::fromStdString(small.string()))});
  EXPECT_EQ(notices->list.at(0).first, "Beleg zu groß (über 50 MB): riesig.pdf");
  EXPECT_TRUE(notices->list.at(0).second);
  ASSERT_TRUE(waitFor([&] { return asked == "expense"; }));
  ASSERT_NE(editor(), nullptr);
  EXPECT_EQ(editor()->copy().documentNumber, "R-2025-17");
  EXPECT_EQ(editor()->banner()["firstLine"], "Aus dem PDF-Text erkannt: bitte prüfen.");
  EXPECT_EQ(editor()->title(), "Ausgabe erfassen");  // a batch of one file has no position
  editor()->close();
  answerEditor();
  EXPECT_FALSE(page->busy());
  EXPECT_EQ(store().expenses.size(), 0u);
}

TEST_F(ExpenseScreens, AnUnreadableReceiptOpensForFillingIn) {
  put(folder / "kaputt.pdf", "%PDF-1.4 abgeschnitten");
  page->uploadFiles(
      {QUrl::fromLocalFile(QString::fromStdString((folder / "kaputt.pdf").string()))});
  ASSERT_TRUE(waitFor([&] { return asked == "expense"; }));
  EXPECT_EQ(editor()->banner()["firstLine"], "Nichts erkannt: bitte ausfüllen.");
  EXPECT_FALSE(editor()->banner()["notes"].toStringList().isEmpty());
  EXPECT_EQ(editor()->form()["receiptLabel"], "kaputt.pdf");
  editor()->close();
  answerEditor();
  EXPECT_EQ(store().expenses.size(), 0u);
}

// Values of an e-invoice are binding only when it passes the checks; a
// changed value is said to differ from the e-invoice. The e-invoice comes
// from the sample files.
using ExpenseScreensCorpus = ExpenseScreens;

TEST_F(ExpenseScreensCorpus, AnEInvoiceIsBindingOnlyWhenSoundAndChangesAreShown) {
  KORVANE_REQUIRE_CORPORA(corpora);
  const std::string xml = testing::fileBytes(corpora / "facturx" / "xml" / "xml_en16931_1.xml");
  const std::string date = "<udt:DateTimeString format=\"102\">20180305<";
  ASSERT_NE(xml.find(date), std::string::npos);
  std::string broken = xml;
  broken.replace(broken.find(date), date.size(), "<udt:DateTimeString format=\"102\">2018-03-05<");
  struct Case {
    std::string name, bytes, firstLine;
  } cases[] = {
      {"rechnung.xml", xml, "Aus der E-Rechnung (XRechnung) übernommen, Werte sind verbindlich."},
      {"kaputt.xml", broken,
       "E-Rechnung fehlerhaft: Rechnungsdatum (BT-2) „2018-03-05“ ist kein Datum im Format "
       "JJJJMMTT (Werte prüfen)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    put(folder / c.name, c.bytes);
    asked.clear();
    page->uploadFiles({QUrl::fromLocalFile(QString::fromStdString((folder / c.name).string()))});
    ASSERT_TRUE(waitFor([&] { return asked == "expense"; }));
    ExpenseEditorModel* e = editor();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->banner()["firstLine"].toString().toStdString(), c.firstLine);
    EXPECT_EQ(e->banner()["structured"].toBool(), c.name == "rechnung.xml");
    EXPECT_EQ(e->copy().documentNumber, "471102");
    EXPECT_EQ(e->eInvoiceDifference(), "");
    e->setText("documentNumber", "471102-A");
    e->setLineNet(0, "1,00");
    EXPECT_EQ(e->eInvoiceDifference(),
              "Abweichend von der E-Rechnung: Belegnummer, Netto (Zeile 1)");
    e->setText("documentNumber", "471102");
    EXPECT_EQ(e->eInvoiceDifference(), "Abweichend von der E-Rechnung: Netto (Zeile 1)");
    e->close();
    answerEditor();
  }
}

// A Factur-X against its schema, bare and inside a PDF: not binding, the
// banner names the first fault.
TEST_F(ExpenseScreens, AnEInvoiceAgainstItsSchemaIsNotCalledBinding) {
  const std::string xml =
      testing::fileBytes(testing::kEInvoiceFixtures / "facturx-delivery-renamed.xml");
  ASSERT_FALSE(xml.empty());
  const std::pair<std::string, std::string> files[] = {{"rechnung.xml", xml},
                                                       {"rechnung.pdf", testing::facturXPdf(xml)}};
  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name);
    put(folder / name, bytes);
    asked.clear();
    page->uploadFiles({QUrl::fromLocalFile(QString::fromStdString((folder / name).string()))});
    ASSERT_TRUE(waitFor([&] { return asked == "expense"; }));
    ExpenseEditorModel* e = editor();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->banner()["firstLine"].toString().toStdString(),
              "E-Rechnung fehlerhaft: Schema CII D16B: Element „ApplicableTradeDelivery“ in Zeile "
              "119 ist an dieser Stelle nicht erlaubt, erwartet wird "
              "„ApplicableHeaderTradeDelivery“ (Werte prüfen)");
    EXPECT_FALSE(e->banner()["structured"].toBool());
    EXPECT_EQ(e->copy().documentNumber, "RE-2025-0042");
    e->close();
    answerEditor();
  }
}

TEST_F(ExpenseScreens, AReceiptFromTheInboxIsSavedAndMovedAway) {
  put(folder / "rechnung.pdf", invoicePdf("Baustoff Müller GmbH", "R-2025-17"));
  fs::create_directories(folder / "Verarbeitet");
  put(folder / "Verarbeitet" / "rechnung.pdf");  // a name taken there
  page->chooseInbox(QUrl::fromLocalFile(QString::fromStdString(folder.string())));
  ASSERT_EQ(page->pendingCount(), 1);
  page->processInbox();
  EXPECT_TRUE(page->busy());
  ASSERT_TRUE(waitFor([&] { return asked == "expense"; }));
  ASSERT_TRUE(editor()->save());
  answerEditor();
  EXPECT_FALSE(page->busy());
  EXPECT_EQ(notice(), "1 Beleg gespeichert");
  EXPECT_TRUE(fs::exists(folder / "Verarbeitet" / "rechnung (2).pdf"));
  EXPECT_FALSE(fs::exists(folder / "rechnung.pdf"));
  EXPECT_EQ(page->pendingCount(), 0);
  ASSERT_EQ(store().expenses.size(), 1u);
  EXPECT_EQ(store().expenses[0].gross(), Decimal(595));
  EXPECT_EQ(store().expenses[0].fileName, "rechnung.pdf");
  // The same receipt once more: the editor warns of the duplicate.
  put(folder / "nochmal.pdf", invoicePdf("Baustoff Müller GmbH", "R-2025-17"));
  page->scanInbox();
  asked.clear();
  page->processInbox();
  ASSERT_TRUE(waitFor([&] { return asked == "expense"; }));
  EXPECT_TRUE(
      editor()->duplicateText().startsWith("Schon erfasst: Baustoff Müller GmbH R-2025-17"));
  editor()->close();
  answerEditor();
  EXPECT_TRUE(fs::exists(folder / "nochmal.pdf"));  // cancelled: it stays
}

TEST_F(ExpenseScreens, AReceiptThatCannotLeaveTheInboxStillCountsAsSaved) {
  put(folder / "rechnung.pdf", invoicePdf("Baustoff Müller GmbH", "R-2025-17"));
  put(folder / "Verarbeitet", "a file, so no folder can be made there");
  page->chooseInbox(QUrl::fromLocalFile(QString::fromStdString(folder.string())));
  ASSERT_EQ(page->pendingCount(), 1);
  page->processInbox();
  ASSERT_TRUE(waitFor([&] { return asked == "expense"; }));
  ASSERT_TRUE(editor()->save());
  answerEditor();
  EXPECT_FALSE(page->busy());
  EXPECT_EQ(notice(), "1 Beleg gespeichert");
  EXPECT_EQ(store().expenses.size(), 1u);
  EXPECT_TRUE(fs::exists(folder / "rechnung.pdf"));
  EXPECT_EQ(page->pendingCount(), 1);  // counted again
}

TEST_F(ExpenseScreens, TwoCopiesOfOneReceiptInOneBatch) {
  const std::string pdf = invoicePdf("Baustoff Müller GmbH", "R-2025-17");
  put(folder / "a.pdf", pdf);
  put(folder / "b.pdf", pdf);
  page->uploadFiles({QUrl::fromLocalFile(QString::fromStdString((folder / "a.pdf").string())),
                     QUrl::fromLocalFile(QString::fromStdString((folder / "b.pdf").string()))});
  ASSERT_TRUE(waitFor([&] { return asked == "expense"; }));
  EXPECT_EQ(editor()->title(), "Beleg 1 von 2");
  EXPECT_TRUE(editor()->duplicateText().isEmpty());
  ASSERT_TRUE(editor()->save());
  asked.clear();
  answerEditor();
  // The second one sees the expense the first has just stored, and may still be saved.
  ASSERT_TRUE(waitFor([&] { return asked == "expense"; }));
  EXPECT_EQ(editor()->title(), "Beleg 2 von 2");
  EXPECT_TRUE(editor()->duplicateText().startsWith("Schon erfasst: Baustoff Müller GmbH R-2025-17"))
      << editor()->duplicateText().toStdString();
  ASSERT_TRUE(editor()->save());
  answerEditor();
  EXPECT_FALSE(page->busy());
  EXPECT_EQ(store().expenses.size(), 2u);
  EXPECT_EQ(notice(), "2 Belege gespeichert");
}

TEST_F(ExpenseScreens, ABatchWhoseDialogsAreAllCancelledSaysNothing) {
  put(folder / "a.pdf", invoicePdf("Baustoff Müller GmbH", "R-1"));
  put(folder / "b.pdf", invoicePdf("Elektro Schmidt", "E-2"));
  page->uploadFiles({QUrl::fromLocalFile(QString::fromStdString((folder / "a.pdf").string())),
                     QUrl::fromLocalFile(QString::fromStdString((folder / "b.pdf").string()))});
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(waitFor([&] { return asked == "expense"; })) << i;
    editor()->close();
    asked.clear();
    answerEditor();
  }
  EXPECT_FALSE(page->busy());
  EXPECT_TRUE(notices->list.empty()) << notice();
  EXPECT_EQ(store().expenses.size(), 0u);
}

TEST_F(ExpenseScreens, AReceiptForAnExpenseTheBankRuleMadeWithoutOne) {
  // The receipt is dated today; the rule booked the payment a few days earlier.
  Expense& waiting = expense("Baustoff Müller", "500");
  waiting.date = LocalDateTime(Date::today().addDays(-3));
  waiting.note = "Aus Bankregel „Baustoff“, Beleg fehlt";
  store().saveExpense(waiting);
  const std::string id = waiting.id, booked = dateDe(waiting.date);
  put(folder / "rechnung.pdf", invoicePdf("Baustoff Müller GmbH", "R-2025-17"));
  page->uploadFiles(
      {QUrl::fromLocalFile(QString::fromStdString((folder / "rechnung.pdf").string()))});
  ASSERT_TRUE(waitFor([&] { return asked == "expense"; }));
  EXPECT_EQ(editor()->title().toStdString(), "Beleg zur Ausgabe vom " + booked + " (Beleg fehlte)");
  EXPECT_FALSE(editor()->isNew());  // so it offers "Löschen"
  EXPECT_EQ(editor()->copy().id, id);
  EXPECT_EQ(editor()->copy().note, "");
  ASSERT_TRUE(editor()->save());
  answerEditor();
  ASSERT_EQ(store().expenses.size(), 1u);
  EXPECT_EQ(store().expenses[0].fileName, "rechnung.pdf");
  EXPECT_EQ(store().expenses[0].documentNumber, "R-2025-17");
}

TEST_F(ExpenseScreens, LeavingThePageEndsTheBatchWithoutASummary) {
  put(folder / "a.pdf", invoicePdf("Baustoff Müller GmbH", "R-1"));
  put(folder / "b.pdf", invoicePdf("Elektro Schmidt", "E-2"));
  page->uploadFiles({QUrl::fromLocalFile(QString::fromStdString((folder / "a.pdf").string())),
                     QUrl::fromLocalFile(QString::fromStdString((folder / "b.pdf").string()))});
  ASSERT_TRUE(waitFor([&] { return asked == "expense"; }));
  ASSERT_TRUE(editor()->save());
  answerEditor();  // the second receipt is being read
  page.reset();
  testing::runLoopFor(500);
  EXPECT_EQ(store().expenses.size(), 1u);
  EXPECT_TRUE(notices->list.empty()) << notice();
}

TEST_F(ExpenseScreens, WithoutTheRightTheListOnly) {
  expense("Baumarkt Hammer", "100");
  put(folder / "a.pdf", invoicePdf("Baustoff Müller GmbH", "R-1"));
  page->chooseInbox(QUrl::fromLocalFile(QString::fromStdString(folder.string())));
  repo->signInAs(Role::taxAdvisor);
  repo->reopen(*context);
  EXPECT_FALSE(page->canWrite());
  EXPECT_EQ(page->count(), 1);
  const std::string before = database();
  page->uploadFiles({QUrl::fromLocalFile(QString::fromStdString((folder / "a.pdf").string()))});
  page->processInbox();
  EXPECT_FALSE(page->busy());
  EXPECT_TRUE(asked.isEmpty());
  // A row still opens, but nothing can be saved from it.
  page->openExpense(QString::fromStdString(store().expenses[0].id));
  ASSERT_EQ(asked, "expense");
  EXPECT_FALSE(editor()->canWrite());
  editor()->setLineNet(0, "200");
  EXPECT_FALSE(editor()->save());
  EXPECT_EQ(database(), before);
  EXPECT_TRUE(fs::exists(folder / "a.pdf"));
}

TEST_F(ExpenseScreens, AnAttachedReceiptFillsOnlyWhatIsEmpty) {
  const std::string pdf = invoicePdf("Baustoff Müller GmbH", "R-2025-17");
  const auto attachAndWait = [&](ExpenseEditorModel& editor) {
    int changes = 0;
    QObject::connect(&editor, &ExpenseEditorModel::changed, [&] { ++changes; });
    editor.attachBytes("rechnung.pdf", pdf);
    return waitFor([&] { return changes >= 2; });  // the file, then what it holds
  };
  Expense entered;
  entered.supplierName = "Elektro Schmidt";
  entered.documentNumber = "E-1";
  entered.lines.push_back(ExpenseLine{.net = 100});
  ExpenseEditorModel filled(context.get(), entered);
  ASSERT_TRUE(attachAndWait(filled));
  EXPECT_EQ(filled.copy().supplierName, "Elektro Schmidt");
  EXPECT_EQ(filled.copy().documentNumber, "E-1");
  EXPECT_EQ(filled.copy().gross(), Decimal(119));
  EXPECT_EQ(filled.copy().iban, "DE89370400440532013000");  // empty before
  EXPECT_EQ(filled.form()["receiptLabel"], "rechnung.pdf");

  ExpenseEditorModel empty(context.get(), Expense{});
  ASSERT_TRUE(attachAndWait(empty));
  EXPECT_EQ(empty.copy().supplierName, "Baustoff Müller GmbH");
  EXPECT_EQ(empty.copy().gross(), Decimal(595));
  EXPECT_EQ(empty.lines()->count(), static_cast<int>(empty.copy().lines.size()));
  // Nothing is stored before "Speichern".
  EXPECT_EQ(store().expenses.size(), 0u);
}

TEST_F(ExpenseScreens, SupplierSuggestionsLeaveCustomersOut) {
  customer("Bauherr Meier");
  ContactRecord supplier;
  supplier.name = "Baustoff Müller GmbH";
  supplier.role = ContactRole::supplier;
  const std::string supplierId = store().saveContact(supplier).id;
  ContactRecord both;
  both.name = "Müllerei Bau";
  both.role = ContactRole::both;
  store().saveContact(both);
  ExpenseEditorModel editor(context.get(), Expense{});
  const auto names = [&](const QString& typed) {
    QStringList out;
    for (const QVariant& v : editor.supplierSuggestions(typed)) out << v.toMap()["name"].toString();
    out.sort();
    return out;
  };
  EXPECT_EQ(names(""), (QStringList{"Baustoff Müller GmbH", "Müllerei Bau"}));
  EXPECT_EQ(names("MÜLLER"), (QStringList{"Baustoff Müller GmbH", "Müllerei Bau"}));
  EXPECT_EQ(names("meier"), QStringList{});
  editor.chooseSupplier(QString::fromStdString(supplierId));
  EXPECT_EQ(editor.copy().contactId, supplierId);
  editor.setSupplier("Baustoff Müller");
  EXPECT_EQ(editor.copy().supplierName, "Baustoff Müller");
  EXPECT_EQ(editor.copy().contactId, std::nullopt);
}

TEST_F(ExpenseScreens, AsAnAssetOnlyOnceTheBooksScreensAreThere) {
  const std::string id = expense("Elektro Schmidt", "1200").id;
  ExpenseEditorModel before(context.get(), *store().expenses.find(id));
  EXPECT_FALSE(before.canAsset());
  std::vector<std::string> handed;
  screenHooks().editAsset = [&](QQuickItem*, const Expense& e) { handed.push_back(e.id); };
  ExpenseEditorModel stored(context.get(), *store().expenses.find(id));
  EXPECT_TRUE(stored.canAsset());
  EXPECT_FALSE(ExpenseEditorModel(context.get(), Expense{}).canAsset());  // not stored yet
  stored.asAsset(nullptr);
  EXPECT_EQ(handed, std::vector<std::string>{id});
  EXPECT_FALSE(stored.saved());  // the dialog closed without a save
  // An expense that became an asset offers it no more.
  FixedAsset asset{.name = "Bohrhammer", .cost = 1200, .expenseId = id};
  store().saveAsset(asset);
  EXPECT_FALSE(ExpenseEditorModel(context.get(), *store().expenses.find(id)).canAsset());
  screenHooks() = {};
}

TEST_F(ExpenseScreens, DeletingTakesTheReceiptAlongAndALockedPeriodRefuses) {
  const auto stored = [&](const char* day, const std::string& name) {
    Expense e;
    e.supplierName = "Baustoff Müller GmbH";
    e.date = LocalDateTime(Date::parse(day));
    e.lines.push_back(ExpenseLine{.net = 100});
    ExpenseEditorModel editor(context.get(), e, {.file = "%PDF-1.4 " + name, .fileName = name});
    EXPECT_TRUE(editor.save());
    return e.id;
  };
  const std::string march = stored("2025-03-05", "maerz.pdf"),
                    april = stored("2025-04-05", "april.pdf");
  const auto removeConfirmed = [&](ExpenseEditorModel& editor) {
    QString kind;
    QObject::connect(&editor, &ExpenseEditorModel::ask,
                     [&](int, const QString& k, const QVariantMap&) { kind = k; });
    int finished = 0;
    QObject::connect(&editor, &ExpenseEditorModel::finished, [&] { ++finished; });
    editor.remove();
    EXPECT_EQ(kind, "confirm");
    editor.answer(editor.question().id, true);
    return finished;
  };
  ExpenseEditorModel aprilEditor(context.get(), *store().expenses.find(april));
  EXPECT_EQ(aprilEditor.storedReceipt()["fileName"], "april.pdf");
  EXPECT_EQ(removeConfirmed(aprilEditor), 1);
  EXPECT_FALSE(aprilEditor.saved());
  EXPECT_EQ(store().expenses.find(april), nullptr);
  EXPECT_FALSE(store().expenseFile(april));
  // In a closed period the dialog stays open and nothing goes.
  store().lockUntil(LocalDateTime(Date::parse("2025-03-31")));
  const std::string before = database();
  ExpenseEditorModel marchEditor(context.get(), *store().expenses.find(march));
  EXPECT_EQ(removeConfirmed(marchEditor), 0);
  EXPECT_TRUE(notices->lastIsError());
  EXPECT_EQ(notice().rfind("Der Zeitraum bis ", 0), 0u) << notice();
  EXPECT_EQ(database(), before);
  EXPECT_TRUE(store().expenseFile(march));
  // A new expense offers no deleting.
  ExpenseEditorModel fresh(context.get(), Expense{});
  QString kind;
  QObject::connect(&fresh, &ExpenseEditorModel::ask,
                   [&](int, const QString& k, const QVariantMap&) { kind = k; });
  fresh.remove();
  EXPECT_TRUE(kind.isEmpty());
}

}  // namespace
}  // namespace korvane::ui
