// The employee page: one employee in five tabs for one month at a time,
// rebuilt from the repository's current record at every change notice.
#include <algorithm>
#include <map>

#include "core/src/base/de_format.h"
#include "core/src/base/money.h"
#include "core/src/files/xlsx.h"
#include "data/src/store.h"
#include "ui/common/dialogs.h"
#include "ui/common/pdf_job.h"
#include "ui/common/qstr.h"
#include "ui/common/store_call.h"
#include "ui/staff/staff_ui.h"

namespace korvane::ui {
namespace {

// Skips empty parts, so callers can push optional fields without testing them first. The separator
// depends on whether out already holds text, not on the index: {"", "A", "", "B"} with " · " gives
// "A · B", with nothing stray at either end.
std::string joinedNonEmpty(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (const std::string& p : parts) {
    if (p.empty()) continue;
    if (!out.empty()) out += separator;
    out += p;
  }
  return out;
}

// Every hour figure of the page goes through here, so totals and rows show the same two decimals.
std::string h2(const Decimal& v) { return fmtQtyDe(v, 2); }

// One entry of a tab's figures_ list. The text comes complete with label and unit; bold marks the
// closing figure of an account, and negative is passed on as a flag because the text alone would
// have to be parsed for its sign.
QVariantMap figure(const std::string& text, bool bold = false, bool negative = false) {
  return {{"text", qstr(text)}, {"bold", bold}, {"negative", negative}};
}

// Copies ids and names out of the store, so the result stays valid after the store changes and can
// be handed to a worker. If an id occurred twice, the later project's name would win.
std::map<std::string, std::string> projectNames(const Store& store) {
  std::map<std::string, std::string> out;
  for (const Project& p : store.projects) out[p.id] = p.name;
  return out;
}

// Needed where a label ends in a space and the value behind it may be empty. Only spaces at the
// end go; an empty or all-space string comes back empty.
std::string withoutTrailingSpaces(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

}  // namespace

// ---- Tab "Zeiten" ----

TimesTabModel::TimesTabModel(EmployeePageModel* page) : QObject(page), page_(page) {}

// Everything shown is turned into strings here and no reference to the store or the employee is
// kept, so the tab stays valid when the record is replaced. The page calls this again after each
// change.
void TimesTabModel::refresh(const Store& store, const Employee& e, const Date& month) {
  // Both days belong to the period; the account and the list below use the same bounds, so the
  // figures and the rows cover the same days.
  const Date first = firstOfMonth(month), last = lastOfMonth(month);
  const TimeAccount a = store.staff().account(e, first, last);
  title_ = qstr("Arbeitszeitkonto " + monthTitle(month));
  figures_ = {figure("Arbeitstage " + std::to_string(a.workdays)),
              figure("Soll " + h2(a.target) + " h"), figure("Geleistet " + h2(a.worked) + " h"),
              figure("Angerechnet " + h2(a.credited) + " h"),
              figure("Saldo " + signedHours(a.balance()) + " h", true, a.balance().isNegative())};
  // Pointers into e.times, good only for this call. They spare copying the entries and leave the
  // record's own order untouched by the sort.
  std::vector<const WorkTime*> shown;
  for (const WorkTime& w : e.times)
    if (!(w.date < first) && !(last < w.date)) shown.push_back(&w);
  // Oldest day first, then by start. An entry without a start counts as 0 and so comes ahead of
  // later starts on its day. The sort is stable: entries equal in both keep the order they have in
  // the record.
  std::stable_sort(shown.begin(), shown.end(), [](const WorkTime* a, const WorkTime* b) {
    if (a->date != b->date) return a->date < b->date;
    return a->start.value_or(0) < b->start.value_or(0);
  });
  rows_.clear();
  for (const WorkTime* w : shown) {
    std::string title;
    // Both ends are needed for a time span. An entry with only one of them, or neither, is shown
    // by its hours alone.
    if (w->start && w->end) {
      title = WorkTime::hm(*w->start) + "–" + WorkTime::hm(*w->end);
      if (w->breakMinutes >= 1) title += ", Pause " + std::to_string(w->breakMinutes) + " Min.";
    } else {
      title = h2(w->workedHours()) + " h";
    }
    std::vector<std::string> parts;
    // A project id that no longer resolves gets a text of its own, which keeps it distinct from an
    // entry that never had a project.
    if (w->projectId) {
      const Project* p = store.project(w->projectId);
      parts.push_back(p ? p->name : "Projekt fehlt");
    }
    parts.push_back(w->activity);
    parts.push_back(w->note);
    // Three cases: a document with a number gives "berechnet" and the number, one without a number
    // gives "berechnet Entwurf", and one that is not found leaves "berechnet " with a space at the
    // end, which is then cut.
    if (w->docId) {
      const SalesDoc* d = store.doc(w->docId);
      parts.push_back(
          withoutTrailingSpaces("berechnet " + (d ? d->number.value_or("Entwurf") : "")));
    }
    rows_ << QVariantMap{{"id", qstr(w->id)},
                         {"leading", qstr(std::string(weekdayShort(w->date.weekday())) + " " +
                                          dateDe(w->date).substr(0, 6))},
                         {"title", qstr(title)},
                         {"subtitle", qstr(joinedNonEmpty(parts, " · "))},
                         {"trailing", qstr(h2(w->workedHours()) + " h")}};
  }
  emit changed();
}

// Shared by all three exports, so the files of one month differ only in their extension. Without
// an employee the name part is empty.
std::string TimesTabModel::baseName() const {
  const Employee* e = page_->employee();
  const Date& m = page_->shownMonth();
  return timesheetBaseName(e ? e->name : "", m.year, m.month);
}

// Builds the rows anew from the store instead of reusing rows_, which holds display text only. The
// tab writes no file itself: the suggested name and the bytes leave through saveFile.
void TimesTabModel::exportCsv() {
  Store* s = page_->store();
  const Employee* e = page_->employee();
  if (!s || !e) return;
  const Date& m = page_->shownMonth();
  const StaffRows rows = s->staff().timesheet(*e, m.year, m.month, projectNames(*s));
  emit saveFile(qstr(baseName() + ".csv"), byteArrayOf(timesheetCsv(rows, TimesheetCsvForm::utf8)));
}

void TimesTabModel::exportExcel() {
  Store* s = page_->store();
  const Employee* e = page_->employee();
  if (!s || !e) return;
  const Date& m = page_->shownMonth();
  const StaffRows rows = s->staff().timesheet(*e, m.year, m.month, projectNames(*s));
  const auto bytes = Xlsx::build({{"Arbeitszeit", rows}});
  // The QByteArray constructor copies the data, so the bytes may go out of scope once the signal
  // has been emitted.
  emit saveFile(qstr(baseName() + ".xlsx"), QByteArray(reinterpret_cast<const char*>(bytes.data()),
                                                       static_cast<qsizetype>(bytes.size())));
}

// Unlike the other two exports this one finishes later: the job renders on a worker and answers by
// signal. busy_ holds off a second PDF until done or failed has arrived.
void TimesTabModel::exportPdf() {
  Store* s = page_->store();
  const Employee* e = page_->employee();
  if (!s || !e || busy_) return;
  const Date m = page_->shownMonth();
  // The worker gets copies only.
  auto* job = new PdfJob(
      [staff = s->staff(), employee = *e, company = s->company(), names = projectNames(*s), m] {
        return timesheetPdf(staff, employee, m.year, m.month, company, Resources::pdf(), names);
      });
  // Set before the job starts, so a second click cannot slip in. Both handlers below have to clear
  // it again, or the export would stay blocked.
  busy_ = true;
  emit busyChanged();
  // The answer may arrive after the page has closed. A QPointer turns null when its object is
  // destroyed, which the handlers test before they touch anything.
  QPointer<TimesTabModel> self(this);
  QPointer<StoreContext> context = page_->context();
  // Fixed now, because the page may show another month or employee by the time the bytes arrive.
  const QString name = qstr(baseName() + ".pdf");
  connect(job, &PdfJob::done, this, [self, name](const QByteArray& bytes) {
    if (!self) return;
    self->busy_ = false;
    emit self->busyChanged();
    emit self->saveFile(name, bytes);
  });
  connect(job, &PdfJob::failed, this, [self, context](const QString& reason) {
    if (!self) return;
    self->busy_ = false;
    emit self->busyChanged();
    if (context) context->toast("PDF nicht erstellt: " + reason, true);
  });
  job->start();
}

// ---- Tab "Abwesenheiten" ----

AbsencesTabModel::AbsencesTabModel(EmployeePageModel* page) : QObject(page), page_(page) {}

// Only the year of the month counts here: account, carry-over and list all cover the calendar
// year, so moving between months of one year changes nothing in this tab.
void AbsencesTabModel::refresh(const Store& store, const Employee& e, const Date& month) {
  const Staff staff = store.staff();
  const int year = month.year;
  const Date today = page_->context()->now().date();
  const VacationAccount v = staff.vacation(e, year, today);
  title_ = qstr("Urlaubskonto " + std::to_string(year));
  figures_ = {figure("Anspruch " + fmtQtyDe(v.entitlement, 1) + " Tage"),
              figure("Übertrag " + fmtQtyDe(v.carryOver, 1)),
              figure("genommen " + fmtQtyDe(v.taken, 1)),
              figure("geplant " + fmtQtyDe(v.planned, 1)),
              figure("Rest " + fmtQtyDe(v.remaining(), 1), true, v.remaining().isNegative())};
  carryLabel_ = qstr("Übertrag aus " + std::to_string(year - 1));
  // No entry for the year gives an empty field rather than a zero. This fits setCarryOver, which
  // removes the entry when a zero is entered.
  auto it = e.carryOver.find(year);
  carryOver_ = it == e.carryOver.end() ? QString() : qstr(it->second.toString());
  // An absence across the turn of the year belongs to both: one from 28.12.2024 to 03.01.2025 is
  // listed under 2024 by its start and under 2025 by its end.
  std::vector<const Absence*> shown;
  for (const Absence& a : e.absences)
    if (a.from.year == year || a.to.year == year) shown.push_back(&a);
  // Latest start first, hence the swapped operands; absences with the same start keep their order
  // in the record.
  std::stable_sort(shown.begin(), shown.end(),
                   [](const Absence* a, const Absence* b) { return b->from < a->from; });
  rows_.clear();
  for (const Absence* a : shown) {
    std::string title = std::string(label(a->kind)) + ": " + dateDe(a->from);
    if (a->to != a->from) title += " bis " + dateDe(a->to);
    if (a->halfDay) title += " (halber Tag)";
    // Own illness and a sick child share one icon; any kind other than these and vacation falls
    // through to the general one.
    const char* icon = a->kind == AbsenceKind::vacation ? "beach_access"
                       : a->kind == AbsenceKind::sick || a->kind == AbsenceKind::sickChild
                           ? "sick"
                           : "event_busy";
    // An approved absence contributes an empty part, which the join drops, so only open requests
    // carry a remark.
    rows_ << QVariantMap{
        {"id", qstr(a->id)},
        {"icon", icon},
        {"title", qstr(title)},
        {"subtitle", qstr(joinedNonEmpty({fmtQtyDe(staff.absenceDays(e, *a), 1) + " Arbeitstage",
                                          a->approved ? "" : "beantragt, nicht genehmigt", a->note},
                                         " · "))}};
  }
  footnote_ =
      qstr("Zählt in Arbeitstagen ohne Wochenenden und Feiertage (" + store.company().state +
           "). Anspruch bei Ein- oder Austritt im Jahr anteilig nach BUrlG § 5; Übertrag "
           "grundsätzlich bis 31.03. (§ 7 Abs. 3).");
  emit changed();
}

// Input that is empty, unreadable or zero removes the year's entry; any other number replaces it.
// The change is made on a copy, since the record in the store may only change through save.
void AbsencesTabModel::setCarryOver(const QString& value) {
  const Employee* e = page_->employee();
  if (!e) return;
  Employee next = employeeCopy(*e);
  const int year = page_->shownMonth().year;
  Decimal days;
  if (!Decimal::tryParse(value.trimmed().toStdString(), days) || days.isZero())
    next.carryOver.erase(year);
  else
    next.carryOver[year] = days;
  // Avoids a write, and an entry for an action that changed nothing, when for example 5 is entered
  // over a stored 5 or a blank where nothing was stored.
  if (next.carryOver == e->carryOver) return;
  page_->save(next, "Urlaubsübertrag geändert");
}

// ---- Tab "Prüfung" ----

void ChecksTabModel::refresh(const Store& store, const Employee& e, const Date& month,
                             const LocalDateTime& now) {
  // The period starts on 1 January and ends today or on 31 December, whichever is earlier. Seen on
  // 10.05.2025, a month of 2024 checks the whole of 2024, a month of 2025 checks up to 10.05.2025,
  // and a month of 2026 puts the end before the start, so no check runs.
  const int year = month.year;
  title_ = qstr("Prüfung " + std::to_string(year) + " bis heute");
  const Date from{year, 1, 1};
  const Date dec31{year, 12, 31};
  const Date today = now.date();
  const Date to = today < dec31 ? today : dec31;
  // A year still to come has no period yet.
  std::vector<StaffIssue> issues;
  if (!(to < from)) issues = store.staff().check(e, from, to);
  groups_.clear();
  // The outer loop runs over the table of kinds, so the groups keep its order whatever order the
  // issues come in. A kind without issues gets no heading, and an issue without a date shows its
  // message alone.
  for (const auto& kind : kStaffIssueKinds) {
    QStringList lines;
    for (const StaffIssue& i : issues)
      if (i.kind == kind.value)
        lines << qstr("• " + (i.date ? dateDe(*i.date) + ": " : std::string()) + i.message);
    if (lines.isEmpty()) continue;
    groups_ << QVariantMap{
        {"heading", qstr(std::string(kind.label) + " (" + std::to_string(lines.size()) + ")")},
        {"lines", lines}};
  }
  emit changed();
}

// ---- Tab "Lohn" ----

void PayTabModel::refresh(const Store& store, const Employee& e, const Date& month) {
  const int year = month.year;
  // Pointers into e.payslips for this call only; the same selection feeds the sums and the rows,
  // so the two agree.
  std::vector<const Payslip*> slips;
  for (const Payslip& p : e.payslips)
    if (p.year == year) slips.push_back(&p);
  std::stable_sort(slips.begin(), slips.end(),
                   [](const Payslip* a, const Payslip* b) { return b->month < a->month; });
  Decimal gross, payout, employer, total;
  // The payout falls back to the net pay when it is not recorded, and a slip with neither adds
  // nothing. Slips with a payout of 2000 and with only a net pay of 1900 thus add up to 3900.
  for (const Payslip* p : slips) {
    gross += p->gross;
    if (p->payout)
      payout += *p->payout;
    else if (p->net)
      payout += *p->net;
    if (p->employerCosts) employer += *p->employerCosts;
    total += p->totalCost();
  }
  // Comes from the employee as a whole, not from the year shown. It may be empty, which shows a
  // dash; the bracket tells whether the rate was entered on the employee or derived.
  const auto rate = store.staff().hourlyCost(e);
  title_ = qstr("Lohn und Gehalt " + std::to_string(year));
  figures_ = {figure("Brutto " + eur(gross)), figure("Auszahlung " + eur(payout)),
              figure("Arbeitgeberanteile " + eur(employer)),
              figure("Personalkosten " + eur(total), true),
              figure("Interner Stundensatz " + (rate ? eur(*rate) : std::string("–")) +
                     (e.hourlyCost ? " (hinterlegt)" : " (aus den Abrechnungen)"))};
  // The second value says whether the wage for this year is known exactly; if not, the hint asks
  // the reader to check it.
  const auto [minimum, exact] = MinimumWage::hourly(year);
  std::string hint = "Werte aus der Lohnabrechnung der Lohnbuchhaltung übernehmen. Mindestlohn " +
                     std::to_string(year) + ": " + fmtDe(minimum) + " € je Stunde";
  if (!exact) hint += " (Wert prüfen)";
  if (e.type == EmploymentType::minijob)
    hint += ", Minijob-Grenze " + fmtDe(MinimumWage::minijobLimit(year)) + " € im Monat";
  hint_ = qstr(hint + ".");
  rows_.clear();
  for (const Payslip* p : slips) {
    std::string title = "Brutto " + fmtDe(p->gross) + " €";
    // Same preference as in the sum above, but the label says which of the two amounts is shown.
    if (p->payout)
      title += " · Auszahlung " + fmtDe(*p->payout) + " €";
    else if (p->net)
      title += " · Netto " + fmtDe(*p->net) + " €";
    // Optional amounts appear only if recorded, so a missing one is not mistaken for zero. The
    // note is pushed untested because the join drops it when empty.
    std::vector<std::string> parts;
    if (p->employerCosts) parts.push_back("AG-Anteile " + fmtDe(*p->employerCosts) + " €");
    if (p->incomeTax) parts.push_back("LSt " + fmtDe(*p->incomeTax) + " €");
    if (p->socialEmployee) parts.push_back("SV AN " + fmtDe(*p->socialEmployee) + " €");
    if (p->hours) parts.push_back(h2(*p->hours) + " h");
    if (p->expenseId) parts.push_back("Ausgabe verknüpft");
    parts.push_back(p->note);
    rows_ << QVariantMap{{"id", qstr(p->id)},
                         {"leading", qstr(p->period())},
                         {"title", qstr(title)},
                         {"subtitle", qstr(joinedNonEmpty(parts, " · "))}};
  }
  emit changed();
}

// ---- Tab "Stammdaten" ----

void MasterDataTabModel::refresh(const Employee& e) {
  // Independent of the month. The personnel number always has a line, with a dash when empty,
  // while optional facts leave theirs out.
  facts_.clear();
  facts_ << qstr("Personalnummer " + (e.personnelNumber.empty() ? "–" : e.personnelNumber));
  facts_ << qstr("Art " + std::string(label(e.type)));
  if (!e.position.empty()) facts_ << qstr("Tätigkeit " + e.position);
  facts_ << qstr("Eintritt " + dateDe(e.entryDate));
  if (e.exitDate) facts_ << qstr("Austritt " + dateDe(e.exitDate));
  facts_ << qstr(h2(e.weeklyHours) + " h/Woche an " + workDaysText(e.workDays));
  facts_ << qstr("Urlaub " + counted(e.vacationDays, "Tag", "Tage") + "/Jahr");
  if (e.monthlySalary) facts_ << qstr("Gehalt " + eur(*e.monthlySalary) + "/Monat");
  if (e.hourlyWage) facts_ << qstr("Stundenlohn " + eur(*e.hourlyWage));
  if (!e.email.empty()) facts_ << qstr(e.email);
  if (!e.phone.empty()) facts_ << qstr(e.phone);
  notes_ = qstr(e.notes);
  emit changed();
}

// ---- EmployeePageModel ----

EmployeePageModel::EmployeePageModel(QObject* parent)
    : QObject(parent), times_(this), absences_(this), checks_(this), pay_(this), master_(this) {}

void EmployeePageModel::componentComplete() {
  complete_ = true;
  rebuild();
}

// Null without a context, and possibly null with one; the methods of the page test the result
// before using it.
Store* EmployeePageModel::store() const { return context_ ? context_->store() : nullptr; }

// The old context is disconnected first, otherwise its signals would go on rebuilding a page that
// now reads from another one. Both signals of the new context lead to the same full rebuild.
void EmployeePageModel::setStoreContext(StoreContext* context) {
  if (context == context_) return;
  if (context_) disconnect(context_, nullptr, this, nullptr);
  context_ = context;
  if (context_) {
    connect(context_, &StoreContext::changed, this, &EmployeePageModel::rebuild);
    connect(context_, &StoreContext::storeChanged, this, &EmployeePageModel::rebuild);
  }
  emit storeContextChanged();
  rebuild();
}

void EmployeePageModel::setEmployeeId(const QString& id) {
  if (id.toStdString() == id_) return;
  id_ = id.toStdString();
  rebuild();
}

// Looked up by id on each call instead of being cached, because a save may replace the record. Do
// not hold the pointer across a save or a return to the event loop.
const Employee* EmployeePageModel::employee() const {
  Store* s = store();
  return s ? s->employee(id_) : nullptr;
}

bool EmployeePageModel::found() const { return employee() != nullptr; }

QString EmployeePageModel::name() const {
  const Employee* e = employee();
  return e ? qstr(e->name) : QString();
}

bool EmployeePageModel::canWrite() const {
  Store* s = store();
  return s && s->can(Permission::personnelWrite);
}

QDate EmployeePageModel::month() const { return QDate(month_.year, month_.month, 1); }

QString EmployeePageModel::monthTitleText() const { return qstr(monthTitle(month_)); }

// Any day of the month will do, as it is cut to the first. monthSet_ has to be set before rebuild,
// which would otherwise put the current month back.
void EmployeePageModel::setMonth(const Date& month) {
  month_ = firstOfMonth(month);
  monthSet_ = true;
  rebuild();
}

// The single path by which the tabs are filled. Until setMonth has been called the month follows
// the clock, so a page left open moves on with the next change notice. If the employee is not
// found the tabs are not refreshed, but changed still goes out so that found and name are read
// again.
void EmployeePageModel::rebuild() {
  if (!monthSet_ && context_) month_ = firstOfMonth(context_->now().date());
  Store* s = store();
  const Employee* e = employee();
  if (s && e) {
    times_.refresh(*s, *e, month_);
    absences_.refresh(*s, *e, month_);
    // context_ needs no test of its own here: s is only non-null when it came from the context.
    checks_.refresh(*s, *e, month_, context_->now());
    pay_.refresh(*s, *e, month_);
    master_.refresh(*e);
  }
  emit changed();
}

// True means stored. The result of staffCall tests true when the call did not go through, hence
// the negation here and in removeEmployee.
bool EmployeePageModel::save(Employee& copy, const std::string& action) {
  Store* s = store();
  if (!s) return false;
  return !staffCall(context_, [&] { s->saveEmployee(copy, action); });
}

// Runs in two halves: this call emits the question and returns at once, and the lambda continues
// when answer brings the reply.
void EmployeePageModel::removeEmployee() {
  const Employee* e = employee();
  if (!e) return;
  const Question q =
      asker_.ask("confirm",
                 {{"title", "Mitarbeiter löschen?"},
                  {"message", qstr(e->name + " mit allen Zeiten und Abwesenheiten löschen?")},
                  {"ok", "Löschen"},
                  {"danger", true}},
                 [this](bool confirmed, const QVariantMap&) {
                   // Store and employee are looked up again, since either may have gone while the
                   // question was open; the pointer from before must not be used. The page closes
                   // only after the deletion went through.
                   Store* s = store();
                   const Employee* gone = employee();
                   if (!confirmed || !s || !gone) return;
                   if (!staffCall(context_, [&] { s->deleteEmployee(*gone); })) emit closeNow();
                 });
  emit ask(q.id, q.kind, q.content);
}

// Taking the continuation out of asker_ means that a reply for which none is waiting does nothing.
void EmployeePageModel::answer(int id, bool confirmed) {
  if (auto resume = asker_.take(id)) resume(confirmed, {});
}

}  // namespace korvane::ui
