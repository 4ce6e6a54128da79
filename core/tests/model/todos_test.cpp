#include "core/src/model/todos.h"

#include <gtest/gtest.h>

#include <map>

#include "core/src/base/de_format.h"

namespace korvane {
namespace {

// A stand-in for the books and rules that answers from tables the test fills.
class TableBooks : public TodoBooks {
 public:
  // Keyed by document id; a document without an entry has nothing open.
  std::map<std::string, Decimal> open;
  std::map<std::string, std::vector<VobDeadline>> deadlines;
  std::optional<std::string> warning;
  // Keyed by expense id; an expense without an entry has no tax to withhold.
  std::map<std::string, Decimal> withhold;

  Decimal openOf(const SalesDoc& doc) const override {
    auto it = open.find(doc.id);
    return it == open.end() ? Decimal() : it->second;
  }
  // Compares calendar dates, so a document due today is not overdue at 20:30. One that is paid or
  // has no due date isn't overdue either.
  bool isOverdue(const SalesDoc& doc, const LocalDateTime& now) const override {
    return openOf(doc).sign() > 0 && doc.dueDate && doc.dueDate->date() < now.date();
  }
  // Ignores the documents and the time: the states come ready-made from the table, so the tests
  // decide them directly.
  std::vector<VobDeadline> vobDeadlines(const Project& p, const SalesDocs&,
                                        const LocalDateTime&) const override {
    auto it = deadlines.find(p.id);
    return it == deadlines.end() ? std::vector<VobDeadline>{} : it->second;
  }
  std::optional<std::string> ownCertificateWarning(const Date&) const override { return warning; }
  std::optional<Decimal> constructionTaxToWithhold(const Expense& e, const ContactRecord*,
                                                   const std::vector<Expense>&) const override {
    auto it = withhold.find(e.id);
    return it == withhold.end() ? std::nullopt : std::optional<Decimal>(it->second);
  }
};

const Date kToday{2026, 3, 5};
const LocalDateTime kNow(kToday, 20, 30);  // evening: times of day must not matter

LocalDateTime day(int offset, int hour = 0) { return LocalDateTime(kToday.addDays(offset), hour); }
// Builds the date in an expected text from the same offset as the data, so both move together with
// kToday.
std::string de(int offset) { return dateDe(kToday.addDays(offset)); }

struct Firm {
  TableBooks books;
  std::vector<SalesDoc> docs;
  std::vector<RecurringPlan> plans;
  std::int64_t unmatched = 0;
  std::vector<ContactRecord> contacts;
  std::vector<Expense> expenses;
  std::vector<Project> projects;
  std::vector<ManualTask> tasks;

  std::vector<Todo> list() const {
    return todos(books, docs, plans, unmatched, kNow, contacts, expenses, projects, tasks);
  }
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const Todo& t : list()) out.push_back(t.text);
    return out;
  }

  // Adds an open, finalised invoice and enters its open amount in the books under the same id. The
  // reference points into docs and may dangle once another document is added, so use it at once.
  SalesDoc& invoice(std::string id, std::string number, std::string buyer, std::string contact,
                    Decimal openAmount, int dueOffset) {
    SalesDoc d;
    d.id = id;
    d.type = DocType::invoice;
    d.status = DocStatus::open;
    d.number = number;
    d.buyerName = buyer;
    d.contactId = contact;
    d.finalizedAt = day(-40);
    d.dueDate = day(dueOffset);
    books.open[id] = openAmount;
    docs.push_back(d);
    return docs.back();
  }

  // Adds an open, finalised offer; the hour lets a test place the end of validity before or after
  // the time of kNow. The returned reference is as short-lived as that of invoice().
  SalesDoc& offer(std::string number, int validOffset, int validHour = 0) {
    SalesDoc d;
    d.type = DocType::offer;
    d.status = DocStatus::open;
    d.number = number;
    d.buyerName = "Firma Roth";
    d.finalizedAt = day(-20);
    d.validUntil = day(validOffset, validHour);
    docs.push_back(d);
    return docs.back();
  }
};

// Without an offset the reminder carries no deadline, which is a case of its own for the list.
ReminderEntry reminder(std::int64_t level, std::optional<int> dueOffset) {
  ReminderEntry r;
  r.level = level;
  r.date = day(-10);
  if (dueOffset) r.dueDate = day(*dueOffset);
  return r;
}

TEST(Todos, EmptyFirmHasNothingToDo) { EXPECT_TRUE(Firm{}.list().empty()); }

