// The editors of the staff screens: "Speichern" checks the entries first and
// keeps the dialog and its entries on a refusal; the cached employee
// changes only when the repository stored it.
#include <gtest/gtest.h>

#include <functional>

#include "core/src/base/de_format.h"
#include "ui/tests/staff/staff_fixture.h"

namespace korvane {
namespace {

using testing::away;
using testing::shift;

class StaffEditors : public testing::StaffScreens {
 protected:
  // Replaces the page held so far, which destroys it: a reference from an earlier call must not be
  // used after the next one. The month is fixed to May 2026, and tests that need another year call
  // setMonth themselves.
  ui::EmployeePageModel& page(const std::string& id) {
    page_ = std::make_unique<ui::EmployeePageModel>();
    page_->setStoreContext(context.get());
    page_->setEmployeeId(QString::fromStdString(id));
    page_->setMonth(Date{2026, 5, 1});
    return *page_;
  }
  std::unique_ptr<ui::EmployeePageModel> page_;
};

TEST_F(StaffEditors, MasterDataEntries) {
  ui::EmployeeMasterModel m;
  m.setStoreContext(context.get());
  // An empty id starts a new employee, with the given day as the entry date.
  m.start("", QDate(2026, 6, 10));
  EXPECT_EQ(m.title(), "Mitarbeiter anlegen");
  EXPECT_EQ(m.working().entryDate, (Date{2026, 6, 10}));

  // A blank name is refused before anything is written; the entries stay.
  m.set("name", "   ");
  m.set("personnelNumber", "7");
  EXPECT_FALSE(m.save());
  EXPECT_EQ(m.error(), "Name fehlt.");
  EXPECT_EQ(m.working().personnelNumber, "7");
  EXPECT_TRUE(store().employees.empty());

  m.set("name", "Jana Köhler");
  m.setVacationDays("28");
  m.setVacationDays("2x");  // letters keep the last number
  // The field keeps the text as typed, but the number behind it stays at the last usable entry: 28
  // survives "2x" and "-3", and 28 is what gets saved.
  m.setVacationDays("-3");
  m.setWeeklyHours("");  // cleared: 0
  m.setAmount("monthlySalary", "3200");
  m.setAmount("monthlySalary", "");  // cleared: none
  m.setAmount("hourlyWage", "18.5");
  for (int d = 1; d <= 7; ++d) m.setWorkDay(d, false);
  m.clearDate("entry");
  EXPECT_EQ(m.form()["vacationDays"].toString(), "-3");
  ASSERT_TRUE(m.save());
  EXPECT_EQ(m.error(), "");
  const Employee* e = store().employee(m.savedId().toStdString());
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->vacationDays, 28);
  EXPECT_EQ(e->weeklyHours, Decimal());
  EXPECT_FALSE(e->monthlySalary);
  EXPECT_EQ(e->hourlyWage, "18.5"_d);
  EXPECT_TRUE(e->workDays.empty());
  EXPECT_FALSE(e->entryDate);
  EXPECT_EQ(store().auditFor(e->id).back().action, "angelegt");

  auto& tab = *page(e->id).master();
  EXPECT_TRUE(tab.facts().contains("0,00 h/Woche an "));
  EXPECT_TRUE(tab.facts().contains("Eintritt "));
  EXPECT_TRUE(tab.facts().contains("Stundenlohn 18,50 €"));
  EXPECT_TRUE(tab.facts().contains("Personalnummer 7"));

