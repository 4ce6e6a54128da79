// Every page and dialog of the finance screens loads offscreen over a real
// repository without a QML warning, and is grabbed to PNG.
#include <gtest/gtest.h>

#include <QQuickItem>

#include "core/src/bank/bank_rules.h"
#include "data/src/store.h"
#include "ui/finance/bank_rules_ui.h"
#include "ui/finance/cash.h"
#include "ui/finance/finance.h"
#include "ui/finance/transfer_ui.h"
#include "ui/shell/shell.h"
#include "ui/tests/documents/doc_view_fixture.h"
#include "ui/tests/finance/finance_fixture.h"

namespace korvane::ui {
namespace {

using testing::bankTx;
using testing::settle;

// Each test fills the repository, loads one page from a line of QML, takes the page's C++ model
// out of a QML property and drives that model directly. Actions that ask something raise a dialog,
// which showQuestion looks up by name, grabs and closes unanswered, so the next action starts from
// unchanged records. firm() has to run before the page is loaded where a test counts rows or opens
// the expense by its id.
class FinanceViews : public testing::DocViewScreens {
 protected:
  void grab(const std::string& picture) { grabInto("finance", picture); }
  QObject* page(const char* type, int width = 1100, int height = 760) {
    // The type name replaces %1 in the QML text, so one helper serves every page that needs
    // nothing beyond the store context.
    QObject* p =
        load(QString("%1 { id: piece; anchors.fill: parent; storeContext: win.ctx }").arg(type),
             width, height);
    // An ASSERT macro can't stand in a function that returns a value, so a failed load is only
    // noted here and the tests assert the pointer again before using it.
    EXPECT_NE(p, nullptr) << type;
    return p;
  }
  // Shows the page's question, grabs it and closes it without an answer.
  void showQuestion(QObject* p, const char* dialog, const std::string& picture) {
    // Events run first, so that a dialog asked for by the preceding model call can show before it
    // is looked up.
    settle();
    QObject* questions = p->property("questions").value<QObject*>();
    ASSERT_NE(questions, nullptr);
    // The dialogs are properties of the page's questions object; the name passed in is the QML
    // property name, and a misspelt one ends here as null.
    QObject* d = questions->property(dialog).value<QObject*>();
    ASSERT_NE(d, nullptr) << dialog;
    EXPECT_TRUE(d->property("visible").toBool()) << dialog;
    grab(picture);
    QMetaObject::invokeMethod(d, "close");
    // Closing may take several rounds of events. The loop waits at most 50 rounds for the dialog
    // to vanish, so that it doesn't stand in the next picture.
    for (int i = 0; i < 50 && d->property("visible").toBool(); ++i) settle(50);
    settle(100);
  }
  // A firm with a bit of everything.
  void firm() {
    // 100 net becomes 119 gross at the line's default rate, the same amount as the first bank row
    // below, so that row is a plausible payment of this invoice.
    SalesDoc d{.type = DocType::invoice};
    d.buyerName = "Bauherr Meier";
    d.buyerStreet = "Gartenweg 3";
    d.buyerPostcode = "50733";
    d.buyerCity = "Köln";
    d.lines.push_back(DocLine{.name = "Fliesen", .quantity = 1, .price = 100});
    store().saveDoc(d);
    store().finalizeDoc(d);
    // The number is an optional and is read only after finalizing, when the document has one.
    docNumber = *d.number;
    store().importBank({bankTx("119", "Bauherr Meier", "Rechnung vom März"),
                        bankTx("-16.68", "DEUTSCHE TELEKOM AG", "Rechnung 0815", "2025-03-11"),
                        bankTx("-5.90", "Sparkasse", "Kontoführung", "2025-03-12"),
                        bankTx("250", "", "Gutschrift", "2025-03-13")});
    Expense e;
    e.supplierName = "Baustoff Müller GmbH";
    e.documentNumber = "R-2025-17";
    e.date = LocalDateTime(Date::parse("2025-03-05"));
    // The due date counts from the real clock while the receipt date is fixed, so the expense is
    // still five days from due on whatever day the tests run.
    e.dueDate = LocalDateTime::now().addDays(5);
    // The transfers test relies on this expense as its one row, already chosen for payment.
    e.iban = "DE89370400440532013000";
    e.lines.push_back(ExpenseLine{.net = 500, .category = ExpenseCategory::subcontractor});
    store().saveExpense(e);
    expenseId = e.id;
  }
  std::string docNumber, expenseId;
};

TEST_F(FinanceViews, BankPageItsRowsAndDialogs) {
  firm();
  QObject* p = page("BankPage");
  ASSERT_NE(p, nullptr);
  auto* bank = p->property("bank").value<BankPageModel*>();
  ASSERT_NE(bank, nullptr);
  EXPECT_EQ(bank->count(), 4);
  grab("bank.png");
  // The narrow layout is grabbed by shrinking the same window; the width is put back before the
  // dialogs so that their pictures show the wide page.
  window_->resize(560, 800);
  settle();
  grab("bank-narrow.png");
  window_->resize(1100, 760);
  settle();
  // With the newest date first the rows run 13, 12 and 11 March, then the 119 that keeps the
  // helper's date. Index 3 is therefore the incoming payment and index 2 the outgoing -16.68; a
  // changed order or another row in firm() shifts both.
  const QString in = bank->rows()->keyAt(3), out = bank->rows()->keyAt(2);
  bank->rowAction(in, "doc");
  showQuestion(p, "docPicker", "bank-doc-picker.png");
  bank->rowAction(out, "exp");
  showQuestion(p, "expensePicker", "bank-expense-picker.png");
  bank->rowAction(in, "split");
  showQuestion(p, "split", "bank-split.png");
  bank->rowAction(out, "rule");
  showQuestion(p, "rule", "bank-rule.png");
  bank->rowAction(out, "new");
  showQuestion(p, "expense", "bank-new-expense.png");
  bank->unallocate(out);
  showQuestion(p, "confirm", "bank-unallocate.png");
}

// firm() is left out on purpose: every page has to load with no records behind it.
TEST_F(FinanceViews, EmptyPagesForANewFirm) {
  for (const char* type :
       {"BankPage", "ExpensesPage", "CashPage", "BankRulesPage", "TransferPage"}) {
    ASSERT_NE(page(type), nullptr) << type;
    grab(std::string("empty-") + type + ".png");
  }
}

TEST_F(FinanceViews, RulesPageWithRulesSuggestionsAndTheEditor) {
  firm();
  BankRule fee = BankRule::fromTransaction(bankTx("-5.90", "Sparkasse", ""), AllocationKind::fee);
  BankRule rent{.name = "Miete",
                .purposeContains = "Miete",
                .kind = AllocationKind::expense,
                .expenseCategory = ExpenseCategory::rent,
                .expenseTaxRate = Decimal(19)};
  // The list takes copies of both rules, yet the ids are read later from the local ones. This
  // works because a rule has its id before it is saved.
  store().saveBankRules({fee, rent});
  QObject* p = page("BankRulesPage");
  ASSERT_NE(p, nullptr);
  grab("rules.png");
  auto* rules = p->property("rulesModel").value<BankRulesPageModel*>();
  rules->editRule(QString::fromStdString(rent.id));
  showQuestion(p, "rule", "rules-editor-expense.png");
  // Removing asks first; the confirmation is closed without an answer, so the rule stays.
  rules->remove(QString::fromStdString(fee.id));
  showQuestion(p, "confirm", "rules-delete.png");
}

TEST_F(FinanceViews, TransfersPageAndItsProblems) {
  firm();
  QObject* p = page("TransferPage", 1280, 760);
  ASSERT_NE(p, nullptr);
  auto* transfers = p->property("transfers").value<TransferPageModel*>();
  EXPECT_EQ(transfers->rows()->count(), 1);
  EXPECT_EQ(transfers->chosenCount(), 1);
  grab("transfers.png");
  transfers->addFree();
  settle();
  grab("transfers-free.png");
  // With the expense's row no longer chosen and the free one still blank, no file can be made: the
  // result is empty and the reasons appear in the problems dialog.
  transfers->setChosen(transfers->rows()->keyAt(0), false);
  EXPECT_TRUE(transfers->prepareFile().isEmpty());
  showQuestion(p, "problems", "transfers-problems.png");
}

TEST_F(FinanceViews, ExpensesPageEditorAndTaxBox) {
  firm();
  QObject* p = page("ExpensesPage");
  ASSERT_NE(p, nullptr);
  auto* expenses = p->property("expenses").value<ExpensesPageModel*>();
  EXPECT_EQ(expenses->count(), 1);
  grab("expenses.png");
  // The drag state is set on the model instead of dragging a real file, and is cleared again so
  // that the drop hint isn't in the editor pictures.
  expenses->setDragging(true);
  settle();
  grab("expenses-drop.png");
  expenses->setDragging(false);
  expenses->openExpense(QString::fromStdString(expenseId));
  showQuestion(p, "expense", "expense-editor.png");
  expenses->newExpense();
  showQuestion(p, "expense", "expense-new.png");
}

TEST_F(FinanceViews, AnExpenseFoundBySearchOpensInItsEditor) {
  firm();
  // page() has no way to pass a model, so this test writes its own QML with a ShellModel beside
  // the page and reaches it through the page's model property.
  QObject* p = load(
      "ShellModel { id: shellModel }\n"
      "ExpensesPage { id: piece; anchors.fill: parent; storeContext: win.ctx; "
      "model: shellModel }");
  ASSERT_NE(p, nullptr);
  auto* shell = p->property("model").value<ShellModel*>();
  ASSERT_NE(shell, nullptr);
  shell->openRecord(kExpensesIndex, 3, QString::fromStdString(expenseId));
  settle();
  // The dialog is looked up by hand because its editor has to be read while it is open;
  // showQuestion would close it.
  QObject* dialog =
      p->property("questions").value<QObject*>()->property("expense").value<QObject*>();
  ASSERT_TRUE(dialog->property("visible").toBool());
  auto* editor = dialog->property("editor").value<ExpenseEditorModel*>();
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->copy().id, expenseId);
  EXPECT_EQ(editor->title(), "Ausgabe");
  QMetaObject::invokeMethod(dialog, "close");
  settle();
}

TEST_F(FinanceViews, CashPageAndItsDialogs) {
  QObject* p = page("CashPage");
  ASSERT_NE(p, nullptr);
  auto* cash = p->property("cash").value<CashPageModel*>();
  cash->openBook();
  showQuestion(p, "openBook", "cash-open.png");
  // The dialog above was closed unanswered, so the book is opened through the store. The entry's
  // date, 3 March, lies after the opening on 1 March.
  CashBook& book = store().openCashBook("Kasse", LocalDateTime(Date::parse("2025-03-01")), 200);
  store().bookCash(book, book.draft({.amount = Decimal::parse("-23.80"),
                                     .category = ExpenseCategory::office,
                                     .date = LocalDateTime(Date::parse("2025-03-03")),
                                     .kind = CashKind::expense,
                                     .taxRate = Decimal(19),
                                     .text = "Druckerpapier"}));
  settle();
  // 200,00 opening balance less 23,80 gives 176,20. The test sends no change notice itself, so the
  // page has to follow the store's bookings on its own.
  EXPECT_EQ(cash->balanceText(), "Bestand 176,20 €");
  grab("cash.png");
  cash->enter(false);
  showQuestion(p, "cashEntry", "cash-entry.png");
  cash->count();
  showQuestion(p, "cashCount", "cash-count.png");
  cash->reverse(cash->entries()->keyAt(0));
  showQuestion(p, "confirm", "cash-reverse.png");
}

}  // namespace
}  // namespace korvane::ui
