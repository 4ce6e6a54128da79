// The editors of the staff screens: master data, working times, absences
// and payslips. Each edits a copy made through the record's JSON form,
// checks the entries on "Speichern" and hands a changed copy of the
// employee to the repository; a refusal keeps the dialog and its entries.
#include <algorithm>

#include "core/src/base/de_format.h"
#include "core/src/base/money.h"
#include "core/src/base/text.h"
#include "core/src/base/text_case.h"
#include "core/src/staff/holidays.h"
#include "data/src/store.h"
#include "ui/common/qstr.h"
#include "ui/common/store_call.h"
#include "ui/staff/staff_ui.h"

namespace korvane::ui {
namespace {

// QDate gives 0 for each part of an invalid date, so the callers here check isValid() first. Both
// types count months from 1, which lets the parts pass over unchanged.
Date dateOf(const QDate& d) { return Date{d.year(), d.month(), d.day()}; }
QDate qdate(const Date& d) { return QDate(d.year, d.month, d.day); }

// An unset amount becomes an empty string, so an entry field can tell "nothing entered" from an
// entered 0.
QString decimalEntry(const std::optional<Decimal>& d) {
  return d ? qstr(d->toString()) : QString();
}

// A whole number of digits only, without sign.
std::optional<std::int64_t> digitsOf(const QString& text) {
  const std::string t = text.trimmed().toStdString();
  // An empty entry has no number to report. Rejecting the minus here means callers never see a
  // negative count of vacation days or break minutes.
  if (t.empty() || t[0] == '-') return std::nullopt;
  return wholeNumber(t);
}

// Replaces the record of the same id in `list`, or appends it.
template <class T>
void put(std::vector<T>& list, const T& record) {
  // The id alone decides whether two records are the same; all other fields of a match are
  // overwritten as a whole.
  auto it = std::find_if(list.begin(), list.end(), [&](const T& r) { return r.id == record.id; });
  if (it == list.end())
    list.push_back(record);
  else
    *it = record;
}

// Removes the records with this id from `list`; when none matches, the list stays as it is and
// nothing is reported.
template <class T>
void drop(std::vector<T>& list, const std::string& id) {
  std::erase_if(list, [&](const T& r) { return r.id == id; });
}

// Both ends belong to the absence: one from the 3rd to the 5th covers the 3rd, 4th and 5th.
// Written as two negated comparisons so that it needs only the less-than of Date.
bool covers(const Absence& a, const Date& day) { return !(day < a.from) && !(a.to < day); }

}  // namespace

// ---- StaffEditor ----

void StaffEditor::setStoreContext(StoreContext* context) {
  // Setting the same context again stays silent, so storeContextChanged is emitted only for a real
  // change.
  if (context == context_) return;
  context_ = context;
  emit storeContextChanged();
}

// Null until a context is set. The editors test the result before use, and their save methods give
// up without a message when it is null.
Store* StaffEditor::store() const { return context_ ? context_->store() : nullptr; }

// Prefers the clock of the context, so default dates agree with the rest of the application; the
// system clock only serves while no context is set.
Date StaffEditor::today() const {
  return context_ ? context_->now().date() : LocalDateTime::now().date();
}

// Common end of a failed check. The message is stored before changed() goes out, because whoever
// handles that signal may read the error right away. The caller still has to return false itself.
void StaffEditor::refuse(const std::string& message) {
  error_ = qstr(message);
  emit changed();
  if (context_) context_->toast(error_, true);
}

// ---- EmployeeMasterModel ----

void EmployeeMasterModel::start(const QString& employeeId, const QDate& entry) {
  error_.clear();
  savedId_.clear();
  work_ = Employee{};
  title_ = "Mitarbeiter anlegen";
  Store* s = store();
  // An id that the store does not know is treated like an empty one: the editor then opens for a
  // new employee instead of failing.
  const Employee* given =
      s && !employeeId.isEmpty() ? s->employee(employeeId.toStdString()) : nullptr;
  if (given) {
    work_ = employeeCopy(*given);
    if (!given->name.empty()) title_ = qstr(given->name);
  } else {
    // Only a new employee gets a default entry date. An existing record without one stays without
    // one.
    work_.entryDate = entry.isValid() ? dateOf(entry) : today();
  }
  // The vacation days are held twice, as a number in work_ and as the text being typed. The text
  // has to be refilled here, or it would still show the previous employee's entry.
  vacationText_ = std::to_string(work_.vacationDays);
  emit changed();
}

QVariantMap EmployeeMasterModel::form() const {
  // Seven booleans, with position 0 standing for weekday 1. Work days {1, 2, 5} become true, true,
  // false, false, true, false, false.
  QVariantList days;
  for (int d = 1; d <= 7; ++d)
    days << (std::find(work_.workDays.begin(), work_.workDays.end(), d) != work_.workDays.end());
  return {{"name", qstr(work_.name)},
          {"personnelNumber", qstr(work_.personnelNumber)},
          {"type", qstr(name(work_.type))},
          {"typeIndex", static_cast<int>(work_.type)},
          {"position", qstr(work_.position)},
          {"hasEntry", work_.entryDate.has_value()},
          {"entry", work_.entryDate ? qdate(*work_.entryDate) : QDate()},
          {"hasExit", work_.exitDate.has_value()},
          {"exit", work_.exitDate ? qdate(*work_.exitDate) : QDate()},
          {"weeklyHours", qstr(work_.weeklyHours.toString())},
          {"vacationDays", qstr(vacationText_)},
          {"workDays", days},
          {"monthlySalary", decimalEntry(work_.monthlySalary)},
          {"hourlyWage", decimalEntry(work_.hourlyWage)},
          {"hourlyCost", decimalEntry(work_.hourlyCost)},
          {"supplierName", qstr(work_.supplierName)},
          {"email", qstr(work_.email)},
          {"phone", qstr(work_.phone)},
          {"notes", qstr(work_.notes)}};
}

// The rows follow the order of kEmploymentTypes, while typeIndex in form() is the plain enum
// value. The two point to the same row only as long as the table keeps the order of the enum.
QVariantList EmployeeMasterModel::types() const {
  QVariantList out;
  for (const auto& t : kEmploymentTypes) out << qstr(t.label);
  return out;
}

// Writes one text field by its key, using the same key names as form(). An unknown key returns
// before the signal, so nothing is announced when nothing was written.
void EmployeeMasterModel::set(const QString& key, const QString& text) {
  const std::string v = text.toStdString();
  if (key == "name")
    work_.name = v;
  else if (key == "personnelNumber")
    work_.personnelNumber = v;
  else if (key == "position")
    work_.position = v;
  else if (key == "supplierName")
    work_.supplierName = v;
  else if (key == "email")
    work_.email = v;
  else if (key == "phone")
    work_.phone = v;
  else if (key == "notes")
    work_.notes = v;
  else
    return;
  emit changed();
}

void EmployeeMasterModel::setType(const QString& typeName) {
  // Accepts either the internal name or the visible label, so the caller can pass on whichever it
  // holds. A text matching neither leaves the type as it was.
  for (const auto& t : kEmploymentTypes)
    if (typeName == qstr(t.name) || typeName == qstr(t.label)) work_.type = t.value;
  emit changed();
}

void EmployeeMasterModel::setDate(const QString& key, const QDate& date) {
  // An invalid date is ignored rather than taken as "no date"; removing a date goes through
  // clearDate().
  if (!date.isValid()) return;
  (key == "exit" ? work_.exitDate : work_.entryDate) = dateOf(date);
  emit changed();
}

void EmployeeMasterModel::clearDate(const QString& key) {
  (key == "exit" ? work_.exitDate : work_.entryDate).reset();
  emit changed();
}

void EmployeeMasterModel::setWeeklyHours(const QString& value) {
  const auto hours = readDecimal(value);
  // Weekly hours cannot be unset, so an unreadable or negative entry falls back to the default
  // Decimal instead of keeping the previous value.
  work_.weeklyHours = hours && !hours->isNegative() ? *hours : Decimal();
  emit changed();
}

void EmployeeMasterModel::setVacationDays(const QString& text) {
  // The text is kept exactly as typed, so a half-finished entry is not rewritten under the cursor.
  // The number follows only when the text is a plain whole number.
  vacationText_ = text.toStdString();
  if (auto n = digitsOf(text)) work_.vacationDays = *n;
  emit changed();
}

void EmployeeMasterModel::setWorkDay(int isoWeekday, bool on) {
  if (isoWeekday < 1 || isoWeekday > 7) return;
  // Erasing first keeps each weekday at most once, even when a day is switched on twice. Sorting
  // afterwards restores the week order: switching on 2 in {1, 3, 5} gives {1, 2, 3, 5}.
  std::erase(work_.workDays, isoWeekday);
  if (on) work_.workDays.push_back(isoWeekday);
  std::sort(work_.workDays.begin(), work_.workDays.end());
  emit changed();
}

void EmployeeMasterModel::setAmount(const QString& key, const QString& value) {
  // Picks the field first, so that reading and assigning are written once. An entry that cannot be
  // read as a number makes the chosen amount unset, not zero.
  std::optional<Decimal>* field = key == "monthlySalary" ? &work_.monthlySalary
                                  : key == "hourlyWage"  ? &work_.hourlyWage
                                  : key == "hourlyCost"  ? &work_.hourlyCost
                                                         : nullptr;
  if (!field) return;
  *field = readDecimal(value);
  emit changed();
}

bool EmployeeMasterModel::save() {
  Store* s = store();
  if (!s) return false;
  // The trimmed name is used only for this test; the record keeps the name as typed.
  if (trimSpace(work_.name).empty()) {
    refuse("Name fehlt.");
    return false;
  }
  Employee next = work_;
  // The lists as stored now: an import meanwhile stays.
  if (const Employee* stored = s->employee(work_.id)) {
    // This editor works on master data alone. Without these three lines, saving would write back
    // the lists as they were when the dialog opened and undo entries made since. An employee not
    // yet stored has no such lists, so the lookup then finds nothing and work_ is saved as it is.
    next.times = stored->times;
    next.absences = stored->absences;
    next.payslips = stored->payslips;
  }
  if (!attempt([&] { s->saveEmployee(next, "Stammdaten geändert"); })) return false;
  // Set only after a successful save and before both signals, so a handler of finished can already
  // read the id of the saved employee.
  savedId_ = qstr(next.id);
  emit changed();
  emit finished(true);
  return true;
}

// ---- WorkTimeEditorModel ----

const Employee* WorkTimeEditorModel::employee() const {
  // Looked up anew on each call; the editor keeps only the id. This way save() and remove() start
  // from the employee as stored at that moment and not from the state at start().
  Store* s = store();
  return s ? s->employee(employeeId_) : nullptr;
}

void WorkTimeEditorModel::start(const QString& employeeId, const QString& timeId) {
  error_.clear();
  employeeId_ = employeeId.toStdString();
  projects_.clear();
  Store* s = store();
  if (s) {
    for (const Project& p : s->projects) projects_.emplace_back(p.id, p.name);
    // Sorts by name without regard to case; projects of equal name keep the order of the store.
    // The positions in this list are what projectIndex() and setProjectIndex() count on, so it
    // must not be reordered while the dialog is open.
    std::stable_sort(projects_.begin(), projects_.end(), [](const auto& a, const auto& b) {
      return lowerText(a.second) < lowerText(b.second);
    });
  }
  isNew_ = true;
  // Times are minutes since midnight: 420 is 07:00 and 960 is 16:00. With the 60 minutes of break,
  // a new entry starts out as an 8-hour day.
  work_ = WorkTime{.date = today(), .start = 420, .end = 960, .breakMinutes = 60};
  if (const Employee* e = employee(); e && !timeId.isEmpty()) {
    const std::string id = timeId.toStdString();
    for (const WorkTime& w : e->times)
      if (w.id == id) {
        // The default entry is replaced only when the id is found. With an empty or unknown id,
        // isNew_ stays true and remove() has nothing to do.
        work_ = WorkTime::fromJson(w.toJson());
        isNew_ = false;
      }
  }
  // A link to a project that the store no longer has is dropped here, so the selection shows "ohne
  // Projekt" and a save stores just that.
  if (work_.projectId && (!s || !s->project(work_.projectId))) work_.projectId.reset();
  // A stored entry without a start time was recorded as plain hours, so the dialog opens in that
  // mode. New entries always open with times.
  hoursOnly_ = !isNew_ && !work_.start;
  // The times are edited as free text and parsed only in save(), so an incomplete entry such as
  // "07:" can stand in the field meanwhile.
  startText_ = work_.start ? qstr(WorkTime::hm(*work_.start)) : QString();
  endText_ = work_.end ? qstr(WorkTime::hm(*work_.end)) : QString();
  breakText_ = QString::number(work_.breakMinutes);
  rangeEnd_.reset();
  workDaysOnly_ = true;
  emit changed();
}

QDate WorkTimeEditorModel::date() const { return qdate(work_.date); }
// An invalid QDate stands for "no range", in which case save() writes a single day.
QDate WorkTimeEditorModel::rangeEnd() const { return rangeEnd_ ? qdate(*rangeEnd_) : QDate(); }

void WorkTimeEditorModel::setWorkDaysOnly(bool on) {
  workDaysOnly_ = on;
  emit changed();
}

QString WorkTimeEditorModel::workDaysLabel() const {
  const Employee* e = employee();
  return qstr("nur Arbeitstage (" + workDaysText(e ? e->workDays : std::vector<std::int64_t>{}) +
              ", ohne Feiertage und Abwesenheiten)");
}

void WorkTimeEditorModel::setHoursOnly(bool on) {
  hoursOnly_ = on;
  emit changed();
}

QString WorkTimeEditorModel::hours() const {
  return !work_.start && work_.hours ? qstr(work_.hours->toString()) : QString();
}

void WorkTimeEditorModel::setStartText(const QString& t) {
  startText_ = t;
  emit changed();
}
void WorkTimeEditorModel::setEndText(const QString& t) {
  endText_ = t;
  emit changed();
}
void WorkTimeEditorModel::setBreakText(const QString& t) {
  breakText_ = t;
  emit changed();
}

QStringList WorkTimeEditorModel::projects() const {
  QStringList out{"ohne Projekt"};
  for (const auto& p : projects_) out << qstr(p.second);
  return out;
}

int WorkTimeEditorModel::projectIndex() const {
  // Row 0 is "ohne Projekt", so the project at position 2 of projects_ is row 3. An unset
  // projectId equals no id and ends at row 0.
  for (std::size_t i = 0; i < projects_.size(); ++i)
    if (work_.projectId == projects_[i].first) return static_cast<int>(i) + 1;
  return 0;
}

void WorkTimeEditorModel::setProjectIndex(int index) {
  // Row 0 and any row outside the list both mean "no project". The bounds check must come before
  // the subtraction below, which would otherwise wrap around for index 0.
  if (index <= 0 || static_cast<std::size_t>(index) > projects_.size())
    work_.projectId.reset();
  else
    work_.projectId = projects_[static_cast<std::size_t>(index) - 1].first;
  emit changed();
}

void WorkTimeEditorModel::setActivity(const QString& t) {
  work_.activity = t.toStdString();
  emit changed();
}
void WorkTimeEditorModel::setNote(const QString& t) {
  work_.note = t.toStdString();
  emit changed();
}

void WorkTimeEditorModel::setDate(const QDate& d) {
  if (!d.isValid()) return;
  work_.date = dateOf(d);
  emit changed();
}

void WorkTimeEditorModel::setRangeEnd(const QDate& d) {
  if (!d.isValid()) return;
  rangeEnd_ = dateOf(d);
  emit changed();
}

void WorkTimeEditorModel::clearRangeEnd() {
  rangeEnd_.reset();
  emit changed();
}

void WorkTimeEditorModel::setHours(const QString& value) {
  work_.hours = readDecimal(value);
  emit changed();
}

bool WorkTimeEditorModel::save() {
  Store* s = store();
  const Employee* e = employee();
  if (!s || !e) return false;
  // The mode and the texts are applied to a copy. After a refusal, work_ still holds what was
  // there, and switching the mode back loses nothing.
  WorkTime w = work_;
  if (hoursOnly_) {
    // In this mode the entered hours count alone, so the times and the break must not remain in
    // the record.
    w.start.reset();
    w.end.reset();
    w.breakMinutes = 0;
  } else {
    const auto from = WorkTime::parseHm(startText_.toStdString());
    const auto to = WorkTime::parseHm(endText_.toStdString());
    if (!from || !to) {
      refuse("Beginn und Ende als Uhrzeit angeben, z. B. 07:00");
      return false;
    }
    w.start = from;
    w.end = to;
    // The reverse case: with times given, an hours value left over from the other mode is removed,
    // so the record carries one source of its working time.
    w.hours.reset();
    // A break that is not a plain whole number, an empty field included, counts as no break.
    const auto pause = digitsOf(breakText_);
    w.breakMinutes = pause ? *pause : 0;
  }
  // Checked once for both modes and before any range is built, because all days of a range are
  // copies of this one entry.
  if (w.workedHours() <= 0) {
    refuse("Keine Arbeitszeit (Stunden 0)");
    return false;
  }
  Employee next = *e;
  // A range applies only to new entries. An existing one is always saved as the single record it
  // is, even if a range end was set.
  if (isNew_ && rangeEnd_) {
    if (*rangeEnd_ < w.date) {
      refuse("„Bis“ liegt vor „Von“.");
      return false;
    }
    const std::string state = s->company().state;
    std::size_t count = 0;
    // Both end days are included, so "Von" equal to "Bis" gives one day. For a Monday to Friday
    // employee, a range from Monday to Sunday yields 5 entries, or 4 if the Wednesday is a holiday
    // in the company's state.
    for (Date day = w.date; !(*rangeEnd_ < day); day = day.addDays(1)) {
      if (workDaysOnly_) {
        const bool workDay =
            std::find(e->workDays.begin(), e->workDays.end(), day.weekday()) != e->workDays.end();
        // Only approved absences block a day; a merely requested one still gets its working time.
        const bool absent =
            std::any_of(e->absences.begin(), e->absences.end(),
                        [&](const Absence& a) { return a.approved && covers(a, day); });
        if (!workDay || Holidays::isHoliday(day, state) || !e->activeOn(day) || absent) continue;
      }
      WorkTime copy = w;
      // Each day needs its own id, because put() and drop() find records by id. With a shared one,
      // a later edit would change one day of the range and a deletion would remove them all.
      copy.id = newId();
      copy.date = day;
      next.times.push_back(std::move(copy));
      ++count;
    }
    // Reached only with the work day filter on: without it, the range contains at least its first
    // day.
    if (count == 0) {
      refuse("Im Zeitraum liegt kein Arbeitstag.");
      return false;
    }
    // All days go into one saveEmployee call, so the range is a single change with a single
    // description.
    if (!attempt([&] {
          s->saveEmployee(next,
                          "Arbeitszeit für " + counted(count, "Tag", "Tage") + " eingetragen");
        }))
      return false;
    if (context_) context_->toast(qstr(counted(count, "Tag", "Tage") + " eingetragen"));
  } else {
    // Replaces the entry when its id is already in the list and appends it otherwise, so new and
    // edited entries share this path.
    put(next.times, w);
    if (!attempt([&] { s->saveEmployee(next, "Arbeitszeit gespeichert"); })) return false;
  }
  emit finished(true);
  return true;
}

bool WorkTimeEditorModel::remove() {
  Store* s = store();
  const Employee* e = employee();
  // A new entry is not in the stored list yet, so there is nothing to delete.
  if (!s || !e || isNew_) return false;
  Employee next = *e;
  drop(next.times, work_.id);
  if (!attempt([&] { s->saveEmployee(next, "Arbeitszeit gelöscht"); })) return false;
  emit finished(true);
  return true;
}

// ---- AbsenceEditorModel ----

void AbsenceEditorModel::start(const QString& employeeId, const QString& absenceId) {
  error_.clear();
  employeeId_ = employeeId.toStdString();
  isNew_ = true;
  const Date t = today();
  // A new absence starts as one day of vacation, today, which already passes the date check in
  // save().
  work_ = Absence{.kind = AbsenceKind::vacation, .from = t, .to = t};
  Store* s = store();
  if (const Employee* e = s ? s->employee(employeeId_) : nullptr; e && !absenceId.isEmpty())
    for (const Absence& a : e->absences)
      if (a.id == absenceId.toStdString()) {
        work_ = Absence::fromJson(a.toJson());
        isNew_ = false;
      }
  emit changed();
}

QStringList AbsenceEditorModel::kinds() const {
  QStringList out;
  for (const auto& k : kAbsenceKinds) out << qstr(k.label);
  return out;
}

// Returns the enum value as the row, while setKindIndex() reads the row from kAbsenceKinds. The
// selection stays consistent only if the table lists the kinds in enum order.
int AbsenceEditorModel::kindIndex() const { return static_cast<int>(work_.kind); }

void AbsenceEditorModel::setKindIndex(int index) {
  if (index < 0 || index >= static_cast<int>(kAbsenceKinds.size())) return;
  work_.kind = kAbsenceKinds[static_cast<std::size_t>(index)].value;
  emit changed();
}

QDate AbsenceEditorModel::from() const { return qdate(work_.from); }
QDate AbsenceEditorModel::to() const { return qdate(work_.to); }

void AbsenceEditorModel::setHalfDay(bool on) {
  work_.halfDay = on;
  emit changed();
}
void AbsenceEditorModel::setApproved(bool on) {
  work_.approved = on;
  emit changed();
}
void AbsenceEditorModel::setNote(const QString& t) {
  work_.note = t.toStdString();
  emit changed();
}

void AbsenceEditorModel::setFrom(const QDate& d) {
  if (!d.isValid()) return;
  work_.from = dateOf(d);
  // Moving the start past the end pulls the end along: with "Bis" on the 5th, setting "Von" to the
  // 8th gives the 8th for both. setTo() does not adjust the start, which is why save() still
  // checks the order.
  if (work_.to < work_.from) work_.to = work_.from;
  emit changed();
}

void AbsenceEditorModel::setTo(const QDate& d) {
  if (!d.isValid()) return;
  work_.to = dateOf(d);
  emit changed();
}

bool AbsenceEditorModel::save() {
  Store* s = store();
  const Employee* e = s ? s->employee(employeeId_) : nullptr;
  if (!e) return false;
  if (work_.to < work_.from) {
    refuse("„Bis“ liegt vor „Von“.");
    return false;
  }
  Absence a = work_;
  // A half day makes sense for a single day only. The flag is cleared in the copy, so the tick in
  // the dialog survives a save that does not go through.
  if (a.from != a.to) a.halfDay = false;
  Employee next = *e;
  put(next.absences, a);
  if (!attempt([&] { s->saveEmployee(next, std::string(label(a.kind)) + " eingetragen"); }))
    return false;
  emit finished(true);
  return true;
}

bool AbsenceEditorModel::remove() {
  Store* s = store();
  const Employee* e = s ? s->employee(employeeId_) : nullptr;
  if (!e || isNew_) return false;
  Employee next = *e;
  drop(next.absences, work_.id);
  if (!attempt([&] { s->saveEmployee(next, "Abwesenheit gelöscht"); })) return false;
  emit finished(true);
  return true;
}

// ---- PayslipEditorModel ----

void PayslipEditorModel::start(const QString& employeeId, const QString& payslipId,
                               const QDate& month) {
  error_.clear();
  // A question still open from an earlier payslip must not be answered into the one loaded now,
  // since its callback works on the current work_.
  asker_.clear();
  employeeId_ = employeeId.toStdString();
  candidates_.clear();
  isNew_ = true;
  Store* s = store();
  const Employee* e = s ? s->employee(employeeId_) : nullptr;
  // Only year and month are used; the day of the given date has no effect.
  const Date m = month.isValid() ? dateOf(month) : today();
  work_ = Payslip{.year = m.year, .month = m.month};
  title_ = qstr("Lohnabrechnung " + (e ? e->name : std::string()));
  if (!e) {
    emit changed();
    return;
  }
  // Suggests the monthly salary as gross for a new payslip. The order matters: an existing
  // payslip, loaded just below, replaces this suggestion along with the month.
  work_.gross = e->monthlySalary.value_or(Decimal());
  for (const Payslip& p : e->payslips)
    if (p.id == payslipId.toStdString()) {
      work_ = Payslip::fromJson(p.toJson());
      isNew_ = false;
    }
  // Expenses are offered only to users who may read finances. For others the list stays empty, and
  // expenses() then returns no rows at all, not even "keine".
  if (s->can(Permission::financeRead)) {
    const std::string name = lowerText(e->name);
    const std::string alias = lowerText(e->supplierName);
    std::vector<const Expense*> found;
    for (const Expense& x : s->expenses) {
      const std::string supplier = lowerText(x.supplierName);
      // The supplier has to contain the employee's name or the recorded supplier name, ignoring
      // case. The tests for empty are essential: an empty string is found in every text, so an
      // employee without a supplier name would match all expenses.
      if ((!name.empty() && supplier.find(name) != std::string::npos) ||
          (!alias.empty() && supplier.find(alias) != std::string::npos))
        found.push_back(&x);
    }
    // Newest first; expenses of the same date keep the order of the store.
    std::stable_sort(found.begin(), found.end(), [](const Expense* a, const Expense* b) {
      return LocalDateTime::compare(b->date, a->date) < 0;
    });
    // The limit comes after the sorting, so the 24 most recent matches are the ones kept. Id and
    // text are copied, because the pointers in `found` are good only while the store's list stays
    // unchanged.
    for (std::size_t i = 0; i < found.size() && i < 24; ++i)
      candidates_.emplace_back(found[i]->id, dateDe(found[i]->date) + " " + found[i]->supplierName +
                                                 " " + found[i]->documentNumber + " " +
                                                 fmtQtyDe(found[i]->gross(), 2) + " €");
  }
  emit changed();
}

QStringList PayslipEditorModel::months() const {
  QStringList out;
  for (int m = 1; m <= 12; ++m) out << qstr(monthNameDe(m));
  return out;
}

void PayslipEditorModel::setMonthIndex(int index) {
  if (index < 0 || index > 11) return;
  // Rows count from 0 and months from 1, so row 2 is March.
  work_.month = index + 1;
  emit changed();
}

QVariantMap PayslipEditorModel::amounts() const {
  return {{"gross", qstr(work_.gross.toString())},
          {"net", decimalEntry(work_.net)},
          {"payout", decimalEntry(work_.payout)},
          {"employerCosts", decimalEntry(work_.employerCosts)},
          {"incomeTax", decimalEntry(work_.incomeTax)},
          {"socialEmployee", decimalEntry(work_.socialEmployee)},
          {"hours", decimalEntry(work_.hours)}};
}

QStringList PayslipEditorModel::expenses() const {
  if (candidates_.empty()) return {};
  QStringList out{"keine"};
  for (const auto& c : candidates_) out << qstr(c.second);
  return out;
}

int PayslipEditorModel::expenseIndex() const {
  for (std::size_t i = 0; i < candidates_.size(); ++i)
    if (work_.expenseId == candidates_[i].first) return static_cast<int>(i) + 1;
  return 0;
}

void PayslipEditorModel::setExpenseIndex(int index) {
  // Index equal to the size is valid, because row 0 is "keine" and shifts the candidates by one.
  // Unlike the project selection, a row outside the list is ignored and the link stays.
  if (index < 0 || static_cast<std::size_t>(index) > candidates_.size()) return;
  if (index == 0)
    work_.expenseId.reset();
  else
    work_.expenseId = candidates_[static_cast<std::size_t>(index) - 1].first;
  emit changed();
}

void PayslipEditorModel::setNote(const QString& t) {
  work_.note = t.toStdString();
  emit changed();
}

void PayslipEditorModel::setYear(const QString& text) {
  // Anything but a whole number from 1 to 9999 leaves the year as it was. The signal still goes
  // out, so the view can return to the year that applies.
  if (auto y = digitsOf(text); y && *y >= 1 && *y <= 9999) work_.year = *y;
  emit changed();
}

void PayslipEditorModel::setAmount(const QString& key, const QString& value) {
  // Gross is always present and falls back to the default Decimal when unreadable. The other
  // amounts become unset instead, and so do negative hours.
  const auto v = readDecimal(value);
  if (key == "gross")
    work_.gross = v.value_or(Decimal());
  else if (key == "net")
    work_.net = v;
  else if (key == "payout")
    work_.payout = v;
  else if (key == "employerCosts")
    work_.employerCosts = v;
  else if (key == "incomeTax")
    work_.incomeTax = v;
  else if (key == "socialEmployee")
    work_.socialEmployee = v;
  else if (key == "hours")
    work_.hours = v && !v->isNegative() ? v : std::nullopt;
  else
    return;
  emit changed();
}

void PayslipEditorModel::save() {
  Store* s = store();
  const Employee* e = s ? s->employee(employeeId_) : nullptr;
  if (!e) return;
  // The payslip being edited is left out by its id; otherwise saving an existing one again would
  // always be reported as a duplicate of itself.
  const bool taken = std::any_of(e->payslips.begin(), e->payslips.end(), [&](const Payslip& p) {
    return p.id != work_.id && p.year == work_.year && p.month == work_.month;
  });
  const std::string action = "Lohnabrechnung " + work_.period() + " gespeichert";
  if (!taken) {
    Employee next = *e;
    put(next.payslips, work_);
    storeWith(std::move(next), action);
    return;
  }
  // The answer arrives later through answer(), so save() returns here without having stored
  // anything. That is also why it reports success through finished and not by a return value.
  const Question q = asker_.ask(
      "confirm",
      {{"title", "Monat schon erfasst"},
       {"message",
        qstr("Für " + work_.period() +
             " gibt es schon eine Lohnabrechnung. Trotzdem eine weitere speichern (z. B. "
             "Korrektur)?")},
       {"ok", "Speichern"},
       {"danger", false}},
      [this, action](bool confirmed, const QVariantMap&) {
        // Store and employee are looked up again, since either may have changed while the question
        // was open; the pointer `e` from above must not be used here. The description is captured
        // by value because save() has long returned by then.
        Store* st = store();
        const Employee* now = st ? st->employee(employeeId_) : nullptr;
        if (!confirmed || !now) return;
        Employee next = *now;
        put(next.payslips, work_);
        storeWith(std::move(next), action);
      });
  emit ask(q.id, q.kind, q.content);
}

void PayslipEditorModel::remove() {
  if (isNew_) return;
  const Question q = asker_.ask(
      "confirm",
      {{"title", "Lohnabrechnung löschen?"},
       {"message",
        "Lohnunterlagen sind aufzubewahren (§ 41 EStG). Nur löschen, wenn der Eintrag falsch war."},
       {"ok", "Löschen"},
       {"danger", true}},
      [this](bool confirmed, const QVariantMap&) {
        // The deletion also works on the employee as stored at the time of the answer, so payslips
        // added meanwhile are kept.
        Store* st = store();
        const Employee* now = st ? st->employee(employeeId_) : nullptr;
        if (!confirmed || !now) return;
        Employee next = *now;
        drop(next.payslips, work_.id);
        storeWith(std::move(next), "Lohnabrechnung " + work_.period() + " gelöscht");
      });
  emit ask(q.id, q.kind, q.content);
}

void PayslipEditorModel::answer(int id, bool confirmed) {
  // An id without a waiting question does nothing. A refusal is passed on as well, and the
  // callbacks themselves check `confirmed`.
  if (auto resume = asker_.take(id)) resume(confirmed, {});
}

// The last step shared by saving and deleting, with or without a question before it. finished is
// emitted only if the store accepted the change.
void PayslipEditorModel::storeWith(Employee next, const std::string& action) {
  Store* s = store();
  if (!s) return;
  if (attempt([&] { s->saveEmployee(next, action); })) emit finished(true);
}

}  // namespace korvane::ui
