// The staff page's model: what each role sees, the month switcher, the
// former staff, and a new employee that is never saved.
#include <gtest/gtest.h>

#include "ui/tests/staff/staff_fixture.h"

namespace korvane {
namespace {

using testing::shift;

class StaffPage : public testing::StaffScreens {
 protected:
  std::unique_ptr<ui::StaffPageModel> page() {
    auto m = std::make_unique<ui::StaffPageModel>();
    m->setStoreContext(context.get());
    return m;
  }
};

TEST_F(StaffPage, RightsDecideWhatIsShown) {
  jana();
  struct Case {
    Role role;
    bool read, write;
  };
  for (const Case& c : {Case{Role::owner, true, true}, Case{Role::taxAdvisor, true, false},
                        Case{Role::staff, false, false}}) {
    SCOPED_TRACE(std::string(name(c.role)));
    signInAs(c.role);
    auto m = page();
    EXPECT_EQ(m->canRead(), c.read);
    EXPECT_EQ(m->canWrite(), c.write);
    // Without the read right nothing is computed.
    EXPECT_EQ(m->cards().size(), c.read ? 1 : 0);
    EXPECT_EQ(m->team()->rowCount(), c.read ? 2 : 0);
  }
}

TEST_F(StaffPage, MonthsAndFormerStaff) {
  Employee e = jana();
  e.times.push_back(shift({2026, 5, 4}));
  store().saveEmployee(e);
  Employee left;
  left.name = "Alt Bauer";
  left.exitDate = Date{2025, 12, 31};
  store().saveEmployee(left);
  auto m = page();
  EXPECT_EQ(m->monthTitleText(), "Juni 2026");  // the clock's month
  EXPECT_EQ(m->cards().size(), 1);
  m->previousMonth();
  EXPECT_EQ(m->monthTitleText(), "Mai 2026");
  EXPECT_EQ(m->dayCount(), 31);
  EXPECT_EQ(m->team()->columnCount(), 32);
  EXPECT_EQ(m->team()->data(m->team()->index(1, 4), ui::TeamMonthModel::TextRole), "8,0");
  EXPECT_EQ(m->cards()[0].toMap()["subtitle"].toString().toStdString(),
            "Vollzeit · Soll 144,00 h, geleistet 8,00 h, Saldo -136,00 h · Urlaub 2026: Rest 30,0 "
            "von 30,0 Tagen");
  m->setShowFormer(true);
  EXPECT_EQ(m->cards().size(), 2);
  EXPECT_EQ(m->team()->rowCount(), 3);
  for (int i = 0; i < 5; ++i) m->previousMonth();
  EXPECT_EQ(m->monthTitleText(), "Dezember 2025");

  // A change in the repository reaches the page without a step.
  store().deleteEmployee(*store().employee(e.id));
  EXPECT_EQ(m->cards().size(), 1);
  m->setShowFormer(false);
  EXPECT_TRUE(m->cards().isEmpty());
  EXPECT_EQ(m->team()->rowCount(), 1);  // the header alone
}

TEST_F(StaffPage, NewEmployeeCancelledLeavesNothing) {
  auto m = page();
  ui::EmployeeMasterModel editor;
  editor.setStoreContext(context.get());
  editor.start("", m->today());
  EXPECT_EQ(editor.working().entryDate, (Date{2026, 6, 10}));
  editor.set("name", "Jana Köhler");
  // "Abbrechen" drops the copy: nothing was handed to the repository.
  EXPECT_TRUE(store().employees.empty());
  EXPECT_FALSE(stored(editor.working().id));
  EXPECT_TRUE(m->cards().isEmpty());
}

}  // namespace
}  // namespace korvane
