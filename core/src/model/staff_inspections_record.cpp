/*
 * Reads and writes recurring inspections as JSON, works out when the next one is due, and provides
 * date and decimal helpers for lenient reading. The staff model uses the same date helpers, so a
 * change to them affects employee, absence and time records as well.
 */
#include "core/src/model/staff_inspections_record.h"

#include <algorithm>
#include <limits>

#include "core/src/base/json_lenient.h"

namespace korvane {

namespace staff_json {

Json _iso(const std::optional<Date>& d) { return d ? Json(d->toIso()) : Json(nullptr); }

std::optional<Date> _date(const Json& v) {
  if (!v.is_string() || v.get_ref<const std::string&>().empty()) return std::nullopt;
  try {
    LocalDateTime t = LocalDateTime::parse(v.get_ref<const std::string&>());
    // UTC times become local before the day is taken: 23:30 UTC on 5 March is 6 March in a zone
    // one hour ahead.
    return (t.isUtc() ? t.toLocal() : t).date();
  } catch (const FormatError&) {
    return std::nullopt;
  }
}

// Gives zero where a caller might expect no value, so the caller has to test for null first if the
// difference matters.
Decimal _dec(const Json& v) {
  Decimal d;
  return Decimal::tryParse(jsonText(v), d) ? d : Decimal();
}

}  // namespace staff_json

InspectionItem InspectionItem::fromJson(const Json& map) {
  InspectionItem i;
  // The item already holds a fresh id from its initializer, which serves as the fallback.
  i.id = readText(map, "id", i.id);
  i.name = readText(map, "name");
  i.location = readText(map, "location");
  i.basis = readText(map, "basis", i.basis);
  std::int64_t interval = readInt(map, "intervalMonths", 12);
  // Checked in 64 bits before narrowing: 3000000000 throws here instead of turning into some other
  // interval.
  if (interval < std::numeric_limits<int>::min() || interval > std::numeric_limits<int>::max())
    throw TypeError("Feld \"intervalMonths\" liegt außerhalb des Zahlenbereichs");
  i.intervalMonths = static_cast<int>(interval);
  i.lastDate = staff_json::_date(field(map, "lastDate"));
  i.articleId = readOptText(map, "articleId");
  // Only null leaves the quantity unset; a value that is present but unreadable becomes 0.
  if (const Json& q = field(map, "quantity"); !q.is_null()) i.quantity = staff_json::_dec(q);
  i.note = readText(map, "note");
  i.offerDocId = readOptText(map, "offerDocId");
  return i;
}

Json InspectionItem::toJson() const {
  Json j = Json::object();
  j["id"] = id;
  j["name"] = name;
  j["location"] = location;
  j["basis"] = basis;
  j["intervalMonths"] = intervalMonths;
  j["lastDate"] = staff_json::_iso(lastDate);
  if (articleId) j["articleId"] = *articleId;
  if (quantity) j["quantity"] = decJson(*quantity);
  if (!note.empty()) j["note"] = note;
  if (offerDocId) j["offerDocId"] = *offerDocId;
  return j;
}

// Computed on each call and not stored, so it follows changes to either field. Without a last date
// there is no next one, and an interval of 0 gives the last date itself.
std::optional<Date> InspectionItem::nextDate() const {
  if (!lastDate) return std::nullopt;
  // Ten thousand years either way keeps the month arithmetic in range.
  return lastDate->addMonths(std::clamp(intervalMonths, -120000, 120000));
}

}  // namespace korvane
