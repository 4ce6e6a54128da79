#include "core/src/model/recurring_plan.h"

#include <array>
#include <utility>

#include "core/src/base/errors.h"

namespace korvane {
namespace {

std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

}  // namespace

Date localDay(const LocalDateTime& t) { return (t.isUtc() ? t.toLocal() : t).date(); }

RecurringPlan RecurringPlan::fromJson(const Json& map) {
  RecurringPlan p;
  const Json& id = requireField(map, "id");
  if (!id.is_string()) throw TypeError("Feld \"id\" ist kein Text");
  p.id = id.get<std::string>();
  p.name = readText(map, "name");
  const Json& t = requireField(map, "template");
  if (!t.is_object()) throw TypeError("Feld \"template\" ist keine Map");
  p.template_ = SalesDoc::fromJson(t);
  p.nextDate = *_date(requireField(map, "nextDate"));
  p.endDate = _date(field(map, "endDate"));
  p.intervalMonths = readInt(map, "intervalMonths", 1);
  p.active = readBool(map, "active", true);
  p.periodInAdvance = readBool(map, "periodInAdvance", true);
  p.autoFinalize = readBool(map, "autoFinalize", false);
  p.createdDocIds = readTexts(map, "createdDocIds");
  p.intervalDays = readInt(map, "intervalDays", 0);
  p.autoSend = readBool(map, "autoSend", false);
  return p;
}

Json RecurringPlan::toJson() const {
  Json j = Json::object();
  j["id"] = id;
  j["name"] = name;
  j["template"] = template_.toJson();
  j["nextDate"] = nextDate.toIso();
  j["endDate"] = _iso(endDate);
  j["intervalMonths"] = intervalMonths;
  j["active"] = active;
  j["periodInAdvance"] = periodInAdvance;
  j["autoFinalize"] = autoFinalize;
  j["createdDocIds"] = createdDocIds;
  j["intervalDays"] = intervalDays;
  j["autoSend"] = autoSend;
  return j;
}

bool RecurringPlan::isDue(const LocalDateTime& now) const {
  if (!active) return false;
  Date next = localDay(nextDate);
  if (next > localDay(now)) return false;
  return !endDate || next <= localDay(*endDate);
}

LocalDateTime RecurringPlan::_step(const LocalDateTime& date, int direction) const {
  Date d = localDay(date);
  if (intervalDays >= 1) return LocalDateTime(d.addDays(direction * intervalDays));
  std::int64_t months = d.year * 12LL + (d.month - 1) + direction * intervalMonths;
  int year = static_cast<int>(floorDiv(months, 12));
  int month = static_cast<int>(months - year * 12LL) + 1;
  int day = d.day;
  // A month end stays a month end up to the template's own day (the 31st).
  int templateDay = localDay(template_.date).day;
  if (d.day == Date::daysInMonth(d.year, d.month) && templateDay > day) day = templateDay;
  day = std::min(day, Date::daysInMonth(year, month));
  return LocalDateTime(Date{year, month, day});
}

SalesDoc RecurringPlan::generate() {
  SalesDoc doc = template_.derive(DocType::invoice);
  doc.date = nextDate;
  doc.sourceDocId.reset();
  LocalDateTime periodStart = periodInAdvance ? nextDate : _step(nextDate, -1);
  doc.periodStart = periodStart;
  doc.periodEnd = LocalDateTime(_step(periodStart, 1).date().addDays(-1));
  doc.deliveryDate.reset();
  doc.internalNote = "Aus wiederkehrender Rechnung „" + name + "“";
  if (doc.subject.empty()) doc.subject = name + ", Leistungszeitraum {Zeitraum}";
  doc.dueDate.reset();
  if (template_.dueDate) {
    // Whole calendar days, so a daylight-saving change in between does not count.
    std::int64_t days = localDay(*template_.dueDate).days() - localDay(template_.date).days();
    if (days < 0) days = 14;
    doc.dueDate = LocalDateTime(localDay(nextDate).addDays(days));
  }
  createdDocIds.push_back(doc.id);
  nextDate = _step(nextDate, 1);
  if (endDate && localDay(nextDate) > localDay(*endDate)) active = false;
  return doc;
}

std::string RecurringPlan::intervalLabel() const {
  if (intervalDays >= 1) {
    if (intervalDays == 1) return "täglich";
    if (intervalDays == 7) return "wöchentlich";
    if (intervalDays == 14) return "alle 2 Wochen";
    return "alle " + std::to_string(intervalDays) + " Tage";
  }
  static constexpr std::array<std::pair<std::int64_t, const char*>, 9> kMonths{{
      {1, "monatlich"},
      {2, "alle 2 Monate"},
      {3, "quartalsweise"},
      {6, "halbjährlich"},
      {12, "jährlich"},
      {24, "alle 2 Jahre"},
      {36, "alle 3 Jahre"},
      {48, "alle 4 Jahre"},
      {60, "alle 5 Jahre"},
  }};
  for (const auto& [months, text] : kMonths)
    if (months == intervalMonths) return text;
  return "alle " + std::to_string(intervalMonths) + " Monate";
}

}  // namespace korvane