  // Editing keeps the lists as stored at the save, also what came meanwhile.
  ui::EmployeeMasterModel edit;
  edit.setStoreContext(context.get());
  edit.start(QString::fromStdString(e->id));
  EXPECT_EQ(edit.title(), "Jana Köhler");
  // A copy, so that the cached employee changes through saveEmployee and not behind its back.
  // `edit` was started before this shift was added; its save must merge the master data into the
  // employee as stored then, or the shift would be lost.
  Employee more = *store().employee(e->id);
  more.times.push_back(shift({2026, 5, 4}));
  store().saveEmployee(more, "Arbeitszeit gespeichert");
  edit.setWorkDay(1, true);
  edit.setWorkDay(3, true);
  ASSERT_TRUE(edit.save());
  EXPECT_EQ(store().employee(e->id)->workDays, (std::vector<std::int64_t>{1, 3}));
  EXPECT_EQ(store().employee(e->id)->times.size(), 1u);
  EXPECT_EQ(store().auditFor(e->id).back().action, "Stammdaten geändert");
}

TEST_F(StaffEditors, DeletingAskedAndRefusedWithPayslips) {
  Employee& paid = jana();
  Employee copy = paid;
  copy.payslips.push_back(Payslip{.year = 2026, .month = 4, .gross = 3000});
  store().saveEmployee(copy);
  auto& p = page(copy.id);
  int closed = 0;
  QObject::connect(&p, &ui::EmployeePageModel::closeNow, [&] { ++closed; });
  // Deleting first poses the question; nothing is removed until answer() gets the id of that
  // question. The refusal over the payslip comes after the yes, as a notice, and the page stays
  // open.
  p.removeEmployee();
  EXPECT_EQ(p.question().content["title"], "Mitarbeiter löschen?");
  EXPECT_EQ(p.question().content["message"],
            "Jana Köhler mit allen Zeiten und Abwesenheiten löschen?");
  p.answer(p.question().id, true);
  EXPECT_EQ(notices->last(),
            "Jana Köhler hat Lohnabrechnungen, die aufbewahrt werden müssen. Bitte stattdessen das "
            "Austrittsdatum setzen.");
  EXPECT_TRUE(store().employee(copy.id));
  EXPECT_EQ(closed, 0);

  // The id is a copy, as it is looked up again after its employee is gone. The next page() call
  // destroys `p`; the counter stays in use, so it still has to be 0 here to reach 1.
  const std::string other = employee("Tom Abel").id;
  auto& q = page(other);
  QObject::connect(&q, &ui::EmployeePageModel::closeNow, [&] { ++closed; });
  q.removeEmployee();
  q.answer(q.question().id, true);
  EXPECT_FALSE(store().employee(other));
  EXPECT_EQ(closed, 1);
}

TEST_F(StaffEditors, WorkTimeEntries) {
  const std::string id = jana().id;
  ui::WorkTimeEditorModel m;
  m.setStoreContext(context.get());
  struct Case {
    const char* start;
    const char* end;
    const char* pause;
    const char* hours;  // none: refused with the time message
  };
  // 22:00 to 06:00 runs over midnight: 8 hours less 30 minutes is 7.5. Equal times count as a full
  // day, 24 less 0.5. "7.30" is read as 07:30, while "7:5" is refused for its one-digit minutes. A
  // break of "x" or "-30" takes nothing off: 07:30 to 16:00 stays 8.5 and 07:00 to 16:00 stays 9.
  const Case cases[] = {
      {"07:00", "16:00", "60", "8"},    {"22:00", "06:00", "30", "7.5"},
      {"08:00", "08:00", "30", "23.5"}, {"7.30", "16:00", "x", "8.5"},
      {"00:00", "24:00", "0", "24"},    {"25:00", "16:00", "0", nullptr},
      {"7:5", "16:00", "0", nullptr},   {"", "16:00", "0", nullptr},
      {"07:00", "16:00", "-30", "9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.start) + "–" + c.end);
    // Starts a new entry for each case, so texts of the case before do not carry over; the date
    // begins at the fixture's today, 10 June 2026.
    m.start(QString::fromStdString(id));
    EXPECT_EQ(m.date(), QDate(2026, 6, 10));
    m.setStartText(c.start);
    m.setEndText(c.end);
    m.setBreakText(c.pause);
    const std::size_t before = store().employee(id)->times.size();
    const bool saved = m.save();
    EXPECT_EQ(saved, c.hours != nullptr);
    if (!c.hours) {
      EXPECT_EQ(m.error(), "Beginn und Ende als Uhrzeit angeben, z. B. 07:00");
      EXPECT_EQ(m.startText(), c.start);  // the entries stay for a correction
      EXPECT_EQ(store().employee(id)->times.size(), before);
      continue;
    }
    EXPECT_EQ(store().employee(id)->times.back().workedHours(), Decimal::parse(c.hours));
  }

  // No hours: refused; an hours-only entry keeps its hours.
  m.start(QString::fromStdString(id));
  // Half an hour less a break of 30 minutes leaves 0 hours, which is refused although the times
  // themselves are readable.
  m.setStartText("07:00");
  m.setEndText("07:30");
  m.setBreakText("30");
  EXPECT_FALSE(m.save());
  EXPECT_EQ(m.error(), "Keine Arbeitszeit (Stunden 0)");
  // Switching to hours alone does not supply any: the save is refused until a number is entered.
  // The times and the break typed above are then dropped, not stored beside the 6.25 hours.
  m.setHoursOnly(true);
  EXPECT_FALSE(m.save());
  m.setHours("6.25");
  ASSERT_TRUE(m.save());
  // A copy, because the saves and the removal below change the list it comes from; its id is still
  // needed for them.
  const WorkTime hoursOnly = store().employee(id)->times.back();
  EXPECT_FALSE(hoursOnly.start);
  EXPECT_EQ(hoursOnly.breakMinutes, 0);

  // Editing: no range, the mode from the entry, a new date moves it.
  m.start(QString::fromStdString(id), QString::fromStdString(hoursOnly.id));
  EXPECT_FALSE(m.isNew());
  EXPECT_TRUE(m.hoursOnly());
  EXPECT_EQ(m.hours(), "6.25");
  m.setRangeEnd(QDate(2026, 6, 30));  // ignored for an existing entry
  m.setDate(QDate(2026, 7, 1));
  ASSERT_TRUE(m.save());
  const std::size_t count = store().employee(id)->times.size();
  EXPECT_EQ(store().employee(id)->times.back().date, (Date{2026, 7, 1}));
  m.start(QString::fromStdString(id), QString::fromStdString(hoursOnly.id));
  ASSERT_TRUE(m.remove());
  EXPECT_EQ(store().employee(id)->times.size(), count - 1);
  EXPECT_EQ(store().auditFor(id).back().action, "Arbeitszeit gelöscht");
}

TEST_F(StaffEditors, WorkTimeRanges) {
  Employee e = jana();
  // Week of 1 June 2026; Corpus Christi on Thursday 4 June in Bavaria.
  e.absences.push_back(away(AbsenceKind::vacation, {2026, 6, 3}, {2026, 6, 3}));
  // The last argument leaves this vacation unapproved, so 2 June still counts as a work day.
  e.absences.push_back(away(AbsenceKind::vacation, {2026, 6, 2}, {2026, 6, 2}, false));
  store().saveEmployee(e);
  ui::WorkTimeEditorModel m;
  m.setStoreContext(context.get());
  struct Case {
    Date from, to;
    bool workDaysOnly;
    std::vector<int> days;  // none: refused with the message
    const char* message;
  };
  // The first case drops 3 June for the approved vacation, 4 June for the holiday and the 6th and
  // 7th for the weekend, leaving 1, 2 and 5. Without the work-day filter the same week yields
  // seven entries, absences included. 13 and 14 June are a weekend, so nothing is left to enter.
  const Case cases[] = {
      {{2026, 6, 1}, {2026, 6, 7}, true, {1, 2, 5}, ""},
      {{2026, 6, 1}, {2026, 6, 7}, false, {1, 2, 3, 4, 5, 6, 7}, ""},
      {{2026, 6, 8}, {2026, 6, 8}, true, {8}, ""},
      {{2026, 6, 13}, {2026, 6, 14}, true, {}, "Im Zeitraum liegt kein Arbeitstag."},
      {{2026, 6, 10}, {2026, 6, 9}, true, {}, "„Bis“ liegt vor „Von“."},
      {{2025, 12, 29}, {2025, 12, 31}, true, {}, "Im Zeitraum liegt kein Arbeitstag."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(dateDe(c.from) + "–" + dateDe(c.to));
    // The times of the case before are cleared, so the days found below belong to this case. The
    // absences stay, since the filter needs them.
    Employee clean = *store().employee(e.id);
    clean.times.clear();
    store().saveEmployee(clean);
    // No times are set below, so the editor's own starting values must be enough for a save.
    m.start(QString::fromStdString(e.id));
    m.setDate(QDate(c.from.year, c.from.month, c.from.day));
    m.setRangeEnd(QDate(c.to.year, c.to.month, c.to.day));
    m.setWorkDaysOnly(c.workDaysOnly);
    m.setActivity("Rohbau; Schalung");
    // Counted before the save to prove one notice for the whole range, not one per day.
    const int toasts = static_cast<int>(notices->list.size());
    const bool saved = m.save();
    EXPECT_EQ(saved, !c.days.empty());
    std::vector<int> days;
    // The ranges that get saved stay within one month, so the day number is enough to identify the
    // date.
    for (const WorkTime& w : store().employee(e.id)->times) days.push_back(w.date.day);
    EXPECT_EQ(days, c.days);
    if (c.days.empty()) {
      EXPECT_EQ(m.error(), c.message);
      continue;
    }
    const std::string told = c.days.size() == 1 ? "1 Tag" : std::to_string(c.days.size()) + " Tage";
    EXPECT_EQ(notices->last(), told + " eingetragen");
    EXPECT_FALSE(notices->lastIsError());
    EXPECT_EQ(static_cast<int>(notices->list.size()), toasts + 1);
    EXPECT_EQ(store().auditFor(e.id).back().action, "Arbeitszeit für " + told + " eingetragen");
    // A set drops duplicates: it matches the number of days if every entry got an id of its own,
    // which editing and deleting single entries rely on.
    std::set<std::string> ids;
    for (const WorkTime& w : store().employee(e.id)->times) ids.insert(w.id);
    EXPECT_EQ(ids.size(), c.days.size());
  }
  EXPECT_EQ(m.workDaysLabel(),
            "nur Arbeitstage (Mo, Di, Mi, Do, Fr, ohne Feiertage und Abwesenheiten)");
}

TEST_F(StaffEditors, AbsenceEntries) {
  const std::string id = jana().id;
  ui::AbsenceEditorModel m;
  m.setStoreContext(context.get());
  m.start(QString::fromStdString(id));
  EXPECT_EQ(m.title(), "Abwesenheit eintragen");
  EXPECT_EQ(m.from(), QDate(2026, 6, 10));
  EXPECT_TRUE(m.oneDay());
  EXPECT_TRUE(m.approved());
  // The starting values alone make a valid entry: an approved vacation of one day, today.
  ASSERT_TRUE(m.save());
  EXPECT_EQ(store().auditFor(id).back().action, "Urlaub eingetragen");
  const Absence first = store().employee(id)->absences.at(0);
  EXPECT_EQ(first.kind, AbsenceKind::vacation);
  EXPECT_EQ(first.to, (Date{2026, 6, 10}));

  // "Von" after "Bis" moves "Bis"; "Bis" before "Von" is refused on saving.
  m.start(QString::fromStdString(id));
  // Index 1 is sickness, as the action recorded at the save shows.
  m.setKindIndex(1);
  m.setFrom(QDate(2026, 6, 15));
  EXPECT_EQ(m.to(), QDate(2026, 6, 15));
  // The half day is set while the absence covers 15 June alone; the stored entry from 15 to 16
  // June must no longer have it.
  m.setHalfDay(true);
  m.setTo(QDate(2026, 6, 14));
  EXPECT_FALSE(m.save());
  EXPECT_EQ(m.error(), "„Bis“ liegt vor „Von“.");
  EXPECT_EQ(m.from(), QDate(2026, 6, 15));
  EXPECT_EQ(store().employee(id)->absences.size(), 1u);
  // Extended to two days, the half day goes.
  m.setTo(QDate(2026, 6, 16));
  m.setNote("AU vorgelegt");
  ASSERT_TRUE(m.save());
  const Absence sick = store().employee(id)->absences.at(1);
  EXPECT_FALSE(sick.halfDay);
  EXPECT_EQ(sick.note, "AU vorgelegt");
  EXPECT_EQ(store().auditFor(id).back().action, "Krankheit eingetragen");

  m.start(QString::fromStdString(id), QString::fromStdString(sick.id));
  EXPECT_EQ(m.title(), "Abwesenheit");
  ASSERT_TRUE(m.remove());
  EXPECT_EQ(store().employee(id)->absences.size(), 1u);

  // The tab lists an absence over the turn of the year in both years.
  Employee e = *store().employee(id);
  e.absences.push_back(away(AbsenceKind::vacation, {2026, 12, 28}, {2027, 1, 3}));
  e.absences.push_back(away(AbsenceKind::vacation, {2026, 6, 12}, {2026, 6, 12}, false));
  e.absences.back().halfDay = true;
  store().saveEmployee(e);
  auto& p = page(id);
  auto titles = [&] {
    std::vector<std::string> out;
    for (const QVariant& row : p.absences()->rows())
      out.push_back(row.toMap()["title"].toString().toStdString());
    return out;
  };
  // Ordered by date with the latest first, not as stored.
  EXPECT_EQ(titles(),
            (std::vector<std::string>{"Urlaub: 28.12.2026 bis 03.01.2027",
                                      "Urlaub: 12.06.2026 (halber Tag)", "Urlaub: 10.06.2026"}));
  EXPECT_EQ(p.absences()->rows()[1].toMap()["subtitle"],
            "0,5 Arbeitstage · beantragt, nicht genehmigt");
  // 28 to 31 December are Monday to Thursday; 1 January is a holiday and the 2nd and 3rd a
  // weekend, so 4 of 7 days count.
  EXPECT_EQ(p.absences()->rows()[0].toMap()["subtitle"], "4,0 Arbeitstage");  // 1 January is off
  p.setMonth(Date{2027, 1, 1});
  EXPECT_EQ(titles(), (std::vector<std::string>{"Urlaub: 28.12.2026 bis 03.01.2027"}));

  // Every entry of "Übertrag aus" saves; 0 and an empty field remove it.
  p.absences()->setCarryOver("2.5");
  // The carry-over is keyed by the year shown, 2027 since setMonth above.
  EXPECT_EQ(store().employee(id)->carryOver.at(2027), "2.5"_d);
  EXPECT_EQ(p.absences()->carryOver(), "2.5");
  EXPECT_EQ(store().auditFor(id).back().action, "Urlaubsübertrag geändert");
  p.absences()->setCarryOver("0");
  EXPECT_TRUE(store().employee(id)->carryOver.empty());
  p.absences()->setCarryOver("3");
  p.absences()->setCarryOver("");
  EXPECT_TRUE(store().employee(id)->carryOver.empty());
}

TEST_F(StaffEditors, PayslipEntries) {
  Employee e = jana();
  e.monthlySalary = "3200"_d;
  store().saveEmployee(e);
  Expense wage;
  wage.supplierName = "Lohn Jana Köhler";
  wage.documentNumber = "L-05";
  wage.date = LocalDateTime(Date{2026, 5, 31});
  wage.lines.push_back(ExpenseLine{.net = 3200, .taxRate = 0});
  store().saveExpense(wage);

  ui::PayslipEditorModel m;
  m.setStoreContext(context.get());
  m.start(QString::fromStdString(e.id), "", QDate(2026, 5, 1));
  EXPECT_EQ(m.title(), "Lohnabrechnung Jana Köhler");
  // A new payslip starts with the monthly salary as its gross amount. The month index below counts
  // from 0, so May is 4.
  EXPECT_EQ(m.working().gross, "3200"_d);
  EXPECT_EQ(m.monthIndex(), 4);
  EXPECT_EQ(m.expenses(), (QStringList{"keine", "31.05.2026 Lohn Jana Köhler L-05 3.200,00 €"}));
  m.setYear("20x6");  // keeps the year
  EXPECT_EQ(m.year(), "2026");
  m.setAmount("net", "2100.5");
  m.setAmount("gross", "");  // 0
  m.setAmount("gross", "3200");
  // Entry 0 is "keine", so 1 picks the first expense.
  m.setExpenseIndex(1);
  m.save();
  ASSERT_EQ(store().employee(e.id)->payslips.size(), 1u);
  EXPECT_EQ(store().employee(e.id)->payslips[0].expenseId, wage.id);
  EXPECT_EQ(store().auditFor(e.id).back().action, "Lohnabrechnung 05/2026 gespeichert");

  // A second payslip of the month needs a confirmation; both count.
  m.start(QString::fromStdString(e.id), "", QDate(2026, 5, 1));
  m.setAmount("payout", "150");
  m.setAmount("net", "140");
  m.save();
  EXPECT_EQ(m.question().content["title"], "Monat schon erfasst");
  EXPECT_EQ(m.question().content["message"],
            "Für 05/2026 gibt es schon eine Lohnabrechnung. Trotzdem eine weitere speichern (z. B. "
            "Korrektur)?");
  // Answering no leaves the entries in the editor: the same payslip can be saved again, which asks
  // again under a question whose id is read afresh.
  m.answer(m.question().id, false);
  EXPECT_EQ(store().employee(e.id)->payslips.size(), 1u);
  m.save();
  m.answer(m.question().id, true);
  EXPECT_EQ(store().employee(e.id)->payslips.size(), 2u);

  auto& p = page(e.id);
  const QVariantList figures = p.pay()->figures();
  // Both payslips have a gross of 3,200: the second took it from the salary, and it was not
  // changed.
  EXPECT_EQ(figures[0].toMap()["text"], "Brutto 6.400,00 €");
  // The first payslip has no payout, so its net of 2,100.50 counts; the second counts with its
  // payout of 150, not its net of 140. Together that is 2,250.50.
  EXPECT_EQ(figures[1].toMap()["text"], "Auszahlung 2.250,50 €");  // net, then payout
  EXPECT_EQ(figures[4].toMap()["text"], "Interner Stundensatz 22,22 € (aus den Abrechnungen)");
  EXPECT_EQ(
      p.pay()->hint(),
      "Werte aus der Lohnabrechnung der Lohnbuchhaltung übernehmen. Mindestlohn 2026: 13,90 € "
      "je Stunde.");
  EXPECT_EQ(p.pay()->rows().size(), 2);

  // One of the two payslips is linked; looking through the rows avoids depending on their order.
  bool linkShown = false;
  for (const QVariant& row : p.pay()->rows())
    linkShown = linkShown || row.toMap()["subtitle"].toString().contains("Ausgabe verknüpft");
  EXPECT_TRUE(linkShown);

  // Without the right to read finance data there is nothing to link, and
  // the link stays.
  signInAs(Role::staff);
  ui::PayslipEditorModel noFinance;
  noFinance.setStoreContext(context.get());
  noFinance.start(QString::fromStdString(e.id),
                  QString::fromStdString(store().employee(e.id)->payslips[0].id), QDate());
  EXPECT_TRUE(noFinance.expenses().isEmpty());
  EXPECT_EQ(noFinance.working().expenseId, wage.id);
}

TEST_F(StaffEditors, PayslipDeleteAskedFirstAndMinijobHint) {
  Employee e = jana();
  e.type = EmploymentType::minijob;
  e.payslips.push_back(Payslip{.year = 2027, .month = 1, .gross = 500});
  store().saveEmployee(e);
  ui::PayslipEditorModel m;
  m.setStoreContext(context.get());
  // The date is left invalid because an existing payslip brings its own month, seen in the 01/2027
  // of the action below.
  m.start(QString::fromStdString(e.id), QString::fromStdString(e.payslips[0].id), QDate());
  EXPECT_FALSE(m.isNew());
  m.remove();
  EXPECT_EQ(m.question().content["title"], "Lohnabrechnung löschen?");
  EXPECT_EQ(m.question().content["danger"], true);
  m.answer(m.question().id, true);
  EXPECT_TRUE(store().employee(e.id)->payslips.empty());
  EXPECT_EQ(store().auditFor(e.id).back().action, "Lohnabrechnung 01/2027 gelöscht");
  auto& p = page(e.id);
  // The year shown, not a payslip, picks the minimum wage. The Minijob limit appears for this type
  // of employment and fits the wage: 14.60 × 130 / 3 is 632.67, rounded up to 633.
  p.setMonth(Date{2030, 3, 1});
  EXPECT_EQ(
      p.pay()->hint(),
      "Werte aus der Lohnabrechnung der Lohnbuchhaltung übernehmen. Mindestlohn 2030: 14,60 € "
      "je Stunde (Wert prüfen), Minijob-Grenze 633,00 € im Monat.");
}

// The checks run from 1 January to today, or to 31 December of a past
// year; a year still to come has no period and no findings.
TEST_F(StaffEditors, ChecksOfAYear) {
  Employee e = jana();
  e.times.push_back(shift({2026, 5, 20}));
  e.times.push_back(shift({2026, 5, 24}));  // a Sunday
  // Today is 10 June 2026, so this Sunday lies outside the period, as does 3 January 2027 below.
  // The Sunday that counts for 2026 is 24 May, which is why its group shows (1).
  e.times.push_back(shift({2026, 6, 14}));  // a Sunday after today
  e.times.push_back(shift({2025, 12, 28}));
  e.times.push_back(shift({2027, 1, 3}));
  e.absences.push_back(away(AbsenceKind::sick, {2026, 5, 20}, {2026, 5, 20}));
  store().saveEmployee(e);
  auto& p = page(e.id);
  EXPECT_EQ(p.checks()->title(), "Prüfung 2026 bis heute");
  QVariantList groups = p.checks()->groups();
  ASSERT_EQ(groups.size(), 2);
  EXPECT_EQ(groups[0].toMap()["heading"], "Sonn- oder Feiertagsarbeit (ArbZG § 9) (1)");
  EXPECT_EQ(groups[1].toMap()["heading"], "Überschneidung (1)");
  EXPECT_EQ(groups[1].toMap()["lines"].toStringList(),
            QStringList{"• 20.05.2026: Arbeitszeit und Krankheit am selben Tag"});
  p.setMonth(Date{2025, 3, 1});
  EXPECT_EQ(p.checks()->title(), "Prüfung 2025 bis heute");
  ASSERT_EQ(p.checks()->groups().size(), 1);  // 28 December, a Sunday
  p.setMonth(Date{2027, 1, 1});
  EXPECT_TRUE(p.checks()->groups().isEmpty());
}

// A change the repository refuses leaves the stored and the cached employee
// as stored, in every editor; its dialog keeps the message and the entries.
TEST_F(StaffEditors, ReadOnlyRoleRefusedEverywhere) {
  Employee e = jana();
  e.times.push_back(shift({2026, 5, 4}));
  e.absences.push_back(away(AbsenceKind::vacation, {2026, 5, 11}, {2026, 5, 11}));
  e.payslips.push_back(Payslip{.year = 2026, .month = 4, .gross = 3000});
  store().saveEmployee(e);
  signInAs(Role::taxAdvisor);
  // The whole employee as JSON, so that a change to any part would show, not just the field a case
  // edits.
  const Json before = store().employee(e.id)->toJson();
  const QString id = QString::fromStdString(e.id);
  const std::string timeId = e.times[0].id, absenceId = e.absences[0].id,
                    payslipId = e.payslips[0].id;
  ui::EmployeeMasterModel master;
  ui::WorkTimeEditorModel time;
  ui::AbsenceEditorModel absence;
  ui::PayslipEditorModel payslip;
  ui::TimeImportModel import;
  // The cast below is not checked at run time: it is valid because these four are StaffEditor
  // objects, and anything added to the list must be one too. The import model gets its context
  // separately.
  for (QObject* m : std::initializer_list<QObject*>{&master, &time, &absence, &payslip})
    static_cast<ui::StaffEditor*>(m)->setStoreContext(context.get());
  import.setStoreContext(context.get());
  auto& p = page(e.id);
  // `error` may be empty: the carry-over and the import are checked by their notice alone.
  struct Case {
    const char* what;
    std::function<void()> run;
    std::function<QString()> error;  // the dialog's message, where there is a dialog
  };
  const Case cases[] = {
      {"Stammdaten",
       [&] {
         master.start(id);
         master.set("name", "Jana Neu");
         EXPECT_FALSE(master.save());
         EXPECT_EQ(master.working().name, "Jana Neu");
       },
       [&] { return master.error(); }},
      {"Arbeitszeit",
       [&] {
         time.start(id, QString::fromStdString(timeId));
         time.setStartText("06:00");
         EXPECT_FALSE(time.save());
       },
       [&] { return time.error(); }},
      {"Zeitraum",
       [&] {
         time.start(id);
         time.setRangeEnd(QDate(2026, 6, 30));
         EXPECT_FALSE(time.save());
       },
       [&] { return time.error(); }},
      {"Arbeitszeit löschen",
       [&] {
         time.start(id, QString::fromStdString(timeId));
         EXPECT_FALSE(time.remove());
       },
       [&] { return time.error(); }},
      {"Abwesenheit",
       [&] {
         absence.start(id, QString::fromStdString(absenceId));
         absence.setKindIndex(1);
         EXPECT_FALSE(absence.save());
       },
       [&] { return absence.error(); }},
      {"Übertrag", [&] { p.absences()->setCarryOver("2"); }, nullptr},
      {"Lohnabrechnung",
       [&] {
         payslip.start(id, QString::fromStdString(payslipId), QDate());
         payslip.setAmount("gross", "9999");
         payslip.save();
       },
       [&] { return payslip.error(); }},
      {"Import",
       [&] {
         import.start(testing::staffFileUrl("null-stunden.csv"), id);
         // The file is read in the background, and confirm() needs its entries. A failed ASSERT
         // here leaves the lambda, not the test.
         ASSERT_TRUE(testing::waitUntil([&] { return !import.busy(); }));
         ASSERT_FALSE(import.entries().empty());
         EXPECT_FALSE(import.confirm());
       },
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Emptied for each case, so that the notice examined below comes from this one; the ASSERT
    // keeps last() from being called on an empty list.
    notices->list.clear();
    c.run();
    ASSERT_FALSE(notices->list.empty());
    EXPECT_TRUE(
        notices->last().starts_with("Keine Berechtigung: Mitarbeiter, Zeiten und Löhne "
                                    "bearbeiten (Rolle Steuerberater (nur lesen))."))
        << notices->last();
    EXPECT_TRUE(notices->lastIsError());
    if (c.error) {
      EXPECT_EQ(c.error().toStdString(), notices->last());
    }
    // Compared twice: the cached employee and the one read back from the repository must both
    // equal the state before.
    EXPECT_EQ(store().employee(e.id)->toJson(), before);
    EXPECT_EQ(stored(e.id)->toJson(), before);
  }
}

}  // namespace
}  // namespace korvane
