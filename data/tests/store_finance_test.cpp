/*
 * Runs the bank, expense and rule functions of Store against a real database file. Tests usually
 * place records directly in the database with put or putRaw, reopen so that the store loads them,
 * call the store, and reopen again to see what reached the disk. Many checks also compare the
 * audit trail, whose texts are part of the expected behaviour. Where a call is refused, memory and
 * file are expected to stay as they were.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "core/tests/support/bank_records.h"
#include "core/tests/support/test_paths.h"
#include "data/src/store.h"
#include "mervask/src/io/database_factory_io.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;
namespace mv = mervask;
using testing::bankTx;
using testing::isoDay;
using testing::openExpense;
using testing::openInvoice;

// A firm in a real database file, reopened where a check must read the disk.
class StoreBank : public ::testing::Test {
 protected:
  // The file is named after the test and deleted first, so a run never starts from the records of
  // the one before. The first reopen has to come before writeCompany, which needs an open
  // database. A rounding limit of 0 is the starting point; the rounding test sets its own.
  void SetUp() override {
    auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    path_ = korvane::testing::testOutDir("store-bank") / (std::string(info->name()) + ".db");
    fs::remove(path_);
    reopen();
    company_.name = "Muster Bau GmbH";
    company_.roundingLimit = "0";
    writeCompany();
  }
  void TearDown() override { closeStore(); }

  // The store is closed and dropped before the database it was loaded from. It also works when
  // nothing is open yet, as on the first call from SetUp.
  void closeStore() {
    if (store_) store_->close();
    store_.reset();
    db_.reset();
  }
  // Replaces the store, so references and pointers taken from the old one, also through tx() or
  // doc(), must not be used afterwards. Take them again from the returned store.
  Store& reopen() {
    closeStore();
    db_ = factory_.openDatabase(path_.string());
    store_ = Store::_load(db_);
    return *store_;
  }
  // Writes past the store: no period lock, no check of rights and no audit entry, which lets a
  // test set up states that the store itself would refuse. The loaded store does not see the
  // record until reopen().
  void putRaw(const std::string& store, const std::string& key, const Json& value) {
    textStore(store).record(key).put(mv::DatabaseClient(*db_), value);
  }
  // Writes the fixture's own copy of the settings, so change company_ first. It reopens at the
  // end; records put after it need a further reopen.
  void writeCompany() {
    putRaw("settings", "company", company_.toJson());
    reopen();
  }
  void put(const SalesDoc& d) { putRaw("documents", d.id, d.toJson()); }
  void put(const Expense& e) { putRaw("expenses", e.id, e.toJson()); }
  void put(const BankTransaction& t) { putRaw("bank", t.id, t.toJson()); }
  // Gives the object held by the store, not a copy, so an edit through it is in memory before any
  // save. The id must exist, since the result of find is dereferenced unchecked.
  BankTransaction& tx(const std::string& id) { return *store_->bankTx.find(id); }
  SalesDoc& doc(const std::string& id) { return *store_->doc(id); }
  // One text per audit entry of the record, in the form "action: detail", with the latest last.
  std::vector<std::string> actions(const std::string& id) {
    std::vector<std::string> out;
    for (const auto& a : store_->auditFor(id)) out.push_back(a.action + ": " + a.detail);
    return out;
  }
  // Works on a copy, so the booking passed in keeps its id.
  static BankTransaction withId(BankTransaction t, const std::string& id) {
    t.id = id;
    return t;
  }

  CompanySettings company_;
  // Declared before db_, and therefore destroyed after the database it opened.
  mv::DatabaseFactoryIo factory_;
  fs::path path_;
  std::shared_ptr<mv::MervaskDatabase> db_;
  std::unique_ptr<Store> store_;
};

using Texts = std::vector<std::string>;

// Equal bookings are counted, not just recognised: a file adds as many as it holds beyond those
// already stored. With two stored, a file with two more under new ids adds none, and a file with
// three adds 3 - 2 = 1.
TEST_F(StoreBank, ImportStoresEachBookingOnce) {
  BankTransaction a = bankTx("-12.50", "Karte 4711", "Tankstelle", "2025-03-05");
  BankTransaction b = a;  // the same booking twice on one day
  a.id = "f1";
  b.id = "f2";
  EXPECT_EQ(store_->importBank({a, b}), 2);
  EXPECT_EQ(store_->importBank({a, b}), 0);  // the same file again
  // New ids, so here it is the content that has to identify the bookings.
  EXPECT_EQ(store_->importBank({withId(a, "f3"), withId(a, "f4")}), 0);
  EXPECT_EQ(store_->importBank({withId(a, "f5"), withId(a, "f6"), withId(a, "f7")}), 1);
  // 12,50 from a CSV and 12.5 from MT940 are one amount.
  BankTransaction csv = withId(a, "f8");
  csv.amount = Decimal::parse("-12.500");
  EXPECT_EQ(store_->importBank({csv}), 0);
  // Online: skipped when a file brought the same booking as often, added
  // beside another online one.
  BankTransaction other = bankTx("-30.00", "Miete", "Vermieter", "2025-03-06", "f9");
  EXPECT_EQ(store_->importBank({other}), 1);
  EXPECT_EQ(store_->importBank({withId(other, "fints-1")}), 0);
  BankTransaction online = bankTx("-7.00", "Gebühr", "Bank", "2025-03-07", "fints-2");
  // Unlike the file cases, online bookings with new ids are added although an equal online one is
  // stored.
  EXPECT_EQ(store_->importBank({online, withId(online, "fints-3")}), 2);
  EXPECT_EQ(store_->importBank({withId(online, "fints-4")}), 1);
  // A known id is skipped whatever its content.
  EXPECT_EQ(store_->importBank({withId(bankTx("1", "anders"), "f1")}), 0);

  Store& s = reopen();
  // Three at the filling station, one rent and three fees make seven.
  EXPECT_EQ(s.bankTx.size(), 7u);
  EXPECT_TRUE(s.bankTx.find("f7"));
  EXPECT_EQ(s.bankTx[0].id, "fints-2");  // newest first
  EXPECT_EQ(s.auditFor("import").back().action, "Umsätze importiert");
  // An import that adds nothing still leaves an audit entry.
  EXPECT_EQ(s.auditFor("import").back().detail, "0 neu");
}

TEST_F(StoreBank, ImportNeedsTheRightToWriteFinanceData) {
  putRaw("settings", "sync",
         Json{{"serverUrl", "https://sync.example"},
              {"user", {{"email", "kim@example.de"}, {"role", "staff"}}}});
  // The role is part of the raw settings record, so the store has to be loaded again to apply it.
  reopen();
  try {
    store_->importBank({bankTx("1", "x")});
    FAIL();
  } catch (const StateError& e) {
    EXPECT_STREQ(e.what(),
                 "Keine Berechtigung: Ausgaben, Bank, Kasse bearbeiten (Rolle Mitarbeiter).");
  }
  EXPECT_TRUE(store_->bankTx.empty());
  // Without the right, these calls do nothing and return an empty result; only the import throws.
  EXPECT_EQ(store_->autoMatchBank(), 0);
  EXPECT_EQ(store_->applyBankRules(), 0);
  EXPECT_TRUE(store_->ruleSuggestions().empty());
}

TEST_F(StoreBank, BankRulesGoOntoTheStoredSettingsOnly) {
  // An edit of the settings not saved yet stays out of the file.
  store_->company().name = "Noch nicht gespeichert";
  BankRule rule{.name = "Gebühren", .counterpartyContains = "Sparkasse"};
  store_->saveBankRules({rule});
  EXPECT_EQ(store_->company().bankRules, std::vector<BankRule>{rule});
  Store& again = reopen();
  EXPECT_EQ(again.company().name, "Muster Bau GmbH");
  EXPECT_EQ(again.company().bankRules, std::vector<BankRule>{rule});
  ASSERT_FALSE(actions("company").empty());

  // Refused: neither memory nor file change.
  putRaw("settings", "sync",
         Json{{"serverUrl", "https://sync.example"},
              {"user", {{"email", "kim@example.de"}, {"role", "taxAdvisor"}}}});
  reopen();
  EXPECT_THROW(store_->saveBankRules({}), StateError);
  // Checked twice: first in the store that refused the call, then in one loaded fresh from the
  // file.
  EXPECT_EQ(store_->company().bankRules.size(), 1u);
  EXPECT_EQ(reopen().company().bankRules.size(), 1u);
}

TEST_F(StoreBank, AllocationsPayDocumentsAndExpenses) {
  put(openInvoice("d1", "RE-1", "119.00"));
  put(openExpense("e1", "Baustoff Nord", "B-7", "50.00"));
  put(bankTx("119.00", "RE-1 danke", "Kunde", "2025-03-10", "t1"));
  put(bankTx("-50.00", "B-7", "Baustoff Nord", "2025-03-11", "t2"));
  put(bankTx("100.00", "RE-1 und Gebühr", "Kunde", "2025-03-12", "t3"));
  reopen();
  // The allocation creates the payment on the invoice: the note is taken from the transaction's
  // purpose, and bankTxId links back to it so that unallocating can find the payment.
  store_->allocateBank(tx("t1"),
                       {{.kind = AllocationKind::document, .amount = "119"_d, .docId = "d1"}});
  store_->matchBankExpense(tx("t2"), *store_->expenses.find("e1"));
  Store& s = reopen();
  ASSERT_EQ(s.doc("d1")->payments.size(), 1u);
  const Payment& p = s.doc("d1")->payments[0];
  EXPECT_EQ(p.amount, "119"_d);
  EXPECT_EQ(p.method, "Überweisung");
  EXPECT_EQ(p.note, "RE-1 danke");
  EXPECT_EQ(p.bankTxId, "t1");
  EXPECT_EQ(s.doc("d1")->status, DocStatus::paid);
  EXPECT_EQ(actions("t1"), Texts{"zugeordnet: Rechnung 119,00 €"});
  EXPECT_EQ(actions("d1"), Texts{"Zahlung aus Bankumsatz: 119,00 €"});
  // Payments of an expense are positive, although the bank amount is -50.
  EXPECT_EQ(s.expenses.find("e1")->payments.at(0).amount, "50"_d);

  // A refused split changes nothing, also not the rounding payments passed in.
  put(openInvoice("d2", "RE-2", "60.00"));
  reopen();
  try {
    // The parts add up to the 100 € of the transaction, 105 - 5, so the sum is not the reason for
    // the refusal. The fee has the wrong sign for money coming in, and the rounding payment of 1 €
    // lowers the open amount of RE-2 from 60 to 59, which 105 exceeds. Both reasons come in one
    // message.
    store_->allocateBank(tx("t3"),
                         {{.kind = AllocationKind::document, .amount = "105"_d, .docId = "d2"},
                          {.kind = AllocationKind::fee, .amount = "-5"_d}},
                         std::nullopt, {{"d2", "1"_d}});
    FAIL();
  } catch (const StateError& e) {
    EXPECT_STREQ(e.what(),
                 "Anteil 2: Vorzeichen passt nicht zum Umsatz (Eingang).\n"
                 "RE-2: 105,00 € übersteigt den offenen Betrag 59,00 €.");
  }
  // The rounding payment was counted in the check, yet must not remain on the invoice after the
  // refusal.
  EXPECT_TRUE(doc("d2").payments.empty());
  EXPECT_TRUE(tx("t3").allocations.empty());
  store_->allocateBank(tx("t3"),
                       {{.kind = AllocationKind::document, .amount = "60"_d, .docId = "d2"},
                        {.kind = AllocationKind::fee, .amount = "40"_d}});
  EXPECT_EQ(actions("t3"), Texts{"Splitbuchung: Rechnung 60,00 €, Bankgebühren 40,00 €"});

  // Unallocating removes exactly its payments and opens an ignored transaction.
  tx("t3").ignored = true;
  // Saved as ignored on top of its allocations, so that the reopened file shows unallocateBank
  // clearing both.
  store_->saveBank(tx("t3"));
  store_->unallocateBank(tx("t3"));
  Store& again = reopen();
  EXPECT_TRUE(again.doc("d2")->payments.empty());
  EXPECT_EQ(again.doc("d2")->status, DocStatus::open);
  EXPECT_TRUE(again.bankTx.find("t3")->allocations.empty());
  EXPECT_FALSE(again.bankTx.find("t3")->ignored);
  // The payment from t1 belongs to another transaction and stays.
  EXPECT_EQ(again.doc("d1")->payments.size(), 1u);
}

TEST_F(StoreBank, MatchingTakesTheSmallerOpenAmount) {
  put(openInvoice("d1", "RE-1", "100.00"));
  put(openExpense("e1", "Baustoff", "B-1", "40.00"));
  put(bankTx("60.00", "RE-1", "", "2025-03-10", "t1"));
  put(bankTx("150.00", "RE-1", "", "2025-03-10", "t2"));
  put(bankTx("-100.00", "B-1", "", "2025-03-10", "t3"));
  reopen();
  store_->matchBank(tx("t1"), doc("d1"));
  // The transaction is the smaller side: 60 of the 100 open on the invoice.
  EXPECT_EQ(tx("t1").allocations.at(0).amount, "60"_d);
  // Opens the full 100 again, which the next match relies on.
  store_->unallocateBank(tx("t1"));
  store_->matchBank(tx("t2"), doc("d1"));
  // Now the invoice is smaller, and 50 of the 150 stay unallocated.
  EXPECT_EQ(tx("t2").allocations.at(0).amount, "100"_d);
  store_->matchBankExpense(tx("t3"), *store_->expenses.find("e1"));
  // Limited by the 40 of the expense; the sign follows the outgoing transaction.
  EXPECT_EQ(tx("t3").allocations.at(0).amount, "-40"_d);
}

TEST_F(StoreBank, RoundingRestsUpToTheLimit) {
  // A text with a decimal comma, so the limit is 0.05 €.
  company_.roundingLimit = "0,05";
  writeCompany();
  put(openInvoice("d1", "RE-1", "100.00"));
  put(openInvoice("d2", "RE-2", "100.00"));
  put(openInvoice("d3", "RE-3", "100.00"));
  put(bankTx("100.04", "RE-1", "", "2025-03-10", "over"));
  put(bankTx("99.97", "RE-2", "", "2025-03-10", "under"));
  put(bankTx("99.94", "RE-3", "", "2025-03-10", "far"));
  reopen();
  // Leaves 0.04 over on the transaction, while the other two leave 0.03 and 0.06 open on their
  // invoices.
  store_->allocateBank(tx("over"),
                       {{.kind = AllocationKind::document, .amount = "100"_d, .docId = "d1"}});
  store_->allocateBank(tx("under"),
                       {{.kind = AllocationKind::document, .amount = "99.97"_d, .docId = "d2"}});
  store_->allocateBank(tx("far"),
                       {{.kind = AllocationKind::document, .amount = "99.94"_d, .docId = "d3"}});
  auto rest = store_->roundingRest(tx("over"));
  ASSERT_TRUE(rest);
  EXPECT_EQ(rest->first->id, "d1");
  // Negative for an overpayment: a rounding payment of -0.04 makes the invoice owe 0.04 more,
  // which the leftover money can then pay. An underpayment gives a positive one, +0.03.
  EXPECT_EQ(rest->second, "-0.04"_d);
  EXPECT_EQ(store_->roundingRest(tx("under"))->second, "0.03"_d);
  EXPECT_FALSE(store_->roundingRest(tx("far")));  // 0.06 is beyond the limit
  EXPECT_EQ(store_->roundingRestCandidates().size(), 2u);
  store_->bookRoundingRest(tx("over"));
  Store& s = reopen();
  const auto& pays = s.doc("d1")->payments;
  // The payments are 100, -0.04 and 0.04. They still sum to 100, so the invoice and the
  // transaction both end with nothing open.
  ASSERT_EQ(pays.size(), 3u);
  EXPECT_EQ(pays[1].method, "Rundung");
  EXPECT_EQ(pays[1].amount, "-0.04"_d);
  EXPECT_EQ(pays[2].amount, "0.04"_d);
  EXPECT_EQ(s.bankTx.find("over")->openAmount(), "0"_d);
  EXPECT_EQ(s.books().openOf(*s.doc("d1")), "0"_d);
  EXPECT_THROW(s.bookRoundingRest(*s.bankTx.find("far")), StateError);
  // Unallocating takes the rounding payment with it.
  s.unallocateBank(*s.bankTx.find("over"));
  EXPECT_TRUE(reopen().doc("d1")->payments.empty());
}

TEST_F(StoreBank, ReversalPairsAreBookedBothOrNeither) {
  // The two sides share counterparty and account, and their amounts cancel out.
  auto lastschrift = [](const char* id, const char* amount, const char* date) {
    BankTransaction t = bankTx(amount, "Lastschrift", "Stadtwerke Nord GmbH", date, id);
    t.accountIban = "DE1";
    return t;
  };
  put(lastschrift("d", "-49.90", "2025-03-01"));
  put(lastschrift("c", "49.90", "2025-03-10"));
  reopen();
  ASSERT_EQ(store_->reversalCandidates().size(), 1u);
  // A refusal of the second side leaves the first unbooked as well.
  BankTransaction& second = tx("c");
  // One euro is already allocated, in memory only, so the second side can no longer take its full
  // amount. The first side would be bookable on its own, which is what makes this a test of both
  // or neither.
  second.allocations.push_back({.kind = AllocationKind::fee, .amount = "1"_d});
  EXPECT_THROW(store_->bookReversalPair(tx("d"), second), StateError);
  // Removes the blocking allocation, so that the automatic matching finds the pair intact.
  second.allocations.clear();
  // Counts transactions, not pairs.
  EXPECT_EQ(store_->autoMatchBank(), 2);
  Store& s = reopen();
  const BankAllocation& a = s.bankTx.find("d")->allocations.at(0);
  EXPECT_EQ(a.kind, AllocationKind::transit);
  EXPECT_EQ(a.amount, "-49.90"_d);
  EXPECT_EQ(a.note, "Rückbuchung: ausgeglichen mit 10.03.2025 49,90 € Stadtwerke Nord GmbH");
  EXPECT_EQ(s.bankTx.find("c")->allocations.at(0).amount, "49.90"_d);
  EXPECT_EQ(actions("d"), Texts{"Hin- und Rückbuchung ausgeglichen: Geldtransit (eigenes Konto, "
                                "Kasse) -49,90 €"});
  EXPECT_EQ(s.auditFor("auto").back().detail, "2 Umsätze");
}

TEST_F(StoreBank, ReversalAcrossTheLockIsNeitherOffered) {
  put(bankTx("-20.00", "x", "Kiosk Meier", "2025-03-01", "d"));
  put(bankTx("20.00", "x", "Kiosk Meier", "2025-03-05", "c"));
  // The lock includes its last day, so the debit of 01.03. is locked while the credit of 05.03. is
  // free. One locked side is enough to block the pair.
  company_.lockedUntil = isoDay("2025-03-01");
  writeCompany();
  EXPECT_TRUE(store_->reversalCandidates().empty());
  EXPECT_THROW(store_->bookReversalPair(tx("d"), tx("c")), StateError);
  EXPECT_TRUE(reopen().bankTx.find("c")->allocations.empty());
}

TEST_F(StoreBank, ImportRunsTheRulesThenTheMatching) {
  // The fee rule gives no direction, the phone rule takes only outgoing money. The refund from the
  // same payee therefore has to stay unbooked.
  company_.bankRules = {
      BankRule{
          .name = "Kontoführung", .counterpartyContains = "Sparkasse", .kind = AllocationKind::fee},
      BankRule{.name = "Telefon",
               .counterpartyContains = "Telekom",
               .direction = "out",
               .kind = AllocationKind::expense,
               .expenseCategory = ExpenseCategory::phone,
               .expenseTaxRate = "19"_d}};
  company_.lockedUntil = isoDay("2025-02-28");
  writeCompany();
  put(openInvoice("d1", "RE-2025-001", "500.00"));
  reopen();
  // One booking for each outcome: fee rule, expense rule, wrong direction for the rule, match by
  // invoice number, and a date in the locked period.
  const std::int64_t n = store_->importBank({
      bankTx("-4.90", "Entgelt", "Sparkasse KölnBonn", "2025-03-31", "a"),
      bankTx("-10.18", "Rechnung 12/2025", "Telekom Deutschland", "2025-03-20", "b"),
      bankTx("10.18", "Erstattung", "Telekom Deutschland", "2025-03-21", "c"),
      bankTx("500.00", "RE-2025-001", "Kunde", "2025-03-22", "d"),
      bankTx("-3.00", "Entgelt", "Sparkasse", "2025-02-27", "locked"),
  });
  // The booking in the locked period is imported and counted as well; it just gets no allocation.
  EXPECT_EQ(n, 5);
  Store& s = reopen();
  EXPECT_EQ(s.bankTx.find("a")->allocations.at(0).note, "Regel: Kontoführung");
  EXPECT_EQ(s.bankTx.find("a")->allocations.at(0).kind, AllocationKind::fee);
  // The expense of the rule and its allocation: gross is the bank amount.
  const BankAllocation& b = s.bankTx.find("b")->allocations.at(0);
  ASSERT_TRUE(b.expenseId);
  const Expense& e = *s.expenses.find(*b.expenseId);
  // At 19 % no net in whole cents gives this gross: 8.55 + 1.62 = 10.17 and 8.56 + 1.63 = 10.19.
  // An expense calculated simply from a rounded net would miss the bank amount by a cent.
  EXPECT_EQ(e.gross(), "10.18"_d);
  EXPECT_EQ(e.paid(), "10.18"_d);
  EXPECT_EQ(e.note, "Aus Bankregel „Telefon“, Beleg fehlt");
  EXPECT_EQ(actions("b"), Texts{"per Regel als Ausgabe gebucht: Ausgabe -10,18 €"});
  EXPECT_EQ(s.bankTx.find("c")->allocations.size(), 0u);  // money in meets no expense rule
  EXPECT_EQ(s.bankTx.find("d")->allocations.at(0).docId, "d1");
  EXPECT_EQ(actions("d"), Texts{"automatisch zugeordnet: Rechnung 500,00 €"});
  EXPECT_TRUE(s.bankTx.find("locked")->allocations.empty());
  // The rules booked a and b; the matching that follows booked d, hence the singular in its entry.
  EXPECT_EQ(s.auditFor("rules").back().detail, "2 Umsätze");
  EXPECT_EQ(s.auditFor("auto").back().detail, "1 Umsatz");
  EXPECT_EQ(s.expenses.size(), 1u);
  // Applying again books nothing more and saves no further expense.
  EXPECT_EQ(s.applyBankRules(), 0);
  EXPECT_EQ(s.expenses.size(), 1u);
}

TEST_F(StoreBank, SuggestionsCanBeDismissed) {
  // Builds three months of history, January to March, each an expense allocated to its outgoing
  // payment.
  for (int i = 0; i < 3; ++i) {
    Expense e = openExpense("e" + std::to_string(i), "Versicherung AG", "", "120.00", "2025-01-01");
    e.lines[0].category = ExpenseCategory::insurance;
    BankTransaction t =
        bankTx("-120.00", "Beitrag Police", "Versicherung AG",
               ("2025-0" + std::to_string(i + 1) + "-01").c_str(), "h" + std::to_string(i));
    t.allocations.push_back(
        {.kind = AllocationKind::expense, .amount = t.amount, .expenseId = e.id});
    put(e);
    put(t);
  }
  // Same payee and amount, not yet allocated. Together with the history it leads to one
  // suggestion.
  put(bankTx("-120.00", "Beitrag Police", "Versicherung AG", "2025-05-01", "open"));
  reopen();
  auto s = store_->ruleSuggestions();
  ASSERT_EQ(s.size(), 1u);
  store_->dismissRuleSuggestion(s[0].key);
  store_->dismissRuleSuggestion(s[0].key);
  Store& again = reopen();
  // Dismissals are appended without a check for duplicates, so the key is expected twice. Either
  // entry hides the suggestion.
  EXPECT_EQ(again.ui.dismissedRuleSuggestions, (Texts{s[0].key, s[0].key}));
  EXPECT_TRUE(again.ruleSuggestions().empty());
}

TEST_F(StoreBank, ExpensesKeepTheLockedPeriodAndTheirPayments) {
  company_.lockedUntil = isoDay("2025-03-31");
  writeCompany();
  Expense early = openExpense("e1", "Alt", "1", "10", "2025-03-15");
  try {
    store_->saveExpense(early);
    FAIL();
  } catch (const StateError& e) {
    EXPECT_NE(std::string(e.what()).find("Eine Ausgabe"), std::string::npos);
  }
  // Put past the lock, because the store has just refused to create this expense.
  put(early);
  reopen();
  Expense moved = *store_->expenses.find("e1");
  // The new date is free, but the stored one is locked. Checking only the new date would let an
  // expense slip out of a closed period.
  moved.date = isoDay("2025-04-10");
  try {
    store_->saveExpense(moved);
    FAIL();
  } catch (const StateError& e) {
    EXPECT_NE(std::string(e.what()).find("Das Ändern einer Ausgabe"), std::string::npos);
  }
  Expense fresh = openExpense("e2", "Neu", "2", "10", "2025-04-10");
  // The expense is dated after the lock, its payment before the end of it. The date of a payment
  // counts too.
  fresh.payments.push_back({.date = isoDay("2025-03-30"), .amount = "10"_d});
  EXPECT_THROW(store_->saveExpense(fresh), StateError);
  fresh.payments.clear();
  Expense& kept = store_->saveExpense(fresh);
  EXPECT_EQ(actions("e2"), Texts{"erfasst: Neu 10,00 €"});
  // saveExpense returned the stored expense, so this edits it in place. The second save is
  // recorded as "geändert" because the id is already known.
  kept.note = "geprüft";
  store_->saveExpense(kept);
  EXPECT_EQ(actions("e2").back(), "geändert: Neu 10,00 €");
}

TEST_F(StoreBank, AnExpenseNamedByTheBankOrTheTillStays) {
  put(openExpense("e1", "Baustoff", "B-1", "40.00", "2025-04-01"));
  put(openExpense("e2", "Kiosk", "K-1", "5.00", "2025-04-01"));
  put(openExpense("e3", "Frei", "F-1", "5.00", "2025-04-01"));
  put(bankTx("-40.00", "B-1", "Baustoff", "2025-04-02", "t1"));
  // The cash book is written raw, with an entry that names e2. That reference alone has to block
  // the deletion.
  CashBook till(Decimal(100), isoDay("2025-01-01"), {.id = "k1"});
  till.entries.push_back({.number = 1,
                          .date = isoDay("2025-04-02"),
                          .amount = "-5"_d,
                          .kind = CashKind::purchase,
                          .text = "Kiosk",
                          .expenseId = "e2"});
  putRaw("cashbooks", "k1", till.toJson());
  // A receipt file is stored under "expense-" and the id of its expense, which is how the deletion
  // finds it.
  putRaw("files", "expense-e3", Json{{"name", "beleg.pdf"}, {"data", ""}});
  reopen();
  store_->matchBankExpense(tx("t1"), *store_->expenses.find("e1"));
  try {
    store_->deleteExpense(*store_->expenses.find("e1"));
    FAIL();
  } catch (const StateError& e) {
    EXPECT_STREQ(e.what(),
                 "Die Ausgabe ist dem Bankumsatz vom 02.04.2025 über -40,00 € zugeordnet. Bitte "
                 "zuerst die Zuordnung aufheben.");
  }
  try {
    store_->deleteExpense(*store_->expenses.find("e2"));
    FAIL();
  } catch (const StateError& e) {
    EXPECT_STREQ(e.what(),
                 "Die Ausgabe ist im Kassenbuch „Kasse“ unter Nr. 1 gebucht und kann nicht "
                 "gelöscht werden.");
  }
  store_->deleteExpense(*store_->expenses.find("e3"));
  Store& s = reopen();
  EXPECT_EQ(s.expenses.size(), 2u);
  // The receipt goes together with its expense, while the audit trail of the deleted expense stays
  // readable.
  EXPECT_FALSE(s._read("files", "expense-e3"));
  EXPECT_EQ(s.auditFor("e3").back().action, "gelöscht");
}

TEST_F(StoreBank, SavingABankTransactionKeepsThePeriod) {
  company_.lockedUntil = isoDay("2025-03-31");
  writeCompany();
  // Dated on the last locked day, which still belongs to the locked period.
  put(bankTx("5", "x", "y", "2025-03-31", "t1"));
  reopen();
  // This edits the stored object itself, so by the time saveBank refuses, memory has already
  // changed and has to be set back.
  tx("t1").purpose = "geändert";
  EXPECT_THROW(store_->saveBank(tx("t1")), StateError);
  EXPECT_EQ(tx("t1").purpose, "x");  // the refused edit goes back
}

}  // namespace
}  // namespace korvane
