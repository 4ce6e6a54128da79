// The transfers page: preselection, row edits, the file and its marks, and
// the SEPA file as the ISO schema reads it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/tests/support/run_tool.h"
#include "ui/finance/transfer_ui.h"
#include "ui/tests/finance/finance_fixture.h"

namespace korvane::ui {
namespace {

namespace fs = std::filesystem;

// A comma makes the dots thousands separators, so "1.234,50" is 1234.50; without a comma, as in
// "49.90", the dot is the decimal point. Blanks and the euro sign are ignored, and text that is no
// number gives 0 instead of an error.
TEST(TransferAmount, GermanAndPlainNotation) {
  struct Case {
    const char* typed;
    const char* amount;
  };
  for (const Case& c : std::vector<Case>{{"1.234,50", "1234.50"},
                                         {"49.90", "49.90"},
                                         {"49,9", "49.9"},
                                         {" 1.234,50 € ", "1234.50"},
                                         {"abc", "0"},
                                         {"", "0"}})
    EXPECT_EQ(transferAmount(c.typed), Decimal::parse(c.amount)) << c.typed;
}

// Both XML versions share one name, so only the CSV differs, by its ending. Month and day are
// padded to two digits: 3 and 7 become 03-07.
TEST(TransferFileName, DayAndFormat) {
  EXPECT_EQ(transferFileName({2025, 3, 7}, TransferFormat::xml09), "Ueberweisungen_2025-03-07.xml");
  EXPECT_EQ(transferFileName({2025, 3, 7}, TransferFormat::xml03), "Ueberweisungen_2025-03-07.xml");
  EXPECT_EQ(transferFileName({2025, 3, 7}, TransferFormat::csv), "Ueberweisungen_2025-03-07.csv");
}

TEST(TransferPreselection, DueWithinFifteenDaysAndSendable) {
  // Taken once and used for both the due dates and the check. With a second clock reading, the
  // 15-day case would no longer sit exactly on the limit.
  const LocalDateTime now = LocalDateTime::now();
  auto order = [&](std::optional<int> dueInDays, const char* iban = "DE89370400440532013000") {
    TransferOrder o{.name = "Lieferant", .iban = iban, .amount = 10};
    if (dueInDays) o.dueDate = now.addDays(*dueInDays);
    return o;
  };
  EXPECT_FALSE(transferPreselected(order(20), now));
  EXPECT_FALSE(transferPreselected(order(16), now));
  EXPECT_FALSE(transferPreselected(order(15), now));  // not before the moment 15 days ahead
  EXPECT_TRUE(transferPreselected(order(14), now));
  EXPECT_TRUE(transferPreselected(order(10), now));
  EXPECT_TRUE(transferPreselected(order(-3), now));
  // An order without a due date counts as due.
  EXPECT_TRUE(transferPreselected(order(std::nullopt), now));
  // Only the check digits differ from the default IBAN, 00 instead of 89. That alone keeps an
  // overdue order from being preselected.
  EXPECT_FALSE(transferPreselected(order(-3, "DE00370400440532013000"), now));
}

// Drives the page model without QML. Tests store their expenses with payable(), call start(), then
// work on the rows; what the model asks through its signal lands in asked and content, where the
// last question replaces the one before.
class TransferScreens : public testing::FinanceScreens {
 protected:
  void SetUp() override {
    // The base goes first because the model takes the context it sets up; TearDown runs the other
    // way round, so the model is gone before the base cleans up.
    FinanceScreens::SetUp();
    page = std::make_unique<TransferPageModel>();
    page->setStoreContext(context.get());
    QObject::connect(page.get(), &TransferPageModel::ask, page.get(),
                     [this](int, const QString& kind, const QVariantMap& c) {
                       asked = kind;
                       content = c;
                     });
  }
  void TearDown() override {
    page.reset();
    FinanceScreens::TearDown();
  }
  // Saves a second time after expense(), since IBAN, number and due date are set on the returned
  // record afterwards. Without dueInDays the due date is not touched.
  Expense& payable(const std::string& supplier, const char* net, std::optional<int> dueInDays,
                   const char* iban = "DE89370400440532013000") {
    Expense& e = expense(supplier, net);
    e.iban = iban;
    e.documentNumber = "R-" + supplier;
    if (dueInDays) e.dueDate = LocalDateTime::now().addDays(*dueInDays);
    return store().saveExpense(e);
  }
  // In QML the engine makes this call once all properties are set. Here the test has to, after the
  // store is filled.
  void start() { page->componentComplete(); }
  // Returns the first row with that name, or an empty map. A missing row then reads as chosen ==
  // false, so tests should check the row count before expecting false.
  QVariantMap rowFor(const std::string& supplier) {
    for (int i = 0; i < page->rows()->count(); ++i) {
      QVariantMap r = page->rows()->rowAt(i);
      if (r["name"].toString().toStdString() == supplier) return r;
    }
    return {};
  }
  std::unique_ptr<TransferPageModel> page;
  QString asked;
  QVariantMap content;
};

TEST_F(TransferScreens, WhatIsDueIsChosenAndTheInformationLine) {
  payable("Zwanzig", "100", 20);
  payable("Zehn", "100", 10);
  payable("Ueberfaellig", "100", -5);
  payable("Ohne", "100", std::nullopt);
  payable("Falsch", "100", -5, "DE00370400440532013000");
  start();
  ASSERT_EQ(page->rows()->count(), 5);
  EXPECT_FALSE(rowFor("Zwanzig")["chosen"].toBool());
  EXPECT_TRUE(rowFor("Zehn")["chosen"].toBool());
  EXPECT_TRUE(rowFor("Ueberfaellig")["chosen"].toBool());
  EXPECT_TRUE(rowFor("Ohne")["chosen"].toBool());
  EXPECT_FALSE(rowFor("Falsch")["chosen"].toBool());
  // Overdue, yet not chosen: the invalid IBAN wins over the date. The row stays in the list and is
  // marked as a problem.
  EXPECT_TRUE(rowFor("Falsch")["problem"].toBool());
  EXPECT_TRUE(rowFor("Falsch")["info"].toString().endsWith("IBAN ungültig"));
  EXPECT_TRUE(rowFor("Ueberfaellig")["info"].toString().contains("überfällig seit "));
  EXPECT_TRUE(
      rowFor("Zehn")["info"].toString().startsWith("R-Zehn vom 05.03.2025, offen 119,00 €"));
  // Three chosen rows of 100 net plus 19 % VAT: 3 × 119,00 = 357,00. The two rows left out add
  // nothing.
  EXPECT_EQ(page->sumText(), "3 Überweisungen, zusammen 357,00 €");
  EXPECT_EQ(page->accounts().size(), 1);
}

TEST_F(TransferScreens, AFreeTransferItsProblemsAndItsAmount) {
  start();
  EXPECT_EQ(page->rows()->count(), 0);
  page->addFree();
  ASSERT_EQ(page->rows()->count(), 1);
  const QString key = page->rows()->keyAt(0);
  // A free row is chosen at once although it cannot be sent yet, so prepareFile meets its
  // problems.
  EXPECT_TRUE(page->rows()->rowAt(0)["chosen"].toBool());
  EXPECT_TRUE(page->rows()->rowAt(0)["info"].toString().endsWith(
      "freie Überweisung · Empfänger fehlt, IBAN ungültig, Betrag muss größer 0 sein"));
  // With problems among the chosen rows no file comes back; the model emits ask with the kind
  // "problems" and one line per problem, led by the row's number and a placeholder for the missing
  // name.
  EXPECT_TRUE(page->prepareFile().isEmpty());
  ASSERT_EQ(asked, "problems");
  EXPECT_EQ(content["title"], "Bitte prüfen");
  const QStringList lines = content["lines"].toStringList();
  EXPECT_TRUE(lines.contains("1. (ohne Namen): Empfänger fehlt"));
  EXPECT_TRUE(lines.contains("1. (ohne Namen): IBAN ungültig"));
  page->setField(key, "amount", "1.234,50");
  EXPECT_EQ(page->chosen().at(0).amount, Decimal::parse("1234.50"));
  page->setField(key, "amount", "Skonto");
  // Unreadable text sets the amount to 0; the earlier 1234.50 is not kept.
  EXPECT_EQ(page->chosen().at(0).amount, Decimal());
  page->removeRow(key);
  EXPECT_EQ(page->rows()->count(), 0);
}

TEST_F(TransferScreens, TheSavedFileMarksItsExpenses) {
  // Copies the id, so the expense can be looked up afresh after each step.
  const std::string id = payable("Baustoff Müller GmbH", "500", 5).id;
  start();
  const QVariantMap file = page->prepareFile();
  ASSERT_FALSE(file.isEmpty());
  EXPECT_TRUE(file["fileName"].toString().startsWith("Ueberweisungen_"));
  EXPECT_TRUE(file["bytes"].toByteArray().contains("pain.001.001.09"));
  page->fileSaved(false);  // cancelled: nothing marked
  EXPECT_FALSE(store().expenses.find(id)->transferPreparedAt);
  // Saving takes two steps: prepareFile builds the file, fileSaved reports how the save dialog
  // ended. After the cancelled try the file is prepared again, and only fileSaved(true) sets the
  // mark.
  page->prepareFile();
  page->fileSaved(true);
  EXPECT_TRUE(store().expenses.find(id)->transferPreparedAt);
  EXPECT_EQ(notice(),
            "1 Überweisung über 595,00 € gespeichert. Datei im Onlinebanking "
            "hochladen und dort freigeben.");
  // A marked expense leaves the list, which guards against paying it twice. setIncludePrepared
  // brings it back with a note, and it can go into a file again.
  EXPECT_EQ(page->rows()->count(), 0);
  page->setIncludePrepared(true);
  ASSERT_EQ(page->rows()->count(), 1);
  EXPECT_TRUE(page->rows()->rowAt(0)["info"].toString().contains("schon vorbereitet am "));
  page->setFormat(static_cast<int>(TransferFormat::csv));
  EXPECT_TRUE(page->prepareFile()["fileName"].toString().endsWith(".csv"));
}

TEST_F(TransferScreens, NoFileWithoutTheRightAndARefusalAfterTheFileIsSaid) {
  const std::string id = payable("Baustoff Müller GmbH", "500", 5).id;
  start();
  ASSERT_FALSE(page->prepareFile().isEmpty());
  // The right is gone while the save dialog was open.
  store().session = SyncSession{};
  // The role changes between prepareFile and fileSaved, so the file exists but its expenses may
  // not be marked.
  store().session->user.role = Role::taxAdvisor;
  // Taken after the role change and just before fileSaved; an equal state afterwards shows that
  // the refused marking wrote nothing.
  const std::string before = database();
  page->fileSaved(true);
  EXPECT_TRUE(notices->lastIsError());
  // rfind with position 0 tests for a prefix: the notice says first that nothing was marked, then
  // why.
  EXPECT_EQ(notice().rfind(std::string(kUnmarkedNotice) + "Keine Berechtigung: ", 0), 0u)
      << notice();
  EXPECT_EQ(database(), before);
  EXPECT_FALSE(store().expenses.find(id)->transferPreparedAt);
  // Without the right no file is made at all.
  EXPECT_FALSE(page->canWrite());
  EXPECT_TRUE(page->prepareFile().isEmpty());
}

TEST_F(TransferScreens, WithoutOwnAccountTheUserIsToldWhere) {
  store().company().bankAccounts.clear();
  store().saveCompany();
  // Due and with a valid IBAN, so the missing own account is the only thing that stops the file.
  payable("Baustoff Müller GmbH", "500", 5);
  start();
  EXPECT_TRUE(page->accounts().isEmpty());
  EXPECT_TRUE(page->prepareFile().isEmpty());
  EXPECT_EQ(notice(), "Unter Einstellungen > Firma zuerst die eigene Bankverbindung eintragen.");
  EXPECT_TRUE(notices->lastIsError());
}

// The bank reads the file: the ISO 20022 schema of its version says whether it may.
class TransferCorpus : public TransferScreens {};

TEST_F(TransferCorpus, SepaFileValidatesAgainstTheIsoSchema) {
  const fs::path corpora = KORVANE_CORPORA_DIR;
  if (!fs::exists(corpora / "sepa")) GTEST_SKIP() << "corpora missing";
  payable("Baustoff Müller GmbH", "500", 5);
  // The umlaut and the ampersand matter here: an unescaped & or a wrong encoding would make the
  // XML malformed.
  payable("Dachdeckerei Ärger & Söhne", "120.50", 3, "DE02120300000000202051");
  start();
  const fs::path out = testing::testOutDir("ui-finance-sepa");
  for (auto [format, xsd] : {std::pair{TransferFormat::xml09, "pain.001.001.09.xsd"},
                             std::pair{TransferFormat::xml03, "pain.001.001.03.xsd"}}) {
    page->setFormat(static_cast<int>(format));
    // Batch booking is on for one version and off for the other, so both settings pass through a
    // schema.
    page->setBatchBooking(format == TransferFormat::xml03);
    const QVariantMap file = page->prepareFile();
    ASSERT_FALSE(file.isEmpty());
    const fs::path path = out / (std::string(xsd) + ".xml");
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // xmllint reads it.
    std::ofstream(path, std::ios::binary) << file["bytes"].toByteArray().toStdString();
    const fs::path schema = corpora / "sepa" / "iso20022" / xsd;
    // Without this version's schema the file is still built and written; only the validation is
    // left out.
    if (!fs::exists(schema)) continue;
    // xmllint exits with 0 only if the file is valid. Its messages go to stderr, and 2>&1 brings
    // them into the output shown on failure.
    const auto r =
        testing::runTool("xmllint --noout --schema " + testing::shellQuote(schema.string()) + " " +
                         testing::shellQuote(path.string()) + " 2>&1");
    EXPECT_EQ(r.exitCode, 0) << r.output;
  }
}

}  // namespace
}  // namespace korvane::ui
