// The staff screens' main road on a real display: a new employee, a month of
// working times entered over a range of days, and the month's report to the
// payroll office saved as workbook and PDF through the save dialog. Only
// clicks, keys and typing; judged by the database file and the files as
// openpyxl and pdftotext read them.
#include <gtest/gtest.h>

#include <QDate>
#include <filesystem>

#include "core/tests/support/run_tool.h"
#include "core/tests/support/test_paths.h"
#include "ui/tests/display/display_app.h"

namespace korvane::testing {
namespace {

namespace fs = std::filesystem;

class DisplayStaffRoad : public DisplayTest {};

TEST_F(DisplayStaffRoad, EmployeeMonthOfTimesAndPayrollReportSaved) {
  startProgram();
  firstStart();
  ASSERT_TRUE(enterFirm());

  // "Mitarbeiter" (empty) → "Mitarbeiter anlegen" → her page.
  go("Mitarbeiter");
  ASSERT_NE(waitItem("staffEmpty"), nullptr);
  shot("mitarbeiter-leer");
  click("newEmployee");
  ASSERT_NE(waitItem("masterSave"), nullptr);
  EXPECT_TRUE(waitFocus("masterName")) << focusName().toStdString();
  type("Jana Köhler", "masterName");
  fill("masterNumber", "7");
  fill("masterWage", "18,50");
  shot("mitarbeiter-anlegen");
  click("masterSave");
  ASSERT_TRUE(waitGone("masterSave"));
  ASSERT_NE(waitItem("employeeTabs"), nullptr);
  shot("mitarbeiterin");
  {
    Records db = database();
    ASSERT_EQ(db["employees"].size(), 1u);
    const nlohmann::ordered_json e = db["employees"].begin()->second;
    EXPECT_EQ(e.value("name", ""), "Jana Köhler");
    EXPECT_EQ(e.value("personnelNumber", ""), "7");
  }

  // "Zeit erfassen": from the dialog's first day four weeks on, work days
  // only, 07:00–16:00 with an hour's break.
  click("addTime");
  ASSERT_NE(waitItem("timeSave"), nullptr);
  const QDate from = QDate::fromString(textOf("timeDate", "shown"), "dd.MM.yyyy");
  ASSERT_TRUE(from.isValid());
  click("timeRangeEnd");
  ASSERT_NE(waitItem("datePickerGrid"), nullptr);
  for (int week = 0; week < 3; ++week) press(Qt::Key_Down);
  press(Qt::Key_Return);
  ASSERT_TRUE(waitGone("datePickerGrid", 30000));
  const QDate to = QDate::fromString(textOf("timeRangeEnd", "shown"), "dd.MM.yyyy");
  ASSERT_TRUE(to.isValid());
  ASSERT_NE(waitItem("timeWorkDaysOnly"), nullptr);
  EXPECT_TRUE(item("timeWorkDaysOnly")->property("checked").toBool());
  // The keyboard is back in the date field: Tab goes on to the next fields,
  // past the work-day switch and the two modes, and the start is typed over.
  ASSERT_TRUE(waitFor([&] { return focusName() == "timeRangeEnd"; }, 30000))
      << focusName().toStdString();
  QQuickItem* start = inputOf(waitItem("timeStart"));
  ASSERT_NE(start, nullptr);
  for (int field = 0; field < 6 && !start->hasActiveFocus(); ++field) press(Qt::Key_Tab);
  ASSERT_TRUE(start->hasActiveFocus()) << focusName().toStdString();
  press(Qt::Key_A, Qt::ControlModifier);
  type("07:00");
  EXPECT_EQ(start->property("text").toString(), "07:00");
  fill("timeEnd", "16:00");
  fill("timeBreak", "60");
  fill("timeActivity", "Rohbau; Schalung");
  shot("zeit-erfassen");
  click("timeSave");
  ASSERT_TRUE(waitGone("timeSave"));
  const QString notice = textOf("noticeText");
  ASSERT_TRUE(notice.endsWith(" Tage eingetragen")) << notice.toStdString();
  const int days = notice.section(' ', 0, 0).toInt();
  EXPECT_GE(days, 10);
  EXPECT_LE(days, 16);
  shot("zeiten");
  {
    Records db = database();
    // The times are stored per month, apart from the employee.
    const std::string id = db["employees"].begin()->first;
    std::size_t stored = 0;
    for (const auto& [key, month] : db["employeeTimes"]) {
      EXPECT_EQ(month.value("employeeId", ""), id) << key;
      for (const auto& t : month.value("times", nlohmann::ordered_json::array())) {
        EXPECT_EQ(t.value("activity", ""), "Rohbau; Schalung");
        ++stored;
      }
    }
    EXPECT_EQ(stored, static_cast<std::size_t>(days));
  }

  // Back on the staff page, its month the times' → "Lohnmeldung an das
  // Lohnbüro": Excel and PDF.
  click("employeeBack");
  ASSERT_NE(waitItem("staffTabs"), nullptr);
  click("tabPlan");
  shot("monatsplan");
  click("staffPayroll");
  ASSERT_NE(waitItem("payrollExcel"), nullptr);
  const std::string month = from.toString("yyyy-MM").toStdString();
  shot("lohnmeldung");
  click("payrollExcel");
  const fs::path xlsx = saveWithEnter("Lohnmeldung_" + month + ".xlsx");
  click("payrollPdf");
  const fs::path pdf = saveWithEnter("Lohnmeldung_" + month + ".pdf");
  shot("lohnmeldung-gespeichert");
  click("payrollClose");

  const std::string sheet =
      runTool(debianPython() + " -c " +
              shellQuote("import openpyxl,sys\n"
                         "s=openpyxl.load_workbook(sys.argv[1])['Lohnmeldung']\n"
                         "print(s['B2'].value, s['G2'].value)\n") +
              " " + shellQuote(xlsx.string()) + " 2>/dev/null")
          .output;
  EXPECT_EQ(sheet, "Jana Köhler " + std::to_string(days * 8) + "\n");
  const std::string text = runTool("pdftotext " + shellQuote(pdf.string()) + " -").output;
  EXPECT_NE(text.find("Lohnmeldung"), std::string::npos) << text;
  EXPECT_NE(text.find("Jana Köhler"), std::string::npos) << text;

  fs::copy_file(xlsx, out() / xlsx.filename(), fs::copy_options::overwrite_existing);
  fs::copy_file(pdf, out() / pdf.filename(), fs::copy_options::overwrite_existing);
  fs::copy_file(databaseFile(), out() / "korvane.db", fs::copy_options::overwrite_existing);
}

}  // namespace
}  // namespace korvane::testing
