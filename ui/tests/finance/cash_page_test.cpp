// The cash book page, its CSV as a spreadsheet reads it, and the cash entry
// dialog's kinds, checks and bookings.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/tests/support/run_tool.h"
#include "ui/finance/cash.h"
#include "ui/tests/finance/finance_fixture.h"

namespace korvane::ui {
namespace {

namespace fs = std::filesystem;

TEST(CashCsvFileName, RunsOfOtherCharactersBecomeOneUnderscore) {
  EXPECT_EQ(cashCsvFileName("Kasse Büro"), "Kassenbuch_Kasse_B_ro.csv");
  EXPECT_EQ(cashCsvFileName("Kasse"), "Kassenbuch_Kasse.csv");
  EXPECT_EQ(cashCsvFileName("Filiale 2 / Köln-Süd"), "Kassenbuch_Filiale_2_K_ln-S_d.csv");
}

TEST(CashKinds, TakingsAndPayments) {
  auto names = [](bool taking) {
    std::vector<std::string> out;
    for (CashKind k : cashKindsFor(taking)) out.emplace_back(name(k));
    return out;
  };
  EXPECT_EQ(names(true), (std::vector<std::string>{"sale", "income", "privateIn", "transitIn"}));
  EXPECT_EQ(names(false),
            (std::vector<std::string>{"purchase", "expense", "privateOut", "transitOut"}));
}

class CashScreens : public testing::FinanceScreens {
 protected:
  void SetUp() override {
    FinanceScreens::SetUp();
    page = std::make_unique<CashPageModel>();
    page->setStoreContext(context.get());
    page->componentComplete();
    QObject::connect(page.get(), &CashPageModel::ask, page.get(),
                     [this](int, const QString& kind, const QVariantMap& c) {
                       asked = kind;
                       content = c;
                     });
  }
  void TearDown() override {
    page.reset();
    FinanceScreens::TearDown();
  }
  void answer(bool ok, const QVariantMap& values = {}) {
    page->answer(page->question().id, ok, values);
  }
  CashBook& book() { return *store().cashBooks.find(page->bookId().toStdString()); }
  std::unique_ptr<CashEntryModel> entry(bool taking) {
    return std::make_unique<CashEntryModel>(context.get(), book().id, taking);
  }
  std::unique_ptr<CashPageModel> page;
  QString asked;
  QVariantMap content;
};

TEST_F(CashScreens, ANewFirmOpensItsFirstBook) {
  EXPECT_FALSE(page->hasBook());
  page->openBook();
  ASSERT_EQ(asked, "openBook");
  EXPECT_EQ(content["name"], "Kasse");
  answer(true, {{"name", "   "}, {"date", QDate(2025, 3, 1)}, {"balance", "200"}});
  ASSERT_TRUE(page->hasBook());
  EXPECT_EQ(page->title(), "Kasse");
  EXPECT_EQ(page->balanceText(), "Bestand 200,00 €");
  EXPECT_EQ(page->openedText(), "eröffnet 01.03.2025 mit 200,00 €");
  EXPECT_EQ(page->entries()->count(), 0);
  // A second book: the choice shows both, the first stays shown until chosen.
  page->openBook();
  answer(true, {{"name", "Kasse Büro"}, {"date", QDate(2025, 3, 1)}, {"balance", ""}});
  EXPECT_EQ(page->books().size(), 2);
  EXPECT_EQ(page->title(), "Kasse Büro");
  page->choose(page->books()[0].toMap()["id"].toString());
  EXPECT_EQ(page->title(), "Kasse");
}

TEST_F(CashScreens, TheEntryDialogChecksBooksAndHints) {
  store().openCashBook("Kasse", LocalDateTime(Date::parse("2025-03-01")), 50);
  page->choose(QString::fromStdString(store().cashBooks[0].id));
  auto taking = entry(true);
  EXPECT_EQ(taking->title(), "Bareinnahme buchen");
  EXPECT_EQ(taking->form()["kind"], "income");
  EXPECT_FALSE(taking->book());
  EXPECT_EQ(taking->errors(), (QStringList{"Betrag darf nicht 0 sein.", "Buchungstext fehlt."}));
  taking->setKind("sale");
  taking->setAmount("10");
  taking->setText("Verkauf");
  EXPECT_FALSE(taking->book());
  EXPECT_TRUE(taking->errors().contains("Bitte die Rechnung wählen."));
  const SalesDoc& d = invoice("100");
  auto sale = entry(true);
  sale->setKind("sale");
  sale->chooseInvoice(QString::fromStdString(d.id));
  EXPECT_EQ(sale->form()["amount"], "119");
  EXPECT_EQ(sale->form()["receipt"], QString::fromStdString(*d.number));
  EXPECT_EQ(sale->form()["text"],
            QString::fromStdString("Barzahlung " + *d.number + " Bauherr Meier"));
  ASSERT_TRUE(sale->book()) << sale->errors().join("\n").toStdString();
  EXPECT_EQ(store().books().openOf(*store().doc(d.id)), Decimal());
  // A private deposit carries no tax rate.
  auto priv = entry(true);
  priv->setKind("privateIn");
  EXPECT_FALSE(priv->form()["showTax"].toBool());
  EXPECT_TRUE(priv->form()["gmbhNote"].toBool());
  priv->setAmount("20");
  priv->setText("Einlage");
  ASSERT_TRUE(priv->book());
  EXPECT_FALSE(book().entries.back().taxRate);
  // More than the cash in hand is refused for its day; a back-dated entry is hinted at.
  auto payment = entry(false);
  EXPECT_EQ(payment->form()["kind"], "expense");
  EXPECT_EQ(payment->form()["category"], "other");
  payment->setAmount("500");
  payment->setText("Werkzeug");
  payment->setDate(QDate(2025, 3, 2));
  EXPECT_FALSE(payment->hints().isEmpty());
  EXPECT_TRUE(
      payment->hints()[0].startsWith("Hinweis: Nachbuchung: Es gibt bereits Buchungen nach dem "));
  const std::string before = database();
  EXPECT_FALSE(payment->book());
  ASSERT_EQ(payment->errors().size(), 1);
  EXPECT_TRUE(
      payment->errors()[0].startsWith("Kassenbestand wäre am 02.03.2025 negativ (-450,00 €)."));
  EXPECT_EQ(database(), before);
  payment->setDate(QDate(2025, 2, 1));
  payment->book();
  EXPECT_TRUE(payment->errors().contains("Buchung liegt vor der Kasseneröffnung am 01.03.2025."));
}

// The kind, category and rate chosen first stay while the amount is typed
// after them, and the entry is booked on the category's account.
TEST_F(CashScreens, TypingTheAmountKeepsTheChoicesMade) {
  store().openCashBook("Kasse", LocalDateTime(Date::parse("2025-03-01")), 50);
  page->choose(QString::fromStdString(store().cashBooks[0].id));
  auto payment = entry(false);
  payment->setKind("privateOut");
  payment->setKind("expense");
  payment->setCategory("material");
  payment->setTaxRate("7");
  payment->setText("Fliesenkleber");
  for (const char* typed : {"1", "10", "10.7"}) payment->setAmount(typed);
  EXPECT_EQ(payment->form()["kind"], "expense");
  EXPECT_EQ(payment->form()["category"], "material");
  EXPECT_EQ(payment->form()["taxRate"], "7");
  payment->setDate(QDate(2025, 3, 2));
  ASSERT_TRUE(payment->book()) << payment->errors().join("\n").toStdString();
  EXPECT_EQ(book().entries.back().category, ExpenseCategory::material);
  EXPECT_EQ(store().ledger().balanceAt("3400", Date{2025, 3, 2}), "10"_d);
  EXPECT_EQ(store().ledger().balanceAt("4900", Date{2025, 3, 2}), Decimal());
}

TEST_F(CashScreens, CountReverseAndTheCsvAsASpreadsheetReadsIt) {
  CashBook& made = store().openCashBook("Kasse Büro", LocalDateTime(Date::parse("2025-03-01")), 50);
  page->choose(QString::fromStdString(made.id));
  // Counted what the book holds: nothing to book.
  page->count();
  ASSERT_EQ(asked, "count");
  EXPECT_EQ(page->countPreview(QDate(2025, 3, 2), "0")["expected"],
            "Sollbestand am 02.03.2025: 50,00 €");
  EXPECT_EQ(page->countPreview(QDate(2025, 3, 2), "0")["difference"], "Differenz: -50,00 €");
  answer(true, {{"date", QDate(2025, 3, 2)}, {"counted", "50"}});
  EXPECT_EQ(notice(), "Kasse stimmt.");
  EXPECT_TRUE(book().entries.empty());
  // A payment of 12,50 with a ";" in its text, then a count of 30.
  auto payment = entry(false);
  payment->setAmount("12.5");
  payment->setText("Kaffee; Milch");
  payment->setDate(QDate(2025, 3, 3));
  ASSERT_TRUE(payment->book());
  auto euro = entry(true);
  euro->setAmount("10");
  euro->setText("Barverkauf 10 €");
  euro->setDate(QDate(2025, 3, 4));
  ASSERT_TRUE(euro->book());
  page->count();
  answer(true, {{"date", QDate(2025, 3, 5)}, {"counted", "30"}});
  EXPECT_EQ(notice(), "Differenz -17,50 € gebucht.");
  ASSERT_EQ(book().entries.size(), 3u);
  // The count's difference reversed; both rows turn grey without the button.
  const QVariantMap newest = page->entries()->rowAt(0);
  EXPECT_EQ(newest["number"], 3);
  page->reverse(newest["id"].toString());
  ASSERT_EQ(asked, "confirm");
  EXPECT_EQ(content["title"], "Buchung 3 stornieren?");
  answer(true);
  ASSERT_EQ(book().entries.size(), 4u);
  const QVariantMap reversed =
      page->entries()->rowAt(page->entries()->indexOf(newest["id"].toString()));
  EXPECT_TRUE(reversed["grey"].toBool());
  EXPECT_FALSE(reversed["canReverse"].toBool());
  EXPECT_TRUE(reversed["subtitle"].toString().endsWith("storniert durch Nr. 4"));

  const QVariantMap file = page->csv();
  EXPECT_EQ(file["fileName"], "Kassenbuch_Kasse_B_ro.csv");
  const std::string bytes = file["bytes"].toByteArray().toStdString();
  EXPECT_NE(bytes.find("10 \x80"), std::string::npos);  // the euro sign as byte 128
  const fs::path csv = testing::testOutDir("ui-finance-cash") / "Kassenbuch_Kasse_B_ro.csv";
  std::ofstream(csv, std::ios::binary) << bytes;
  const std::string script =
      "import csv,sys\n"
      "rows=list(csv.reader(open(sys.argv[1],encoding='cp1252',newline=''),delimiter=';'))\n"
      "print(len(rows)); print(rows[0][5], rows[0][6]); print(rows[2][4], '|', rows[2][5], '|', "
      "rows[2][6]); print(rows[3][4])";
  const std::string parsed =
      testing::runTool("PYTHONIOENCODING=utf-8 " + testing::debianPython() + " -c " +
                       testing::shellQuote(script) + " " + testing::shellQuote(csv.string()))
          .output;
  EXPECT_EQ(parsed, "6\nEinnahme Ausgabe\nKaffee, Milch |  | 12,50\nBarverkauf 10 €\n");
}

}  // namespace
}  // namespace korvane::ui