// Overdue tasks come first, oldest due date in front, then today's, then the undated ones in the
// order they were entered. Done tasks are left out, however long they have been due.
TEST(Todos, ManualTasksByDueDate) {
  Firm f;
  // The draft has no number, so its task is labelled with the word Entwurf and the buyer's name
  // instead.
  SalesDoc draft;
  draft.id = "d1";
  draft.buyerName = "Frau Weber";
  f.docs = {draft};
  ContactRecord nameless;
  nameless.id = "c1";
  f.contacts = {nameless};
  auto task = [](std::string title, std::optional<LocalDateTime> due) {
    ManualTask t;
    t.title = std::move(title);
    t.due = due;
    return t;
  };
  // The task named gestern was due only 21.5 hours before kNow and still counts as overdue,
  // because whole days decide.
  f.tasks = {task("März", day(-4)), task("ohne Datum", std::nullopt), task("Februar", day(-32)),
             task("heute", day(0, 23)), task("gestern", day(-1, 23))};
  f.tasks.push_back(task("erledigt", day(-50)));
  f.tasks.back().done = true;
  f.tasks.push_back(task("Entwurf prüfen", std::nullopt));
  f.tasks.back().docId = "d1";
  f.tasks.push_back(task("Anrufen", std::nullopt));
  f.tasks.back().contactId = "c1";
  // This id matches no document, so the entry has no doc and is labelled by its contact. That
  // contact has no name, and the placeholder brings its own brackets, hence the double ones in the
  // expected text.
  f.tasks.back().docId = "missing";

  EXPECT_EQ(f.texts(), (std::vector<std::string>{
                           "Februar, überfällig seit " + de(-32),
                           "März, überfällig seit " + de(-4),
                           "gestern, überfällig seit " + de(-1),
                           "heute, bis " + de(0),
                           "ohne Datum",
                           "Entwurf prüfen (Entwurf Frau Weber)",
                           "Anrufen ((ohne Namen))",
                       }));
  auto list = f.list();
  EXPECT_EQ(list[5].kind, TodoKind::manual);
  ASSERT_TRUE(list[5].doc && list[5].task);
  EXPECT_EQ(list[5].doc->id, "d1");
  EXPECT_EQ(list[5].task->title, "Entwurf prüfen");
  ASSERT_TRUE(list[6].contact);
  EXPECT_EQ(list[6].contact->id, "c1");
  EXPECT_FALSE(list[6].doc);
}

// Overdue invoices whose next reminder is due are joined into one entry per customer, placed after
// the entries that stand for one document. Bäckerei Korn owes 100 and 50.5, which gives a single
// entry over 150.5.
TEST(Todos, RemindersAreGroupedPerCustomerAfterTheDocuments) {
  Firm f;
  f.invoice("i1", "RE-1001", "Bäckerei Korn", "c1", "100"_d, -20);  // never reminded
  f.invoice("i2", "RE-1002", "Bäckerei Korn", "c1", "50.5"_d, -40).reminders = {
      reminder(1, -3)};  // first reminder's deadline has passed
  f.invoice("i3", "RE-1003", "Malerei Ost", "c2", "80"_d, -15).reminders = {
      reminder(1, 1)};  // deadline runs until tomorrow
  f.invoice("i4", "RE-1004", "Café Mohn", "", "30"_d, -9);
  f.docs.back().contactId.reset();                         // grouped by buyer name
  f.invoice("i5", "RE-1005", "Café Mohn", "", "0"_d, -9);  // paid: not overdue
  f.docs.back().contactId.reset();
  f.offer("AN-7", -1);

  auto list = f.list();
  ASSERT_EQ(list.size(), 4u);
  // A reminder whose deadline is still running keeps the invoice out of the groups: it is listed
  // alone as overdue, with the deadline in its text.
  EXPECT_EQ(list[0].kind, TodoKind::overdue);
  EXPECT_EQ(list[0].text, "RE-1003 Malerei Ost: gemahnt, Frist bis " + de(1));
  EXPECT_EQ(list[0].amount, "80"_d);
  EXPECT_EQ(list[1].kind, TodoKind::offerExpired);
  EXPECT_EQ(list[2].kind, TodoKind::reminderDue);
  EXPECT_EQ(list[2].text, "Bäckerei Korn: Mahnung für 2 Rechnungen fällig (RE-1001, RE-1002)");
  EXPECT_EQ(list[2].amount, "150.5"_d);
  // The group links to its first invoice in document order, although i2 has been due longer, 40
  // days against 20.
  EXPECT_EQ(list[2].doc->id, "i1");
  // A group of one names the next step: Zahlungserinnerung while nothing has been sent, letzte
  // Mahnung after a reminder of level 2.
  EXPECT_EQ(list[3].text, "RE-1004 Café Mohn: Zahlungserinnerung fällig");
  EXPECT_EQ(list[3].amount, "30"_d);

  f.docs[3].reminders = {reminder(1, -2), reminder(2, std::nullopt)};  // no deadline: due again
  EXPECT_EQ(f.list()[3].text, "RE-1004 Café Mohn: letzte Mahnung fällig");
}

