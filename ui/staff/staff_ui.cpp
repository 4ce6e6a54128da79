// The staff page: the overview cards and the monthly plan of the shown month.
#include "ui/staff/staff_ui.h"

#include <QTextBoundaryFinder>
#include <algorithm>

#include "core/src/base/de_format.h"
#include "core/src/base/money.h"
#include "core/src/staff/holidays.h"
#include "data/src/store.h"
#include "ui/common/qstr.h"
#include "ui/common/store_call.h"

namespace korvane::ui {
namespace {

// Turns the stored staff data into what the staff page shows: one summary card per employee and a
// month grid of absences and hours. The text and date helpers feed staffCard and teamMonth, which
// read the data and return plain values. StaffPageModel::rebuild runs both over the same list of
// employees, then publishes the cards and hands the grid to TeamMonthModel. Changes of store
// context, month or filter all end in rebuild, whose changed signal makes QML read the properties
// again.
std::string firstGraphemeUpper(const std::string& name) {
  const QString text = qstr(name).trimmed();
  if (text.isEmpty()) return "?";
  // Cutting at a grapheme boundary keeps a letter together with its combining marks and does not
  // split a surrogate pair.
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  const qsizetype end = finder.toNextBoundary();
  // Upper case can be longer than the grapheme: "ß" becomes "SS".
  return text.left(end > 0 ? end : 1).toUpper().toStdString();
}

}  // namespace

// ---- Texts ----

std::string monthTitle(const Date& month) {
  return std::string(monthNameDe(month.month)) + " " + std::to_string(month.year);
}

Date firstOfMonth(const Date& day) { return Date{day.year, day.month, 1}; }

Date lastOfMonth(const Date& day) {
  return Date{day.year, day.month, Date::daysInMonth(day.year, day.month)};
}

// Counts months from year 0, so a step across a year end needs no special case: January 2026 with
// -1 gives 2026 * 12 + 0 - 1 = 24311, which splits into year 2025 and month 11 + 1 = 12. The day
// is set to 1, so a shift from the 31st cannot land on a missing day.
Date shiftMonth(const Date& month, int by) {
  const int index = month.year * 12 + (month.month - 1) + by;
  return Date{index / 12, index % 12 + 1, 1};
}

// A number outside 1 to 7 gives an empty view. The others point into static storage and stay valid
// after the call.
std::string_view weekdayShort(int isoWeekday) {
  static constexpr std::string_view kDays[] = {"Mo", "Di", "Mi", "Do", "Fr", "Sa", "So"};
  return isoWeekday >= 1 && isoWeekday <= 7 ? kDays[isoWeekday - 1] : std::string_view();
}

std::string workDaysText(const std::vector<std::int64_t>& days) {
  std::vector<std::string> parts;
  for (std::int64_t d : days) parts.emplace_back(weekdayShort(static_cast<int>(d)));
  return joinedText(parts, ", ");
}

// Only the plus is added here; the minus of a negative balance comes from the formatter.
std::string signedHours(const Decimal& balance) {
  return (balance.isNegative() ? "" : "+") + fmtQtyDe(balance, 2);
}

std::string_view absenceCode(AbsenceKind kind) {
  switch (kind) {
    case AbsenceKind::vacation:
      return "U";
    case AbsenceKind::sick:
      return "K";
    case AbsenceKind::sickChild:
      return "KK";
    case AbsenceKind::special:
      return "SU";
    case AbsenceKind::overtimeOff:
      return "ÜA";
    case AbsenceKind::unpaid:
      return "UB";
    case AbsenceKind::school:
      return "BS";
    case AbsenceKind::other:
      break;
  }
  // Reached by "other" and by any value without a case of its own. As the switch has no default,
  // compilers can warn when a new kind is not handled.
  return "S";
}

std::string timesheetBaseName(const std::string& name, int year, int month) {
  const std::string raw = "Arbeitszeitnachweis_" + name + "_" + std::to_string(year) + "-" +
                          (month < 10 ? "0" : "") + std::to_string(month);
  std::string out;
  bool inRun = false;
  for (char c : raw) {
    // The ranges are spelled out so that the result does not depend on the locale. The bytes of a
    // UTF-8 umlaut fail all of them and, standing side by side, collapse into one "_".
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '_' || c == '-';
    if (plain) {
      out += c;
      inRun = false;
    } else if (!inRun) {
      // Only replaced characters form a run. An underscore already in the name is copied and ends
      // the run, so "a_ b" becomes "a__b".
      out += '_';
      inRun = true;
    }
  }
  return out;
}

// The limit is 1 January of today's year, not of the shown month: with today in May 2026, an exit
// on 31.12.2025 hides the employee and one on 01.01.2026 does not, whichever month is shown.
std::vector<const Employee*> visibleEmployees(const std::vector<const Employee*>& all, bool former,
                                              const Date& today) {
  if (former) return all;
  const Date jan1{today.year, 1, 1};
  std::vector<const Employee*> out;
  for (const Employee* e : all)
    if (!e->exitDate || !(*e->exitDate < jan1)) out.push_back(e);
  return out;
}

// Only what toJson writes and fromJson reads reaches the copy, so a new field of Employee has to
// be handled in both or an editor would lose it.
Employee employeeCopy(const Employee& e) { return Employee::fromJson(e.toJson()); }

// Refusals, thrown as StateError or FormatError, carry a text fit for the user and are passed on
// as they are. Any other std::exception is logged and replaced by a general message, with its own
// text as details. Without a context no notice appears, but the message is still returned.
std::optional<std::string> staffCall(StoreContext* context, const std::function<void()>& call) {
  std::string message, details;
  try {
    call();
    return std::nullopt;
  } catch (const StateError& e) {
    message = e.what();
  } catch (const FormatError& e) {
    message = e.what();
  } catch (const std::exception& e) {
    reportUnexpected(e);
    message = "Speichern fehlgeschlagen, nichts wurde gespeichert.";
    details = e.what();
  }
  if (context) context->toast(qstr(message), true, qstr(details));
  return message;
}

// Mixes two periods: hours, sick days and findings cover the shown month, while the vacation
// account covers that month's whole year, taken as of today.
StaffCard staffCard(const Staff& staff, const Employee& e, const Date& month, const Date& today) {
  StaffCard card{.id = e.id, .initial = firstGraphemeUpper(e.name), .title = e.name};
  const Date first = firstOfMonth(month), last = lastOfMonth(month);
  const TimeAccount a = staff.account(e, first, last);
  const VacationAccount v = staff.vacation(e, month.year, today);
  std::vector<std::string> parts{std::string(label(e.type))};
  if (!e.position.empty()) parts.push_back(e.position);
  parts.push_back("Soll " + fmtQtyDe(a.target, 2) + " h, geleistet " + fmtQtyDe(a.worked, 2) +
                  " h, Saldo " + signedHours(a.balance()) + " h");
  parts.push_back("Urlaub " + std::to_string(month.year) + ": Rest " + fmtQtyDe(v.remaining(), 1) +
                  " von " + fmtQtyDe(v.entitlement + v.carryOver, 1) + " Tagen");
  if (a.sick > 0) parts.push_back("krank " + fmtQtyDe(a.sick, 1) + " Tage");
  card.subtitle = joinedText(parts, " · ");
  const std::vector<StaffIssue> issues = staff.check(e, first, last);
  card.issues = issues.size();
  std::vector<std::string> tips;
  // The tip is cut at six findings, but card.issues keeps the full count: with nine findings the
  // card reports 9 and lists 6.
  for (std::size_t i = 0; i < issues.size() && i < 6; ++i) tips.push_back(issues[i].text());
  card.issueTip = joinedText(tips, "\n");
  return card;
}

std::vector<std::vector<PlanCell>> teamMonth(const Staff& staff,
                                             const std::vector<const Employee*>& employees,
                                             const Date& month) {
  const int days = Date::daysInMonth(month.year, month.month);
  const auto holidays = Holidays::of(month.year, staff.state);
  // This and the other per-day vectors have one slot more than the month has days, so the day
  // number is the index and slot 0 is left for the name column.
  std::vector<bool> offDay(static_cast<std::size_t>(days) + 1);
  std::vector<std::vector<PlanCell>> grid;
  std::vector<PlanCell> header(static_cast<std::size_t>(days) + 1);
  for (int d = 1; d <= days; ++d) {
    const Date day{month.year, month.month, d};
    const std::string* holiday = holidays->nameOf(day);
    offDay[d] = day.weekday() >= 6 || holiday;
    header[d] = {.text = std::to_string(d) + "\n" + std::string(weekdayShort(day.weekday())),
                 .shaded = offDay[d],
                 .tip = holiday ? *holiday : ""};
  }
  grid.push_back(std::move(header));
  const Date first = firstOfMonth(month), last = lastOfMonth(month);
  for (const Employee* e : employees) {
    std::vector<PlanCell> row(static_cast<std::size_t>(days) + 1);
    row[0].text = e->name;
    std::vector<Decimal> hours(static_cast<std::size_t>(days) + 1);
    // Several working times on one day add up. The date check must come first, because the day
    // number alone would put hours of other months into this one.
    for (const WorkTime& w : e->times)
      if (!(w.date < first) && !(last < w.date)) hours[w.date.day] += w.workedHours();
    std::vector<const Absence*> absent(static_cast<std::size_t>(days) + 1);
    for (const Absence& a : e->absences) {
      // Skips absences that do not touch the month; the rest are clipped to it. For May, an
      // absence from 28 April to 3 May fills days 1 to 3. Where absences overlap, the one first in
      // the list keeps the day.
      if (a.to < first || last < a.from) continue;
      const int from = a.from < first ? 1 : a.from.day;
      const int to = last < a.to ? days : a.to.day;
      for (int d = from; d <= to; ++d)
        if (!absent[d]) absent[d] = &a;
    }
    for (int d = 1; d <= days; ++d) {
      PlanCell& cell = row[d];
      if (const Absence* a = absent[d]) {
        cell.text = absenceCode(a->kind);
        cell.bold = true;
        if (a->kind == AbsenceKind::vacation) cell.fill = "successContainer";
        if (a->kind == AbsenceKind::sick || a->kind == AbsenceKind::sickChild)
          cell.fill = "warningContainer";
        // An absence takes the whole cell: hours worked that day are not shown, and neither
        // weekend nor holiday shading is applied.
        continue;
      }
      if (!hours[d].isZero()) cell.text = fmtQtyDe(hours[d], 1);
      // Days on which the employee is not active are shaded like days off.
      cell.shaded = offDay[d] || !e->activeOn(Date{month.year, month.month, d});
    }
    grid.push_back(std::move(row));
  }
  return grid;
}

// ---- TeamMonthModel ----

int TeamMonthModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(cells_.size());
}

