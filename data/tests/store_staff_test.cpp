#include <gtest/gtest.h>

#include "data/src/store.h"
#include "data/tests/store_fixture.h"

namespace korvane {
namespace {

class StoreStaff : public testing::StoreFixture {
 protected:
  Employee& saved(const std::string& name) {
    Employee e;
    e.name = name;
    return store_->saveEmployee(e);
  }
  static WorkTime day(int d) {
    WorkTime w;
    w.date = Date{2026, 5, d};
    w.start = 420;
    w.end = 960;
    w.breakMinutes = 60;
    return w;
  }
  // The employees as a new start of the program reads them.
  std::vector<Json> storedEmployees() {
    std::vector<Json> out;
    for (const Employee& e : store_->employees)
      if (auto j = stored("employees", e.id)) out.push_back(*j);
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

}  // namespace
}  // namespace korvane
