/*
 * Saves, reverses and deletes manual bookings, commits locked periods to the journal and keeps a
 * ledger in step with the records. A booking change checks the right and the locked period, writes
 * record and log entry in one write and only then alters the cached list, which stays sorted by
 * date. Each journal batch follows on from the one before it. The ledger consists of the committed
 * batches plus the bookings of the days after them. _ledgerTouched merely marks what changed;
 * ledger() does the work on its next call, first _ledgerBuild where needed, then _ledgerFlush.
 */
#include <algorithm>
#include <tuple>

#include "core/src/base/de_format.h"
#include "core/src/base/money.h"
#include "core/src/base/text.h"
#include "core/src/ledger/period_lock.h"
#include "core/src/staff/controlling.h"
#include "data/src/store.h"

namespace korvane {

namespace {

std::string bookingDetail(const ManualBooking& b) {
  return b.account + " an " + b.counter + " " + fmtDe(b.amount) + " €";
}

bool dateLess(const ManualBooking& a, const ManualBooking& b) { return a.date < b.date; }

}  // namespace

// ---- manual bookings ----

bool Store::_isReversed(const std::string& id) const {
  // The reversed booking carries no mark itself: it counts as reversed while another booking names
  // it in reversesId. Deleting that reversal therefore makes the original changeable again.
  return std::any_of(bookings.begin(), bookings.end(),
                     [&](const ManualBooking& b) { return b.reversesId == id; });
}

ManualBooking& Store::saveManualBooking(ManualBooking& booking) {
  const std::string id = booking.id;
  // The caller may pass the cached booking itself, so checks and normalisation work on a copy and
  // the cache is replaced only after the write.
  ManualBooking next = booking;
  const ManualBooking* stored = bookings.find(id);
  const bool isNew = stored == nullptr;
  try {
    _require(Permission::financeWrite);
    if (auto message = next.validate(accountChart())) throw FormatError(*message);
    next.account = normalizeAccountNumber(next.account);
    next.counter = normalizeAccountNumber(next.counter);
    _requireOpen(LocalDateTime(next.date), "Eine Buchung");
    // A change has to pass the lock with both its new and its stored date. Checking the new date
    // alone would let a booking be moved from a locked March into an open April, which would alter
    // the closed month.
    if (stored) {
      // The cached instance may be the caller's own; the stored record decides.
      if (auto before = _read("bookings", id))
        _requireOpen(LocalDateTime(ManualBooking::fromJson(*before).date),
                     "Das Ändern einer Buchung");
      if (_isReversed(id))
        throw StateError("Die Buchung ist storniert und lässt sich nicht mehr ändern.");
    }
    if (next.user.empty()) next.user = sessionUser();
    std::string detail = std::string(label(next.kind)) + " " + _dmy(LocalDateTime(next.date)) +
                         ": " + bookingDetail(next);
    if (!next.text.empty()) detail += ", " + next.text;
    _write([&](Client t) {
      _put("bookings", id, next.toJson(), t);
      _log("booking", id, isNew ? "gebucht" : "geändert", detail, t);
    });
  } catch (...) {
    // Undoes edits the caller may have made directly in the cached booking, so that the list shows
    // the stored state again after a refusal.
    restore(bookings, "bookings", id);
    throw;
  }
  keep(bookings, booking, std::move(next));
  bookings.sort(dateLess);
  _notify();
  // Looked up by id after the sort, so the result does not depend on the position the booking
  // moved to.
  return *bookings.find(id);
}

Store::OpeningImport Store::importOpeningBalances(std::string_view bytes, const Date& date) {
  _require(Permission::financeWrite);
  OpeningImport out{.read = parseAdvisorBalances(bytes), .difference = Decimal()};
  // With no balances read, the result goes back as parsed, with nothing booked.
  if (out.read.balances.empty()) return out;
  // One set of opening bookings per day: an opening still in force on the same date blocks the
  // import, since a second one would double the balances. Reversals and reversed bookings do not
  // count, so the import works again once the earlier openings are reversed.
  for (const ManualBooking& b : bookings)
    if (b.kind == ManualBookingKind::opening && b.date == date && !b.isReversal() &&
        !_isReversed(b.id))
      throw StateError("Für den " + _dmy(LocalDateTime(date)) +
                       " gibt es schon Eröffnungsbuchungen. Erst diese löschen oder stornieren.");
  std::vector<ManualBooking> made =
      openingBookingsFrom(out.read.balances, date, accountChart(), sessionUser());
  _saveBookingsAtOnce(made);
  out.bookings = made.size();
  out.difference = openingDifference(made);
  return out;
}

// Books the whole list or nothing: each booking is checked and its log text prepared before the
// single write, and the cache is filled after it. If the fifth of ten fails its check, the first
// four are not stored either. The bookings are normalised in place, so the caller's vector ends up
// holding what was stored.
void Store::_saveBookingsAtOnce(std::vector<ManualBooking>& made) {
  _require(Permission::financeWrite);
  const AccountChart chart = accountChart();
  const std::string user = sessionUser();
  std::vector<std::string> details;
  details.reserve(made.size());
  for (ManualBooking& b : made) {
    if (auto message = b.validate(chart)) throw FormatError(*message);
    b.account = normalizeAccountNumber(b.account);
    b.counter = normalizeAccountNumber(b.counter);
    _requireOpen(LocalDateTime(b.date), "Eine Buchung");
    // Unlike saveManualBooking this path only creates; an id already in the list is refused
    // instead of overwritten.
    if (bookings.find(b.id)) throw StateError("Die Buchung " + b.id + " gibt es schon.");
    if (b.user.empty()) b.user = user;
    std::string detail =
        std::string(label(b.kind)) + " " + _dmy(LocalDateTime(b.date)) + ": " + bookingDetail(b);
    if (!b.text.empty()) detail += ", " + b.text;
    details.push_back(std::move(detail));
  }
  if (made.empty()) return;
  _write([&](Client t) {
    for (std::size_t i = 0; i < made.size(); ++i) {
      _put("bookings", made[i].id, made[i].toJson(), t);
      _log("booking", made[i].id, "gebucht", details[i], t);
    }
  });
  for (const ManualBooking& b : made) bookings.add(b);
  bookings.sort(dateLess);
  _notify();
}

std::vector<ClosingProposal> Store::closingProposalsFor(std::int64_t year) {
  const Books& b = books();
  // The fiscal year is named by the year it starts in: 2024 with start month 4 begins on 1 April
  // 2024.
  const Date start{static_cast<int>(year), static_cast<int>(company().fiscalYearStartMonth), 1};
  std::vector<Employee> staff;
  // Without the right to read personnel data the staff list stays empty and the proposals are made
  // without it.
  if (can(Permission::personnelRead)) staff.assign(employees.begin(), employees.end());
  return closingProposals(std::vector<FixedAsset>(assets.begin(), assets.end()), b, b.documents(),
                          staff, std::vector<ManualBooking>(bookings.begin(), bookings.end()),
                          std::vector<Expense>(expenses.begin(), expenses.end()), start, ledger(),
                          std::vector<Project>(projects.begin(), projects.end()), sessionUser());
}

// Takes the bookings out of the proposals and hands them over together, so a year's closing is
// booked as a whole or not at all.
std::size_t Store::bookClosing(const std::vector<ClosingProposal>& proposals) {
  std::vector<ManualBooking> made;
  made.reserve(proposals.size());
  for (const ClosingProposal& p : proposals) made.push_back(p.booking);
  _saveBookingsAtOnce(made);
  return proposals.size();
}

ManualBooking Store::reverseManualBooking(const std::string& id, std::optional<Date> date,
                                          const LocalDateTime& now) {
  const ManualBooking* b = bookings.find(id);
  if (!b) throw StateError("Die Buchung gibt es nicht.");
  // A booking can be reversed once, and a reversal cannot be reversed. That keeps each reversal
  // tied to exactly one original.
  if (_isReversed(id)) throw StateError("Die Buchung ist schon storniert.");
  if (b->isReversal()) throw StateError("Eine Stornobuchung lässt sich nicht stornieren.");
  if (!date) {
    date = b->date;
    if (PeriodLock::isLocked(company(), LocalDateTime(*date))) {
      // The original's day is locked, so the reversal goes to the first open day, or to today if
      // that day has already begun. With a lock up to 31 March and today 10 May it is 10 May; with
      // today 20 March it is 1 April.
      const Date dayAfter = company().lockedUntil->date().addDays(1);
      date = LocalDateTime(dayAfter) > now ? dayAfter : now.date();
    }
  }
  ManualBooking reversal = b->reversal(*date, sessionUser());
  // The right and the lock are checked in there, which also covers a date the caller passed in.
  return saveManualBooking(reversal);
}

void Store::deleteManualBooking(const std::string& id) {
  _require(Permission::financeWrite);
  const ManualBooking* b = bookings.find(id);
  // An unknown id is no error, so deleting the same booking twice does nothing the second time.
  if (!b) return;
  _requireOpen(LocalDateTime(b->date), "Das Löschen einer Buchung");
  if (_isReversed(id)) throw StateError("Die Buchung ist storniert und lässt sich nicht löschen.");
  const std::string detail = bookingDetail(*b);
  _write([&](Client t) {
    _del("bookings", id, t);
    _log("booking", id, "gelöscht", detail, t);
  });
  bookings.remove(id);
  _notify();
}

// ---- bookings of a period ----

std::vector<DatevBooking> Store::datevBookings(const Date& from, const Date& to,
                                               const DatevBookingOptions& options) {
  // Collects the bookings derived from documents, expenses, cash books and bank transactions first
  // and appends the manual ones. The result is therefore not in date order. Openings are included
  // only when the options ask for them.
  const DatevAccounts& accounts = DatevAccounts::of(company().chartOfAccounts);
  DatevExporter exporter(books(), accounts);
  BookingContext context{
      .contact = [this](std::string_view id) -> const ContactRecord* { return contacts.find(id); },
      .project = [this](std::string_view id) -> const Project* { return projects.find(id); },
      .expensesWithFile = options.expensesWithFile,
      .linkDocuments = options.linkDocuments};
  const BookingPeriod period{from, to};
  std::vector<DatevBooking> out =
      exporter.bookings(docs, expenses, cashBooks, bankTx, context, period);
  const AccountChart chart = accountChart();
  for (const ManualBooking& m : bookings) {
    if (!period.contains(m.date)) continue;
    if (m.kind == ManualBookingKind::opening && !options.withOpening) continue;
    out.push_back(m.toBooking(chart));
  }
  return out;
}

std::vector<DatevBooking> Store::periodBookings(const Date& from, const Date& to) {
  return datevBookings(from, to, {.withOpening = true});
}

// ---- journal ----

const JournalCheck& Store::journalCheck() const {
  // Checked once and then reused. Code that changes the journal has to reset journalCheck_, as
  // ensureJournal does, or the ledger goes on working with the old batches.
  if (!journalCheck_) journalCheck_ = verifyJournal(journal);
  return *journalCheck_;
}

// Commits the bookings up to the lock day that no batch holds yet. No lock, no finance right or a
// last batch that already reaches the lock day is not an error but gives nullopt.
std::optional<JournalBatch> Store::ensureJournal() {
  const CompanySettings& firm = company();
  if (!firm.lockedUntil || !can(Permission::financeWrite)) return std::nullopt;
  const Date lockDay = firm.lockedUntil->date();
  const Json* lastMap = lastJournalBatch(journal);
  std::optional<JournalBatch> last;
  if (lastMap) {
    try {
      last = JournalBatch::fromJson(*lastMap);
    } catch (const std::exception&) {
      // Nothing can be chained to a batch that does not read.
      throw StateError("Journalstapel unlesbar");
    }
    // With the last batch ending on 31 January, a lock on 31 January leaves nothing to do, while a
    // lock on 28 February leads to a batch that begins on 1 February.
    if (!(last->to < lockDay)) return std::nullopt;
  }
  const Date begin = last ? last->to.addDays(1) : Date{1990, 1, 1};
  const std::vector<DatevBooking> due = periodBookings(begin, lockDay.addDays(1));
  Date start = begin;
  // Only the first batch picks its own start: the day of its earliest booking, or the first of the
  // lock month if there is none. With a lock on 31 March and the earliest booking on 12 January it
  // starts on 12 January, without bookings on 1 March. Later batches begin the day after the
  // previous one even when empty, so no day is left out between them.
  if (!last && due.empty()) {
    start = Date{lockDay.year, lockDay.month, 1};
  } else if (!last) {
    start =
        std::min_element(due.begin(), due.end(), [](const DatevBooking& a, const DatevBooking& b) {
          return a.date < b.date;
        })->date;
  }
  JournalBatch batch = buildJournalBatch(due, firm.chartOfAccounts, start, last ? &*last : nullptr,
                                         lockDay, sessionUser());
  // The same JSON is checked, stored and appended to the cached journal, so the three cannot
  // differ.
  const Json map = batch.toJson();
  const std::string id = batch.id();
  const std::string range = batch.entries.empty()
                                ? std::string("keine Buchungen")
                                : "Nr. " + std::to_string(batch.firstNumber) + " bis " +
                                      std::to_string(batch.lastNumber());
  const std::string detail = range + ", " + _dmy(LocalDateTime(batch.from)) + " bis " +
                             _dmy(LocalDateTime(batch.to)) + ", Prüfsumme " +
                             batch.hash.substr(0, 12);
  _write([&](Client t) {
    // Checked against what is stored, not what this device last read: a batch
    // another device committed meanwhile makes the numbers no longer follow on.
    std::vector<Json> stored;
    for (const auto& snap : textStore("journal").find(t)) stored.push_back(*snap.valuePtr());
    if (auto message = journalAppendViolation(lastJournalBatch(stored), map))
      throw StateError(*message);
    _put("journal", id, map, t);
    _log("journal", id, "Buchungen festgeschrieben", detail, t);
  });
  // Reached only when the write went through. The reset makes the next journalCheck() verify the
  // chain with the new batch in it.
  journal.push_back(map);
  journalCheck_.reset();
  _notify();
  return batch;
}

// ---- chart of accounts ----

AccountChart Store::accountChart() const { return AccountChart::of(company(), contacts); }

// Adds or replaces one of the company's own accounts. Numbers are compared in normalised form, so
// a second spelling of a number replaces the entry instead of adding another.
void Store::saveLedgerAccount(const LedgerAccount& account) {
  _require(Permission::settingsWrite);
  const std::string number = normalizeAccountNumber(account.number);
  if (!accountInteger(number)) throw FormatError("Kontonummer muss eine Zahl sein.");
  const AccountKind kind = accountKindOf(number, company().chartOfAccounts);
  if (kind == AccountKind::debtor || kind == AccountKind::creditor)
    throw FormatError("Personenkonten (ab 10000) entstehen aus den Kontakten.");
  if (trimmedView(account.name).empty()) throw FormatError("Bezeichnung fehlt.");
  // A negative automatic rate would book negative VAT on every posting.
  if (account.vatRate && account.vatRate->isNegative()) throw FormatError("Steuersatz ungültig.");
  LedgerAccount copy = account.copy();
  copy.number = number;
  // This is a reference into the live settings: the changes below take effect in memory before
  // saveCompany writes them.
  std::vector<LedgerAccount>& own = company().accounts;
  std::erase_if(own, [&](const LedgerAccount& a) { return a.number == number; });
  own.push_back(std::move(copy));
  // Ordered by value and not as text, so 980 comes before 1200. A number that does not read as an
  // integer counts as 0.
  std::stable_sort(own.begin(), own.end(), [](const LedgerAccount& a, const LedgerAccount& b) {
    return accountInteger(a.number).value_or(0) < accountInteger(b.number).value_or(0);
  });
  // saveCompany restores the stored settings when it refuses.
  saveCompany();
}

Store::LedgerAccountImport Store::importLedgerAccounts(std::string_view bytes) {
  _require(Permission::settingsWrite);
  LedgerAccountImport out{.read = parseAccountList(bytes, company().chartOfAccounts)};
  if (out.read.accounts.empty()) return out;
  // The merge works directly on the company's accounts. If it neither adds nor renames an account,
  // nothing is saved.
  std::tie(out.added, out.renamed) = mergeAccounts(company().accounts, out.read.accounts);
  // saveCompany restores the stored settings when it refuses.
  if (out.added + out.renamed > 0) saveCompany();
  return out;
}

Decimal Store::orderBacklog() {
  const Books& b = books();
  Decimal sum;
  for (const ProjectCalc& c :
       projectCalcs(b, std::vector<Project>(projects.begin(), projects.end()), b.documents(),
                    std::vector<Expense>(expenses.begin(), expenses.end()))) {
    const Decimal open = c.orderNet - c.invoicedNet;
    // An overbilled project must not reduce what others still have open. Ordered 5,000 and
    // invoiced 1,000 adds 4,000; ordered 10,000 and invoiced 12,000 gives -2,000 and adds nothing.
    if (open.sign() > 0) sum += open;
  }
  return sum;
}

void Store::saveBudget(const BudgetPlan& plan) {
  _require(Permission::financeWrite);
  // One record per year, such as "plan-2025", so saving a year again replaces its plan.
  const std::string key = "plan-" + std::to_string(plan.year);
  _write([&](Client t) {
    _put("settings", key, plan.toJson(), t);
    _log("company", key, "Jahresplan gespeichert", std::to_string(plan.year), t);
  });
  budgets[plan.year] = plan;
  _notify();
}

// ---- the kept ledger ----

namespace {

const Date kLedgerEnd{2100, 1, 1};

// The company settings as far as bookings read them: without the counters
// every finalised document moves on and the lock, which reaches the ledger
// through the journal.
std::string bookingSettingsOf(const CompanySettings& firm) {
  Json j = firm.toJson();
  // ledger() compares the text made here with the one kept at the last build. Leaving these keys
  // out means a moved counter or a new lock day alone does not cause a rebuild.
  for (const char* key : {"nextNumbers", "lockedUntil", "autoLockDay"}) j.erase(key);
  return j.dump();
}

}  // namespace

void Store::_ledgerTouched(const std::string& store, const std::string& key) {
  // Without a ledger there is nothing to mark, because _ledgerBuild puts every cached record on
  // the list anyway.
  if (!ledger_) return;
  if (store == "documents") {
    ledgerDirty_.emplace(LedgerSource::document, key);
  } else if (store == "expenses") {
    ledgerDirty_.emplace(LedgerSource::expense, key);
  } else if (store == "cashbooks") {
    ledgerDirty_.emplace(LedgerSource::cashBook, key);
  } else if (store == "bank") {
    ledgerDirty_.emplace(LedgerSource::bank, key);
  } else if (store == "bookings") {
    ledgerDirty_.emplace(LedgerSource::manual, key);
  } else if (store == "contacts") {
    ledgerContacts_.insert(key);  // personal accounts and their names
  } else if (store == "projects") {
    ledgerProjects_.insert(key);  // cost centres
  } else if (store == "journal") {
    ledgerStale_ = true;  // the committed days
  } else if (store == "settings" && key == "company") {
    ledgerSettingsChanged_ = true;  // chart, own accounts, fiscal year, taxation
  }
}

// Starts the ledger from the committed batches alone and marks the cached records as dirty, so
// that _ledgerFlush adds the bookings of the open days. Called on its own it would leave those
// days empty.
void Store::_ledgerBuild() {
  const CompanySettings& firm = company();
  const JournalCheck& check = journalCheck();
  const std::span<const JournalBatch> batches = check.ledgerBatches();
  // The open days begin after the last batch: one that ends on 31 March gives 1 April. Bookings of
  // committed days come from the batches, and counting them from the records as well would double
  // them.
  ledgerBegin_ = batches.empty() ? Date{1990, 1, 1} : batches.back().to.addDays(1);
  ledger_ = std::make_unique<Ledger>(
      Ledger::from(accountChart(), batches, {}, firm.fiscalYearStartMonth));
  ledgerStale_ = false;
  ledgerSettingsChanged_ = false;
  ledgerSettings_ = bookingSettingsOf(firm);
  // Older marks can go, since the loops below mark every record again.
  ledgerDirty_.clear();
  ledgerContacts_.clear();
  ledgerProjects_.clear();
  for (const SalesDoc& d : docs) ledgerDirty_.emplace(LedgerSource::document, d.id);
  for (const Expense& e : expenses) ledgerDirty_.emplace(LedgerSource::expense, e.id);
  for (const CashBook& b : cashBooks) ledgerDirty_.emplace(LedgerSource::cashBook, b.id);
  for (const BankTransaction& t : bankTx) ledgerDirty_.emplace(LedgerSource::bank, t.id);
  for (const ManualBooking& m : bookings) ledgerDirty_.emplace(LedgerSource::manual, m.id);
}

// Brings the ledger up to date with the marked records and relies on ledger_ being set, which
// ledger() takes care of. Changed contacts and projects are first turned into marks on the
// documents and expenses that name them; then each marked record is worked out anew.
void Store::_ledgerFlush() {
  if (!ledgerContacts_.empty() || !ledgerProjects_.empty()) {
    // A contact's account or a project's cost centre is part of the bookings
    // of the records that name it.
    auto named = [](const std::set<std::string>& ids, const std::optional<std::string>& id) {
      return id && ids.count(*id) > 0;
    };
    for (const SalesDoc& d : docs)
      if (named(ledgerContacts_, d.contactId) || named(ledgerProjects_, d.projectId))
        ledgerDirty_.emplace(LedgerSource::document, d.id);
    for (const Expense& e : expenses)
      if (named(ledgerContacts_, e.contactId) || named(ledgerProjects_, e.projectId))
        ledgerDirty_.emplace(LedgerSource::expense, e.id);
    // The chart goes in before the records are recalculated, because their bookings may name a
    // personal account that has only just been added.
    if (!ledgerContacts_.empty()) ledger_->setChart(accountChart());
    ledgerContacts_.clear();
    ledgerProjects_.clear();
  }
  if (ledgerDirty_.empty()) return;
  DatevExporter exporter(books(), DatevAccounts::of(company().chartOfAccounts));
  const BookingContext context{
      .contact = [this](std::string_view id) -> const ContactRecord* { return contacts.find(id); },
      .project = [this](std::string_view id) -> const Project* { return projects.find(id); }};
  const BookingPeriod period{ledgerBegin_, kLedgerEnd};
  std::optional<AccountChart> chart;
  std::vector<DatevBooking> out;
  for (const auto& [source, id] : ledgerDirty_) {
    // Emptied for each record. One that has been deleted is no longer found below and leaves the
    // list empty, and setRecord is still called with it, so the deletion reaches the ledger too.
    out.clear();
    switch (source) {
      case LedgerSource::document:
        if (const SalesDoc* d = docs.find(id)) exporter.documentBookings(*d, context, period, out);
        break;
      case LedgerSource::expense:
        if (const Expense* e = expenses.find(id))
          exporter.expenseBookings(*e, context, period, out);
        break;
      case LedgerSource::cashBook:
        if (const CashBook* b = cashBooks.find(id)) exporter.cashBookBookings(*b, period, out);
        break;
      case LedgerSource::bank:
        if (const BankTransaction* t = bankTx.find(id)) exporter.bankBookings(*t, period, out);
        break;
      case LedgerSource::manual:
        if (const ManualBooking* m = bookings.find(id); m && period.contains(m->date)) {
          // The chart is built at most once per flush, and only if a manual booking needs it.
          if (!chart) chart = accountChart();
          out.push_back(m->toBooking(*chart));
        }
        break;
      case LedgerSource::list:
        break;
    }
    ledger_->setRecord(source, id, out);
  }
  // Cleared last: if working out a record throws, the marks are still there and the next call
  // starts over with them.
  ledgerDirty_.clear();
}

// The only entry point that brings the ledger up to date before handing it out. A rebuild replaces
// the object, so callers should not hold the reference across changes to the records.
const Ledger& Store::ledger() {
  if (ledger_ && ledgerSettingsChanged_) {
    ledgerSettingsChanged_ = false;
    // Saved company settings lead to a rebuild only if something the bookings read has changed.
    if (bookingSettingsOf(company()) != ledgerSettings_) ledgerStale_ = true;
  }
  if (!ledger_ || ledgerStale_) _ledgerBuild();
  _ledgerFlush();
  return *ledger_;
}

}  // namespace korvane

namespace korvane {

ResultReport Store::resultReport(const Date& firstDay, const Date& lastDay) {
  const Books& b = books();
  // Both days are included: the end passed on is midnight after lastDay, so a report up to 31
  // December ends at 1 January, 00:00.
  return ResultReport::build(b, assets, bankTx, cashBooks, b.documents(), expenses,
                             LocalDateTime(firstDay), LocalDateTime(lastDay.addDays(1)));
}

}  // namespace korvane
