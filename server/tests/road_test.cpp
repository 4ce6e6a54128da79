// The desktop's sync main roads against korvane-sync over HTTPS, on SQLite
// and on PostgreSQL.

#include <gtest/gtest.h>

#include <set>

#include "server/tests/support/live_server.h"

namespace korvane {
namespace {

using testing::LiveServer;

class ServerRoad : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override { KORVANE_REQUIRE_ENGINE(GetParam()); }
};

TEST_P(ServerRoad, TwoDevicesConvergeAfterEditsAndDeletions) {
  LiveServer firm(GetParam());
  testing::twoDevicesConvergeAfterEditsAndDeletions(firm);
  // The server's database as the two devices left it.
  firm.db->backup(
      testing::serverOut(GetParam() == "sqlite" ? "two-devices.sqlite" : "two-devices.pgdump")
          .string());
}

TEST_P(ServerRoad, ConflictIsNotedAndBothKeepTheLaterChange) {
  LiveServer firm(GetParam());
  testing::conflictIsNotedAndBothKeepTheLaterChange(firm);
}

TEST_P(ServerRoad, UnsentChangesSurviveANewLog) {
  LiveServer firm(GetParam());
  testing::unsentChangesSurviveANewLog(firm);
}

TEST_P(ServerRoad, ServerNumbersAndCancelsPlainAndSealed) {
  int n = 0;
  testing::serverNumbersAndCancelsPlainAndSealed(
      [&] { return std::make_unique<LiveServer>(GetParam(), "-" + std::to_string(++n)); });
}

// Whatever a member of staff may do on a device goes through to the server:
// the server's rules follow the device's permissions.
TEST_P(ServerRoad, StaffsOwnWorkIsNeverRefused) {
  LiveServer firm(GetParam());
  testing::Device a("a", firm.exchange(), firm.address()), b("b", firm.exchange(), firm.address());
  a.connect("chefin@example.de");
  a.store->company() = testing::readyFirm();
  a.store->saveCompany();
  SalesDoc invoice = testing::draftInvoice("Kunde Bau");
  a.store->saveDoc(invoice);
  testing::runTask(a.store->finalizeDocAsync(invoice));
  ASSERT_TRUE(invoice.number);
  b.connect("kim@example.de");
  Store& s = *b.store;
  ASSERT_NE(s.doc(invoice.id), nullptr);

  b.addContact("Neukunde");
  Article article;
  article.name = "Fliesenkleber";
  article.price = Decimal(12);
  s.saveArticle(article);
  Project p;
  p.name = "Kita Nord";
  p.positions.push_back(
      {.oz = "01.0010", .shortText = "Mauerwerk", .unit = "m²", .quantity = 100, .unitPrice = 10});
  Project& project = s.saveProject(p, "angelegt");
  const std::string projectId = project.id;
  MeasurementSheet& sheet = s.createSheet(*s.project(projectId), {.title = "Keller"});
  s.addSheetPhoto(*s.project(projectId), sheet, "wand.jpg", "JPEGBYTES");
  s.saveProjectFile(projectId, "<GAEB/>");
  SalesDoc draft = testing::draftInvoice("Entwurf GmbH");
  s.saveDoc(draft);
  s.addAttachment("doc", draft.id, "plan.pdf", "%PDF-1.4");
  SalesDoc gone = testing::draftInvoice("Verworfen GmbH");
  s.saveDoc(gone);
  s.deleteDraft(*s.doc(gone.id));
  ManualTask task;
  task.title = "Aufmaß nachreichen";
  s.saveTask(task);
  RecurringPlan plan;
  plan.name = "Wartung";
  plan.template_ = testing::draftInvoice("Wartung GmbH");
  plan.nextDate = LocalDateTime::now().addDays(30);
  s.savePlan(plan);
  SalesDoc& held = *s.doc(invoice.id);
  s.addPayment(held, Payment{.date = LocalDateTime::now(), .amount = Decimal(20)});
  s.addReminder(*s.doc(invoice.id), ReminderEntry{.level = 1, .date = LocalDateTime::now()});
  s.saveSentMail(*s.doc(invoice.id), "%PDF-1.4", "Rechnung", "kunde@example.de");

  std::set<std::string> stores;
  for (const auto& snap : textStore("outbox").find(mervask::DatabaseClient(*b.db))) {
    const std::string key = snap.key().text();
    stores.insert(key.substr(0, key.find('/')) +
                  (key.starts_with("files/") ? "/" + key.substr(6, key.find('-') - 5) : ""));
  }
  const std::set<std::string> want{"articles",   "contacts",    "documents",
                                   "files/att-", "files/gaeb-", "files/mail-",
                                   "projects",   "recurring",   "tasks"};
  EXPECT_EQ(stores, want);
  const std::vector<std::string> notes = b.sync();
  for (const std::string& n : notes) EXPECT_FALSE(n.starts_with("Abgelehnt")) << n;
  EXPECT_EQ(s.pendingChanges(), 0);
  a.sync();
  EXPECT_EQ(a.store->doc(invoice.id)->payments.size(), 1u);
  EXPECT_NE(a.store->doc(draft.id), nullptr);
  EXPECT_NE(a.contactNamed("Neukunde"), nullptr);

  // A record of a store staff may not write is refused once, not kept
  // waiting for a newer server.
  textStore("outbox")
      .record("employees/m1")
      .put(mervask::DatabaseClient(*b.db),
           Json{{"entity", "employees"}, {"id", "m1"}, {"data", {{"name", "X"}}}});
  EXPECT_TRUE(testing::has(b.sync(),
                           "Abgelehnt: employees/m1: keine Berechtigung: Mitarbeiter, "
                           "Zeiten und Löhne bearbeiten (Rolle Mitarbeiter)"));
  EXPECT_EQ(s.pendingChanges(), 0);
}

INSTANTIATE_TEST_SUITE_P(Engines, ServerRoad, KORVANE_ENGINES,
                         testing::engineName);

}  // namespace
}  // namespace korvane