int TeamMonthModel::columnCount(const QModelIndex& parent) const {
  // The first row stands for all, as teamMonth gives every row the same length.
  return parent.isValid() || cells_.empty() ? 0 : static_cast<int>(cells_.front().size());
}

QVariant TeamMonthModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) return {};
  const PlanCell& c =
      cells_[static_cast<std::size_t>(index.row())][static_cast<std::size_t>(index.column())];
  switch (role) {
    case TextRole:
    case Qt::DisplayRole:
      return qstr(c.text);
    case BoldRole:
      return c.bold;
    case ShadedRole:
      return c.shaded;
    case FillRole:
      return qstr(c.fill);
    case TipRole:
      return qstr(c.tip);
    case HeaderRole:
      return index.row() == 0;
    default:
      return {};
  }
}

QHash<int, QByteArray> TeamMonthModel::roleNames() const {
  return {{TextRole, "text"}, {BoldRole, "bold"}, {ShadedRole, "shaded"},
          {FillRole, "fill"}, {TipRole, "tip"},   {HeaderRole, "header"}};
}

// The swap has to happen between begin and end, so that attached views drop their old indexes and
// read the new size.
void TeamMonthModel::reset(std::vector<std::vector<PlanCell>> cells) {
  beginResetModel();
  cells_ = std::move(cells);
  endResetModel();
}

