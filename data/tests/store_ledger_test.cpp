// The repository's finance records beside the bank: the kept ledger, cash
// books, recurring expenses and fixed assets, on a real database file.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <tuple>

#include "core/tests/support/bank_records.h"
#include "core/tests/support/messages.h"
#include "core/tests/support/small_firm.h"
#include "data/tests/store_fixture.h"

namespace korvane {
namespace {

using testing::day;
using testing::isoDay;
using testing::messageOf;
using testing::openExpense;
using testing::openInvoice;
using Texts = std::vector<std::string>;

class StoreFinance : public testing::StoreFixture {
 protected:
  // The month's records as an earlier run stored them.
  Store& withTheMonth() {
    firm_ = testing::smallFirmMarch("SKR03");
    firm_.eachRecord([this](const char* store, const std::string& key, const Json& value) {
      putRaw(store, key, value);
    });
    return reopen();
  }
  void lockUntil(const char* iso) {
    // The lock is written raw into the settings. Unlike Store::lockUntil this commits no journal
    // batch, and it can move a lock back to an earlier day. reopen() loads the records again, so
    // tests fetch theirs from store_ after this call.
    CompanySettings firm = store_->company();
    firm.lockedUntil = isoDay(iso);
    putRaw("settings", "company", firm.toJson());
    reopen();
  }
  Texts actions(const std::string& id) {
    Texts out;
    for (const auto& a : store_->auditFor(id)) out.push_back(a.action + ": " + a.detail);
    return out;
  }

