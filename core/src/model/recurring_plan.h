#pragma once

// A recurring invoice: a template document and a schedule. Each due date
// produces one invoice draft for the next service period.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/src/base/dates.h"
#include "core/src/base/json.h"
#include "core/src/base/model.h"
#include "core/src/model/sales_doc.h"

namespace korvane {

// The local calendar day of a date-time (a UTC value is turned local first).
Date localDay(const LocalDateTime& t);

struct RecurringPlan {
  std::string id = newId();
  std::string name{};  // required; used in the texts of the documents
  // "template" in the JSON form; copied for every document, never stored alone.
  SalesDoc template_{};
  LocalDateTime nextDate{};  // required
  std::optional<LocalDateTime> endDate{};
  std::int64_t intervalMonths = 1;  // used while intervalDays is below 1
  bool active = true;
  // true: the period starts on the document date; false: it ends the day before.
  bool periodInAdvance = true;
  bool autoFinalize = false;
  std::vector<std::string> createdDocIds{};  // oldest first
  std::int64_t intervalDays = 0;             // 1 or more wins over intervalMonths
  bool autoSend = false;

  static RecurringPlan fromJson(const Json& map);
  Json toJson() const;

  // Active, its next date not after the calendar day of `now` and not after
  // the end date; all compared as calendar days.
  bool isDue(const LocalDateTime& now) const;
  // The invoice draft of the next date; moves the schedule on by one
  // interval. The caller stores the document and the plan.
  SalesDoc generate();
  // The local midnight one interval after (direction 1) or before (-1) the
  // date. A month step keeps a template dated on the 31st on month ends.
  LocalDateTime _step(const LocalDateTime& date, int direction) const;
  // "monatlich", "alle 2 Wochen", ...
  std::string intervalLabel() const;

  friend bool operator==(const RecurringPlan&, const RecurringPlan&) = default;
};

}  // namespace korvane