// ---- StaffPageModel ----

StaffPageModel::StaffPageModel(QObject* parent) : QObject(parent), team_(this) {}

void StaffPageModel::componentComplete() {
  complete_ = true;
  rebuild();
}

Store* StaffPageModel::store() const { return context_ ? context_->store() : nullptr; }

void StaffPageModel::setStoreContext(StoreContext* context) {
  if (context == context_) return;
  // Without this, changes in the previous context would go on rebuilding the page.
  if (context_) disconnect(context_, nullptr, this, nullptr);
  context_ = context;
  if (context_) {
    connect(context_, &StoreContext::changed, this, &StaffPageModel::rebuild);
    connect(context_, &StoreContext::storeChanged, this, &StaffPageModel::rebuild);
  }
  emit storeContextChanged();
  rebuild();
}

bool StaffPageModel::canRead() const {
  Store* s = store();
  return s && s->can(Permission::personnelRead);
}

bool StaffPageModel::canWrite() const {
  Store* s = store();
  return s && s->can(Permission::personnelWrite);
}

QDate StaffPageModel::month() const { return QDate(month_.year, month_.month, 1); }

QString StaffPageModel::monthTitleText() const { return qstr(monthTitle(month_)); }

void StaffPageModel::setShowFormer(bool on) {
  if (on == former_) return;
  former_ = on;
  rebuild();
}

// Any day of the month will do. From here on the page stays on the chosen month instead of
// following the current date.
void StaffPageModel::setMonth(const Date& month) {
  month_ = firstOfMonth(month);
  monthSet_ = true;
  rebuild();
}

QDate StaffPageModel::today() const { return context_ ? context_->today() : QDate::currentDate(); }

// Builds everything anew from the store. Without a store or the read permission, cards and grid
// end up empty, so nothing remains from an earlier state.
void StaffPageModel::rebuild() {
  if (!monthSet_ && context_) month_ = firstOfMonth(context_->now().date());
  cards_.clear();
  std::vector<std::vector<PlanCell>> cells;
  Store* s = store();
  if (s && s->can(Permission::personnelRead)) {
    const Staff staff = s->staff();
    const Date today = context_->now().date();
    // These pointers refer to the store's own employees and are used only within this call; cards
    // and cells hold copies of the texts.
    std::vector<const Employee*> all;
    all.reserve(s->employees.size());
    for (const Employee& e : s->employees) all.push_back(&e);
    const auto shown = visibleEmployees(all, former_, today);
    for (const Employee* e : shown) {
      const StaffCard c = staffCard(staff, *e, month_, today);
      cards_ << QVariantMap{{"id", qstr(c.id)},
                            {"initial", qstr(c.initial)},
                            {"title", qstr(c.title)},
                            {"subtitle", qstr(c.subtitle)},
                            {"issues", static_cast<int>(c.issues)},
                            {"issueTip", qstr(c.issueTip)}};
    }
    cells = teamMonth(staff, shown, month_);
  }
  // Runs outside the permission check so that the grid is cleared too, and before the signal, so
  // listeners find cards and grid in step.
  team_.reset(std::move(cells));
  emit changed();
}

}  // namespace korvane::ui
