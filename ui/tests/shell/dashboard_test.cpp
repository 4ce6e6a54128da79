/*
 * Checks the dashboard's figures, to-dos, charts and models against amounts worked out by hand.
 * Tests fill a repository or plain lists, then pass the store or books to the free functions, or
 * hand a context to a model. The model tests set the clock first, then the store context, and then
 * call refresh or start, because nothing is ready before that. A change of role is followed by
 * opening the store again. ListFigures holds the per-document amounts; roundText writes out what
 * is computed from such a table, so that a kept table and a fresh one compare as strings.
 */
#include "ui/shell/dashboard.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <map>
#include <random>
#include <sstream>

#include "core/src/measure/vob_deadlines.h"
#include "ui/documents/documents.h"
#include "ui/shell/charts.h"
#include "ui/tests/shell/dashboard_firm.h"
#include "ui/tests/support_store.h"

namespace korvane::ui {
namespace {

// Builds a reverse-charge bill of 5 March 2026. The amount passed in becomes the line's net: the
// supplier adds no tax, so 15 % of a bill of 3,000 is 450. Name and number are fixed, so two bills
// to withhold from give the same to-do text, and only the contact id tells suppliers apart.
Expense subcontractor(Decimal gross, std::string contactId) {
  Expense e;
  e.date = LocalDateTime(Date{2026, 3, 5});
  e.contactId = std::move(contactId);
  e.supplierName = "Fliesen Kaya";
  e.documentNumber = "R-17";
  ExpenseLine l;
  l.category = ExpenseCategory::subcontractor;
  l.reverseCharge = true;
  l.net = gross;
  e.lines = {l};
  return e;
}

// Calls the class directly first and then through the firm's list, so that a wrong text can be
// told from a wrong collection of to-dos.
TEST(DashboardTodoBooks, ConstructionTaxAndOwnCertificate) {
  CompanySettings company;
  company.ownExemptionUntil = LocalDateTime(Date{2026, 3, 31});
  Books books(company);
  DashboardTodoBooks todoBooks(books);
  // The certificate still runs for 21 days on 10 March, so the warning comes before the expiry,
  // not after it.
  EXPECT_EQ(todoBooks.ownCertificateWarning(Date{2026, 3, 10}),
            "Eigene Freistellungsbescheinigung § 48b EStG läuft am 31.03.2026 ab, beim Finanzamt "
            "neu beantragen.");

  // Only the second contact has a certificate. The bills of k3 belong to no contact in the list,
  // and the check below passes a null contact for them.
  ContactRecord kaya, certified;
  kaya.id = "k1";
  certified.id = "k2";
  certified.exemptionCertificateUntil = LocalDateTime(Date{2027, 1, 1});
  const std::vector<Expense> expenses = {subcontractor(3000, "k1"), subcontractor(3000, "k1"),
                                         subcontractor(9000, "k2"), subcontractor(1000, "k3")};
  // The limit is measured over all bills of the contact, the tax on the one bill: 3,000 + 3,000 =
  // 6,000 passes 5,000, and 15 % of 3,000 is 450.
  EXPECT_EQ(todoBooks.constructionTaxToWithhold(expenses[0], &kaya, expenses), Decimal(450));
  // 9,000 is over the limit by itself, but a certificate valid into 2027 lifts the duty. The
  // result is then nullopt, not a zero amount.
  EXPECT_EQ(todoBooks.constructionTaxToWithhold(expenses[2], &certified, expenses), std::nullopt);
  // A single bill of 1,000 stays under the limit, and the missing contact is accepted.
  EXPECT_EQ(todoBooks.constructionTaxToWithhold(expenses[3], nullptr, expenses), std::nullopt);

  // Through the firm's list: one entry per expense to withhold from.
  auto list = todos(todoBooks, {}, {}, 0, LocalDateTime(Date{2026, 3, 10}), {kaya, certified},
                    expenses, {}, {});
  std::vector<std::string> texts;
  for (const Todo& t : list) texts.push_back(t.text);
  // The order counts here: the firm's own certificate comes first, then both bills of k1, the
  // later one included. The bills of k2 and k3 add nothing.
  EXPECT_EQ(texts, (std::vector<std::string>{
                       "Eigene Freistellungsbescheinigung § 48b EStG läuft am 31.03.2026 ab, beim "
                       "Finanzamt neu beantragen.",
                       "Fliesen Kaya R-17: 15 % Bauabzugsteuer einbehalten",
                       "Fliesen Kaya R-17: 15 % Bauabzugsteuer einbehalten"}));
}

// The VOB deadlines of each project come from its own invoices among the firm's list.
TEST(DashboardTodoBooks, VobDeadlinesOfEachProject) {
  // Three projects with one partial invoice each. The ids come from the default constructor and
  // have to differ, since they alone tie an invoice to its project; the expected list would
  // otherwise mix the numbers.
  Books books;
  DashboardTodoBooks todoBooks(books);
  std::vector<Project> projects(3);
  projects[0].name = "Kita";
  projects[1].name = "Schule";
  projects[2].name = "Ohne VOB";
  // This project's invoice is like the other two, so its absence from the result comes from this
  // switch alone.
  projects[2].vob.enabled = false;
  std::vector<SalesDoc> docs;
  for (const Project& p : projects) {
    SalesDoc d;
    d.type = DocType::partialInvoice;
    d.projectId = p.id;
    d.number = "AR-" + p.name;
    // Both deadlines count from this date: 1 March plus 21 days is 22 March, plus 30 days is 31
    // March.
    d.date = LocalDateTime(Date{2024, 3, 1});
    d.finalizedAt = d.date;
    d.status = DocStatus::open;
    DocLine l;
    l.name = "Abschlag";
    l.price = 1000;
    d.lines = {l};
    docs.push_back(d);
  }
  // It must neither be taken for an invoice of some project nor stop the list from being built.
  docs.push_back(SalesDoc{});  // a document without a project
  // Today is 31 March: the payment deadline is nine days past and the default falls on this very
  // day, and both are still listed.
  auto list = todos(todoBooks, docs, {}, 0, LocalDateTime(Date{2024, 3, 31}), {}, {}, projects, {});
  // Keeps the deadlines alone, so that other kinds of to-do raised by the open invoices do not
  // disturb the comparison.
  std::vector<std::string> texts;
  for (const Todo& t : list)
    if (t.kind == TodoKind::vobDeadline) texts.push_back(t.text);
  EXPECT_EQ(texts, (std::vector<std::string>{
                       "Kita: Abschlag AR-Kita fällig bis 22.03.2024 (§ 16 Abs. 1 Nr. 3 VOB/B)",
                       "Kita: Verzug Abschlag AR-Kita (auch ohne Nachfrist) bis 31.03.2024 "
                       "(§ 16 Abs. 5 Nr. 3 VOB/B)",
                       "Schule: Abschlag AR-Schule fällig bis 22.03.2024 (§ 16 Abs. 1 Nr. 3 "
                       "VOB/B)",
                       "Schule: Verzug Abschlag AR-Schule (auch ohne Nachfrist) bis 31.03.2024 "
                       "(§ 16 Abs. 5 Nr. 3 VOB/B)"}));
  // The class has to give the same deadlines as the free function called on the books.
  EXPECT_EQ(todoBooks.vobDeadlines(projects[0], docs, LocalDateTime(Date{2024, 3, 31})),
            vobDeadlines(books, projects[0], docs, LocalDateTime(Date{2024, 3, 31})));
}

TEST(DashboardTodoBooks, InspectionAndStaffTodosFollowTheRights) {
  testing::TestRepository repo("dashboard-todos");
  ContactRecord c;
  c.name = "Meier GmbH";
  InspectionItem item;
  item.name = "Verteilung";
  // No interval is set here, and the inspection is expected one year later, on 20 March 2026, ten
  // days after the test's now.
  item.lastDate = Date{2025, 3, 20};
  c.inspections = {item};
  repo.put("contacts", c.id, c.toJson());
  Employee e;
  e.name = "Jana";
  Absence request;
  request.kind = AbsenceKind::vacation;
  // With the same day as start and end, the text names one date and no range.
  request.from = request.to = Date{2026, 3, 23};
  request.approved = false;
  e.absences = {request};
  repo.put("employees", e.id, e.toJson());

  const LocalDateTime now(Date{2026, 3, 10}, 8);
  // Copies the texts out, because the store passed in is a temporary that ends with the calling
  // statement.
  auto texts = [&](const Store& store) {
    std::vector<std::string> out;
    for (const Todo& t : inspectionAndStaffTodos(store, now)) out.push_back(t.text);
    return out;
  };
  EXPECT_EQ(texts(*repo.open()),
            (std::vector<std::string>{"Meier GmbH: Prüfung Verteilung fällig am 20.03.2026",
                                      "Jana: Urlaub 23.03.2026 beantragt, nicht genehmigt"}));
  // The store is opened anew after the sign-in, so the list is built under the new role. The
  // inspection stays, the colleague's unapproved leave goes.
  repo.signInAs(Role::staff);
  EXPECT_EQ(texts(*repo.open()),
            (std::vector<std::string>{"Meier GmbH: Prüfung Verteilung fällig am 20.03.2026"}));
}

// ---- The figures of the tiles over a small firm ----

TEST(DashboardFigures, SmallFirmHandChecked) {
  SmallFirm firm("dashboard-figures-hand");
  auto store = firm.repo.open();
  const DashboardFigures f = dashboardFigures(*store, kNow, true);
  // Invoice a is 500 net, 595 gross, less 95 and the Skonto of 5; invoice e is 300 net, 357 gross.
  // The credit note names no source document, so it lowers neither of them.
  EXPECT_EQ(f.openReceivables, Decimal(852));  // 495 + 357
  ASSERT_EQ(f.debtors.size(), 2u);
  EXPECT_EQ(f.debtors[0].name, "Meier GmbH");
  EXPECT_EQ(f.debtors[0].amount, Decimal(495));
  EXPECT_EQ(f.debtors[1].name, "ohne Name");
  // Revenue is net and goes by the document's date, not by payment: the January invoice counts in
  // January although it was paid in March. The offer and the draft add nothing.
  EXPECT_EQ(f.monthRevenue[0], Decimal(1000));
  EXPECT_EQ(f.monthRevenue[1], Decimal(300));
  EXPECT_EQ(f.monthRevenue[2], Decimal(400));  // 500 less the credit note's 100
  EXPECT_EQ(f.yearRevenue, Decimal(1700));
  // Counted from 1, unlike the index into monthRevenue: January is month 1 but sits at index 0.
  EXPECT_EQ(f.bestMonth, 1);
  EXPECT_EQ(f.paymentsThisMonth, Decimal(1285));  // 95 + 1190, without the Skonto
  // Gross of the March invoice alone; neither the credit note nor the January invoice paid in
  // March belongs here.
  EXPECT_EQ(f.invoicedThisMonth, Decimal(595));
  // Here the Skonto does count, since it settles part of the invoice: 595 less the open 495 is
  // 100. The share is 100 / 595 = 16.8 %, shown as 17 %.
  EXPECT_EQ(f.paidOfThisMonth, Decimal(100));
  EXPECT_EQ(percentText(f.paidShare), "17 %");
  EXPECT_EQ(f.unassignedCount, 1);  // the outgoing and the February one do not count
  EXPECT_EQ(f.unassignedSum, Decimal(50));
  // Counts every transaction without a match, outgoing ones and those of earlier months too,
  // unlike the unassigned receipts above.
  EXPECT_EQ(f.unmatchedCount, 3);
  // Invoice a was due on 5 March; invoice e is open as well but not due before 1 April.
  EXPECT_EQ(f.overdueCount, 1);
  EXPECT_EQ(f.overdueSum, Decimal(495));
  EXPECT_EQ(f.openOfferCount, 1);
  EXPECT_EQ(f.openOfferNet, Decimal(200));
  // 100 net plus 19 % tax. The expense of 2024 is paid in full with 47.60, so it leaves nothing
  // open.
  EXPECT_EQ(f.openExpenses, Decimal(119));
  EXPECT_FALSE(f.hasCashBook);
  EXPECT_EQ(f.contacts, 1);
  EXPECT_EQ(f.drafts, 1);
  ASSERT_EQ(f.overdueDocs.size(), 1u);
  // overdueDocs holds positions in the books' document list, not ids, so they have to be read
  // against that same list.
  EXPECT_EQ(store->books().documents()[f.overdueDocs[0]].id, "a");
  EXPECT_TRUE(f.setupNeeded);
  EXPECT_FALSE(f.project);

  // Without the right to read the finances no receipt is named as unassigned.
  const DashboardFigures staff = dashboardFigures(*store, kNow, false);
  EXPECT_EQ(staff.unassignedCount, 0);
  EXPECT_EQ(staff.unmatchedCount, 3);
}

// A paid invoice that a credit note lowers afterwards owes the customer
// 59,38 €: that credit is no receivable, lowers no other customer's debt,
// and the ring never counts more paid than invoiced.
TEST(DashboardFigures, CreditAfterPaymentIsNoNegativeReceivable) {
  testing::TestRepository repo("dashboard-credit-after-payment");
  // 112.10 net is 133.399 gross, rounded to 133.40, which the payment covers exactly. The credit
  // note's 49.90 becomes 59.38 in the same way.
  SalesDoc paid = invoice("p", DocType::invoice, {2026, 3, 2}, Decimal::parse("112.10"));
  paid.buyerName = "Meier";
  paid.payments = {payment({2026, 3, 3}, "133.40")};
  paid.status = DocStatus::paid;
  SalesDoc note = invoice("n", DocType::creditNote, {2026, 3, 4}, Decimal::parse("49.90"));
  note.sourceDocId = "p";
  note.buyerName = "Meier";
  note.status = DocStatus::paid;
  SalesDoc open = invoice("o", DocType::invoice, {2026, 3, 5}, 250);
  open.buyerName = "Schulz";
  for (const SalesDoc& d : {paid, note, open}) repo.put("documents", d.id, d.toJson());
  auto store = repo.open();
  // Makes sure the case really arises: the books themselves report a negative open amount, and the
  // dashboard has to split it off.
  ASSERT_EQ(store->books().openOf(*store->doc("p")), Decimal::parse("-59.38"));
  const DashboardFigures f = dashboardFigures(*store, kNow, true);
  // 250 net plus tax. Adding up the open amounts as they stand would give 238.12 and hide part of
  // Schulz's debt behind Meier's credit.
  EXPECT_EQ(f.openReceivables, Decimal::parse("297.50"));
  EXPECT_EQ(f.creditsOwed, Decimal::parse("59.38"));
  ASSERT_EQ(f.debtors.size(), 1u);
  EXPECT_EQ(f.debtors[0].amount, Decimal::parse("297.50"));
  // 133.40 + 297.50: the credit note does not lower what was invoiced.
  EXPECT_EQ(f.invoicedThisMonth, Decimal::parse("430.90"));
  // Taking the open amount from the gross would give 133.40 + 59.38 = 192.78 here, more than the
  // invoice itself.
  EXPECT_EQ(f.paidOfThisMonth, Decimal::parse("133.40"));
  EXPECT_LE(f.paidOfThisMonth, f.invoicedThisMonth);
  const QVariantMap tiles = dashboardTiles(f, kNow.date(), true);
  const QVariantMap receivables = tiles["receivables"].toMap();
  EXPECT_EQ(receivables["total"].toString(), "297,50 €");
  EXPECT_EQ(receivables["credits"].toString(), "Guthaben von Kunden: 59,38 €");
  EXPECT_EQ(tiles["payments"].toMap()["invoiced"].toString(),
            "Rechnungen März: 133,40 € von 430,90 € bezahlt");
}

// The revenue curve passes through every month's value and stays between
// neighbouring values: no rise above zero between months without revenue,
// no dip below zero before a peak.
TEST(DashboardCurve, NeverOvershootsTheMonths) {
  // Flat stretches, a lone peak, two nearly equal values and a drop at the end are the shapes
  // where a plain smooth curve swings past its points.
  const std::vector<double> months{0, 0, 1200, 0, 0, 300, 310, 900, 0};
  const auto curve = monotoneCurve(months, 12);
  // Twelve steps between neighbouring months and one closing point: 8 × 12 + 1 = 97.
  ASSERT_EQ(curve.size(), (months.size() - 1) * 12 + 1);
  for (const auto& [x, y] : curve) {
    // x counts in months, so cutting off the fraction gives the month on the left. At the last
    // point there is no month on the right, and the index is held at the last one.
    const auto i = static_cast<std::size_t>(x);
    const double a = months[i], b = months[std::min(i + 1, months.size() - 1)];
    EXPECT_GE(y, std::min(a, b)) << x;
    EXPECT_LE(y, std::max(a, b)) << x;
    // Compared without tolerance: at whole months the curve has to return the month's own value,
    // not one recomputed with rounding.
    if (x == static_cast<double>(i)) {
      EXPECT_EQ(y, a) << x;
    }
  }
  for (const auto& [x, y] : curve) {
    if (x <= 1 || (x >= 3 && x <= 4)) {
      EXPECT_EQ(y, 0) << x;  // the months without revenue
    }
  }
  // One month has no neighbour to draw towards and gives a single point; no months give no points.
  EXPECT_EQ(monotoneCurve({500}, 12), (std::vector<std::pair<double, double>>{{0, 500}}));
  EXPECT_TRUE(monotoneCurve({}, 12).empty());
}

TEST(DashboardFigures, EmptyFirm) {
  testing::TestRepository repo("dashboard-empty");
  auto store = repo.open();
  const DashboardFigures f = dashboardFigures(*store, kNow, true);
  EXPECT_TRUE(f.openReceivables.isZero());
  EXPECT_TRUE(f.debtors.empty());
  EXPECT_FALSE(f.bestMonth);
  // Nothing was invoiced, so the share has no divisor; it is expected to be zero rather than an
  // error.
  EXPECT_TRUE(f.paidShare.isZero());
  EXPECT_EQ(percentText(f.paidShare), "0 %");
}

TEST(DashboardTexts, GreetingDateLineAndArrangement) {
  // The times sit on both sides of each change: morning ends at 11:00 and the evening starts at
  // 18:00.
  EXPECT_EQ(greeting(LocalDateTime(Date{2026, 3, 10}, 10, 59)), "Guten Morgen");
  EXPECT_EQ(greeting(LocalDateTime(Date{2026, 3, 10}, 11)), "Guten Tag");
  EXPECT_EQ(greeting(LocalDateTime(Date{2026, 3, 10}, 17, 59)), "Guten Tag");
  EXPECT_EQ(greeting(LocalDateTime(Date{2026, 3, 10}, 18)), "Guten Abend");
  EXPECT_EQ(dateLine("Muster Bau GmbH", Date{2026, 3, 1}), "Muster Bau GmbH · Sonntag, 1. März");
  // Without a company name the separating dot goes too.
  EXPECT_EQ(dateLine("", Date{2026, 3, 10}), "Dienstag, 10. März");
  struct Case {
    double width;
    DashboardArrangement arrangement;
  };
  // The widths are the limits themselves and the values just below: 1050 is still wide, 640 still
  // medium.
  for (Case c : {Case{1280, DashboardArrangement::wide}, Case{1050, DashboardArrangement::wide},
                 Case{1049, DashboardArrangement::medium}, Case{640, DashboardArrangement::medium},
                 Case{639, DashboardArrangement::narrow}})
    EXPECT_EQ(dashboardArrangement(c.width), c.arrangement) << c.width;
}

// ---- To-dos ----

TEST(DashboardTodos, TargetsOfEachKind) {
  const auto doc = std::make_shared<const SalesDoc>();
  ContactRecord contact;
  struct Case {
    Todo todo;
    TodoTarget target;
  };
  using T = TodoTarget;
  // Members left out keep their defaults, so a missing doc or contact is a case of its own. A
  // manual task with a document opens the document; a deadline without one falls back to a page.
  // The two certificate cases differ in nothing but the text, which therefore decides the page:
  // rewording it changes the target. An inspection without a contact has no target.
  const Case cases[] = {
      {{.task = ManualTask{}, .kind = TodoKind::manual, .doc = doc}, {T::doc}},
      {{.task = ManualTask{}, .kind = TodoKind::manual}, {T::task}},
      {{.kind = TodoKind::reminderDue, .doc = doc}, {T::dunning}},
      {{.kind = TodoKind::staff}, {T::nav, 14}},
      {{.contact = contact, .kind = TodoKind::inspectionDue}, {T::inspectionOffer}},
      {{.kind = TodoKind::vobDeadline, .doc = doc}, {T::doc}},
      {{.kind = TodoKind::vobDeadline}, {T::nav, 4}},
      {{.kind = TodoKind::recurringDue}, {T::nav, 12}},
      {{.kind = TodoKind::unmatchedBank}, {T::nav, 7}},
      {{.kind = TodoKind::constructionTax}, {T::nav, 6}},
      {{.kind = TodoKind::exemptionCertificate, .text = "Eigene Freistellungsbescheinigung"},
       {T::nav, 10}},
      {{.kind = TodoKind::exemptionCertificate, .text = "Kaya: Freistellungsbescheinigung"},
       {T::nav, 5}},
      {{.kind = TodoKind::inspectionDue}, {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(openTodoTarget(c.todo), c.target) << name(c.todo.kind) << " " << c.todo.text;
  EXPECT_EQ(todoIcon(TodoKind::constructionTax), "gavel");
}

// A role without the right to read the finances sees neither the bank's nor
// the construction tax's to-dos; the owner sees both.
TEST(DashboardTodos, FinanceToDosFollowTheRight) {
  testing::TestRepository repo("dashboard-finance-todos");
  repo.put("bank", "t1", bankTx({2026, 3, 8}, 50).toJson());
  ContactRecord kaya;
  kaya.id = "k1";
  kaya.name = "Fliesen Kaya";
  repo.put("contacts", kaya.id, kaya.toJson());
  // Two of 3,000 pass the yearly limit of 5,000.
  for (Expense e : {subcontractor(3000, "k1"), subcontractor(3000, "k1")})
    repo.put("expenses", e.id, e.toJson());
  // Gives the kinds in list order, so the checks below fix the order as well as the selection.
  auto kinds = [&](Store& store) {
    std::vector<TodoKind> out;
    for (const Todo& t : dashboardTodos(store, kNow)) out.push_back(t.kind);
    return out;
  };
  EXPECT_EQ(kinds(*repo.open()),
            (std::vector<TodoKind>{TodoKind::unmatchedBank, TodoKind::constructionTax,
                                   TodoKind::constructionTax}));
  repo.signInAs(Role::staff);
  // The same records are still in the repository; the contact and the bills raise no to-do of
  // another kind.
  EXPECT_TRUE(kinds(*repo.open()).empty());
}

// The tile shows four to-dos, the card the rest up to the 19th; completing a
// task takes it off the list, a refused completion shows the refusal.
TEST(DashboardModel, TodoRowsDoneAndRefusal) {
  testing::TestRepository repo("dashboard-model-todos");
  for (int i = 0; i < 30; ++i) {
    ManualTask t;
    t.title = "Aufgabe " + std::to_string(i);
    t.due = LocalDateTime(Date{2026, 3, 1}.addDays(i));
    repo.put("tasks", t.id, t.toJson());
  }
  auto context = repo.context();
  DashboardModel model;
  model.setClock(kNow);
  model.setStoreContext(context.get());
  EXPECT_FALSE(model.ready());  // nothing before the first frame
  model.refresh();
  EXPECT_TRUE(model.ready());
  ASSERT_EQ(model.todoCount(), 30);
  // The comma belongs to the check: without it "Aufgabe 1" would also match "Aufgabe 10" further
  // down.
  EXPECT_TRUE(model.todoRows()[0].toMap()["text"].toString().startsWith("Aufgabe 0,"));
  EXPECT_EQ(model.openTodo(0)["target"].toString(), "task");
  // The argument is a row of the list as last refreshed, so the list has to be refreshed before
  // row 0 means the next task.
  EXPECT_TRUE(model.done(0));
  model.refresh();
  EXPECT_EQ(model.todoCount(), 29);
  EXPECT_TRUE(model.todoRows()[0].toMap()["text"].toString().startsWith("Aufgabe 1,"));

  repo.signInAs(Role::taxAdvisor);
  // The model works on the context's store, so the context is reopened under the new role and the
  // model refreshed before the next attempt.
  repo.reopen(*context);
  model.refresh();
  // Connected after the successful completion, so the single entry expected below belongs to the
  // refusal.
  std::vector<bool> toasts;  // their error style
  QObject::connect(context.get(), &StoreContext::toastRequested,
                   [&](const QString&, bool error, const QString&) { toasts.push_back(error); });
  EXPECT_FALSE(model.done(0));
  EXPECT_EQ(toasts, std::vector<bool>{true});
  model.refresh();
  EXPECT_EQ(model.todoCount(), 29);
}

// The figures wait for the page's first frame and come again after a change.
TEST(DashboardModel, FiguresAfterTheFirstFrameAndEachChange) {
  SmallFirm firm("dashboard-figures-frames");
  auto context = firm.repo.context();
  DashboardModel model;
  model.setClock(kNow);
  model.setStoreContext(context.get());
  // Lets pending events run before start, to show that setting the store does not compute the
  // figures by itself.
  QCoreApplication::processEvents();
  EXPECT_FALSE(model.ready());
  model.start();
  // The work is done from the event loop, after start has returned. The bound makes a model that
  // never gets ready fail at the next line instead of hanging the test.
  for (int i = 0; i < 5 && !model.ready(); ++i) QCoreApplication::processEvents();
  ASSERT_TRUE(model.ready());
  // Fetches the tiles anew at each call; a map kept from before the change would go on showing the
  // old figures.
  auto tile = [&](const char* name) { return model.tiles()[name].toMap(); };
  EXPECT_EQ(tile("receivables")["total"].toString(), "852,00 €");
  EXPECT_EQ(tile("payments")["unassigned"].toString(), "1 Eingang (50,00 €) noch nicht zugeordnet");
  EXPECT_EQ(tile("revenue")["best"].toString(), "Januar 1.000,00 €");
  EXPECT_EQ(tile("smallA")["label"].toString(), "Bankumsätze zuordnen");
  EXPECT_EQ(tile("smallB")["label"].toString(), "Offene Ausgaben");

  Store& store = *context->store();
  SalesDoc more = *store.docs.find("e");
  // 357 is the whole gross of invoice e, so 852 - 357 = 495 stays open. Saving is enough: the test
  // calls neither refresh nor start again.
  more.payments.push_back(payment({2026, 3, 9}, "357"));
  store.saveDoc(more);
  for (int i = 0; i < 5 && tile("receivables")["total"].toString() != "495,00 €"; ++i)
    QCoreApplication::processEvents();
  EXPECT_EQ(tile("receivables")["total"].toString(), "495,00 €");
}

// Writes amounts by their own text rather than through a double, so a difference in the last digit
// still shows when rounds are compared.
std::ostream& operator<<(std::ostream& out, const Decimal& v) { return out << v.toString(); }

// Every figure of one round as text, so that two rounds compare in one line.
std::string roundText(Store& store, const ListFigures& table) {
  std::ostringstream out;
  for (const SalesDoc& d : store.books().documents())
    out << d.id << ' ' << table.netOf(d) << ' ' << table.grossOf(d) << ' ' << table.openOf(d) << ' '
        << table.payableOf(d) << '\n';
  // Uses the table handed in, here and for the to-dos and charts below; otherwise both sides of
  // the comparison would rest on the same fresh figures.
  const DashboardFigures f = dashboardFigures(store, table, kNow, true);
  out << f.openReceivables << ' ' << f.yearRevenue << ' ' << f.paymentsThisMonth << ' '
      << f.invoicedThisMonth << ' ' << f.paidOfThisMonth << ' ' << f.overdueCount << ' '
      << f.overdueSum << ' ' << f.openOfferCount << ' ' << f.openOfferNet << ' ' << f.drafts;
  for (const Debtor& d : f.debtors) out << " | " << d.name << ' ' << d.amount;
  for (const Decimal& m : f.monthRevenue) out << ' ' << m;
  // The letters keep the two lists of positions apart: without them, 1 overdue and 2 as draft
  // would read like 1 and 2 both overdue.
  for (std::size_t i : f.overdueDocs) out << " o" << i;
  for (std::size_t i : f.draftDocs) out << " d" << i;
  out << '\n';
  for (const Todo& t : dashboardTodos(store, table, kNow)) {
    // -1 marks a to-do without an amount, which would otherwise look like one of zero.
    out << t.text << ' ' << t.amount.value_or(Decimal(-1));
    // The payment count and buyer name show whether the to-do carries the present document or one
    // from before the change.
    if (t.doc) out << ' ' << t.doc->id << ' ' << t.doc->payments.size() << ' ' << t.doc->buyerName;
    out << '\n';
  }
  const ChartFigures c = chartFigures(store, table, 2026, kNow);
  for (const auto& [age, amount] : c.ages) out << age << ' ' << amount << ' ';
  for (const auto& [name, amount] : c.topCustomers) out << name << ' ' << amount << ' ';
  for (std::size_t m = 0; m < 12; ++m) out << c.revenue[m] << ' ';
  return out.str();
}

// The table kept between rounds, with only the rewritten documents taken
// anew, gives every figure a table taken from scratch gives: after payments,
// new invoices and credit notes that credit, stop crediting or change.
TEST(DashboardFigures, KeptTableEqualsFreshAfterRandomChanges) {
  SmallFirm firm("dashboard-kept-table");
  for (int i = 0; i < 12; ++i) {
    SalesDoc d = invoice("i" + std::to_string(i), DocType::invoice, Date{2026, 1 + i % 3, 1 + i},
                         100 + 10 * i, Date{2026, 1 + i % 3, 15});
    // Odd documents have the known contact, even ones just a buyer name, so both ways of grouping
    // customers take part.
    d.contactId = i % 2 ? std::optional<std::string>("c1") : std::nullopt;
    d.buyerName = "Kunde " + std::to_string(i % 4);
    firm.repo.put("documents", d.id, d.toJson());
  }
  auto store = firm.repo.open();
  // The fixed seed repeats the same changes from run to run with the same standard library, so the
  // round named in a failure can be reached again.
  std::mt19937 random(31);
  // Gives 0 to n - 1. n must not be 0, because n - 1 would wrap round to the largest value.
  auto pick = [&](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
  };
  auto table = std::make_unique<ListFigures>(store->books());
  // Reads every figure before the first change, so the table carried into round 0 has been in use
  // and anything it keeps could go stale.
  roundText(*store, *table);
  for (int round = 0; round < 40; ++round) {
    // some and the pointers in notes refer into this list, so it has to live until the end of the
    // round.
    const SalesDocs docs = store->books().documents();
    const SalesDoc& some = docs[pick(docs.size())];
    std::vector<const SalesDoc*> notes;
    for (const SalesDoc& d : docs)
      if (d.type == DocType::creditNote) notes.push_back(&d);
    switch (pick(6)) {
      case 0: {  // a payment, on the repository's copy
        SalesDoc d = *store->docs.find(some.id);
        // The days run from 1 to 9 March, before kNow. The document may be of any type, so drafts,
        // offers and credit notes get payments too.
        d.payments.push_back(payment({2026, 3, 1 + static_cast<int>(pick(9))}, "7.5"));
        store->saveDoc(d);
        break;
      }
      case 1: {  // a new invoice, sometimes paid at once
        // Due on 1 March and so overdue at kNow. The smallest price of 50 is 59.50 gross, so the
        // payment of 20 below leaves part of it open.
        SalesDoc d = invoice("n" + std::to_string(round), DocType::invoice, {2026, 2, 20},
                             Decimal(50 + static_cast<int>(pick(400))), Date{2026, 3, 1});
        if (pick(2)) d.payments.push_back(payment({2026, 3, 2}, "20"));
        store->saveDoc(d);
        break;
      }
      case 2: {  // a credit note of some document, by source or by its number
        // If the number is chosen but the document has none, such as the draft, the note credits
        // nothing, which has to work as well.
        SalesDoc note = invoice("k" + std::to_string(round), DocType::creditNote, {2026, 3, 3},
                                Decimal(5 + static_cast<int>(pick(60))));
        if (pick(2))
          note.sourceDocId = some.id;
        else if (some.number)
          note.precedingNumbers = {*some.number};
        store->saveDoc(note);
        break;
      }
      case 3: {  // the contact renamed: the documents it names are summed under the new name
        // No document is rewritten here, so a table that watches documents alone would keep the
        // old name.
        ContactRecord c = *store->contacts.find("c1");
        c.name = "Meier " + std::to_string(round);
        store->saveContact(c);
        break;
      }
      case 4: {  // a document moved to another customer (as a sync would bring it)
        SalesDoc d = some;
        if (pick(2))
          d.contactId = d.contactId ? std::nullopt : std::optional<std::string>("c1");
        else
          d.buyerName = "Kunde " + std::to_string(pick(6));
        store->books().upsertDocument(d);
        break;
      }
      default: {  // a credit note now crediting another document, or cancelled
        // Keeps pick from being called with 0.
        if (notes.empty()) break;
        SalesDoc note = *notes[pick(notes.size())];
        // One time in three the note is cancelled and must stop crediting; otherwise it keeps its
        // status and moves to another document, which may even be the note itself.
        note.status = pick(3) ? note.status : DocStatus::cancelled;
        note.sourceDocId = some.id;
        // Drops the reference by number, so the note does not go on naming its former document
        // beside the new source.
        note.precedingNumbers.clear();
        store->books().upsertDocument(note);  // as the repository does, without the file
        break;
      }
    }
    // The new table is built from the old one's contents before the pointer lets the old one go;
    // the moved-from table is not read again.
    table = std::make_unique<ListFigures>(store->books(), std::move(*table));
    const ListFigures fresh(store->books());
    // Stops at the first difference, since the kept table would carry the error into the following
    // rounds.
    ASSERT_EQ(roundText(*store, *table), roundText(*store, fresh)) << "round " << round;
    // A table read by position alone, as the dashboard's loops read it.
    const ListFigures byPosition(store->books());
    // Read again after the change: positions in docs belong to the list as it was before.
    const SalesDocs now = store->books().documents();
    for (std::size_t i = 0; i < now.size(); ++i) {
      const SalesDoc& d = now[i];
      ASSERT_EQ(byPosition.netAt(i), fresh.netOf(d)) << d.id;
      ASSERT_EQ(byPosition.grossAt(i), fresh.grossOf(d)) << d.id;
      ASSERT_EQ(byPosition.openAt(i), fresh.openOf(d)) << d.id;
      ASSERT_EQ(byPosition.isOverdueAt(i, kNow), fresh.isOverdue(d, kNow)) << d.id;
    }
  }
}

// ---- Charts ----

// A list long enough to be summed in several blocks on several threads adds
// up as one: customers and reminder groups that span the blocks are joined,
// in the order the list first names them.
TEST(DashboardFigures, LongListInBlocksAddsUpAsOne) {
  SmallFirm firm("dashboard-long-list");
  auto store = firm.repo.open();
  constexpr int kDocs = 40000, kCustomers = 7;
  std::vector<SalesDoc> docs;
  docs.reserve(kDocs);
  for (int i = 0; i < kDocs; ++i) {
    SalesDoc d = invoice("l" + std::to_string(i), DocType::invoice, {2026, 1 + i % 3, 1}, 100,
                         Date{2026, 3, 1});
    // The customer shifts by one every 3,000 documents, so different stretches of the list meet
    // the customers in a different order. For the first seven documents the shift is 0, so
    // document k names customer k.
    d.buyerName = "Kunde " + std::to_string((i / 3000 + i) % kCustomers);
    docs.push_back(std::move(d));
  }
  // Replaces the small firm's documents but not its bank transactions, which is why one to-do for
  // those remains at the end.
  store->books().setDocuments(docs);
  const ListFigures table(store->books());
  const DashboardFigures f = dashboardFigures(*store, table, kNow, true);
  EXPECT_EQ(f.openReceivables, Decimal(119 * kDocs));
  EXPECT_EQ(f.overdueCount, kDocs);
  EXPECT_EQ(f.overdueSum, Decimal(119 * kDocs));
  EXPECT_EQ(f.yearRevenue, Decimal(100 * kDocs));
  // i % 3 is 1 for 13,333 of the 40,000 documents; January gets the one left over.
  EXPECT_EQ(f.monthRevenue[1], Decimal(100 * 13333));
  // Added up in one plain pass over the list, as the reference for the sums joined from blocks.
  std::map<std::string, Decimal> owed;
  std::map<std::string, int> count;
  for (const SalesDoc& d : docs) {
    owed[d.buyerName] += Decimal(119);
    ++count[d.buyerName];
  }
  ASSERT_EQ(f.debtors.size(), owed.size());
  for (const Debtor& d : f.debtors) EXPECT_EQ(d.amount, owed[d.name]) << d.name;
  // All 40,000 are overdue, but the list stops at ten; with equal due dates they stay in document
  // order.
  EXPECT_EQ(f.overdueDocs, (std::vector<std::size_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));

  const std::vector<Todo> todos = dashboardTodos(*store, table, kNow);
  // The reminder groups, then the firm's unassigned bank transactions.
  ASSERT_EQ(todos.size(), std::size_t{kCustomers + 1});
  EXPECT_EQ(todos.back().kind, TodoKind::unmatchedBank);
  for (int k = 0; k < kCustomers; ++k) {
    // Group k is first named by document k, and lists its documents in order.
    const SalesDoc& first = docs[static_cast<std::size_t>(k)];
    const std::string& name = first.buyerName;
    ASSERT_TRUE(todos[k].doc);
    EXPECT_EQ(todos[k].doc->id, first.id);
    // Rebuilt in list order, so a block joined too early or twice would show in the text.
    std::string numbers;
    for (const SalesDoc& d : docs)
      if (d.buyerName == name) numbers += (numbers.empty() ? "" : ", ") + *d.number;
    EXPECT_EQ(todos[k].text, name + ": Zahlungserinnerung für " + std::to_string(count[name]) +
                                 " Rechnungen fällig (" + numbers + ")");
    EXPECT_EQ(todos[k].amount, owed[name]);
  }

  const ChartFigures c = chartFigures(*store, table, 2026, kNow);
  EXPECT_EQ(c.revenueTotal, Decimal(100 * kDocs));
  // Summed over the four age groups, which shows that no block was lost without depending on where
  // the limits lie.
  EXPECT_EQ(c.ages[3].second + c.ages[2].second + c.ages[1].second + c.ages[0].second,
            Decimal(119 * kDocs));
  ASSERT_EQ(c.topCustomers.size(), 6u);
  // Revenue is net and the debts are gross, hence the 1.19. Six of the seven customers are shown.
  for (const auto& [name, net] : c.topCustomers)
    EXPECT_EQ(net * Decimal::parse("1.19"), owed[name]) << name;
}

// Each pair of contact id and buyer name counts for itself, whatever
// characters the id holds; an unknown contact leaves the buyer's name.
TEST(DashboardFigures, CustomersByIdAndBuyerName) {
  SmallFirm firm("dashboard-customer-keys");
  auto store = firm.repo.open();
  std::vector<SalesDoc> docs;
  // Joined with the character 1f in between, the first two pairs would both read x, y, z and fall
  // together as one customer. The last two share a known contact under different buyer names.
  const std::pair<std::string, std::string> keys[] = {
      {"x\x1fy", "z"}, {"x", "y\x1fz"}, {"c1", "Meier"}, {"c1", "Meier alt"}};
  for (const auto& [contact, buyer] : keys) {
    SalesDoc d = invoice("k" + std::to_string(docs.size()), DocType::invoice, {2026, 3, 1}, 100);
    d.contactId = contact;
    d.buyerName = buyer;
    docs.push_back(std::move(d));
  }
  store->books().setDocuments(docs);
  const DashboardFigures f = dashboardFigures(*store, kNow, true);
  ASSERT_EQ(f.debtors.size(), 3u);
  EXPECT_EQ(f.debtors[0].name, "Meier GmbH");  // both documents of the known contact
  EXPECT_EQ(f.debtors[0].amount, Decimal(238));
  // Both owe 119. The list has z first, so equal amounts are not left in list order here.
  EXPECT_EQ(f.debtors[1].name, "y\x1fz");
  EXPECT_EQ(f.debtors[2].name, "z");
}

TEST(DashboardCharts, KurzLabels) {
  struct Case {
    double value;
    const char* text;
  };
  // Thousands are rounded to whole numbers, also below zero: -2,600 becomes -3 T. Millions keep
  // one decimal, and 999 is still written out.
  for (Case c : {Case{1'240'000, "1,2 Mio"}, Case{25'400, "25 T"}, Case{-2'600, "-3 T"},
                 Case{640, "640"}, Case{0, "0"}, Case{999, "999"}})
    EXPECT_EQ(kurz(c.value), c.text) << c.value;
}

TEST(DashboardCharts, AgesYearsAndRange) {
  testing::TestRepository repo("dashboard-charts");
  const Date today{2026, 3, 10};
  struct Case {
    const char* id;
    std::optional<Date> due;
    Date date;
    Decimal price;
  };
  // Gross 119 each: due today, yesterday, 31 and 61 days ago; aged from its date without a due
  // date.
  for (const Case& c :
       {Case{"today", today, today, 100}, Case{"yesterday", today.addDays(-1), today, 100},
        Case{"d31", today.addDays(-31), today, 100}, Case{"d61", today.addDays(-61), today, 100},
        Case{"nodue", std::nullopt, today.addDays(-40), 100}})
    repo.put("documents", c.id, invoice(c.id, DocType::invoice, c.date, c.price, c.due).toJson());
  Expense old;
  old.date = LocalDateTime(Date{2024, 6, 1});
  old.lines = {ExpenseLine{.net = 40}};
  repo.put("expenses", old.id, old.toJson());
  auto store = repo.open();
  const ChartFigures f = chartFigures(*store, 2026, kNow);
  // An invoice due today is not overdue yet and stays in the first group; one day later it moves
  // to the second.
  EXPECT_EQ(f.ages[0].second, Decimal(119));
  EXPECT_EQ(f.ages[1].second, Decimal(119));
  EXPECT_EQ(f.ages[2].second, Decimal(238));  // 31 days and the one aged 40 days from its date
  EXPECT_EQ(f.ages[3].second, Decimal(119));
  // 2024 comes from the expense alone. 2025 has no records and is left out, yet it can be charted,
  // as the next step shows.
  EXPECT_EQ(f.years, (std::vector<int>{2024, 2026}));

  const ChartFigures empty = chartFigures(*store, 2025, kNow);
  EXPECT_EQ(empty.revenueTotal, Decimal(0));
  EXPECT_TRUE(empty.topCustomers.empty());
  // Without bars the top is taken as 1 plus 15 % headroom, so the axis keeps a height. The same 15
  // % takes -100 down to -115 below.
  EXPECT_EQ(monthBarsRange(empty.revenue, empty.expenses).first, 1.15);
  std::array<Decimal, 12> negative{};
  negative[2] = -100;
  EXPECT_DOUBLE_EQ(monthBarsRange(negative, {}).second, -115);
}

// A final invoice counts only what its partial invoice did not; a credit
// note lowers its customer; six customers at most.
TEST(DashboardCharts, RevenueByPeriodShareAndTopCustomers) {
  testing::TestRepository repo("dashboard-charts-revenue");
  SalesDoc partial = invoice("p", DocType::partialInvoice, {2026, 2, 1}, 1000);
  partial.buyerName = "Bauherr";
  SalesDoc final = invoice("f", DocType::finalInvoice, {2026, 3, 1}, 3000);
  final.buyerName = "Bauherr";
  // 3,000 net is 3,570 gross. Less the 1,190 already billed, 2,380 or two thirds is left, so 2,000
  // net counts for March.
  final.prepaidGross = Decimal(1190);
  SalesDoc note = invoice("n", DocType::creditNote, {2026, 3, 5}, 100);
  note.buyerName = "Bauherr";
  for (const SalesDoc& d : {partial, final, note}) repo.put("documents", d.id, d.toJson());
  for (int i = 0; i < 7; ++i) {
    SalesDoc d = invoice("k" + std::to_string(i), DocType::invoice, {2026, 1, 10}, 10 + i);
    d.buyerName = "Kunde " + std::to_string(i);
    repo.put("documents", d.id, d.toJson());
  }
  auto store = repo.open();
  const ChartFigures f = chartFigures(*store, 2026, kNow);
  EXPECT_EQ(f.revenue[1], Decimal(1000));
  // Rounded before comparing, since two thirds has no finite decimal form.
  EXPECT_EQ(f.revenue[2].roundHalfUp(2), Decimal(1900));  // 3000 × 2/3, less the credit note
  ASSERT_EQ(f.topCustomers.size(), 6u);
  EXPECT_EQ(f.topCustomers[0].first, "Bauherr");
  // 1,000 from the partial invoice, 2,000 from the final one, less the credit note's 100.
  EXPECT_EQ(f.topCustomers[0].second.roundHalfUp(2), Decimal(2900));
  EXPECT_EQ(f.topCustomers[5].first, "Kunde 2");  // Kunde 1 and 0 are seventh and eighth
  // The tile's figures count the final invoice the same way.
  EXPECT_EQ(dashboardFigures(*store, kNow, true).monthRevenue[2].roundHalfUp(2), Decimal(1900));
}

TEST(DashboardCharts, YearStepping) {
  testing::TestRepository repo("dashboard-charts-years");
  Expense old;
  old.date = LocalDateTime(Date{2024, 6, 1});
  old.lines = {ExpenseLine{.net = 40}};
  repo.put("expenses", old.id, old.toJson());
  auto context = repo.context();
  DashboardChartsModel model;
  // On 1 January the year has no records of its own, but the current year is still shown and is
  // the last one that can be reached.
  model.setClock(LocalDateTime(Date{2026, 1, 1}, 8));
  model.setStoreContext(context.get());
  model.refresh();
  EXPECT_EQ(model.year(), 2026);
  EXPECT_FALSE(model.canNext());
  EXPECT_TRUE(model.canPrevious());
  model.previousYear();
  model.previousYear();
  // 2024 is the year of the oldest record, so stepping back ends here.
  EXPECT_EQ(model.year(), 2024);
  EXPECT_FALSE(model.canPrevious());
  EXPECT_EQ(model.legend()[1].toMap()["value"].toString(), "40,00 €");
  EXPECT_EQ(model.noCustomers(), "Noch keine Rechnungen in 2024.");
  EXPECT_EQ(model.axisLabels().size(), 4);  // 0 up to the line below the top
}

}  // namespace
}  // namespace korvane::ui