  testing::SmallFirm firm_;
};

// ---- the kept ledger ----

// The ledger the repository would build from scratch.
Ledger builtAnew(Store& s) {
  // Days covered by committed batches come from the journal, later ones from the live bookings.
  // The live part starts on the day after the last batch, for instance on 1 April after a lock at
  // 31 March; starting earlier would count bookings twice. With no batch it starts in 1990, well
  // before the test data.
  const JournalCheck& check = s.journalCheck();
  const auto batches = check.ledgerBatches();
  const Date begin = batches.empty() ? Date{1990, 1, 1} : batches.back().to.addDays(1);
  return Ledger::from(s.accountChart(), batches, s.periodBookings(begin, Date{2100, 1, 1}),
                      s.company().fiscalYearStartMonth);
}

// Postings of one day come in no fixed order; everything else must agree.
std::vector<LedgerPosting> byContent(std::vector<LedgerPosting> p) {
  auto key = [](const LedgerPosting& x) {
    return std::tie(x.date, x.nr, x.konto, x.gegenkonto, x.beleg, x.text, x.soll, x.haben);
  };
  std::stable_sort(p.begin(), p.end(),
                   [&](const LedgerPosting& a, const LedgerPosting& b) { return key(a) < key(b); });
  return p;
}

void expectSameLedger(const Ledger& kept, const Ledger& fresh, const std::string& where) {
  // An ASSERT in this helper leaves the helper only, not the calling test. The trace puts the
  // given text into each failure message, which tells at which step the two ledgers first parted.
  SCOPED_TRACE(where);
  ASSERT_EQ(kept.postingCount(), fresh.postingCount());
  ASSERT_EQ(byContent(kept.postings()), byContent(fresh.postings()));
  for (Date from : {Date{2024, 1, 1}, Date{2024, 3, 1}, Date{2024, 3, 15}, Date{2024, 4, 1},
                    Date{2025, 1, 1}}) {
    // Windows of 45 days. The one from 15 March runs to 29 April and so crosses the lock of 31
    // March, where committed entries and live bookings meet.
    const Date to = from.addDays(45);
    ASSERT_EQ(kept.trialBalance(from, to), fresh.trialBalance(from, to)) << from.toIso();
    ASSERT_EQ(kept.trialBalance(from, to, false), fresh.trialBalance(from, to, false));
    // Each ledger is asked for its own start of the fiscal year, so a start month that only one of
    // them took over shows up here.
    ASSERT_EQ(kept.openingBalances(kept.fiscalYearStart(from)),
              fresh.openingBalances(fresh.fiscalYearStart(from)));
    for (const char* a : {"1200", "1000", "1400", "1600", "8400", "1776"}) {
      const AccountSheet x = kept.sheet(a, from, to, true);
      const AccountSheet y = fresh.sheet(a, from, to, true);
      ASSERT_EQ(x.anfang, y.anfang) << a;
      ASSERT_EQ(x.closing(), y.closing()) << a;
      // Rows are compared by their number only, because their order within a day may differ; the
      // contents were compared with the postings above.
      ASSERT_EQ(x.rows.size(), y.rows.size()) << a;
    }
  }
  // Comparing two ledgers does not show an error that both share. Over the year debits and credits
  // must cancel, so the balances add up to zero.
  Decimal sum;
  for (const SusaRow& r : kept.trialBalance(Date{2024, 1, 1}, Date{2024, 12, 31}))
    sum += r.balance();
  EXPECT_TRUE(sum.isZero()) << sum.toString();
}

TEST_F(StoreFinance, KeptLedgerFollowsEveryWrite) {
  Store& s = withTheMonth();
  expectSameLedger(s.ledger(), builtAnew(s), "geladen");

  // With a fixed seed, mt19937 gives the same numbers on every platform. The lambda below takes
  // the remainder instead of using std::uniform_int_distribution, whose results are left to the
  // library, so a failing step can be repeated.
  std::mt19937 random(20240301);
  // n must not be 0, as the remainder would be undefined; callers test for an empty list first.
  auto any = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  // 0 to 89 days after 1 March, so up to 29 May 2024. After the lock at step 120, 31 of these 90
  // days are closed.
  auto someDay = [&] {
    return LocalDateTime(Date{2024, 3, 1}.addDays(static_cast<std::int64_t>(any(90))));
  };
  auto amount = [&] { return Decimal(static_cast<int>(any(40000)) + 100).div(100, 2); };
  const char* contacts[] = {"c-meier", "c-schmidt", "s-baustoff"};
  int made = 0;
  int refused = 0;
  for (int step = 0; step < 200; ++step) {
    // A refused write (a locked day, a till that would run dry) changes nothing.
    try {
      switch (any(7)) {
        case 0: {  // a new invoice, finalised
          // The invoice from the helper is turned back into a draft, so finalizeDoc has to give it
          // a number. If saving works and finalising is refused, the draft stays in the store, and
          // the two ledgers must agree on that as well.
          SalesDoc d = openInvoice("zz-d" + std::to_string(100 + made++), "", "0", "2024-03-01");
          d.status = DocStatus::draft;
          d.number.reset();
          d.finalizedAt.reset();
          d.date = someDay();
          d.lines[0].price = amount();
          d.buyerStreet = "Hauptstr. 1";
          d.buyerPostcode = "10115";
          d.buyerCity = "Berlin";
          d.lines[0].taxKey = any(2) ? TaxKey::standard19 : TaxKey::reduced7;
          d.contactId = contacts[any(2)];
          s.saveDoc(d);
          s.finalizeDoc(*s.doc(d.id));
          break;
        }
        case 1: {  // a payment on an invoice
          std::vector<SalesDoc*> open;
          for (SalesDoc& d : s.docs)
            if (d.type == DocType::invoice && d.finalizedAt) open.push_back(&d);
          if (open.empty()) break;
          SalesDoc& d = *open[any(open.size())];
          s.addPayment(d, Payment{.date = someDay(), .amount = amount()});
          break;
        }
        case 2: {  // an expense, new or changed
          Expense e = openExpense("zz-e" + std::to_string(100 + made++), "Holz Kontor", "H-1", "1");
          // A copy is changed and not the stored record, so a refused save leaves the store as it
          // was. The id stays that of the existing expense, which makes this a change and not a
          // new record.
          if (!s.expenses.empty() && any(2)) e = s.expenses[any(s.expenses.size())];
          e.date = someDay();
          e.lines[0].net = amount();
          e.lines[0].taxRate = any(2) ? 19 : 7;
          if (any(3) == 0) e.payments.push_back(Payment{.date = someDay(), .amount = amount()});
          s.saveExpense(e);
          break;
        }
        case 3: {  // a manual booking, or one deleted
          if (!s.bookings.empty() && any(3) == 0) {
            s.deleteManualBooking(s.bookings[any(s.bookings.size())].id);
            break;
          }
          ManualBooking m{.date = someDay().date(),
                          .account = any(2) ? "1200" : "4930",
                          .counter = any(2) ? "1890" : "1000",
                          .amount = amount(),
                          .text = "Zufall"};
          if (m.account == "4930" && any(2)) m.taxRate = 19;
          s.saveManualBooking(m);
          break;
        }
        case 4: {  // a cash entry
          if (s.cashBooks.empty()) break;
          CashBook& book = s.cashBooks[0];
          const CashEntry e = book.draft({.amount = amount(),
                                          .date = someDay(),
                                          .kind = CashKind::privateIn,
                                          .text = "Einlage"});
          s.bookCash(book, e);
          break;
        }
        case 5: {  // a contact's account changed
          ContactRecord* c = s.contacts.find(contacts[any(3)]);
          if (!c) break;
          ContactRecord next = *c;
          // Contacts without a debtor account are saved unchanged. A new number between 10100 and
          // 10149 moves the bookings of the customer to another account in the ledger.
          if (!next.debtorAccount.empty()) next.debtorAccount = std::to_string(10100 + any(50));
          s.saveContact(next);
          break;
        }
        default: {  // a project's cost centre, or a document's payment removed
          // Each document with payments has a chance of one in four, and the first one hit loses
          // its last payment. The inner break ends the loop over the documents at once, the outer
          // one leaves the switch.
          for (SalesDoc& d : s.docs)
            if (!d.payments.empty() && any(4) == 0) {
              s.removePayment(d, d.payments.back());
              break;
            }
          break;
        }
      }
    } catch (const std::exception&) {
      ++refused;
    }
    // The lock and the commit stand outside the try block, so a refusal here fails the test.
    if (step == 120) {
      // A committed batch: the ledger takes its bookings from the journal.
      s.lockUntil(day("2024-03-31"));
      s.ensureJournal();
    }
    if (step == 160) {
      // Settings the bookings read build the ledger anew.
      s.company().fiscalYearStartMonth = 7;
      s.saveCompany();
    }
    // Steps 19, 39 and so on up to 199, ten comparisons. The first after the lock is at step 139,
    // the first after the new fiscal year at step 179.
    if (step % 20 == 19)
      expectSameLedger(s.ledger(), builtAnew(s), "Schritt " + std::to_string(step));
  }
  // Keeps the test from passing because nearly all writes were refused: at least 141 of the 200
  // steps must go through without an exception.
  EXPECT_LT(refused, 60);
  const std::size_t before = s.ledger().postingCount();
  Store& again = reopen();
  EXPECT_EQ(again.ledger().postingCount(), before);
  expectSameLedger(again.ledger(), builtAnew(again), "neu geladen");
}

// ---- expenses ----

TEST_F(StoreFinance, StoredPaymentsOfTheLockedPeriodStay) {
  // The expense lies in the open period and its payment in the locked one. The refusals below
  // therefore come from the payment alone.
  Expense e = openExpense("e1", "Baustoff", "B-1", "100", "2025-04-10");
  e.payments.push_back(Payment{.id = "p1", .date = isoDay("2025-03-20"), .amount = "40"_d});
  putRaw("expenses", "e1", e.toJson());
  reopen();
  lockUntil("2025-03-31");
  Expense changed = *store_->expenses.find("e1");
  changed.payments[0].amount = "50"_d;
  EXPECT_NE(messageOf([&] { store_->saveExpense(changed); }).find("Das Ändern einer Zahlung"),
            std::string::npos);
  Expense removed = *store_->expenses.find("e1");
  removed.payments.clear();
  EXPECT_NE(messageOf([&] { store_->saveExpense(removed); }).find("Das Entfernen einer Zahlung"),
            std::string::npos);
  EXPECT_EQ(Expense::fromJson(*stored("expenses", "e1")).payments.at(0).amount, "40"_d);
  // The stored payment as it is, beside a new one of the open period.
  Expense more = *store_->expenses.find("e1");
  // The locked payment of 40 goes through the save again unchanged. What counts is the comparison
  // with the stored payments, not the mere presence of a locked date.
  more.payments.push_back(Payment{.date = isoDay("2025-04-12"), .amount = "60"_d});
  store_->saveExpense(more);
  EXPECT_EQ(Expense::fromJson(*stored("expenses", "e1")).payments.size(), 2u);
}

TEST_F(StoreFinance, AnExpenseGivesItsSupplierACreditorAccount) {
  ContactRecord supplier;
  supplier.id = "c1";
  supplier.name = "Holz Kontor";
  putRaw("contacts", "c1", supplier.toJson());
  reopen();
  Expense e = openExpense("e1", "Holz Kontor", "H-1", "100", "2025-04-10");
  e.contactId = "c1";
  store_->saveExpense(e);
  EXPECT_EQ(store_->contacts.find("c1")->creditorAccount, "70000");
  EXPECT_EQ(ContactRecord::fromJson(*stored("contacts", "c1")).creditorAccount, "70000");
}

// ---- recurring expenses ----

RecurringExpense rent(const char* next, const char* templateDate = "2025-01-31") {
  RecurringExpense r;
  r.name = "Miete Halle";
  r.template_ = openExpense("tpl", "Vermieter", "MIETE", "1000", templateDate);
  r.nextDate = isoDay(next);
  return r;
}

TEST_F(StoreFinance, RecurringExpensesCatchUpInOneRun) {
  RecurringExpense r = rent("2025-01-31");
  store_->saveRecurringExpense(r);
  RecurringExpense old = rent("2015-01-31");
  store_->saveRecurringExpense(old);
  const std::vector<Expense> made = store_->generateDueExpenses(day("2025-04-15"));
  // Three come from the new rent, January to March, and 60 from the old one. One run creates at
  // most 60 for a recurring expense, so the old one stops after December 2019 and is next due on
  // 31 January 2020.
  ASSERT_EQ(made.size(), 3u + 60u);
  EXPECT_EQ(made[0].date, isoDay("2025-01-31"));
  // February has no 31st, so its last day is taken. The 31st is not lost by that: March is back at
  // 31, and the date after it is 30 April.
  EXPECT_EQ(made[1].date, isoDay("2025-02-28"));
  EXPECT_EQ(made[2].date, isoDay("2025-03-31"));
  EXPECT_EQ(made[1].documentNumber, "MIETE-2025-02");
  Store& s = reopen();
  EXPECT_EQ(s.expenses.size(), 63u);
  EXPECT_EQ(s.recurringExpenses.find(r.id)->nextDate, isoDay("2025-04-30"));
  EXPECT_EQ(s.recurringExpenses.find(r.id)->createdIds.size(), 3u);
  EXPECT_EQ(s.recurringExpenses.find(old.id)->nextDate, isoDay("2020-01-31"));
  // Again 60, from January 2020 to December 2024. The new rent adds none, as it is next due on 30
  // April.
  EXPECT_TRUE(s.generateDueExpenses(day("2025-04-15")).size() == 60u);  // the rest of the old one
  EXPECT_TRUE(s.syncNotes.empty());
}

TEST_F(StoreFinance, ARefusedExpenseBecomesOneNoteAndNoDuplicate) {
  RecurringExpense r = rent("2025-02-28");
  store_->saveRecurringExpense(r);
  lockUntil("2025-02-28");
  // Both runs are refused for the same locked day, yet one note is kept. 31 March would be open,
  // but no later occurrence is created before the refused one.
  for (int run = 0; run < 2; ++run)
    EXPECT_TRUE(store_->generateDueExpenses(day("2025-03-31")).empty());
  ASSERT_EQ(store_->syncNotes.size(), 1u);
  EXPECT_EQ(store_->syncNotes[0].rfind("Wiederkehrende Ausgabe „Miete Halle“ nicht angelegt: ", 0),
            0u);
  EXPECT_EQ(store_->recurringExpenses.find(r.id)->nextDate, isoDay("2025-02-28"));
  EXPECT_TRUE(store_->recurringExpenses.find(r.id)->createdIds.empty());

  // A write that fails leaves neither the expense nor the advanced date:
  // the next run creates each occurrence once.
  lockUntil("2025-01-31");
  // Both due dates are open now, so the failing write is the sole reason for an empty result. The
  // single note comes from this attempt.
  fs_.failWrites = true;
  EXPECT_TRUE(store_->generateDueExpenses(day("2025-03-31")).empty());
  fs_.failWrites = false;
  ASSERT_EQ(store_->syncNotes.size(), 1u);  // the notes of the session before went with it
  Store& s = reopen();
  EXPECT_TRUE(s.expenses.empty());
  // 28 February and 31 March, each once. Had the failed run kept its expenses or moved the date
  // on, the counts here would differ.
  EXPECT_EQ(s.generateDueExpenses(day("2025-03-31")).size(), 2u);
  EXPECT_EQ(reopen().expenses.size(), 2u);
  EXPECT_TRUE(store_->generateDueExpenses(day("2025-03-31")).empty());
}

// ---- fixed assets ----

FixedAsset machine(const char* number, const char* acquired) {
  FixedAsset a;
  a.number = number;
  a.name = "Rüttelplatte";
  a.acquired = isoDay(acquired);
  a.cost = "2400"_d;
  return a;
}

TEST_F(StoreFinance, AssetsByNumberAndTheirClosedYears) {
  FixedAsset b = machine("1002", "2025-02-10");
  FixedAsset a = machine("1001", "2024-06-01");
  store_->saveAsset(b);
  store_->saveAsset(a);
  EXPECT_EQ(actions(a.id), Texts{"angelegt: 1001 Rüttelplatte"});
  // The record lacks the date of acquisition. Loading leaves it out, reports it in problems_ and
  // goes on with the others.
  putRaw("assets", "kaputt", Json{{"id", "kaputt"}, {"name", "ohne Datum"}});
  Store& s = reopen();
  ASSERT_EQ(s.assets.size(), 2u);  // the unreadable one skipped and reported
  ASSERT_EQ(problems_.size(), 1u);
  EXPECT_EQ(problems_[0].rfind("Datensatz assets/kaputt ist nicht lesbar", 0), 0u);
  EXPECT_EQ(s.assets[0].number, "1001");
  EXPECT_EQ(s.assets[1].cost, "2400"_d);

  lockUntil("2024-12-31");
  // A changed cost or date would rewrite the depreciation of closed years.
  FixedAsset cheaper = *store_->assets.find(a.id);
  cheaper.cost = "1200"_d;
  EXPECT_NE(messageOf([&] { store_->saveAsset(cheaper); }).find("Eine Anlage"), std::string::npos);
  FixedAsset moved = *store_->assets.find(b.id);
  // The asset itself lies in the open year. The new date is checked as well as the stored one, so
  // the asset cannot be moved into the locked year.
  moved.acquired = isoDay("2024-11-01");
  EXPECT_NE(messageOf([&] { store_->saveAsset(moved); }).find("Eine Anlage"), std::string::npos);
  EXPECT_EQ(store_->assets.find(b.id)->acquired, isoDay("2025-02-10"));
  EXPECT_NE(messageOf([&] { store_->deleteAsset(*store_->assets.find(a.id)); }).find("Eine Anlage"),
            std::string::npos);
  FixedAsset renamed = *store_->assets.find(b.id);
  renamed.name = "Rüttelplatte groß";
  store_->saveAsset(renamed);
  store_->deleteAsset(*store_->assets.find(b.id));
  EXPECT_EQ(reopen().assets.size(), 1u);
  EXPECT_EQ(actions(b.id).back(), "gelöscht: 1002 Rüttelplatte groß");
}

// ---- cash books ----

TEST_F(StoreFinance, CashEntriesPayInvoicesAndExpenses) {
  SalesDoc inv = openInvoice("d1", "RE-1", "119", "2025-03-01");
  putRaw("documents", "d1", inv.toJson());
  putRaw("expenses", "e1", openExpense("e1", "Kiosk", "K-1", "20", "2025-03-02").toJson());
  reopen();
  EXPECT_EQ(messageOf([&] { store_->openCashBook("Kasse", day("2025-03-01"), "-1"_d); }),
            "Anfangsbestand darf nicht negativ sein.");
  CashBook& book = store_->openCashBook("Kasse", day("2025-03-01"), "50"_d);
  // The id is kept because a reference to the book may not outlast later writes or reopen(). The
  // test looks the book up again by this id.
  const std::string bookId = book.id;
  EXPECT_EQ(actions(bookId), Texts{"eröffnet: Kasse, Anfangsbestand 50,00 €"});

  // The invoice comes to 119, so one entry pays it in full. bookCash writes the entry and also a
  // payment on the document that docId names, linked by cashEntryId.
  const CashEntry sale = store_->bookCash(book, book.draft({.amount = "119"_d,
                                                            .date = day("2025-03-05"),
                                                            .docId = "d1",
                                                            .kind = CashKind::sale,
                                                            .text = "RE-1"}));
  const Payment& paid = store_->doc("d1")->payments.at(0);
  EXPECT_EQ(paid.method, "Bar");
  EXPECT_EQ(paid.note, "Kasse Nr. 1 RE-1");
  EXPECT_EQ(paid.cashEntryId, sale.id);
  EXPECT_EQ(store_->doc("d1")->status, DocStatus::paid);

  CashBook& same = *store_->cashBooks.find(bookId);
  // Money leaves the till, so the entry is -20; the expense gets it as a payment of +20.
  store_->bookCash(same, same.draft({.amount = "-20"_d,
                                     .date = day("2025-03-06"),
                                     .expenseId = "e1",
                                     .kind = CashKind::purchase,
                                     .text = "Kiosk"}));
  EXPECT_EQ(store_->expenses.find("e1")->payments.at(0).amount, "20"_d);

  // A refused entry changes nothing.
  CashBook& till = *store_->cashBooks.find(bookId);
  // The till holds 50 + 119 - 20 = 149, and 149 - 500 gives the -351 of the message.
  EXPECT_EQ(messageOf([&] {
              store_->bookCash(till, till.draft({.amount = "-500"_d,
                                                 .date = day("2025-03-07"),
                                                 .kind = CashKind::privateOut,
                                                 .text = "Entnahme"}));
            }),
            "Kassenbestand wäre am 07.03.2025 negativ (-351,00 €). Eine Kasse kann keinen "
            "Fehlbetrag haben, bitte Datum und Betrag prüfen.");
  EXPECT_EQ(store_->cashBooks.find(bookId)->entries.size(), 2u);

  // The reversal of the sale books the counter payment.
  store_->reverseCash(till, till.entries[0], day("2025-03-08"));
  Store& s = reopen();
  const SalesDoc& d = *s.doc("d1");
  // The sale is not removed: a third entry of -119 is added, the first one points to it, and the
  // invoice gets a second payment of -119. Its paid total falls to 0, so it is open again.
  ASSERT_EQ(d.payments.size(), 2u);
  EXPECT_EQ(d.payments[1].amount, "-119"_d);
  EXPECT_EQ(d.status, DocStatus::open);
  const CashBook& stored = *s.cashBooks.find(bookId);
  ASSERT_EQ(stored.entries.size(), 3u);
  EXPECT_EQ(stored.entries[0].reversedById, stored.entries[2].id);
  EXPECT_EQ(actions(bookId).back(), "Storno 3: zu Buchung 1 -119,00 €");
  EXPECT_EQ(actions("d1").back(), "Barzahlung: -119,00 €");

  // No cash entry in the locked period.
  lockUntil("2025-03-31");
  CashBook& locked = *store_->cashBooks.find(bookId);
  EXPECT_NE(messageOf([&] {
              store_->bookCash(locked, locked.draft({.amount = "5"_d,
                                                     .date = day("2025-03-20"),
                                                     .kind = CashKind::privateIn,
                                                     .text = "Einlage"}));
            }).find("Eine Kassenbuchung"),
            std::string::npos);
}

}  // namespace
}  // namespace korvane

