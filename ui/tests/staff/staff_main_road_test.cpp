// The main road of the staff screens, tried as a new user would on a fresh
// data folder: a new employee, a month of working times, a sick day that
// overlaps one of them, the time record exported, a time sheet imported and
// the month's report to the payroll office left as a mail draft.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QElapsedTimer>
#include <QQuickItem>
#include <QUrl>
#include <filesystem>

#include "core/tests/support/run_tool.h"
#include "data/src/db_location.h"
#include "data/src/store.h"
#include "ui/shell/shell.h"
#include "ui/staff/staff_ui.h"
#include "ui/tests/documents/doc_fixture.h"
#include "ui/tests/main_road.h"
#include "ui/tests/staff/staff_fixture.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

// Runs the whole app on one database and walks through its staff screens in a single test.
// Controls are found by object name and worked by clicks, typed text or their own signals; results
// are checked in the store, the page models, the collected notices and the exported files. The
// steps build on each other and cannot be reordered: 18 shifts are entered, one goes because of
// the sick day, two come from a time sheet, and the 19 left make up the payroll report. The clock
// is fixed in June 2026, so one step back reaches May.
constexpr int kStaffDestination = 14;

// Adds helpers for controls such as calendars, drop-downs and tabs, which are worked through their
// signals and properties. A control that was not found ends in a failed check, not in a call on
// null.
class StaffMainRoad : public testing::MainRoad {
 protected:
  // The base sets up first, so that the value given to shots here is the one that stands.
  void SetUp() override {
    MainRoad::SetUp();
    shots = "staff";
    testing::testOutDir("screens/staff");
  }
  fs::path out = testing::testOutDir("ui-staff");

  // A picture once no notice is fading in or out, so it reads as on screen.
  void picture(const std::string& what) {
    // At an opacity of 0.4 the notice is mid-fade and the wait goes on; at 1 or 0, when hidden, or
    // with no notice at all, it ends. The result is not checked, so after a timeout the picture is
    // taken all the same.
    QObject* notice = find("notice");
    waitFor([&] {
      const double o = notice ? notice->property("opacity").toDouble() : 1;
      return !notice || !notice->property("visible").toBool() || o >= 1 || o <= 0;
    });
    shot(what);
  }
  // With a null popup the condition never holds, so the wait runs out and the caller's ASSERT
  // fails.
  bool closed(QObject* popup) {
    return waitFor([&] { return popup && !popup->property("visible").toBool(); });
  }
  // The day chosen in a date field's calendar.
  void pick(QObject* field, const QDate& day) {
    // A failed ASSERT in a helper leaves only the helper; the test itself goes on with its next
    // line.
    ASSERT_NE(field, nullptr);
    // Noon keeps the day the same if the time is converted between zones: 4 May 12:00 in Germany
    // is 10:00 UTC, still 4 May, while midnight would fall on 3 May.
    QMetaObject::invokeMethod(field, "picked", Q_ARG(QDateTime, QDateTime(day, QTime(12, 0))));
    settle(50);
  }
  // An entry chosen in a drop-down.
  void select(QObject* combo, int index) {
    ASSERT_NE(combo, nullptr);
    // Sends the signal a ComboBox emits on a user's choice. This does not set the control's
    // currentIndex, so the dialog has to work from the index passed along.
    QMetaObject::invokeMethod(combo, "activated", Q_ARG(int, index));
    settle(50);
  }
  // A tab chosen as a tap on it does: its button becomes the checked one.
  void tab(QObject* scope, const QString& name) {
    QObject* button = in(scope, name);
    ASSERT_NE(button, nullptr);
    button->setProperty("checked", true);
    settle(200);
  }
  // Takes the bare tab name and adds the prefix, on the page now on top. The other overload wants
  // the full object name and a scope, as the staff page's "tabPlan" needs.
  void tab(const char* name) { tab(top(), QString("tab:") + name); }
  // Null when the page on top has no such model, so this also tells whether an employee page is
  // showing. Steps 1 and 6 wait on it for the page to open and to go.
  ui::EmployeePageModel* employeePage() {
    QQuickItem* page = top();
    return page ? page->property("employee").value<ui::EmployeePageModel*>() : nullptr;
  }
};