// The window covers seven calendar days with both ends included: validity ending on day 0 or day 7
// is announced, on day 8 it is not yet.
TEST(Todos, OffersRunningOutCountCalendarDays) {
  Firm f;
  f.offer("AN-1", 7);
  f.offer("AN-2", 8, 6);  // 7 days and 10 hours away on the clock, 8 calendar days
  // Ended less than 24 hours before kNow, but on the day before, so it is already expired.
  f.offer("AN-3", -1, 23);
  f.offer("AN-4", 0);  // valid through today
  // The reference is used before the next offer() call, which may move the vector's elements.
  SalesDoc& unfinished = f.offer("AN-5", -3);
  unfinished.finalizedAt.reset();
  f.offer("AN-6", -3).status = DocStatus::cancelled;

  EXPECT_EQ(f.texts(), (std::vector<std::string>{
                           "Angebot AN-1 Firma Roth läuft am " + de(7) + " ab",
                           "Angebot AN-3 Firma Roth abgelaufen am " + de(-1),
                           "Angebot AN-4 Firma Roth läuft am " + de(0) + " ab",
                       }));
  // AN-5 is missing from the list because it was not finalised, yet offerExpired() by itself says
  // true. A caller that needs finalised offers has to check that separately.
  EXPECT_TRUE(offerExpired(f.docs[4], kNow));  // does not ask for finalisation
  EXPECT_TRUE(offerExpired(f.docs[2], kNow));
  EXPECT_FALSE(offerExpired(f.docs[3], kNow));
  EXPECT_FALSE(offerExpired(f.docs[5], kNow));
}

