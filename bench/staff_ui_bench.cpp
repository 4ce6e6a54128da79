// The staff screens on a firm of 50 employees with ten years of daily
// working times each, their absences and payslips. Goals: the staff page
// under 200 ms, a month step under 100 ms, a screen of the monthly plan's
// cells under 2 ms; each tab of the employee page under 100 ms and saving
// one employee under 5 ms; the review of an imported sheet of 2,000 rows
// under 300 ms; the payroll dialog under 200 ms.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QUrl>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "bench/firm_records.h"
#include "bench/gui_app.h"
#include "core/src/base/de_format.h"
#include "core/src/staff/holidays.h"
#include "data/src/store.h"
#include "mervask/src/io/database_factory_io.h"
#include "ui/shell/store_context.h"
#include "ui/staff/staff_ui.h"

namespace {

namespace fs = std::filesystem;
namespace mv = korvane::mervask;
using namespace korvane;

// Drives the models behind the staff screens against a database file. The file is written once, on
// the first call to firmFile, and openFirm loads a new store from it for each benchmark run, so
// changes held only in memory do not pass from one run to the next, while saved ones stay in the
// file. Models are given a plain pointer to the context, so each benchmark creates the context
// first and it is destroyed last. The month and the clock are fixed, which keeps the workload
// independent of the day it is run.
constexpr int kEmployees = 50;
constexpr int kFirstYear = 2017;
constexpr int kLastYear = 2026;
const Date kMonth{2026, 5, 1};
// May is the last full month before this moment. The generated times run on to the end of 2026, so
// part of them lies after it.
const LocalDateTime kNow{Date{2026, 6, 10}, 10, 0};

bench::ScratchFolder& scratch() {
  // One folder for the whole process, shared by the database and the import sheet.
  static bench::ScratchFolder folder("korvane_staff_ui_bench");
  return folder;
}

Employee employee(int n) {
  Employee e;
  e.id = "employee-" + std::to_string(n);
  e.name = "Mitarbeiter " + std::to_string(n);
  e.personnelNumber = std::to_string(100 + n);
  e.entryDate = Date{kFirstYear, 1, 1};
  e.hourlyWage = 19;
  // Both years are included: ten years give each employee 20 absences and 120 payslips.
  for (int y = kFirstYear; y <= kLastYear; ++y) {
    Absence summer;
    summer.kind = AbsenceKind::vacation;
    summer.from = Date{y, 7, 6 + n % 5};
    summer.to = summer.from.addDays(13);
    Absence sick;
    sick.kind = AbsenceKind::sick;
    sick.from = Date{y, 2, 2 + n % 20};
    sick.to = sick.from.addDays(2);
    e.absences.push_back(summer);
    e.absences.push_back(sick);
    for (int m = 1; m <= 12; ++m)
      e.payslips.push_back(Payslip{.year = y, .month = m, .gross = 3300, .employerCosts = 690});
  }
  for (Date d{kFirstYear, 1, 1}; d.year <= kLastYear; d = d.addDays(1)) {
    // The state must match the one firmFile stores in the company settings, or the times and the
    // firm follow different holidays. Absences are not left out, so vacation and sick days carry
    // working times too.
    if (d.weekday() > 5 || Holidays::isHoliday(d, "Bayern")) continue;
    WorkTime w;
    // One entry per day makes employee id plus date unique, as in employee-3-2026-05-04.
    w.id = e.id + "-" + d.toIso();
    w.date = d;
    w.start = 420 + (d.day % 3) * 15;
    // 540 minutes less the 60 of the break leave 480, eight hours, whatever the start.
    w.end = *w.start + 540;
    w.breakMinutes = 60;
    w.projectId = "project-" + std::to_string(d.day % 7);
    w.activity = "Rohbau";
    e.times.push_back(w);
  }
  return e;
}

const std::string& firmFile() {
  static const std::string path = [] {
    const std::string p = (scratch().path / "firm.db").string();
    // Clears a file left by an earlier run; a missing one is no error for remove.
    fs::remove(p);
    mv::DatabaseFactoryIo factory;
    auto db = factory.openDatabase(p);
    // All records go into one transaction instead of one for each put.
    db->transaction([&](mv::MervaskTransaction& t) {
      CompanySettings firm;
      firm.name = "Muster Bau GmbH";
      firm.state = "Bayern";
      textStore("settings").record("company").put(t, firm.toJson());
      for (int i = 0; i < 7; ++i) {
        Project project;
        project.id = "project-" + std::to_string(i);
        project.name = "Baustelle " + std::to_string(i);
        // The import sheet names its projects by these numbers, so both formats must change
        // together.
        project.number = "P-2026-0" + std::to_string(i);
        textStore("projects").record(project.id).put(t, project.toJson());
      }
      for (int n = 0; n < kEmployees; ++n) {
        const Employee e = employee(n);
        textStore("employees").record(e.id).put(t, e.toJson());
      }
    });
    // Closed before the path is handed out, because openFirm opens the same file again.
    db->close();
    return p;
  }();
  return path;
}

std::unique_ptr<ui::StoreContext> openFirm() {
  // The application object has to exist before the Qt models that the callers create.
  bench::guiApp();
  auto context = std::make_unique<ui::StoreContext>();
  context->setStore(Store::_load(mv::databaseFactoryIo().openDatabase(firmFile())));
  context->setNow(kNow);
  return context;
}

void BM_StaffPage(benchmark::State& state) {
  auto context = openFirm();
  for (auto _ : state) {
    // Created inside the loop, so building and destroying the page are timed along with its
    // figures.
    ui::StaffPageModel page;
    page.setStoreContext(context.get());
    page.setMonth(kMonth);
    benchmark::DoNotOptimize(page.cards().size());
  }
  state.counters["times"] = static_cast<double>(context->store()->employees[0].times.size());
}
BENCHMARK(BM_StaffPage)->Unit(benchmark::kMillisecond);

void BM_StaffMonthStep(benchmark::State& state) {
  auto context = openFirm();
  ui::StaffPageModel page;
  page.setStoreContext(context.get());
  page.setMonth(kMonth);
  bool back = true;
  for (auto _ : state) {
    // Goes from May to April and back, so any number of iterations stays within the recorded
    // years.
    back ? page.previousMonth() : page.nextMonth();
    back = !back;
    benchmark::DoNotOptimize(page.team()->rowCount());
  }
}
BENCHMARK(BM_StaffMonthStep)->Unit(benchmark::kMillisecond);

// What a screen of the plan asks of the model: 20 rows of 32 cells, each
// with its six roles.
void BM_TeamMonthScreen(benchmark::State& state) {
  auto context = openFirm();
  ui::StaffPageModel page;
  page.setStoreContext(context.get());
  page.setMonth(kMonth);
  ui::TeamMonthModel* team = page.team();
  // Fetched before the loop to keep the role list out of the timing. One iteration then makes 20 *
  // 32 * 6 = 3,840 data calls.
  const auto roles = team->roleNames().keys();
  for (auto _ : state) {
    for (int r = 0; r < 20; ++r)
      for (int c = 0; c < team->columnCount(); ++c)
        for (int role : roles) benchmark::DoNotOptimize(team->data(team->index(r, c), role));
  }
}
BENCHMARK(BM_TeamMonthScreen)->Unit(benchmark::kMicrosecond);

// One tab of the employee page recomputed for the month: 0 times,
// 1 absences, 2 checks, 3 pay, 4 master data.
void BM_EmployeeTab(benchmark::State& state) {
  auto context = openFirm();
  Store& store = *context->store();
  ui::EmployeePageModel page;
  page.setStoreContext(context.get());
  page.setEmployeeId("employee-7");
  page.setMonth(kMonth);
  // The pointer is not checked: employee-7 exists because the ids run from 0 to 49, and the id
  // must be set before this line.
  const Employee& e = *page.employee();
  for (auto _ : state) {
    // The argument comes from DenseRange(0, 4), both ends included, so default is tab 4, the one
    // refresh that takes no month.
    switch (state.range(0)) {
      case 0:
        page.times()->refresh(store, e, kMonth);
        break;
      case 1:
        page.absences()->refresh(store, e, kMonth);
        break;
      case 2:
        page.checks()->refresh(store, e, kMonth, kNow);
        break;
      case 3:
        page.pay()->refresh(store, e, kMonth);
        break;
      default:
        page.master()->refresh(e);
    }
  }
}
BENCHMARK(BM_EmployeeTab)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

// "Speichern" of a working time: the copy checked, written and swapped in.
void BM_SaveEmployee(benchmark::State& state) {
  auto context = openFirm();
  ui::WorkTimeEditorModel editor;
  editor.setStoreContext(context.get());
  const Employee* e = context->store()->employee("employee-3");
  // The id is copied out before the loop, and e is not used after this, since a save swaps in
  // another copy of the employee.
  const QString timeId = QString::fromStdString(e->times.back().id);
  int minute = 0;
  for (auto _ : state) {
    editor.start("employee-3", timeId);
    // Alternates between 07:15 (minute 0) and 07:00 (minute 1), so that successive saves each
    // carry a change.
    editor.setStartText(minute++ % 2 ? "07:00" : "07:15");
    if (!editor.save()) state.SkipWithError("not saved");
  }
}
BENCHMARK(BM_SaveEmployee)->Unit(benchmark::kMillisecond);

// A sheet of 2,000 rows of ten employees read on the worker and reviewed.
void BM_ImportReview(benchmark::State& state) {
  auto context = openFirm();
  const fs::path file = scratch().path / "stunden.csv";
  {
    // The inner block ends the stream's life, which flushes and closes the file before the import
    // reads it.
    std::ofstream out(file);
    out << "Datum;Beginn;Ende;Pause;Mitarbeiter;Projekt;Tätigkeit\n";
    for (int i = 0; i < 2000; ++i) {
      // Runs from 1 January to 30 May. As 150 is a multiple of 10, a date always meets the same
      // employee: rows 0 and 150 are both 1 January for Mitarbeiter 10 with equal hours, but on
      // projects 0 and 3.
      const Date d = Date{2026, 1, 1}.addDays(i % 150);
      out << dateDe(d) << ";07:30;16:00;30;Mitarbeiter " << (10 + i % 10) << ";P-2026-0" << i % 7
          << ";Rohbau\n";
    }
  }
  ui::TimeImportModel import;
  import.setStoreContext(context.get());
  const QUrl url = QUrl::fromLocalFile(QString::fromStdString(file.string()));
  // The sheet is read on a worker, so each round runs the event loop until busy() turns false, and
  // cancel ends the round before the next start.
  for (auto _ : state) {
    import.start(url);
    while (import.busy()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    benchmark::DoNotOptimize(import.rows().size());
    import.cancel();
  }
}
// Wall time is measured because the main thread's CPU time would leave out the worker's share.
BENCHMARK(BM_ImportReview)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PayrollDialog(benchmark::State& state) {
  auto context = openFirm();
  // One model serves all iterations, so only start is timed; a false result marks the benchmark as
  // failed.
  ui::PayrollReportModel report;
  report.setStoreContext(context.get());
  for (auto _ : state)
    if (!report.start(QDate(kMonth.year, kMonth.month, 1))) state.SkipWithError("nobody");
}
BENCHMARK(BM_PayrollDialog)->Unit(benchmark::kMillisecond);

}  // namespace