TEST_F(StaffMainRoad, NewEmployeeMonthToPayrollReport) {
  setupAppDatabase(std::nullopt, keys);
  {
    // The firm and the project are written by a store of the test's own, which is closed before
    // the app starts and opens the same data. The state matters later, as Bavaria's holidays
    // decide how many days are entered.
    auto store = Store::open(keys);
    store->company() = testing::completeFirm();
    store->company().state = "Bayern";
    store->saveCompany();
    Project p;
    p.name = "Neubau Kita";
    p.number = "P-2026-01";
    store->saveProject(p, "angelegt");
    store->close();
  }
  // Has to exist before anything asks for a mail draft and live to the end of the test, since its
  // destructor puts the old PATH back.
  testing::RecordingMailProgram mailProgram("main-road");
  ASSERT_NE(startApp(), nullptr);
  ui::StoreContext* context = startup()->storeContext();
  // Set before any staff page opens, so that the month bars start at June 2026.
  context->setNow(testing::kStaffNow);
  Store& store = *context->store();
  auto* shell = window->property("shell").value<QObject*>();
  auto* nav = shell->property("model").value<ui::ShellModel*>();
  // Collects each notice in order, so back() is the latest one when a step checks it.
  std::vector<std::string> notices;
  QObject::connect(context, &ui::StoreContext::toastRequested,
                   [&](const QString& text) { notices.push_back(text.toStdString()); });

  // 1. "Mitarbeiter", empty → "Mitarbeiter anlegen" → her page.
  ASSERT_EQ(nav->labelOf(kStaffDestination), "Mitarbeiter");
  nav->navigate(kStaffDestination);
  settle(300);
  QObject* staffPage = shell->property("destinationPage").value<QObject*>();
  ASSERT_NE(staffPage, nullptr);
  EXPECT_TRUE(in(staffPage, "staffEmpty")->property("visible").toBool());
  picture("mitarbeiter-leer");
  click(in(staffPage, "newEmployee"));
  QObject* master = in(staffPage, "staffMasterDialog");
  ASSERT_TRUE(opened(master));
  EXPECT_EQ(master->property("title").toString(), "Mitarbeiter anlegen");
  type(in(master, "masterName"), "Jana Köhler");
  type(in(master, "masterNumber"), "7");
  pick(in(master, "masterEntry"), QDate(2026, 1, 1));
  type(in(master, "masterWage"), "18,50");
  auto* masterModel = master->property("editor").value<ui::EmployeeMasterModel*>();
  // None of these three was typed: they are the dialog's defaults. The work days 1 to 5, Monday to
  // Friday, decide in step 2 which days get a shift.
  EXPECT_EQ(masterModel->working().type, EmploymentType::fullTime);
  EXPECT_EQ(masterModel->working().weeklyHours, Decimal(40));
  EXPECT_EQ(masterModel->working().workDays, (std::vector<std::int64_t>{1, 2, 3, 4, 5}));
  picture("mitarbeiter-anlegen");
  click(in(master, "masterSave"));
  ASSERT_TRUE(closed(master));
  // Saving leads on to the new employee's page by itself; the test only waits for it.
  ASSERT_TRUE(waitFor([&] { return employeePage() != nullptr; }));
  ASSERT_EQ(store.employees.size(), 1u);
  const std::string id = store.employees[0].id;
  EXPECT_EQ(store.employees[0].name, "Jana Köhler");
  EXPECT_EQ(store.employees[0].personnelNumber, "7");
  EXPECT_EQ(store.employees[0].entryDate, (Date{2026, 1, 1}));
  EXPECT_EQ(store.employees[0].hourlyWage, Decimal::parse("18.5"));
  EXPECT_EQ(employeePage()->employeeId().toStdString(), id);
  // This page and the dialogs taken from it serve steps 2 to 5. Step 6 pops the page, and from
  // then on they must not be used.
  QQuickItem* page = top();

  // 2. "Mai 2026" → "Zeit erfassen" over the month's work days.
  click(in(in(page, "employeeMonthBar"), "monthPrevious"));
  EXPECT_EQ(employeePage()->monthTitleText(), "Mai 2026");
  click(in(page, "addTime"));
  QObject* timeDialog = page->property("timeDialog").value<QObject*>();
  ASSERT_TRUE(opened(timeDialog));
  pick(in(timeDialog, "timeDate"), QDate(2026, 5, 4));
  pick(in(timeDialog, "timeRangeEnd"), QDate(2026, 5, 29));
  EXPECT_TRUE(in(timeDialog, "timeWorkDaysOnly")->property("checked").toBool());
  EXPECT_EQ(in(timeDialog, "timeWorkDaysOnly")->property("text").toString(),
            "nur Arbeitstage (Mo, Di, Mi, Do, Fr, ohne Feiertage und Abwesenheiten)");
  EXPECT_EQ(timeDialog->property("editor").value<ui::WorkTimeEditorModel*>()->startText(), "07:00");
  // Entry 1 is the firm's only project, as the projectId check below confirms.
  select(in(timeDialog, "timeProject"), 1);
  // The semicolon is also the delimiter of the CSV export, so step 5 gets this text back whole
  // only if the field is quoted.
  type(in(timeDialog, "timeActivity"), "Rohbau; Schalung");
  picture("zeit-erfassen");
  click(in(timeDialog, "timeSave"));
  ASSERT_TRUE(closed(timeDialog));
  ASSERT_FALSE(notices.empty());
  // 4 to 29 May are four weeks with 20 days from Monday to Friday. Ascension Day on the 14th and
  // Whit Monday on the 25th are holidays, which leaves 18.
  EXPECT_EQ(notices.back(), "18 Tage eingetragen");
  EXPECT_EQ(store.employee(id)->times.size(), 18u);
  EXPECT_EQ(store.employee(id)->times[0].projectId, store.projects[0].id);
  picture("zeiten-mai");

  // 3. "Abwesenheiten" → a sick day with the note.
  tab("Abwesenheiten");
  click(in(page, "addAbsence"));
  QObject* absenceDialog = page->property("absenceDialog").value<QObject*>();
  ASSERT_TRUE(opened(absenceDialog));
  select(in(absenceDialog, "absenceKind"), 1);
  pick(in(absenceDialog, "absenceFrom"), QDate(2026, 5, 20));
  pick(in(absenceDialog, "absenceTo"), QDate(2026, 5, 20));
  // The choice of a half day is offered here, where the absence starts and ends on the same day.
  EXPECT_TRUE(in(absenceDialog, "absenceHalfDay")->property("visible").toBool());
  EXPECT_TRUE(in(absenceDialog, "absenceApproved")->property("checked").toBool());
  type(in(absenceDialog, "absenceNote"), "AU vorgelegt");
  picture("abwesenheit");
  click(in(absenceDialog, "absenceSave"));
  ASSERT_TRUE(closed(absenceDialog));
  ASSERT_EQ(store.employee(id)->absences.size(), 1u);
  const Absence sick = store.employee(id)->absences[0];
  EXPECT_EQ(sick.kind, AbsenceKind::sick);
  EXPECT_EQ(sick.from, (Date{2026, 5, 20}));
  EXPECT_EQ(sick.to, (Date{2026, 5, 20}));
  EXPECT_EQ(sick.note, "AU vorgelegt");

  // 4. "Prüfung" finds the overlap; the working time of the 20th goes.
  tab("Prüfung");
  QStringList headings;
  for (const QVariant& g : employeePage()->checks()->groups())
    headings << g.toMap()["heading"].toString();
  // The overlap exists because the shifts came first. With the sick day already entered, the
  // work-days box would have left out the 20th.
  EXPECT_EQ(headings, QStringList{"Überschneidung (1)"});
  picture("pruefung-ueberschneidung");
  tab("Zeiten");
  // Looked up by its text, since the row's position is not known beforehand; -1 means not found
  // and stops the test.
  int row = -1;
  const QVariantList rows = employeePage()->times()->rows();
  for (int i = 0; i < rows.size(); ++i)
    if (rows[i].toMap()["leading"] == "Mi 20.05.") row = i;
  ASSERT_GE(row, 0);
  // A ListView creates items only around its visible part, so the row is scrolled into view first.
  // Its item may still appear a little later, hence the wait before the click.
  QMetaObject::invokeMethod(in(page, "timesTab"), "positionViewAtIndex", Q_ARG(int, row),
                            Q_ARG(int, 4 /* ListView.Contain */));
  QObject* entry = nullptr;
  ASSERT_TRUE(waitFor([&] {
    entry = testing::findItem(page, QString("timeRow:%1").arg(row));
    return entry != nullptr;
  }));
  click(entry);
  ASSERT_TRUE(opened(timeDialog));
  EXPECT_EQ(timeDialog->property("title").toString(), "Arbeitszeit");
  picture("zeit-20-mai");
  click(in(timeDialog, "timeDelete"));
  ASSERT_TRUE(closed(timeDialog));
  // 18 shifts less the one on the sick day.
  EXPECT_EQ(store.employee(id)->times.size(), 17u);
  tab("Prüfung");
  EXPECT_TRUE(employeePage()->checks()->groups().isEmpty());
  EXPECT_TRUE(in(page, "noFindings")->property("visible").toBool());
  picture("pruefung-ohne");

  // 5. "Zeiten" → the record as CSV and as PDF for signing.
  tab("Zeiten");
  QObject* saveDialog = page->property("saveDialog").value<QObject*>();
  const std::string base = "Arbeitszeitnachweis_Jana_K_hler_2026-05";
  // The menu entry's signal is sent directly, so no menu has to be opened first.
  QMetaObject::invokeMethod(in(page, "exportCsv"), "triggered");
  saveAs(saveDialog, out / (base + ".csv"));
  QMetaObject::invokeMethod(in(page, "exportPdf"), "triggered");
  ASSERT_TRUE(waitFor([&] { return saveDialog->property("visible").toBool(); }, 30000));
  saveAs(saveDialog, out / (base + ".pdf"));
  picture("zeiten-export");
  const auto csvScript = testing::testOutDir("ui-staff-tools") / "arbeitszeit-lesen.py";
  // The stream is a temporary and closes at the end of the statement, so the script is complete
  // before it runs. utf-8-sig drops a byte order mark, which would otherwise stick to the first
  // heading.
  std::ofstream(csvScript)
      << "import csv,sys\n"
         "rows=list(csv.reader(open(sys.argv[1],encoding='utf-8-sig',newline=''),delimiter=';'))\n"
         "print(rows[0][7], len(rows[0]), rows[4][0], rows[4][6], '|' + rows[4][7] + '|', "
         "rows[-1][0], rows[-1][5])\n";
  const auto csv =
      testing::runTool(testing::debianPython() + " " + testing::shellQuote(csvScript.string()) +
                       " " + testing::shellQuote((out / (base + ".csv")).string()));
  // The record has a line for each calendar day, so rows[4] after the heading is 4 May. May has 18
  // work days, or 144 hours; 17 shifts of 8 hours give 136 and the sick day counts for 8, so the
  // balance is 0,00.
  EXPECT_EQ(csv.output, "Tätigkeit 9 04.05.2026 Neubau Kita |Rohbau; Schalung| Saldo 0,00\n");
  const std::string pdfText =
      testing::runTool("pdftotext " + testing::shellQuote((out / (base + ".pdf")).string()) + " -")
          .output;
  EXPECT_NE(pdfText.find("Arbeitszeitnachweis Mai 2026"), std::string::npos);
  EXPECT_NE(pdfText.find("Jana Köhler (Pers.-Nr. 7)"), std::string::npos);
  EXPECT_NE(pdfText.find("Rohbau; Schalung"), std::string::npos);

  // 6. The staff page, "Mai 2026" → "Stunden importieren".
  QMetaObject::invokeMethod(shell, "pop");
  ASSERT_TRUE(waitFor([&] { return employeePage() == nullptr; }));
  // Fetched again after the pop, so the steps below work on the page that is showing now.
  staffPage = shell->property("destinationPage").value<QObject*>();
  click(in(in(staffPage, "staffMonthBar"), "monthPrevious"));
  auto* staff = staffPage->property("staff").value<ui::StaffPageModel*>();
  // The staff page keeps a month of its own: it still stood at June although the employee page had
  // been at May.
  EXPECT_EQ(staff->monthTitleText(), "Mai 2026");
  picture("mitarbeiter-mai");
  const fs::path sheet = out / "stunden-mai.csv";
  // The dialog gets a copy in the output folder; overwriting lets the test run again over an
  // earlier copy.
  fs::copy_file(testing::staffFile("stunden-mai.csv"), sheet, fs::copy_options::overwrite_existing);
  click(in(staffPage, "staffImport"));
  choose(in(staffPage, "staffImportFile"), sheet);
  QObject* review = in(staffPage, "staffImportDialog");
  ASSERT_TRUE(opened(review));
  auto* importer = staffPage->property("importer").value<ui::TimeImportModel*>();
  QStringList subtitles;
  for (const QVariant& r : importer->rows()) subtitles << r.toMap()["subtitle"].toString();
  // The sheet's 5 May, 07:00 to 16:00, equals a shift entered in step 2, so that row is a
  // duplicate here too.
  EXPECT_TRUE(subtitles[0].endsWith("schon vorhanden")) << subtitles[0].toStdString();
  EXPECT_EQ(subtitles[2], "Jana Köhler · Neubau Kita · Neubau Kita");
  EXPECT_TRUE(subtitles[3].startsWith("Müller: nicht zugeordnet"));
  EXPECT_EQ(in(review, "importConfirm")->property("text").toString(), "2 übernehmen");
  picture("import-pruefen");
  click(in(review, "importConfirm"));
  ASSERT_TRUE(closed(review));
  EXPECT_EQ(notices.back(), "2 Zeilen übernommen");
  // 17 plus the rows of 14 and 31 May, a holiday and a Sunday, which step 2 had left without a
  // shift.
  EXPECT_EQ(store.employee(id)->times.size(), 19u);

  // 7. "Monatsplan" → "Lohnmeldung an das Lohnbüro": files and the draft.
  tab(staffPage, QString("tabPlan"));
  // Row 1 holds the only employee, and the column is the day of the month itself: column 20 shows
  // the sick day.
  auto cell = [&](int day) {
    return staff->team()
        ->data(staff->team()->index(1, day), ui::TeamMonthModel::TextRole)
        .toString();
  };
  EXPECT_EQ(cell(20), "K");
  EXPECT_EQ(cell(31), "4,0");
  EXPECT_EQ(cell(14), "3,0");
  picture("monatsplan");
  click(in(staffPage, "staffPayroll"));
  QObject* payroll = in(staffPage, "payrollDialog");
  ASSERT_TRUE(opened(payroll));
  EXPECT_EQ(payroll->property("title").toString(), "Lohnmeldung Mai 2026");
  picture("lohnmeldung");
  QObject* payrollSave = in(payroll, "payrollSaveDialog");
  click(in(payroll, "payrollExcel"));
  saveAs(payrollSave, out / "Lohnmeldung_2026-05.xlsx");
  click(in(payroll, "payrollPdf"));
  // The same dialog serves both files. The PDF gets up to 30 seconds until the dialog shows again.
  ASSERT_TRUE(waitFor([&] { return payrollSave->property("visible").toBool(); }, 30000));
  saveAs(payrollSave, out / "Lohnmeldung_2026-05.pdf");
  type(in(payroll, "payrollAddress"), "lohnbuero@example.de");
  EXPECT_EQ(in(payroll, "payrollDraft")->property("text").toString(), "Entwurf im Mailprogramm");
  picture("lohnmeldung-adresse");
  click(in(payroll, "payrollDraft"));
  ASSERT_TRUE(closed(payroll));
  EXPECT_EQ(notices.back(), "Entwurf im Mailprogramm angelegt");
  // The address typed for the draft is also kept with the firm's data.
  EXPECT_EQ(store.company().payrollEmail, "lohnbuero@example.de");
  const std::string args = mailProgram.args();
  // The recorder writes one argument a line, so the line break makes sure that nothing follows the
  // address in its argument.
  EXPECT_NE(args.find("lohnbuero@example.de\n"), std::string::npos) << args;
  EXPECT_NE(args.find("Lohnmeldung_2026-05.xlsx"), std::string::npos) << args;
  picture("entwurf");

  const auto xlsxScript = testing::testOutDir("ui-staff-tools") / "lohnmeldung-lesen.py";
  std::ofstream(xlsxScript)
      << "import openpyxl,sys\n"
         "wb=openpyxl.load_workbook(sys.argv[1])\n"
         "s=wb['Lohnmeldung']\n"
         "print(s['B2'].value, s['G2'].value, s['L2'].value, s['P2'].value)\n";
  // Error output is dropped, so a warning from Python cannot mix with the line compared below.
  const auto xlsx = testing::runTool(
      testing::debianPython() + " " + testing::shellQuote(xlsxScript.string()) + " " +
      testing::shellQuote((out / "Lohnmeldung_2026-05.xlsx").string()) + " 2>/dev/null");
  // 143 is the month's hours: 17 shifts of 8 make 136, plus 3 on the 14th and 4 on the 31st from
  // the imported sheet.
  EXPECT_EQ(xlsx.output, "Jana Köhler 143 1 3\n");
  const std::string payrollText =
      testing::runTool("pdftotext " +
                       testing::shellQuote((out / "Lohnmeldung_2026-05.pdf").string()) + " -")
          .output;
  EXPECT_NE(payrollText.find("Lohnmeldung Mai 2026"), std::string::npos);

  // The firm database at the end, beside the files.
  fs::copy_file(databaseLocation(), out / "korvane.db", fs::copy_options::overwrite_existing);
}

}  // namespace
}  // namespace korvane
