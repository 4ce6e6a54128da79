// The fixed assets page and the asset dialog over a real repository.
#include <gtest/gtest.h>

#include "ui/books/assets_ui.h"
#include "ui/common/screen_hooks.h"
#include "ui/tests/books/books_fixture.h"

namespace korvane::ui {
namespace {

using testing::dayOf;

// Checks the wording and defaults of fixed assets first as plain function calls, then through the
// page model and the dialog model over a repository. Both models get the same store context, so
// what the dialog or the store saves is read back from the page, the store or the last notice.
// Dates matter throughout: the context's clock stands at 16 March 2026, which decides the year
// shown, the default acquisition day and what is due. A period lock is set only after the records
// that lie inside it have been saved.
TEST(AssetTexts, MethodsIntervalsAndHints) {
  // Neither method nor useful life is given, so the first check also pins their defaults: linear
  // and 36 months.
  FixedAsset a{.acquired = LocalDateTime(dayOf("2025-03-15")), .cost = Decimal(1500)};
  EXPECT_EQ(methodShort(a), "linear, 36 Monate");
  a.method = DepreciationMethod::pool;
  EXPECT_EQ(methodShort(a), "Sammelposten");
  a.method = DepreciationMethod::gwg;
  EXPECT_EQ(methodShort(a), "GWG");
  a.method = DepreciationMethod::none;
  EXPECT_EQ(methodShort(a), "Keine");
  EXPECT_EQ(intervalText(1), "monatlich");
  EXPECT_EQ(intervalText(3), "vierteljährlich");
  EXPECT_EQ(intervalText(6), "halbjährlich");
  EXPECT_EQ(intervalText(12), "jährlich");
  // Two months have no word of their own and take the general form with the number.
  EXPECT_EQ(intervalText(2), "alle 2 Monate");
  const std::string gwgWarning = "Achtung: über 800 € netto ist keine Sofortabschreibung als GWG";
  const std::string band = "Sammelposten nur für 250 bis 1.000 € netto";
  struct Case {
    DepreciationMethod method;
    const char* cost;
    bool gwg, pool;
  };
  // The rows sit on the edges of both ranges: 800 still counts as GWG, 250 and 1000 both still
  // belong to the pool, and one cent outside the pool band brings its warning. A linear asset gets
  // neither warning, whatever it costs.
  const Case cases[] = {
      {DepreciationMethod::gwg, "1200", true, false},
      {DepreciationMethod::gwg, "800", false, false},
      {DepreciationMethod::pool, "249.99", false, true},
      {DepreciationMethod::pool, "250", false, false},
      {DepreciationMethod::pool, "1000", false, false},
      {DepreciationMethod::pool, "1000.01", false, true},
      {DepreciationMethod::linear, "5000", false, false},
  };
  for (const Case& c : cases) {
    a.method = c.method;
    a.cost = Decimal::parse(c.cost);
    const std::string hint = assetHint(a);
    EXPECT_EQ(hint.find(gwgWarning) != std::string::npos, c.gwg) << c.cost;
    EXPECT_EQ(hint.find(band) != std::string::npos, c.pool) << c.cost;
    // The yearly amount must stand in the hint with or without a warning, for the year of
    // acquisition.
    EXPECT_NE(hint.find("AfA 2025: "), std::string::npos);
  }
  a.method = DepreciationMethod::linear;
  a.cost = Decimal(1500);
  // The month's rate is rounded before it is multiplied: 1500 / 36 = 41.67, times the ten months
  // March to December = 416.70. Rounding only at the end would give 416.67. Finding the text at
  // position 0 means that the hint starts with it.
  EXPECT_EQ(assetHint(a).rfind("AfA 2025: 416,70 €. Nutzungsdauer nach AfA-Tabelle", 0), 0u);
}

TEST(AssetTexts, FromAnExpenseTheCostSuggestsTheMethod) {
  struct Case {
    const char* net;
    DepreciationMethod method;
  };
  // 800 net is the last cost that suggests GWG; one cent more suggests linear.
  const Case cases[] = {{"650", DepreciationMethod::gwg},
                        {"800", DepreciationMethod::gwg},
                        {"800.01", DepreciationMethod::linear}};
  for (const Case& c : cases) {
    Expense e;
    e.id = "e-1";
    e.supplierName = "Technikhaus";
    e.documentNumber = "R-991";
    e.date = LocalDateTime(dayOf("2026-02-03"));
    e.lines.push_back(ExpenseLine{.net = Decimal::parse(c.net)});
    const FixedAsset a = assetFromExpense(e, "1000");
    EXPECT_EQ(a.method, c.method) << c.net;
    EXPECT_EQ(a.name, "Technikhaus R-991");
    EXPECT_EQ(a.expenseId, "e-1");
    // The cost is the net amount of the expense line, without tax.
    EXPECT_EQ(a.cost, Decimal::parse(c.net));
    EXPECT_EQ(a.usefulLifeMonths, 36);
  }
}

class AssetScreens : public testing::BooksScreens {
 protected:
  // The base set-up runs first because it readies the context and its clock. No QML engine builds
  // these models, so the test itself calls componentComplete, after the context is set, as an
  // engine would once the properties are assigned.
  void SetUp() override {
    testing::BooksScreens::SetUp();
    page.setStoreContext(context.get());
    page.componentComplete();
    dialog.setStoreContext(context.get());
  }
  // Asks the page for its list on each call, so a check after a save never looks at a row fetched
  // before it.
  QVariantMap row(int i) const { return page.assets()[i].toMap(); }
  AssetsPageModel page;
  AssetDialogModel dialog;
};

TEST_F(AssetScreens, NumbersTheRegisterAndItsYear) {
  // An empty id starts a new asset. With an empty register the number is 1000, and the acquisition
  // day is the clock's.
  dialog.start("");
  EXPECT_EQ(dialog.form()["number"], "1000");
  EXPECT_EQ(dialog.form()["acquired"].toDate(), QDate(2026, 3, 16));
  asset("1000", "Laptop", "2025-03-15", "1500");
  asset("1007", "Drucker", "2025-05-01", "900");
  asset("A-3", "Regal", "2025-05-01", "900");
  dialog.start("");
  // One more than the highest plain number: 1000 and 1007 give 1008. The gap between them is not
  // filled, and "A-3" does not disturb the count.
  EXPECT_EQ(dialog.form()["number"], "1008");
  EXPECT_EQ(page.depreciationHeader(), "AfA 2026");
  ASSERT_EQ(page.assets().size(), 3);
  // A full year is twelve rounded monthly rates: 12 × 41.67 = 500.04.
  EXPECT_EQ(row(0)["depreciation"], "500,04 €");  // the current year's, not the acquisition's
  // Cost less both years: 1500 − 416.70 − 500.04 = 583.26.
  EXPECT_EQ(row(0)["bookValue"], "583,26 €");
  // A copy, so the stored asset changes only through saveAsset.
  FixedAsset sold = *s().assets.find(s().assets[0].id);
  sold.disposed = LocalDateTime(dayOf("2026-06-30"));
  s().saveAsset(sold);
  // A disposal replaces the amount even though its day is still ahead of the clock.
  EXPECT_EQ(row(0)["bookValue"], "Abgang 30.06.2026");
}

TEST_F(AssetScreens, SavingChecksFirstAndKeepsTheEntries) {
  dialog.start("");
  // A name of blanks alone counts as missing.
  dialog.set("name", "   ");
  dialog.setCost("1500");
  EXPECT_FALSE(dialog.save());
  EXPECT_EQ(notices->last(), "Bezeichnung und Kosten angeben");
  EXPECT_TRUE(notices->lastIsError());
  EXPECT_EQ(dialog.working().cost, Decimal(1500));  // nothing typed is lost
  dialog.set("name", "Laptop");
  dialog.setCost("");
  EXPECT_FALSE(dialog.save());
  EXPECT_EQ(dialog.working().name, "Laptop");
  EXPECT_TRUE(s().assets.empty());
  // A refusal of the repository keeps the dialog and its entries, too.
  lockUntil("2026-02-28");
  dialog.setCost("1500");
  // This day lies inside the locked period, so the input is complete and only the lock can refuse
  // it.
  dialog.setAcquired(QDate(2025, 3, 15));
  // The blanks around number and account are there to be trimmed; the saved asset below has "1000"
  // and "0490".
  dialog.set("number", " 1000 ");
  dialog.set("account", " 0490 ");
  EXPECT_FALSE(dialog.save());
  EXPECT_EQ(notices->last().rfind("Der Zeitraum bis 28.02.2026 ist festgeschrieben (GoBD). Eine "
                                  "Anlage mit Datum ",
                                  0),
            0u)
      << notices->last();
  EXPECT_EQ(dialog.working().name, "Laptop");
  // The first days after 28 February are open again, so the same entries now pass.
  dialog.setAcquired(QDate(2026, 3, 2));
  EXPECT_TRUE(dialog.save());
  EXPECT_EQ(notices->last(), "Anlage 1000 gespeichert");
  ASSERT_EQ(s().assets.size(), 1u);
  EXPECT_EQ(s().assets[0].number, "1000");
  EXPECT_EQ(s().assets[0].account, "0490");
}

TEST_F(AssetScreens, TheDisposalOfAnAssetOfALockedYearPassesCancellingChangesNothing) {
  // Saved before the lock, since an asset acquired in 2025 would be refused after it. The copy
  // serves as the yardstick for the comparison below.
  const FixedAsset laptop = asset("1000", "Laptop", "2025-03-15", "1500");
  lockUntil("2026-02-28");
  dialog.start(QString::fromStdString(laptop.id));
  EXPECT_EQ(dialog.title(), "Anlage 1000");
  dialog.set("name", "Laptop alt");
  // Changes reach only the dialog's working copy until save is called.
  dialog.setCost("99");
  // Cancelled: the stored asset is as it was.
  EXPECT_EQ(*s().assets.find(laptop.id), laptop);
  dialog.start(QString::fromStdString(laptop.id));
  // The day of disposal lies after the lock, which is enough for the save to pass although the
  // acquisition lies within it.
  dialog.setDisposed(QDate(2026, 5, 31));
  dialog.set("note", "verkauft");
  EXPECT_TRUE(dialog.save());
  EXPECT_EQ(s().assets.find(laptop.id)->disposed, LocalDateTime(dayOf("2026-05-31")));
  // Deleting asks; under the lock the repository refuses and the dialog stays.
  dialog.start(QString::fromStdString(laptop.id));
  // Removing only puts the question; nothing is deleted before the answer.
  dialog.remove();
  ASSERT_EQ(dialog.question().kind, "confirm");
  EXPECT_EQ(dialog.question().content["title"], "Anlage löschen?");
  bool finished = false;
  // Connected before the answer, so a dialog that closed despite the refusal would be noticed.
  QObject::connect(&dialog, &AssetDialogModel::finished, [&] { finished = true; });
  dialog.answer(dialog.question().id, true);
  EXPECT_FALSE(finished);
  EXPECT_EQ(notices->last().rfind("Der Zeitraum bis 28.02.2026 ist festgeschrieben", 0), 0u);
  EXPECT_EQ(s().assets.size(), 1u);
}

TEST_F(AssetScreens, RightsAndTheRecurringExpenses) {
  // The next date lies before the clock's day, so one expense is due. The one after it would fall
  // on 1 June, which is why a single run leaves nothing due.
  RecurringExpense rent{.name = "Miete",
                        .nextDate = LocalDateTime(dayOf("2026-03-01")),
                        .intervalMonths = 3,
                        .endDate = LocalDateTime(dayOf("2026-12-31"))};
  rent.template_.supplierName = "Krause";
  rent.template_.lines.push_back(ExpenseLine{.net = Decimal(100)});
  s().saveRecurringExpense(rent);
  ASSERT_EQ(page.recurring().size(), 1);
  const QVariantMap r = page.recurring()[0].toMap();
  EXPECT_EQ(r["title"], "Miete · Krause");
  EXPECT_EQ(r["subtitle"], "vierteljährlich · nächste: 01.03.2026 · bis 31.12.2026 · 0 erzeugt");
  // The line names no tax rate, so the default of 19 % applies: 100 + 19.
  EXPECT_EQ(r["gross"], "119,00 €");
  EXPECT_TRUE(page.anyDue());
  // The hooks are shared by the whole process, so the test sets this one itself and empties it
  // again afterwards. Only whether a function is present decides if editing is offered.
  screenHooks().editRecurringExpense = {};
  EXPECT_FALSE(page.canEditRecurring());  // without an editor
  screenHooks().editRecurringExpense = [](QQuickItem*, const std::optional<RecurringExpense>&) {};
  EXPECT_TRUE(page.canEditRecurring());
  screenHooks().editRecurringExpense = {};
  page.generateDue();
  EXPECT_EQ(notices->last(), "1 Ausgabe(n) erzeugt");
  EXPECT_FALSE(page.anyDue());
  repo->signInAs(Role::taxAdvisor);
  repo->reopen(*context);
  // The page object is the same as before the reopening: it now refuses writing but still lists
  // the recurring expense.
  EXPECT_FALSE(page.canWrite());
  EXPECT_EQ(page.recurring().size(), 1);
}

}  // namespace
}  // namespace korvane::ui
