// The bank page's rows, menus, proposals, automatic allocation, import and
// the split dialog, over a real repository.
#include <gtest/gtest.h>

#include "core/src/base/money.h"
#include "core/tests/support/event_loop.h"
#include "ui/common/screen_hooks.h"
#include "ui/finance/finance.h"
#include "ui/tests/finance/finance_fixture.h"

namespace korvane::ui {
namespace {

using testing::bankTx;

// Only the keys are kept, so the table below compares which entries a row offers and in what
// order, while their German texts may change freely.
std::vector<std::string> menuKeys(const BankTransaction& t) {
  std::vector<std::string> out;
  for (const auto& [key, text] : bankRowMenu(t)) out.push_back(key);
  return out;
}

// The sign of the amount decides the entries: incoming money can go to an invoice ("doc"),
// outgoing money to an existing or a new expense ("exp", "new"). At zero neither direction applies
// and only the three general entries remain. Comparing whole vectors also fixes the order.
TEST(BankRowMenu, EntriesFollowTheSign) {
  struct Case {
    const char* amount;
    std::vector<std::string> keys;
  };
  for (const Case& c : std::vector<Case>{
           {"50", {"doc", "split", "ignore", "rule"}},
           {"-50", {"exp", "new", "split", "ignore", "rule"}},
           {"0", {"split", "ignore", "rule"}},
       })
    EXPECT_EQ(menuKeys(bankTx(c.amount, "X", "")), c.keys) << c.amount;
}

// Runs every cent amount from 0.01 to 2000.00 through expenseFromPayment, because whether net plus
// rounded tax hits the amount paid depends on the single cent. A handful of samples could miss the
// amounts that need the extra line.
TEST(ExpenseFromPayment, EveryAmountUpTo2000PaysOffExactly) {
  // Net is the amount divided by 1.19, rounded; the cent that net and
  // rounded tax miss goes into a line at 0 % of the same category.
  int wrong = 0, split = 0;
  const Decimal divisor = Decimal::parse("1.19");
  for (std::int64_t cents = 1; cents <= 200000; ++cents) {
    const Decimal paid = Decimal(cents) / 100;
    // Payments out are negative while an expense's gross is positive, hence the minus here and the
    // comparison with the positive amount below.
    BankTransaction t{.amount = -paid};
    const Expense e = expenseFromPayment(t);
    // A result is right when its gross equals the payment to the cent, the first line carries the
    // rounded net at 19 %, and there is at most one more line, at 0 % and in the same category.
    const bool ok = e.gross() == paid && e.lines[0].net == roundHalfUp(exactOrCut(paid, divisor)) &&
                    e.lines[0].taxRate == 19 &&
                    (e.lines.size() == 1 || (e.lines.size() == 2 && e.lines[1].taxRate.isZero() &&
                                             e.lines[1].category == e.lines[0].category));
    // Every wrong amount is counted, but only the first five are printed; otherwise a broken
    // rounding rule could flood the log with up to 200000 failures.
    if (!ok && ++wrong <= 5) ADD_FAILURE() << "paid " << paid.toString();
    if (e.lines.size() == 2) ++split;
  }
  EXPECT_EQ(wrong, 0);
  // Guards the loop itself: had no amount produced a second line, the two-line half of the
  // condition above would never have been exercised.
  EXPECT_GT(split, 0);  // the cent is needed, about once in nine
  // 10.18 / 1.19 = 8.5546, so net is 8.55; 19 % of that is 1.6245, rounded 1.62. Together they
  // make 10.17, and the missing 0.01 becomes the second line.
  const Expense example = expenseFromPayment(BankTransaction{.amount = Decimal::parse("-10.18")});
  ASSERT_EQ(example.lines.size(), 2u);
  EXPECT_EQ(example.lines[0].net, Decimal::parse("8.55"));
  EXPECT_EQ(example.lines[1].net, Decimal::parse("0.01"));
  // 119.00 / 1.19 is exactly 100 and its tax exactly 19, so one line is enough. This payment also
  // shows the counterparty becoming the supplier and the purpose becoming the note.
  const Expense round = expenseFromPayment(BankTransaction{
      .amount = Decimal::parse("-119.00"), .counterparty = "Telekom", .purpose = "Rechnung 4711"});
  ASSERT_EQ(round.lines.size(), 1u);
  EXPECT_EQ(round.lines[0].net, Decimal(100));
  EXPECT_EQ(round.supplierName, "Telekom");
  EXPECT_EQ(round.note, "Rechnung 4711");
}

// Drives the bank page's model without any window. What the page asks is recorded in asked and
// content, and the test plays the user by calling answer().
class BankScreens : public testing::FinanceScreens {
 protected:
  void SetUp() override {
    FinanceScreens::SetUp();
    page = std::make_unique<BankPageModel>();
    // The context has to be in place before componentComplete(), which the QML engine would
    // otherwise call once the initial properties are set; here the fixture does it by hand.
    page->setStoreContext(context.get());
    page->componentComplete();
    // The page is sender and receiver context alike, so the connection ends with it. The
    // question's number is dropped because answer() reads it from the page.
    QObject::connect(page.get(), &BankPageModel::ask, page.get(),
                     [this](int, const QString& kind, const QVariantMap& content) {
                       asked = kind;
                       this->content = content;
                     });
  }
  void TearDown() override {
    // The page goes before the base fixture is torn down, since it was given a plain pointer to
    // that fixture's context.
    page.reset();
    FinanceScreens::TearDown();
  }
  // Rows are keyed by transaction id, so a test finds its row wherever sorting or the filter has
  // put it.
  QVariantMap row(const std::string& txId) {
    const int i = page->rows()->indexOf(QString::fromStdString(txId));
    return page->rows()->rowAt(i);
  }
  // Answers the question the page holds at this moment, so the action that asks must come first.
  // The values carry a picker's choice; a plain yes or no leaves them empty.
  void answer(bool ok, const QVariantMap& values = {}) {
    page->answer(page->question().id, ok, values);
  }
  // The file is read on a worker, the window answering meanwhile: done when
  // the page says so.
  void import(const QByteArray& bytes, const QString& fileName) {
    page->importBytes(bytes, fileName);
    // A failed assertion leaves only this helper, not the calling test, whose own checks then run
    // against a page that is still importing.
    ASSERT_TRUE(testing::runLoopUntil([&] { return !page->importing(); }, 30000));
  }
  std::unique_ptr<BankPageModel> page;
  // Both keep the last question even after it was answered; a test must check asked after each
  // action before it reads content.
  QString asked;
  QVariantMap content;
};

TEST_F(BankScreens, RowTextsQuickButtonsAndTheSureScore) {
  const SalesDoc& d = invoice("100");
  const std::string number = *d.number;
  BankTransaction t = bankTx("119", "Bauherr Meier", "Danke");
  // The lambda holds t by reference, so the allocation added to t further down shows up in later
  // calls of view().
  auto view = [&](int score, const std::vector<BankAllocation>& split = {}) {
    return bankRowView(store(), t, {MatchSuggestion{&d, score, "Betrag entspricht offenem Betrag"}},
                       split);
  };
  // The limit for a quick button lies between these two scores: 69 gives none, 70 gives one for
  // the proposed invoice.
  EXPECT_TRUE(view(69).quick.empty());
  EXPECT_EQ(view(70).quick.at(0).second, number + " zuordnen");
  EXPECT_NE(view(70).subtitle.find("Vorschlag: " + number + " (Betrag entspricht offenem Betrag)"),
            std::string::npos);
  // A proposal over several invoices gets its button even though the single match stays below the
  // limit. The shares 50 + 69 make up the whole 119, and the label gives the count instead of a
  // number.
  EXPECT_EQ(
      view(69, {BankAllocation{.kind = AllocationKind::document, .amount = 50, .docId = d.id},
                BankAllocation{.kind = AllocationKind::document, .amount = 69, .docId = d.id}})
          .quick.at(0)
          .second,
      "2 Rechnungen zuordnen");
  // Partly allocated: its open amount, its allocation, its menu, no quick button.
  t.allocations.push_back(BankAllocation{.kind = AllocationKind::fee, .amount = 19});
  // The score of 70 would earn a button on an untouched transaction. With 19 of the 119 already
  // booked as a fee, 100 is open and the button is gone, while the menu stays for the rest.
  const BankRowView partly = view(70);
  EXPECT_NE(partly.subtitle.find("→ Bankgebühren 19,00 €"), std::string::npos);
  EXPECT_NE(partly.subtitle.find("offen 100,00 €"), std::string::npos);
  EXPECT_TRUE(partly.quick.empty());
  EXPECT_FALSE(partly.menu.empty());
  // Ignored: settled, no menu.
  BankTransaction ignored = bankTx("-20", "", "Gebühr");
  // The flag alone makes the row count as matched, without a single allocation. The empty
  // counterparty also shows the title used in place of a name.
  ignored.ignored = true;
  const BankRowView v = bankRowView(store(), ignored, {}, {});
  EXPECT_EQ(v.title, "(ohne Name)");
  EXPECT_TRUE(v.matched);
  EXPECT_TRUE(v.menu.empty());
  EXPECT_NE(v.subtitle.find("→ ohne Beleg"), std::string::npos);
  // Labels of allocations whose records are gone.
  EXPECT_EQ(allocationLabel(store(), {.kind = AllocationKind::document, .amount = 5, .docId = "x"}),
            "Rechnung 5,00 €");
  EXPECT_EQ(
      allocationLabel(store(), {.kind = AllocationKind::account, .amount = 5, .account = "1800"}),
      "Konto 1800 5,00 €");
}

TEST_F(BankScreens, TheCountOfTheAutomaticAllocation) {
  // Three unique matches, one rounding rest and two reversal pairs: 8.
  std::vector<std::string> numbers;
  // At 19 % tax these nets give 119, 238 and 357 gross, the exact amounts of the first three
  // transactions, whose purposes also quote the invoice numbers.
  for (const char* net : {"100", "200", "300"}) numbers.push_back(*invoice(net).number);
  // This invoice comes to 476 gross, so the payment of 475.50 below falls 0.50 short of it.
  const std::string restId = invoice("400").id;
  // The last four form two pairs of equal amount, opposite sign and the same party, the money
  // coming back four and five days after the debit.
  std::vector<BankTransaction> txs = {
      bankTx("119", "Kunde A", "Rechnung " + numbers[0]),
      bankTx("238", "Kunde B", "Rechnung " + numbers[1]),
      bankTx("357", "Kunde C", "Zahlung " + numbers[2]),
      bankTx("475.50", "Kunde D", "Abschlag"),
      bankTx("-50", "Stadtwerke Köln", "Abschlag März", "2025-03-02"),
      bankTx("50", "Stadtwerke Köln", "Rückbuchung", "2025-03-06"),
      bankTx("-30", "Telekom Deutschland", "Rechnung März", "2025-03-03"),
      bankTx("30", "Telekom Deutschland", "Rücklastschrift", "2025-03-08"),
  };
  // Stored as another device would have: nothing allocated yet.
  for (const BankTransaction& t : txs) repo->put("bank", t.id, t.toJson());
  repo->reopen(*context);
  // Looked up only after the reopen, so that the reference points into the data just loaded.
  // Matching it by hand leaves the 0.50 of the invoice open.
  BankTransaction& partly = *store().bankTx.find(txs[3].id);
  store().matchBank(partly, *store().doc(restId));
  // Both halves of a reversal pair count: 3 matches + 1 rest + 2 x 2 = 8. The button's label and
  // the notice after the run must give the same number.
  EXPECT_EQ(autoAllocationCount(store()), 8);
  EXPECT_EQ(page->autoLabel(), "8 eindeutige zuordnen");
  page->autoAllocate();
  EXPECT_EQ(notice(), "8 Umsätze automatisch zugeordnet");
  EXPECT_TRUE(page->autoLabel().isEmpty());
  // The page starts out showing open transactions only, so an empty list means that nothing was
  // left over.
  EXPECT_EQ(page->count(), 0);

  repo->signInAs(Role::taxAdvisor);
  repo->reopen(*context);
  EXPECT_EQ(autoAllocationCount(store()), 0);
  EXPECT_FALSE(page->canWrite());
}

TEST_F(BankScreens, FetchingFromTheBanksOnlyOnceItsScreensAreThere) {
  EXPECT_FALSE(page->canFetch());
  page->fetch(nullptr);  // nothing to call: nothing happens
  int fetched = 0;
  // The hook is shared by the whole process, and canFetch() follows from whether it is set.
  screenHooks().fetchAllBanks = [&](QQuickItem*) { ++fetched; };
  EXPECT_TRUE(page->canFetch());
  page->fetch(nullptr);
  EXPECT_EQ(fetched, 1);
  // The hook refers to the local counter above, so it must be cleared before the test returns;
  // left in place, it would also make later tests see a page that can fetch.
  screenHooks() = {};
}

TEST_F(BankScreens, FilterTotalIgnoreAndUndoKeepTheRowsInPlace) {
  const BankTransaction& in = imported(bankTx("100", "Kunde", "Anzahlung"));
  const BankTransaction& out = imported(bankTx("-20", "Sparkasse", "Kontoführung", "2025-03-11"));
  // The ids are copied, so the lookups after each change do not depend on references taken before
  // it.
  const std::string inId = in.id, outId = out.id;
  EXPECT_EQ(page->count(), 2);
  EXPECT_EQ(page->totalText(), "Summe aller importierten Umsätze: 80,00 €");
  EXPECT_EQ(page->rows()->keys(), (std::vector<std::string>{outId, inId}));  // newest first

  // A model reset makes attached views drop their state, such as the scroll position. Counting
  // resets proves that the ignored row leaves by itself.
  int resets = 0;
  QObject::connect(page->rows(), &QAbstractItemModel::modelReset, [&] { ++resets; });
  page->rowAction(QString::fromStdString(outId), "ignore");
  EXPECT_TRUE(store().bankTx.find(outId)->ignored);
  EXPECT_EQ(page->rows()->keys(), (std::vector<std::string>{inId}));
  // The total covers all imported transactions, not the visible ones: 100 - 20 stays 80 although
  // the -20 has left the list.
  EXPECT_EQ(page->totalText(), "Summe aller importierten Umsätze: 80,00 €");
  EXPECT_EQ(resets, 0);

  page->setOnlyOpen(false);
  ASSERT_EQ(page->count(), 2);
  EXPECT_TRUE(row(outId)["matched"].toBool());
  EXPECT_TRUE(row(outId)["menu"].toList().isEmpty());
  // Undoing works for an ignored row too, but only after the question is confirmed; it then clears
  // the flag and the row counts as open again.
  page->unallocate(QString::fromStdString(outId));
  EXPECT_EQ(asked, "confirm");
  EXPECT_EQ(content["title"], "Zuordnung aufheben?");
  answer(true);
  EXPECT_FALSE(store().bankTx.find(outId)->ignored);
  EXPECT_FALSE(row(outId)["matched"].toBool());
}

TEST_F(BankScreens, PickersAndTheNewExpenseOfAPayment) {
  // 119 gross from the same party fits the payment below in amount and name. The second invoice,
  // 59.50 gross, fits in neither and serves as the entry without a star.
  const SalesDoc& d = invoice("100", "Bauherr Meier");
  const std::string docId = d.id;
  invoice("50", "Jemand Anderes");
  const std::string inId = imported(bankTx("119", "Bauherr Meier", "Danke")).id;
  // The proposed invoice first, with its star.
  page->rowAction(QString::fromStdString(inId), "doc");
  ASSERT_EQ(asked, "docPicker");
  const QVariantList entries = content["entries"].toList();
  ASSERT_EQ(entries.size(), 2);
  EXPECT_EQ(entries[0].toMap()["id"].toString().toStdString(), docId);
  EXPECT_TRUE(entries[0].toMap()["star"].toBool());
  EXPECT_FALSE(entries[1].toMap()["star"].toBool());
  answer(true, {{"id", QString::fromStdString(docId)}});
  EXPECT_TRUE(store().bankTx.find(inId)->isMatched());
  // 119 paid on 119 leaves nothing open, so the choice in the picker has reached the books and not
  // just the row.
  EXPECT_EQ(store().books().openOf(*store().doc(docId)), Decimal());

  const std::string outId = imported(bankTx("-119", "Baumarkt", "Einkauf")).id;
  page->rowAction(QString::fromStdString(outId), "exp");
  ASSERT_EQ(asked, "expensePicker");
  EXPECT_TRUE(content["entries"].toList().isEmpty());
  answer(false);
  page->rowAction(QString::fromStdString(outId), "new");
  ASSERT_EQ(asked, "expense");
  // The editor travels as a plain QObject pointer inside the variant. The cast gives null for any
  // other class, hence the assertion before it is used.
  auto* editor = qobject_cast<ExpenseEditorModel*>(content["editor"].value<QObject*>());
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->copy().lines.at(0).net, Decimal(100));
  EXPECT_EQ(editor->copy().supplierName, "Baumarkt");
  // The payment is already matched while the editor is still open: the expense is booked first and
  // only then offered for editing.
  EXPECT_TRUE(store().bankTx.find(outId)->isMatched());
  answer(false);
}

TEST_F(BankScreens, StatementsInWindows1252AndMt940WhateverTheName) {
  // „Miete“ März 1.000 € in the Windows code page of German bank exports.
  const std::string purpose = "\x84Miete\x93 M\xe4rz 1.000 \x80";
  // The statement adds up: opening balance 1000,00, one debit of 1000,00, closing balance 0,00.
  // The D in the :61: line is what makes the amount negative.
  const std::string mt940 =
      ":20:STARTUMS\r\n:25:DE02120300000000202051\r\n:28C:1/1\r\n:60F:C250301EUR1000,00\r\n"
      ":61:2503050305D1000,00NTRFNONREF\r\n:86:166?00Dauerauftrag?20" +
      purpose + "?32Hausverwaltung Koch\r\n:62F:C250305EUR0,00\r\n-";
  import(QByteArray::fromStdString(mt940), "auszug.csv");
  EXPECT_EQ(notice(), "1 Umsatz gelesen, 1 neu");
  ASSERT_EQ(store().bankTx.size(), 1u);
  const BankTransaction& t = store().bankTx[0];
  EXPECT_NE(t.purpose.find("„Miete“ März 1.000 €"), std::string::npos) << t.purpose;
  EXPECT_EQ(t.amount, Decimal(-1000));
}

// A Sparkasse CSV-CAMT export: the purpose from "Verwendungszweck", not the
// kind of booking left of it; a row not booked yet stays out, and the
// notice says so without alarm.
TEST_F(BankScreens, PendingRowsOfASparkasseExportAreSkippedAndCounted) {
  import(
      "\"Auftragskonto\";\"Buchungstag\";\"Valutadatum\";\"Buchungstext\";\"Verwendungszweck\";"
      "\"Beguenstigter/Zahlungspflichtiger\";\"Kontonummer/"
      "IBAN\";\"Betrag\";\"Waehrung\";\"Info\"\n"
      "\"DE02\";\"03.03.25\";\"03.03.25\";\"GUTSCHR. UEBERWEISUNG\";\"RE-2025-0007\";\"Meier\";"
      "\"DE89\";\"119,00\";\"EUR\";\"Umsatz gebucht\"\n"
      "\"DE02\";\"04.03.25\";\"04.03.25\";\"GUTSCHR. UEBERWEISUNG\";\"RE-2025-0008\";\"Koch\";"
      "\"DE89\";\"50,00\";\"EUR\";\"Umsatz vorgemerkt\"\n",
      "20250305-umsatz.CSV");
  EXPECT_EQ(notice(),
            "1 Umsatz gelesen, 1 neu; 1 vorgemerkter Umsatz übersprungen (noch nicht gebucht)");
  // Leaving out a pending row is normal and no error, unlike the unreadable row in the next test,
  // which does mark the notice as one.
  EXPECT_FALSE(notices->lastIsError());
  ASSERT_EQ(store().bankTx.size(), 1u);
  EXPECT_EQ(store().bankTx[0].purpose, "RE-2025-0007");
}

TEST_F(BankScreens, UnreadableStatementsChangeNothing) {
  imported(bankTx("10", "Kunde", "vorher"));
  // Taken after one transaction is stored, so the comparison would show a lost old record as well
  // as a half-written new one.
  const std::string before = database();
  // Plain text, a CSV without an amount column, XML that breaks off, and an MT940 statement with a
  // broken booking line: each fails at a different point of recognising or reading.
  for (const char* bytes : {"Hallo Welt", "Datum;Text\n01.01.2025;x\n", "<Document><BkToCstmr>",
                            ":20:X\r\n:25:1\r\n:61:kaputt\r\n"}) {
    import(QByteArray(bytes), "auszug.txt");
    EXPECT_TRUE(notices->lastIsError()) << bytes;
    EXPECT_EQ(database(), before) << bytes;
  }
  // Rows that cannot be read are named, the others come in.
  import(
      "Buchungstag;Betrag;Empfänger;Verwendungszweck\n10.03.2025;-12,50;Bäcker;Brötchen\n"
      "kaputt;xx;;\n",
      "umsaetze.csv");
  EXPECT_EQ(notice(), "1 Umsatz gelesen, 1 neu; nicht lesbar und ausgelassen: Zeile 3");
  EXPECT_TRUE(notices->lastIsError());
}

// ---- Split ----

class SplitScreens : public testing::FinanceScreens {
 protected:
  // Builds the dialog's model straight from a transaction, without the page. With no initial
  // shares it starts with one row of its own.
  std::unique_ptr<SplitBankModel> open(const BankTransaction& t,
                                       const std::vector<BankAllocation>& initial = {}) {
    return std::make_unique<SplitBankModel>(context.get(), t, initial);
  }
  static QStringList kindNames(const SplitBankModel& m) {
    QStringList out;
    for (const QVariant& k : m.kinds()) out << k.toMap()["name"].toString();
    return out;
  }
};

TEST_F(SplitScreens, AnIncomingPaymentOverInvoicesAndTheRest) {
  const SalesDoc& d = invoice("50.42");  // 60,00 gross
  const BankTransaction& t = imported(bankTx("100", "Kunde", "Sammelzahlung"));
  auto split = open(t);
  EXPECT_EQ(split->title(), "Umsatz aufteilen: 100,00 €");
  ASSERT_EQ(split->rows()->count(), 1);
  EXPECT_EQ(split->rows()->rowAt(0)["kind"], "document");
  EXPECT_EQ(split->restText(), "vollständig aufgeteilt");
  EXPECT_FALSE(kindNames(*split).contains("expense"));
  EXPECT_FALSE(split->canDelete());
  // Choosing the invoice lowers the share from the full 100 to the 60 the invoice has open, which
  // leaves 40.
  split->setDoc(0, QString::fromStdString(d.id));
  EXPECT_EQ(split->parts()[0].amount, Decimal(60));
  EXPECT_EQ(split->restText(), "Rest 40,00 € bleibt offen");
  // A new row takes over the remaining 40. Only with a second row can one be deleted, so the split
  // never runs empty.
  split->addRow();
  ASSERT_EQ(split->rows()->count(), 2);
  EXPECT_EQ(split->parts()[1].kind, AllocationKind::document);
  EXPECT_EQ(split->parts()[1].amount, Decimal(40));
  EXPECT_TRUE(split->canDelete());
  // The second share goes to private use, with a note; the invoice is cleared.
  split->setKind(1, "privateUse");
  EXPECT_TRUE(split->rows()->rowAt(1)["showNote"].toBool());
  split->setNote(1, "Entnahme");
  ASSERT_TRUE(split->save()) << split->errors().join("\n").toStdString();
  const BankTransaction& booked = *store().bankTx.find(t.id);
  EXPECT_TRUE(booked.isMatched());
  ASSERT_EQ(booked.allocations.size(), 2u);
  EXPECT_EQ(booked.allocations[1].note, "Entnahme");
  EXPECT_EQ(store().books().openOf(*store().doc(d.id)), Decimal());
}

TEST_F(SplitScreens, AWrongSignIsRefusedAndNothingIsStored) {
  const BankTransaction& t = imported(bankTx("-80", "Bank", "Gebühren"));
  auto split = open(t);
  // For outgoing money the invoice kind is not offered and the first row starts as an expense, the
  // mirror image of the incoming case above.
  EXPECT_FALSE(kindNames(*split).contains("document"));
  EXPECT_EQ(split->rows()->rowAt(0)["kind"], "expense");
  split->setKind(0, "fee");
  EXPECT_TRUE(split->rows()->rowAt(0)["showNote"].toBool());
  EXPECT_EQ(split->parts()[0].amount, Decimal(-80));  // the amount stays
  split->setAmount(0, "80");
  const std::string before = database();
  // The positive 80 contradicts the outgoing -80, so save() refuses as a whole and writes nothing.
  // The message counts shares from 1, the rows from 0.
  EXPECT_FALSE(split->save());
  EXPECT_TRUE(split->errors().contains("Anteil 1: Vorzeichen passt nicht zum Umsatz (Ausgang)."))
      << split->errors().join("\n").toStdString();
  EXPECT_EQ(database(), before);
  // An unknown invoice of a stale list is not taken.
  split->setKind(0, "account");
  split->setDoc(0, "gibt-es-nicht");
  EXPECT_FALSE(split->parts()[0].docId.has_value());
}

TEST_F(SplitScreens, APartlyAllocatedTransactionSplitsItsOpenAmount) {
  BankTransaction& t = imported(bankTx("100", "Kunde", "Teil"));
  store().allocateBank(
      t, {BankAllocation{.kind = AllocationKind::account, .amount = 30, .account = "1800"}});
  // Fetched again after the allocation, so the model sees the 30 already booked and offers only
  // 100 - 30 = 70.
  auto split = open(*store().bankTx.find(t.id));
  EXPECT_EQ(split->already(), "Bereits zugeordnet: 30,00 €, offen 70,00 €");
  EXPECT_EQ(split->parts().at(0).amount, Decimal(70));
}

}  // namespace
}  // namespace korvane::ui
