// Manual bookings, the bookings of a period and the journal of committed
// batches in the repository, on a real database file that is opened again
// where a check must read what is on disk.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "core/tests/support/messages.h"
#include "core/tests/support/small_firm.h"
#include "core/tests/support/test_paths.h"
#include "data/src/store.h"
#include "data/tests/store_fixture.h"

namespace korvane {
namespace {

using testing::march;
using testing::messageOf;

LocalDateTime day(int y, int m, int d) { return LocalDateTime(Date{y, m, d}); }

// Sets the zone for one test, so that committed days are tested across the
// changes of daylight saving time.
class BerlinTime {
 public:
  BerlinTime() {
    // The value is copied into a string because the pointer from getenv may no longer hold once
    // setenv changes the environment.
    if (const char* tz = std::getenv("TZ")) saved_ = tz;
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
  }
  ~BerlinTime() {
    if (saved_)
      setenv("TZ", saved_->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

 private:
  // Empty means that TZ was not set at all. That differs from a TZ set to an empty string, so the
  // destructor then has to remove the variable instead of setting it.
  std::optional<std::string> saved_;
};

class StoreBooks : public testing::StoreFixture {
 protected:
  // The override reads firm_, which is built after the base class. A virtual call from the base
  // constructor would not get here, so firm_ is complete when this runs.
  CompanySettings initialCompany() const override { return firm_.company; }
  // The month's records as an earlier run stored them.
  Store& withTheMonth() {
    // putRaw writes past the open store, which does not see these records until reopen() loads the
    // file again. The checks, normalising and audit entries of the save methods take no part.
    // Tests go on with the returned reference.
    firm_.eachRecord([this](const char* store, const std::string& key, const Json& value) {
      putRaw(store, key, value);
    });
    return reopen();
  }
  std::size_t auditCount(const std::string& action) {
    std::size_t n = 0;
    for (const AuditEntry& e : store_->auditAll()) n += e.action == action;
    return n;
  }
  static ManualBooking booking(const char* account, const char* counter, const char* amount,
                               Date date = Date{2024, 5, 6}) {
    return ManualBooking{.date = date,
                         .account = account,
                         .counter = counter,
                         .amount = Decimal::parse(amount),
                         .text = "Privateinlage"};
  }

  testing::SmallFirm firm_ = testing::smallFirmMarch("SKR03");
};

using StoreManualBookings = StoreBooks;
using StoreJournal = StoreBooks;

TEST_F(StoreManualBookings, SavedNormalisedLoggedAndLoadedByDate) {
  signInAs(Role::accounting);
  Store& s = *store_;
  ManualBooking later = booking("1200", "1890", "100", Date{2025, 3, 5});
  // The account is entered with a blank and two digits. saveManualBooking takes the booking by
  // reference and writes the normalised form back into it, trimmed and padded to four digits, so "
  // 27" becomes "0027"; it also enters the signed-in user.
  ManualBooking earlier = booking(" 27", "1200", "50", Date{2025, 2, 1});
  earlier.text.clear();
  // The later booking is saved first, so the order by date below cannot come from the order of
  // saving.
  s.saveManualBooking(later);
  s.saveManualBooking(earlier);
  EXPECT_EQ(earlier.account, "0027");
  EXPECT_EQ(earlier.user, "kim@example.de");
  ASSERT_EQ(s.bookings.size(), 2u);
  EXPECT_EQ(s.bookings[0].id, earlier.id);
  EXPECT_EQ(s.auditFor(later.id).back().detail,
            "Buchung 05.03.2025: 1200 an 1890 100,00 €, Privateinlage");
  EXPECT_EQ(s.auditFor(later.id).back().action, "gebucht");
  later.amount = "120"_d;
  s.saveManualBooking(later);
  EXPECT_EQ(s.auditFor(later.id).back().action, "geändert");

  // Another booking stored later in the file, earlier in time, comes first.
  putRaw("bookings", "old", booking("1200", "1890", "1", Date{2020, 1, 1}).toJson());
  Store& again = reopen();
  ASSERT_EQ(again.bookings.size(), 3u);
  EXPECT_EQ(again.bookings[0].amount, "1"_d);
  EXPECT_EQ(again.bookings[2].amount, "120"_d);
  EXPECT_EQ(again.bookings.find(earlier.id)->account, "0027");
}

// "27" and "0027" differ as typed and are equal only after padding, so the first case shows that
// the accounts are compared in their normalised form. A refusal must leave no record in the file,
// nothing in memory and no audit entry.
TEST_F(StoreManualBookings, RefusalsStoreNothing) {
  struct {
    ManualBooking b;
    std::string message;
  } cases[] = {
      {booking("27", "0027", "10"), "Konto und Gegenkonto sind gleich."},
      {booking("", "1200", "10"), "Konto und Gegenkonto angeben."},
      {booking("1200", "1890", "0"), "Betrag muss größer als 0 sein."},
  };
  for (auto& c : cases) {
    EXPECT_EQ(messageOf([&] { store_->saveManualBooking(c.b); }), c.message);
    EXPECT_FALSE(store_->_read("bookings", c.b.id));
  }
  EXPECT_TRUE(store_->bookings.empty());
  EXPECT_EQ(auditCount("gebucht"), 0u);

  signInAs(Role::staff);
  ManualBooking ok = booking("1200", "1890", "10");
  EXPECT_EQ(messageOf([&] { store_->saveManualBooking(ok); }),
            "Keine Berechtigung: Ausgaben, Bank, Kasse bearbeiten (Rolle Mitarbeiter).");
  EXPECT_TRUE(store_->bookings.empty());
}

TEST_F(StoreManualBookings, LockedPeriodsAndReversals) {
  Store& s = *store_;
  ManualBooking old = booking("1200", "1890", "100", Date{2024, 3, 5});
  ManualBooking open = booking("4930", "1200", "119", Date{2024, 5, 6});
  open.taxRate = "19"_d;
  s.saveManualBooking(old);
  s.saveManualBooking(open);
  // The lock includes its own day. Of the two bookings, the one of 5 March is now locked and the
  // one of 6 May still open.
  s.lockUntil(day(2024, 3, 31));

  // Moving a locked booking into an open period is a change in the locked one.
  ManualBooking moved = old;
  // The new date would be allowed. The check also looks at the stored date, which is why the
  // message names 05.03.2024 and not 02.04.2024.
  moved.date = Date{2024, 4, 2};
  EXPECT_EQ(messageOf([&] { s.saveManualBooking(moved); }),
            "Der Zeitraum bis 31.03.2024 ist festgeschrieben (GoBD). Das Ändern einer Buchung "
            "mit Datum 05.03.2024 ist nicht mehr möglich.");
  EXPECT_EQ(s.bookings.find(old.id)->date, (Date{2024, 3, 5}));
  EXPECT_EQ(messageOf([&] { s.deleteManualBooking(old.id); }),
            "Der Zeitraum bis 31.03.2024 ist festgeschrieben (GoBD). Das Löschen einer Buchung "
            "mit Datum 05.03.2024 ist nicht mehr möglich.");

  // The reversal of a locked booking goes to the day after the lock while
  // that is ahead, otherwise to today.
  ManualBooking r1 = s.reverseManualBooking(old.id, std::nullopt, day(2024, 3, 31));
  // Today is passed in as 31 March. The day after the lock, 1 April, lies ahead of it and is
  // taken. The accounts change sides: 1200 an 1890 is reversed by 1890 an 1200.
  EXPECT_EQ(r1.date, (Date{2024, 4, 1}));
  EXPECT_EQ(r1.text, "Storno: Privateinlage");
  EXPECT_EQ(r1.account, "1890");
  EXPECT_EQ(r1.reversesId, old.id);
  EXPECT_TRUE(s._isReversed(old.id));
  ManualBooking r2 =
      s.reverseManualBooking(open.id, std::nullopt, LocalDateTime(Date{2024, 6, 1}, 9));
  EXPECT_EQ(r2.date, (Date{2024, 5, 6}));  // its own date, not locked
  EXPECT_EQ(messageOf([&] { s.reverseManualBooking(old.id); }), "Die Buchung ist schon storniert.");
  EXPECT_EQ(messageOf([&] { s.reverseManualBooking(r2.id); }),
            "Eine Stornobuchung lässt sich nicht stornieren.");
  EXPECT_EQ(messageOf([&] { s.deleteManualBooking(open.id); }),
            "Die Buchung ist storniert und lässt sich nicht löschen.");
  // A reversed booking is fixed even in an open period and even for a mere change of text.
  // Otherwise the booking and its reversal could drift apart.
  ManualBooking changed = open;
  changed.text = "anders";
  EXPECT_EQ(messageOf([&] { s.saveManualBooking(changed); }),
            "Die Buchung ist storniert und lässt sich nicht mehr ändern.");

  // Deleting the reversal makes the booking reversible again.
  s.deleteManualBooking(r2.id);
  EXPECT_FALSE(s._isReversed(open.id));
  // The audit entries can still be read by id after the booking is gone. The accounts stand
  // swapped because r2 is the reversal of 4930 an 1200.
  EXPECT_EQ(s.auditFor(r2.id).back().detail, "1200 an 4930 119,00 €");
  const std::size_t before = s.auditAll().size();
  // An unknown id is no error: nothing is thrown and nothing is logged.
  s.deleteManualBooking("gibt-es-nicht");
  EXPECT_EQ(s.auditAll().size(), before);
  ManualBooking onDate = s.reverseManualBooking(open.id, Date{2024, 6, 3});
  EXPECT_EQ(onDate.date, (Date{2024, 6, 3}));
  EXPECT_EQ(reopen().bookings.size(), 4u);
}

TEST_F(StoreManualBookings, BookingsOfAPeriodLeaveOutTheEndDayAndOpenings) {
  Store& s = withTheMonth();
  ManualBooking opening = booking("1200", "9000", "1000", Date{2024, 3, 1});
  opening.kind = ManualBookingKind::opening;
  // Dated exactly on the end of the period, 1 January 2025. The end is exclusive, so this booking
  // counts in neither list.
  ManualBooking nextYear = booking("1200", "1890", "5", Date{2025, 1, 1});
  s.saveManualBooking(opening);
  s.saveManualBooking(nextYear);
  const Date from{2024, 1, 1}, to{2025, 1, 1};
  std::vector<DatevBooking> plain = s.datevBookings(from, to);
  std::vector<DatevBooking> all = s.periodBookings(from, to);
  // 37 generated, the month's two manual bookings, the opening only with openings.
  EXPECT_EQ(plain.size(), 37u + 2u + 2u);
  // 41 plain bookings and 42 with the opening. The journal test further down reaches the same 41
  // for these records, 39 up to 31 March and 2 in April.
  EXPECT_EQ(all.size(), plain.size() + 1);
  auto openings = [](const std::vector<DatevBooking>& list) {
    return std::count_if(list.begin(), list.end(),
                         [](const DatevBooking& b) { return b.counter == "9000"; });
  };
  EXPECT_EQ(openings(plain), 0);
  EXPECT_EQ(openings(all), 1);
  for (const DatevBooking& b : all) EXPECT_LT(b.date, to) << b.text;

  std::vector<DatevBooking> linked = s.datevBookings(
      from, to, {.expensesWithFile = {firm_.expenses[0].id}, .linkDocuments = true});
  EXPECT_TRUE(linked[0].guid);
  EXPECT_EQ(linked[0].kost, "P-2024-07");  // the project is found in the repository
}

TEST_F(StoreManualBookings, FinalisingGivesTheCustomerAnAccountInTheSameWrite) {
  // The contact has the customer number 10005, which would become its account if the second
  // contact did not already hold 10005.
  ContactRecord customer;
  customer.name = "Neukunde";
  customer.number = "10005";
  putRaw("contacts", customer.id, customer.toJson());
  ContactRecord taken;
  taken.name = "Hat schon";
  taken.debtorAccount = "10005";
  putRaw("contacts", taken.id, taken.toJson());
  reopen();
  // The helper hands over a finished document. Taking back its status, time of finalising and
  // number makes it a draft again, so that finalizeDoc has to do the whole step.
  SalesDoc d = testing::finalised("d-new", DocType::invoice, "", LocalDateTime::now(), customer.id,
                                  "Neukunde", {testing::itemLine("A", "100", TaxKey::standard19)});
  d.status = DocStatus::draft;
  d.finalizedAt.reset();
  d.number.reset();
  store_->saveDoc(d);
  store_->finalizeDoc(d);
  // Its own number is taken by another contact: the lowest free one.
  EXPECT_EQ(store_->contact(customer.id)->debtorAccount, "10000");
  EXPECT_EQ(store_->auditFor(customer.id).front().action, "Personenkonto vergeben");
  EXPECT_EQ(reopen().contact(customer.id)->debtorAccount, "10000");
  // The document is dated now and the end day is exclusive, so the range has to run to tomorrow to
  // hold its booking.
  std::vector<DatevBooking> now = store_->datevBookings(Date::today(), Date::today().addDays(1));
  ASSERT_EQ(now.size(), 1u);
  EXPECT_EQ(now[0].account, "10000");

  // The collective accounts belong to no contact.
  ContactRecord anyone;
  anyone.name = "Sammel";
  anyone.debtorAccount = "69999";
  EXPECT_EQ(messageOf([&] { store_->saveContact(anyone); }),
            "Konto 69999 ist das Sammelkonto „Diverse Debitoren“ für Belege ohne Kontakt.");
  anyone.debtorAccount.clear();
  anyone.creditorAccount = "99999";
  anyone.role = ContactRole::supplier;
  EXPECT_EQ(messageOf([&] { store_->saveContact(anyone); }),
            "Konto 99999 ist das Sammelkonto „Diverse Kreditoren“ für Belege ohne Kontakt.");
}

TEST_F(StoreManualBookings, LedgerAccountsOfTheFirm) {
  Store& s = *store_;
  struct {
    LedgerAccount a;
    std::string message;
  } refused[] = {
      {LedgerAccount{.number = "12a", .name = "Bank"}, "Kontonummer muss eine Zahl sein."},
      {LedgerAccount{.number = "10001", .name = "Kunde"},
       "Personenkonten (ab 10000) entstehen aus den Kontakten."},
      {LedgerAccount{.number = "1210", .name = "  "}, "Bezeichnung fehlt."},
  };
  for (const auto& r : refused) EXPECT_EQ(messageOf([&] { s.saveLedgerAccount(r.a); }), r.message);
  EXPECT_TRUE(s.company().accounts.empty());
  s.saveLedgerAccount(
      LedgerAccount{.number = "1210", .name = "Volksbank", .kind = AccountKind::asset});
  s.saveLedgerAccount(
      LedgerAccount{.number = " 27", .name = "Software", .kind = AccountKind::asset});
  // A number exists once, so this save replaces the name and function of 1210. After loading there
  // are two accounts, ordered by number, with 0027 before 1210.
  s.saveLedgerAccount(LedgerAccount{.number = "1210",
                                    .name = "Volksbank eG",
                                    .kind = AccountKind::asset,
                                    .function = AccountFunction::bank});
  Store& again = reopen();
  ASSERT_EQ(again.company().accounts.size(), 2u);
  EXPECT_EQ(again.company().accounts[0].number, "0027");
  EXPECT_EQ(again.company().accounts[1].name, "Volksbank eG");
  AccountChart chart = again.accountChart();
  EXPECT_EQ(chart["1210"]->function, AccountFunction::bank);
}

TEST_F(StoreJournal, FirstAndNextBatchNothingWhileTheLockStays) {
  BerlinTime berlin;
  Store& s = withTheMonth();
  EXPECT_EQ(s.ensureJournal(), std::nullopt);  // no lock
  s.lockUntil(day(2024, 3, 31));
  ASSERT_EQ(s.journal.size(), 1u);
  // lockUntil has committed the batch itself. It is read from the file here, under an id made of
  // "j-" and the last day of the batch.
  JournalBatch march = JournalBatch::fromJson(*s._read("journal", "j-20240331"));
  EXPECT_EQ(march.from, (Date{2024, 3, 4}));  // the earliest booking
  EXPECT_EQ(march.to, (Date{2024, 3, 31}));
  EXPECT_EQ(march.firstNumber, 1);
  EXPECT_EQ(march.entries.size(), 39u);
  EXPECT_EQ(march.chart, "SKR03");
  // The hash is computed anew from the record read back, so writing to JSON and reading it must
  // not change anything that goes into it.
  EXPECT_EQ(march.computeHash(), march.hash);
  EXPECT_EQ(s.auditFor("j-20240331").front().detail,
            "Nr. 1 bis 39, 04.03.2024 bis 31.03.2024, Prüfsumme " + march.hash.substr(0, 12));
  EXPECT_EQ(s.ensureJournal(), std::nullopt);
  EXPECT_EQ(s.journal.size(), 1u);

  // Across the change to summer time and back: each batch from the day after.
  s.lockUntil(day(2024, 4, 30));
  // On 27 October 2024 the clocks go back in Berlin and the day has 25 hours. Adding 24 hours to
  // its midnight would give 23:00 of the same day, but the next batch must start on 28 October.
  // The time 23:30 must not move the committed day either.
  s.lockUntil(LocalDateTime(Date{2024, 10, 27}, 23, 30));
  s.lockUntil(day(2024, 11, 30));
  Store& again = reopen();
  const JournalCheck& check = again.journalCheck();
  // The message is evaluated on failure only, so front() is not called on an empty list.
  EXPECT_TRUE(check.problems.empty()) << check.problems.front();
  ASSERT_EQ(check.batches.size(), 4u);
  EXPECT_EQ(check.ledgerRun, 4u);
  EXPECT_EQ(check.batches[1].from, (Date{2024, 4, 1}));
  // The March batch used 1 to 39, and the April batch with two entries takes 40 and 41. The
  // October batch is empty and uses no number, so the November batch starts at 42 although it is
  // empty too.
  EXPECT_EQ(check.batches[1].firstNumber, 40);
  EXPECT_EQ(check.batches[1].entries.size(), 2u);
  EXPECT_EQ(check.batches[2].to, (Date{2024, 10, 27}));
  EXPECT_EQ(check.batches[3].from, (Date{2024, 10, 28}));
  EXPECT_EQ(check.batches[3].firstNumber, 42);
  EXPECT_EQ(check.until(), (Date{2024, 11, 30}));
  EXPECT_EQ(check.entries(), 41);
  EXPECT_EQ(again.auditFor("j-20241130").front().detail.substr(0, 42),
            "keine Buchungen, 28.10.2024 bis 30.11.2024");
}

TEST_F(StoreJournal, FirstBatchWithoutBookingsAndWithoutTheRight) {
  // Without bookings there is no earliest date to start from. The batch begins on 1 February, the
  // first of the month that holds the lock date.
  store_->lockUntil(day(2024, 2, 29));
  ASSERT_EQ(store_->journal.size(), 1u);
  EXPECT_EQ(store_->journalCheck().batches[0].from, (Date{2024, 2, 1}));
  EXPECT_TRUE(store_->journalCheck().batches[0].entries.empty());

  CompanySettings locked = firm_.company;
  locked.lockedUntil = day(2024, 5, 31);
  // Written raw, because lockUntil would commit a batch itself. For the staff role ensureJournal
  // returns nullopt and does not throw.
  putRaw("settings", "company", locked.toJson());
  signInAs(Role::staff);
  EXPECT_EQ(store_->ensureJournal(), std::nullopt);
  EXPECT_EQ(store_->journal.size(), 1u);
}

TEST_F(StoreJournal, AnotherDevicesBatchIsRefusedAndNothingStored) {
  Store& s = withTheMonth();
  s.lockUntil(day(2024, 3, 31));
  const JournalBatch march = JournalBatch::fromJson(s.journal[0]);
  // Another device committed the first half of April; this device has not read it yet.
  JournalBatch theirs =
      buildJournalBatch({DatevBooking{.date = Date{2024, 4, 3},
                                      .account = "1200",
                                      .counter = "69999",
                                      .amount = "357"_d,
                                      .document = "RE-1004"}},
                        "SKR03", Date{2024, 4, 1}, &march, Date{2024, 4, 15}, "anna@example.de");
  // Their batch follows the March one, and its single entry takes number 40. The open store still
  // knows only the March batch and would number its own April batch from 40 as well; the
  // comparison with the file at commit finds that.
  putRaw("journal", theirs.id(), theirs.toJson());
  EXPECT_EQ(messageOf([&] { s.lockUntil(day(2024, 4, 30)); }),
            "Buchungsnummer 40 schließt nicht an 40 an (ein anderes Gerät hat schon "
            "festgeschrieben)");
  // The lock is stored; the batch is not.
  Store& again = reopen();
  EXPECT_EQ(again.company().lockedUntil->date(), (Date{2024, 4, 30}));
  EXPECT_FALSE(again._read("journal", "j-20240430"));
  EXPECT_EQ(again.journal.size(), 2u);
  EXPECT_EQ(auditCount("Buchungen festgeschrieben"), 1u);
  // With their batch read, the next commit follows on from it.
  std::optional<JournalBatch> next = again.ensureJournal();
  ASSERT_TRUE(next);
  // The lock of 30 April is still without its batch, so ensureJournal makes up for it, from the
  // day after 15 April and with the number after 40.
  EXPECT_EQ(next->from, (Date{2024, 4, 16}));
  EXPECT_EQ(next->firstNumber, 41);
}

TEST_F(StoreJournal, UnreadableStoredBatchNeverStopsLoading) {
  Store& s = withTheMonth();
  s.lockUntil(day(2024, 3, 31));
  putRaw("journal", "j-20240430",
         Json{{"from", "2024-04-01"}, {"to", "2024-04-30"}, {"entries", 5}});
  Store& again = reopen();
  // The journal list holds the raw records, so the one whose entries field is a number counts
  // here. It is missing from check.batches and appears as a problem instead.
  EXPECT_EQ(again.journal.size(), 2u);
  EXPECT_EQ(again.docs.size(), firm_.documents.size());
  const JournalCheck& check = again.journalCheck();
  EXPECT_EQ(check.batches.size(), 1u);
  EXPECT_EQ(check.problems, std::vector<std::string>{"Stapel: Journalstapel unlesbar"});
  // Nothing is chained to a batch that does not read.
  CompanySettings locked = again.company();
  locked.lockedUntil = day(2024, 5, 31);
  putRaw("settings", "company", locked.toJson());
  // Loading goes through; the exception comes from ensureJournal, which needs the last batch to
  // follow on from.
  EXPECT_EQ(messageOf([&] { reopen().ensureJournal(); }), "Journalstapel unlesbar");
}

}  // namespace
}  // namespace korvane
