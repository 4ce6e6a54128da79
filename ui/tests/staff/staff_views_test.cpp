// The staff page, the employee page with every tab and each dialog load
// offscreen over a real repository without a QML warning, and are grabbed.
#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>
#include <optional>

#include "ui/tests/find_item.h"
#include "ui/tests/qml_warnings.h"
#include "ui/tests/staff/staff_fixture.h"
#include "ui/tests/view_window.h"

namespace korvane {
namespace {

using testing::away;
using testing::settle;
using testing::shift;

// Every test here also checks for QML warnings: they are collected from before the window exists
// until after it is gone, and TearDown fails the test if there was one. Loading a screen or
// opening a dialog is therefore a check in itself, even where only a picture is taken.
class StaffViews : public testing::StaffScreens {
 protected:
  void SetUp() override {
    // The collector has to exist before the base set-up and the window, or warnings from their
    // creation would be missed.
    warnings_.emplace();
    StaffScreens::SetUp();
    views_.emplace();
  }
  void TearDown() override {
    views_.reset();
    // Objects released with deleteLater are destroyed only when this event is delivered. Sending
    // it now lets warnings from their destruction still reach the collector, which is read on the
    // next line.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const QStringList seen = testing::QmlWarnings::list();
    warnings_.reset();
    EXPECT_TRUE(seen.isEmpty()) << seen.join("\n").toStdString();
  }
  QObject* load(const QString& body, int width = 1100, int height = 720) {
    return views_->load(body, context.get(), width, height);
  }
  void grab(const std::string& picture) {
    views_->grab(testing::testOutDir("screens/staff") / picture);
  }
  // Calls a QML function that opens a dialog. The number of arguments must match the function, so
  // trailing invalid variants are left out and only the first is always passed. An empty QString
  // is a valid variant and does get passed, which the callers use to mean "no id".
  void openDialog(QObject* dialog, const char* method, QVariant a = {}, QVariant b = {},
                  QVariant c = {}) {
    // In a helper this assertion only leaves the helper; the calling test goes on, with the
    // failure recorded.
    ASSERT_NE(dialog, nullptr);
    if (c.isValid())
      QMetaObject::invokeMethod(dialog, method, Q_ARG(QVariant, a), Q_ARG(QVariant, b),
                                Q_ARG(QVariant, c));
    else if (b.isValid())
      QMetaObject::invokeMethod(dialog, method, Q_ARG(QVariant, a), Q_ARG(QVariant, b));
    else
      QMetaObject::invokeMethod(dialog, method, Q_ARG(QVariant, a));
    settle();
    EXPECT_TRUE(dialog->property("opened").toBool()) << method;
  }
  void closeDialog(QObject* dialog) {
    QMetaObject::invokeMethod(dialog, "close");
    // A closing dialog can stay visible while its exit transition runs, so events are processed
    // until it is hidden, for at most 50 rounds. Otherwise it could still show in the next
    // picture.
    for (int i = 0; i < 50 && dialog->property("visible").toBool(); ++i) settle(50);
  }
  // A firm of three in May: times, a vacation, a sick day, payslips.
  std::string firm() {
    Employee e = jana();
    for (int d : {4, 5, 6, 7, 8, 11, 12}) e.times.push_back(shift({2026, 5, d}));
    // The last time so far is 12 May. The project and activity must be set before the next shift
    // is added, since back() would then mean 10 May.
    e.times.back().projectId = project("Neubau Kita", "P-2026-01").id;
    e.times.back().activity = "Rohbau; Schalung";
    // A Sunday, 08:00 to 12:00 without a break. It is added last, so the edit dialog for the last
    // time is meant to open with this one.
    e.times.push_back(shift({2026, 5, 10}, 480, 720, 0));
    e.absences.push_back(away(AbsenceKind::vacation, {2026, 5, 18}, {2026, 5, 22}));
    // The sick day has to stay the second absence: the employee page test opens absences[1] for
    // editing.
    e.absences.push_back(away(AbsenceKind::sick, {2026, 5, 26}, {2026, 5, 26}));
    e.absences.back().note = "AU vorgelegt";
    e.payslips.push_back(Payslip{.year = 2026, .month = 4, .gross = 3100, .net = 2050});
    e.notes = "Führerschein Klasse C";
    // The lines above changed only the local copy; this hands it to the repository.
    store().saveEmployee(e);
    Employee tom;
    tom.name = "Tom Abel";
    tom.type = EmploymentType::minijob;
    tom.position = "Helfer";
    tom.weeklyHours = 10;
    // Monday and Wednesday; the school day on 13 May 2026 falls on a Wednesday.
    tom.workDays = {1, 3};
    tom.absences.push_back(away(AbsenceKind::school, {2026, 5, 13}, {2026, 5, 13}));
    store().saveEmployee(tom);
    return e.id;
  }

