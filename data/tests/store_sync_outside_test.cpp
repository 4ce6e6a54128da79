// What the plain and the encrypted server receive of a whole firm, checked
// outside: Python's cryptography package opens the envelope of every store
// to the record the device holds, and no record text is readable on the
// encrypted server while all of them stand on the plain one.

#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "core/src/ledger/assets.h"
#include "core/src/model/recurring_expense.h"
#include "core/src/model/article.h"
#include "core/src/model/recurring_plan.h"
#include "core/src/model/staff.h"
#include "core/src/sync/e2e.h"
#include "core/tests/support/run_task.h"
#include "core/tests/support/run_tool.h"
#include "core/tests/support/small_firm.h"
#include "core/tests/support/test_paths.h"
#include "data/tests/support/sync_device.h"

namespace korvane {
namespace {

using testing::Device;
using testing::MemorySyncServer;
using testing::runTask;

// Every store whose records travel to the server.
const std::vector<std::string> kStores = {
    "documents", "contacts",          "articles",  "projects", "expenses", "bank",
    "recurring", "cashbooks",         "tasks",     "bookings", "journal",  "settings",
    "files",     "recurringExpenses", "employees", "assets",   "employeeTimes"};

// Texts of the records, one or more a store.
const std::vector<std::string> kMarkers = {
    "Bauherr Meier",      "Müller & Söhne „Bau“", "Fliesen verlegen",    "Fugenmörtel grau",
    "Baustoff Handel KG", "Pfanderstattung",      "Hausverwaltung",      "Druckerpatronen",
    "Wartung Heizung",    "Miete Lagerhalle",     "Silikonfugen prüfen", "Erika Musterfrau",
    "Rüttelplatte",       "Aufmaß Meier.pdf",     "Werkstr. 3",          "Estrich glätten"};

// A month of a small firm and one record of every other store, written as
// an earlier run of the program stored them.
void putFirm(Device& d) {
  const testing::SmallFirm f = testing::smallFirmMarch("SKR03");
  mervask::DatabaseClient t(*d.db);
  auto put = [&t](const char* store, const std::string& key, const Json& value) {
    textStore(store).record(key).put(t, value);
  };
  f.eachRecord(put);
  ContactRecord quoted;
  quoted.name = "Müller & Söhne „Bau“";
  put("contacts", quoted.id, quoted.toJson());
  Article article{.number = "A-7", .name = "Fugenmörtel grau", .price = Decimal::parse("12.5")};
  put("articles", article.id, article.toJson());
  RecurringPlan plan;
  plan.name = "Wartung Heizung";
  plan.template_ = f.documents.front();
  plan.nextDate = testing::april(1);
  put("recurring", plan.id, plan.toJson());
  RecurringExpense rent;
  rent.name = "Miete Lagerhalle";
  rent.template_ = f.expenses.front();
  rent.nextDate = testing::april(1);
  put("recurringExpenses", rent.id, rent.toJson());
  ManualTask task;
  task.title = "Silikonfugen prüfen";
  put("tasks", task.id, task.toJson());
  Employee employee;
  employee.name = "Erika Musterfrau";
  WorkTime screed;
  screed.date = Date{2026, 3, 3};
  screed.start = 420;
  screed.end = 960;
  screed.activity = "Estrich glätten";
  employee.times.push_back(screed);
  put("employees", employee.id, employee.toJson());
  FixedAsset asset;
  asset.name = "Rüttelplatte";
  asset.acquired = testing::march(3);
  asset.cost = Decimal::parse("1500");
  put("assets", asset.id, asset.toJson());
  d.open();
}

void writeText(const std::filesystem::path& p, const std::string& text) {
  std::ofstream(p) << text;
}

TEST(E2eSync, EveryStoreIsSealedAndOpensOutside) {
  const std::string python = testing::debianPython();
  if (testing::runTool(python + " -c 'import cryptography'").exitCode != 0)
    GTEST_SKIP() << "python3-cryptography fehlt";
  const auto dir = testing::testOutDir("sync");
  for (bool sealed : {false, true}) {
    auto server = std::make_shared<MemorySyncServer>();
    testing::addFirmUsers(*server);
    Device a(sealed ? "e2e" : "plain", server);
    putFirm(a);
    a.connect("chefin@example.de");  // uploads the firm
    if (sealed) {
      server->newLog();
      runTask(a.store->enableE2e());
    }
    a.store->addAttachment("contact", "c-meier", "Aufmaß Meier.pdf", "%PDF-1.4 Aufmaß", "");
    // Locking the month writes the journal and syncs around it.
    runTask(a.store->lockUntilSynced(testing::march(31, 23)));
    ASSERT_FALSE(a.store->syncError) << *a.store->syncError;
    ASSERT_EQ(a.store->pendingChanges(), 0);
    writeText(dir / (sealed ? "server-e2e.json" : "server-plain.json"), server->dump());
    if (!sealed) continue;

    writeText(dir / "firm-key.json",
              Json{{"key", a.secrets.entries.at("korvane.e2e.firmenschluessel")},
                   {"salt", e2e_labels::salt},
                   {"contentInfo", e2e_labels::contentInfo},
                   {"nonceInfo", e2e_labels::nonceInfo},
                   {"separator", e2e_labels::separator},
                   {"mutableSuffix", e2e_labels::mutableSuffix},
                   {"secondFormat", e2e_labels::secondFormat},
                   {"versionSeparator", e2e_labels::versionSeparator}}
                  .dump(2));
    // The last envelope of one record a store, beside the record the device holds.
    std::map<std::string, const Json*> last;
    for (const Json& c : server->log) {
      const std::string entity = c["entity"].get<std::string>();
      const std::string id = c["id"].get<std::string>();
      if (entity == "settings" && id != "company") continue;
      if (isEnvelope(c["data"])) last[entity] = &c;
    }
    for (const std::string& store : kStores) {
      ASSERT_TRUE(last.contains(store)) << store;
      const Json& c = *last[store];
      const std::string id = c["id"].get<std::string>();
      auto plain = a.store->_read(store, id);
      ASSERT_TRUE(plain) << store << "/" << id;
      writeText(
          dir / ("envelope-" + store + ".json"),
          Json{{"entity", store}, {"id", id}, {"envelope", c["data"]}, {"plain", *plain}}.dump(2));
    }
  }
  writeText(dir / "markers.json", Json(kMarkers).dump());

  std::string command = python + " " + std::string(KORVANE_SOURCE_DIR) +
                        "/core/tests/sync/outside_check.py " + dir.string() +
                        " --markers --envelopes";
  for (const std::string& s : kStores) command += " " + s;
  auto result = testing::runTool(command + " 2>&1");
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(result.output, "ok\n");
}

}  // namespace
}  // namespace korvane