namespace korvane {
namespace {

// ---- result report and the consultant's account list ----

TEST_F(StoreFinance, ResultReportFromTheCachedRecordsToTheLastDayInclusive) {
  Store& s = withTheMonth();
  // Both days are inclusive here, unlike in periodBookings, whose end is exclusive. With a revenue
  // of 19450 and a result of 17727.50, the costs come to 1722.50.
  const ResultReport march = s.resultReport(Date{2024, 3, 1}, Date{2024, 3, 31});
  EXPECT_EQ(march.revenue(), "19450"_d);
  EXPECT_EQ(march.result(), "17727.50"_d);
  // The last day belongs to the period: the final invoice of the 28th alone.
  const ResultReport last = s.resultReport(Date{2024, 3, 28}, Date{2024, 3, 28});
  EXPECT_EQ(last.revenue(), "3000"_d);
  EXPECT_EQ(s.resultReport(Date{2024, 4, 1}, Date{2024, 4, 30}).revenue(), Decimal());
}

TEST_F(StoreFinance, AccountListImportSavesOnlyWhatChanged) {
  Store& s = withTheMonth();
  // Numbers from 10000 are personal accounts and come from the contacts, so this list yields no
  // ledger account and nothing is saved.
  const auto nothing = s.importLedgerAccounts("10000;Kunde\n");
  EXPECT_TRUE(nothing.read.accounts.empty());
  EXPECT_TRUE(s.company().accounts.empty());

  const auto first = s.importLedgerAccounts("Konto;Bezeichnung\n4711;Baustrom\n1200;Hausbank\n");
  EXPECT_EQ(first.added, 2u);
  EXPECT_EQ(first.renamed, 0u);
  // 4711 has a new name and counts as renamed. 1200 arrives with the name it already has and
  // counts in neither number.
  const auto again = s.importLedgerAccounts("4711;Baustrom Lager\n1200;Hausbank\n");
  EXPECT_EQ(again.added, 0u);
  EXPECT_EQ(again.renamed, 1u);
  Store& reopened = reopen();
  ASSERT_EQ(reopened.company().accounts.size(), 2u);
  EXPECT_EQ(reopened.company().accounts[0].number, "1200");
  EXPECT_EQ(reopened.company().accounts[1].name, "Baustrom Lager");
  EXPECT_EQ(reopened.accountChart().resolve("4711").source, AccountSource::advisor);
}

TEST_F(StoreFinance, AllPersonalAccountsAreGivenAndAudited) {
  ContactRecord plain;
  plain.name = "Ohne Konto";
  plain.role = ContactRole::both;
  putRaw("contacts", plain.id, plain.toJson());
  ContactRecord held;
  held.name = "Mit Konto";
  held.debtorAccount = "10000";
  putRaw("contacts", held.id, held.toJson());
  Store& s = reopen();
  // The return value counts contacts, not accounts: the contact with both roles gets two accounts
  // in one audit entry. 10000 is taken, so its debtor account is 10001. The second call finds
  // nothing left to give.
  EXPECT_EQ(s.assignAllPersonalAccounts(), 1u);
  EXPECT_EQ(s.assignAllPersonalAccounts(), 0u);
  Store& reopened = reopen();
  EXPECT_EQ(reopened.contact(plain.id)->debtorAccount, "10001");
  EXPECT_EQ(reopened.contact(plain.id)->creditorAccount, "70000");
  EXPECT_EQ(reopened.auditFor(plain.id).back().action, "Personenkonto vergeben");
  EXPECT_EQ(reopened.auditFor(plain.id).back().detail, "10001, 70000");
}

TEST_F(StoreFinance, OpeningBalancesAllOrNone) {
  withTheMonth();
  lockUntil("2024-12-31");
  // S marks a debit balance and H a credit balance: 1000 + 500 - 1500 = 0. The four lines are all
  // read, but 8400 is a revenue account and is not carried over, so three bookings are made and no
  // difference remains.
  const std::string list =
      "Konto;Bezeichnung;Saldo\n1200;Bank;1.000,00 S\n10001;Meier;500,00 S\n"
      "0800;Kapital;1.500,00 H\n8400;Erlöse;99 H\n";
  const std::size_t before = store_->bookings.size();
  // A locked day refuses before anything is written, so a retry is free.
  EXPECT_NE(messageOf([&] {
              store_->importOpeningBalances(list, Date{2024, 12, 31});
            }),
            "(kein Fehler)");
  EXPECT_EQ(store_->bookings.size(), before);

  // A list with a heading alone books nothing and does not block the day for the real import that
  // follows.
  EXPECT_EQ(store_->importOpeningBalances("Konto;Saldo\n", Date{2025, 1, 1}).bookings, 0u);
  const Store::OpeningImport done = store_->importOpeningBalances(list, Date{2025, 1, 1});
  EXPECT_EQ(done.read.balances.size(), 4u);
  EXPECT_EQ(done.bookings, 3u);
  EXPECT_EQ(done.difference, Decimal());
  EXPECT_EQ(messageOf([&] {
              store_->importOpeningBalances(list, Date{2025, 1, 1});
            }),
            "Für den 01.01.2025 gibt es schon Eröffnungsbuchungen. Erst diese löschen oder "
            "stornieren.");
  Store& reopened = reopen();
  EXPECT_EQ(reopened.bookings.size(), before + 3);
  EXPECT_EQ(reopened.ledger().balanceAt("0800", Date{2025, 1, 1}), "-1500"_d);
}

TEST_F(StoreFinance, ClosingIsBookedAllOrNoneAndNotProposedAgain) {
  withTheMonth();
  // 3600 over 36 months is 100 a month. Acquired on 4 March, the asset is written off for ten
  // months in 2024, which gives the 1000 below.
  FixedAsset excavator{.number = "1000",
                       .name = "Bagger",
                       .acquired = testing::march(4),
                       .cost = "3600"_d,
                       .usefulLifeMonths = 36};
  store_->saveAsset(excavator);
  Project open{.name = "Anbau", .number = "P-2024-08"};
  open.positions = {{.oz = "01", .quantity = 10, .unitPrice = 100}};
  store_->saveProject(open, "angelegt");
  // Meier's project is final-invoiced, so only the new project is open.
  EXPECT_EQ(store_->orderBacklog(), "1000"_d);

  const std::vector<ClosingProposal> proposals = store_->closingProposalsFor(2024);
  ASSERT_FALSE(proposals.empty());
  EXPECT_EQ(proposals[0].booking.text, "AfA 1000 Bagger");
  EXPECT_EQ(proposals[0].booking.amount, "1000"_d);  // March to December
  const std::size_t before = store_->bookings.size();

  // One proposal the chart refuses: none of them is written.
  std::vector<ClosingProposal> broken = proposals;
  // The last proposal is the spoiled one, so those before it would already be written if each were
  // saved by itself.
  broken.back().booking.counter = broken.back().booking.account;
  EXPECT_EQ(messageOf([&] { store_->bookClosing(broken); }), "Konto und Gegenkonto sind gleich.");
  EXPECT_EQ(store_->bookings.size(), before);

  EXPECT_EQ(store_->bookClosing(proposals), proposals.size());
  EXPECT_EQ(store_->bookings.size(), before + proposals.size());
  EXPECT_EQ(actions(proposals[0].booking.id),
            (Texts{"gebucht: Abschlussbuchung 31.12.2024: 4830 an 0420 1.000,00 €, AfA 1000 "
                   "Bagger"}));
  Store& reopened = reopen();
  EXPECT_EQ(reopened.bookings.size(), before + proposals.size());
  EXPECT_TRUE(reopened.closingProposalsFor(2024).empty());
  // Booking the same list twice is refused as a whole.
  EXPECT_NE(messageOf([&] { reopened.bookClosing(proposals); }), "(kein Fehler)");
  EXPECT_EQ(reopened.bookings.size(), before + proposals.size());
}

TEST_F(StoreFinance, ClosingInALockedYearWritesNothing) {
  withTheMonth();
  const FixedAsset excavator{.number = "1000",
                             .name = "Bagger",
                             .acquired = testing::march(4),
                             .cost = "3600"_d,
                             .usefulLifeMonths = 36};
  putRaw("assets", excavator.id, excavator.toJson());
  lockUntil("2024-12-31");
  // Proposals are still worked out for a locked year; the lock takes effect when they are to be
  // booked.
  const std::vector<ClosingProposal> proposals = store_->closingProposalsFor(2024);
  ASSERT_FALSE(proposals.empty());
  const std::size_t before = store_->bookings.size();
  // Only that some refusal comes is tested: the text compared with stands for a call that threw
  // nothing.
  EXPECT_NE(messageOf([&] { store_->bookClosing(proposals); }), "(kein Fehler)");
  EXPECT_EQ(reopen().bookings.size(), before);
}

}  // namespace
}  // namespace korvane