  // Optional, so that SetUp and TearDown decide the order: the collector is created first and
  // released last, around the window's whole life.
  std::optional<testing::QmlWarnings> warnings_;
  std::optional<testing::ViewWindow> views_;
};

TEST_F(StaffViews, StaffPageEmptyLockedAndBothTabs) {
  QObject* page = load("StaffPage { id: piece; anchors.fill: parent; storeContext: win.ctx }");
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(testing::findItem(page, "staffEmpty")->property("visible").toBool());
  grab("staff-empty.png");

  // The employees are saved while the page is already open, so it has to pick them up from the
  // repository without being loaded again.
  firm();
  auto* model = page->property("staff").value<ui::StaffPageModel*>();
  ASSERT_NE(model, nullptr);
  // The page starts in June, the month of the fixture's clock, while the firm's times and absences
  // lie in May.
  model->previousMonth();
  settle();
  EXPECT_FALSE(testing::findItem(page, "staffEmpty")->property("visible").toBool());
  grab("staff-overview.png");
  page->property("tabs").value<QObject*>()->setProperty("currentIndex", 1);
  settle();
  // Only the cells on screen exist; the plan's cells of May are there.
  EXPECT_NE(testing::findItem(page, "planCell:1:4"), nullptr);
  grab("staff-plan.png");

  openDialog(page->property("masterDialog").value<QObject*>(), "openNew", QDate(2026, 6, 10));
  grab("employee-new.png");
  closeDialog(page->property("masterDialog").value<QObject*>());

  QObject* payroll = page->property("payrollDialog").value<QObject*>();
  openDialog(payroll, "openFor", QDate(2026, 5, 1));
  grab("payroll-dialog.png");
  closeDialog(payroll);

  // Reading without writing: the report and the month, neither import nor a new employee.
  signInAs(Role::taxAdvisor);
  // The page is loaded anew after the sign-in, so that it is built with the tax advisor's rights:
  // reading, but not writing.
  QObject* reading = load("StaffPage { id: piece; anchors.fill: parent; storeContext: win.ctx }");
  ASSERT_NE(reading, nullptr);
  for (const auto& [name, shown] :
       std::initializer_list<std::pair<const char*, bool>>{{"staffPayroll", true},
                                                           {"staffMonthBar", true},
                                                           {"staffImport", false},
                                                           {"newEmployee", false}})
    EXPECT_EQ(testing::findItem(reading, name)->property("visible").toBool(), shown) << name;
  grab("staff-read-only.png");

  signInAs(Role::staff);
  // Staff may not read here either, so the locked notice takes the place of the content.
  QObject* locked = load("StaffPage { id: piece; anchors.fill: parent; storeContext: win.ctx }");
  ASSERT_NE(locked, nullptr);
  EXPECT_TRUE(testing::findItem(locked, "staffLocked")->property("visible").toBool());
  EXPECT_FALSE(testing::findItem(locked, "newEmployee")->property("visible").toBool());
  grab("staff-locked.png");
}

TEST_F(StaffViews, EmployeePageEveryTabAndDialog) {
  const std::string id = firm();
  QObject* page = load(QString("EmployeePage { id: piece; anchors.fill: parent; "
                               "storeContext: win.ctx; employeeId: \"%1\" }")
                           .arg(QString::fromStdString(id)));
  ASSERT_NE(page, nullptr);
  auto* model = page->property("employee").value<ui::EmployeePageModel*>();
  ASSERT_NE(model, nullptr);
  // Back from the clock's June to May, where the data is.
  model->previousMonth();
  QObject* tabs = page->property("tabs").value<QObject*>();
  // In the order of the tabs, since the loop uses the same index for both; the names serve only as
  // picture names.
  const char* names[] = {"zeiten", "abwesenheiten", "lohn", "pruefung", "stammdaten"};
  for (int i = 0; i < 5; ++i) {
    // Each tab is made current in turn, so that warnings from its content also reach the
    // collector.
    tabs->setProperty("currentIndex", i);
    settle();
    grab(std::string("employee-") + names[i] + ".png");
  }
  const QString eid = QString::fromStdString(id);
  // A reference into the repository, not a copy. It is read between the dialogs below, which are
  // closed without saving anything.
  const Employee& e = *store().employee(id);
  // The empty id opens the dialog for a new time; further down the id of an existing one opens it
  // for editing.
  openDialog(page->property("timeDialog").value<QObject*>(), "openFor", eid, QString());
  grab("work-time-new.png");
  closeDialog(page->property("timeDialog").value<QObject*>());
  openDialog(page->property("timeDialog").value<QObject*>(), "openFor", eid,
             QString::fromStdString(e.times.back().id));
  grab("work-time-edit.png");
  closeDialog(page->property("timeDialog").value<QObject*>());
  openDialog(page->property("absenceDialog").value<QObject*>(), "openFor", eid,
             QString::fromStdString(e.absences[1].id));
  grab("absence-edit.png");
  closeDialog(page->property("absenceDialog").value<QObject*>());
  // The empty id asks for a new payslip, and the date names its month, May; the firm's stored
  // payslip is for April.
  openDialog(page->property("payslipDialog").value<QObject*>(), "openFor", eid, QString(),
             QDate(2026, 5, 1));
  grab("payslip-new.png");
  closeDialog(page->property("payslipDialog").value<QObject*>());
  openDialog(page->property("masterDialog").value<QObject*>(), "openFor", eid);
  grab("employee-master.png");
  closeDialog(page->property("masterDialog").value<QObject*>());

  auto* importer = page->property("importer").value<ui::TimeImportModel*>();
  importer->start(testing::staffFileUrl("stunden-mai.csv"), eid);
  QObject* review = page->property("importDialog").value<QObject*>();
  // The page opens this dialog by itself once the importer has read the file, so the test waits
  // for it instead of calling openDialog.
  ASSERT_TRUE(testing::waitUntil([&] { return review->property("opened").toBool(); }));
  grab("import-review.png");
  closeDialog(review);

  // An id that no employee has must lead to the notice, without a QML warning from bindings that
  // find no record.
  QObject* missing = load(
      "EmployeePage { id: piece; anchors.fill: parent; storeContext: win.ctx; employeeId: \"x\" }");
  ASSERT_NE(missing, nullptr);
  EXPECT_TRUE(testing::findItem(missing, "employeeMissing")->property("visible").toBool());
}

}  // namespace
}  // namespace korvane
