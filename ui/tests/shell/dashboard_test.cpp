#include "ui/shell/dashboard.h"

#include <gtest/gtest.h>

#include "ui/tests/support_store.h"

namespace korvane::ui {
namespace {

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

TEST(DashboardTodoBooks, ConstructionTaxAndOwnCertificate) {
  CompanySettings company;
  company.ownExemptionUntil = LocalDateTime(Date{2026, 3, 31});
  Books books(company);
  DashboardTodoBooks todoBooks(books);
  EXPECT_EQ(todoBooks.ownCertificateWarning(Date{2026, 3, 10}),
            "Eigene Freistellungsbescheinigung § 48b EStG läuft am 31.03.2026 ab, beim Finanzamt "
            "neu beantragen.");

  ContactRecord kaya, certified;
  kaya.id = "k1";
  certified.id = "k2";
  certified.exemptionCertificateUntil = LocalDateTime(Date{2027, 1, 1});
  const std::vector<Expense> expenses = {subcontractor(3000, "k1"), subcontractor(3000, "k1"),
                                         subcontractor(9000, "k2"), subcontractor(1000, "k3")};
  EXPECT_EQ(todoBooks.constructionTaxToWithhold(expenses[0], &kaya, expenses), Decimal(450));
  EXPECT_EQ(todoBooks.constructionTaxToWithhold(expenses[2], &certified, expenses), std::nullopt);
  EXPECT_EQ(todoBooks.constructionTaxToWithhold(expenses[3], nullptr, expenses), std::nullopt);

  // Through the firm's list: one entry per expense to withhold from.
  auto list = todos(todoBooks, {}, {}, 0, LocalDateTime(Date{2026, 3, 10}), {kaya, certified},
                    expenses, {}, {});
  std::vector<std::string> texts;
  for (const Todo& t : list) texts.push_back(t.text);
  EXPECT_EQ(texts, (std::vector<std::string>{
                       "Eigene Freistellungsbescheinigung § 48b EStG läuft am 31.03.2026 ab, beim "
                       "Finanzamt neu beantragen.",
                       "Fliesen Kaya R-17: 15 % Bauabzugsteuer einbehalten",
                       "Fliesen Kaya R-17: 15 % Bauabzugsteuer einbehalten"}));
}

// The VOB deadlines of each project come from its own invoices among the firm's list.
TEST(DashboardTodoBooks, VobDeadlinesOfEachProject) {
  Books books;
  DashboardTodoBooks todoBooks(books);
  std::vector<Project> projects(3);
  projects[0].name = "Kita";
  projects[1].name = "Schule";
  projects[2].name = "Ohne VOB";
  projects[2].vob.enabled = false;
  std::vector<SalesDoc> docs;
  for (const Project& p : projects) {
    SalesDoc d;
    d.type = DocType::partialInvoice;
    d.projectId = p.id;
    d.number = "AR-" + p.name;
    d.date = LocalDateTime(Date{2024, 3, 1});
    d.finalizedAt = d.date;
    d.status = DocStatus::open;
    DocLine l;
    l.name = "Abschlag";
    l.price = 1000;
    d.lines = {l};
    docs.push_back(d);
  }
  docs.push_back(SalesDoc{});  // a document without a project
  auto list = todos(todoBooks, docs, {}, 0, LocalDateTime(Date{2024, 3, 31}), {}, {}, projects, {});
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
  EXPECT_EQ(todoBooks.vobDeadlines(projects[0], docs, LocalDateTime(Date{2024, 3, 31})),
            vobDeadlines(books, projects[0], docs, LocalDateTime(Date{2024, 3, 31})));
}

TEST(DashboardTodoBooks, InspectionAndStaffTodosFollowTheRights) {
  testing::TestRepository repo("dashboard-todos");
  ContactRecord c;
  c.name = "Meier GmbH";
  InspectionItem item;
  item.name = "Verteilung";
  item.lastDate = Date{2025, 3, 20};
  c.inspections = {item};
  repo.put("contacts", c.id, c.toJson());
  Employee e;
  e.name = "Jana";
  Absence request;
  request.kind = AbsenceKind::vacation;
  request.from = request.to = Date{2026, 3, 23};
  request.approved = false;
  e.absences = {request};
  repo.put("employees", e.id, e.toJson());

  const LocalDateTime now(Date{2026, 3, 10}, 8);
  auto texts = [&](const Store& store) {
    std::vector<std::string> out;
    for (const Todo& t : inspectionAndStaffTodos(store, now)) out.push_back(t.text);
    return out;
  };
  EXPECT_EQ(texts(*repo.open()),
            (std::vector<std::string>{"Meier GmbH: Prüfung Verteilung fällig am 20.03.2026",
                                      "Jana: Urlaub 23.03.2026 beantragt, nicht genehmigt"}));
  repo.signInAs(Role::staff);
  EXPECT_EQ(texts(*repo.open()),
            (std::vector<std::string>{"Meier GmbH: Prüfung Verteilung fällig am 20.03.2026"}));
}

}  // namespace
}  // namespace korvane::ui
