// The report to the payroll office: its table, its files as the office's
// programs read them, and the draft in the desktop mail program, whose
// address goes onto the settings as they are then.
#include <gtest/gtest.h>

#include "core/tests/support/draft_invoice.h"
#include "core/tests/support/run_tool.h"
#include "mail/src/mail_service.h"
#include "ui/settings/mail_ui.h"
#include "ui/tests/staff/staff_fixture.h"

namespace korvane {
namespace {

using testing::away;
using testing::shift;
using testing::waitUntil;

// Registers a mail service of its own with the UI while a test runs, on an in-memory credential
// store. `keys` is declared before `mail` because the service is built from it; members are
// destroyed in reverse order, so the service goes first.
class PayrollDialog : public testing::StaffScreens {
 protected:
  void SetUp() override {
    StaffScreens::SetUp();
    ui::useMailService(&mail);
  }
  // The UI was given a pointer to a member, so it is withdrawn here, before the fixture's members
  // are destroyed.
  void TearDown() override { ui::useMailService(nullptr); }
  QStringList row(const ui::PayrollReportModel& m, int i) { return m.rows().at(i).toStringList(); }
  MemoryCredentialStore keys;
  MailService mail{keys};
};

TEST_F(PayrollDialog, TableOfTheMonth) {
  Employee e = jana();  // hourly wage, no salary
  for (int d : {4, 5, 6}) e.times.push_back(shift({2026, 5, d}));
  // Minutes since midnight: 1200 to 1380 is 20:00 to 23:00, 3 hours without a break. With the
  // three 8-hour shifts Jana has 27 hours.
  e.times.push_back(shift({2026, 5, 10}, 1200, 1380, 0));  // a Sunday evening
  e.absences.push_back(away(AbsenceKind::vacation, {2026, 5, 11}, {2026, 5, 12}));
  e.absences.push_back(away(AbsenceKind::vacation, {2026, 5, 13}, {2026, 5, 13}));
  e.absences.back().halfDay = true;
  store().saveEmployee(e);
  Employee both;
  both.name = "Bernd Gehalt";
  both.entryDate = Date{2026, 5, 15};
  // With both a salary and an hourly wage the salary decides: Bernd's row leaves the column blank
  // in which Jana's shows 47,00.
  both.monthlySalary = 3000;
  both.hourlyWage = 20;
  both.absences.push_back(away(AbsenceKind::vacation, {2026, 5, 18}, {2026, 5, 20}));
  store().saveEmployee(both);
  Employee gone;
  gone.name = "Alt";
  gone.entryDate = Date{2025, 1, 1};
  gone.exitDate = Date{2026, 3, 31};
  store().saveEmployee(gone);

  ui::PayrollReportModel m;
  m.setStoreContext(context.get());
  ASSERT_TRUE(m.start(QDate(2026, 5, 20)));
  EXPECT_EQ(m.title(), "Lohnmeldung Mai 2026");
  ASSERT_EQ(m.rows().size(), 2);
  // From the entry on 15 May there are 10 work days, 80 hours. Three vacation days take off 24,
  // and with nothing worked the balance is 0 - 56. Bernd stands first though he was saved after
  // Jana.
  EXPECT_EQ(row(m, 0), (QStringList{"Bernd Gehalt", "80,00", "0,00", "-56,00", "3", "0",
                                    "0,00 / 0,00 / 0,00", "", "Eintritt 15.05.2026"}));
  // 18 work days give 144 hours, as 1, 14 and 25 May are public holidays. The 2.5 vacation days
  // are worth 20 hours, so the balance is 27 - (144 - 20) = -97, and 27 + 20 gives the 47,00.
  EXPECT_EQ(row(m, 1), (QStringList{"Jana Köhler", "144,00", "27,00", "-97,00", "2,5", "0",
                                    "3,00 / 0,00 / 3,00", "47,00", "1 Prüfhinweis"}));

  // A month in which nobody is employed: a notice, no dialog.
  EXPECT_FALSE(m.start(QDate(2024, 12, 1)));
  EXPECT_EQ(notices->last(), "Im Dezember 2024 ist niemand beschäftigt.");
  EXPECT_TRUE(notices->lastIsError());
}

TEST_F(PayrollDialog, FilesReadByTheOfficesPrograms) {
  Employee e = jana();
  for (int d : {4, 5, 6}) e.times.push_back(shift({2026, 5, d}));
  e.absences.push_back(away(AbsenceKind::sick, {2026, 5, 7}, {2026, 5, 8}));
  store().saveEmployee(e);
  ui::PayrollReportModel m;
  m.setStoreContext(context.get());
  ASSERT_TRUE(m.start(QDate(2026, 5, 1)));
  std::map<QString, QByteArray> files;
  // The files arrive through this signal, possibly after the calls that ask for them have
  // returned, hence the wait. Keyed by name, the map reaches two entries if the two files have
  // different names.
  QObject::connect(&m, &ui::PayrollReportModel::saveFile,
                   [&](const QString& name, const QByteArray& bytes) { files[name] = bytes; });
  m.excel();
  m.pdf();
  ASSERT_TRUE(waitUntil([&] { return files.size() == 2; }));
  const auto dir = testing::testOutDir("ui-staff-payroll");
  // The length is passed along because both formats can contain zero bytes, at which a string
  // built from the bare pointer would end.
  for (const auto& [name, bytes] : files)
    testing::writeOut(dir / name.toStdString(), std::string(bytes.constData(), bytes.size()));
  const std::string script =
      "import openpyxl,sys\n"
      "wb=openpyxl.load_workbook(sys.argv[1])\n"
      "print(wb.sheetnames)\n"
      "s=wb['Lohnmeldung']\n"
      "print(s['B1'].value, s['B2'].value, s['L2'].value)\n"
      "print(wb['Abwesenheiten']['C2'].value)\n";
  const auto xlsx = testing::runTool(
      testing::debianPython() + " -c " + testing::shellQuote(script) + " " +
      testing::shellQuote((dir / "Lohnmeldung_2026-05.xlsx").string()) + " 2>/dev/null");
  EXPECT_EQ(xlsx.output, "['Lohnmeldung', 'Abwesenheiten']\nName Jana Köhler 2\nKrankheit\n");
  const auto pdf = testing::runTool(
      "pdftotext " + testing::shellQuote((dir / "Lohnmeldung_2026-05.pdf").string()) + " -");
  EXPECT_NE(pdf.output.find("Lohnmeldung Mai 2026"), std::string::npos) << pdf.output;
  EXPECT_NE(pdf.output.find("Jana Köhler"), std::string::npos);
}

// The draft goes to the mail program with both files; the address goes onto
// the settings as they are then, so a number drawn meanwhile stays drawn.
TEST_F(PayrollDialog, DraftStoresTheAddressOntoTheCurrentSettings) {
  testing::RecordingMailProgram program("payroll-draft");
  jana();
  ui::PayrollReportModel m;
  m.setStoreContext(context.get());
  ASSERT_TRUE(m.start(QDate(2026, 5, 1)));
  EXPECT_EQ(m.draftLabel(), "Entwurf im Mailprogramm");
  int closed = 0;
  QObject::connect(&m, &ui::PayrollReportModel::closeNow, [&] { ++closed; });

  m.setAddress("   ");
  m.draft();
  EXPECT_EQ(notices->last(), "Bitte die E-Mail-Adresse des Lohnbüros eintragen.");
  EXPECT_TRUE(notices->lastIsError());

  // A number drawn while the dialog is open.
  SalesDoc d = testing::draftInvoice();
  SalesDoc& saved = store().saveDoc(d);
  const std::string number = *store().finalizeDoc(saved).number;
  // A copy taken after the number was drawn and while the dialog is already open: writing back
  // settings read at its start would lose this state.
  const auto drawn = store().company().nextNumbers;
  m.setAddress(" lohnbuero@example.de ");
  m.draft();
  ASSERT_TRUE(waitUntil([&] { return !m.busy(); }));
  EXPECT_EQ(notices->last(), "Entwurf im Mailprogramm angelegt");
  EXPECT_EQ(closed, 1);
  const std::string args = program.args();
  // The line break directly after the address shows that the blank typed behind it was cut off.
  EXPECT_NE(args.find("lohnbuero@example.de\n"), std::string::npos) << args;
  EXPECT_NE(args.find("Lohnmeldung_2026-05.xlsx"), std::string::npos) << args;
  EXPECT_NE(args.find("Lohnmeldung_2026-05.pdf"), std::string::npos) << args;
  // Read from the repository itself rather than from the cached company, so it proves what was
  // stored.
  const CompanySettings firm = CompanySettings::fromJson(*store()._read("settings", "company"));
  EXPECT_EQ(firm.payrollEmail, "lohnbuero@example.de");
  EXPECT_EQ(firm.nextNumbers, drawn);
  EXPECT_FALSE(number.empty());
}

TEST_F(PayrollDialog, WithoutTheSettingsRightTheAddressStays) {
  testing::RecordingMailProgram program("payroll-read-only");
  jana();
  signInAs(Role::taxAdvisor);
  ui::PayrollReportModel m;
  m.setStoreContext(context.get());
  ASSERT_TRUE(m.start(QDate(2026, 5, 1)));
  m.setAddress("lohnbuero@example.de");
  m.draft();
  ASSERT_TRUE(waitUntil([&] { return !m.busy(); }));
  EXPECT_EQ(notices->last(), "Entwurf im Mailprogramm angelegt");
  EXPECT_NE(program.args().find("lohnbuero@example.de"), std::string::npos);
  // The draft does not depend on storing the address: it goes out, while cached and stored
  // settings both keep their empty address.
  EXPECT_EQ(store().company().payrollEmail, "");
  EXPECT_EQ(CompanySettings::fromJson(*store()._read("settings", "company")).payrollEmail, "");
}

}  // namespace
}  // namespace korvane
