#include <gtest/gtest.h>

#include <fmt/format.h>

#include <set>

#include "data/src/store.h"
#include "data/tests/store_fixture.h"
#include "data/tests/support/memory_sync_server.h"
#include "data/tests/support/sync_device.h"

namespace korvane {
namespace {

class StoreStaff : public testing::StoreFixture {
 protected:
  Employee& saved(const std::string& name) {
    Employee e;
    e.name = name;
    return store_->saveEmployee(e);
  }
  static WorkTime day(int d, int month = 5) {
    WorkTime w;
    w.date = Date{2026, month, d};
    w.start = 420;
    w.end = 960;
    w.breakMinutes = 60;
    return w;
  }
  // What the records written since the last call were: store/key.
  std::set<std::string> written() {
    std::set<std::string> keys;
    mervask::DatabaseClient db(*db_);
    for (const auto& snap : textStore("outbox").find(db)) keys.insert(snap.key().text());
    textStore("outbox").delete_(db);
    return keys;
  }
  // The employees as a new start of the program reads them.
  std::vector<Json> storedEmployees() {
    std::vector<Json> out;
    for (const Employee& e : store_->employees)
      if (auto stored = store_->_storedEmployee(e.id)) out.push_back(stored->toJson());
    return out;
  }
};

TEST_F(StoreStaff, SeveralEmployeesInOneTransaction) {
  const std::string jana = saved("Jana Köhler").id, tom = saved("Tom Abel").id;
  int notices = 0;
  auto listening = store_->listen([&] { ++notices; });
  std::vector<Employee> list{*store_->employee(jana), *store_->employee(tom)};
  list[0].times.push_back(day(4));
  list[1].times.push_back(day(5));
  Employee added;
  added.name = "Anna Zeh";
  list.push_back(added);
  store_->saveEmployees(list, "Arbeitszeiten importiert aus stunden.csv");
  EXPECT_EQ(notices, 1);
  EXPECT_EQ(list[0].times.size(), 1u);
  ASSERT_EQ(store_->employees.size(), 3u);
  EXPECT_EQ(store_->employees[0].name, "Anna Zeh");  // sorted by name
  for (const std::string& id : {jana, tom}) {
    auto audit = store_->auditFor(id);
    ASSERT_EQ(audit.size(), 2u);
    EXPECT_EQ(audit.back().action, "Arbeitszeiten importiert aus stunden.csv");
  }
  EXPECT_EQ(store_->auditFor(added.id).back().action, "angelegt");
  Store& s = reopen();
  EXPECT_EQ(s.employee(jana)->times.size(), 1u);
  EXPECT_EQ(s.employee(tom)->times.size(), 1u);
  EXPECT_TRUE(s.employee(added.id));
}

// A save writes what changed and nothing else: the month of a changed
// working time, the master record for master data, a month left empty is
// deleted; also when the caller edited the cached instance itself.
TEST_F(StoreStaff, ASaveWritesOnlyTheChangedRecords) {
  signInAs(Role::owner);  // every written record goes to the outbox
  Employee jana;
  jana.name = "Jana Köhler";
  for (int month = 1; month <= 12; ++month)
    for (int d : {5, 6, 7}) jana.times.push_back(day(d, month));
  const std::string id = store_->saveEmployee(jana).id;
  std::set<std::string> all{"employees/" + id};
  for (int month = 1; month <= 12; ++month)
    all.insert(fmt::format("employeeTimes/{}/2026-{:02d}", id, month));
  EXPECT_EQ(written(), all);
  const std::string may = "employeeTimes/" + id + "/2026-05";
  struct Case {
    const char* what;
    std::function<void(Employee&)> edit;
    std::set<std::string> records;
  };
  const Case cases[] = {
      {"nothing", [](Employee&) {}, {}},
      {"one time", [](Employee& e) { e.times[13].start = 480; }, {may}},
      {"a new time", [](Employee& e) { e.times.push_back(day(20)); }, {may}},
      {"master data", [](Employee& e) { e.phone = "0171 2345"; }, {"employees/" + id}},
      {"an absence",
       [](Employee& e) {
         e.absences.push_back(Absence{.from = Date{2026, 8, 3}});
       },
       {"employees/" + id}},
      {"a new month",
       [](Employee& e) {
         WorkTime w = day(4);
         w.date = Date{2027, 1, 4};
         e.times.push_back(w);
       },
       {"employeeTimes/" + id + "/2027-01"}},
      {"a month emptied",
       [](Employee& e) {
         std::erase_if(e.times, [](const WorkTime& w) { return w.date.month == 2; });
       },
       {"employeeTimes/" + id + "/2026-02"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Employee next = *store_->employee(id);
    c.edit(next);
    store_->saveEmployee(next, "geändert");
    EXPECT_EQ(written(), c.records);
    EXPECT_EQ(*store_->employee(id), next);
  }
  // An edit of the cached instance, then a copy of it saved: still written.
  Employee& cached = *store_->employee(id);
  cached.times[0].note = "Regen";
  Employee copy = cached;
  store_->saveEmployee(copy);
  EXPECT_EQ(written(), std::set<std::string>{"employeeTimes/" + id + "/2026-01"});
  // A new start reads the months in their order, each month's times as saved.
  Employee saved = *store_->employee(id);
  std::stable_sort(
      saved.times.begin(), saved.times.end(), [](const WorkTime& a, const WorkTime& b) {
        return std::pair(a.date.year, a.date.month) < std::pair(b.date.year, b.date.month);
      });
  EXPECT_EQ(*reopen().employee(id), saved);
}

// A refusal or a failed write stores none of them and leaves the cache as
// stored, also where the caller edited the cached instances themselves.
TEST_F(StoreStaff, RefusedOrFailedSaveStoresNone) {
  const std::string jana = saved("Jana Köhler").id, tom = saved("Tom Abel").id;
  const auto before = storedEmployees();
  struct Case {
    const char* what;
    std::function<void()> arrange;
    std::function<void(Employee&)> edit;
    const char* message;
  };
  const Case cases[] = {
      {"read-only role", [&] { signInAs(Role::taxAdvisor); }, [](Employee&) {},
       "Keine Berechtigung: "},
      {"blank name", [&] { signInAs(Role::owner); }, [](Employee& e) { e.name = "  "; },
       "Name fehlt."},
      {"full disk", [&] { fs_.failWrites = true; }, [](Employee&) {}, "Kein Speicherplatz mehr"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.arrange();
    int notices = 0;
    auto listening = store_->listen([&] { ++notices; });
    Employee& cachedJana = *store_->employee(jana);
    cachedJana.times.push_back(day(6));
    std::vector<Employee> list{cachedJana, *store_->employee(tom)};
    list[1].times.push_back(day(7));
    c.edit(list[1]);
    try {
      store_->saveEmployees(list, "Arbeitszeiten importiert aus x.csv");
      ADD_FAILURE() << "not refused";
    } catch (const std::exception& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
    fs_.failWrites = false;
    EXPECT_EQ(notices, 0);
    EXPECT_EQ(storedEmployees(), before);
    EXPECT_TRUE(store_->employee(jana)->times.empty());
    EXPECT_TRUE(store_->employee(tom)->times.empty());
    EXPECT_EQ(store_->auditFor(tom).size(), 1u);
  }
}

// A database of the older form, each employee one record with all its
// times, is split on opening: master record and month records, nothing
// lost, once; a record that does not read stays as it is.
TEST_F(StoreStaff, OlderRecordsAreSplitIntoMonthsOnOpening) {
  Employee jana;
  jana.name = "Jana Köhler";
  jana.payslips.push_back(Payslip{.year = 2026, .month = 4, .gross = 3100});
  jana.absences.push_back(Absence{.kind = AbsenceKind::sick, .from = Date{2026, 5, 20}});
  for (int month : {3, 4, 5})
    for (int d : {4, 5}) jana.times.push_back(day(d, month));
  jana.times.back().docId = "rechnung-1";
  Employee tom;
  tom.name = "Tom Abel";  // without times
  putRaw("employees", jana.id, jana.toJson());
  putRaw("employees", tom.id, tom.toJson());
  const Json broken{{"id", "kaputt"}, {"name", "Kaputt"}, {"times", Json::array({1})}};
  putRaw("employees", "kaputt", broken);
  signInAs(Role::owner);  // opens the file again, the session known

  EXPECT_EQ(*store_->employee(jana.id), jana);
  EXPECT_EQ(*store_->employee(tom.id), tom);
  EXPECT_FALSE(stored("employees", jana.id)->contains("times"));
  EXPECT_EQ(*stored("employees", jana.id), jana.masterJson());
  for (int month : {3, 4, 5}) {
    auto record = stored(kEmployeeTimes, fmt::format("{}/2026-{:02d}", jana.id, month));
    ASSERT_TRUE(record) << month;
    EXPECT_EQ(TimeMonth::fromJson(*record).times.size(), 2u);
  }
  EXPECT_EQ(stored("employees", "kaputt"), broken);
  EXPECT_EQ(problems_.size(), 1u);
  // The other devices get the new records.
  const std::set<std::string> queued = written();
  for (const std::string& key :
       {"employees/" + jana.id, "employees/" + tom.id, "employeeTimes/" + jana.id + "/2026-03",
        "employeeTimes/" + jana.id + "/2026-05"})
    EXPECT_TRUE(queued.contains(key)) << key;

  reopen();
  for (const std::string& key : written())  // split once: nothing written again
    EXPECT_FALSE(key.starts_with("employee")) << key;
  EXPECT_EQ(*store_->employee(jana.id), jana);
}

// When the split cannot be written, the firm opens on the older records and
// the next save writes the employee whole in the new form.
TEST_F(StoreStaff, ASplitThatFailsLosesNothing) {
  Employee jana;
  jana.name = "Jana Köhler";
  for (int month : {3, 4}) jana.times.push_back(day(4, month));
  putRaw("employees", jana.id, jana.toJson());
  fs_.failWrites = true;
  reopen();
  fs_.failWrites = false;
  ASSERT_EQ(problems_.size(), 1u);
  EXPECT_NE(problems_[0].find("nicht in Monatsdatensätze getrennt"), std::string::npos);
  EXPECT_EQ(*store_->employee(jana.id), jana);
  Employee next = *store_->employee(jana.id);
  next.phone = "0171 2345";
  store_->saveEmployee(next);
  EXPECT_TRUE(stored(kEmployeeTimes, jana.id + "/2026-03"));
  EXPECT_EQ(*reopen().employee(jana.id), next);
}

// Two devices: the times travel as month records, a change of one entry as
// its month; the other device ends with the same employee, also on disk.
TEST(StaffSync, TimesTravelAsMonthRecords) {
  auto server = std::make_shared<testing::MemorySyncServer>();
  testing::addFirmUsers(*server);
  server->setRole("kim@example.de", "owner");
  testing::Device a("a", server), b("b", server);
  a.connect("chefin@example.de");
  Employee jana;
  jana.name = "Jana Köhler";
  for (int month : {4, 5})
    for (int d : {4, 5, 6}) {
      WorkTime w;
      w.date = Date{2026, month, d};
      w.start = 420;
      w.end = 960;
      jana.times.push_back(w);
    }
  const std::string id = a.store->saveEmployee(jana).id;
  EXPECT_EQ(a.store->pendingChanges(), 3);  // the employee and two months
  a.sync();
  b.connect("kim@example.de");
  ASSERT_TRUE(b.store->employee(id));
  EXPECT_EQ(*b.store->employee(id), jana);

  Employee next = *b.store->employee(id);
  next.times[4].end = 990;                                       // May
  next.times.erase(next.times.begin(), next.times.begin() + 3);  // April
  b.store->saveEmployee(next);
  EXPECT_EQ(b.store->pendingChanges(), 2);
  b.sync();
  Employee master = *a.store->employee(id);
  master.phone = "0171 2345";
  a.store->saveEmployee(master);  // before the pull: the times come in beside it
  a.sync();
  b.sync();
  next.phone = "0171 2345";
  EXPECT_EQ(*a.store->employee(id), next);
  EXPECT_EQ(*b.store->employee(id), next);
  a.open();
  b.open();
  EXPECT_EQ(*a.store->employee(id), next);
  EXPECT_EQ(*b.store->employee(id), next);
  EXPECT_FALSE(a.store->_read(kEmployeeTimes, id + "/2026-04"));

  // A further change on the device that took the others' months in.
  next.times[0].note = "Regen";
  a.store->saveEmployee(next);
  EXPECT_EQ(a.store->pendingChanges(), 1);
  a.sync();
  b.sync();
  EXPECT_EQ(*b.store->employee(id), next);
}

// A record of an older program, carrying times, taken from the server:
// its months replace those held, the others stay; stored in the new form.
TEST(StaffSync, AnOlderProgramsRecordChangesTimesAndRemovesNone) {
  auto server = std::make_shared<testing::MemorySyncServer>();
  testing::addFirmUsers(*server);
  testing::Device a("a", server);
  a.connect("chefin@example.de");
  Employee jana;
  jana.name = "Jana Köhler";
  for (int month : {4, 5}) {
    WorkTime w;
    w.date = Date{2026, month, 4};
    w.hours = 8;
    jana.times.push_back(w);
  }
  a.store->saveEmployee(jana);
  a.sync();  // nothing of its own waits that would win
  Employee older = jana;
  older.times.erase(older.times.begin());  // April unknown to it
  older.times[0].hours = 6;
  std::vector<std::string> notes;
  a.store->_apply({SyncChange{.entity = "employees", .id = jana.id, .data = older.toJson()}},
                  notes);
  Employee expected = jana;
  expected.times[1].hours = 6;
  EXPECT_EQ(*a.store->employee(jana.id), expected);
  EXPECT_FALSE(a.store->_read("employees", jana.id)->contains("times"));
  a.open();
  EXPECT_EQ(*a.store->employee(jana.id), expected);
}

}  // namespace
}  // namespace korvane