// The sources follow one another in a fixed order: recurring plans, bank transactions, own
// certificate, construction tax, contract deadlines.
TEST(Todos, PlansBankTaxAndDeadlinesInTheirOrder) {
  Firm f;
  RecurringPlan plan;
  plan.name = "Hausmeister";
  // Falls at 22:00, later than kNow, and is due all the same, since the day counts. The copy dated
  // tomorrow gives no entry.
  plan.nextDate = day(0, 22);
  RecurringPlan later = plan;
  later.nextDate = day(1);
  f.plans = {plan, later};
  f.unmatched = 3;
  f.books.warning = "Eigene Freistellungsbescheinigung § 48b EStG läuft am 01.04.2026 ab.";

  Expense e;
  e.id = "e1";
  e.date = day(-10);
  e.supplierName = "Dach GmbH";
  e.documentNumber = "R-77";
  e.lines = {ExpenseLine{.net = "1000"_d}};
  // Differs from the first expense only in id and date. The date alone keeps it off the list,
  // although the books name 10 to withhold for it.
  Expense lastYear = e;
  lastYear.id = "e2";
  lastYear.date = LocalDateTime(Date{2025, 12, 30});
  f.expenses = {e, lastYear};
  // 178.5 is 15 % of 1190, the sum that settles the expense at the end of the test.
  f.books.withhold = {{"e1", "178.5"_d}, {"e2", "10"_d}};

  Project p;
  p.id = "p1";
  p.name = "Kita";
  SalesDoc inv;
  inv.id = "i9";
  // The deadlines share their date and document, so just state, action flag and title tell them
  // apart.
  auto deadline = [&](DeadlineState s, bool action, std::string title) {
    VobDeadline d;
    d.date = kToday.addDays(3);
    d.title = std::move(title);
    d.basis = "§ 16 Abs. 3 Nr. 1 VOB/B";
    d.state = s;
    d.needsAction = action;
    d.doc = inv;
    return d;
  };
  // Covers the choice by state: overdue and dueSoon are listed even without a needed action, open
  // only with one, done and info not even then. Verzug, bald and Vorbehalt remain, in the order of
  // the table.
  f.books.deadlines["p1"] = {deadline(DeadlineState::done, true, "erledigt"),
                             deadline(DeadlineState::info, true, "Info"),
                             deadline(DeadlineState::overdue, false, "Verzug"),
                             deadline(DeadlineState::dueSoon, false, "bald"),
                             deadline(DeadlineState::open, false, "offen"),
                             deadline(DeadlineState::open, true, "Vorbehalt")};
  f.projects = {p};

  auto list = f.list();
  std::vector<TodoKind> kinds;
  for (const Todo& t : list) kinds.push_back(t.kind);
  EXPECT_EQ(kinds, (std::vector<TodoKind>{TodoKind::recurringDue, TodoKind::unmatchedBank,
                                          TodoKind::exemptionCertificate, TodoKind::constructionTax,
                                          TodoKind::vobDeadline, TodoKind::vobDeadline,
                                          TodoKind::vobDeadline}));
  EXPECT_EQ(list[0].text, "Wiederkehrende Rechnung „Hausmeister“ fällig seit " + de(0));
  EXPECT_EQ(list[1].text, "3 Bankumsätze zuordnen");
  // The variable list keeps the earlier result with three transactions, so the singular wording is
  // read from a fresh call.
  f.unmatched = 1;
  EXPECT_EQ(f.list()[1].text, "1 Bankumsatz zuordnen");
  f.unmatched = 3;
  EXPECT_EQ(list[2].text, *f.books.warning);
  EXPECT_EQ(list[3].text, "Dach GmbH R-77: 15 % Bauabzugsteuer einbehalten");
  EXPECT_EQ(list[3].amount, "178.5"_d);
  EXPECT_EQ(list[4].text, "Kita: Verzug bis " + de(3) + " (§ 16 Abs. 3 Nr. 1 VOB/B)");
  EXPECT_EQ(list[4].doc->id, "i9");
  EXPECT_EQ(list[6].text, "Kita: Vorbehalt bis " + de(3) + " (§ 16 Abs. 3 Nr. 1 VOB/B)");

  f.unmatched = 0;
  // The books still name a withholding for e1, so it is the payment that removes the entry. With
  // the count at 0 and the warning and deadlines cleared, the recurring plan is what remains.
  f.expenses[0].payments = {Payment{.date = day(-1), .amount = "1190"_d}};  // paid: nothing open
  f.books.warning.reset();
  f.books.deadlines.clear();
  EXPECT_EQ(f.list().size(), 1u);
}

// A supplier is listed if the certificate has ended or ends within 60 days and there is a
// construction expense from the current year. The entries keep the order of the contacts, not that
// of the dates.
TEST(Todos, SuppliersExemptionCertificates) {
  Firm f;
  // Adds the contact and one matching expense. The expense goes in last, so a test can alter it
  // through expenses.back() right after the call.
  auto supplier = [&](std::string id, std::string name, int untilOffset) {
    ContactRecord c;
    c.id = id;
    c.name = name;
    c.role = ContactRole::supplier;
    c.exemptionCertificateUntil = day(untilOffset, 12);
    f.contacts.push_back(c);
    Expense e;
    e.contactId = id;
    e.date = day(-30);
    e.constructionService = true;
    f.expenses.push_back(e);
  };
  supplier("s1", "Gerüstbau Hahn", 30);
  supplier("s2", "Estrich Lutz", -7);
  // Ends after the 60 days, so it is not announced yet.
  supplier("s3", "Fliesen Berg", 90);
  supplier("s4", "Elektro Sand", 60);  // exactly at the horizon
  supplier("s5", "Putz Kern", 10);
  f.expenses.back().constructionService = false;  // no construction work this year
  supplier("s6", "Holz Alt", 10);
  // The only construction expense is from the previous year, so a certificate ending in ten days
  // is not asked for.
  f.expenses.back().date = LocalDateTime(Date{2025, 11, 3});
  // Has a certificate that ends in five days, but is not set up as a supplier and has no expense,
  // so no entry appears.
  ContactRecord customer;
  customer.id = "k1";
  customer.name = "Kunde";
  customer.exemptionCertificateUntil = day(5);
  f.contacts.push_back(customer);

  EXPECT_EQ(
      f.texts(),
      (std::vector<std::string>{
          "Gerüstbau Hahn: Freistellungsbescheinigung läuft ab am " + de(30) + ", neue anfordern",
          "Estrich Lutz: Freistellungsbescheinigung abgelaufen am " + de(-7) + ", neue anfordern",
          "Elektro Sand: Freistellungsbescheinigung läuft ab am " + de(60) + ", neue anfordern",
      }));
}

}  // namespace
}  // namespace korvane
