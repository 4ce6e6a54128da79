/*
 * Keeps a template expense with a schedule and turns it into real expenses, one per call, and also
 * reads and writes manual tasks as JSON. isDue() only looks at the schedule; generate() does not
 * ask it, so the caller checks first. Each generate() moves nextDate on by one interval, so missed
 * occurrences are caught up by repeating the pair until isDue() is false.
 */
#include "core/src/model/recurring_expense.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>

namespace korvane {

RecurringExpense RecurringExpense::fromJson(const Json& map) {
  RecurringExpense r;
  requireField(map, "id");
  r.id = readText(map, "id");
  r.name = readText(map, "name");
  const Json& tpl = requireField(map, "template");
  if (!tpl.is_object()) throw TypeError("Feld \"template\" ist keine Map");
  r.template_ = Expense::fromJson(tpl);
  r.nextDate = *_date(requireField(map, "nextDate"));
  std::int64_t interval = readInt(map, "intervalMonths", 1);
  // Checked before the cast, which would otherwise change a large value silently. Values of 0 or
  // less pass and count as one month in generate().
  if (interval < std::numeric_limits<int>::min() || interval > std::numeric_limits<int>::max())
    throw TypeError("Feld \"intervalMonths\" liegt außerhalb des Zahlenbereichs");
  r.intervalMonths = static_cast<int>(interval);
  r.endDate = _date(field(map, "endDate"));
  r.active = readBool(map, "active", true);
  r.createdIds = readTexts(map, "createdIds");
  return r;
}

Json RecurringExpense::toJson() const {
  Json j = Json::object();
  j["id"] = id;
  j["name"] = name;
  j["template"] = template_.toJson();
  j["nextDate"] = nextDate.toIso();
  j["intervalMonths"] = intervalMonths;
  j["endDate"] = _iso(endDate);
  j["active"] = active;
  j["createdIds"] = createdIds;
  return j;
}

bool RecurringExpense::isDue(const LocalDateTime& date) const {
  // Both limits are inclusive: an occurrence is due at nextDate itself and still valid when it
  // falls exactly on endDate.
  if (!active || nextDate > date) return false;
  return !endDate || !(nextDate > *endDate);
}

Expense RecurringExpense::generate() {
  // A deep copy through JSON shares no lines with the template.
  Expense copy = Expense::fromJson(template_.toJson());
  Date day = nextDate.date();
  // Starts from a new expense, so whatever is not copied below, the identifier included, keeps its
  // own default.
  Expense e;
  e.date = nextDate;
  e.dueDate = nextDate;
  e.supplierName = copy.supplierName;
  e.contactId = copy.contactId;
  e.lines = std::move(copy.lines);
  e.projectId = copy.projectId;
  if (!copy.documentNumber.empty())
    e.documentNumber = fmt::format("{}-{}-{:02d}", copy.documentNumber, day.year, day.month);
  std::string origin = "aus wiederkehrender Ausgabe „" + name + "“";
  e.note = copy.note.empty() ? origin : copy.note + " · " + origin;
  createdIds.push_back(e.id);

  // At least one month: an interval of 0 or less would produce the same
  // occurrence again and again in every run.
  int months = std::clamp(intervalMonths, 1, 120000);
  // Steps from the first of the month and then takes the day from the template, not from the last
  // occurrence. A template dated the 31st thus gives 28 February and then 31 March again.
  Date target = Date{day.year, day.month, 1}.addMonths(months);
  target.day = std::min(template_.date.date().day, Date::daysInMonth(target.year, target.month));
  nextDate = LocalDateTime(target);
  // Switches off as soon as the next occurrence lies past the end.
  if (endDate && nextDate > *endDate) active = false;
  return e;
}

ManualTask ManualTask::fromJson(const Json& map) {
  ManualTask t;
  const Json& id = requireField(map, "id");
  if (!id.is_string()) throw TypeError("Feld \"id\" ist kein Text");
  t.id = id.get<std::string>();
  t.title = readText(map, "title");
  t.note = readText(map, "note");
  t.due = _date(field(map, "due"));
  t.done = readBool(map, "done");
  t.doneAt = _date(field(map, "doneAt"));
  t.docId = readOptText(map, "docId");
  t.contactId = readOptText(map, "contactId");
  // Without a stored value the default of the new task stays.
  if (auto created = _date(field(map, "createdAt"))) t.createdAt = *created;
  return t;
}

Json ManualTask::toJson() const {
  Json j = Json::object();
  j["id"] = id;
  j["title"] = title;
  j["note"] = note;
  j["due"] = _iso(due);
  j["done"] = done;
  j["doneAt"] = _iso(doneAt);
  j["docId"] = docId ? Json(*docId) : Json(nullptr);
  j["contactId"] = contactId ? Json(*contactId) : Json(nullptr);
  j["createdAt"] = createdAt.toIso();
  return j;
}

}  // namespace korvane
