// The rules page, the suggestion cards, the rule editor and the save that
// applies the rules.
#include <gtest/gtest.h>

#include "ui/finance/bank_rules_ui.h"
#include "ui/tests/finance/finance_fixture.h"

namespace korvane::ui {
namespace {

using testing::bankTx;

// Drives the rules page's model without a window and records its latest question, which the test
// then answers itself.
class RuleScreens : public testing::FinanceScreens {
 protected:
  void SetUp() override {
    FinanceScreens::SetUp();
    startPage();
  }
  void TearDown() override {
    // The page holds a plain pointer to the base fixture's context and therefore has to go first.
    page.reset();
    FinanceScreens::TearDown();
  }
  // Kept apart from SetUp so that a test can build the page a second time, after it has changed
  // the store underneath.
  void startPage() {
    page = std::make_unique<BankRulesPageModel>();
    page->setStoreContext(context.get());
    page->componentComplete();
    QObject::connect(page.get(), &BankRulesPageModel::ask, page.get(),
                     [this](int, const QString& kind, const QVariantMap& c) {
                       asked = kind;
                       content = c;
                     });
  }
  // Only meaningful while the latest question carries an editor; for any other question the cast
  // gives null.
  BankRuleEditorModel* editor() {
    return qobject_cast<BankRuleEditorModel*>(content["editor"].value<QObject*>());
  }
  void answer(bool ok) { page->answer(page->question().id, ok); }
  std::unique_ptr<BankRulesPageModel> page;
  QString asked;
  QVariantMap content;
};

TEST_F(RuleScreens, TheEditorsKindsPreviewAndSummaries) {
  imported(bankTx("-16.68", "DEUTSCHE TELEKOM AG", "Rechnung 0815"));
  // The negative amount makes the proposed rule one for outgoing money, so the invoice kind is
  // missing from the editor's list below.
  const BankRule proposed =
      BankRule::fromTransaction(bankTx("-16.68", "DEUTSCHE TELEKOM AG", ""), AllocationKind::fee);
  BankRuleEditorModel e(context.get(), proposed);
  QStringList kinds;
  for (const QVariant& k : e.kinds()) kinds << k.toMap()["label"].toString();
  EXPECT_FALSE(kinds.contains("Rechnung"));
  EXPECT_TRUE(kinds.contains("Ausgabe anlegen (Beleg fehlt)"));
  EXPECT_EQ(e.preview(),
            "Trifft auf 1 importierten Umsatz zu. Empfänger enthält „DEUTSCHE TELEKOM AG“, "
            "Ausgang → Bankgebühren");
  // The order matters: "any" is set first, and choosing the expense kind then forces the direction
  // back to "out" and fills in category and tax rate.
  e.setDirection("any");
  e.setKind("expense");
  EXPECT_EQ(e.form()["direction"], "out");
  EXPECT_EQ(e.form()["category"], "other");
  EXPECT_EQ(e.form()["taxRate"], "19");
  EXPECT_TRUE(e.form()["showExpense"].toBool());
  e.setCategory("phone");
  e.setText("minAmount", "10");
  // Typed with a point, shown with a German comma: "20.5" appears as "bis 20,5 €" in the summary.
  e.setText("maxAmount", "20.5");
  EXPECT_EQ(e.rule().summary(),
            "Empfänger enthält „DEUTSCHE TELEKOM AG“, Ausgang, ab 10 €, bis 20,5 € → Ausgabe "
            "Telefon und Internet, 19 % USt");
  e.setKind("account");
  e.setText("account", " 1800 ");
  EXPECT_EQ(e.rule().account, "1800");
  EXPECT_NE(e.rule().summary().find("→ Sonstiges Konto 1800"), std::string::npos);
  // Blanks count as empty. As this was the rule's only condition, it is no longer valid, and the
  // preview names what is needed instead of a count.
  e.setText("counterpartyContains", "  ");
  EXPECT_FALSE(e.valid());
  EXPECT_EQ(e.preview(), "Mindestens Empfänger, Zweck oder IBAN angeben.");
  // The editor worked on its copy.
  EXPECT_EQ(proposed.kind, AllocationKind::fee);
}

TEST_F(RuleScreens, ARuleFromTheBankRowBooksAnExpenseWithoutReceipt) {
  const std::string txId = imported(bankTx("-16.68", "DEUTSCHE TELEKOM AG", "Rechnung 0815")).id;
  BankRuleEditorModel e(context.get(),
                        BankRule::fromTransaction(*store().bankTx.find(txId), AllocationKind::fee));
  e.setKind("expense");
  e.setCategory("phone");
  // Saving also applies the rules to what is still open, so this one call stores the rule and
  // books the payment imported above.
  ASSERT_TRUE(saveBankRule(context.get(), e.rule()));
  EXPECT_EQ(notice(), "Regel gespeichert, 1 Umsatz zugeordnet");
  ASSERT_EQ(store().company().bankRules.size(), 1u);
  const BankTransaction& t = *store().bankTx.find(txId);
  ASSERT_TRUE(t.isMatched());
  // The rule has created an expense of its own, and the allocation points to it. The check that
  // the transaction is matched must come first, since the id is read without asking whether it is
  // there.
  const Expense* made = store().expenses.find(*t.allocations.at(0).expenseId);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->gross(), Decimal::parse("16.68"));
  EXPECT_EQ(made->note, "Aus Bankregel „DEUTSCHE TELEKOM AG“, Beleg fehlt");
  // Saved again, the rule replaces itself.
  BankRule again = store().company().bankRules[0];
  again.name = "Telekom";
  ASSERT_TRUE(saveBankRule(context.get(), again));
  ASSERT_EQ(store().company().bankRules.size(), 1u);
  EXPECT_EQ(store().company().bankRules[0].name, "Telekom");
  EXPECT_EQ(notice(), "Regel gespeichert");
}

TEST_F(RuleScreens, CardsSwitchDeleteAndCancelledEdits) {
  BankRule fee = BankRule::fromTransaction(bankTx("-5", "Sparkasse", ""), AllocationKind::fee);
  // The rule is stored before the payment comes in, so the import already books it as a fee; the
  // last line of this test relies on that.
  store().saveBankRules({fee});
  imported(bankTx("-5.90", "Sparkasse", "Kontoführung"));
  ASSERT_EQ(page->rules()->count(), 1);
  EXPECT_EQ(page->title(), "Bankregeln (1)");
  // The count covers booked transactions too: the payment is settled already and still counts as
  // one hit.
  EXPECT_EQ(page->rules()->rowAt(0)["subtitle"].toString().toStdString(),
            "Empfänger enthält „Sparkasse“, Ausgang → Bankgebühren · trifft auf 1 Umsatz zu");
  // Switched off, it matches nothing; the booked transaction stays booked.
  page->setEnabled(QString::fromStdString(fee.id), false);
  EXPECT_FALSE(store().company().bankRules[0].enabled);
  EXPECT_EQ(page->rules()->rowAt(0)["subtitle"].toString().toStdString(),
            "Empfänger enthält „Sparkasse“, Ausgang → Bankgebühren · trifft auf 0 Umsätze zu");
  // Editing and cancelling leaves the stored rule.
  page->editRule(QString::fromStdString(fee.id));
  ASSERT_EQ(asked, "rule");
  // The change goes to the editor's copy, so cancelling has nothing to take back in the store.
  editor()->setText("name", "geändert");
  answer(false);
  EXPECT_EQ(store().company().bankRules[0].name, "Sparkasse");
  page->remove(QString::fromStdString(fee.id));
  ASSERT_EQ(asked, "confirm");
  EXPECT_EQ(content["ok"], "Löschen");
  EXPECT_TRUE(content["danger"].toBool());
  answer(true);
  EXPECT_TRUE(store().company().bankRules.empty());
  EXPECT_TRUE(page->empty());
  EXPECT_TRUE(store().bankTx[0].isMatched());
}

TEST_F(RuleScreens, WithoutTheRightToChangeSettingsNothingMovesInMemory) {
  BankRule fee = BankRule::fromTransaction(bankTx("-5", "Sparkasse", ""), AllocationKind::fee);
  // Stored while the user still has the right to; only then does the role change, so there is a
  // rule to try to alter.
  store().saveBankRules({fee});
  repo->signInAs(Role::taxAdvisor);
  repo->reopen(*context);
  EXPECT_FALSE(page->canEdit());
  const std::string before = database();
  // The refused switch must leave three places as they were: the company in memory, the row on the
  // page and the database.
  page->setEnabled(QString::fromStdString(fee.id), false);
  EXPECT_TRUE(notices->lastIsError());
  // Finding the text with rfind at position 0 checks that the notice begins with it, whatever
  // follows.
  EXPECT_EQ(notice().rfind("Keine Berechtigung: Firmeneinstellungen ändern", 0), 0u) << notice();
  ASSERT_EQ(store().company().bankRules.size(), 1u);
  EXPECT_TRUE(store().company().bankRules[0].enabled);
  EXPECT_TRUE(page->rules()->rowAt(0)["enabled"].toBool());
  page->remove(QString::fromStdString(fee.id));
  answer(true);
  EXPECT_EQ(store().company().bankRules.size(), 1u);
  // This rule has a condition and would be valid, so what stops it is the missing right.
  EXPECT_FALSE(saveBankRule(context.get(), BankRule{.name = "neu", .purposeContains = "x"}));
  EXPECT_EQ(store().company().bankRules.size(), 1u);
  EXPECT_EQ(database(), before);
}

TEST_F(RuleScreens, SuggestionsTakenAndHidden) {
  // Three earlier debits of the same party booked as fees, one open.
  for (const char* day : {"2025-01-02", "2025-02-03", "2025-03-03"}) {
    BankTransaction& t = imported(bankTx("-9.90", "Sparkasse KölnBonn", "Kontoführung", day));
    // The share carries the transaction's own negative sign; an amount of 9.90 would not fit the
    // debit.
    store().allocateBank(t, {BankAllocation{.kind = AllocationKind::fee, .amount = t.amount}});
  }
  imported(bankTx("-9.90", "Sparkasse KölnBonn", "Kontoführung", "2025-04-02"));
  // The old page is dropped and a new one built, so its suggestions come from the finished set of
  // bookings.
  page.reset();
  startPage();
  ASSERT_GE(page->suggestions()->count(), 1);
  const QVariantMap card = page->suggestions()->rowAt(0);
  // One open debit of -9.90, shown without its sign. The three booked ones only serve as evidence
  // for the suggestion and are not counted.
  EXPECT_EQ(card["count"], "1 offen · 9,90 €");
  EXPECT_EQ(card["take"], "Übernehmen und 1 zuordnen");
  EXPECT_EQ(page->suggestionsHeading(),
            QString("Vorschläge aus früheren Buchungen (%1)").arg(page->suggestions()->count()));
  // Taking the card saves the rule and books the open debit in one step. With the rule in place,
  // the suggestion disappears.
  page->take(card["key"].toString());
  EXPECT_EQ(notice(), "Regel gespeichert, 1 Umsatz zugeordnet");
  EXPECT_EQ(store().company().bankRules.size(), 1u);
  EXPECT_EQ(page->suggestions()->count(), 0);
  EXPECT_TRUE(store().bankTx[0].isMatched());
}

}  // namespace
}  // namespace korvane::ui
